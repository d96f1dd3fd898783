/*
 * Checks the host layer: application identity, parsing of the command line and environment into
 * AppConfig, the rule on plain HTTP API addresses, the per-folder instance lock, the choice of
 * links sent to the system opener, the settings file and the per-run store. Several tests start
 * the built client binary with QProcess and check its exit code and output. Only one of those
 * tests skips when the binary is absent. Each test that changes process environment or global
 * state undoes the change before it finishes.
 */
#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "host/InstanceLock.h"
#include "host/platform/AppPaths.h"
#include "host/platform/OutsideLinks.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class HostCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identity()
    {
        QCOMPARE(AppInfo::applicationVersion(), QStringLiteral("1.2.10"));
        QVERIFY(QString::fromLatin1(AppInfo::userAgent).contains("KorvaneDesktop/1.2.10"));
        QVERIFY(AppPaths::defaultDataDir().endsWith("com.korvane.desktop"));
    }

    void apiBase_data()
    {
        // Rows give the command line, the API base environment value, and the expected base and
        // site root. Trailing slashes are trimmed, the option works with a space or with "=", the
        // environment is used only when the option is absent, and the option wins when both are
        // set. Plain HTTP is accepted for localhost and [::1]. The site root is the scheme, host
        // and port with the path dropped.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("siteRoot");
        QTest::newRow("option with trailing slashes")
            << QStringList{"korvane", "--api-base", "http://127.0.0.1:8080/api/v1//"} << ""
            << "http://127.0.0.1:8080/api/v1" << "http://127.0.0.1:8080";
        QTest::newRow("option with equals sign") << QStringList{"korvane", "--api-base=https://ecole.example/api/v1"}
                                                 << "" << "https://ecole.example/api/v1" << "https://ecole.example";
        QTest::newRow("environment when no option")
            << QStringList{"korvane"} << "https://10.0.0.5/api/v1/" << "https://10.0.0.5/api/v1" << "https://10.0.0.5";
        QTest::newRow("option wins over environment")
            << QStringList{"korvane", "--api-base", "https://a.example/api/v1"} << "http://b.example/api/v1"
            << "https://a.example/api/v1" << "https://a.example";
        QTest::newRow("plain HTTP on loopback by name")
            << QStringList{"korvane", "--api-base", "http://localhost:8000/api/v1"} << ""
            << "http://localhost:8000/api/v1" << "http://localhost:8000";
        QTest::newRow("plain HTTP on IPv6 loopback")
            << QStringList{"korvane", "--api-base", "http://[::1]:8000/api/v1"} << ""
            << "http://[::1]:8000/api/v1" << "http://[::1]:8000";
    }

    void apiBase()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, apiBase);
        QFETCH(QString, siteRoot);
        // The variable is set just before parsing and unset before any QVERIFY can return, so a
        // failing row cannot leak it into the next one. Rows with an empty string set it to empty.
        qputenv("KORVANE_API_BASE", environment.toUtf8());
        auto config = parseAppConfig(arguments);
        qunsetenv("KORVANE_API_BASE");
        QVERIFY(config);
        QCOMPARE(config->apiBase, apiBase);
        QCOMPARE(siteRootOf(config->apiBase), siteRoot);
    }

    // One interface per data folder; a folder left by a copy that ended (or died) opens again.
    void oneRunningCopyPerDataFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        // A heap-allocated lock, so the test can release it early by destroying it.
        auto first = std::make_unique<InstanceLock>();
        QVERIFY(first->tryLock(dir.path()));
        // Taking the lock creates a file named InstanceLock::fileName inside the folder.
        QVERIFY(QFileInfo::exists(QDir(dir.path()).filePath(InstanceLock::fileName())));
        InstanceLock second;
        // A second lock on the same folder fails while the first is held. A lock on another folder
        // is unaffected.
        QVERIFY(!second.tryLock(dir.path()));
        InstanceLock elsewhere;
        QVERIFY(elsewhere.tryLock(other.path()));
        first.reset();
        // Once the first lock is destroyed, the same InstanceLock object that failed earlier can
        // take the folder.
        QVERIFY(second.tryLock(dir.path()));
    }

    void aSecondInterfaceOnTheSameFolderSaysSoAndQuits()
    {
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        QTemporaryDir dir;
        InstanceLock held;
        QVERIFY(held.tryLock(dir.path()));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen platform, so the child can start its interface without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(client, {"--data-dir", dir.path(), "--network", "offline"});
        QVERIFY(second.waitForFinished(30000));
        // With this process holding the lock, the child exits with code 6 and prints
        // alreadyOpenMessage on standard error.
        QCOMPARE(second.exitCode(), 6);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(InstanceLock::alreadyOpenMessage()));
    }

    void dataDirAndCommandArguments()
    {
        QTemporaryDir dir;
        // Recognised options are consumed wherever they appear. "status" and "--json", which the
        // parser does not own, stay in positional in their order.
        auto config = parseAppConfig({"korvane", "status", "--data-dir", dir.path(), "--json", "--network", "offline"});
        QVERIFY(config);
        QCOMPARE(config->dataDir, dir.path());
        QCOMPARE(config->networkMode, QStringLiteral("offline"));
        QCOMPARE(config->positional, (QStringList{"status", "--json"}));
        // Resets the global data-dir override, so no later test points at this temporary folder
        // once it is deleted.
        AppPaths::setDataDirOverride({});
    }

    void badOptionsAreRefused_data()
    {
        // Every row must make parseAppConfig return empty: an unknown network mode, an option
        // missing its value, an address with no scheme, plain HTTP to a non-loopback host, and a
        // host name that only begins with 127.0.0.1.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown network mode") << QStringList{"korvane", "--network", "maybe"};
        QTest::newRow("missing value") << QStringList{"korvane", "--data-dir"};
        QTest::newRow("address without scheme") << QStringList{"korvane", "--api-base", "ecole.example/api/v1"};
        QTest::newRow("plain HTTP to another machine") << QStringList{"korvane", "--api-base", "http://10.0.0.5/api/v1"};
        QTest::newRow("plain HTTP to a name that only looks local")
            << QStringList{"korvane", "--api-base", "http://127.0.0.1.example.com/api/v1"};
    }

    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(!parseAppConfig(arguments));
    }

    // The token and the password never travel in clear: the client itself refuses, whatever built it.
    void plainHttpElsewhereIsRefusedWithItsReason()
    {
        const auto refused = apiBaseRefusal(QStringLiteral("http://ecole.example/api/v1"));
        QVERIFY(refused);
        // The refusal carries a reason that mentions HTTPS.
        QVERIFY2(refused->contains(QStringLiteral("HTTPS")), qPrintable(*refused));
        QVERIFY(!apiBaseRefusal(QStringLiteral("http://127.0.0.2:9/api/v1")));
        QVERIFY(!apiBaseRefusal(QStringLiteral("https://ecole.example/api/v1")));
    }

    void contextFailureExitsWith101()
    {
        QProcess process;
        // An invalid network mode makes the client exit with 101 and name the application context
        // on standard error.
        process.start(KORVANE_CLIENT_BINARY, {"status", "--network", "maybe"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 101);
        QVERIFY(process.readAllStandardError().contains("application context"));
    }

    void helpPrintsTheCommandsWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Help must work as a flag, as -h after another option, or as the help command.
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h after an option") << QStringList{"--network", "offline", "-h"};
        QTest::newRow("help") << QStringList{"help"};
    }
    void helpPrintsTheCommandsWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        // No display at all: the help must not need one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The platform and display variables are removed. Exit code 0 with full output shows that
        // help is printed without a window.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        process.setProcessEnvironment(environment);
        process.start(KORVANE_CLIENT_BINARY, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        // Each listed word must appear somewhere in standard output.
        for (const char* word : {"Utilisation : korvane", "status", "login", "sync", "--data-dir", "--api-base",
                                 "--network", "--help"})
            QVERIFY2(help.contains(QLatin1String(word)), word);
    }

    void statusTellsTheOldestChangeAndTheLastSync()
    {
        QTemporaryDir dir;
        {
            // The database object is scoped, so it is closed before the child process opens the
            // same folder.
            DbService db(dir.path());
            QVERIFY(db.init());
            // One SYNCED and two PENDING rows. The oldest pending row is the attendance entry, not
            // the earlier synced payment.
            QVERIFY(db.execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, "
                               "payload, created_at, status) VALUES ('a', 'payment', 'p1', 'CREATE_PAYMENT', '{}', "
                               "'2026-12-14 08:00:00', 'SYNCED'), ('b', 'attendance', 'p2', 'MARK_ATTENDANCE', '{}', "
                               "'2026-12-14 09:30:00', 'PENDING'), ('c', 'payment', 'p3', 'CREATE_PAYMENT', '{}', "
                               "'2026-12-14 10:00:00', 'PENDING')"));
            QVERIFY(db.execute("INSERT INTO sync_metadata (key, value) VALUES ('last_pull_at', '2026-12-14T07:55:00Z')"));
        }
        QProcess process;
        process.start(KORVANE_CLIENT_BINARY, {"status", "--data-dir", dir.path(), "--network", "offline"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // The count of 2 leaves out the synced row. The text output adds "UTC" to the stored time.
        QVERIFY2(text.contains(QString::fromUtf8("Modifications en attente : 2")), qPrintable(text));
        QVERIFY2(text.contains(QString::fromUtf8(
                     "Plus ancienne modification en attente : 2026-12-14 09:30:00 UTC (attendance / MARK_ATTENDANCE)")),
                 qPrintable(text));
        QVERIFY(text.contains(QString::fromUtf8("Dernière synchronisation réussie : 2026-12-14T07:55:00Z")));

        QProcess json;
        json.start(KORVANE_CLIENT_BINARY, {"status", "--json", "--data-dir", dir.path(), "--network", "offline"});
        QVERIFY(json.waitForFinished(30000));
        const QJsonObject status = QJsonDocument::fromJson(json.readAllStandardOutput()).object();
        // The JSON output gives created_at exactly as stored, with no UTC suffix.
        QCOMPARE(status.value("oldest_pending").toObject().value("created_at").toString(), "2026-12-14 09:30:00");
        QCOMPARE(status.value("last_sync").toString(), "2026-12-14T07:55:00Z");
    }

    void outsideLinks_data()
    {
        // A link goes outside only on a new-window request or a Ctrl- or Shift-click. A plain
        // https link in the same window stays in the application. Alt or Meta keep a link inside
        // even with a new-window request, and file and javascript addresses never go outside.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("newWindow");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("outside");
        QTest::newRow("https in a new window") << "https://korvane.com/confidentialite" << true << 0 << true;
        QTest::newRow("https in the same window") << "https://korvane.com" << false << 0 << false;
        QTest::newRow("ctrl-click on http") << "http://korvane.com" << false << int(Qt::ControlModifier) << true;
        QTest::newRow("shift-click on mailto") << "mailto:direction@ecole.ci" << false << int(Qt::ShiftModifier) << true;
        QTest::newRow("tel in a new window") << "tel:+2250700000000" << true << 0 << true;
        QTest::newRow("alt held") << "https://korvane.com" << true << int(Qt::AltModifier) << false;
        QTest::newRow("meta held") << "https://korvane.com" << true << int(Qt::MetaModifier) << false;
        QTest::newRow("file address") << "file:///C:/Windows/system32/calc.exe" << true << 0 << false;
        QTest::newRow("javascript address") << "javascript:alert(1)" << true << 0 << false;
    }

    void outsideLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, newWindow);
        QFETCH(int, modifiers);
        QFETCH(bool, outside);
        QCOMPARE(OutsideLinks::shouldOpenOutside(QUrl(url), newWindow, Qt::LeftButton,
                                                 Qt::KeyboardModifiers(modifiers)),
                 outside);
        // The middle button never sends a link outside, whatever the address.
        QVERIFY(!OutsideLinks::shouldOpenOutside(QUrl(url), true, Qt::MiddleButton, {}));
    }

    void openerOnlyReceivesOutsideSchemes()
    {
        auto opener = std::make_unique<RecordingLinkOpener>();
        // A raw pointer is kept so the recorder can still be read after ownership moves to
        // Platform.
        RecordingLinkOpener* recorder = opener.get();
        Platform::setLinkOpener(std::move(opener));
        QVERIFY(OutsideLinks::open(QUrl("https://korvane.com/telecharger/windows")));
        // A file address is refused before reaching the opener, so the recorder holds only the
        // https link.
        QVERIFY(!OutsideLinks::open(QUrl("file:///etc/passwd")));
        QCOMPARE(recorder->opened, QList<QUrl>{QUrl("https://korvane.com/telecharger/windows")});
        // Restores the default opener so later code does not use this recorder.
        Platform::setLinkOpener(nullptr);
    }

    void settingsPersistPrivately()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.json");
        {
            // The store is scoped so it is destroyed before being reopened, and the values checked
            // below come from the file.
            SettingsStore settings(file);
            QVERIFY(settings.setValue("orsel_auth_token", "secret-token"));
            QVERIFY(settings.setValue("orsel_device_id", "d1"));
            // The removal is persisted too: the reopened store no longer has the device id.
            QVERIFY(settings.remove("orsel_device_id"));
        }
        SettingsStore reopened(file);
        QCOMPARE(reopened.value("orsel_auth_token"), std::optional<QString>("secret-token"));
        QVERIFY(!reopened.value("orsel_device_id"));
#ifndef Q_OS_WIN
        // Outside Windows, the file carries no group or other read or write permission.
        QCOMPARE(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
#endif
    }

    void unreadableSettingsAreKeptAside()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.json");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ pas du json");
        f.close();
        SettingsStore settings(file);
        // A file that is not valid JSON reads as having no values.
        QVERIFY(!settings.value("orsel_auth_token"));
        QVERIFY(settings.setValue("k", "v"));
        // After the first write, the unreadable content is kept unchanged in a sibling file with
        // the ".corrompu" suffix.
        QCOMPARE(readAll(file + ".corrompu"), QByteArray("{ pas du json"));
    }

    void runStoreIsPerRun()
    {
        // RunStore is a process-wide singleton, and clear removes every value it holds.
        RunStore::instance().setValue("draft", "{}");
        QCOMPARE(RunStore::instance().value("draft"), std::optional<QString>("{}"));
        RunStore::instance().clear();
        QVERIFY(!RunStore::instance().value("draft"));
    }
};

// QTEST_GUILESS_MAIN uses a core application, because no test here builds widgets in this process.
QTEST_GUILESS_MAIN(HostCoreTest)
#include "tst_host_core.moc"
