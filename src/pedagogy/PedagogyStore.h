#pragma once

#include "store/DbService.h"
#include "store/LocalChoices.h"
#include "ui/Choice.h"

#include <QList>
#include <QString>

#include <optional>

// The local reads the pedagogy views share: classes with their school year and fees.
namespace PedagogyStore {
struct ClassInfo
{
    QString id;
    QString name;
    QString schoolYear;
    double fraisInscription = 0;
    double scolariteAnnuelle = 0;
};
// Every class ordered by name.
DbResult<QList<ClassInfo>> classes(DbService& db);
ChoiceList classChoices(const QList<ClassInfo>& classes);
// The class with this id in the list; none when it is not there.
std::optional<ClassInfo> findClass(const QList<ClassInfo>& classes, const QString& id);
} // namespace PedagogyStore
