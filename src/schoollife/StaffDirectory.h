#pragma once

#include "store/DbService.h"

#include <QAbstractListModel>
#include <QStringList>

// The staff directory ("/annuaire"): every local employee by last name, filtered by a case-blind
// search on the first or last name and by role. One row per shown employee; the view draws the cards.
class StaffDirectory final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { InitialsRole = Qt::UserRole + 1, NameRole, JobRole, IdRole };

    struct Employee
    {
        QString id;
        QString firstName;
        QString lastName;
        QString role; // "Personnel" when the stored role is empty
    };

    explicit StaffDirectory(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Reads the employees; a failure is written to the console and leaves the directory empty.
    void load(DbService& db);

    int total() const { return int(m_all.size()); }
    QString totalText() const { return QStringLiteral("Total : %1 collaborateurs").arg(total()); }
    // "all" first, then each role in order of first appearance.
    QStringList roles() const;
    void setSearch(const QString& text);
    void setRole(const QString& role); // "all" or a role from roles()

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const Employee& employee(int row) const { return m_all.at(m_shown.at(row)); }

    static QString initials(const Employee& employee);

private:
    void refilter();

    QList<Employee> m_all;
    QList<int> m_shown;
    QString m_search;
    QString m_role = QStringLiteral("all");
};
