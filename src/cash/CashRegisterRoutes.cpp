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
#include "workspace/RouteViews.h"

void registerCashRegisterRoutes()
{
    // No role check of their own: the service's menu decides who reaches them.
    RouteViews::add(QStringLiteral("/journal-caisse"), [](RouteContext& context) -> QWidget* {
        return new CashJournalView(new CashJournalModel(context.services.db()), context.services.connectivity());
    });
    RouteViews::add(QStringLiteral("/mouvements-caisse"), [](RouteContext& context) -> QWidget* {
        return new PettyCashView(new PettyCashModel(context.services.db(), context.services.sync()));
    });
    RouteViews::add(QStringLiteral("/cloture-caisse"), [](RouteContext& context) -> QWidget* {
        return new CashClosureView(new CashClosureModel(context.services.db(), context.services.sync()));
    });
    RouteViews::add(QStringLiteral("/tresorerie-locale"), [](RouteContext& context) -> QWidget* {
        return new TreasuryView(new TreasuryModel(context.services.db()));
    });
}
