/*
 * Reads the class and pupil choice lists from the local tables through DbService, turning each
 * result row into a Choice or a Pupil. Any failed query returns its error straight to the caller.
 * Classes come out of SQL sorted by name and are then re-sorted by level. pupilChoices builds on
 * pupilsOfClass. allPupilChoices instead steps a prepared statement column by column, so it needs
 * an open connection and resets the statement once the rows are read.
 */
#include "store/LocalChoices.h"

#include "ui/Format.h"

#include <algorithm>

namespace {
} // namespace

DbResult<ChoiceList> LocalChoices::classes(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT id, name FROM classes ORDER BY name"));
    if (!rows)
        return std::unexpected(rows.error());
    ChoiceList choices;
    choices.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        choices.append({textOf(row.value("id")), textOf(row.value("name"))});
    // The sort that follows only reorders classes across levels, so it relies on the ORDER BY name
    // above for the order inside each level.
    putClassesInSchoolOrder(choices);
    return choices;
}

void LocalChoices::putClassesInSchoolOrder(ChoiceList& classes)
{
    // stable_sort keeps the incoming order of equal ranks: two classes of one level, already in
    // name order, stay in name order.
    std::stable_sort(classes.begin(), classes.end(), [](const Choice& a, const Choice& b) {
        return Format::classLevelRank(a.label) < Format::classLevelRank(b.label);
    });
}

DbResult<QList<LocalChoices::Pupil>> LocalChoices::pupilsOfClass(DbService& db, const QString& classId)
{
    auto rows = db.select(QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                                         "ORDER BY last_name, first_name"),
                          {classId});
    if (!rows)
        return std::unexpected(rows.error());
    QList<Pupil> pupils;
    pupils.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        pupils.append({textOf(row.value("id")), textOf(row.value("first_name")), textOf(row.value("last_name"))});
    return pupils;
}

DbResult<ChoiceList> LocalChoices::pupilChoices(DbService& db, const QString& classId)
{
    auto pupils = pupilsOfClass(db, classId);
    if (!pupils)
        return std::unexpected(pupils.error());
    ChoiceList choices;
    choices.reserve(pupils->size());
    for (const Pupil& pupil : std::as_const(*pupils))
        choices.append({pupil.id, pupil.displayName()});
    return choices;
}

DbResult<ChoiceList> LocalChoices::allPupilChoices(DbService& db)
{
    // Checked first because this reader prepares on the raw connection instead of going through
    // db.select like the other readers.
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    // Every pupil of a school (20 000 at scale): read column by column, without a row map each.
    auto statement = db.connection()->prepare(
        QStringLiteral("SELECT s.id, s.last_name, s.first_name, c.name FROM students s "
                       "LEFT JOIN classes c ON c.id = s.class_id ORDER BY s.last_name, s.first_name, c.name"));
    if (!statement)
        return std::unexpected(statement.error());
    ChoiceList choices;
    for (;;) {
        auto stepped = statement->step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (!*stepped)
            break;
        // The label puts the last name before the first name, like Pupil::displayName. The detail
        // comes from the LEFT JOIN, so a pupil whose class row is missing is still listed.
        choices.append({textOf(statement->column(0)),
                        textOf(statement->column(1)) + QLatin1Char(' ') + textOf(statement->column(2)),
                        textOf(statement->column(3))});
    }
    // Resetting after the last step lets the cached statement be stepped again. A failed step has
    // already reset it inside step().
    statement->reset();
    return choices;
}

DbResult<std::optional<QString>> LocalChoices::className(DbService& db, const QString& classId)
{
    auto rows = db.select(QStringLiteral("SELECT name FROM classes WHERE id = $1"), {classId});
    if (!rows)
        return std::unexpected(rows.error());
    // No row means the id matches no local class: this is a success with an empty optional, unlike
    // a query error.
    if (rows->isEmpty())
        return std::optional<QString>{};
    return std::optional<QString>{textOf(rows->first().value("name"))};
}
