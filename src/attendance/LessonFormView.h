#pragma once

#include "attendance/Timetable.h"

#include <QWidget>

#include <functional>
#include <optional>

class DbService;
class MessageBand;
class QComboBox;
class QPushButton;
class SyncService;
class ViewHeader;

// "/emploi-du-temps/seance/nouvelle" (a new lesson, class from the query) and
// "/emploi-du-temps/seance/:id" (edit or delete a lesson; its class stays).
class LessonFormView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    // A new lesson for the class named by classHint (the first class when it is not known).
    static LessonFormView* forNewLesson(DbService& db, SyncService& sync, const QString& classHint, Navigate navigate);
    static LessonFormView* forLesson(DbService& db, SyncService& sync, const QString& lessonId, Navigate navigate);

    ViewHeader* header() const { return m_header; }
    MessageBand* message() const { return m_message; }

private:
    LessonFormView(DbService& db, SyncService& sync, Navigate navigate, bool isNew);
    void buildForm(const ChoiceList& classes);
    Timetable::LessonChoice chosen() const;
    void submit();
    void removeLesson();

    DbService& m_db;
    SyncService& m_sync;
    Navigate m_navigate;
    bool m_isNew;
    ViewHeader* m_header = nullptr;
    MessageBand* m_message = nullptr;
    QComboBox* m_class = nullptr;
    QComboBox* m_day = nullptr;
    QComboBox* m_period = nullptr;
    QComboBox* m_subject = nullptr;
    QComboBox* m_teacher = nullptr;
    QComboBox* m_room = nullptr;
    QList<Timetable::Period> m_periods;
    ChoiceList m_subjects;
    ChoiceList m_teachers;
    ChoiceList m_classes;
    QString m_schoolYear;
    std::optional<Timetable::Lesson> m_lesson;
};
