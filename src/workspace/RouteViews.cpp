/*
 * Creates the view for an address. It finds the route, hands the route's factory a context built
 * from the path, the captured parameters, the query, the connectivity flag and the current user,
 * then wires in the page behaviour the route asks for.
 */
#include "workspace/RouteViews.h"

#include "host/AppServices.h"
#include "session/SessionUser.h"
#include "sync/Connectivity.h"
#include "sync/SyncService.h"
#include "ui/Page.h"
#include "workspace/Router.h"

QWidget* RouteViews::open(const RouteTable& table, InterfaceServices& services, const QString& address,
                          Navigate navigate, const QString& routePath)
{
    const QString path = Router::pathOf(address);
    // Parameters come from matching routePath when one is given, while context.path stays the
    // address's own path.
    const auto match = table.find(routePath.isEmpty() ? path : routePath);
    if (!match || !match->route->factory)
        return nullptr;
    RouteContext context{services,
                         path,
                         match->params,
                         Router::queryOf(address),
                         services.connectivity().isOnline(),
                         currentUser(services.app().settings()),
                         navigate};
    QWidget* view = match->route->factory(context);
    // Only Page views receive the navigator and the offline or first-pull hooks; any other widget
    // is returned as the factory built it.
    if (auto* page = qobject_cast<Page*>(view)) {
        // The context took its own copy of navigate above, so moving it here comes after its last
        // other use.
        page->setNavigator(std::move(navigate));
        if (match->route->offlineBadge)
            page->followConnectivity(services.connectivity());
        if (match->route->firstPullNotice)
            page->followFirstPull(services.sync());
    }
    return view;
}
