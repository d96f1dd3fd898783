#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <optional>

class AppServices;
class InterfaceServices;
class QLabel;
class QPushButton;
class QScrollArea;
class RefreshModel;
class RouteTable;
class Router;
class Sidebar;
class WebPortalBridge;
class WorkspaceHeader;

// What a signed-in user sees: the frame (banner, sidebar, header, current view, assistant button),
// or the web portal taking the whole window.
class Workspace final : public QStackedWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> signOut;
        std::function<void()> openAssistant;
    };

    // routes: the tables it applies (applicationRoutes() unless a test gives its own).
    Workspace(AppServices& app, InterfaceServices& services, const QString& databaseError, Actions actions,
              const RouteTable* routes = nullptr, QWidget* parent = nullptr);
    ~Workspace() override;

    void navigate(const QString& target, bool replace = false);
    Router& router() const { return *m_router; }
    const RouteTable& routes() const { return m_routes; }
    Sidebar& sidebar() const { return *m_sidebar; }
    WorkspaceHeader& header() const { return *m_header; }
    RefreshModel& refresh() const { return *m_refresh; }
    // The bridge, once the portal has been shown.
    WebPortalBridge* portal() const { return m_portal; }
    // The view of the current route inside the frame (null while the portal is shown).
    QWidget* currentView() const { return m_view; }
    bool isShowingPortal() const;
    // Tests route the portal's loads here instead of the browser engine.
    void setPortalLoader(std::function<void(const QUrl&)> loader);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent();
    void showPortal(const std::optional<QString>& target, const QString& returnUrl);
    void recreateView();
    QWidget* createView(const QString& address);
    QWidget* homeView();
    QWidget* notFound(const QString& path);
    void placeAssistantButton();

    AppServices& m_app;
    InterfaceServices& m_services;
    Actions m_actions;
    const RouteTable& m_routes;
    Router* m_router;
    RefreshModel* m_refresh;
    QWidget* m_frame;
    Sidebar* m_sidebar;
    WorkspaceHeader* m_header;
    QScrollArea* m_scroll;
    QPushButton* m_assistant;
    QPointer<QWidget> m_view;
    WebPortalBridge* m_portal = nullptr;
    std::function<void(const QUrl&)> m_portalLoader;
    // A sidebar entry's hand-over, shown until the next navigation.
    std::optional<QString> m_webEntryTarget;
    // The user came back from the portal to "/": the home is the native one until the next navigation.
    bool m_nativeHome = false;
    bool m_firstPullRunning = false;
};
