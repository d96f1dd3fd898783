#pragma once

#include "attendance/Timetable.h"

#include <QWidget>

#include <functional>

class DbService;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class ViewHeader;

// "/emploi-du-temps/grille": the week of one class, Monday to Saturday, one card per lesson.
class TimetableGridView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    TimetableGridView(DbService& db, bool editor, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }
    QString selectedClass() const;
    // The address of "Ajouter une séance" for the selected class.
    QString addLessonPath() const;

private:
    void showClass();
    QWidget* lessonCard(const Timetable::Lesson& lesson, QWidget* parent);

    DbService& m_db;
    bool m_editor;
    Navigate m_navigate;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QList<QVBoxLayout*> m_columns;
};
