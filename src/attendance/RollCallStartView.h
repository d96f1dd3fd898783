#pragma once

#include "ui/Page.h"

#include <functional>
#include <optional>

class ChoicePicker;
class DbService;
class QDateEdit;
class QLabel;
class QPushButton;

// Step 1 of both roll calls: the class and the date. Daily: every class. Per period: the classes
// where the teacher has a lesson on the chosen date's weekday.
class RollCallStartView final : public Page
{
    Q_OBJECT
public:
    // teacherId: none for the daily roll call.
    RollCallStartView(DbService& db, std::optional<QString> teacherId, QWidget* parent = nullptr);

private:
    void loadClasses();
    void updateOpenButton();
    QString chosenDate() const;

    DbService& m_db;
    std::optional<QString> m_teacherId;
    ChoicePicker* m_classes;
    QLabel* m_noLesson = nullptr;
    QDateEdit* m_date;
    QPushButton* m_open;
};
