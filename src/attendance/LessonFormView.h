#pragma once

#include "attendance/Timetable.h"

#include "ui/Page.h"

#include <optional>

class DbService;
class QComboBox;
class SyncService;

// "/emploi-du-temps/seance/nouvelle" (a new lesson, class from the query) and
// "/emploi-du-temps/seance/:id" (edit or delete a lesson; its class stays).
class LessonFormView final : public Page
{
    Q_OBJECT
public:
    // A new lesson for the class named by classHint (the first class when it is not known).
    static LessonFormView* forNewLesson(DbService& db, SyncService& sync, const QString& classHint);
    // The lesson's editor; "Séance introuvable." and the way back only, when it is not known here.
    static LessonFormView* forLesson(DbService& db, SyncService& sync, const QString& lessonId);

private:
    LessonFormView(DbService& db, SyncService& sync, bool isNew);
    void buildForm(const ChoiceList& classes);
    Timetable::LessonChoice chosen() const;
    void submit();
    void removeLesson();

    DbService& m_db;
    SyncService& m_sync;
    bool m_isNew;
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
