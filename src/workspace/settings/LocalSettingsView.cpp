/*
 * Builds the local settings page on top of a LocalSettingsModel that it owns. The page has a sync
 * card and a storage card. The sync card holds the network badge, the outbox count, a spinner and
 * the force-sync button. The storage card holds four counter tiles and the button that empties the
 * cache. The model's signals drive the display: countersChanged repaints the numbers,
 * syncingChanged and onlineChanged repaint the badge and button, and syncNotice opens a notice
 * dialog. The two buttons go through the view's forceSync and emptyCache, which run the offline
 * check, the refusal check and the confirmation before calling the model.
 */
#include "workspace/settings/LocalSettingsView.h"

#include "host/AppServices.h"
#include "host/platform/Dialogs.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"
#include "workspace/settings/LocalSettingsModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The model takes the database, sync and connectivity services from the shared interface services.
// Being parented to the view, it is deleted with the page.
LocalSettingsView::LocalSettingsView(InterfaceServices& services, QWidget* parent)
    : Page(QStringLiteral("⚙️") + QStringLiteral(" Paramètres Locaux (Système)"), {}, parent),
      m_model(new LocalSettingsModel(services.db(), services.sync(), services.connectivity(), this))
{
    setObjectName(QStringLiteral("localSettingsView"));
    header()->titleLabel()->setObjectName(QStringLiteral("localSettingsTitle"));
    QVBoxLayout* layout = body();
    layout->setSpacing(16);

    auto* syncCard = new Card(QStringLiteral("État de la Synchronisation"), this);
    syncCard->setObjectName(QStringLiteral("syncStateCard"));
    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(new QLabel(QStringLiteral("Statut réseau"), syncCard), 1);
    // The badge starts with no text and a neutral tone; showSyncState at the end of the
    // constructor gives it its real text and tone.
    m_networkBadge = new Badge(QString(), Theme::Tone::Neutral, syncCard);
    m_networkBadge->setObjectName(QStringLiteral("networkBadge"));
    networkRow->addWidget(m_networkBadge);
    syncCard->body()->addLayout(networkRow);
    auto* pendingRow = new QHBoxLayout;
    pendingRow->addWidget(new QLabel(QStringLiteral("Mutations en attente (Push)"), syncCard), 1);
    // The value starts as "0" and gets its colour only when showCounters runs.
    m_pendingValue = new QLabel(QStringLiteral("0"), syncCard);
    m_pendingValue->setObjectName(QStringLiteral("pendingValue"));
    m_pendingValue->setFont(Theme::monoFont(12, QFont::Bold));
    pendingRow->addWidget(m_pendingValue);
    syncCard->body()->addLayout(pendingRow);
    auto* syncRow = new QHBoxLayout;
    // Whether the spinner is visible is decided by showSyncState, not here.
    m_spinner = new Spinner(20, syncCard);
    m_spinner->setObjectName(QStringLiteral("syncSpinner"));
    m_syncButton = new QPushButton(QStringLiteral("Forcer la Synchronisation Maintenant"), syncCard);
    m_syncButton->setObjectName(QStringLiteral("forceSyncButton"));
    syncRow->addWidget(m_spinner);
    syncRow->addWidget(m_syncButton, 1);
    syncCard->body()->addLayout(syncRow);
    layout->addWidget(syncCard);

    auto* storeCard = new Card(QStringLiteral("Stockage Local (SQLite)"), this);
    storeCard->setObjectName(QStringLiteral("localStoreCard"));
    auto* grid = new QGridLayout;
    m_students = new CounterTile(QStringLiteral("Élèves (Cache)"), QStringLiteral("0"), storeCard);
    m_students->setObjectName(QStringLiteral("studentsCounter"));
    m_employees = new CounterTile(QStringLiteral("Employés (RH)"), QStringLiteral("0"), storeCard);
    m_employees->setObjectName(QStringLiteral("employeesCounter"));
    m_payments = new CounterTile(QStringLiteral("Paiements Locaux"), QStringLiteral("0"), storeCard);
    m_payments->setObjectName(QStringLiteral("paymentsCounter"));
    m_attendances = new CounterTile(QStringLiteral("Appels (Présences)"), QStringLiteral("0"), storeCard);
    m_attendances->setObjectName(QStringLiteral("attendancesCounter"));
    grid->addWidget(m_students, 0, 0);
    grid->addWidget(m_employees, 0, 1);
    grid->addWidget(m_payments, 1, 0);
    grid->addWidget(m_attendances, 1, 1);
    storeCard->body()->addLayout(grid);
    m_emptyButton = new QPushButton(QStringLiteral("Vider le Cache Local"), storeCard);
    m_emptyButton->setProperty("kind", "danger"); // it deletes the local copy
    m_emptyButton->setObjectName(QStringLiteral("emptyCacheButton"));
    storeCard->body()->addWidget(m_emptyButton, 0, Qt::AlignLeft);
    layout->addWidget(storeCard);
    // The stretch takes the spare height, so both cards stay packed at the top.
    layout->addStretch(1);

    // These connections are made before loadCounters runs, so any change the model signals while
    // reading reaches the tiles.
    connect(m_model, &LocalSettingsModel::countersChanged, this, &LocalSettingsView::showCounters);
    connect(m_model, &LocalSettingsModel::syncingChanged, this, &LocalSettingsView::showSyncState);
    connect(m_model, &LocalSettingsModel::onlineChanged, this, &LocalSettingsView::showSyncState);
    // Whatever the sync outcome, its text reaches the user as a notice dialog.
    connect(m_model, &LocalSettingsModel::syncNotice, this,
            [this](const QString& text) { Dialogs::instance().notice(this, text); });
    connect(m_syncButton, &QPushButton::clicked, this, &LocalSettingsView::forceSync);
    connect(m_emptyButton, &QPushButton::clicked, this, &LocalSettingsView::emptyCache);

    // The first two calls paint the model's starting state: zeroed counters and the current
    // network state. loadCounters then reads the store. If that read fails, the zeros stay on
    // screen.
    showSyncState();
    showCounters();
    m_model->loadCounters();
}

// The pending count takes the Caution tone when above zero and the Good tone at zero. For example,
// 3 waiting changes show "3" in the caution colour, and 0 shows "0" in the good colour.
void LocalSettingsView::showCounters()
{
    const auto& counters = m_model->counters();
    m_pendingValue->setText(QString::number(counters.pending));
    m_pendingValue->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(Theme::toneColor(counters.pending > 0 ? Theme::Tone::Caution : Theme::Tone::Good).name()));
    // The same choice is also stored as a "tone" property ("caution" or "good"), which can be read
    // without parsing the style sheet.
    m_pendingValue->setProperty("tone", counters.pending > 0 ? QStringLiteral("caution") : QStringLiteral("good"));
    m_students->setValue(QString::number(counters.students));
    m_employees->setValue(QString::number(counters.employees));
    m_payments->setValue(QString::number(counters.payments));
    m_attendances->setValue(QString::number(counters.attendances));
}

// The button is enabled only when online and not syncing. Online during a sync, it is disabled,
// reads "Synchronisation en cours..." and the spinner shows. Offline and idle, the badge reads
// DÉCONNECTÉ in the alarm tone and the button is disabled with its normal label.
void LocalSettingsView::showSyncState()
{
    const bool online = m_model->isOnline();
    const bool syncing = m_model->isSyncing();
    m_networkBadge->setText(online ? QStringLiteral("CONNECTÉ") : QStringLiteral("DÉCONNECTÉ"));
    m_networkBadge->setTone(online ? Theme::Tone::Good : Theme::Tone::Alarm);
    m_syncButton->setText(syncing ? QStringLiteral("Synchronisation en cours...")
                                  : QStringLiteral("Forcer la Synchronisation Maintenant"));
    m_syncButton->setEnabled(online && !syncing);
    m_spinner->setVisible(syncing);
}

// The offline case gets its notice here, because the model's forceSync just returns false while
// offline. A false return because a sync is already running is ignored with no dialog. A started
// sync reports its result later through syncNotice.
void LocalSettingsView::forceSync()
{
    if (!m_model->isOnline()) {
        Dialogs::instance().notice(this, LocalSettingsModel::offlineNotice());
        return;
    }
    m_model->forceSync();
}

// The checks run in a set order: first the refusal (changes still in the outbox), then the user's
// confirmation, and only then the emptying.
void LocalSettingsView::emptyCache()
{
    if (auto refusal = m_model->emptyCacheRefusal()) {
        Dialogs::instance().notice(this, *refusal);
        return;
    }
    if (!Dialogs::instance().confirm(this, LocalSettingsModel::emptyCacheQuestion()))
        return;
    // The notice appears only on success. A failure is logged by the model and shows no dialog
    // here.
    if (m_model->emptyCache())
        Dialogs::instance().notice(this, LocalSettingsModel::emptiedNotice());
}

// The factory creates the view with no parent and returns it to whoever called the route.
QList<Route> localSettingsRoutes()
{
    return {{.pattern = QStringLiteral("/parametres"),
             .factory = [](RouteContext& context) -> QWidget* { return new LocalSettingsView(context.services); }}};
}
