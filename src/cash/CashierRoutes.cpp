/*
 * Registers the cashier routes. Each factory builds a fresh model and view on every visit, passing
 * the service's API client and a navigate callback.
 */
#include "cash/CashierRoutes.h"

#include "cash/CashierDeskViews.h"
#include "host/AppServices.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"

namespace {
// Turns the context's two-argument navigate into the one-argument callback the views take, always
// passing false. The callback is copied, so it outlives the context, and an empty one makes
// navigation do nothing.
std::function<void(const QString&)> navigatorOf(RouteContext& context)
{
    auto navigate = context.navigate;
    return [navigate](const QString& target) {
        if (navigate)
            navigate(target, false);
    };
}

RouteViewFactory listOf(CashierDesk::ListKind kind)
{
    return [kind](RouteContext& context) -> QWidget* {
        // The model is created without a parent; the view reparents it and so owns it.
        return new CashierDeskListView(new CashierDeskList(kind, context.services.app().api()), navigatorOf(context));
    };
}

// The payment view of a real pupil of the local tables.
QStringList paymentSamples(DbService& db, const OptionalUser&)
{
    // Takes the lowest local pupil id. When the query fails or the table is empty it falls back to
    // a fixed path, and the ":id" segment is 1 in both cases.
    const auto rows = db.select(QStringLiteral("SELECT id FROM students ORDER BY id LIMIT 1"), {});
    if (!rows || rows->isEmpty())
        return {QStringLiteral("/caissiere/inscriptions/1/eleve/1001")};
    return {QStringLiteral("/caissiere/inscriptions/1/eleve/") + rows->first().value(QStringLiteral("id")).toString()};
}
} // namespace

QList<Route> cashierRoutes()
{
    // None of the five views checks a role: the service refuses what a user may not see.
    return {
        {.pattern = QStringLiteral("/caissiere"),
         .factory = [](RouteContext& context) -> QWidget* {
             return CashHomeView::create(context.services, navigatorOf(context));
         }},
        {.pattern = QStringLiteral("/caissiere/inscriptions"), .factory = listOf(CashierDesk::ListKind::Pending)},
        {.pattern = QStringLiteral("/caissiere/inscriptions/:id/eleve/:eleveId"),
         .samples = paymentSamples,
         .factory = [](RouteContext& context) -> QWidget* {
             // ":eleveId" is passed as typed; the payment model checks it.
             return new CashierDeskPaymentView(
                 new CashierDeskPayment(context.services.app().api(), context.params.value(QStringLiteral("eleveId"))),
                 navigatorOf(context));
         }},
        {.pattern = QStringLiteral("/caissiere/debiteurs"), .factory = listOf(CashierDesk::ListKind::Debtors)},
        {.pattern = QStringLiteral("/caissiere/depots-wave"), .factory = listOf(CashierDesk::ListKind::WaveSlips)},
    };
}
