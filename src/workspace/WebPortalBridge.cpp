#include "workspace/WebPortalBridge.h"

#include "host/AppInfo.h"
#include "host/platform/OutsideLinks.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "sync/Connectivity.h"
#include "ui/Theme.h"
#include "workspace/PortalAddress.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
// Keeps navigation to the interface's own origin inside the client: it opens a native route.
class BridgePage final : public QWebEnginePage
{
public:
    BridgePage(QWebEngineProfile* profile, WebPortalBridge* bridge) : QWebEnginePage(profile, bridge), m_bridge(bridge)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            const QUrl url = request.requestedUrl();
            if (const auto route = PortalAddress::nativeRouteOf(url))
                Q_EMIT m_bridge->nativeRouteRequested(*route);
            else
                OutsideLinks::open(url);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (const auto route = PortalAddress::nativeRouteOf(url)) {
            Q_EMIT m_bridge->nativeRouteRequested(*route);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    WebPortalBridge* m_bridge;
};

// A small turning ring for the loading page.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(40, 40);
        startTimer(40);
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        m_angle = (m_angle + 15) % 360;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(4, 4, 32, 32);
        painter.setPen(QPen(Theme::Color::paper4, 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Theme::Color::forest, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -m_angle * 16, 100 * 16);
    }

private:
    int m_angle = 0;
};

QLabel* logoLabel(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png")).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Korvane Logo"));
    return logo;
}
} // namespace

WebPortalBridge::WebPortalBridge(QString siteRoot, const SettingsStore& settings, Connectivity& connectivity,
                                 QWidget* parent)
    : QStackedWidget(parent), m_siteRoot(std::move(siteRoot)), m_settings(settings), m_connectivity(connectivity),
      m_returnUrl(PortalAddress::interfaceUrl(QStringLiteral("/finances")))
{
    setObjectName(QStringLiteral("webPortalBridge"));
    m_offlinePage = buildOfflinePage();
    m_loadingPage = buildLoadingPage();
    addWidget(m_offlinePage);
    addWidget(m_loadingPage);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &WebPortalBridge::refresh);
}

QWidget* WebPortalBridge::buildOfflinePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("portalOfflinePage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(logoLabel(page));
    auto* heading = new QLabel(QStringLiteral("Mode hors ligne"), page);
    heading->setProperty("role", "display");
    heading->setFont(Theme::displayFont(20));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("Le portail web complet demande une connexion Internet. Vos outils hors ligne "
                                           "restent disponibles et vos saisies seront synchronisées au retour du "
                                           "réseau."),
                            page);
    text->setObjectName(QStringLiteral("portalOfflineText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(520);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto* back = new QPushButton(QStringLiteral("Revenir à mon espace"), page);
    back->setObjectName(QStringLiteral("portalBackHome"));
    back->setAccessibleName(QStringLiteral("Revenir à mon espace"));
    connect(back, &QPushButton::clicked, this, [this] { Q_EMIT nativeRouteRequested(QStringLiteral("/")); });
    layout->addSpacing(8);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* WebPortalBridge::buildLoadingPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("portalLoadingPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(logoLabel(page));
    layout->addSpacing(12);
    layout->addWidget(new Spinner(page), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(page);
    m_loadingText->setObjectName(QStringLiteral("portalLoadingText"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    m_loadingText->setWordWrap(true);
    layout->addWidget(m_loadingText);
    // When the portal cannot be reached the window must not be a dead end.
    m_retry = new QPushButton(QStringLiteral("Réessayer"), page);
    m_retry->setObjectName(QStringLiteral("portalRetry"));
    m_retry->setAccessibleName(QStringLiteral("Réessayer"));
    connect(m_retry, &QPushButton::clicked, this, &WebPortalBridge::refresh);
    m_diagnostics = new QPushButton(QStringLiteral("Diagnostic sync"), page);
    m_diagnostics->setObjectName(QStringLiteral("portalDiagnostics"));
    m_diagnostics->setAccessibleName(QStringLiteral("Diagnostic sync"));
    m_diagnostics->setProperty("kind", "secondary");
    connect(m_diagnostics, &QPushButton::clicked, this,
            [this] { Q_EMIT nativeRouteRequested(QStringLiteral("/sync-status")); });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addWidget(m_diagnostics, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

void WebPortalBridge::setTarget(const std::optional<QString>& target, const QString& returnUrl)
{
    const bool same = target == m_target && returnUrl == m_returnUrl && !m_address.isEmpty();
    m_target = target;
    m_returnUrl = returnUrl;
    if (!same || !m_connectivity.isOnline())
        refresh();
    else if (m_view)
        setCurrentWidget(m_view);
}

void WebPortalBridge::refresh()
{
    if (!m_connectivity.isOnline()) {
        m_address.clear();
        setCurrentWidget(m_offlinePage);
        return;
    }
    load(PortalAddress::bridgeUrl(m_siteRoot, m_settings.text(Session::tokenKey()), m_returnUrl, m_target));
}

void WebPortalBridge::load(const QUrl& address)
{
    m_address = address;
    m_loadingText->setText(QStringLiteral("Connexion à votre espace..."));
    m_retry->hide();
    m_diagnostics->hide();
    setCurrentWidget(m_loadingPage);
    // Deferred: the loading page paints first, and the engine starts only for a load that still stands.
    QTimer::singleShot(0, this, [this, address] {
        if (address != m_address)
            return;
        if (m_loader) {
            m_loader(address);
            return;
        }
        ensureBrowser();
        m_view->load(address);
    });
}

void WebPortalBridge::ensureBrowser()
{
    if (m_view)
        return;
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("portalBrowser"));
    m_view->setAccessibleName(QStringLiteral("Portail web"));
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->setHttpUserAgent(QString::fromLatin1(AppInfo::userAgent));
    m_view->setPage(new BridgePage(profile, this));
    addWidget(m_view);
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (m_address.isEmpty() || info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
            info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
            return;
        // The service's own error pages (expired session…) are shown; only an unreachable portal is ours to say.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            setCurrentWidget(m_view);
            return;
        }
        if (currentWidget() == m_view)
            return;
        m_loadingText->setText(QStringLiteral("Le portail web n’a pas pu être chargé."));
        m_retry->show();
        m_diagnostics->show();
    });
}
