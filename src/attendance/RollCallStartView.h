#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class ChoicePicker;
class DbService;
class QDateEdit;
class QLabel;
class QPushButton;
class ViewHeader;

// Step 1 of both roll calls: the class and the date. Daily: every class. Per period: the classes
// where the teacher has a lesson on the chosen date's weekday.
class RollCallStartView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    // teacherId: none for the daily roll call.
    RollCallStartView(DbService& db, std::optional<QString> teacherId, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }

private:
    void loadClasses();
    void updateOpenButton();
    QString chosenDate() const;

    DbService& m_db;
    std::optional<QString> m_teacherId;
    Navigate m_navigate;
    ViewHeader* m_header;
    ChoicePicker* m_classes;
    QLabel* m_noLesson = nullptr;
    QDateEdit* m_date;
    QPushButton* m_open;
};
