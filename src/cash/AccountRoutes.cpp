/*
 * Lists the cash pages as routes, each pairing an address with a factory that builds a new model
 * and view from the route context's services every time it is called. The debtor, schedule,
 * overpayment and deposit models get the database and the sync service. The statement and ledger
 * models get the database only, and the duplicate model gets the database and the API client's
 * site root.
 */
#include "cash/AccountRoutes.h"

#include "cash/AccountBooksViews.h"
#include "cash/AccountStatementModel.h"
#include "cash/DebtorsModel.h"
#include "cash/DebtorsView.h"
#include "cash/OverpaymentModel.h"
#include "cash/OverpaymentView.h"
#include "cash/PaymentScheduleModel.h"
#include "cash/PaymentScheduleView.h"
#include "cash/ReceiptDuplicateModel.h"
#include "cash/WaveDepositModel.h"
#include "cash/WaveDepositView.h"
#include "host/AppServices.h"
#include "sync/ApiClient.h"

QList<Route> accountRoutes()
{
    // No role check of their own: the service's menu decides who reaches them.
    return {
        {.pattern = QStringLiteral("/debiteurs"),
         .factory = [](RouteContext& context) -> QWidget* {
             // Every call builds a new model object, so two openings of the same page never share
             // one.
             return new DebtorsView(new DebtorsModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/echeanciers"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new PaymentScheduleView(new PaymentScheduleModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/trop-percus"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new OverpaymentView(new OverpaymentModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/depots-wave"),
         .factory = [](RouteContext& context) -> QWidget* {
             return new WaveDepositView(new WaveDepositModel(context.services.db(), context.services.sync()));
         }},
        {.pattern = QStringLiteral("/releves-compte"),
         .factory = [](RouteContext& context) -> QWidget* {
             // The three book pages make their model a child, so the model is deleted with the
             // page.
             return new AccountStatementView(new AccountStatementModel(context.services.db()));
         }},
        {.pattern = QStringLiteral("/duplicatas"),
         .factory = [](RouteContext& context) -> QWidget* {
             // The site root is taken from the application's API client when the page is built.
             return new ReceiptDuplicateView(
                 new ReceiptDuplicateModel(context.services.db(), context.services.app().api().siteRoot()));
         }},
        {.pattern = QStringLiteral("/grand-livre"),
         .factory = [](RouteContext& context) -> QWidget* { return new LedgerView(new LedgerModel(context.services.db())); }},
    };
}
