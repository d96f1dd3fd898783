/*
 * Builds the sync diagnostics page and keeps it in step with a SyncStatusModel it owns. The
 * constructor lays out the network card, the pending and table counters, the last-pull caption,
 * the refused panel with its resend and ignore buttons, the outbox table and a grid of per-table
 * tiles. It then wires each model signal to a show method that redraws only that part. The calls
 * at the end fill the widgets from the model's still-empty lists before load queries the database
 * and fires the signals. syncStatusRoutes registers the page under "/sync-status".
 */
#include "sync/status/SyncStatusView.h"

#include "host/AppServices.h"
#include "sync/status/SyncStatusModel.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Volume tiles fill a grid three per row, so the seventh table lands on row 2, column 0.
constexpr int tilesPerRow = 3;
// Half a blink period of the offline dot, so one full on-off cycle takes 1400 ms.
constexpr int pulseMs = 700;

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Color::inkSecondary.name()));
    return label;
}
} // namespace

SyncStatusView::SyncStatusView(InterfaceServices& services, QWidget* parent)
    : Page(QStringLiteral("⚡") + QStringLiteral(" Centre de Diagnostic & Moteur de Synchronisation"),
           QStringLiteral("Supervision de la file d'attente Outbox, métriques SQLite et état de liaison serveur."),
           parent),
      m_model(new SyncStatusModel(services.db(), services.sync(), services.connectivity(), this))
{
    setObjectName(QStringLiteral("syncStatusView"));
    header()->titleLabel()->setObjectName(QStringLiteral("syncStatusTitle"));
    messages()->setObjectName(QStringLiteral("syncStatusMessage"));
    QVBoxLayout* layout = body();
    layout->setSpacing(16);
    m_syncButton = new QPushButton(QStringLiteral("🔄 Forcer la Synchronisation"), this);
    m_syncButton->setObjectName(QStringLiteral("forceSyncButton"));
    // The button goes into the header's action area rather than the body.
    header()->addAction(m_syncButton);

    auto* cards = new QHBoxLayout;
    auto* network = new Card(QStringLiteral("Statut Réseau"), this);
    network->setObjectName(QStringLiteral("networkCard"));
    auto* networkRow = new QHBoxLayout;
    m_networkDot = new QLabel(QStringLiteral("●"), network);
    m_networkDot->setObjectName(QStringLiteral("networkDot"));
    m_networkText = new QLabel(network);
    m_networkText->setObjectName(QStringLiteral("networkText"));
    m_networkText->setStyleSheet(QStringLiteral("font-weight: 700;"));
    networkRow->addWidget(m_networkDot);
    networkRow->addWidget(m_networkText, 1);
    network->body()->addLayout(networkRow);
    network->body()->addWidget(caption(QStringLiteral("Détection automatique réseau"), network));
    cards->addWidget(network, 1);

    // Shows "0" until showPending writes the real count.
    m_pendingCard = new CounterTile(QStringLiteral("Mutations Outbox en attente"), QStringLiteral("0"), this);
    m_pendingCard->setObjectName(QStringLiteral("pendingCard"));
    m_pendingCard->setToolTip(QStringLiteral("Prêtes à être envoyées au serveur"));
    auto* pendingBox = new QVBoxLayout;
    pendingBox->addWidget(m_pendingCard);
    pendingBox->addWidget(caption(QStringLiteral("Prêtes à être envoyées au serveur"), this));
    cards->addLayout(pendingBox, 1);

    m_tablesCard = new CounterTile(QStringLiteral("Tables SQLite Actives"), QStringLiteral("0"), this);
    m_tablesCard->setObjectName(QStringLiteral("tablesCard"));
    auto* tablesBox = new QVBoxLayout;
    tablesBox->addWidget(m_tablesCard);
    tablesBox->addWidget(caption(QStringLiteral("Moteur local opérationnel"), this));
    cards->addLayout(tablesBox, 1);
    layout->addLayout(cards);

    // Stays empty until lastPullChanged supplies text. It is selectable so the figures can be
    // copied.
    auto* lastPull = caption(QString(), this);
    lastPull->setObjectName(QStringLiteral("lastPullText"));
    lastPull->setAccessibleName(QStringLiteral("Dernier pull"));
    lastPull->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(lastPull);

    // Refused rows first: they wait for a person, not for the network.
    auto* refusedPanel = new Card(QStringLiteral("Modifications refusées par le service :"), this);
    refusedPanel->setObjectName(QStringLiteral("refusedPanel"));
    // Kept so showRefused can hide the whole panel when nothing is refused.
    m_refusedPanel = refusedPanel;
    // Column keys match the maps built in showRefused. Each row also carries an "id" key with no
    // column, which selectedRefusal reads.
    m_refused = new DataTable({{QStringLiteral("Modification"), QStringLiteral("what")},
                               {QStringLiteral("Motif du refus"), QStringLiteral("reason")},
                               {QStringLiteral("Enregistrée le"), QStringLiteral("recorded_at")}},
                              QString(), refusedPanel);
    m_refused->setObjectName(QStringLiteral("refusedTable"));
    m_refused->setAccessibleName(QStringLiteral("Modifications refusées"));
    m_refused->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection makes both buttons act on exactly one refused change.
    m_refused->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* refusedActions = new QHBoxLayout;
    m_resendButton = new QPushButton(QStringLiteral("Renvoyer"), refusedPanel);
    m_resendButton->setObjectName(QStringLiteral("resendRefusedButton"));
    m_resendButton->setAccessibleName(QStringLiteral("Renvoyer la modification refusée"));
    m_resendButton->setToolTip(QStringLiteral("Remet une copie de la modification dans la file d'envoi."));
    m_ignoreButton = new QPushButton(QStringLiteral("Ignorer"), refusedPanel);
    m_ignoreButton->setObjectName(QStringLiteral("ignoreRefusedButton"));
    m_ignoreButton->setAccessibleName(QStringLiteral("Ignorer la modification refusée"));
    m_ignoreButton->setToolTip(QStringLiteral("Retire la modification de cette liste ; elle reste dans l'historique."));
    refusedActions->addStretch(1);
    refusedActions->addWidget(m_resendButton);
    refusedActions->addWidget(m_ignoreButton);
    refusedPanel->body()->addWidget(m_refused);
    refusedPanel->body()->addLayout(refusedActions);
    layout->addWidget(refusedPanel, 1);

    auto* outboxPanel = new Card(QStringLiteral("File d'attente Outbox (Modifications non synchronisées) :"), this);
    outboxPanel->setObjectName(QStringLiteral("outboxPanel"));
    m_allSynced =
        new QLabel(QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."), outboxPanel);
    m_allSynced->setObjectName(QStringLiteral("allSyncedText"));
    // Keys are column names of the offline_mutations rows that load reads with SELECT *.
    m_outbox = new DataTable({{QStringLiteral("Action"), QStringLiteral("action")},
                              {QStringLiteral("Entité"), QStringLiteral("entity_type")},
                              {QStringLiteral("Date création"), QStringLiteral("created_at")},
                              // The outbox keeps no attempt count.
                              {QStringLiteral("Tentatives"), QStringLiteral("attempts"),
                               [](const QVariantMap&) { return QStringLiteral("0"); }}},
                             QString(), outboxPanel);
    m_outbox->setObjectName(QStringLiteral("outboxTable"));
    m_outbox->setAccessibleName(QStringLiteral("Modifications en attente"));
    outboxPanel->body()->addWidget(m_allSynced);
    outboxPanel->body()->addWidget(m_outbox);
    layout->addWidget(outboxPanel, 1);

    auto* volumes = new Card(QStringLiteral("Volumes de données locaux (Enregistrements SQLite) :"), this);
    volumes->setObjectName(QStringLiteral("volumesPanel"));
    m_tiles = new QGridLayout;
    volumes->body()->addLayout(m_tiles);
    layout->addWidget(volumes);

    connect(m_syncButton, &QPushButton::clicked, m_model, &SyncStatusModel::forceSync);
    // The button is disabled and relabelled for as long as the model reports busy.
    connect(m_model, &SyncStatusModel::busyChanged, this, [this](bool busy) {
        m_syncButton->setEnabled(!busy);
        m_syncButton->setText(busy ? QStringLiteral("⏳ Synchronisation...")
                                   : QStringLiteral("🔄 Forcer la Synchronisation"));
    });
    connect(m_model, &SyncStatusModel::messageChanged, this, [this](const QString& text) {
        // The empty message sent by the clear timer removes the band. Every other message is shown
        // in the caution tone.
        if (text.isEmpty())
            messages()->clearMessage();
        else
            messages()->showMessage(text, Theme::Tone::Caution);
    });
    const auto selectedRefusal = [this]() -> QString {
        const QModelIndexList rows = m_refused->selectionModel()->selectedRows();
        // While the table shows its empty text, a selected row is no real change, so no id is
        // returned.
        if (rows.isEmpty() || m_refused->isShowingEmptyText())
            return {};
        // value() past the end gives an empty map and so an empty id, which the buttons treat as
        // nothing chosen.
        return m_refused->rowsModel()->rows().value(rows.first().row()).value(QStringLiteral("id")).toString();
    };
    const auto updateRefusedActions = [this, selectedRefusal] {
        const bool chosen = !selectedRefusal().isEmpty();
        m_resendButton->setEnabled(chosen);
        m_ignoreButton->setEnabled(chosen);
    };
    connect(m_resendButton, &QPushButton::clicked, this, [this, selectedRefusal] {
        if (const QString id = selectedRefusal(); !id.isEmpty())
            m_model->resend(id);
    });
    connect(m_ignoreButton, &QPushButton::clicked, this, [this, selectedRefusal] {
        if (const QString id = selectedRefusal(); !id.isEmpty())
            m_model->ignore(id);
    });
    // Both buttons stay enabled only while a real refused row is selected.
    connect(m_refused->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateRefusedActions);
    // After a redraw the selection may have changed, so the button state is worked out again.
    connect(m_model, &SyncStatusModel::refusedChanged, this, [this, updateRefusedActions] {
        showRefused();
        updateRefusedActions();
    });
    connect(m_model, &SyncStatusModel::pendingChanged, this, &SyncStatusView::showPending);
    connect(m_model, &SyncStatusModel::countsChanged, this, &SyncStatusView::showCounts);
    connect(m_model, &SyncStatusModel::onlineChanged, this, &SyncStatusView::showOnline);
    // The label is the connection's context, so the connection ends with it.
    connect(m_model, &SyncStatusModel::lastPullChanged, lastPull,
            [this, lastPull] { lastPull->setText(m_model->lastPullText()); });
    m_pulse.setInterval(pulseMs);
    // While offline, the dot alternates between two coral shades every pulseMs.
    connect(&m_pulse, &QTimer::timeout, this, [this] {
        m_pulseOn = !m_pulseOn;
        m_networkDot->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;")
                                        .arg((m_pulseOn ? Theme::Color::coralLight : Theme::Color::coral).name()));
    });

    // These calls run before load. With empty lists the refused panel hides, the buttons disable
    // and the all-synced text shows. If the network is down, showOnline starts the pulse.
    messages()->clearMessage();
    showOnline(m_model->isOnline());
    showRefused();
    updateRefusedActions();
    showPending();
    m_model->load();
}

void SyncStatusView::showOnline(bool online)
{
    m_networkText->setText(online ? QStringLiteral("Connecté (En ligne)") : QStringLiteral("Autonome (Hors-ligne)"));
    m_networkDot->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;")
                                    .arg((online ? Theme::Color::forest : Theme::Color::coral).name()));
    m_networkDot->setProperty("online", online);
    // The pulse runs only offline. Stopping it online leaves the forest colour just set in place.
    if (online)
        m_pulse.stop();
    else
        m_pulse.start();
}

void SyncStatusView::showRefused()
{
    QList<QVariantMap> rows;
    for (const RefusedChange& change : m_model->refusedRows())
        rows.append(QVariantMap{{QStringLiteral("id"), change.clientMutationId},
                                {QStringLiteral("what"), change.what},
                                {QStringLiteral("reason"), change.reason},
                                {QStringLiteral("recorded_at"), Format::formatSnapshotTime(change.recordedAt)}});
    m_refused->setRows(rows);
    m_refusedPanel->setVisible(!rows.isEmpty());
    // The first row is selected when nothing is, so the buttons are usable at once. A selection
    // still present after setRows is kept.
    if (!rows.isEmpty() && m_refused->selectionModel()->selectedRows().isEmpty())
        m_refused->selectRow(0);
}

void SyncStatusView::showPending()
{
    const auto& rows = m_model->pendingRows();
    // The tile counts the rows loaded, which load caps at pendingLimit (30), not every pending
    // row.
    m_pendingCard->setValue(QString::number(rows.size()));
    m_outbox->setRows(rows);
    m_allSynced->setVisible(rows.isEmpty());
    m_outbox->setVisible(!rows.isEmpty());
}

void SyncStatusView::showCounts()
{
    // takeAt(0) is repeated until the grid is empty. Each tile widget is deleted along with its
    // layout item, so nothing from the previous load remains.
    while (QLayoutItem* item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& counts = m_model->tableCounts();
    m_tablesCard->setValue(QString::number(counts.size()));
    for (int i = 0; i < counts.size(); ++i) {
        auto* tile = new CounterTile(counts.at(i).table, QString::number(counts.at(i).count), this);
        // The object name follows the table, for example "tableTile_students".
        tile->setObjectName(QStringLiteral("tableTile_") + counts.at(i).table);
        tile->setFont(Theme::monoFont(9));
        m_tiles->addWidget(tile, i / tilesPerRow, i % tilesPerRow);
    }
}

QList<Route> syncStatusRoutes()
{
    // The pattern is the same string as SyncStateLine::diagnosticsPath(), the target of the
    // refused link in the status line.
    return {{.pattern = QStringLiteral("/sync-status"),
             .factory = [](RouteContext& context) -> QWidget* { return new SyncStatusView(context.services); }}};
}
