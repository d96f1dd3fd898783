#include "workspace/ScreenshotTour.h"

#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "host/AppServices.h"
#include "host/MainWindow.h"
#include "host/Root.h"
#include "host/platform/Platform.h"
#include "session/SignInModel.h"
#include "session/SignInView.h"
#include "sync/SyncService.h"
#include "ui/Theme.h"
#include "workspace/Router.h"
#include "workspace/WebPortalBridge.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceSetup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace {
struct Options
{
    QString out;
    QString serviceBinary;
    QString demoPassword = QStringLiteral("korvane2026");
    QStringList roles;
    QStringList routes;
    int settleMs = 350;
};

struct DemoAccount
{
    QString role;
    QString login;
};

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

std::expected<Options, QString> parseOptions(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        std::optional<QString> v;
        if (name == QLatin1String("--out") && (v = value()))
            options.out = *v;
        else if (name == QLatin1String("--service-binary") && (v = value()))
            options.serviceBinary = *v;
        else if (name == QLatin1String("--demo-password") && (v = value()))
            options.demoPassword = *v;
        else if (name == QLatin1String("--roles") && (v = value()))
            options.roles = v->split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (name == QLatin1String("--routes") && (v = value()))
            options.routes = v->split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (name == QLatin1String("--settle-ms") && (v = value()))
            options.settleMs = v->toInt();
        else
            return std::unexpected(QStringLiteral("option inconnue ou incomplète : %1").arg(name));
    }
    if (options.out.isEmpty())
        return std::unexpected(QStringLiteral("--out DOSSIER est obligatoire"));
    return options;
}

QString findServiceBinary(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("korvane-service")),
                                     here.filePath(QStringLiteral("../../service/korvane-service")),
                                     here.filePath(QStringLiteral("../service/korvane-service"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Starts the stand-in on a free port and reads its demo accounts from what it prints.
class Service final
{
public:
    bool start(const Options& options, const QString& dataFile)
    {
        const QString binary = findServiceBinary(options.serviceBinary);
        if (binary.isEmpty()) {
            say(QStringLiteral("korvane-service introuvable : indiquez --service-binary CHEMIN"));
            return false;
        }
        m_process.setProgram(binary);
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataFile,
                                QStringLiteral("--reset"), QStringLiteral("--demo-password"), options.demoPassword});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        static const QRegularExpression account(QStringLiteral("^\\s+([a-z_]+)\\s+(\\S+@\\S+)"));
        QDeadlineTimer deadline(120000);
        QByteArray pending;
        while (!deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running)
                return false;
            pending += m_process.readAll();
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(newline));
                pending.remove(0, newline + 1);
                if (const auto match = account.match(line); match.hasMatch())
                    m_accounts.append({match.captured(1), match.captured(2)});
                if (const auto match = listening.match(line); match.hasMatch()) {
                    m_siteRoot = match.captured(1);
                    return true;
                }
            }
        }
        return false;
    }
    ~Service()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    QString apiBase() const { return m_siteRoot + QStringLiteral("/api/v1"); }
    const QList<DemoAccount>& accounts() const { return m_accounts; }

private:
    QProcess m_process;
    QString m_siteRoot;
    QList<DemoAccount> m_accounts;
};

QString routeFileName(const QString& route)
{
    if (route == QLatin1String("/"))
        return QStringLiteral("accueil");
    QString name = route.mid(1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QLatin1Char(':'));
    return name;
}

QString concretePath(const QString& pattern)
{
    QString path = pattern;
    path.replace(QStringLiteral(":eleveId"), QStringLiteral("1"));
    path.replace(QStringLiteral(":id"), QStringLiteral("1"));
    return path;
}

bool save(QWidget& window, const QString& file)
{
    const bool ok = window.grab().save(file);
    if (!ok)
        say(QStringLiteral("  échec de l'écriture de %1").arg(file));
    return ok;
}

// Waits until the portal's page is shown or says it could not load.
void waitForPortal(Workspace& workspace, int settleMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        WebPortalBridge* portal = workspace.portal();
        if (!portal)
            break;
        QWidget* page = portal->currentWidget();
        if (page && page->objectName() != QLatin1String("portalLoadingPage"))
            break;
        if (auto* retry = portal->findChild<QWidget*>(QStringLiteral("portalRetry")); retry && !retry->isHidden())
            break;
    }
    settle(settleMs * 3); // the page paints after it loads
}

int visitRoutes(MainWindow& window, Root& root, const QString& prefix, const Options& options)
{
    auto* workspace = qobject_cast<Workspace*>(root.currentView());
    if (!workspace) {
        say(QStringLiteral("  l'espace de travail ne s'est pas ouvert"));
        return 0;
    }
    int saved = 0;
    const QStringList routes = options.routes.isEmpty() ? Router::routeTable() : options.routes;
    for (const QString& route : routes) {
        workspace->navigate(concretePath(route));
        settle(options.settleMs);
        if (workspace->isShowingPortal())
            waitForPortal(*workspace, options.settleMs);
        saved += save(window, QDir(options.out).filePath(prefix + routeFileName(route) + QStringLiteral(".png")));
    }
    return saved;
}
} // namespace

bool ScreenshotTour::isTourCommand(const AppConfig& config)
{
    return !config.positional.isEmpty() && config.positional.first() == QLatin1String("tour");
}

int ScreenshotTour::run(int argc, char** argv, const AppConfig& config)
{
    prepareWebPortal();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::identifier));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppInfo::version));
    Theme::apply(app);
    const auto parsed = parseOptions(config.positional);
    if (!parsed) {
        say(QStringLiteral("korvane tour : ") + parsed.error());
        return 2;
    }
    const Options options = *parsed;
    if (!QDir().mkpath(options.out)) {
        say(QStringLiteral("korvane tour : impossible de créer %1").arg(options.out));
        return 1;
    }

    QTemporaryDir work;
    Service service;
    if (!service.start(options, QDir(work.path()).filePath(QStringLiteral("service.db")))) {
        say(QStringLiteral("korvane tour : le service de démonstration n'a pas démarré"));
        return 1;
    }
    auto monitor = std::make_unique<ManualNetworkMonitor>(true);
    ManualNetworkMonitor* network = monitor.get();
    Platform::setNetwork(std::move(monitor));

    QStringList seen;
    int saved = 0;
    bool signInShown = false;
    for (const DemoAccount& account : service.accounts()) {
        if (seen.contains(account.role) || (!options.roles.isEmpty() && !options.roles.contains(account.role)))
            continue;
        seen.append(account.role);
        say(QStringLiteral("%1 (%2)").arg(account.role, account.login));

        AppConfig roleConfig = config;
        roleConfig.positional.clear();
        roleConfig.apiBase = service.apiBase();
        roleConfig.dataDir = QDir(work.path()).filePath(account.role);
        AppServices services(roleConfig);
        network->setOnline(true);

        auto* root = new Root(services);
        installWorkspace(*root);
        MainWindow window(root);
        window.resize(AppInfo::initialWindowSize);
        window.show();
        root->start();
        while (root->state() == Root::State::Starting)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        if (!signInShown && root->state() == Root::State::SignIn) {
            settle(options.settleMs);
            saved += save(window, QDir(options.out).filePath(QStringLiteral("connexion-online.png")));
            network->setOnline(false);
            settle(options.settleMs);
            saved += save(window, QDir(options.out).filePath(QStringLiteral("connexion-offline.png")));
            network->setOnline(true);
            signInShown = true;
        }
        auto* signIn = qobject_cast<SignInView*>(root->currentView());
        if (!signIn) {
            say(QStringLiteral("  la vue de connexion est absente"));
            continue;
        }
        const auto outcome = QCoro::waitFor(signIn->model().attempt(account.login, options.demoPassword));
        if (!outcome) {
            say(QStringLiteral("  connexion refusée : ") + outcome.error());
            continue;
        }
        while (root->state() != Root::State::Workspace)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Let the first sync fill the local tables the offline views read.
        QElapsedTimer syncWait;
        syncWait.start();
        while (root->services()->sync().isSyncing() && syncWait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle(options.settleMs * 2);

        saved += visitRoutes(window, *root, account.role + QStringLiteral("-online-"), options);
        network->setOnline(false);
        settle(options.settleMs);
        saved += visitRoutes(window, *root, account.role + QStringLiteral("-offline-"), options);
        window.close();
    }
    say(QStringLiteral("%1 captures écrites dans %2").arg(saved).arg(options.out));
    return saved > 0 ? 0 : 1;
}
