#include "cash/CashierRoutes.h"

#include "cash/CashierDeskViews.h"
#include "host/AppServices.h"
#include "sync/ApiClient.h"
#include "workspace/RouteViews.h"

namespace {
std::function<void(const QString&)> navigatorOf(RouteContext& context)
{
    auto navigate = context.navigate;
    return [navigate](const QString& target) { navigate(target, false); };
}

void addList(const QString& pattern, CashierDesk::ListKind kind)
{
    RouteViews::add(pattern, [kind](RouteContext& context) -> QWidget* {
        return new CashierDeskListView(new CashierDeskList(kind, context.services.app().api()), navigatorOf(context));
    });
}
} // namespace

void registerCashierRoutes()
{
    // None of the five views checks a role: the service refuses what a user may not see.
    RouteViews::add(QStringLiteral("/caissiere"), [](RouteContext& context) -> QWidget* {
        return CashHomeView::create(context.services, navigatorOf(context));
    });
    addList(QStringLiteral("/caissiere/inscriptions"), CashierDesk::ListKind::Pending);
    addList(QStringLiteral("/caissiere/debiteurs"), CashierDesk::ListKind::Debtors);
    addList(QStringLiteral("/caissiere/depots-wave"), CashierDesk::ListKind::WaveSlips);
    RouteViews::add(QStringLiteral("/caissiere/inscriptions/:id/eleve/:eleveId"), [](RouteContext& context) -> QWidget* {
        return new CashierDeskPaymentView(
            new CashierDeskPayment(context.services.app().api(), context.params.value(QStringLiteral("eleveId"))),
            navigatorOf(context));
    });
}
