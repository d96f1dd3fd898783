#include "host/Root.h"

#include "host/Logging.h"
#include "host/StartupScreen.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/Connectivity.h"
#include "sync/SyncService.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString tokenKey()
{
    return QStringLiteral("orsel_auth_token");
}

// Until the real views are plugged in, the ready states say plainly what they are.
QWidget* placeholder(const QString& name, const QString& title, const QString& detail)
{
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* heading = new QLabel(title, view);
    heading->setProperty("role", "display");
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* line = new QLabel(detail, view);
    line->setObjectName(name + "Detail");
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addStretch(1);
    return view;
}
} // namespace

Root::Root(AppServices& app, QWidget* parent) : QStackedWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("root"));
}

Root::~Root() = default;

bool Root::hasSession() const
{
    return m_sessionPresent;
}

void Root::start()
{
    const int generation = ++m_generation;
    m_sessionPresent = !settings().text(tokenKey()).isEmpty();
    m_databaseError.clear();
    // A restart (revocation included) starts the wizards from nothing.
    RunStore::instance().clear();
    setView(new StartupScreen, State::Starting);
    retire(std::move(m_interface));
    m_interface = std::make_unique<InterfaceServices>(m_app);
    // A revocation ends the session from inside a sync: restart once control is back here.
    connect(&m_interface->sync(), &SyncService::interfaceRestartRequested, this, &Root::restartInterface,
            Qt::QueuedConnection);
    // Let the start-up screen paint before the database work.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_generation)
            return;
        initialiseDatabase();
        m_interface->startConnectivity();
        showReadyView();
    });
}

void Root::restartInterface()
{
    start();
}

void Root::retire(std::unique_ptr<InterfaceServices> services)
{
    if (!services)
        return;
    // A sync still running holds references into these services: let it finish first.
    if (!services->sync().isSyncing())
        return;
    InterfaceServices* retiring = services.release();
    connect(&retiring->sync(), &SyncService::syncFinished, this,
            [retiring] { QTimer::singleShot(0, [retiring] { delete retiring; }); }, Qt::SingleShotConnection);
}

void Root::initialiseDatabase()
{
    auto opened = m_interface->initDatabase();
    if (opened)
        return;
    qCCritical(lcHost).noquote() << "Impossible d'initialiser SQLite :" << opened.error().message;
    m_databaseError = opened.error().message.isEmpty() ? defaultDatabaseError() : opened.error().message;
}

void Root::showReadyView()
{
    if (m_sessionPresent) {
        QWidget* view = m_workspaceFactory
                            ? m_workspaceFactory(*this)
                            : placeholder(QStringLiteral("workspacePlaceholder"), QStringLiteral("Espace de travail"),
                                          m_databaseError.isEmpty()
                                              ? QStringLiteral("Session ouverte.")
                                              : QStringLiteral("Base locale indisponible : ") + m_databaseError);
        setView(view, State::Workspace);
    } else {
        QWidget* view = m_signInFactory ? m_signInFactory(*this)
                                        : placeholder(QStringLiteral("signInPlaceholder"),
                                                      QStringLiteral("Authentification requise"),
                                                      QStringLiteral("Aucune session n'est ouverte sur ce poste."));
        setView(view, State::SignIn);
    }
}

void Root::signedIn()
{
    m_sessionPresent = true;
    showReadyView();
    // A session opened online: changes left from before a sign-out go out, and a new workstation
    // gets its data, without waiting for a reconnection or a button.
    if (m_interface && m_interface->connectivity().isOnline())
        auto running = m_interface->sync().triggerSync();
}

void Root::signOut()
{
    Session::signOut(settings());
    m_sessionPresent = false;
    showReadyView();
}

void Root::setView(QWidget* view, State state)
{
    QWidget* previous = m_view;
    addWidget(view);
    setCurrentWidget(view);
    m_view = view;
    if (previous) {
        removeWidget(previous);
        previous->deleteLater();
    }
    m_state = state;
    Q_EMIT stateChanged(state);
}
