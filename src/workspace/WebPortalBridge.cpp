#include "workspace/WebPortalBridge.h"

#include "host/AppInfo.h"
#include "host/platform/OutsideLinks.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "sync/Connectivity.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "workspace/PortalAddress.h"
#include "workspace/PortalView.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPixmap>
#include <QPluginLoader>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPortal, "korvane.workspace.portal")

QT_BEGIN_NAMESPACE
// QtGui's setter of the context that Qt::AA_ShareOpenGLContexts would make at start-up.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {
QString& moduleFileSetting()
{
    static QString file;
    return file;
}

// The engine draws through a GL context shared with the window's. Asked before the application
// exists, Qt makes it at start-up and maps the GL driver (tens of MB) in every session; made here,
// just before the engine loads, only the sessions that open the portal pay for it.
void shareGlContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Set even when GL is missing, as Qt does: the engine then draws in software (without any
    // context set it crashes).
    context->create();
    // The engine and the widgets' GL paths share with this context once it is set; the attribute
    // itself is not set, as Qt refuses it once the application exists.
    qt_gl_set_global_share_context(context);
}

// Loads the browser module once it is first needed; a loaded module stays for the process's life
// (the engine cannot be unloaded). A failure is tried again at the next load.
PortalViewFactory* portalViewFactory()
{
    static PortalViewFactory* factory = nullptr;
    static QString loadedFile;
    QString file = moduleFileSetting();
    if (file.isEmpty())
        file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("korvane-portal"));
    if (factory && file == loadedFile)
        return factory;
    shareGlContexts();
    QPluginLoader loader(file);
    auto* loaded = qobject_cast<PortalViewFactory*>(loader.instance());
    if (!loaded) {
        qCWarning(lcPortal).noquote() << "Module du portail non chargé :" << file << loader.errorString();
        return nullptr;
    }
    factory = loaded;
    loadedFile = file;
    return factory;
}

QLabel* logoLabel(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png")).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Korvane Logo"));
    return logo;
}

// A wrapped paragraph centred in its column. Added to the column with an alignment, a word-wrapped
// label only gets the height of its size hint and its last lines are cut off.
QWidget* centredParagraph(QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(text, 4);
    layout->addStretch(1);
    text->setParent(row);
    return row;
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

WebPortalBridge::~WebPortalBridge()
{
    // The browser calls back into this object until it is gone.
    delete m_view;
}

void WebPortalBridge::setModuleFile(const QString& file)
{
    moduleFileSetting() = file;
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
    layout->addWidget(centredParagraph(text, page));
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
    layout->addWidget(new Spinner(40, page), 0, Qt::AlignHCenter);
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

// Shown instead of a crash or an endless wait when the browser module is missing or broken.
QWidget* WebPortalBridge::buildUnavailablePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("portalUnavailablePage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(logoLabel(page));
    auto* text = new QLabel(QStringLiteral("Le portail web n’est pas disponible sur ce poste."), page);
    text->setObjectName(QStringLiteral("portalUnavailableText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(520);
    layout->addWidget(centredParagraph(text, page));
    auto* back = new QPushButton(QStringLiteral("Revenir à mon espace"), page);
    back->setObjectName(QStringLiteral("portalUnavailableBack"));
    back->setAccessibleName(QStringLiteral("Revenir à mon espace"));
    connect(back, &QPushButton::clicked, this, [this] { Q_EMIT nativeRouteRequested(QStringLiteral("/")); });
    layout->addSpacing(8);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    addWidget(page);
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
        if (!ensureBrowser()) {
            if (!m_unavailablePage)
                m_unavailablePage = buildUnavailablePage();
            setCurrentWidget(m_unavailablePage);
            return;
        }
        m_view->load(address);
    });
}

bool WebPortalBridge::ensureBrowser()
{
    if (m_view)
        return true;
    PortalViewFactory* factory = portalViewFactory();
    if (!factory)
        return false;
    PortalView::Hooks hooks;
    hooks.handBack = [this](const QUrl& url) {
        const auto route = PortalAddress::nativeRouteOf(url);
        if (route)
            Q_EMIT nativeRouteRequested(*route);
        return route.has_value();
    };
    hooks.openOutside = [](const QUrl& url) { OutsideLinks::open(url); };
    hooks.loaded = [this](PortalView::Outcome outcome) { loaded(outcome == PortalView::Outcome::Shown); };
    m_view = factory->create(QString::fromLatin1(AppInfo::userAgent), std::move(hooks), this);
    m_view->setObjectName(QStringLiteral("portalBrowser"));
    m_view->setAccessibleName(QStringLiteral("Portail web"));
    addWidget(m_view);
    return true;
}

void WebPortalBridge::loaded(bool shown)
{
    if (m_address.isEmpty())
        return;
    if (shown) {
        setCurrentWidget(m_view);
        // The page takes the keyboard at once: no click needed before typing or tabbing in it.
        m_view->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (currentWidget() == m_view)
        return;
    m_loadingText->setText(QStringLiteral("Le portail web n’a pas pu être chargé."));
    m_retry->show();
    m_diagnostics->show();
}
