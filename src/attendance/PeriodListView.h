#pragma once

#include <QWidget>

#include <functional>

class DbService;
class ViewHeader;

// Step 2 of the per-period roll call: the teacher's periods of the class on the chosen day.
class PeriodListView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    PeriodListView(DbService& db, const QString& teacherId, const QString& classId, const QString& date,
                   Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }

private:
    ViewHeader* m_header;
};
