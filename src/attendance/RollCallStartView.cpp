/*
 * Builds step 1 of a roll call: a class picker, a date field and a button that navigates onward
 * with the chosen class and ISO date as query parameters. With a teacher id, the class list
 * depends on the weekday of the chosen date, so it is reloaded whenever the date changes, and a
 * notice shows when that teacher has no class that day. Without a teacher id, every class is
 * loaded once. updateOpenButton runs after every change to the picker or the date, so the button
 * is enabled only while both hold a value.
 */
#include "attendance/RollCallStartView.h"

#include "attendance/RollCall.h"
#include "host/platform/Clock.h"
#include "store/LocalChoices.h"
#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/RouteQuery.h"
#include "ui/SubmitOnEnter.h"
#include "workspace/Roles.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcRollCall)

RollCallStartView::RollCallStartView(DbService& db, std::optional<QString> teacherId, QWidget* parent)
    : Page(QStringLiteral("Choisir la classe et la date"),
           teacherId ? QStringLiteral("Étape 1/3 — Sélectionnez la classe et la date pour vos créneaux EDT.")
                     : QStringLiteral("Étape 1/2 — Sélectionnez la classe et la date de l'appel journalier."),
           parent),
      m_db(db), m_teacherId(std::move(teacherId))
{
    // An absent teacher id means the daily roll call; the no-lesson notice is built only in
    // per-period mode, so m_noLesson stays null in daily mode and loadClasses checks it before
    // use.
    const bool daily = !m_teacherId;
    QVBoxLayout* layout = body();

    auto* card = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = new ChoicePicker(QStringLiteral("Sélectionner une classe"), card);
    m_classes->setObjectName(QStringLiteral("classPicker"));
    auto* classField = new QVBoxLayout();
    classField->addWidget(m_classes);
    if (!daily) {
        m_noLesson = new QLabel(
            QStringLiteral("Aucun cours prévu ce jour dans l'EDT local. Synchronisez ou changez la date."), card);
        m_noLesson->setObjectName(QStringLiteral("noLessonNotice"));
        m_noLesson->setProperty("role", "secondary");
        m_noLesson->setWordWrap(true);
        m_noLesson->setVisible(false);
        classField->addWidget(m_noLesson);
    }
    form->addRow(QStringLiteral("Classe"), classField);
    // The field starts on the clock's current UTC date, which is read back from ISO text.
    m_date = new QDateEdit(QDate::fromString(Clock::todayUtc(), Qt::ISODate), card);
    m_date->setObjectName(QStringLiteral("dateInput"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date"), m_date);
    card->body()->addLayout(form);
    m_open = new QPushButton(
        daily ? QStringLiteral("Ouvrir la feuille d'appel →") : QStringLiteral("Voir mes créneaux →"), card);
    m_open->setObjectName(QStringLiteral("openLink"));
    card->body()->addWidget(m_open, 0, Qt::AlignLeft);
    layout->addWidget(card);
    layout->addStretch(1);

    connect(m_classes, &ChoicePicker::valueChanged, this, &RollCallStartView::updateOpenButton);
    // Per-period mode reloads the classes first because the teacher's classes depend on the new
    // date's weekday; the button state is checked after the reload.
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        if (m_teacherId)
            loadClasses();
        updateOpenButton();
    });
    SubmitOnEnter::install(card, m_open);
    connect(m_open, &QPushButton::clicked, this, [this] {
        const QString classId = m_classes->currentValue();
        // A click with no class selected does nothing, so the route is never built with an empty
        // class.
        if (classId.isEmpty())
            return;
        navigate(
            RouteQuery::link(m_teacherId ? QStringLiteral("/appel-creneau/liste") : QStringLiteral("/appel/feuille"),
                             {{QStringLiteral("classe"), classId}, {QStringLiteral("date"), chosenDate()}}));
    });
    // The order matters: updateOpenButton reads the picker's current value, and loadClasses is
    // what sets it.
    loadClasses();
    updateOpenButton();
}

QString RollCallStartView::chosenDate() const
{
    return m_date->date().toString(Qt::ISODate);
}

void RollCallStartView::loadClasses()
{
    // The weekday is derived from the chosen ISO date; daily mode ignores the date and lists all
    // local classes.
    auto classes = m_teacherId ? RollCall::teacherClassesOn(m_db, *m_teacherId, frenchWeekday(chosenDate()))
                               : LocalChoices::classes(m_db);
    // A failed load is logged and treated as an empty list, so the picker is emptied, nothing is
    // selected and, in per-period mode, the notice appears.
    if (!classes) {
        qCWarning(lcRollCall).noquote() << "Erreur chargement classes:" << classes.error().message;
        classes = ChoiceList{};
    }
    m_classes->setChoices(*classes);
    // The first class is preselected so the button can be enabled at once; an empty list clears
    // the selection.
    m_classes->setCurrentValue(classes->isEmpty() ? QString() : classes->first().value);
    if (m_noLesson)
        m_noLesson->setVisible(classes->isEmpty());
}

void RollCallStartView::updateOpenButton()
{
    // Both conditions are needed, since the navigation needs a class id and a date.
    m_open->setEnabled(!m_classes->currentValue().isEmpty() && m_date->date().isValid());
}
