#include "attendance/TimetableRoutes.h"

#include "attendance/ClockInModel.h"
#include "attendance/ClockInView.h"
#include "attendance/LessonFormView.h"
#include "attendance/PeriodsView.h"
#include "attendance/PlagesModel.h"
#include "attendance/PlagesView.h"
#include "attendance/RoomsView.h"
#include "attendance/TimetableGridView.h"
#include "attendance/TimetableHubModel.h"
#include "attendance/TimetableHubView.h"
#include "host/AppServices.h"
#include "session/SessionUser.h"
#include "sync/Connectivity.h"
#include "ui/RouteQuery.h"
#include "ui/ViewHeader.h"
#include "workspace/Roles.h"
#include "workspace/RouteViews.h"

#include <QMetaObject>

namespace {
const QString kGrid = QStringLiteral("/emploi-du-temps/grille");

// An empty view that sends the user elsewhere, replacing the history entry, once the router is done
// creating it.
QWidget* redirect(const RouteContext& context, const QString& path)
{
    auto* placeholder = new QWidget;
    QMetaObject::invokeMethod(
        placeholder, [navigate = context.navigate, path] { navigate(path, true); }, Qt::QueuedConnection);
    return placeholder;
}

bool mayEdit(const RouteContext& context)
{
    return hasDirectionRole(currentUser(context.services.app().settings()));
}

// The editing views: a user who may not edit lands on the grid.
void addEditor(const QString& pattern, std::function<QWidget*(RouteContext&)> build)
{
    RouteViews::add(pattern, [build = std::move(build)](RouteContext& context) -> QWidget* {
        if (!mayEdit(context))
            return redirect(context, kGrid);
        return build(context);
    });
}
} // namespace

void registerTimetableRoutes()
{
    RouteViews::add(QStringLiteral("/emploi-du-temps"), [](RouteContext& context) -> QWidget* {
        auto* model =
            new TimetableHubModel(context.services.db(), context.services.sync(), context.services.connectivity());
        model->load();
        return new TimetableHubView(model, mayEdit(context), context.navigate);
    });
    RouteViews::add(kGrid, [](RouteContext& context) -> QWidget* {
        return new TimetableGridView(context.services.db(), mayEdit(context), context.navigate);
    });
    addEditor(QStringLiteral("/emploi-du-temps/seance/nouvelle"), [](RouteContext& context) -> QWidget* {
        return LessonFormView::forNewLesson(context.services.db(), context.services.sync(),
                                            RouteQuery::text(context.query, QStringLiteral("classe")),
                                            context.navigate);
    });
    addEditor(QStringLiteral("/emploi-du-temps/seance/:id"), [](RouteContext& context) -> QWidget* {
        return LessonFormView::forLesson(context.services.db(), context.services.sync(),
                                         context.params.value(QStringLiteral("id")), context.navigate);
    });
    addEditor(QStringLiteral("/emploi-du-temps/creneaux"), [](RouteContext& context) -> QWidget* {
        return new PeriodsView(context.services.db(), context.services.sync(), context.navigate);
    });
    addEditor(QStringLiteral("/emploi-du-temps/salles"), [](RouteContext& context) -> QWidget* {
        return new RoomsView(context.services.db(), context.services.sync(), context.navigate);
    });
    addEditor(QStringLiteral("/emploi-du-temps/plages"), [](RouteContext& context) -> QWidget* {
        auto* model = new PlagesModel(context.services.db(), context.services.sync());
        model->load();
        return new PlagesView(model, context.navigate);
    });
    RouteViews::add(QStringLiteral("/pointage"), [](RouteContext& context) -> QWidget* {
        auto* model = new ClockInModel(context.services.db(), context.services.sync());
        model->load();
        auto* view = new ClockInView(model);
        view->header()->followConnectivity(context.services.connectivity());
        return view;
    });
}
