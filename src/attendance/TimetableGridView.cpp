/*
 * Shows one class's week as six day columns of lesson cards, with a combo box of the locally known
 * classes, a print button and, for editors, links to the lesson form. The constructor builds one
 * frame per day in the order of Timetable::days() and keeps each frame's inner lesson layout in
 * m_columns in that same order. showClass runs at construction and on every picker change. It
 * reads the class's lessons, keeps them in m_lessons and fills each column from the
 * Timetable::byDay list at the same index. print reuses m_lessons, so the printout matches what
 * the grid last showed.
 */
#include "attendance/TimetableGridView.h"

#include "attendance/TimetableViewParts.h"
#include "host/platform/Printer.h"
#include "store/LocalChoices.h"
#include "ui/RouteQuery.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Deletes each item's widget together with the item. widget() is null for a spacer, and deleting
// null does nothing. takeAt(0) returns null once the layout is empty, which ends the loop.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
} // namespace

TimetableGridView::TimetableGridView(DbService& db, bool editor, QString schoolName, QWidget* parent)
    : Page(QStringLiteral("Grille par classe"), {}, parent), m_db(db), m_editor(editor),
      m_schoolName(std::move(schoolName))
{
    setBackLink(QStringLiteral("← Hub EDT"), QStringLiteral("/emploi-du-temps"));
    QVBoxLayout* layout = body();

    auto* bar = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("Classe :"), this);
    auto classes = LocalChoices::classes(m_db);
    // A failed read is reported and the picker is built from an empty list, so the page still
    // opens with no class to choose.
    if (!classes)
        reportFailure(QStringLiteral("Lecture des classes impossible."), QStringLiteral("[EDT] Lecture des classes :"),
                      classes.error().message);
    m_classes = TimetableViewParts::choices(classes.value_or(ChoiceList{}), QStringLiteral("classPicker"),
                                            QStringLiteral("Classe"), this);
    label->setBuddy(m_classes);
    bar->addWidget(label);
    bar->addWidget(m_classes);
    bar->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("Imprimer la grille"), this);
    print->setObjectName(QStringLiteral("printGridButton"));
    print->setProperty("kind", "secondary");
    connect(print, &QPushButton::clicked, this, &TimetableGridView::print);
    bar->addWidget(print);
    if (m_editor) {
        auto* add = new QPushButton(QStringLiteral("Ajouter une séance"), this);
        add->setObjectName(QStringLiteral("addLessonLink"));
        connect(add, &QPushButton::clicked, this, [this] { navigate(addLessonPath()); });
        bar->addWidget(add);
    }
    layout->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Semaine"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* week = new QWidget(scroll);
    auto* days = new QHBoxLayout(week);
    days->setContentsMargins(0, 0, 0, 0);
    // Narrow margins: the six days fit side by side in the 1024-pixel window.
    days->setSpacing(4);
    // m_columns gets one inner layout per day, in grid order. showClass pairs m_columns.at(d) with
    // byDay's list d, so these two orders must stay the same.
    for (const Choice& day : Timetable::days()) {
        auto* column = new QFrame(week);
        column->setObjectName(QStringLiteral("day_") + day.value);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(2, 4, 2, 4);
        auto* title = new QLabel(day.label, column);
        title->setObjectName(QStringLiteral("dayTitle"));
        title->setFont(Theme::displayFont(12));
        columnLayout->addWidget(title);
        auto* lessons = new QVBoxLayout();
        columnLayout->addLayout(lessons);
        columnLayout->addStretch(1);
        days->addWidget(column, 1);
        m_columns.append(lessons);
    }
    scroll->setWidget(week);
    layout->addWidget(scroll, 1);

    // The connection is made before the direct call, so later picker changes refill the grid. The
    // call itself fills it for the class selected at start.
    connect(m_classes, &QComboBox::currentIndexChanged, this, &TimetableGridView::showClass);
    showClass();
}

QString TimetableGridView::selectedClass() const
{
    // An empty string is returned when the picker has no item or the current item carries no id.
    return m_classes->currentData().toString();
}

QString TimetableGridView::addLessonPath() const
{
    const QString classId = selectedClass();
    // Without a class, the form opens with no preset. Otherwise the id goes into the query under
    // "classe", the key the new-lesson route reads back.
    if (classId.isEmpty())
        return QStringLiteral("/emploi-du-temps/seance/nouvelle");
    return RouteQuery::link(QStringLiteral("/emploi-du-temps/seance/nouvelle"), {{QStringLiteral("classe"), classId}});
}

void TimetableGridView::showClass()
{
    // Each column first shows a loading label. The second clearLayout in this same call removes it
    // again before the lessons are added.
    for (QVBoxLayout* column : std::as_const(m_columns)) {
        clearLayout(column);
        auto* loading = new QLabel(QStringLiteral("Chargement…"));
        loading->setProperty("role", "secondary");
        column->addWidget(loading);
    }
    QList<Timetable::Lesson> lessons;
    // With no class selected nothing is read, so every column ends up showing "Pas de cours".
    if (const QString classId = selectedClass(); !classId.isEmpty()) {
        auto read = Timetable::lessonsOfClass(m_db, classId);
        if (!read)
            reportFailure(QStringLiteral("Lecture des séances impossible."),
                          QStringLiteral("[EDT] Lecture des séances :"), read.error().message);
        // On a failed read the grid shows no lesson and m_lessons is emptied too, so a later print
        // gives an empty grid.
        lessons = read.value_or(QList<Timetable::Lesson>{});
    }
    m_lessons = lessons;
    // byDay gives one list per grid column. at(d) relies on m_columns holding the same count.
    const auto byDay = Timetable::byDay(lessons);
    for (qsizetype d = 0; d < m_columns.size(); ++d) {
        QVBoxLayout* column = m_columns.at(d);
        clearLayout(column);
        // Cards and labels are parented to the day's frame, the widget that holds this inner
        // layout.
        QWidget* host = column->parentWidget();
        if (byDay.at(d).isEmpty()) {
            auto* none = new QLabel(QStringLiteral("Pas de cours"), host);
            none->setObjectName(QStringLiteral("noLesson"));
            none->setProperty("role", "secondary");
            column->addWidget(none);
            continue;
        }
        for (const Timetable::Lesson& lesson : byDay.at(d))
            column->addWidget(lessonCard(lesson, host));
    }
}

QWidget* TimetableGridView::lessonCard(const Timetable::Lesson& lesson, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("lessonCard"));
    card->setProperty("lessonId", lesson.id);
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    // There are four lines. The times are cut to HH:MM, so "08:00:00" and "09:00:00" give "08:00 –
    // 09:00". Then come the subject, the teacher and the room. The loop below sets the first line
    // in the mono font and makes the second bold.
    const QStringList lines = {
        Timetable::shortTime(lesson.start) + QStringLiteral(" – ") + Timetable::shortTime(lesson.end),
        lesson.subjectName, QStringLiteral("👤 ") + lesson.teacherName, QStringLiteral("📍 ") + lesson.roomName};
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines.at(i), card);
        label->setWordWrap(true);
        if (i == 0)
            label->setFont(Theme::monoFont(9, QFont::DemiBold));
        if (i == 1)
            label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        layout->addWidget(label);
    }
    // Screen readers get the four lines as one name, joined by commas.
    card->setAccessibleName(lines.join(QStringLiteral(", ")));
    // Only editors get the link to the lesson's own form, "/emploi-du-temps/seance/" followed by
    // its id.
    if (m_editor) {
        auto* edit = TimetableViewParts::link(QStringLiteral("Modifier"), QStringLiteral("editLesson"),
                                              QStringLiteral("/emploi-du-temps/seance/") + lesson.id, this, card);
        edit->setAccessibleName(QStringLiteral("Modifier ") + lesson.subjectName);
        layout->addWidget(edit, 0, Qt::AlignLeft);
    }
    return card;
}

void TimetableGridView::print()
{
    const QString classId = selectedClass();
    // Without a selected class there is nothing to print.
    if (classId.isEmpty())
        return;
    auto info = Timetable::classInfo(m_db, classId);
    if (!info) {
        reportFailure(QStringLiteral("Impression impossible : ") + info.error().message);
        return;
    }
    // A class unknown locally still prints, under the picker's text and with an empty school year.
    const Timetable::ClassInfo about = info->value_or(Timetable::ClassInfo{m_classes->currentText(), {}});
    Printer::instance().printDocument(Timetable::gridDocument(m_schoolName, about.name, about.schoolYear, m_lessons),
                                      QStringLiteral("Emploi du temps ") + about.name);
}
