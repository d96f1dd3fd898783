/*
 * Builds the lesson-record page: a form card for class, subject, session date, lesson title,
 * content, optional homework and due date, and a second card listing the most recently recorded
 * lessons. Publishing passes the form values to ClassRecords::recordLesson together with the
 * database and sync services. On success the title, content and homework fields are emptied and
 * the recent list is read again. The recent card is hidden whenever that list has no rows, so the
 * constructor must create m_recent before it calls showRecent.
 */
#include "pedagogy/LessonRecordView.h"

#include "host/platform/Clock.h"
#include "pedagogy/ClassRecords.h"
#include "pedagogy/Pedagogy.h"
#include "pedagogy/PedagogyViewKit.h"
#include "store/LocalChoices.h"
#include "ui/Card.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Dates show day first and open a calendar popup; the object and accessible names let the field be
// found by name.
QDateEdit* dateField(const QDate& date, const QString& name, const QString& accessible, QWidget* parent)
{
    auto* field = new QDateEdit(date, parent);
    field->setObjectName(name);
    field->setAccessibleName(accessible);
    field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    field->setCalendarPopup(true);
    return field;
}

// Text of the "Leçon & Devoirs" cell: the title, then only the first line of the session content
// (section 0 of the newline-split text), then a homework line when homework was set. A row with
// title "Ch. 3", content "Rappel\nExercices" and no homework gives "Ch. 3\nRappel".
QString lessonText(const QVariantMap& row)
{
    QString text = row.value(QStringLiteral("titre_lecon")).toString() + QLatin1Char('\n') +
                   row.value(QStringLiteral("contenu_seance")).toString().section(QLatin1Char('\n'), 0, 0);
    const QString homework = row.value(QStringLiteral("devoir_a_faire")).toString();
    // The due date appears only next to homework text; an empty homework drops both.
    if (!homework.isEmpty())
        text += QStringLiteral("\n📝 Devoir : ") + homework + QStringLiteral(" (pour le ") +
                row.value(QStringLiteral("date_limite_devoir")).toString() + QStringLiteral(")");
    return text;
}
} // namespace

LessonRecordView::LessonRecordView(DbService& db, SyncService& sync, QWidget* parent)
    : Page(QStringLiteral("📖 Cahier de Textes & Journal de Classe"),
                              QStringLiteral("Enregistrement des leçons dispensées, compétences abordées et devoirs à la "
                                             "maison hors-ligne."), parent), m_db(db), m_sync(sync)
{
    auto* layout = body();

    const QDate today = QDate::fromString(Clock::todayUtc(), Qt::ISODate);
    auto* card = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), card);
    // A failed class read is only logged; the picker is then filled from an empty list and the
    // page still opens.
    auto classes = LocalChoices::classes(m_db);
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    PedagogyViewKit::setChoices(m_classes, classes.value_or(ChoiceList{}));
    form->addRow(QStringLiteral("Classe *"), m_classes);
    m_subjects =
        PedagogyViewKit::choiceBox(QStringLiteral("subjectPicker"), QStringLiteral("Discipline / Matière"), card);
    ChoiceList subjects;
    // Subjects are stored by label: each choice uses the same string as value and label, so the
    // recorded subject is the displayed text.
    for (const QString& subject : Pedagogy::lessonSubjects())
        subjects.append({subject, subject});
    PedagogyViewKit::setChoices(m_subjects, subjects);
    form->addRow(QStringLiteral("Discipline / Matière *"), m_subjects);
    m_date = dateField(today, QStringLiteral("dateInput"), QStringLiteral("Date de la séance"), card);
    form->addRow(QStringLiteral("Date de la séance *"), m_date);
    m_title = new QLineEdit(card);
    m_title->setObjectName(QStringLiteral("titleInput"));
    m_title->setAccessibleName(QStringLiteral("Titre de la leçon / Chapitre"));
    m_title->setPlaceholderText(QStringLiteral("ex: Chapitre 3 — Les équations différentielles du second ordre"));
    form->addRow(QStringLiteral("Titre de la leçon / Chapitre *"), m_title);
    m_content = new QPlainTextEdit(card);
    m_content->setObjectName(QStringLiteral("contentInput"));
    m_content->setAccessibleName(QStringLiteral("Contenu détaillé & Déroulement de la séance"));
    m_content->setPlaceholderText(QStringLiteral("ex: Rappel du cours précédent, démonstration du théorème, exercices "
                                                 "d'application N° 4 et 7 p. 112..."));
    // Tab moves focus out of the content box instead of inserting a tab character.
    m_content->setTabChangesFocus(true);
    // Three text lines plus 16 pixels of padding; a line spacing of 18 gives a height of 70
    // pixels.
    m_content->setFixedHeight(m_content->fontMetrics().lineSpacing() * 3 + 16);
    form->addRow(QStringLiteral("Contenu détaillé & Déroulement de la séance *"), m_content);
    m_homework = new QLineEdit(card);
    m_homework->setObjectName(QStringLiteral("homeworkInput"));
    m_homework->setAccessibleName(QStringLiteral("Travail à faire / Devoir à la maison"));
    m_homework->setPlaceholderText(QStringLiteral("ex: Faire les exercices 10 et 11 page 114 pour le prochain cours"));
    form->addRow(QStringLiteral("Travail à faire / Devoir à la maison (Optionnel)"), m_homework);
    // The due date defaults to seven days after now, taken from the date part of nowUtc, not from
    // the today value above.
    m_due = dateField(Clock::nowUtc().addDays(7).date(), QStringLiteral("dueInput"), QStringLiteral("À rendre pour le"),
                      card);
    form->addRow(QStringLiteral("À rendre pour le :"), m_due);
    card->body()->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Publier dans le Cahier de Textes"), card);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Publier dans le Cahier de Textes"));
    m_save->setDefault(true);
    card->body()->addWidget(m_save, 0, Qt::AlignLeft);
    layout->addWidget(card);


    m_recentCard = new Card(QStringLiteral("Dernières séances enregistrées"), this);
    // Columns with a function build their text from the whole row; the others show the single row
    // key they name.
    m_recent = new DataTable(
        {{QStringLiteral("Classe / Date"), QStringLiteral("classe"),
          [](const QVariantMap& row) {
              return row.value(QStringLiteral("classe")).toString() + QLatin1Char('\n') +
                     row.value(QStringLiteral("date_cours")).toString();
          }},
         {QStringLiteral("Discipline"), QStringLiteral("matiere")},
         {QStringLiteral("Leçon & Devoirs"), QStringLiteral("titre_lecon"), lessonText},
         {QStringLiteral("Synchro"), QStringLiteral("synchro")}},
        {}, m_recentCard);
    m_recent->setObjectName(QStringLiteral("recentTable"));
    m_recent->setWordWrap(true);
    m_recentCard->body()->addWidget(m_recent);
    layout->addWidget(m_recentCard, 1);
    showRecent();

    // Clicking publish or pressing Enter in the title or homework line submits; Enter in the
    // content box is not connected and adds a new line there.
    connect(m_save, &QPushButton::clicked, this, &LessonRecordView::submit);
    connect(m_title, &QLineEdit::returnPressed, this, &LessonRecordView::submit);
    connect(m_homework, &QLineEdit::returnPressed, this, &LessonRecordView::submit);
}

void LessonRecordView::submit()
{
    // The fields are passed in this order: class value, subject value, session date as ISO text,
    // title, content, homework, due date as ISO text. Validation is left to recordLesson, and its
    // error goes to the message band unchanged.
    const auto recorded = ClassRecords::recordLesson(
        m_db, m_sync,
        {PedagogyViewKit::currentValue(m_classes), PedagogyViewKit::currentValue(m_subjects),
         m_date->date().toString(Qt::ISODate), m_title->text(), m_content->toPlainText(), m_homework->text(),
         m_due->date().toString(Qt::ISODate)});
    if (!recorded) {
        messages()->showError(recorded.error());
        return;
    }
    messages()->showSuccess(QStringLiteral("✅ Séance de cours et devoirs enregistrés dans le Cahier de Textes."), 5000);
    // Only the text fields are cleared; class, subject and both dates keep their values for the
    // next entry.
    m_title->clear();
    m_content->clear();
    m_homework->clear();
    showRecent();
}

void LessonRecordView::showRecent()
{
    // A read error is not reported here: the table is simply emptied, which hides the card below.
    auto rows = ClassRecords::recentLessons(m_db);
    m_recent->setRows(rows.value_or(QList<QVariantMap>{}));
    m_recent->resizeRowsToContents();
    // Visibility follows the table's own rows after setRows, so an empty or failed read hides the
    // whole card.
    m_recentCard->setVisible(!m_recent->rowsModel()->rows().isEmpty());
}
