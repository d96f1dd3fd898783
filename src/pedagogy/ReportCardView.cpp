/*
 * Report-card page. Combo boxes for class, pupil and term drive the model's PupilSelection and
 * term, and the model's documentChanged rebuilds the on-screen card. buildReportCard renders a
 * ReportCardDocument as a framed widget: authority lines with the term badge and year, the
 * identity form, the subject table, the summary lines and the signature cards, in the same order
 * as the printed card. showDocument deletes the previous frame before inserting the new one into
 * the scrolling slot, and sets the placeholder, message band and print button from the model's
 * document and error.
 */
#include "pedagogy/ReportCardView.h"

#include "pedagogy/PedagogyViewKit.h"
#include "pedagogy/ReportCardModel.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Builds new widgets on every call, all parented to the returned frame, so deleting the frame
// removes the whole card.
QFrame* buildReportCard(const ReportCardDocument& doc, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("reportCardDocument"));
    frame->setProperty("role", "document");
    auto* layout = new QVBoxLayout(frame);

    auto* top = new QHBoxLayout();
    auto* authority = new QVBoxLayout();
    for (const QString& line : doc.authorityLines)
        authority->addWidget(PedagogyViewKit::label(line, frame));
    // The stretch factor 1 lets the authority column take the spare width and pushes the badge and
    // year to the right edge.
    top->addLayout(authority, 1);
    auto* right = new QVBoxLayout();
    auto* badge = new Badge(doc.badge, Theme::Tone::Good, frame);
    badge->setObjectName(QStringLiteral("termBadge"));
    right->addWidget(badge, 0, Qt::AlignRight);
    right->addWidget(PedagogyViewKit::label(doc.yearLine, frame), 0, Qt::AlignRight);
    top->addLayout(right);
    layout->addLayout(top);

    auto* identity = new QFormLayout();
    for (const auto& [caption, value] : doc.identity) {
        auto* shown = PedagogyViewKit::label(value, frame);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // "&" is text here, not a keyboard shortcut.
        identity->addRow(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")), shown);
    }
    layout->addLayout(identity);

    QList<QVariantMap> rows;
    // The row map keys match the second field of each DataTable column below, which is how each
    // value reaches its column.
    for (const ReportCardLine& line : doc.card.lines)
        rows.append({{QStringLiteral("discipline"), line.subject},
                     {QStringLiteral("note"), line.markText()},
                     {QStringLiteral("coeff"), line.coefficient},
                     {QStringLiteral("points"), line.pointsText()},
                     {QStringLiteral("appreciation"), line.appraisal}});
    auto* table = new DataTable({{QStringLiteral("Discipline"), QStringLiteral("discipline")},
                                 {QStringLiteral("Note / 20"), QStringLiteral("note")},
                                 {QStringLiteral("Coeff"), QStringLiteral("coeff")},
                                 {QStringLiteral("Points"), QStringLiteral("points")},
                                 {QStringLiteral("Appréciation du Professeur"), QStringLiteral("appreciation")}},
                                {}, frame);
    table->setObjectName(QStringLiteral("reportCardTable"));
    table->setRows(rows);
    // The minimum height is the total height of all rows, plus the header, plus 8. The table
    // therefore shows every subject without scrolling inside itself, and the outer slot scrolls
    // instead.
    table->setMinimumHeight(table->verticalHeader()->length() + table->horizontalHeader()->height() + 8);
    layout->addWidget(table);

    for (const QString& line : doc.summaryLines) {
        auto* summary = PedagogyViewKit::label(line, frame);
        summary->setObjectName(QStringLiteral("summaryLine"));
        layout->addWidget(summary);
    }
    auto* signatures = new QHBoxLayout();
    for (const QString& box : doc.signatureBoxes) {
        auto* card = new Card(box, frame);
        // The minimum height of 80 leaves blank space under each caption to sign in.
        card->setMinimumHeight(80);
        signatures->addWidget(card);
    }
    layout->addLayout(signatures);
    return frame;
}
} // namespace

ReportCardView::ReportCardView(ReportCardModel* model, QWidget* parent) : Page(QStringLiteral("📜 Bulletins de Notes & Livrets Scolaires"),
                              QStringLiteral("Génération instantanée et impression des bulletins officiels en mode "
                                             "autonome."), parent), m_model(model)
{
    // Reparenting makes the view own the model, so the model is destroyed together with the page.
    m_model->setParent(this);
    auto* layout = body();
    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer le Bulletin"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer le Bulletin"));
    layout->addWidget(m_print, 0, Qt::AlignLeft);

    auto* panel = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), panel);
    form->addRow(QStringLiteral("Classe :"), m_classes);
    m_pupils = PedagogyViewKit::choiceBox(QStringLiteral("pupilPicker"), QStringLiteral("Élève"), panel);
    form->addRow(QStringLiteral("Élève :"), m_pupils);
    m_terms = PedagogyViewKit::choiceBox(QStringLiteral("termPicker"), QStringLiteral("Période / Trimestre"), panel);
    // The term picker starts on the model's current term, T1 unless it has already been changed.
    PedagogyViewKit::setChoices(m_terms, Pedagogy::terms(), Pedagogy::termCode(m_model->term()));
    form->addRow(QStringLiteral("Période / Trimestre :"), m_terms);
    panel->body()->addLayout(form);
    layout->addWidget(panel);

    m_placeholder =
        PedagogyViewKit::label(QStringLiteral("Sélectionnez un élève pour afficher son bulletin."), this, "secondary");
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(m_placeholder);
    // The document can be longer than the window: it scrolls, the choices stay.
    layout->addWidget(PedagogyViewKit::scrolling(m_documentSlot, this), 1);

    PupilSelection& selection = m_model->selection();
    // The boxes are filled before the connections below exist, so this initial fill does not feed
    // back into the selection the model has already loaded.
    PedagogyViewKit::setChoices(m_classes, selection.classChoices(), selection.classId());
    showPupils();
    showDocument();
    connect(m_classes, &QComboBox::currentIndexChanged, this, [this] {
        // A class change re-reads that class's pupils. The pupilsChanged signal connected below
        // then refills the pupil box.
        m_model->selection().setClass(PedagogyViewKit::currentValue(m_classes));
    });
    connect(&selection, &PupilSelection::pupilsChanged, this, &ReportCardView::showPupils);
    connect(m_pupils, &QComboBox::currentIndexChanged, this,
            [this] { m_model->selection().setPupil(PedagogyViewKit::currentValue(m_pupils)); });
    connect(m_terms, &QComboBox::currentIndexChanged, this, [this] {
        // A term code that cannot be recognised falls back to the first term.
        m_model->setTerm(Pedagogy::termFromCode(PedagogyViewKit::currentValue(m_terms)).value_or(Pedagogy::Term::T1));
    });
    connect(m_model, &ReportCardModel::documentChanged, this, &ReportCardView::showDocument);
    connect(m_print, &QPushButton::clicked, this, [this] {
        // The button is disabled whenever there is no document, and this check covers that case
        // again, so no absent card is ever printed.
        if (const auto& doc = m_model->document())
            PedagogyViewKit::printDocument(doc->print(), QStringLiteral("Bulletin de notes"), messages());
    });
}

void ReportCardView::showPupils()
{
    PedagogyViewKit::setChoices(m_pupils, m_model->selection().pupilChoices(), m_model->selection().pupilId());
}

void ReportCardView::showDocument()
{
    // Deleting nullptr on the first call does nothing. After that, it removes the previously shown
    // card.
    delete m_document;
    m_document = nullptr;
    const auto& doc = m_model->document();
    // A failed read shows its message in the band. Otherwise the band is cleared, which also drops
    // any earlier message.
    if (!m_model->error().isEmpty())
        messages()->showError(m_model->error());
    else
        messages()->clearMessage();
    // Three cases: no pupil or class shows the placeholder; a read error shows only the band; a
    // document shows only the card.
    m_placeholder->setVisible(!doc && m_model->error().isEmpty());
    m_print->setEnabled(doc.has_value());
    if (doc) {
        // The card is parented to the widget that holds the slot and inserted at index 0, so it
        // sits above any later items in the slot.
        m_document = buildReportCard(*doc, m_documentSlot->parentWidget());
        m_documentSlot->insertWidget(0, m_document);
    }
}
