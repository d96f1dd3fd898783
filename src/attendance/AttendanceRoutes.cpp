/*
 * Declares the five roll-call routes: two start views (staff with no teacher id, linked teachers
 * with their profile id), the daily sheet, the teacher's period list and the period sheet. Both
 * sheets go through `sheet`, which builds and loads a RollCallSheetModel from the query's class,
 * date and optional period. The date defaults to today when the query has none. The sample
 * functions build example links from local data: the first class today, or the teacher's first
 * lesson within the coming seven days.
 */
#include "attendance/AttendanceRoutes.h"

#include "attendance/PeriodListView.h"
#include "attendance/RollCall.h"
#include "attendance/RollCallSheetModel.h"
#include "attendance/RollCallSheetView.h"
#include "attendance/RollCallStartView.h"
#include "host/AppServices.h"
#include "host/platform/Clock.h"
#include "store/LocalChoices.h"
#include "ui/RouteQuery.h"

#include <QDate>

namespace {
// The daily sheet passes no period; the period sheet passes the query's "creneau". The model is
// loaded before the view is built on it.
QWidget* sheet(RouteContext& context, std::optional<QString> creneau)
{
    auto* model = new RollCallSheetModel(
        context.services.db(), context.services.sync(), RouteQuery::text(context.query, QStringLiteral("classe")),
        RouteQuery::isoDateOrToday(context.query, QStringLiteral("date")), std::move(creneau));
    model->load();
    return new RollCallSheetView(model);
}

// The first class of the local tables, today.
QStringList dailySheetSample(DbService& db, const OptionalUser&)
{
    // A failed query or an empty class list gives no sample link.
    const auto classes = LocalChoices::classes(db);
    if (!classes || classes->isEmpty())
        return {};
    return {RouteQuery::link(QStringLiteral("/appel/feuille"), {{QStringLiteral("classe"), classes->first().value},
                                                                {QStringLiteral("date"), Clock::todayUtc()}})};
}

// The teacher's first class and first period on the first day of the coming week that has one.
struct TeacherLesson
{
    QString classId;
    QString date;
    QString creneau;
};
// Checks today through the sixth day after it and stops at the first day on which the teacher has
// a class. The creneau is the first period of that class that day, or empty when the period query
// fails or finds none. A later day is not tried in that case.
std::optional<TeacherLesson> firstLesson(DbService& db, const OptionalUser& user)
{
    const auto teacher = teacherProfileId(user);
    if (!teacher)
        return std::nullopt;
    // Today comes from Clock::todayUtc as ISO text, and days are added to it as a QDate.
    const QDate today = QDate::fromString(Clock::todayUtc(), Qt::ISODate);
    for (int day = 0; day < 7; ++day) {
        const QString date = today.addDays(day).toString(Qt::ISODate);
        const auto classes = RollCall::teacherClassesOn(db, *teacher, frenchWeekday(date));
        if (!classes || classes->isEmpty())
            continue;
        const QString classId = classes->first().value;
        const auto periods = RollCall::teacherPeriods(db, classId, *teacher, frenchWeekday(date), date);
        return TeacherLesson{classId, date, periods && !periods->isEmpty() ? periods->first().id : QString()};
    }
    return std::nullopt;
}
} // namespace

QList<Route> attendanceRoutes()
{
    return {
        {.pattern = QStringLiteral("/appel"),
         .access = RouteAccess::administrativeStaff(),
         .offlineBadge = true,
         .firstPullNotice = true,
         .factory = [](RouteContext& context) -> QWidget* {
             return new RollCallStartView(context.services.db(), std::nullopt);
         }},
        {.pattern = QStringLiteral("/appel/feuille"),
         .access = RouteAccess::administrativeStaff(),
         .offlineBadge = true,
         .firstPullNotice = true,
         .requiredQuery = {QStringLiteral("classe")},
         .incompleteTarget = QStringLiteral("/appel"),
         .samples = dailySheetSample,
         .factory = [](RouteContext& context) { return sheet(context, std::nullopt); }},
        {.pattern = QStringLiteral("/appel-creneau"),
         .access = RouteAccess::linkedTeacher(),
         .offlineBadge = true,
         .firstPullNotice = true,
         .factory = [](RouteContext& context) -> QWidget* {
             return new RollCallStartView(context.services.db(), teacherProfileId(context.user));
         }},
        {.pattern = QStringLiteral("/appel-creneau/liste"),
         .access = RouteAccess::linkedTeacher(),
         .requiredQuery = {QStringLiteral("classe")},
         .incompleteTarget = QStringLiteral("/appel-creneau"),
         .samples =
             [](DbService& db, const OptionalUser& user) -> QStringList {
                 const auto lesson = firstLesson(db, user);
                 if (!lesson)
                     return {};
                 return {RouteQuery::link(QStringLiteral("/appel-creneau/liste"),
                                          {{QStringLiteral("classe"), lesson->classId},
                                           {QStringLiteral("date"), lesson->date}})};
             },
         .factory = [](RouteContext& context) -> QWidget* {
             // A user with no teacher profile reaches the view with an empty teacher id.
             return new PeriodListView(context.services.db(), teacherProfileId(context.user).value_or(QString()),
                                       RouteQuery::text(context.query, QStringLiteral("classe")),
                                       RouteQuery::isoDateOrToday(context.query, QStringLiteral("date")));
         }},
        {.pattern = QStringLiteral("/appel-creneau/feuille"),
         .access = RouteAccess::linkedTeacher(),
         .offlineBadge = true,
         .firstPullNotice = true,
         .requiredQuery = {QStringLiteral("classe"), QStringLiteral("creneau")},
         .incompleteTarget = QStringLiteral("/appel-creneau"),
         .samples =
             [](DbService& db, const OptionalUser& user) -> QStringList {
                 const auto lesson = firstLesson(db, user);
                 // The period sheet needs all of class, date and period, so a lesson without a
                 // period gives no sample.
                 if (!lesson || lesson->creneau.isEmpty())
                     return {};
                 return {RouteQuery::link(QStringLiteral("/appel-creneau/feuille"),
                                          {{QStringLiteral("classe"), lesson->classId},
                                           {QStringLiteral("date"), lesson->date},
                                           {QStringLiteral("creneau"), lesson->creneau}})};
             },
         .factory = [](RouteContext& context) {
             return sheet(context, RouteQuery::text(context.query, QStringLiteral("creneau")));
         }},
    };
}
