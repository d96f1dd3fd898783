#include "host/Root.h"

#include "host/Logging.h"
#include "host/StartupScreen.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"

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

Root::Root(AppConfig config, SettingsStore& settings, QWidget* parent)
    : QStackedWidget(parent), m_config(std::move(config)), m_settings(settings)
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
    m_sessionPresent = !m_settings.text(tokenKey()).isEmpty();
    m_databaseError.clear();
    m_db.reset();
    setView(new StartupScreen, State::Starting);
    // Let the start-up screen paint before the database work.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_generation)
            return;
        initialiseDatabase();
        showReadyView();
    });
}

void Root::restartInterface()
{
    start();
}

void Root::initialiseDatabase()
{
    m_db = std::make_unique<DbService>(m_config.dataDir);
    auto opened = m_db->init();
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
}

void Root::signOut()
{
    m_settings.remove(tokenKey());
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
