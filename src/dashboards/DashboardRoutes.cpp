#include "dashboards/DashboardRoutes.h"

#include "dashboards/DashboardViews.h"
#include "workspace/RouteViews.h"

void registerDashboardRoutes()
{
    using DashboardViews::Which;
    // No role check of their own: the service answers for the figures a user may see.
    const std::pair<const char*, Which> routes[] = {
        {"/pilotage", Which::Pilotage}, {"/strategie", Which::Strategie}, {"/suivi-pedagogique", Which::Suivi}};
    for (const auto& [path, which] : routes) {
        RouteViews::add(QString::fromLatin1(path), [which](RouteContext& context) -> QWidget* {
            auto navigate = context.navigate;
            return DashboardViews::create(which, context.services,
                                          [navigate](const QString& target) { navigate(target, false); });
        });
    }
}
