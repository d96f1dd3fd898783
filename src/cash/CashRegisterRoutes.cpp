/*
 * Lists the four cash-register routes. Each factory builds a fresh model on the app services'
 * database, adding the sync service for petty cash and closure, and hands it to its view. Only the
 * journal route carries the offline badge.
 */
#include "cash/CashRegisterRoutes.h"

#include "cash/CashClosureModel.h"
#include "cash/CashClosureView.h"
#include "cash/CashJournalModel.h"
#include "cash/CashJournalView.h"
#include "cash/PettyCashModel.h"
#include "cash/PettyCashView.h"
#include "cash/TreasuryModel.h"
#include "cash/TreasuryView.h"
#include "host/AppServices.h"

QList<Route> cashRegisterRoutes()
{
    // No role check of their own: the service's menu decides who reaches them.
    return {
        {.pattern = QStringLiteral("/journal-caisse"),
         .offlineBadge = true,
         .factory = [](RouteContext& context) -> QWidget* {
             // The model is created without a parent; CashJournalView reparents it to itself.
             return new CashJournalView(new CashJournalModel(context.services.db()));
         }},
        {.pattern = QStringLiteral("/mouvements-caisse"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new PettyCashView(new PettyCashModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/cloture-caisse"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new CashClosureView(new CashClosureModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/tresorerie-locale"),
         .factory = [](RouteContext& context) -> QWidget* {
             // Without a logged-in user the treasury view gets an empty establishment name.
             return new TreasuryView(new TreasuryModel(context.services.db()),
                                     context.user ? context.user->etablissementNom() : QString());
         }},
    };
}
