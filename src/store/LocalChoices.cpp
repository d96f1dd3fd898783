#include "store/LocalChoices.h"

namespace {
QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}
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
    return choices;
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
    auto rows = db.select(QStringLiteral("SELECT s.id AS id, s.first_name AS first_name, s.last_name AS last_name, "
                                         "c.name AS class_name FROM students s LEFT JOIN classes c ON c.id = s.class_id "
                                         "ORDER BY s.last_name, s.first_name, c.name"));
    if (!rows)
        return std::unexpected(rows.error());
    ChoiceList choices;
    choices.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        choices.append({textOf(row.value("id")),
                        textOf(row.value("last_name")) + QLatin1Char(' ') + textOf(row.value("first_name")),
                        textOf(row.value("class_name"))});
    return choices;
}

DbResult<std::optional<QString>> LocalChoices::className(DbService& db, const QString& classId)
{
    auto rows = db.select(QStringLiteral("SELECT name FROM classes WHERE id = $1"), {classId});
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return std::optional<QString>{};
    return std::optional<QString>{textOf(rows->first().value("name"))};
}
