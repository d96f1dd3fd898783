#pragma once

#include "attendance/Timetable.h"

#include "ui/Page.h"

class DbService;
class QComboBox;
class QVBoxLayout;

// "/emploi-du-temps/grille": the week of one class, Monday to Saturday, one card per lesson.
class TimetableGridView final : public Page
{
    Q_OBJECT
public:
    // schoolName: printed at the top of the grid's page.
    TimetableGridView(DbService& db, bool editor, QString schoolName = {}, QWidget* parent = nullptr);

    QString selectedClass() const;
    // The address of "Ajouter une séance" for the selected class.
    QString addLessonPath() const;

private:
    void showClass();
    void print();
    QWidget* lessonCard(const Timetable::Lesson& lesson, QWidget* parent);

    DbService& m_db;
    bool m_editor;
    QString m_schoolName;
    QList<Timetable::Lesson> m_lessons;
    QComboBox* m_classes;
    QList<QVBoxLayout*> m_columns;
};
