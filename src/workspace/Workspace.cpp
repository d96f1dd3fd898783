/*
 * Hosts the signed-in workspace as a stack of two pages: a frame holding the sidebar, the header,
 * a scrolled route view and a floating assistant button, plus a web portal bridge created the
 * first time it is needed. Route changes, sidebar requests, connectivity changes and the portal's
 * hand-backs all end in showCurrent, which picks the portal or the frame. In the frame,
 * recreateView builds a fresh view for the router's current address and swaps it into the scroll
 * area. Two flags steer that choice: m_webEntryTarget, set by the sidebar's portal entries and
 * cleared on every route change, and m_nativeHome, set when the portal hands back to "/" and
 * cleared when the user leaves home.
 */
#include "workspace/Workspace.h"

#include "host/AppServices.h"
#include "host/platform/Dialogs.h"
#include "session/Session.h"
#include "store/LocalCounts.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "sync/SnapshotView.h"
#include "sync/SyncService.h"
#include "ui/Theme.h"
#include "workspace/HomeView.h"
#include "workspace/NotFoundView.h"
#include "workspace/OutlineIcon.h"
#include "workspace/PortalAddress.h"
#include "workspace/RefreshModel.h"
#include "workspace/Roles.h"
#include "workspace/RouteViews.h"
#include "workspace/Router.h"
#include "workspace/WorkspaceSetup.h"
#include "workspace/Sidebar.h"
#include "workspace/WebPortalBridge.h"
#include "workspace/WorkspaceHeader.h"
#include "sync/status/SyncStateLabel.h"
#include "sync/status/SyncStateLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {
// Parameters are copied into the coroutine: the sidebar may be gone before the load ends.
QCoro::Task<SnapshotDisplay> loadNavigation(ApiClient* api, DbService* db, const SettingsStore* settings, bool fetch)
{
    // The fetch flag comes unchanged from the sidebar's loader, so the sidebar decides whether the
    // navigation snapshot is fetched or only read.
    const SnapshotView view(SnapshotView::Kind::Navigation, *api, *db, *settings);
    co_return co_await view.loadForDisplay(fetch);
}

// Gives RefreshModel a task-returning callback; each call starts a new sync.
QCoro::Task<SyncResult> runSync(SyncService* sync)
{
    co_return co_await sync->triggerSync();
}

// Home kinds whose view is the view of a route of the table.
QString homeRouteOf(const QString& kind)
{
    if (kind == HomeKind::caissiereAccueil)
        return QStringLiteral("/caissiere");
    if (kind == HomeKind::pilotageGerant)
        return QStringLiteral("/pilotage");
    if (kind == HomeKind::strategieFondateur)
        return QStringLiteral("/strategie");
    if (kind == HomeKind::suiviPedagogique)
        return QStringLiteral("/suivi-pedagogique");
    // Any other kind, including one not listed here, opens the "/dossiers" view.
    return QStringLiteral("/dossiers");
}
} // namespace

// A null routes pointer selects applicationRoutes().
Workspace::Workspace(AppServices& app, InterfaceServices& services, const QString& databaseError, Actions actions,
                     const RouteTable* routes, QWidget* parent)
    : QStackedWidget(parent), m_app(app), m_services(services), m_actions(std::move(actions)),
      m_routes(routes ? *routes : applicationRoutes())
{
    setObjectName(QStringLiteral("workspace"));
    SettingsStore& settings = app.settings();
    // The user is read from settings each time a target resolves, so a change of signed-in user
    // applies from the next navigation on.
    m_router = new Router(
        [this, &settings](const QString& target) { return m_routes.resolve(target, currentUser(settings)); }, this);
    SyncService* sync = &services.sync();
    m_refresh = new RefreshModel([sync] { return runSync(sync); }, this);

    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("workspaceFrame"));
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    // The banner sits above both columns and appears only when a database error message was passed
    // in.
    if (!databaseError.isEmpty()) {
        auto* banner = new QLabel(QStringLiteral("Le moteur de base de données local a rencontré un problème. Les "
                                                 "outils hors-ligne pourraient être inopérants."),
                                  m_frame);
        banner->setObjectName(QStringLiteral("databaseBanner"));
        banner->setWordWrap(true);
        banner->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 8px 16px; font-weight: 600;")
                                  .arg(Theme::Color::coralLight.name(), Theme::Color::coral.name()));
        frameLayout->addWidget(banner);
    }
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    frameLayout->addLayout(columns, 1);

    ApiClient* api = &app.api();
    DbService* db = &services.db();
    const SettingsStore* store = &settings;
    // The loader captures raw service pointers rather than the sidebar, matching loadNavigation,
    // which takes its parameters by copy.
    m_sidebar = new Sidebar([api, db, store](bool fetch) { return loadNavigation(api, db, store, fetch); },
                            services.connectivity(), settings, m_frame);
    columns->addWidget(m_sidebar);
    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    m_header = new WorkspaceHeader(services.connectivity(), *m_refresh, settings, m_frame);
    auto* syncLine = new SyncStateLine(services.db(), services.sync(), services.connectivity(), this);
    // Paths picked on the sync status label go through navigate, like sidebar clicks.
    m_header->addStatusLine(new SyncStateLabel(*syncLine, [this](const QString& path) { navigate(path); }));
    main->addWidget(m_header);
    m_scroll = new QScrollArea(m_frame);
    m_scroll->setObjectName(QStringLiteral("routeArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    main->addWidget(m_scroll, 1);
    columns->addLayout(main, 1);

    m_assistant = new QPushButton(m_frame);
    m_assistant->setIcon(QIcon(OutlineIcon::pixmap(OutlineIcon::chat, Qt::white, 24, 2.0)));
    m_assistant->setIconSize(QSize(24, 24));
    m_assistant->setObjectName(QStringLiteral("assistantButton"));
    m_assistant->setAccessibleName(QStringLiteral("Assistant IA"));
    m_assistant->setToolTip(QStringLiteral("Assistant IA"));
    m_assistant->setFixedSize(56, 56);
    m_assistant->setCursor(Qt::PointingHandCursor);
    m_assistant->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    // The 22 × 16 badge at x 34 ends at the button's 56-pixel right edge. It ignores the mouse so
    // clicks on it still reach the button.
    auto* badge = new QLabel(QStringLiteral("IA"), m_assistant);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; font-size: 7pt; "
                                        "font-weight: 800;")
                             .arg(Theme::Color::gold.name()));
    badge->setGeometry(34, 0, 22, 16);
    connect(m_assistant, &QPushButton::clicked, this, [this] {
        // With no assistant action set, the click does nothing.
        if (m_actions.openAssistant)
            m_actions.openAssistant();
    });
    addWidget(m_frame);
    // Resizes of the frame reposition the floating button (eventFilter).
    m_frame->installEventFilter(this);

    connect(m_sidebar, &Sidebar::navigateRequested, this, [this](const QString& path) { navigate(path); });
    // showCurrent checks m_webEntryTarget before the route, so the portal opens without the route
    // changing.
    connect(m_sidebar, &Sidebar::webPortalRequested, this, [this](const QString& webPath) {
        m_webEntryTarget = webPath;
        showCurrent();
    });
    connect(m_sidebar, &Sidebar::signOutRequested, this, [this] {
        // Offline, a sign-out locks the workstation until the network is back: say so first.
        const auto pending = countPendingMutations(m_services.db());
        const auto warning =
            Session::offlineSignOutWarning(m_services.connectivity().isOnline(), pending.value_or(0));
        // With no warning the sign-out goes ahead at once; cancelling the dialog stops it.
        if (warning && !Dialogs::instance().confirmAction(this, *warning, QStringLiteral("Annuler"),
                                                          QStringLiteral("Se déconnecter")))
            return;
        if (m_actions.signOut)
            m_actions.signOut();
    });
    // A route change cancels any sidebar portal entry. Leaving home clears m_nativeHome, so the
    // next visit to "/" may show the portal again.
    connect(m_router, &Router::currentChanged, this, [this] {
        m_webEntryTarget.reset();
        if (m_router->currentPath() != Router::homePath())
            m_nativeHome = false;
        showCurrent();
    });
    connect(m_refresh, &RefreshModel::reloadRequested, this, &Workspace::recreateView);
    // The end of the first pull: the current view reads the data that has just arrived.
    m_firstPullRunning = sync->isFirstPullRunning();
    connect(sync, &SyncService::syncStarted, this, [this, sync] { m_firstPullRunning = sync->isFirstPullRunning(); });
    connect(sync, &SyncService::syncFinished, this, [this](const SyncResult& result) {
        // The refresh model hears about every sync result, first pull or not.
        m_refresh->noteSync(result);
        if (std::exchange(m_firstPullRunning, false))
            recreateView();
    });
    connect(&services.connectivity(), &Connectivity::onlineChanged, this, [this] {
        // The home and the portal paths change with the network; other views follow the flag themselves.
        const QString path = m_router->currentPath();
        if (path == Router::homePath() || Router::portalPlacement(path, m_router->currentQuery()) || m_webEntryTarget)
            showCurrent();
    });
    // Picks the first page shown from the router's initial path and the network state.
    showCurrent();
}

Workspace::~Workspace() = default;

void Workspace::navigate(const QString& target, bool replace)
{
    m_router->navigate(target, replace);
}

bool Workspace::isShowingPortal() const
{
    return m_portal && currentWidget() == m_portal;
}

void Workspace::setPortalLoader(std::function<void(const QUrl&)> loader)
{
    // Kept so that a portal created later gets the same loader; an existing portal receives it as
    // well.
    m_portalLoader = loader;
    if (m_portal)
        m_portal->setPageLoader(std::move(loader));
}

void Workspace::showCurrent()
{
    const QString path = m_router->currentPath();
    const bool online = m_services.connectivity().isOnline();
    // The choice follows a fixed precedence: sidebar portal entry (returning to "/"), then a route
    // with a portal placement, then a home whose kind is the web portal, then the native frame.
    if (m_webEntryTarget) {
        showPortal(m_webEntryTarget, PortalAddress::interfaceUrl(QStringLiteral("/")));
        return;
    }
    if (const auto placement = Router::portalPlacement(path, m_router->currentQuery())) {
        showPortal(placement->target, PortalAddress::interfaceUrl(returnPathFor(currentUser(m_app.settings()))));
        return;
    }
    const OptionalUser user = currentUser(m_app.settings());
    // m_nativeHome keeps the user on the native home after the portal handed back to "/".
    if (path == Router::homePath() && !m_nativeHome && homeKindFor(user, online, !online) == HomeKind::webPortal) {
        showPortal(std::nullopt, PortalAddress::interfaceUrl(returnPathFor(user)));
        return;
    }
    // The frame must be current before recreateView, which does nothing otherwise.
    setCurrentWidget(m_frame);
    m_sidebar->setCurrentPath(path);
    m_header->updateUser();
    recreateView();
}

void Workspace::showPortal(const std::optional<QString>& target, const QString& returnUrl)
{
    if (m_view) {
        // No route view lives behind the portal: its timers and loads stop with it.
        if (QWidget* holder = m_scroll->takeWidget())
            holder->deleteLater();
        m_view = nullptr;
    }
    if (!m_portal) {
        // The bridge is created once and reused; later calls only change its target.
        m_portal = new WebPortalBridge(m_app.api().siteRoot(), m_app.settings(), m_services.connectivity(), this);
        if (m_portalLoader)
            m_portal->setPageLoader(m_portalLoader);
        connect(m_portal, &WebPortalBridge::nativeRouteRequested, this, [this](const QString& route) {
            // Coming back from the portal to "/" means the user's own views: showing the portal
            // again there would send the user straight back.
            if (Router::pathOf(route) == Router::homePath()) {
                // The current path is already home, so the page is redrawn directly instead of
                // navigating.
                m_nativeHome = true;
                if (m_router->currentPath() == Router::homePath()) {
                    showCurrent();
                    return;
                }
            }
            navigate(route);
        });
        addWidget(m_portal);
    }
    setCurrentWidget(m_portal);
    // Called after the stack switches so that the bridge's own page (offline, loading or browser)
    // is in place before focus is given to it.
    m_portal->setTarget(target, returnUrl);
    if (QWidget* page = m_portal->currentWidget())
        page->setFocus(Qt::OtherFocusReason);
}

void Workspace::recreateView()
{
    // While the portal is showing no route view is built; showCurrent rebuilds one on return to
    // the frame.
    if (currentWidget() != m_frame)
        return;
    QWidget* view = createView(m_router->current());
    // Room under every view for the floating assistant button, so that it never covers a last row.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("routeHolder"));
    auto* layout = new QVBoxLayout(holder);
    // With the 56-pixel button the bottom margin is 56 + 24 = 80 pixels.
    layout->setContentsMargins(0, 0, 0, m_assistant->height() + 24);
    layout->addWidget(view);
    // Taken out before setWidget, which would otherwise delete the old holder at once. deleteLater
    // defers its deletion until control returns to the event loop.
    QWidget* previous = m_scroll->takeWidget();
    m_scroll->setWidget(holder);
    m_view = view;
    if (previous)
        previous->deleteLater();
}

QWidget* Workspace::createView(const QString& address)
{
    const QString path = Router::pathOf(address);
    // Home is resolved by homeView from the user and network; other paths come from the route
    // table, and an unknown one gets the not-found view.
    if (path == Router::homePath())
        return homeView();
    QWidget* view = RouteViews::open(m_routes, m_services, address,
                                     [this](const QString& target, bool replace) { navigate(target, replace); });
    return view ? view : notFound(path);
}

QWidget* Workspace::homeView()
{
    const bool online = m_services.connectivity().isOnline();
    const std::optional<SessionUser> user = currentUser(m_app.settings());
    // Offline or after a hand-back, the arguments become (false, true), so a native home kind is
    // chosen; e.g. online with m_nativeHome set passes false and true.
    const QString kind = homeKindFor(user, online && !m_nativeHome, !online || m_nativeHome);
    auto go = [this](const QString& target) { navigate(target); };
    // Teachers and school-life staff get HomeView; every other kind shows the route view named by
    // homeRouteOf under the current address.
    if (kind == HomeKind::enseignant || kind == HomeKind::vieScolaire) {
        return new HomeView(kind == HomeKind::enseignant ? HomeView::Kind::Teacher : HomeView::Kind::SchoolLife,
                            m_services.db(), m_services.connectivity(), isLinkedTeacher(user), go);
    }
    QWidget* view = RouteViews::open(m_routes, m_services, m_router->current(),
                                     [this](const QString& target, bool replace) { navigate(target, replace); },
                                     homeRouteOf(kind));
    return view ? view : notFound(Router::homePath());
}

QWidget* Workspace::notFound(const QString& path)
{
    return new NotFoundView(path, [this](const QString& target) { navigate(target); });
}

bool Workspace::eventFilter(QObject* watched, QEvent* event)
{
    // The frame's own size: the stack lays the frame out only after its own resize event.
    if (watched == m_frame && event->type() == QEvent::Resize)
        placeAssistantButton();
    return QStackedWidget::eventFilter(watched, event);
}

void Workspace::placeAssistantButton()
{
    // The button sits 24 pixels in from the frame's right and bottom edges; in a 1000 × 700 frame
    // it moves to (920, 620). raise keeps it above the scroll area.
    m_assistant->move(m_frame->width() - m_assistant->width() - 24, m_frame->height() - m_assistant->height() - 24);
    m_assistant->raise();
}
