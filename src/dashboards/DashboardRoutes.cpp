#include "dashboards/DashboardRoutes.h"

#include "dashboards/DashboardViews.h"

namespace {
RouteViewFactory dashboard(DashboardViews::Which which)
{
    return [which](RouteContext& context) -> QWidget* {
        auto navigate = context.navigate;
        return DashboardViews::create(which, context.services, [navigate](const QString& target) {
            if (navigate)
                navigate(target, false);
        });
    };
}
} // namespace

QList<Route> dashboardRoutes()
{
    using DashboardViews::Which;
    // No role check of their own: the service answers for the figures a user may see.
    return {
        {.pattern = QStringLiteral("/pilotage"), .factory = dashboard(Which::Pilotage)},
        {.pattern = QStringLiteral("/strategie"), .factory = dashboard(Which::Strategie)},
        {.pattern = QStringLiteral("/suivi-pedagogique"), .factory = dashboard(Which::Suivi)},
    };
}
