// Self-update end to end against the real korvane-service over HTTPS: its release endpoint, its
// demo packages signed with its own minisign keys, and a client that trusts its test certificate.
#include "UpdateFixtures.h"
#include "support/ServiceProcess.h"

#include "host/platform/Installer.h"
#include "host/platform/LinkOpener.h"
#include "host/platform/Platform.h"
#include "host/update/MinisignVerifier.h"
#include "host/update/UpdateBanner.h"
#include "host/update/UpdateBannerModel.h"
#include "host/update/Updater.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Stage = UpdateBannerModel::Stage;

namespace {
// Blocks until the coroutine task completes and hands back its result, so the test slots can stay
// ordinary synchronous functions while they drive the coroutine-based updater and banner model.
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Returns the whole file, or an empty array when it cannot be opened. A missing installed file
// therefore shows up as a byte mismatch in QCOMPARE rather than as an error here.
QByteArray readAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the version in place of %1 in the demo package file name under the packages folder. Tests
// compare this path with the url the endpoint returns, and fetch it directly to get the reference
// bytes.
QString packagePath(const QString& version)
{
    return QStringLiteral("/telecharger/paquets/korvane-desktop-%1-demo-setup.exe").arg(version);
}

// A snapshot taken at each changed signal of the model: the stage and the download percentage at
// that moment.
struct Shown
{
    Stage stage;
    int percent;
};

// One client run: the update client and the banner's model, recording every state it shows.
struct ClientRun : UpdateClient
{
    // Held by pointer because it can only be built in the constructor body, once the UpdateClient
    // base exists and its updater can be passed by reference.
    std::unique_ptr<UpdateBannerModel> model;
    QList<Shown> shown;

    // The client asks the site root plus UpdaterSettings::endpointPath(). The default running
    // version 1.2.10 is below the 1.3.0 the service is started with, so a default run is offered
    // an update.
    ClientRun(const QString& siteRoot, const QString& publicKey, const QString& currentVersion = "1.2.10")
        : UpdateClient(siteRoot + UpdaterSettings::endpointPath(), publicKey, currentVersion)
    {
        model = std::make_unique<UpdateBannerModel>(*updater, siteRoot);
        // Every emission is appended with no deduplication, so tests see each state in order,
        // repeats included. The lambda captures this, which holds because the model is a member
        // and dies with the run.
        QObject::connect(model.get(), &UpdateBannerModel::changed, [this] {
            shown.append({model->stage(), model->percent()});
        });
    }

    // Returns only when the model's whole run has finished, so shown then holds every state the
    // banner reached.
    void run() { await(model->run()); }
};
} // namespace

// A single service process is started in initTestCase and shared by every slot. The offer is
// server state that outlives a slot, so each slot that depends on it first sets the offer it
// needs.
class UpdateServiceTest final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestCertificate> m_certificate;
    ServiceProcess m_service;
    // The release public key reported by the admin route. It is handed to every client so that
    // clients verify against the key the service announces.
    QString m_publicKey;

    // Sends the offer object to the admin release route through ServiceProcess::admin. The tests
    // expect 200 when an offer is accepted and 422 when it is refused.
    ServiceReply setOffer(const QJsonObject& offer) const
    {
        return m_service.admin(QStringLiteral("/__admin/release"), offer);
    }

    // Calls the public updater endpoint with target, architecture and running version as path
    // segments and no token. The tests expect 200 with a JSON answer when an update is offered,
    // 204 when none is, and 422 for a malformed version.
    ServiceReply endpoint(const QString& target, const QString& arch, const QString& current) const
    {
        return m_service.send("GET", QStringLiteral("/api/v1/desktop/updater/%1/%2/%3").arg(target, arch, current));
    }

private Q_SLOTS:
    // The certificate must be trusted in this process before any HTTPS request from a client. The
    // service is started with a release so that an offer exists before the first slot runs.
    void initTestCase()
    {
        m_certificate = std::make_unique<TestCertificate>();
        QVERIFY(m_certificate->isValid());
        m_certificate->trustInThisProcess();
        QVERIFY(m_service.start({"--tls-cert", m_certificate->certPath(), "--tls-key", m_certificate->keyPath(),
                                 "--release-version", "1.3.0", "--release-notes", "Bulletins plus rapides"}));
        // The scheme check and the listening line together confirm that TLS was really enabled and
        // the service did not come up over plain HTTP.
        QCOMPARE(m_service.scheme(), QStringLiteral("https"));
        QVERIFY(m_service.output().contains(
            QStringLiteral("korvane-service listening on https://127.0.0.1:%1").arg(m_service.port())));

        // The offer of the command line, and the demo key exactly as a client configures it.
        const ServiceReply release = m_service.send("GET", "/__admin/release");
        QCOMPARE(release.status, 200);
        QCOMPARE(release.object().value("version").toString(), QStringLiteral("1.3.0"));
        QCOMPARE(release.object().value("notes").toString(), QStringLiteral("Bulletins plus rapides"));
        QCOMPARE(release.object().value("signer").toString(), QStringLiteral("demo"));
        // Kept for all later slots. The parse check below shows that the key is in the form a
        // client accepts.
        m_publicKey = release.object().value("public_key").toString();
        QCOMPARE(m_publicKey.size(), 152);
        QVERIFY(MinisignVerifier::parsePublicKey(m_publicKey));
        // The key printed at startup must be the same one the admin route reports.
        QVERIFY(m_service.output().contains("Clé publique des mises à jour : " + m_publicKey));
    }

    void endpointOffersTheSignedPackage()
    {
        // Resets the offer, since an earlier slot may have changed the signer or withdrawn the
        // offer.
        QCOMPARE(setOffer({{"version", "1.3.0"}, {"notes", "Bulletins plus rapides"}}).status, 200);
        // No token: the updater asks before any sign-in.
        const ServiceReply reply = endpoint("windows", "x86_64", "1.2.10");
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        QCOMPARE(answer.value("version").toString(), QStringLiteral("1.3.0"));
        QCOMPARE(answer.value("notes").toString(), QStringLiteral("Bulletins plus rapides"));
        const QDateTime published = QDateTime::fromString(answer.value("pub_date").toString(), Qt::ISODate);
        QVERIFY(published.isValid());
        // The date must not only parse; it must also carry an explicit UTC designation.
        QCOMPARE(published.timeSpec(), Qt::UTC);
        const QJsonObject platforms = answer.value("platforms").toObject();
        const QJsonObject windows = platforms.value("windows-x86_64").toObject();
        QCOMPARE(windows.value("url").toString(), m_service.siteRoot() + packagePath("1.3.0"));
        // The entry for the host's own target and architecture must be the same object as the
        // windows one, so clients on this host get the same package.
        QCOMPARE(platforms.value(UpdaterSettings::currentTarget() + "-" + UpdaterSettings::currentArch()).toObject(),
                 windows);

        // The package carries its size, says what it is, and its signature holds under the demo key.
        const ServiceReply package = m_service.send("GET", packagePath("1.3.0"));
        QCOMPARE(package.status, 200);
        // Larger than 1 MiB, so the download spans several reads; the progress test relies on
        // that.
        QVERIFY(package.body.size() > 1024 * 1024);
        QCOMPARE(package.header("Content-Length"), QByteArray::number(package.body.size()));
        QVERIFY(package.body.startsWith("KORVANE DESKTOP 1.3.0"));
        const auto key = MinisignVerifier::parsePublicKey(m_publicKey);
        const auto signature = MinisignVerifier::parseSignature(windows.value("signature").toString());
        QVERIFY(key && signature);
        QVERIFY(MinisignVerifier(*key).verify(package.body, *signature));
        // Appending a single byte must break the signature, showing that verify covers the whole
        // body.
        QVERIFY(!MinisignVerifier(*key).verify(package.body + "!", *signature));

        // An unknown platform gets 204, nothing offered; a running version that is not semantic
        // gets 422.
        QCOMPARE(endpoint("plan9", "mips", "1.2.10").status, 204);
        QCOMPARE(endpoint("windows", "x86_64", "pas-une-version").status, 422);
    }

    // Each row is a file name under the packages folder that must not be served. The last row
    // writes the slash as %2F so that decoding would point at the database beside the folder.
    void onlyOfferedPackagesAreServed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("version never offered") << "korvane-desktop-9.9.9-demo-setup.exe";
        QTest::newRow("the demo secret key beside the packages") << "demo.key";
        QTest::newRow("a signature file") << "korvane-desktop-1.3.0-demo-setup.exe.minisig";
        QTest::newRow("the state file, through an encoded parent folder") << "..%2Fkorvane-service.db";
    }

    void onlyOfferedPackagesAreServed()
    {
        QFETCH(QString, name);
        QCOMPARE(setOffer({{"version", "1.3.0"}}).status, 200);
        const ServiceReply reply = m_service.send("GET", "/telecharger/paquets/" + name);
        QCOMPARE(reply.status, 404);
        // Even the 404 body must contain neither an SQLite header nor secret key text.
        QVERIFY(!reply.body.contains("SQLite format"));
        QVERIFY(!reply.body.contains("secret key"));
    }

    void offeredUpdateIsDownloadedVerifiedInstalledAndRestarted()
    {
        QCOMPARE(setOffer({{"version", "1.3.0"}, {"notes", "Bulletins plus rapides"}}).status, 200);
        ClientRun client(m_service.siteRoot(), m_publicKey);
        client.run();

        // The minimum is Downloading at 0, at least one later download step, Installing and
        // Restarting.
        QVERIFY(client.shown.size() >= 4);
        QCOMPARE(client.shown.first().stage, Stage::Downloading);
        QCOMPARE(client.shown.first().percent, 0);
        // Download percentages must never decrease, and last ends at the final download
        // percentage.
        int last = 0;
        QList<int> percents;
        for (const Shown& s : std::as_const(client.shown)) {
            if (s.stage != Stage::Downloading)
                continue;
            QVERIFY(s.percent >= last);
            last = s.percent;
            // Only distinct non-zero values are counted, so repeated emissions at one percentage
            // do not inflate the count.
            if (s.percent > 0 && !percents.contains(s.percent))
                percents << s.percent;
        }
        // A 1.5 MiB package arrives in several chunks: the banner moves through several percentages.
        QVERIFY2(percents.size() >= 2, qPrintable(QString::number(percents.size())));
        QCOMPARE(last, 100);
        // Installing is second to last and Restarting is last, so nothing is shown after the
        // restart request.
        QCOMPARE(client.shown.at(client.shown.size() - 2).stage, Stage::Installing);
        QCOMPARE(client.shown.last().stage, Stage::Restarting);
        QCOMPARE(client.model->version(), QStringLiteral("1.3.0"));
        QCOMPARE(client.model->notes(), QStringLiteral("Bulletins plus rapides"));

        // Exactly one file is handed to the installer, it must match the served package byte for
        // byte, and exactly one restart is requested.
        QCOMPARE(client.installer->installed.size(), 1);
        QCOMPARE(readAllOf(client.installer->installed.first()), m_service.send("GET", packagePath("1.3.0")).body);
        QCOMPARE(client.installer->restarts, 1);
    }

    void packageSignedWithAnotherKeyFailsWithTheManualDownload()
    {
        // With signer "autre" the package is signed with a key other than the announced one, so
        // the client's verification against m_publicKey must fail.
        const ServiceReply offered = setOffer({{"version", "1.3.0"}, {"signer", "autre"}});
        QCOMPARE(offered.status, 200);
        // The offer changes its signer, never the key clients are told to trust.
        QCOMPARE(offered.object().value("public_key").toString(), m_publicKey);
        ClientRun client(m_service.siteRoot(), m_publicKey);
        // The expected critical message must be received or the test fails; declaring it also
        // keeps it from being printed as an unexpected message.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^\\[Update\\] Échec de la mise à jour silencieuse : .+"));
        client.run();
        QCOMPARE(client.model->stage(), Stage::Failed);
        QVERIFY(client.installer->installed.isEmpty());
        QCOMPARE(client.installer->restarts, 0);

        // A banner attached after the failure must be visible, show the offered version in its
        // title, and show the manual download button.
        UpdateBanner banner;
        banner.attach(client.model.get());
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.findChild<QLabel*>("updateTitle")->text(), QStringLiteral("Mise à jour disponible (v1.3.0)"));
        auto* button = banner.findChild<QPushButton*>("updateManualButton");
        QVERIFY(button && !button->isHidden());
        QCOMPARE(button->text(), QStringLiteral("Télécharger manuellement"));
        // The click must open exactly one link, the site root plus /telecharger/windows, recorded
        // by the client's link opener.
        button->click();
        QCOMPARE(client.links->opened, QList<QUrl>{QUrl(m_service.siteRoot() + "/telecharger/windows")});
    }

    void offers_data()
    {
        // Columns: the offered version, the version the client runs, whether the package is sent
        // without a Content-Length, and whether an install is expected.
        QTest::addColumn<QJsonValue>("version"); // null: the offer is withdrawn
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("installed");
        QTest::newRow("same version: no banner") << QJsonValue("1.2.10") << "1.2.10" << false << false;
        QTest::newRow("lower version: no banner") << QJsonValue("1.2.9") << "1.2.10" << false << false;
        QTest::newRow("no release: no banner") << QJsonValue(QJsonValue::Null) << "1.2.10" << false << false;
        QTest::newRow("pre-release above the running version")
            << QJsonValue("1.3.0-beta.1") << "1.2.10" << false << true;
        // 1.3.0-beta.1 ranks below 1.3.0, so a client already on 1.3.0 is offered nothing.
        QTest::newRow("pre-release below its own release") << QJsonValue("1.3.0-beta.1") << "1.3.0" << false << false;
        // Both ends order versions with their own code: numbers by value, never as text.
        QTest::newRow("minor 10 above minor 9") << QJsonValue("1.10.0") << "1.9.3" << false << true;
        QTest::newRow("rc.10 above rc.9") << QJsonValue("1.3.0-rc.10") << "1.3.0-rc.9" << false << true;
        // Everything after + is ignored, so 1.2.10+win equals the running 1.2.10 and nothing is
        // offered.
        QTest::newRow("build metadata does not count") << QJsonValue("1.2.10+win") << "1.2.10" << false << false;
        QTest::newRow("package without size: no percentage") << QJsonValue("1.3.0") << "1.2.10" << true << true;
    }

    void offers()
    {
        QFETCH(QJsonValue, version);
        QFETCH(QString, running);
        QFETCH(bool, chunked);
        QFETCH(bool, installed);
        // chunked is sent in every row, so a chunked offer from an earlier row never carries over.
        QCOMPARE(setOffer({{"version", version}, {"chunked", chunked}}).status, 200);
        // The endpoint's verdict must agree with the client's: 200 exactly when the row expects an
        // install, otherwise 204.
        QCOMPARE(endpoint("windows", "x86_64", running).status, installed ? 200 : 204);

        ClientRun client(m_service.siteRoot(), m_publicKey, running);
        client.run();
        // When nothing is offered, the model must emit no change at all and stay Idle.
        if (!installed) {
            QVERIFY(client.shown.isEmpty());
            QCOMPARE(client.model->stage(), Stage::Idle);
            QVERIFY(client.installer->installed.isEmpty());
            return;
        }
        QCOMPARE(client.model->stage(), Stage::Restarting);
        QCOMPARE(client.model->version(), version.toString());
        QCOMPARE(client.installer->installed.size(), 1);
        const ServiceReply package = m_service.send("GET", packagePath(version.toString()));
        QCOMPARE(readAllOf(client.installer->installed.first()), package.body);
        // The Content-Length header is missing exactly in the chunked row.
        QCOMPARE(package.header("Content-Length").isEmpty(), chunked);
        // Without a size no percentage can be computed, so every Downloading state of the chunked
        // row must stay at 0.
        for (const Shown& s : std::as_const(client.shown)) {
            if (s.stage == Stage::Downloading && chunked)
                QCOMPARE(s.percent, 0);
        }
        QCOMPARE(client.shown.at(client.shown.size() - 2).stage, Stage::Installing);
        // The Installing state reports 100 in every installing row, including the chunked one
        // whose download states all stayed at 0.
        QCOMPARE(client.shown.at(client.shown.size() - 2).percent, 100);
    }

    void releaseSwitchRefusesBadOffers_data()
    {
        QTest::addColumn<QJsonObject>("offer");
        QTest::newRow("not a semantic version") << QJsonObject{{"version", "1.3"}};
        QTest::newRow("a path in the version") << QJsonObject{{"version", "../../1.3.0"}};
        QTest::newRow("unknown signer") << QJsonObject{{"version", "1.3.0"}, {"signer", "pirate"}};
        QTest::newRow("chunked not a boolean") << QJsonObject{{"version", "1.3.0"}, {"chunked", "oui"}};
    }

    void releaseSwitchRefusesBadOffers()
    {
        QFETCH(QJsonObject, offer);
        // A valid offer is set first so the check after the refusal can show it is still in force.
        QCOMPARE(setOffer({{"version", "1.3.0"}}).status, 200);
        const ServiceReply refused = setOffer(offer);
        QCOMPARE(refused.status, 422);
        QVERIFY(!refused.object().value("message").toString().isEmpty());
        // The offer in force is untouched; DELETE withdraws it.
        QCOMPARE(endpoint("windows", "x86_64", "1.2.10").status, 200);
        // After DELETE the same request gets 204: the offer is withdrawn.
        QCOMPARE(m_service.send("DELETE", "/__admin/release").status, 200);
        QCOMPARE(endpoint("windows", "x86_64", "1.2.10").status, 204);
    }

    void plainHttpStandInIsRefusedByTheClient()
    {
        // A separate service started without TLS options, so it listens over http; m_service is
        // left untouched.
        ServiceProcess plain;
        QVERIFY(plain.start({"--release-version", "1.3.0"}));
        QCOMPARE(plain.scheme(), QStringLiteral("http"));
        // The stand-in still answers over plain HTTP; the client is the one that refuses.
        const ServiceReply reply = plain.send("GET", "/api/v1/desktop/updater/windows/x86_64/1.2.10");
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.object()
                    .value("platforms")
                    .toObject()
                    .value("windows-x86_64")
                    .toObject()
                    .value("url")
                    .toString()
                    .startsWith(plain.siteRoot() + "/telecharger/paquets/"));

        const QString key = plain.send("GET", "/__admin/release").object().value("public_key").toString();
        ClientRun client(plain.siteRoot(), key);
        // The client's check must report no update even though the server answered 200 with a
        // package url.
        QVERIFY(!await(client.updater->check()));
        client.run();
        // A full run over http must show nothing, stay Idle and install nothing.
        QVERIFY(client.shown.isEmpty());
        QCOMPARE(client.model->stage(), Stage::Idle);
        QVERIFY(client.installer->installed.isEmpty());
    }

    void startOptionsAreChecked_data()
    {
        QTest::addColumn<QStringList>("arguments"); // CERT, KEY and JUNK stand for files made here
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The rows expect exit code 2 for options that go together but come alone, an unreadable
        // file, a non-semantic version or notes without a release, and exit code 1 for a file that
        // is not a usable certificate.
        QTest::newRow("certificate without its key") << QStringList{"--tls-cert", "CERT"} << 2 << "vont ensemble";
        QTest::newRow("key without its certificate") << QStringList{"--tls-key", "KEY"} << 2 << "vont ensemble";
        QTest::newRow("certificate file missing")
            << QStringList{"--tls-cert", "/nulle/part/cert.pem", "--tls-key", "KEY"} << 2 << "Fichier illisible";
        QTest::newRow("not a certificate")
            << QStringList{"--tls-cert", "JUNK", "--tls-key", "KEY"} << 1 << "Certificat ou clé TLS inutilisable";
        QTest::newRow("release version not semantic")
            << QStringList{"--release-version", "1.3"} << 2 << "Version invalide";
        QTest::newRow("notes without a release") << QStringList{"--release-notes", "x"} << 2 << "--release-version";
    }

    void startOptionsAreChecked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The temporary directory holds both the junk file and the database, and is removed at the
        // end of the slot.
        QTemporaryDir dir;
        const QString junk = dir.filePath("junk.pem");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pas un certificat\n");
        file.close();
        // The anchored patterns replace only arguments that are exactly CERT, KEY or JUNK, never
        // arguments that merely contain those letters.
        arguments.replaceInStrings(QRegularExpression("^CERT$"), m_certificate->certPath());
        arguments.replaceInStrings(QRegularExpression("^KEY$"), m_certificate->keyPath());
        arguments.replaceInStrings(QRegularExpression("^JUNK$"), junk);
        QProcess process;
        // Port 0 and a database in the temporary directory keep this process apart from
        // m_service's port and data.
        process.start(ServiceProcess::binary(),
                      arguments + QStringList{"--port", "0", "--data", dir.filePath("service.db")});
        // The process must exit on its own within 60 seconds; a service that started listening
        // would not exit, and the test would fail here.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY(!QString::fromUtf8(process.readAllStandardOutput()).contains("listening on"));
    }

    void withoutMinisignOnlyAnAskedReleaseStopsTheStart()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PATH is reduced to an empty directory so that minisign cannot be found; the rest of the
        // environment is kept.
        environment.insert("PATH", dir.path()); // no minisign to be found
        const QStringList common{"--port", "0", "--data", dir.filePath("service.db")};

        QProcess withRelease;
        withRelease.setProcessEnvironment(environment);
        // With a release asked for, the missing tool stops the start with exit code 1.
        withRelease.start(ServiceProcess::binary(), common + QStringList{"--release-version", "1.3.0"});
        QVERIFY(withRelease.waitForFinished(60000));
        QCOMPARE(withRelease.exitCode(), 1);
        const QString errors = QString::fromUtf8(withRelease.readAllStandardError());
        QVERIFY2(errors.contains("minisign est introuvable"), qPrintable(errors));

        QProcess withoutRelease;
        withoutRelease.setProcessEnvironment(environment);
        withoutRelease.start(ServiceProcess::binary(), common);
        QByteArray output;
        QDeadlineTimer deadline(60000);
        // Reads output until the listening line appears, the process exits, or 60 seconds pass,
        // polling in 200 ms steps.
        while (!output.contains("listening on") && !deadline.hasExpired() &&
               withoutRelease.state() != QProcess::NotRunning) {
            withoutRelease.waitForReadyRead(200);
            output += withoutRelease.readAllStandardOutput();
        }
        // The service would otherwise keep running; waiting for it to finish keeps it from
        // outliving the slot and its temporary directory.
        withoutRelease.terminate();
        QVERIFY(withoutRelease.waitForFinished(10000));
        // Without a release it still starts, over plain http, and only warns that updates are
        // unavailable.
        QVERIFY2(output.contains("korvane-service listening on http://"), output.constData());
        QVERIFY(QString::fromUtf8(output).contains("Mises à jour indisponibles : l'outil minisign est introuvable"));
    }
};

QTEST_MAIN(UpdateServiceTest)
#include "tst_update_service.moc"
