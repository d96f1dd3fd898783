/*
 * Runs the real client binary as a child process against a locally started service, feeds the
 * password on standard input, then reads back the settings file the client wrote. The service is
 * started once for the whole test case. Each test function gets a new empty data directory from
 * init, so tokens and local secrets never carry over between tests. Checks cover the exit code,
 * standard output, the last standard-error line and what was stored.
 */
#include "support/ServiceProcess.h"

#include "session/Session.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// `korvane login` end to end: the real client binary against the stand-in service.
class LoginCommandTest final : public QObject
{
    Q_OBJECT

private:
    // Outcome of one client run; an empty Run, with exitCode -1 and empty texts, means the process
    // never started.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    ServiceProcess m_service;
    std::unique_ptr<QTemporaryDir> m_dataDir;

    // Prepends the data-directory, service-URL and network options to args, so every run uses the
    // current temporary directory and the test service. Closing the write channel lets a client
    // reading standard input see end of input. A run still going after 120000 ms (two minutes) is
    // killed.
    Run korvane(const QStringList& args, const QByteArray& input, const QString& network = "online")
    {
        QProcess process;
        process.start(QStringLiteral(KORVANE_CLIENT_BINARY), QStringList{"--data-dir", m_dataDir->path(), "--api-base",
                                                                         m_service.baseUrl(), "--network", network} +
                                                                 args);
        if (!process.waitForStarted())
            return {};
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            process.kill();
        // The message is the last line of the error stream; diagnostics may come before it.
        const QStringList errLines =
            QString::fromUtf8(process.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
        // A crash or a kill reports -1 rather than an exit code. With an empty error stream, split
        // yields one empty element, so last() gives an empty string.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(), errLines.last().trimmed()};
    }

    // Opens the file anew on each call so it reflects whatever the latest client run wrote.
    SettingsStore settings() const { return SettingsStore(m_dataDir->filePath(SettingsStore::defaultFileName())); }

    // The trailing newline ends the line the client reads from standard input.
    QByteArray passwordLine() const { return m_service.demoPassword().toUtf8() + '\n'; }

private Q_SLOTS:
    // The service's output becomes the failure message if it cannot start.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    // Replacing the pointer destroys the previous directory, which QTemporaryDir removes by
    // default.
    void init() { m_dataDir = std::make_unique<QTemporaryDir>(); }

    void onlineSignInStoresTheSession()
    {
        const Run run = korvane({"login", "--login", "comptable@demo.korvane.ci", "--password-stdin"}, passwordLine());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const SettingsStore stored = settings();
        const QString token = stored.text(Session::tokenKey());
        QVERIFY(!token.isEmpty());
        // The stored token is the one the service accepts, for the device that signed in.
        const ServiceReply me = m_service.send("GET", "/api/v1/me", {},
                                               {{"Authorization", "Bearer " + token.toUtf8()},
                                                {"X-Device-ID", stored.text("orsel_device_id").toUtf8()},
                                                {"Accept", "application/json"}});
        QCOMPARE(me.status, 200);
        const QJsonObject account = me.object().value("data").toObject();
        // With no prenom, trimming leaves just the nom, without a leading space.
        const QString expected =
            QStringLiteral("%1 %2").arg(account.value("prenom").toString(), account.value("nom").toString()).trimmed();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(run.out, expected);

        const auto user = currentUser(stored);
        QVERIFY(user);
        QCOMPARE(user->role(), QStringLiteral("comptable"));
        QCOMPARE(user->displayName(), expected);
        // The identifier here has a leading space and different case, so the check expects
        // verifyLocalSecret to normalise it.
        QVERIFY(Session::verifyLocalSecret(stored, " Comptable@Demo.korvane.ci", m_service.demoPassword()));

        // Later, without network, the same account unlocks the stored session.
        const Run offline =
            korvane({"login", "--login", "comptable@demo.korvane.ci", "--password-stdin"}, passwordLine(), "offline");
        QCOMPARE(offline.exitCode, 0);
        QCOMPARE(offline.out, expected);
        // An offline unlock must keep the token from the online sign-in unchanged.
        QCOMPARE(settings().text(Session::tokenKey()), token);

        const Run wrong =
            korvane({"login", "--login", "comptable@demo.korvane.ci", "--password-stdin"}, "pas-le-bon\n", "offline");
        // An offline refusal gives a local message, unlike the service's message in
        // refusedSignInStoresNothing.
        QCOMPARE(wrong.exitCode, 1);
        QCOMPARE(wrong.err, QStringLiteral("Identifiant ou mot de passe incorrect."));
    }

    void refusedSignInStoresNothing()
    {
        const Run run = korvane({"login", "--login", "comptable@demo.korvane.ci", "--password-stdin"}, "faux\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("Erreur de connexion : Identifiants incorrects."));
        QCOMPARE(run.out, QString());
        const SettingsStore stored = settings();
        // Leaving nothing behind means a later offline login falls into the no-cached-profile
        // case.
        QVERIFY(!Session::hasToken(stored));
        QVERIFY(!Session::hasLocalSecret(stored));
    }

    void offlineWithoutCacheIsRefused()
    {
        // The directory is fresh from init, so no profile is cached.
        const Run run =
            korvane({"login", "--login", "comptable@demo.korvane.ci", "--password-stdin"}, passwordLine(), "offline");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err,
                 QStringLiteral("Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter."));
    }

    void passwordIsNeverTakenFromTheCommandLine()
    {
        const Run run =
            korvane({"login", "--login", "comptable@demo.korvane.ci", "--password", m_service.demoPassword()}, {});
        // Exit code 2 rejects the --password option, and no token may be written.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!Session::hasToken(settings()));
    }
};

QTEST_GUILESS_MAIN(LoginCommandTest)
#include "tst_login_command.moc"
