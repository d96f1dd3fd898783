/*
 * Builds the certificate page: a form for class, pupil, edition date and purpose, a print button,
 * a placeholder and a scrolling area holding the rendered certificate. The class and pupil boxes
 * feed the model's PupilSelection, and the date and purpose edits go to the model's setters. Every
 * documentChanged makes showDocument() discard the shown certificate and build a new one from
 * document(). Printing asks the model for its document again at click time and prints its
 * PrintDocument form.
 */
#include "pedagogy/CertificateView.h"

#include "pedagogy/CertificateModel.h"
#include "pedagogy/PedagogyViewKit.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lays the document out top to bottom as widgets owned by the returned frame. Each identity pair
// is shown as one label, caption followed by value.
QFrame* buildCertificate(const CertificateDocument& doc, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("certificateDocument"));
    frame->setProperty("role", "document");
    auto* layout = new QVBoxLayout(frame);
    for (const QString& line : doc.headerLines) {
        auto* header = PedagogyViewKit::label(line, frame);
        header->setAlignment(Qt::AlignHCenter);
        layout->addWidget(header);
    }
    auto* title = PedagogyViewKit::label(doc.title, frame);
    title->setFont(Theme::displayFont(18));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto* number = PedagogyViewKit::label(doc.number, frame);
    number->setObjectName(QStringLiteral("certificateNumber"));
    number->setFont(Theme::monoFont(10));
    number->setAlignment(Qt::AlignHCenter);
    layout->addWidget(number);
    layout->addWidget(PedagogyViewKit::label(doc.opening, frame));
    auto* block = new Card({}, frame);
    for (const auto& [caption, value] : doc.identity)
        block->body()->addWidget(PedagogyViewKit::label(caption + value, block));
    layout->addWidget(block);
    layout->addWidget(PedagogyViewKit::label(doc.attendance, frame));
    auto* purpose = new QLabel(frame);
    purpose->setObjectName(QStringLiteral("purposeLine"));
    purpose->setWordWrap(true);
    // Plain text pieces: what was typed is shown as typed, never read as markup.
    purpose->setTextFormat(Qt::RichText);
    // Both pieces are HTML-escaped, so only the italic tags are markup. For example, "A & B" is
    // sent as "A &amp; B" and shown as typed.
    purpose->setText(doc.purposeLead.toHtmlEscaped() + QStringLiteral("<i>") + doc.purpose.toHtmlEscaped() +
                     QStringLiteral("</i>."));
    layout->addWidget(purpose);

    auto* bottom = new QHBoxLayout();
    auto* security = new QVBoxLayout();
    for (const QString& line : doc.securityLines) {
        auto* shown = PedagogyViewKit::label(line, frame, "secondary");
        shown->setFont(Theme::monoFont(8));
        security->addWidget(shown);
    }
    // The security lines take the spare width on the left, and the signature lines sit
    // right-aligned beside them.
    bottom->addLayout(security, 1);
    auto* signature = new QVBoxLayout();
    for (const QString& line : doc.signatureLines)
        signature->addWidget(PedagogyViewKit::label(line, frame), 0, Qt::AlignRight);
    bottom->addLayout(signature);
    layout->addLayout(bottom);
    return frame;
}
} // namespace

CertificateView::CertificateView(CertificateModel* model, QWidget* parent) : Page(QStringLiteral("📜 Certificats de Scolarité & Attestations"),
                              QStringLiteral("Délivrance et impression des certificats de fréquentation scolaire sans "
                                             "connexion."), parent), m_model(model)
{
    // The view becomes the model's Qt parent and so deletes it along with itself.
    m_model->setParent(this);
    auto* layout = body();

    auto* panel = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), panel);
    form->addRow(QStringLiteral("Classe :"), m_classes);
    m_pupils = PedagogyViewKit::choiceBox(QStringLiteral("pupilPicker"), QStringLiteral("Élève bénéficiaire"), panel);
    form->addRow(QStringLiteral("Élève bénéficiaire :"), m_pupils);
    m_date = new QDateEdit(m_model->editionDate(), panel);
    m_date->setObjectName(QStringLiteral("dateInput"));
    m_date->setAccessibleName(QStringLiteral("Date d'édition"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date d'édition :"), m_date);
    m_purpose = new QLineEdit(m_model->purpose(), panel);
    m_purpose->setObjectName(QStringLiteral("purposeInput"));
    m_purpose->setAccessibleName(QStringLiteral("Motif / Destination de l'attestation"));
    m_purpose->setPlaceholderText(
        QStringLiteral("ex: Faire valoir ce que de droit (Dossier administratif / Bourse d'études)"));
    form->addRow(QStringLiteral("Motif / Destination de l'attestation :"), m_purpose);
    panel->body()->addLayout(form);
    layout->addWidget(panel);

    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer le Certificat"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer le Certificat"));
    layout->addWidget(m_print, 0, Qt::AlignLeft);
    m_placeholder =
        PedagogyViewKit::label(QStringLiteral("Sélectionnez un élève pour afficher son certificat."), this, "secondary");
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(m_placeholder);
    // The document can be longer than the window: it scrolls, the choices stay.
    layout->addWidget(PedagogyViewKit::scrolling(m_documentSlot, this), 1);

    PupilSelection& selection = m_model->selection();
    // The boxes are filled before any connection is made, so the initial fill does not push
    // choices back into the selection.
    PedagogyViewKit::setChoices(m_classes, selection.classChoices(), selection.classId());
    showPupils();
    showDocument();
    connect(m_classes, &QComboBox::currentIndexChanged, this,
            [this] { m_model->selection().setClass(PedagogyViewKit::currentValue(m_classes)); });
    // A class change reloads the pupil box through this signal.
    connect(&selection, &PupilSelection::pupilsChanged, this, &CertificateView::showPupils);
    connect(m_pupils, &QComboBox::currentIndexChanged, this,
            [this] { m_model->selection().setPupil(PedagogyViewKit::currentValue(m_pupils)); });
    connect(m_date, &QDateEdit::dateChanged, m_model, &CertificateModel::setEditionDate);
    // Every keystroke updates the purpose and so rebuilds the shown certificate.
    connect(m_purpose, &QLineEdit::textChanged, m_model, &CertificateModel::setPurpose);
    connect(m_model, &CertificateModel::documentChanged, this, &CertificateView::showDocument);
    connect(m_print, &QPushButton::clicked, this, [this] {
        // With no pupil there is no document, and the click does nothing.
        if (const auto doc = m_model->document())
            PedagogyViewKit::printDocument(doc->print(), QStringLiteral("Certificat de scolarité"), messages());
    });
}

void CertificateView::showPupils()
{
    PedagogyViewKit::setChoices(m_pupils, m_model->selection().pupilChoices(), m_model->selection().pupilId());
}

void CertificateView::showDocument()
{
    // Deleting the widget also takes it out of the slot's layout. Clearing the pointer leaves
    // nothing to delete when no pupil is chosen next time.
    delete m_document;
    m_document = nullptr;
    const auto doc = m_model->document();
    // The placeholder shows, and the print button hides, exactly when there is no pupil.
    m_placeholder->setVisible(!doc);
    m_print->setVisible(doc.has_value());
    if (doc) {
        // The certificate is parented to the widget the slot lays out and inserted at the slot's
        // top.
        m_document = buildCertificate(*doc, m_documentSlot->parentWidget());
        m_documentSlot->insertWidget(0, m_document);
    }
}
