/*
 * Reads all classes from the local classes table. Plain helpers then turn that list into choices
 * or find one class by id, so a view can keep the list and look up a class's school year and fees
 * without another query.
 */
#include "pedagogy/PedagogyStore.h"

using namespace Qt::StringLiterals;

DbResult<QList<PedagogyStore::ClassInfo>> PedagogyStore::classes(DbService& db)
{
    auto rows = db.select(
        u"SELECT id, name, school_year, frais_inscription, scolarite_annuelle FROM classes ORDER BY name"_s);
    if (!rows)
        return std::unexpected(rows.error());
    QList<ClassInfo> list;
    list.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        list.append({row.value(u"id"_s).toString(), row.value(u"name"_s).toString(),
                     row.value(u"school_year"_s).toString(), row.value(u"frais_inscription"_s).toDouble(),
                     row.value(u"scolarite_annuelle"_s).toDouble()});
    return list;
}

ChoiceList PedagogyStore::classChoices(const QList<ClassInfo>& classes)
{
    ChoiceList choices;
    choices.reserve(classes.size());
    for (const ClassInfo& info : classes)
        choices.append({info.id, info.name});
    return choices;
}

// Returns the first class with a matching id; later duplicates are never reached.
std::optional<PedagogyStore::ClassInfo> PedagogyStore::findClass(const QList<ClassInfo>& classes, const QString& id)
{
    for (const ClassInfo& info : classes) {
        if (info.id == id)
            return info;
    }
    return std::nullopt;
}
