/*
 * Holds every employee read from the local database in m_all, sorted case-blind by last name, then
 * first name, then rowid. m_shown holds the indexes into m_all that pass the current role and name
 * filters. load, setSearch and setRole each end in refilter, which rebuilds m_shown inside a model
 * reset so attached views redraw. rowCount and data go through m_shown, so a model row is a
 * position among the shown employees, not in m_all.
 */
#include "schoollife/StaffDirectory.h"

#include <QDebug>

void StaffDirectory::load(DbService& db)
{
    beginResetModel();
    m_all.clear();
    auto rows = db.select(QStringLiteral("SELECT id, first_name, last_name, role FROM employees "
                                         "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid"));
    // On a failed query m_all stays empty, so refilter shows no one and roles() offers only "all".
    if (!rows) {
        qWarning().noquote() << "Erreur chargement personnel:" << rows.error().message;
    } else {
        for (const DbRow& row : std::as_const(*rows)) {
            // A blank or whitespace-only role becomes "Personnel", so such employees still share
            // one filter entry.
            const QString role = row.value("role").toString().trimmed();
            m_all.append({row.value("id").toString(), row.value("first_name").toString(),
                          row.value("last_name").toString(), role.isEmpty() ? QStringLiteral("Personnel") : role});
        }
    }
    endResetModel();
    refilter();
}

QStringList StaffDirectory::roles() const
{
    // The list keeps first-appearance order in the sorted list. For roles Enseignant, Personnel,
    // Enseignant it gives "all", "Enseignant", "Personnel".
    QStringList roles{QStringLiteral("all")};
    for (const Employee& e : m_all) {
        if (!roles.contains(e.role))
            roles.append(e.role);
    }
    return roles;
}

void StaffDirectory::setSearch(const QString& text)
{
    m_search = text.trimmed();
    refilter();
}

void StaffDirectory::setRole(const QString& role)
{
    // An empty role falls back to "all", which turns the role test off in refilter.
    m_role = role.isEmpty() ? QStringLiteral("all") : role;
    refilter();
}

void StaffDirectory::refilter()
{
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_all.size(); ++i) {
        const Employee& e = m_all.at(i);
        // The search is tested against each name part separately. "ma" matches a first name
        // "Mariama" or a last name "Kamara", but the role and the full "last first" string are
        // never searched.
        const bool roleMatches = m_role == QStringLiteral("all") || e.role == m_role;
        const bool nameMatches = m_search.isEmpty() || e.firstName.contains(m_search, Qt::CaseInsensitive) ||
                                 e.lastName.contains(m_search, Qt::CaseInsensitive);
        if (roleMatches && nameMatches)
            m_shown.append(i);
    }
    endResetModel();
}

QString StaffDirectory::initials(const Employee& employee)
{
    // Each name is trimmed before its first letter is taken, so "  awa " and "diop" give "AD". An
    // empty name part adds nothing.
    return (employee.firstName.trimmed().left(1) + employee.lastName.trimmed().left(1)).toUpper();
}

QVariant StaffDirectory::data(const QModelIndex& index, int role) const
{
    // Rows outside the shown list return an empty value, so a view never reads past m_shown.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Employee& e = employee(index.row());
    const QString name = e.lastName + QLatin1Char(' ') + e.firstName;
    switch (role) {
    case Qt::DisplayRole:
        // The card text has five lines: the initials, "Last First", the role, and two fixed status
        // lines that are the same for every employee.
        return QStringLiteral("%1\n%2\n%3\n🏢 Établissement actif\n⚡ Statut : Actif en base locale")
            .arg(initials(e), name, e.role);
    case Qt::AccessibleTextRole:
        return name + QStringLiteral(", ") + e.role;
    case InitialsRole:
        return initials(e);
    case NameRole:
        return name;
    case JobRole:
        return e.role;
    case IdRole:
        return e.id;
    default:
        return {};
    }
}
