/*
 * Provides one form page for creating or editing a timetable lesson, built by two factories that
 * fill the choice members before calling buildForm. forNewLesson reads classes, subjects,
 * teachers, periods and the school year, uses empty values for any read that fails and reports one
 * shared failure. It then preselects the hinted class, Monday and the first period, subject and
 * teacher. forLesson loads the stored lesson and preselects its values; the lesson's class cannot
 * be changed. submit builds a LessonChoice through chosen() and hands it to Timetable's create or
 * update, and removeLesson hands the lesson to its delete after a confirmation. Each success
 * navigates back to the grid, and each failure stays on the page with its message.
 */
#include "attendance/LessonFormView.h"

#include "attendance/TimetableViewParts.h"
#include "host/platform/Dialogs.h"
#include "store/LocalChoices.h"
#include "ui/MessageBand.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// This grid route is both the back link and the place the page navigates to after a successful
// save or delete.
const QString kGrid = QStringLiteral("/emploi-du-temps/grille");

QString failureText(const DbError& error)
{
    return QStringLiteral("Enregistrement impossible : ") + error.message;
}
} // namespace

// m_isNew decides the title and, later in buildForm, whether the class chooser and the delete
// button exist and how the room row is labelled.
LessonFormView::LessonFormView(DbService& db, SyncService& sync, bool isNew)
    : Page(isNew ? QStringLiteral("Ajouter une séance") : QStringLiteral("Modifier la séance")), m_db(db), m_sync(sync),
      m_isNew(isNew)
{
    setBackLink(QStringLiteral("← Grille"), kGrid);
}

// Every read happens before buildForm, because buildForm builds its choices from m_periods,
// m_subjects and m_teachers. A failed read leaves its list empty, but the form is still shown.
LessonFormView* LessonFormView::forNewLesson(DbService& db, SyncService& sync, const QString& classHint)
{
    auto* view = new LessonFormView(db, sync, true);
    auto classes = LocalChoices::classes(db);
    auto subjects = Timetable::subjects(db);
    auto teachers = Timetable::teachers(db);
    auto periods = Timetable::periods(db);
    auto year = Timetable::schoolYear(db);
    view->m_subjects = subjects.value_or(ChoiceList{});
    view->m_teachers = teachers.value_or(ChoiceList{});
    view->m_periods = periods.value_or(QList<Timetable::Period>{});
    view->m_schoolYear = year.value_or(QString());
    view->m_classes = classes.value_or(ChoiceList{});
    view->buildForm(view->m_classes);
    // One message covers any failed read. submit later passes the school year and whether each
    // list is empty to checkNewLesson.
    if (!classes || !subjects || !teachers || !periods || !year)
        view->reportFailure(QStringLiteral("Lecture des données locales impossible."));
    TimetableViewParts::select(view->m_class, classHint);
    // If the hint leaves no class selected, the first class is taken. With no class at all, the
    // box stays empty.
    if (view->m_class->currentIndex() < 0 && view->m_class->count() > 0)
        view->m_class->setCurrentIndex(0);
    TimetableViewParts::select(view->m_day, QStringLiteral("lundi"));
    for (QComboBox* box : {view->m_period, view->m_subject, view->m_teacher})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    // Index 0 is the "— Aucune —" entry that buildForm puts first, so a new lesson starts with no
    // room.
    view->m_room->setCurrentIndex(0);
    return view;
}

LessonFormView* LessonFormView::forLesson(DbService& db, SyncService& sync, const QString& lessonId)
{
    auto* view = new LessonFormView(db, sync, false);
    auto lesson = Timetable::lesson(db, lessonId);
    // The outer result fails on a read error, and an empty inner value means the lesson was not
    // found. Both cases show only the notice, and only a read error adds a message. No form,
    // buttons or shortcuts are built, so submit and removeLesson cannot run while m_lesson is
    // empty.
    if (!lesson || !*lesson) {
        auto* missing = new QLabel(QStringLiteral("Séance introuvable."), view);
        missing->setObjectName(QStringLiteral("lessonMissing"));
        view->body()->addWidget(missing);
        view->body()->addStretch(1);
        if (!lesson)
            view->reportFailure(QStringLiteral("Lecture de la séance impossible : ") + lesson.error().message);
        return view;
    }
    view->m_lesson = **lesson;
    // Here a failed read silently gives an empty list.
    view->m_subjects = Timetable::subjects(db).value_or(ChoiceList{});
    view->m_teachers = Timetable::teachers(db).value_or(ChoiceList{});
    view->m_periods = Timetable::periods(db).value_or(QList<Timetable::Period>{});
    // The empty class list is never used, because the class chooser is only built for a new
    // lesson.
    view->buildForm({});
    const Timetable::Lesson& l = *view->m_lesson;
    // The stored day is lowercased before it is matched against the day choices.
    TimetableViewParts::select(view->m_day, l.day.toLower());
    TimetableViewParts::select(view->m_period, l.periodId);
    TimetableViewParts::select(view->m_subject, l.subjectId);
    TimetableViewParts::select(view->m_teacher, l.teacherId);
    TimetableViewParts::select(view->m_room, l.roomId);
    return view;
}

void LessonFormView::buildForm(const ChoiceList& classes)
{
    QVBoxLayout* layout = body();
    auto* form = new QFormLayout();
    if (m_isNew) {
        m_class = TimetableViewParts::choices(classes, QStringLiteral("classChoice"), QStringLiteral("Classe"), this);
        form->addRow(QStringLiteral("Classe"), m_class);
    }
    m_day = TimetableViewParts::choices(Timetable::days(), QStringLiteral("dayChoice"), QStringLiteral("Jour"), this);
    form->addRow(QStringLiteral("Jour"), m_day);
    ChoiceList periods;
    for (const Timetable::Period& p : std::as_const(m_periods))
        periods.append({p.id, p.libelle});
    m_period = TimetableViewParts::choices(periods, QStringLiteral("periodChoice"), QStringLiteral("Créneau"), this);
    form->addRow(QStringLiteral("Créneau"), m_period);
    m_subject =
        TimetableViewParts::choices(m_subjects, QStringLiteral("subjectChoice"), QStringLiteral("Matière"), this);
    form->addRow(QStringLiteral("Matière"), m_subject);
    m_teacher =
        TimetableViewParts::choices(m_teachers, QStringLiteral("teacherChoice"), QStringLiteral("Enseignant"), this);
    form->addRow(QStringLiteral("Enseignant"), m_teacher);
    // The "no room" entry has an empty id. chosen() reads that empty id as no room and leaves its
    // label empty.
    ChoiceList rooms{{QString(), QStringLiteral("— Aucune —")}};
    // A failed room read leaves only the "— Aucune —" entry.
    for (const Timetable::Room& r : Timetable::rooms(m_db, true).value_or(QList<Timetable::Room>{}))
        rooms.append({r.id, r.nom});
    const QString roomLabel = m_isNew ? QStringLiteral("Salle (optionnel)") : QStringLiteral("Salle");
    m_room = TimetableViewParts::choices(rooms, QStringLiteral("roomChoice"), roomLabel, this);
    form->addRow(roomLabel, m_room);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("Enregistrer"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, &LessonFormView::submit);
    buttons->addWidget(save);
    if (!m_isNew) {
        auto* remove = new QPushButton(QStringLiteral("Supprimer"), this);
        remove->setObjectName(QStringLiteral("deleteButton"));
        remove->setProperty("kind", "danger");
        connect(remove, &QPushButton::clicked, this, &LessonFormView::removeLesson);
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // Return and Enter both submit while focus is anywhere inside the page, not only on the save
    // button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, &LessonFormView::submit);
    }
}

Timetable::LessonChoice LessonFormView::chosen() const
{
    Timetable::LessonChoice c;
    // The value is the item data of the current entry, and the label is its visible text. Both are
    // empty when the box is null (m_class when editing) or nothing is selected.
    const auto value = [](QComboBox* box) {
        return box && box->currentIndex() >= 0 ? box->currentData().toString() : QString();
    };
    const auto label = [](QComboBox* box) { return box && box->currentIndex() >= 0 ? box->currentText() : QString(); };
    // When editing there is no class box, so the class comes from the stored lesson.
    c.classId = m_isNew ? value(m_class) : m_lesson->classId;
    c.day = value(m_day);
    c.periodId = value(m_period);
    c.subjectId = value(m_subject);
    c.subjectLabel = label(m_subject);
    c.teacherId = value(m_teacher);
    c.teacherLabel = label(m_teacher);
    c.roomId = value(m_room);
    c.roomLabel = c.roomId.isEmpty() ? QString() : label(m_room);
    return c;
}

void LessonFormView::submit()
{
    // The previous message is cleared first, so only this attempt's failure is shown.
    messages()->clearMessage();
    const Timetable::LessonChoice choice = chosen();
    if (m_isNew) {
        if (const auto refusal = Timetable::checkNewLesson(m_schoolYear, !m_periods.isEmpty(), !m_classes.isEmpty(),
                                                           !m_subjects.isEmpty(), !m_teachers.isEmpty())) {
            reportFailure(*refusal);
            return;
        }
        auto created = Timetable::createLesson(m_db, m_sync, choice, m_schoolYear, m_periods);
        if (!created) {
            reportFailure(failureText(created.error()));
            return;
        }
    } else {
        // The update receives the stored subject name and the loaded periods along with the new
        // choice.
        auto updated = Timetable::updateLesson(m_db, m_sync, m_lesson->id, choice, m_lesson->subjectName, m_periods);
        if (!updated) {
            reportFailure(failureText(updated.error()));
            return;
        }
    }
    navigate(kGrid);
}

void LessonFormView::removeLesson()
{
    // Cancelling the confirmation leaves everything unchanged.
    if (!Dialogs::instance().confirm(this, QStringLiteral("Supprimer cette séance ?")))
        return;
    auto removed = Timetable::deleteLesson(m_db, m_sync, m_lesson->id);
    if (!removed) {
        reportFailure(failureText(removed.error()));
        return;
    }
    navigate(kGrid);
}
