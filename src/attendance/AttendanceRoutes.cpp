#include "attendance/AttendanceRoutes.h"

#include "attendance/PeriodListView.h"
#include "attendance/RollCallSheetModel.h"
#include "attendance/RollCallSheetView.h"
#include "attendance/RollCallStartView.h"
#include "host/AppServices.h"
#include "session/SessionUser.h"
#include "sync/Connectivity.h"
#include "ui/RouteQuery.h"
#include "ui/ViewHeader.h"
#include "workspace/Roles.h"
#include "workspace/RouteViews.h"

#include <QMetaObject>

namespace {
// An empty view that sends the user elsewhere, replacing the history entry, once the router is done
// creating it.
QWidget* redirect(const RouteContext& context, const QString& path)
{
    auto* placeholder = new QWidget;
    QMetaObject::invokeMethod(
        placeholder, [navigate = context.navigate, path] { navigate(path, true); }, Qt::QueuedConnection);
    return placeholder;
}

OptionalUser userOf(const RouteContext& context)
{
    return currentUser(context.services.app().settings());
}

QWidget* sheet(RouteContext& context, std::optional<QString> creneau)
{
    auto* model = new RollCallSheetModel(
        context.services.db(), context.services.sync(), RouteQuery::text(context.query, QStringLiteral("classe")),
        RouteQuery::isoDateOrToday(context.query, QStringLiteral("date")), std::move(creneau));
    model->load();
    auto* view = new RollCallSheetView(model, context.navigate);
    view->header()->followConnectivity(context.services.connectivity());
    return view;
}
} // namespace

void registerAttendanceRoutes()
{
    RouteViews::add(QStringLiteral("/appel"), [](RouteContext& context) -> QWidget* {
        if (!isAdministrativeStaff(userOf(context)))
            return redirect(context, QStringLiteral("/"));
        auto* view = new RollCallStartView(context.services.db(), std::nullopt, context.navigate);
        view->header()->followConnectivity(context.services.connectivity());
        return view;
    });
    RouteViews::add(QStringLiteral("/appel/feuille"), [](RouteContext& context) -> QWidget* {
        if (!isAdministrativeStaff(userOf(context)))
            return redirect(context, QStringLiteral("/"));
        if (RouteQuery::text(context.query, QStringLiteral("classe")).isEmpty())
            return redirect(context, QStringLiteral("/appel"));
        return sheet(context, std::nullopt);
    });
    RouteViews::add(QStringLiteral("/appel-creneau"), [](RouteContext& context) -> QWidget* {
        const OptionalUser user = userOf(context);
        if (!isLinkedTeacher(user))
            return redirect(context, QStringLiteral("/"));
        auto* view = new RollCallStartView(context.services.db(), teacherProfileId(user), context.navigate);
        view->header()->followConnectivity(context.services.connectivity());
        return view;
    });
    RouteViews::add(QStringLiteral("/appel-creneau/liste"), [](RouteContext& context) -> QWidget* {
        const OptionalUser user = userOf(context);
        if (!isLinkedTeacher(user))
            return redirect(context, QStringLiteral("/"));
        const QString classId = RouteQuery::text(context.query, QStringLiteral("classe"));
        if (classId.isEmpty())
            return redirect(context, QStringLiteral("/appel-creneau"));
        return new PeriodListView(context.services.db(), teacherProfileId(user).value_or(QString()), classId,
                                  RouteQuery::isoDateOrToday(context.query, QStringLiteral("date")), context.navigate);
    });
    RouteViews::add(QStringLiteral("/appel-creneau/feuille"), [](RouteContext& context) -> QWidget* {
        if (!isLinkedTeacher(userOf(context)))
            return redirect(context, QStringLiteral("/"));
        const QString creneau = RouteQuery::text(context.query, QStringLiteral("creneau"));
        if (RouteQuery::text(context.query, QStringLiteral("classe")).isEmpty() || creneau.isEmpty())
            return redirect(context, QStringLiteral("/appel-creneau"));
        return sheet(context, creneau);
    });
}
