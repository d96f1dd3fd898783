/*
 * Lists the timetable routes and the clock-in route. Each route has a factory that builds its page
 * from the app's services and the current user. The hub, class-ranges and clock-in factories load
 * their model before building the page, so the page opens with data; the hub and clock-in routes
 * also carry the offline badge. The editing routes require timetable-editor access. The hub and
 * the grid take hasDirectionRole to decide whether to show editing controls. The sample functions
 * turn the parameterised and query routes into concrete addresses.
 */
#include "attendance/TimetableRoutes.h"

#include "attendance/ClockInModel.h"
#include "attendance/ClockInView.h"
#include "attendance/LessonFormView.h"
#include "attendance/PeriodsView.h"
#include "attendance/PlagesModel.h"
#include "attendance/PlagesView.h"
#include "attendance/RoomsView.h"
#include "attendance/Timetable.h"
#include "attendance/TimetableGridView.h"
#include "attendance/TimetableHubModel.h"
#include "attendance/TimetableHubView.h"
#include "host/AppServices.h"
#include "store/LocalChoices.h"
#include "ui/RouteQuery.h"

namespace {
// A lesson of the first class that has one, for the tour.
QStringList lessonSample(DbService& db, const OptionalUser&)
{
    // A failed class read gives no sample.
    const auto classes = LocalChoices::classes(db);
    if (!classes)
        return {};
    // The loop reads one class's lessons at a time and stops at the first non-empty list. A failed
    // read for a class is skipped like an empty one, so no sample is given when no class has a
    // readable lesson.
    for (const Choice& c : std::as_const(*classes)) {
        const auto lessons = Timetable::lessonsOfClass(db, c.value);
        if (lessons && !lessons->isEmpty())
            return {QStringLiteral("/emploi-du-temps/seance/") + lessons->first().id};
    }
    return {};
}

QStringList newLessonSample(DbService& db, const OptionalUser&)
{
    const auto classes = LocalChoices::classes(db);
    // No class, or a failed read, gives no sample. Otherwise the first class is put under
    // "classe", the key the new-lesson factory reads.
    if (!classes || classes->isEmpty())
        return {};
    return {RouteQuery::link(QStringLiteral("/emploi-du-temps/seance/nouvelle"),
                             {{QStringLiteral("classe"), classes->first().value}})};
}
} // namespace

QList<Route> timetableRoutes()
{
    return {
        {.pattern = QStringLiteral("/emploi-du-temps"),
         .offlineBadge = true,
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model =
                 new TimetableHubModel(context.services.db(), context.services.sync(), context.services.connectivity());
             // The result is ignored. When the counters cannot be read, the hub opens with zero
             // counters and shows its start notice, since no pull time is known either.
             model->load();
             return new TimetableHubView(model, hasDirectionRole(context.user));
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/grille"),
         .factory = [](RouteContext& context) -> QWidget* {
             // Without a user, the printed grid gets an empty school name.
             return new TimetableGridView(context.services.db(), hasDirectionRole(context.user),
                                          context.user ? context.user->etablissementNom() : QString());
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/nouvelle"),
         .access = RouteAccess::timetableEditor(),
         .samples = newLessonSample,
         .factory = [](RouteContext& context) -> QWidget* {
             // The class preset comes from the "classe" query key, the one written by
             // addLessonPath and newLessonSample.
             return LessonFormView::forNewLesson(context.services.db(), context.services.sync(),
                                                 RouteQuery::text(context.query, QStringLiteral("classe")));
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/:id"),
         .access = RouteAccess::timetableEditor(),
         .samples = lessonSample,
         .factory = [](RouteContext& context) -> QWidget* {
             // The path's :id segment is passed on as the lesson id.
             return LessonFormView::forLesson(context.services.db(), context.services.sync(),
                                              context.params.value(QStringLiteral("id")));
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/creneaux"),
         .access = RouteAccess::timetableEditor(),
         .factory = [](RouteContext& context) -> QWidget* {
             return new PeriodsView(context.services.db(), context.services.sync());
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/salles"),
         .access = RouteAccess::timetableEditor(),
         .factory = [](RouteContext& context) -> QWidget* {
             return new RoomsView(context.services.db(), context.services.sync());
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/plages"),
         .access = RouteAccess::timetableEditor(),
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new PlagesModel(context.services.db(), context.services.sync());
             model->load();
             return new PlagesView(model);
         }},
        {.pattern = QStringLiteral("/pointage"),
         .offlineBadge = true,
         .factory = [](RouteContext& context) -> QWidget* {
             auto* model = new ClockInModel(context.services.db(), context.services.sync());
             model->load();
             return new ClockInView(model);
         }},
    };
}
