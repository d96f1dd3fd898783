/*
 * Entry point with three outcomes: print the help, run a named command without a window, or open
 * the main window. The command line is parsed into an AppConfig on a helper thread with a larger
 * stack, and a parse error exits with 101. A first positional argument that is neither a known
 * command nor an option exits with 2. If the instance lock on the data folder cannot be taken, the
 * program exits with 6. When an environment variable is set, a probe prints "first-frame" on the
 * first paint of the ready view and quits half a second later.
 */
#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "host/AppServices.h"
#include "host/HeadlessCommands.h"
#include "host/InstanceLock.h"
#include "host/Logging.h"
#include "host/MainWindow.h"
#include "host/Root.h"
#include "host/update/SystemInstaller.h"
#include "host/update/UpdateBanner.h"
#include "host/platform/DesktopLinkOpener.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "ui/Theme.h"
#include "workspace/ScreenshotTour.h"
#include "workspace/WorkspaceSetup.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {
// For the start-up benchmark: report the first painted frame of the ready state, then leave.
class FirstFrameProbe final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_reported keeps the output to one line and schedules only one quit, even though paints
        // keep arriving during the 500 ms before the quit.
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(500, qApp, &QCoreApplication::quit);
        }
        // The filter never consumes the event, so the watched view still paints normally.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

void setIdentity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::identifier));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppInfo::version));
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::companyName));
}

int runHeadless(int argc, char** argv, const AppConfig& config, const HeadlessCommands::Command& command)
{
    QCoreApplication app(argc, argv);
    setIdentity();
    // The automatic monitor is created on first use, so commands that never ask pay nothing.
    if (config.networkMode != QLatin1String("auto"))
        Platform::setNetwork(Platform::networkMonitorFor(config.networkMode));
    // mid(1) drops the command name, so for positional arguments [cmd, x, y] the command receives
    // [x, y].
    return command(config, config.positional.mid(1));
}

int runWindow(int argc, char** argv, const AppConfig& config)
{
    QApplication app(argc, argv);
    setIdentity();
    QApplication::setApplicationDisplayName(QString::fromLatin1(AppInfo::windowTitle));
    Theme::apply(app);

    InstanceLock lock;
    // The lock object lives on this stack frame, so it stays held until the event loop returns.
    if (!lock.tryLock(config.dataDir)) {
        std::fprintf(stderr, "%s\n", qPrintable(InstanceLock::alreadyOpenMessage()));
        // Nobody could answer a dialog on a screen-less platform.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            Dialogs::instance().notice(nullptr, InstanceLock::alreadyOpenMessage());
        return 6;
    }
    // Unlike the headless path, a monitor is installed here for every mode, including the system
    // monitor for "auto".
    Platform::setNetwork(Platform::networkMonitorFor(config.networkMode));
    Platform::setLinkOpener(std::make_unique<DesktopLinkOpener>());
    Platform::setInstaller(std::make_unique<SystemInstaller>());

    AppServices services(config);
    auto* root = new Root(services);
    installWorkspace(*root);
    installUpdateBanner(*root);
    MainWindow window(root);
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_FIRST_FRAME")) {
        auto* probe = new FirstFrameProbe(root);
        // The probe is attached to whichever view is current once the root leaves Starting; an
        // early state with no current view attaches nothing.
        QObject::connect(root, &Root::stateChanged, probe, [root, probe](Root::State state) {
            if (state != Root::State::Starting && root->currentView())
                root->currentView()->installEventFilter(probe);
        });
    }
    window.show();
    root->start();
    return app.exec();
}
} // namespace

int main(int argc, char** argv)
{
    Logging::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The help needs no context, no window and no database.
    if (HeadlessCommands::asksForHelp(arguments)) {
        std::fputs(HeadlessCommands::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // The application context is built on a thread with a known 8 MiB stack: the main thread's
    // stack on Windows is only 1 MiB.
    std::expected<AppConfig, QString> config = std::unexpected(QString());
    bool ran = false;
    // The lambda captures locals by reference; this stays valid because wait() returns before they
    // go out of scope. ran stays false only if the body never ran, which is taken as the sign that
    // the thread could not be created.
    QThread* startup = QThread::create([&] {
        ran = true;
        config = parseAppConfig(arguments);
    });
    // The stack size must be set before start() for it to apply to the new thread.
    startup->setStackSize(8u * 1024u * 1024u);
    startup->start();
    startup->wait();
    delete startup;
    if (!ran)
        qFatal("unable to create thread with 8MiB stack");
    if (!config) {
        std::fprintf(stderr, "error while building the application context: %s\n", qPrintable(config.error()));
        return 101;
    }

    if (ScreenshotTour::isTourCommand(*config))
        return ScreenshotTour::run(argc, argv, *config);
    // A known command runs headless. An unknown word not starting with '-' is rejected with 2. An
    // argument starting with '-' falls through to the window.
    if (!config->positional.isEmpty()) {
        if (auto command = HeadlessCommands::find(config->positional.first()))
            return runHeadless(argc, argv, *config, *command);
        if (config->positional.first().startsWith(QLatin1Char('-')) == false) {
            std::fprintf(stderr, "commande inconnue : %s\n", qPrintable(config->positional.first()));
            return 2;
        }
    }
    return runWindow(argc, argv, *config);
}
