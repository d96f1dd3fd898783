#include "PortalModule.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
// The schemes the engine loads itself; any other address is never loaded in the portal's window.
bool isWebScheme(const QString& scheme)
{
    static const QStringList schemes{"http", "https", "about", "data", "blob", "file", "qrc"};
    return schemes.contains(scheme);
}

// Keeps navigation to the interface's own origin inside the client: the bridge opens a native route.
class BridgePage final : public QWebEnginePage
{
public:
    BridgePage(QWebEngineProfile* profile, const PortalView::Hooks& hooks, QObject* parent)
        : QWebEnginePage(profile, parent), m_hooks(hooks)
    {
        // The interface's scheme is not registered with the engine (that would load it at start-up):
        // an unknown scheme reaches acceptNavigationRequest, for the service's redirects and scripted
        // returns too, only when this policy lets it through.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            const QUrl url = request.requestedUrl();
            if (!m_hooks.handBack(url))
                m_hooks.openOutside(url);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_hooks.handBack(url))
            return false;
        // The policy above must not let a script launch other applications: another scheme goes to
        // the system only from a link, and only as the outside-link rules allow (mailto, tel).
        if (!isWebScheme(url.scheme())) {
            if (type == NavigationTypeLinkClicked)
                m_hooks.openOutside(url);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    const PortalView::Hooks& m_hooks;
};

class EngineView final : public PortalView
{
public:
    EngineView(const QString& userAgent, Hooks hooks, QWidget* parent) : PortalView(parent), m_hooks(std::move(hooks))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        profile->setHttpUserAgent(userAgent);
        auto* page = new BridgePage(profile, m_hooks, this);
        m_page = page;
        m_view->setPage(page);
        layout->addWidget(m_view);
        setFocusProxy(m_view);
        connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
                info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
                return;
            // The service's own error pages (expired session…) are shown; only an unreachable portal is
            // the client's to say.
            const bool shown = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                               info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
            m_hooks.loaded(shown ? Outcome::Shown : Outcome::Unreachable);
        });
    }

    ~EngineView() override
    {
        // Both go before the hooks they call; the view first, as it only borrows the page.
        delete m_view;
        delete m_page;
    }

    void load(const QUrl& address) override { m_view->load(address); }

private:
    Hooks m_hooks;
    QWebEngineView* m_view;
    QWebEnginePage* m_page;
};
} // namespace

PortalView* PortalModule::create(const QString& userAgent, PortalView::Hooks hooks, QWidget* parent)
{
    return new EngineView(userAgent, std::move(hooks), parent);
}
