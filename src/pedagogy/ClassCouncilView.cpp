/*
 * Builds the class council page: a form card for class, date, start time, place, agenda and
 * decisions, with a save button, and below it a card listing the councils recorded locally. The
 * save button and Enter in the place or agenda field all call submit. submit passes the raw form
 * values to ClassRecords::recordCouncil, which does the trimming, the checks and the write; the
 * view only shows the refusal or the success. After a successful save the decisions box is cleared
 * and showRecent rereads the list, so the new council appears at once. The DbService and
 * SyncService are held by reference and must outlive the view.
 */
#include "pedagogy/ClassCouncilView.h"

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
#include <QTimeEdit>
#include <QVBoxLayout>

ClassCouncilView::ClassCouncilView(DbService& db, SyncService& sync, QWidget* parent)
    : Page(QStringLiteral("🏛️ Conseil de Classe & PV"),
                              QStringLiteral("Tenir et enregistrer les décisions du conseil de classe en mode hors-ligne."), parent), m_db(db), m_sync(sync)
{
    auto* layout = body();

    auto* card = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe concernée"), card);
    auto classes = LocalChoices::classes(m_db);
    // A failed class read is only logged. The picker is then filled from an empty list, so the
    // page still opens and the refusal comes later from recordCouncil.
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    PedagogyViewKit::setChoices(m_classes, classes.value_or(ChoiceList{}));
    form->addRow(QStringLiteral("Classe concernée *"), m_classes);
    // The default date is parsed from Clock::todayUtc as an ISO date. submit sends it back in the
    // same ISO form, YYYY-MM-DD.
    m_date = new QDateEdit(QDate::fromString(Clock::todayUtc(), Qt::ISODate), card);
    m_date->setObjectName(QStringLiteral("dateInput"));
    m_date->setAccessibleName(QStringLiteral("Date de la séance"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date de la séance *"), m_date);
    // Defaults to 16:00. recordCouncil puts the start time only into the sync payload, not into
    // the local row, so it never appears in the recent table.
    m_time = new QTimeEdit(QTime(16, 0), card);
    m_time->setObjectName(QStringLiteral("timeInput"));
    m_time->setAccessibleName(QStringLiteral("Heure de début"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("Heure de début *"), m_time);
    // Place and agenda start filled in, so a council can be saved without typing. The agenda
    // default is well above the 5-character minimum that recordCouncil enforces after trimming.
    m_place = new QLineEdit(QStringLiteral("Salle des professeurs"), card);
    m_place->setObjectName(QStringLiteral("placeInput"));
    m_place->setAccessibleName(QStringLiteral("Lieu"));
    m_place->setPlaceholderText(QStringLiteral("ex: Salle 102 ou Bureau Direction"));
    form->addRow(QStringLiteral("Lieu *"), m_place);
    m_agenda = new QLineEdit(QStringLiteral("Bilan du trimestre & Décisions de passage/avertissements"), card);
    m_agenda->setObjectName(QStringLiteral("agendaInput"));
    m_agenda->setAccessibleName(QStringLiteral("Ordre du jour"));
    form->addRow(QStringLiteral("Ordre du jour *"), m_agenda);
    m_decisions = new QPlainTextEdit(card);
    m_decisions->setObjectName(QStringLiteral("decisionsInput"));
    m_decisions->setAccessibleName(QStringLiteral("Décisions Générales & Synthèse (PV)"));
    m_decisions->setPlaceholderText(QStringLiteral(
        "Synthèse des appréciations globales, félicitations collectives, avertissements de classe..."));
    // Tab leaves the box instead of inserting a tab character, so keyboard users can move on
    // through the form.
    m_decisions->setTabChangesFocus(true);
    // The box is sized for about four lines plus 16 pixels of margin. For example, a line spacing
    // of 17 px gives 17 × 4 + 16 = 84 px.
    m_decisions->setFixedHeight(m_decisions->fontMetrics().lineSpacing() * 4 + 16);
    form->addRow(QStringLiteral("Décisions Générales & Synthèse (PV)"), m_decisions);
    card->body()->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Enregistrer le PV de Conseil"), card);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer le PV de Conseil"));
    m_save->setDefault(true);
    card->body()->addWidget(m_save, 0, Qt::AlignLeft);
    layout->addWidget(card);


    m_recentCard = new Card(QStringLiteral("Conseils de classe tenus localement"), this);
    m_recent = new DataTable({{QStringLiteral("Classe"), QStringLiteral("classe")},
                              {QStringLiteral("Date"), QStringLiteral("date")},
                              {QStringLiteral("Lieu"), QStringLiteral("lieu")},
                              {QStringLiteral("Statut"), QStringLiteral("statut")},
                              {QStringLiteral("Synchro"), QStringLiteral("synchro")}},
                             {}, m_recentCard);
    m_recent->setObjectName(QStringLiteral("recentTable"));
    m_recentCard->body()->addWidget(m_recent);
    layout->addWidget(m_recentCard, 1);
    layout->addStretch(0);
    // showRecent hides the card whenever the table is empty, so on a database with no councils the
    // card does not show.
    showRecent();

    connect(m_save, &QPushButton::clicked, this, &ClassCouncilView::submit);
    // Enter in the single-line place and agenda fields submits. Enter in the multi-line decisions
    // box does not, since that widget is not connected.
    connect(m_place, &QLineEdit::returnPressed, this, &ClassCouncilView::submit);
    connect(m_agenda, &QLineEdit::returnPressed, this, &ClassCouncilView::submit);
}

void ClassCouncilView::submit()
{
    // The date goes out as YYYY-MM-DD and the time as HH:mm. Empty or padded texts are sent as
    // typed, and recordCouncil decides what to refuse.
    const auto recorded = ClassRecords::recordCouncil(
        m_db, m_sync,
        {PedagogyViewKit::currentValue(m_classes), m_date->date().toString(Qt::ISODate),
         m_time->time().toString(QStringLiteral("HH:mm")), m_place->text(), m_agenda->text(),
         m_decisions->toPlainText()});
    // On refusal nothing is cleared, so the user can correct the form and save again.
    if (!recorded) {
        messages()->showError(recorded.error());
        return;
    }
    messages()->showSuccess(QStringLiteral("✅ PV de Conseil de classe enregistré localement."), 5000);
    // Only the decisions are cleared. Class, date, time, place and agenda stay as they were for
    // the next entry.
    m_decisions->clear();
    showRecent();
}

void ClassCouncilView::showRecent()
{
    // On a read failure the error is logged, the table is emptied and the card is hidden by the
    // visibility check below.
    auto rows = ClassRecords::recentCouncils(m_db);
    if (!rows)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement conseils de classe:" << rows.error().message;
    m_recent->setRows(rows.value_or(QList<QVariantMap>{}));
    m_recentCard->setVisible(!m_recent->rowsModel()->rows().isEmpty());
}
