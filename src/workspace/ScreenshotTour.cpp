/*
 * Runs a command-line capture tour. It starts a local demo service process and signs in each demo
 * account the service prints. For each account it syncs, then saves window pictures of every route
 * online and offline, and of the assistant panel. At the end it captures each stage of the update
 * banner. parseOptions reads the tour's arguments, Service owns the child process and its admin
 * calls, and each capture function builds file names from a prefix and returns how many images it
 * wrote. Every account gets its own AppServices, data folder and window, all created and destroyed
 * inside run's loop, and waits are made by spinning the event loop with time limits.
 */
#include "workspace/ScreenshotTour.h"

#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "host/AppServices.h"
#include "host/MainWindow.h"
#include "host/Root.h"
#include "host/platform/Installer.h"
#include "host/platform/Platform.h"
#include "host/update/UpdateBanner.h"
#include "session/SessionUser.h"
#include "session/SignInModel.h"
#include "session/SignInView.h"
#include "sync/SyncService.h"
#include "ui/Theme.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"
#include "workspace/WebPortalBridge.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceSetup.h"
#include "workspace/assistant/AssistantPanel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace {
// Flags left unset keep these defaults. Empty roles and routes mean no filtering.
struct Options
{
    QString out;
    QString serviceBinary;
    QString demoPassword = QStringLiteral("korvane2026");
    QStringList roles;
    QStringList routes;
    // The pause, in milliseconds, after each navigation or state change before a picture is taken.
    int settleMs = 350;
    QSize size = AppInfo::initialWindowSize; // --size 1024x640: the smallest window the product allows
};

// One account line read from the service's output: the role code, then the login.
struct DemoAccount
{
    QString role;
    QString login;
};

// Flushes after every line, so progress shows at once even when stdout is a pipe.
void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Starts at index 1, skipping the "tour" word that isTourCommand checks. Every flag needs a value.
// A flag at the end, an unknown flag, or a --size without exactly one 'x' fails the whole parse
// and reports that flag's name. toInt gives 0 for text that is not a number.
std::expected<Options, QString> parseOptions(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        // Calling value moves i past the argument it takes, so the loop resumes after it.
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
        else if (name == QLatin1String("--size") && (v = value()) && v->split(QLatin1Char('x')).size() == 2)
            options.size = QSize(v->split(QLatin1Char('x')).at(0).toInt(), v->split(QLatin1Char('x')).at(1).toInt());
        else
            return std::unexpected(QStringLiteral("option inconnue ou incomplète : %1").arg(name));
    }
    // --out is the only option that must be given.
    if (options.out.isEmpty())
        return std::unexpected(QStringLiteral("--out DOSSIER est obligatoire"));
    return options;
}

// A path given on the command line is returned without checks. Otherwise the first executable
// candidate is used, looked for beside the application or one or two levels up, and its path is
// canonicalised. The result is empty when none is found.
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

// Processes events in slices of up to 20 ms so that timers, repaints and network replies move on;
// a value of 0 or less returns at once.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A self-signed certificate for 127.0.0.1, trusted by this process only, so that the stand-in can
// serve over HTTPS as the updater requires. False when the openssl tool is missing.
bool makeLoopbackCertificate(const QDir& dir)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    openssl.closeWriteChannel();
    // A run over one minute, a crash or a non-zero exit all count as a missing tool, and no
    // certificate is added.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(dir.filePath(QStringLiteral("cert.pem"))));
    // Replacing the process-wide default makes every later TLS connection from this process accept
    // the certificate, the updater's included.
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

// Starts the stand-in on a free port and reads its demo accounts from what it prints.
class Service final
{
public:
    // tls: over HTTPS with a certificate made for the run (the updater refuses plain HTTP); the
    // portal's browser engine does not share this process's trust, so the route tour stays on HTTP.
    bool start(const Options& options, const QDir& work, bool tls)
    {
        const QString binary = findServiceBinary(options.serviceBinary);
        if (binary.isEmpty()) {
            say(QStringLiteral("korvane-service introuvable : indiquez --service-binary CHEMIN"));
            return false;
        }
        const QString name = tls ? QStringLiteral("service-https.db") : QStringLiteral("service.db");
        // The service's address is not known in advance; it is read from its "listening on" line
        // below. Each mode writes its own database file in the work folder.
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),       QStringLiteral("--data"),
                              work.filePath(name),      QStringLiteral("--reset"), QStringLiteral("--demo-password"),
                              options.demoPassword};
        if (tls) {
            if (!makeLoopbackCertificate(work)) {
                say(QStringLiteral("openssl indisponible : pas de captures de mise à jour"));
                return false;
            }
            arguments << QStringLiteral("--tls-cert") << work.filePath(QStringLiteral("cert.pem"))
                      << QStringLiteral("--tls-key") << work.filePath(QStringLiteral("key.pem"));
        }
        m_process.setProgram(binary);
        m_process.setArguments(arguments);
        // Merged channels, so lines from both output streams are scanned.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on (https?://\\S+)"));
        static const QRegularExpression account(QStringLiteral("^\\s+([a-z_]+)\\s+(\\S+@\\S+)"));
        // Output is read for up to two minutes. Account lines are collected until the first
        // listening line, which ends the wait successfully. Anything printed after that line is
        // never read.
        QDeadlineTimer deadline(120000);
        QByteArray pending;
        while (!deadline.hasExpired()) {
            // Fails as soon as a read times out and the process is no longer running.
            if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running)
                return false;
            pending += m_process.readAll();
            qsizetype newline;
            // A partial line stays in pending until its newline arrives.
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
    // Asks the process to stop, and kills it if it has not finished within five seconds.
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

    // One call to an admin switch of the stand-in (GET without a body, POST with one).
    QJsonObject admin(const QString& path, const std::optional<QJsonObject>& body = std::nullopt) const
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_siteRoot + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = body ? network.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact))
                                    : network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

private:
    QProcess m_process;
    QString m_siteRoot;
    QList<DemoAccount> m_accounts;
};

// Example: "/caissiere/inscriptions/:id/eleve/:eleveId" gives
// "caissiere_inscriptions_id_eleve_eleveId".
QString routeFileName(const QString& route)
{
    if (route == QLatin1String("/"))
        return QStringLiteral("accueil");
    QString name = route.mid(1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QLatin1Char(':'));
    return name;
}

// Callers add the returned bool to an int, so each written file counts as one.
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
    // Stops at the first of: fifteen seconds, no portal, a page other than the loading page, or a
    // visible retry control.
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

// A payment on a receipt outside the workstation's books, which the service refuses: the tour then
// shows a refused row on "/sync-status" and in the frame's sync line.
void showRefusedExample(InterfaceServices& services)
{
    // Uses the first pupil in name order. Nothing is recorded when the query fails or the table is
    // empty.
    auto pupil = services.db().select(QStringLiteral("SELECT id FROM students ORDER BY last_name, first_name LIMIT 1"));
    if (!pupil || pupil->isEmpty())
        return;
    const QString id = pupil->first().value(QStringLiteral("id")).toString();
    const qint64 receipt = 990012;
    // recordChange gets the local insert and the matching mutation together. The sync starts only
    // when recording succeeded, and waitFor blocks until it ends.
    auto recorded = services.sync().recordChange(
        [&]() -> DbResult<void> {
            auto written = services.db().execute(QStringLiteral("INSERT INTO offline_payments (receipt_number, "
                                                                "student_id, amount, method) VALUES ($1, $2, $3, $4)"),
                                                 {double(receipt), id, 15000.0, QStringLiteral("ESPECES")});
            if (!written)
                return std::unexpected(written.error());
            return {};
        },
        MutationRequest{QStringLiteral("payment"), id, QStringLiteral("CREATE_PAYMENT"),
                        QJsonObject{{QStringLiteral("receipt_number"), double(receipt)},
                                    {QStringLiteral("amount"), 15000.0},
                                    {QStringLiteral("method"), QStringLiteral("ESPECES")}}});
    if (recorded)
        QCoro::waitFor(services.sync().triggerSync());
}

// The innermost widgets that reach past the visible width of the route's area, with their minimum widths.
QString widest(QScrollArea* area)
{
    QStringList names;
    const int limit = area->viewport()->width();
    // findChildren is recursive, so every descendant is checked, and each widget's own descendants
    // are checked again to keep only the innermost ones. At most four names are reported.
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const int right = w->mapTo(area->widget(), QPoint(w->width(), 0)).x();
        if (right <= limit)
            continue;
        bool innermost = true;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->isVisible() && c->mapTo(area->widget(), QPoint(c->width(), 0)).x() > limit) {
                innermost = false;
                break;
            }
        }
        if (innermost)
            names.append(QStringLiteral("%1/%2 min %3").arg(QString::fromLatin1(w->metaObject()->className()),
                                                             w->objectName()).arg(w->minimumSizeHint().width()));
    }
    return names.mid(0, 4).join(QStringLiteral(", "));
}

int visitRoutes(MainWindow& window, Root& root, const QString& prefix, const Options& options)
{
    // Returns 0 without capturing anything when the root is not showing the workspace.
    auto* workspace = qobject_cast<Workspace*>(root.currentView());
    if (!workspace) {
        say(QStringLiteral("  l'espace de travail ne s'est pas ouvert"));
        return 0;
    }
    int saved = 0;
    // The home, every route of the tables with its samples (real rows of the synced tables), the portal paths.
    QList<RouteTable::Visit> visits{{Router::homePath(), Router::homePath()}};
    visits.append(
        workspace->routes().tourVisits(root.services()->db(), currentUser(root.services()->app().settings())));
    for (const QString& path : Router::portalPaths())
        visits.append({path, path});
    QHash<QString, int> shots;
    // With --routes given, a visit is kept when either its pattern or its concrete address is
    // listed.
    for (const RouteTable::Visit& visit : std::as_const(visits)) {
        if (!options.routes.isEmpty() && !options.routes.contains(visit.pattern) &&
            !options.routes.contains(visit.address))
            continue;
        workspace->navigate(visit.address);
        settle(options.settleMs);
        if (workspace->isShowingPortal())
            waitForPortal(*workspace, options.settleMs);
        // Shots are numbered per pattern. The first address of a pattern is saved as
        // "<prefix><name>.png", the second as "<prefix><name>-2.png", and so on.
        const int n = ++shots[visit.pattern];
        const QString name = routeFileName(visit.pattern) + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        saved += save(window, QDir(options.out).filePath(prefix + name + QStringLiteral(".png")));
        // A view wider than the window scrolls sideways: said, so that the run shows what to mend.
        if (auto* area = workspace->findChild<QScrollArea*>(QStringLiteral("routeArea"));
            area && area->horizontalScrollBar()->isVisible())
            say(QStringLiteral("  défilement horizontal : %1 (%2) %3").arg(prefix + name, visit.address, widest(area)));
    }
    return saved;
}

// The assistant panel open over the workspace, with one question answered by the stand-in.
int captureAssistant(MainWindow& window, Root& root, const QString& prefix, const Options& options)
{
    auto* workspace = qobject_cast<Workspace*>(root.currentView());
    auto* button = workspace ? workspace->findChild<QPushButton*>(QStringLiteral("assistantButton")) : nullptr;
    auto* panel = root.findChild<AssistantPanel*>();
    if (!button || !panel)
        return 0;
    workspace->navigate(QStringLiteral("/"));
    settle(options.settleMs);
    button->click();
    // The wait expects two new messages, the question and its answer. It gives up after fifteen
    // seconds and takes the picture either way.
    const qsizetype expected = panel->model().messages().size() + 2;
    panel->model().send(QStringLiteral("Combien d'élèves sont débiteurs ?"));
    QElapsedTimer timer;
    timer.start();
    while (panel->model().messages().size() < expected && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle(options.settleMs);
    const int saved = save(window, QDir(options.out).filePath(prefix + QStringLiteral("assistant.png")));
    // Closing the panel leaves the workspace without the panel for the offline visit that follows
    // in run.
    panel->setOpen(false);
    return saved;
}

// Idle has no picture name and gives an empty string.
QString bannerFileName(UpdateBannerModel::Stage stage)
{
    switch (stage) {
    case UpdateBannerModel::Stage::Downloading:
        return QStringLiteral("mise-a-jour-telechargement.png");
    case UpdateBannerModel::Stage::Installing:
        return QStringLiteral("mise-a-jour-installation.png");
    case UpdateBannerModel::Stage::Restarting:
        return QStringLiteral("mise-a-jour-redemarrage.png");
    case UpdateBannerModel::Stage::Failed:
        return QStringLiteral("mise-a-jour-echec.png");
    case UpdateBannerModel::Stage::Idle:
        break;
    }
    return {};
}

// The update banner over the sign-in view, in each of its stages: a real check, download and
// signature check against the stand-in, once with its own key and once with another. The installer
// only records what it is given, so nothing on this machine is replaced.
int captureUpdateBanner(const AppConfig& config, const QDir& work, const Options& options)
{
    Service service;
    if (!service.start(options, work, true)) {
        say(QStringLiteral("mise à jour : le service HTTPS n'a pas démarré"));
        return 0;
    }
    // The release switch is read once for its public key. Both runs below configure the client
    // with that key as the updater key.
    const QString key = service.admin(QStringLiteral("/__admin/release")).value(QLatin1String("public_key")).toString();
    if (key.isEmpty()) {
        say(QStringLiteral("mise à jour : le service ne donne pas de clé publique"));
        return 0;
    }
    say(QStringLiteral("bandeau de mise à jour"));
    int saved = 0;
    for (const QString& signer : {QStringLiteral("demo"), QStringLiteral("autre")}) {
        service.admin(QStringLiteral("/__admin/release"),
                      QJsonObject{{"version", "1.3.0"},
                                  {"notes", "Bulletins trimestriels plus rapides et clôture de caisse simplifiée."},
                                  {"signer", signer}});
        // Each run copies the configuration with the HTTPS service's API and a data folder of its
        // own per signer.
        AppConfig bannerConfig = config;
        bannerConfig.positional.clear();
        bannerConfig.apiBase = service.apiBase();
        bannerConfig.dataDir = work.filePath(QStringLiteral("mise-a-jour-") + signer);
        bannerConfig.updaterPublicKey = key;
        AppServices services(bannerConfig);
        // The recording installer is set and the banner's run state is reset before the root
        // starts, so the second run does not carry over the first run's state.
        Platform::setInstaller(std::make_unique<RecordingInstaller>());
        UpdateBannerModel::resetRunState();

        auto* root = new Root(services);
        installWorkspace(*root);
        UpdateBanner* banner = installUpdateBanner(*root);
        MainWindow window(root);
        window.resize(options.size);
        window.show();
        QList<UpdateBannerModel::Stage> shot;
        bool done = false;
        // Connected after the banner's own handler, so the new banner state already exists here.
        QObject::connect(root, &Root::stateChanged, root, [&](Root::State) {
            UpdateBannerModel* model = banner->model();
            if (!model)
                return;
            QObject::connect(model, &UpdateBannerModel::changed, root, [&, model] {
                const auto stage = model->stage();
                // Each stage is saved at most once. The Downloading picture waits until the
                // percentage reaches 30.
                if (shot.contains(stage) || (stage == UpdateBannerModel::Stage::Downloading && model->percent() < 30))
                    return;
                shot.append(stage);
                // Pending layout requests are flushed so the grab shows the layout of the new
                // stage.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                saved += save(window, QDir(options.out).filePath(bannerFileName(stage)));
                // Restarting and Failed are the final stages; reaching either ends the wait loop
                // below.
                done = stage == UpdateBannerModel::Stage::Restarting || stage == UpdateBannerModel::Stage::Failed;
            });
        });
        root->start();
        QElapsedTimer timer;
        timer.start();
        // Gives up after thirty seconds and says which signer did not reach a final stage.
        while (!done && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done)
            say(QStringLiteral("  le bandeau n'a pas atteint sa dernière étape (clé %1)").arg(signer));
        window.close();
    }
    return saved;
}
} // namespace

bool ScreenshotTour::isTourCommand(const AppConfig& config)
{
    // The first positional argument "tour" selects this mode; the same list is then parsed by
    // parseOptions.
    return !config.positional.isEmpty() && config.positional.first() == QLatin1String("tour");
}

// Exit codes: 2 for bad options; 1 when the output folder cannot be made, the service does not
// start, or no picture was saved; 0 once at least one picture is written.
int ScreenshotTour::run(int argc, char** argv, const AppConfig& config)
{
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
    if (!service.start(options, QDir(work.path()), false)) {
        say(QStringLiteral("korvane tour : le service de démonstration n'a pas démarré"));
        return 1;
    }
    // A manual network monitor replaces the platform's, so the tour can switch the app between
    // online and offline. network keeps a plain pointer after ownership moves to Platform.
    auto monitor = std::make_unique<ManualNetworkMonitor>(true);
    ManualNetworkMonitor* network = monitor.get();
    Platform::setNetwork(std::move(monitor));

    QStringList seen;
    int saved = 0;
    bool signInShown = false;
    for (const DemoAccount& account : service.accounts()) {
        // Founders and managers are visited with and without the management flag: their homes differ.
        const bool flagged = account.role == QLatin1String("fondateur") || account.role == QLatin1String("gestionnaire");
        // Flagged roles are named by the login's part before '@', the others by their role. So two
        // accounts sharing a plain role give one visit, while two founder logins give two. --roles
        // filters on the role code.
        const QString name = flagged ? account.login.section(QLatin1Char('@'), 0, 0) : account.role;
        if (seen.contains(name) || (!options.roles.isEmpty() && !options.roles.contains(account.role)))
            continue;
        seen.append(name);
        say(QStringLiteral("%1 (%2)").arg(account.role, account.login));

        AppConfig roleConfig = config;
        roleConfig.positional.clear();
        roleConfig.apiBase = service.apiBase();
        // Each account's client keeps its local data in its own folder under the temporary work
        // folder.
        roleConfig.dataDir = QDir(work.path()).filePath(name);
        AppServices services(roleConfig);
        network->setOnline(true);

        auto* root = new Root(services);
        installWorkspace(*root);
        MainWindow window(root);
        window.resize(options.size);
        window.show();
        root->start();
        // Waits with no time limit for the root to leave Starting.
        while (root->state() == Root::State::Starting)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        // The online and offline sign-in pictures are taken once, for the first account whose root
        // reaches the sign-in state.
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
        // The sign-in is awaited synchronously. A refusal is reported and that account is skipped.
        const auto outcome = QCoro::waitFor(signIn->model().attempt(account.login, options.demoPassword));
        if (!outcome) {
            say(QStringLiteral("  connexion refusée : ") + outcome.error());
            continue;
        }
        // Waits with no time limit for the workspace to open after a successful sign-in.
        while (root->state() != Root::State::Workspace)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A full sync first (joining the one the workspace may have started), so that the views that
        // read the local tables show the demo school.
        const SyncResult synced = QCoro::waitFor(root->services()->sync().triggerSync());
        // A sync that does not end Synced is reported, and the tour goes on with whatever the
        // local tables hold.
        if (synced.status != SyncResult::Status::Synced)
            say(QStringLiteral("  synchronisation : %1 %2").arg(synced.statusText(), synced.message));
        showRefusedExample(*root->services());
        settle(options.settleMs * 2);

        // The online pass also captures the assistant; the offline pass repeats the routes after
        // the network flag is dropped.
        saved += visitRoutes(window, *root, name + QStringLiteral("-online-"), options);
        saved += captureAssistant(window, *root, name + QStringLiteral("-online-"), options);
        network->setOnline(false);
        settle(options.settleMs);
        saved += visitRoutes(window, *root, name + QStringLiteral("-offline-"), options);
        window.close();
    }
    // The update arrives from a reachable service: the sign-in behind the banner must not read offline.
    network->setOnline(true);
    // The banner run starts its own HTTPS service in the same work folder, using a separate
    // database file.
    saved += captureUpdateBanner(config, QDir(work.path()), options);
    say(QStringLiteral("%1 captures écrites dans %2").arg(saved).arg(options.out));
    return saved > 0 ? 0 : 1;
}
