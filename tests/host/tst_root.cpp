/*
 * Drives Root, the widget that MainWindow wraps, through its start-up states, using a fresh data
 * directory for each test. Each test builds a Fixture, which creates AppServices over a temporary
 * directory, resets process-wide database state and installs an offline network monitor. The test
 * then builds a Root over those services and calls start(). The state leaves Starting later, in
 * the event loop, so tests poll it with QTRY_COMPARE. Whether an auth token is stored in
 * SettingsStore decides whether start-up ends at SignIn or at Workspace.
 */
#include "host/AppConfig.h"
#include "host/platform/Platform.h"
#include "host/MainWindow.h"
#include "host/Root.h"
#include "host/StartupScreen.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "support/TestSupport.h"
#include "support/ScriptedServer.h"
#include "sync/SyncService.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class RootTest final : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Declared before app, so it is destroyed after the services that keep files inside it.
        QTemporaryDir dir;
        std::unique_ptr<AppServices> app;
        // Points into app's SettingsStore and is valid only while app lives.
        SettingsStore* settings = nullptr;

        Fixture()
        {
            AppConfig config;
            config.dataDir = dir.path();
            // Nothing in these tests serves this port, so any request made from a Fixture fails
            // instead of reaching a live service.
            config.apiBase = "http://127.0.0.1:1/api/v1";
            app = std::make_unique<AppServices>(config);
            settings = &app->settings();
            // Runs for every fixture, so no test inherits database state that the process kept
            // from an earlier test.
            DbService::resetProcessState();
            // No network: the connectivity state must not reach for the service here.
            Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
        }
    };

private Q_SLOTS:
    void windowHasItsIdentity()
    {
        Fixture f;
        MainWindow window(new Root(*f.app));
        // Checks the window's fixed identity: object name, title, initial size and minimum size.
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvane"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(1024, 640));
    }

    void firstStartShowsStartupThenSignIn()
    {
        Fixture f;
        Root root(*f.app);
        root.resize(1280, 800);
        root.show();
        // start() returns while the state is still Starting and the startup screen is shown; the
        // move onward happens later in the event loop.
        root.start();
        QCOMPARE(root.state(), Root::State::Starting);
        auto* startup = root.findChild<StartupScreen*>();
        QVERIFY(startup);
        QCOMPARE(startup->findChild<QLabel*>("startupText")->text(), QStringLiteral("Votre connexion va se faire bientôt..."));
        // No token is stored, so start-up ends at SignIn, and by then the database file exists in
        // the data directory and is open.
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        QVERIFY(root.databaseError().isEmpty());
        QVERIFY(QFile::exists(f.dir.filePath("offline.db")));
        QVERIFY(root.db()->isOpen());
    }

    void storedTokenOpensTheWorkspace()
    {
        Fixture f;
        // The token is stored before Root is built, so start() ends in Workspace instead of
        // SignIn.
        f.settings->setValue("orsel_auth_token", "t0k3n");
        Root root(*f.app);
        root.start();
        QTRY_COMPARE(root.state(), Root::State::Workspace);
    }

    void brokenDatabaseStillReachesTheWorkspaceWithItsError()
    {
        Fixture f;
        QFile file(f.dir.filePath("offline.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not a readable SQLite file, so opening the database fails during
        // start-up.
        file.write(QByteArray(4096, 'x'));
        file.close();
        f.settings->setValue("orsel_auth_token", "t0k3n");
        Root root(*f.app);
        // Registered before start() so that the critical log emitted by the failed open is
        // expected; if that log never appears, the test fails.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Impossible d'initialiser SQLite :"));
        root.start();
        // A failed database does not block start-up: Workspace is still reached, and the failure
        // is exposed through databaseError().
        QTRY_COMPARE(root.state(), Root::State::Workspace);
        QVERIFY(!root.databaseError().isEmpty());
        QCOMPARE(root.db()->select("SELECT 1").error().message, QStringLiteral("Database not initialized"));
        // The unreadable file is left byte for byte as written, neither replaced nor emptied.
        QCOMPARE(readAll(f.dir.filePath("offline.db")), QByteArray(4096, 'x'));
    }

    void signOutAndSignInDoNotRestart()
    {
        Fixture f;
        f.settings->setValue("orsel_auth_token", "t0k3n");
        Root root(*f.app);
        root.start();
        QTRY_COMPARE(root.state(), Root::State::Workspace);
        DbService* db = root.db();
        // The spy is created only after Workspace is reached, so it counts only the changes caused
        // by signOut and signedIn.
        QSignalSpy states(&root, &Root::stateChanged);
        root.signOut();
        QVERIFY(!f.settings->value("orsel_auth_token"));
        root.signedIn();
        // Exactly two synchronous changes with no Starting in between, and the same DbService
        // pointer afterwards, show that neither call restarts the interface or reopens the
        // database.
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(0).at(0).value<Root::State>(), Root::State::SignIn);
        QCOMPARE(states.at(1).at(0).value<Root::State>(), Root::State::Workspace);
        QCOMPARE(root.db(), db);
    }

    void aSessionOpenedOnlineSyncsAtOnce()
    {
        QTemporaryDir dir;
        DbService::resetProcessState();
        // Built by hand instead of with Fixture, because apiBase must point at the ScriptedServer
        // that answers the sync push and pull.
        Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
        ScriptedServer server;
        server.answer("POST", "/api/v1/desktop/sync/push", {200, R"({"mutation_results":{}})"});
        server.answer("GET", "/api/v1/desktop/sync/pull", {200, R"({"data":{}})"});
        AppConfig config;
        config.dataDir = dir.path();
        config.apiBase = server.apiBase();
        AppServices app(config);
        Root root(app);
        root.start();
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        // Offline sign-in: nothing is sent.
        app.settings().setValue("orsel_auth_token", "t0k3n");
        // The monitor is still offline, so signing in starts no sync and sends no pull.
        root.signedIn();
        QVERIFY(!root.services()->sync().isSyncing());
        QCOMPARE(server.receivedFor("/api/v1/desktop/sync/pull").size(), 0);

        root.signOut();
        // The cast holds only because the monitor installed above is a ManualNetworkMonitor. Any
        // sync started by going online is waited out before the baseline pull count is read.
        static_cast<ManualNetworkMonitor&>(Platform::network()).setOnline(true);
        QTRY_VERIFY(!root.services()->sync().isSyncing());
        const auto pullsBefore = server.receivedFor("/api/v1/desktop/sync/pull").size();
        app.settings().setValue("orsel_auth_token", "t0k3n");
        root.signedIn();
        // Online, signedIn() starts a sync at once, and that sync sends exactly one more pull.
        QVERIFY(root.services()->sync().isSyncing());
        QTRY_COMPARE(server.receivedFor("/api/v1/desktop/sync/pull").size(), pullsBefore + 1);
        QTRY_VERIFY(!root.services()->sync().isSyncing());
    }

    void restartRunsTheStartupAgain()
    {
        Fixture f;
        Root root(*f.app);
        root.start();
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        // restartInterface() switches back to Starting synchronously, then runs the whole start-up
        // again and reopens the database.
        root.restartInterface();
        QCOMPARE(root.state(), Root::State::Starting);
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        QVERIFY(root.db()->isOpen());
    }
};

QTEST_MAIN(RootTest)
#include "tst_root.moc"
