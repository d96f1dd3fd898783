#pragma once

#include "host/AppServices.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <memory>

class SettingsStore;
class StartupScreen;

// The interface's root: start-up screen, opening of offline.db, then the sign-in view or the
// workspace. A restart throws away every view and the database handle and starts again.
class Root final : public QStackedWidget
{
    Q_OBJECT
public:
    enum class State { Starting, SignIn, Workspace };
    Q_ENUM(State)

    // Builds the view of a ready state; the root owns the widget it returns.
    using ViewFactory = std::function<QWidget*(Root& root)>;

    explicit Root(AppServices& app, QWidget* parent = nullptr);
    ~Root() override;

    void setSignInFactory(ViewFactory factory) { m_signInFactory = std::move(factory); }
    void setWorkspaceFactory(ViewFactory factory) { m_workspaceFactory = std::move(factory); }

    // Runs the start-up sequence (called once the window is shown, and by restartInterface).
    void start();
    void restartInterface();
    // The sign-in view's action: the workspace replaces it.
    void signedIn();
    // The workspace's action: removes the token; the sign-in view replaces the workspace.
    void signOut();

    State state() const { return m_state; }
    bool hasSession() const;
    // The database error kept for the workspace's banner; empty when the open succeeded.
    QString databaseError() const { return m_databaseError; }
    DbService* db() const { return m_interface ? &m_interface->db() : nullptr; }
    // The services of the current interface start (null only before the first start).
    InterfaceServices* services() const { return m_interface.get(); }
    AppServices& app() const { return m_app; }
    SettingsStore& settings() const { return m_app.settings(); }
    const AppConfig& config() const { return m_app.config(); }
    QWidget* currentView() const { return m_view; }

    static QString defaultDatabaseError() { return QStringLiteral("Erreur de base de données locale"); }

Q_SIGNALS:
    void stateChanged(Root::State state);

private:
    void initialiseDatabase();
    void showReadyView();
    void setView(QWidget* view, State state);

    void retire(std::unique_ptr<InterfaceServices> services);

    AppServices& m_app;
    std::unique_ptr<InterfaceServices> m_interface;
    State m_state = State::Starting;
    bool m_sessionPresent = false;
    QString m_databaseError;
    QPointer<QWidget> m_view;
    ViewFactory m_signInFactory;
    ViewFactory m_workspaceFactory;
    int m_generation = 0;
};
