/*
 * Shows the treasury position as three counter tiles plus a grid with one tile per payment method,
 * and prints it through the shared printer. The view takes ownership of the model, loads it once
 * at construction and rebuilds the display on each changed() signal. Printing asks the model for a
 * separate document built from the same figures, rather than capturing the widgets.
 */
#include "cash/TreasuryView.h"

#include "cash/TreasuryModel.h"
#include "host/platform/Printer.h"
#include "ui/CounterTile.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSubtitle =
    QStringLiteral("Position financière globale, encaissements ventilés et solde théorique du coffre hors-ligne.");
}

TreasuryView::TreasuryView(TreasuryModel* model, QString schoolName, QWidget* parent)
    : Page(QStringLiteral("🏦 Trésorerie & Solde des Encaisses Locales"), kSubtitle, parent), m_model(model),
      m_schoolName(std::move(schoolName))
{
    // Reparenting the model makes it deleted together with the page.
    m_model->setParent(this);
    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer la Position"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer la position"));
    header()->addAction(m_print);
    QVBoxLayout* layout = body();

    // The tiles sit in their own container widget, exposed through document(), apart from the
    // header and its print button.
    m_document = new QWidget(this);
    m_document->setObjectName(QStringLiteral("treasuryDocument"));
    auto* document = new QVBoxLayout(m_document);
    document->setContentsMargins(0, 0, 0, 0);
    auto* cards = new QHBoxLayout();
    m_received = new CounterTile(QStringLiteral("Total Encaissé (Toutes voies)"), {}, m_document);
    m_received->setObjectName(QStringLiteral("receivedCard"));
    m_received->setNote(QStringLiteral("Sur la base des reçus émis"));
    cards->addWidget(m_received, 1);
    m_withdrawals = new CounterTile(QStringLiteral("Total Décaissements (Petite Caisse)"), {}, m_document);
    m_withdrawals->setObjectName(QStringLiteral("withdrawalsCard"));
    m_withdrawals->setNote(QStringLiteral("Achats et charges directes"));
    m_withdrawals->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_withdrawals, 1);
    m_net = new CounterTile(QStringLiteral("Solde Net Théorique"), {}, m_document);
    m_net->setObjectName(QStringLiteral("netCard"));
    m_net->setTone(Theme::Tone::Good);
    cards->addWidget(m_net, 1);
    document->addLayout(cards);
    auto* breakdown = new QLabel(QStringLiteral("Ventilation des encaissements par canal :"), m_document);
    breakdown->setObjectName(QStringLiteral("cardTitle"));
    document->addWidget(breakdown);
    m_methods = new QGridLayout();
    document->addLayout(m_methods);
    document->addStretch(1);
    layout->addWidget(m_document, 1);

    // printDocument() returns only a boolean, so a printer failure and a cancelled dialog show the
    // same message.
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (!printPosition())
            reportFailure(QStringLiteral("Impression impossible ou annulée."));
    });
    connect(m_model, &TreasuryModel::changed, this, &TreasuryView::showPosition);
    (void)m_model->load();
    showPosition();
}

void TreasuryView::showPosition()
{
    m_received->setValue(Format::groupedAmount(m_model->totalReceived()) + QStringLiteral(" FCFA"));
    m_withdrawals->setValue(Format::groupedAmount(m_model->withdrawals()) + QStringLiteral(" FCFA"));
    m_net->setValue(Format::groupedAmount(m_model->net()) + QStringLiteral(" FCFA"));
    m_net->setNote(QStringLiteral("%1 clôtures de caisse opérées").arg(m_model->closureCount()));
    // Each refresh deletes every tile and layout item of the previous grid before adding new ones,
    // so tiles do not pile up across reloads.
    while (QLayoutItem* item = m_methods->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tiles fill rows of three: the fourth method (index 3) goes to row 1, column 0, and the
    // seventh to row 2, column 0.
    constexpr int perRow = 3;
    int index = 0;
    for (const MethodTotal& method : m_model->methods()) {
        auto* tile =
            new CounterTile(method.method, Format::groupedAmount(method.total) + QStringLiteral(" F"), m_document);
        // The object name carries the method text, so each tile can be found by its method.
        tile->setObjectName(QStringLiteral("method_") + method.method);
        tile->setNote(QStringLiteral("%1 transaction(s)").arg(method.count));
        m_methods->addWidget(tile, index / perRow, index % perRow);
        ++index;
    }
}

bool TreasuryView::printPosition()
{
    // The printer's result is returned directly, so false covers both a failure and a cancel,
    // which the click handler reports.
    return Printer::instance().printDocument(m_model->document(m_schoolName),
                                             QStringLiteral("Position de trésorerie locale"));
}
