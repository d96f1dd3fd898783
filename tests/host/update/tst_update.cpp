/*
 * Tests the self-update path piece by piece and then end to end. The pieces are semantic version
 * ordering and parsing, minisign key and signature parsing and verification, reading a release
 * answer, endpoint and file-name building, and the banner model's progress arithmetic and manual
 * page. Full runs of UpdateBannerModel then go over HTTPS against ReleaseServer. initTestCase
 * creates one certificate, one server and two tool-made key pairs that every test shares, and each
 * test reconfigures the server with setRelease and setPackage before running. Fixture points an
 * Updater at that server with recording platform hooks, and coroutine results are waited for
 * synchronously through await.
 */
#include "UpdateFixtures.h"

#include "host/AppConfig.h"
#include "host/Root.h"
#include "host/platform/Platform.h"
#include "host/update/MinisignVerifier.h"
#include "host/update/SemanticVersion.h"
#include "host/update/SystemInstaller.h"
#include "host/update/UpdateBanner.h"
#include "host/update/UpdateBannerModel.h"
#include "host/update/Updater.h"
#include "store/DbService.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Stage = UpdateBannerModel::Stage;

namespace {
template <typename T> T await(QCoro::Task<T> task)
{
    // Runs an event loop until the task ends, so network replies and signals are still delivered
    // while the test waits.
    return QCoro::waitFor(std::move(task));
}

QByteArray packageBytes(int size = 200'000)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) % 251);
    return data;
}

QByteArray releaseJson(const QString& version, const QString& url, const QByteArray& signatureFile,
                       const QString& notes = QStringLiteral("Nouvelles fonctions"), const QString& platformKey = {})
{
    // The signature file travels in base64, as release answers carry it.
    QJsonObject entry{{"url", url}, {"signature", QString::fromLatin1(signatureFile.toBase64())}};
    QJsonObject platforms;
    platforms.insert(platformKey.isEmpty() ? QStringLiteral("windows-x86_64") : platformKey, entry);
    // The Root-driven tests run with this machine's own platform key.
    platforms.insert(UpdaterSettings::currentTarget() + "-" + UpdaterSettings::currentArch(), entry);
    QJsonObject answer{{"version", version}, {"pub_date", "2026-12-01T10:00:00Z"}, {"platforms", platforms}};
    // Only a null notes argument leaves the field out; an empty string is still sent as empty
    // notes.
    if (!notes.isNull())
        answer.insert("notes", notes);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// -1, 0 or 1 (kept outside the test class: its parser does not read the three-way operator).
int orderOf(const SemanticVersion& a, const SemanticVersion& b)
{
    const auto c = a <=> b;
    // Turns the three-way result into -1, 0 or 1, so it compares directly with the int column of
    // the test rows.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// One stage change as the banner showed it.
struct Shown
{
    Stage stage;
    int percent;
    QString title;
    QString progress;
};
} // namespace

class UpdateTest final : public QObject
{
    Q_OBJECT

    struct Fixture : UpdateClient
    {
        // An empty endpoint means the server's site root followed by the endpoint template path.
        // The running version keeps UpdateClient's default of 1.2.10.
        Fixture(const ReleaseServer& server, const QString& publicKey, const QString& endpoint = {})
            : UpdateClient(endpoint.isEmpty() ? server.siteRoot() + UpdaterSettings::endpointPath() : endpoint,
                           publicKey)
        {
        }
    };

    // Built once in initTestCase and shared by every test, which each reconfigure the server
    // before use.
    std::unique_ptr<TestCertificate> m_certificate;
    std::unique_ptr<ReleaseServer> m_server;
    std::unique_ptr<ToolKeyPair> m_releaseKey;
    std::unique_ptr<ToolKeyPair> m_otherKey;

    // Runs the banner to its end and returns every state it showed.
    static QList<Shown> runBanner(UpdateBannerModel& model)
    {
        QList<Shown> shown;
        QObject::connect(&model, &UpdateBannerModel::changed, [&] {
            // A snapshot is taken at each changed signal, so the list holds the whole sequence the
            // banner showed and not only the final state.
            shown.append({model.stage(), model.percent(), model.title(), model.progressText()});
        });
        // run() ends only after the whole flow is over: check, download, verification, install and
        // restart.
        await(model.run());
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificate = std::make_unique<TestCertificate>();
        // A failure in initTestCase skips every test function, which would all need the tools, the
        // certificate and the server.
        QVERIFY(m_certificate->isValid());
        // The certificate is trusted before any client connects, since only later connections pick
        // up the new default.
        m_certificate->trustInThisProcess();
        m_server = std::make_unique<ReleaseServer>(*m_certificate);
        QVERIFY(m_server->isListening());
        m_releaseKey = std::make_unique<ToolKeyPair>();
        m_otherKey = std::make_unique<ToolKeyPair>();
        QVERIFY(m_releaseKey->isValid());
        QVERIFY(m_otherKey->isValid());
    }

    // --- semantic versions -----------------------------------------------------------------

    void semverOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("patch counts as a number: 1.2.10 > 1.2.9") << "1.2.10"
                                                                  << "1.2.9" << 1;
        QTest::newRow("minor beats patch: 1.3.0 > 1.2.10") << "1.3.0"
                                                           << "1.2.10" << 1;
        QTest::newRow("major beats minor: 2.0.0 > 1.99.99") << "2.0.0"
                                                            << "1.99.99" << 1;
        QTest::newRow("same version is equal") << "1.2.10"
                                               << "1.2.10" << 0;
        QTest::newRow("build metadata is ignored") << "1.2.10+build.7"
                                                   << "1.2.10" << 0;
        QTest::newRow("pre-release below its release") << "1.3.0-rc.1"
                                                       << "1.3.0" << -1;
        QTest::newRow("pre-release above the previous release") << "1.3.0-alpha"
                                                                << "1.2.10" << 1;
        QTest::newRow("alpha < alpha.1") << "1.0.0-alpha"
                                         << "1.0.0-alpha.1" << -1;
        QTest::newRow("numeric below alphanumeric: alpha.1 < alpha.beta") << "1.0.0-alpha.1"
                                                                          << "1.0.0-alpha.beta" << -1;
        QTest::newRow("alpha.beta < beta") << "1.0.0-alpha.beta"
                                           << "1.0.0-beta" << -1;
        QTest::newRow("beta < beta.2") << "1.0.0-beta"
                                       << "1.0.0-beta.2" << -1;
        QTest::newRow("numbers compare as numbers: beta.2 < beta.11") << "1.0.0-beta.2"
                                                                      << "1.0.0-beta.11" << -1;
        QTest::newRow("beta.11 < rc.1") << "1.0.0-beta.11"
                                        << "1.0.0-rc.1" << -1;
        QTest::newRow("ASCII order: RC < rc") << "1.0.0-RC"
                                              << "1.0.0-rc" << -1;
        QTest::newRow("leading v accepted") << "v1.3.0"
                                            << "1.3.0" << 0;
        // Both numbers exceed the 64-bit unsigned maximum, yet the row expects the 20-digit one to
        // order below the 21-digit one.
        QTest::newRow("huge numeric identifiers") << "1.0.0-99999999999999999999"
                                                  << "1.0.0-100000000000000000000" << -1;
    }

    void semverOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const auto a = SemanticVersion::parse(left);
        const auto b = SemanticVersion::parse(right);
        QVERIFY(a && b);
        // Both directions are checked, so each row also proves the ordering is antisymmetric; for
        // equal rows, -0 is 0.
        QCOMPARE(orderOf(*a, *b), order);
        QCOMPARE(orderOf(*b, *a), -order);
    }

    void semverRejects_data()
    {
        // Each row must fail to parse: a wrong part count, leading zeros, empty identifiers,
        // non-numeric parts or empty input.
        QTest::addColumn<QString>("text");
        QTest::newRow("two parts") << "1.2";
        QTest::newRow("four parts") << "1.2.3.4";
        QTest::newRow("leading zero") << "01.2.3";
        QTest::newRow("leading zero in numeric pre-release") << "1.2.3-01";
        QTest::newRow("empty pre-release") << "1.2.3-";
        QTest::newRow("empty pre-release identifier") << "1.2.3-alpha..1";
        QTest::newRow("empty build") << "1.2.3+";
        QTest::newRow("letters") << "a.b.c";
        QTest::newRow("empty") << "";
    }

    void semverRejects()
    {
        QFETCH(QString, text);
        QVERIFY(!SemanticVersion::parse(text));
    }

    // --- minisign ----------------------------------------------------------------------------

    void publicKeyForms()
    {
        const QString configured = m_releaseKey->configuredKey();
        QCOMPARE(configured.size(), 152);
        const auto fromFile = MinisignVerifier::parsePublicKey(configured);
        QVERIFY2(fromFile, qPrintable(fromFile.error()));
        // The 56-character key line is the base64 of 42 bytes (2 for the algorithm, 8 for the
        // identifier, 32 for the key). Both accepted forms must give the same key and identifier.
        QCOMPARE(m_releaseKey->keyLine().size(), 56);
        const auto fromLine = MinisignVerifier::parsePublicKey(m_releaseKey->keyLine());
        QVERIFY(fromLine);
        QCOMPARE(fromLine->key, fromFile->key);
        QCOMPARE(fromLine->keyId, fromFile->keyId);

        // An empty string, text that is not base64, and base64 of unrelated text are all refused.
        QVERIFY(!MinisignVerifier::parsePublicKey(""));
        QVERIFY(!MinisignVerifier::parsePublicKey("not base64 !!"));
        QVERIFY(!MinisignVerifier::parsePublicKey(QString::fromLatin1(QByteArray("hello world").toBase64())));
    }

    void toolSignatures_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QByteArray>("algorithm");
        QTest::newRow("legacy: Ed signs the file") << true << QByteArray("Ed");
        QTest::newRow("default: ED signs its BLAKE2b-512 digest") << false << QByteArray("ED");
    }

    void toolSignatures()
    {
        QFETCH(bool, legacy);
        QFETCH(QByteArray, algorithm);
        const QByteArray data = packageBytes(70'000);
        // legacy chooses between signing the file itself and signing its digest; the trusted
        // comment is ToolKeyPair's default.
        const QByteArray signatureFile = m_releaseKey->sign(data, legacy);
        QVERIFY(!signatureFile.isEmpty());

        // Release answers carry the signature file in base64; the plain file text is read too.
        const auto signature = MinisignVerifier::parseSignature(QString::fromLatin1(signatureFile.toBase64()));
        QVERIFY2(signature, qPrintable(signature.error()));
        QCOMPARE(signature->algorithm, algorithm);
        // The plain signature file text, not encoded, must parse as well.
        QVERIFY(MinisignVerifier::parseSignature(QString::fromUtf8(signatureFile)));

        const MinisignVerifier verifier(*MinisignVerifier::parsePublicKey(m_releaseKey->configuredKey()));
        QVERIFY(verifier.verify(data, *signature));
        QTemporaryDir dir;
        QFile file(dir.filePath("pkg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // verifyFile reads the package from disk and must accept it just as the in-memory check
        // does.
        QVERIFY(verifier.verifyFile(file.fileName(), *signature));

        QByteArray tampered = data;
        // Flipping one bit of one byte inside the 70000 bytes must break the file signature.
        tampered[12345] = char(tampered[12345] ^ 1);
        const auto refused = verifier.verify(tampered, *signature);
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("signature invalide pour ce paquet"));

        auto forged = *signature;
        // The file signature is still valid here, so the refusal names the trusted comment, whose
        // global signature no longer matches.
        forged.trustedComment = "timestamp:0\tfile:autre.exe";
        QCOMPARE(verifier.verify(data, forged).error(), QStringLiteral("commentaire de confiance falsifié"));

        const MinisignVerifier otherVerifier(*MinisignVerifier::parsePublicKey(m_otherKey->configuredKey()));
        const auto otherKey = otherVerifier.verify(data, *signature);
        QVERIFY(!otherKey);
        // Only the message prefix is fixed; the rest of the text is not checked here.
        QVERIFY2(otherKey.error().startsWith("signature faite avec une autre clé"), qPrintable(otherKey.error()));
    }

    void handBuiltSignatures_data()
    {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::newRow("Ed") << QByteArray("Ed");
        QTest::newRow("ED") << QByteArray("ED");
    }

    void handBuiltSignatures()
    {
        QFETCH(QByteArray, algorithm);
        // libsodium makes signatures the tool cannot make, such as a second secret key under an
        // existing key identifier.
        SodiumKeyPair signer;
        const QByteArray data = "paquet de test\n" + packageBytes(5000);
        const QByteArray signatureFile = signer.sign(data, algorithm);
        const MinisignVerifier verifier(*MinisignVerifier::parsePublicKey(signer.configuredKey()));
        const auto signature = MinisignVerifier::parseSignature(QString::fromLatin1(signatureFile.toBase64()));
        QVERIFY2(signature, qPrintable(signature.error()));
        QVERIFY(verifier.verify(data, *signature));

        // The same key identifier on another secret key: the identifier matches, the signature does not.
        SodiumKeyPair impostor(signer.keyId());
        // The plain signature text is parsed here, without the base64 wrapper.
        const auto forged = MinisignVerifier::parseSignature(QString::fromLatin1(impostor.sign(data, algorithm)));
        QVERIFY(forged);
        // The identifier matches, so verification reaches the signature itself and reports it
        // invalid instead of reporting another key.
        QCOMPARE(verifier.verify(data, *forged).error(), QStringLiteral("signature invalide pour ce paquet"));

        // A valid file signature whose trusted comment was re-signed by someone else.
        auto mixed = *signature;
        // Only the global signature is swapped; the file signature and the trusted comment stay
        // genuine.
        mixed.globalSignature = forged->globalSignature;
        QCOMPARE(verifier.verify(data, mixed).error(), QStringLiteral("commentaire de confiance falsifié"));
    }

    void unreadableSignatures_data()
    {
        QTest::addColumn<QString>("text");
        SodiumKeyPair signer;
        const QByteArray good = signer.sign("x", "ED");
        const QList<QByteArray> lines = good.split('\n');
        QTest::newRow("missing") << QString();
        QTest::newRow("not base64") << "§§ pas une signature §§";
        QTest::newRow("base64 of something else") << QString::fromLatin1(QByteArray("bonjour").toBase64());
        QByteArray shortLine = good;
        // 40 base64 characters decode to 30 bytes, far short of the 74 that the algorithm,
        // identifier and 64-byte signature need.
        shortLine.replace(lines.at(1), lines.at(1).left(40));
        QTest::newRow("truncated signature line") << QString::fromLatin1(shortLine.toBase64());
        // Keeps only the first two lines, dropping the trusted comment and the global signature.
        QByteArray noTrusted = lines.at(0) + "\n" + lines.at(1) + "\n";
        QTest::newRow("no trusted comment") << QString::fromLatin1(noTrusted.toBase64());
        QByteArray unknown = good;
        const QByteArray raw = QByteArray::fromBase64(lines.at(1));
        // Only the first two bytes, the algorithm, are replaced; the identifier and the signature
        // are kept.
        unknown.replace(lines.at(1), ("Xy" + raw.mid(2)).toBase64());
        QTest::newRow("unknown algorithm") << QString::fromLatin1(unknown.toBase64());
    }

    void unreadableSignatures()
    {
        QFETCH(QString, text);
        QVERIFY(!MinisignVerifier::parseSignature(text));
    }

    // --- release answers -----------------------------------------------------------------------

    void readRelease_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome"); // "none", "error", or the package url
        const QString sig = QString::fromLatin1(QByteArray("sig").toBase64());
        auto release = [&](const QString& version, const QJsonObject& platforms) {
            return QJsonDocument(QJsonObject{{"version", version}, {"platforms", platforms}}).toJson();
        };
        const QJsonObject entry{{"url", "https://h/a.exe"}, {"signature", sig}};
        QTest::newRow("exact platform key") << release("1.3.0", {{"windows-x86_64", entry}}) << "https://h/a.exe";
        // A platform key followed by an installer-kind suffix still matches this machine.
        QTest::newRow("installer kind suffix")
            << release("1.3.0", {{"windows-x86_64-msi", QJsonObject{{"url", "https://h/b.msi"}}}}) << "https://h/b.msi";
        // QJsonObject keeps keys sorted, so the msi entry comes first; the setup package must
        // still win.
        QTest::newRow("setup preferred over msi")
            << release("1.3.0", {{"windows-x86_64-msi", QJsonObject{{"url", "https://h/b.msi"}}},
                                 {"windows-x86_64-nsis", QJsonObject{{"url", "https://h/c.exe"}}}})
            << "https://h/c.exe";
        // Without a platforms object, a top-level url serves as the single entry.
        QTest::newRow("top-level url for a single platform")
            << QJsonDocument(QJsonObject{{"version", "1.3.0"}, {"url", "https://h/d.exe"}, {"signature", sig}}).toJson()
            << "https://h/d.exe";
        // A newer version with no entry for this machine is an error, not an empty result.
        QTest::newRow("no entry for this machine") << release("1.3.0", {{"darwin-aarch64", entry}}) << "error";
        QTest::newRow("same version: nothing offered") << release("1.2.10", {{"windows-x86_64", entry}}) << "none";
        QTest::newRow("lower version: nothing offered") << release("1.2.9", {{"windows-x86_64", entry}}) << "none";
        // 1.2.10-rc.1 orders below 1.2.10, so it is not newer than the running version.
        QTest::newRow("pre-release of the running version: nothing")
            << release("1.2.10-rc.1", {{"windows-x86_64", entry}}) << "none";
        QTest::newRow("pre-release of a newer version is offered")
            << release("1.3.0-beta.2", {{"windows-x86_64", entry}}) << "https://h/a.exe";
        QTest::newRow("version unreadable") << release("1.3", {{"windows-x86_64", entry}}) << "error";
    }

    void readRelease()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        UpdaterSettings settings;
        settings.target = "windows";
        settings.arch = "x86_64";
        settings.currentVersion = "1.2.10";
        // The outer result fails on an error; an inner value left empty means nothing newer to
        // offer.
        const auto read = Updater::readRelease(QJsonDocument::fromJson(answer).object(), settings);
        if (outcome == "error") {
            QVERIFY(!read);
            return;
        }
        QVERIFY2(read, qPrintable(read ? QString() : read.error()));
        if (outcome == "none") {
            QVERIFY(!read->has_value());
            return;
        }
        QVERIFY(read->has_value());
        QCOMPARE((*read)->url, outcome);
        // The offered update carries the running version it was read against.
        QCOMPARE((*read)->currentVersion, QStringLiteral("1.2.10"));
    }

    void endpointAndFileNames()
    {
        UpdaterSettings settings;
        settings.endpoint = "https://ecole.example/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}";
        settings.target = "windows";
        settings.arch = "x86_64";
        settings.currentVersion = "1.2.10";
        // The three placeholders are replaced by the settings' target, arch and current version.
        QCOMPARE(settings.resolvedEndpoint(),
                 QStringLiteral("https://ecole.example/api/v1/desktop/updater/windows/x86_64/1.2.10"));
        AppConfig config;
        config.apiBase = "https://app.korvane.com/api/v1";
        // fromConfig appends the updater path template to the configured API base.
        QCOMPARE(
            UpdaterSettings::fromConfig(config).endpoint,
            QStringLiteral("https://app.korvane.com/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}"));
        // Outside input never chooses where the package is written.
        QCOMPARE(Updater::packageFileName(QUrl("https://h/x/..%2F..%2Fevil.exe")), QStringLiteral("evil.exe"));
        QCOMPARE(Updater::packageFileName(QUrl("https://h/dl/Korvane_1.3.0_x64-setup.exe")),
                 QStringLiteral("Korvane_1.3.0_x64-setup.exe"));
        // A URL with no file name falls back to a fixed name.
        QCOMPARE(Updater::packageFileName(QUrl("https://h/")), QStringLiteral("korvane-update"));
    }

    // --- banner state ----------------------------------------------------------------------------

    void progressAccounting_data()
    {
        QTest::addColumn<QList<qint64>>(
            "events"); // -1 Started without size, -2 Finished, >=1000000 Started(size-1000000), else chunk
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        // The percentage is received bytes over size, rounded: 100 of 400 gives 25, 100 of 300
        // gives 33.3 and so 33, 1 of 200 gives 0.5 and so 1, and 160 of 100 is capped at 100.
        QTest::newRow("started, nothing yet")
            << QList<qint64>{1000000 + 400} << 0 << "Téléchargement et installation… ";
        QTest::newRow("quarter") << QList<qint64>{1000000 + 400, 100} << 25 << "Téléchargement et installation… 25%";
        QTest::newRow("rounded to nearest")
            << QList<qint64>{1000000 + 300, 100} << 33 << "Téléchargement et installation… 33%";
        QTest::newRow("rounds half up") << QList<qint64>{1000000 + 200, 1} << 1 << "Téléchargement et installation… 1%";
        QTest::newRow("capped at 100") << QList<qint64>{1000000 + 100, 80, 80} << 100
                                       << "Téléchargement et installation… 100%";
        // With no size, the percentage stays 0 and the text carries no number, whatever arrives.
        QTest::newRow("unknown size: no percentage")
            << QList<qint64>{-1, 5000, 5000} << 0 << "Téléchargement et installation… ";
        // Finished switches to installing at 100 %, even when the size was never known.
        QTest::newRow("finished: installing at 100") << QList<qint64>{-1, 5000, -2} << 100 << "Installation en cours…";
    }

    void progressAccounting()
    {
        QFETCH(QList<qint64>, events);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QNetworkAccessManager network;
        Updater updater(UpdaterSettings{}, network);
        UpdateBannerModel model(updater, "https://h");
        OfferedUpdate update;
        update.version = "1.3.0";
        // offer() moves straight to Downloading without any check; with no notes on the update,
        // the default text is shown.
        model.offer(update);
        QCOMPARE(model.stage(), Stage::Downloading);
        QCOMPARE(model.notes(), QStringLiteral("Améliorations de performance et corrections"));
        for (qint64 e : events) {
            if (e == -1)
                model.applyEvent({UpdateEvent::Kind::Started, std::nullopt, 0});
            else if (e == -2)
                model.applyEvent({UpdateEvent::Kind::Finished, std::nullopt, 0});
            else if (e >= 1000000)
                model.applyEvent({UpdateEvent::Kind::Started, e - 1000000, 0});
            else
                model.applyEvent({UpdateEvent::Kind::Progress, std::nullopt, e});
        }
        QCOMPARE(model.percent(), percent);
        QCOMPARE(model.progressText(), text);
        // The title carries the offered version.
        QCOMPARE(model.title(), QStringLiteral("Mise à jour automatique (v1.3.0)"));
    }

    void manualDownloadPage_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("page");
        // An explicit platform wins over the user agent: this row sends a Macintosh agent yet gets
        // the Windows page.
        QTest::newRow("windows") << "windows"
                                 << "Mozilla/5.0 (Macintosh)"
                                 << "/telecharger/windows";
        QTest::newRow("macos") << "macos"
                               << ""
                               << "/telecharger/mac";
        QTest::newRow("letter case ignored") << "MACOS"
                                             << ""
                                             << "/telecharger/mac";
        QTest::newRow("ipad") << "iPadOS"
                              << ""
                              << "/telecharger/mac";
        QTest::newRow("empty platform: the user agent decides") << ""
                                                                << "Mozilla/5.0 (Macintosh)"
                                                                << "/telecharger/mac";
        QTest::newRow("empty platform, other agent") << ""
                                                     << "Mozilla/5.0 (Windows NT 10.0)"
                                                     << "/telecharger/windows";
        // Any other platform name leads to the Windows page.
        QTest::newRow("linux") << "debian"
                               << ""
                               << "/telecharger/windows";
    }

    void manualDownloadPage()
    {
        QFETCH(QString, platform);
        QFETCH(QString, userAgent);
        QFETCH(QString, page);
        QCOMPARE(UpdateBannerModel::manualDownloadUrl("https://ecole.example", platform, userAgent),
                 "https://ecole.example" + page);
    }

    // --- end to end over HTTPS -------------------------------------------------------------------

    void offeredUpdateIsDownloadedVerifiedInstalledAndRestarted_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("legacy");
        // The two rows together cover both download modes and both signature algorithms.
        QTest::newRow("size known, prehashed signature") << false << false;
        QTest::newRow("size unknown, legacy signature") << true << true;
    }

    void offeredUpdateIsDownloadedVerifiedInstalledAndRestarted()
    {
        QFETCH(bool, chunked);
        QFETCH(bool, legacy);
        Fixture f(*m_server, m_releaseKey->configuredKey());
        const QByteArray package = packageBytes();
        m_server->setPackage(package, chunked);
        // The release offers 1.3.0, newer than the client's 1.2.10.
        m_server->setRelease(200, releaseJson("1.3.0", m_server->packageUrl(), m_releaseKey->sign(package, legacy)));

        UpdateBannerModel model(*f.updater, m_server->siteRoot());
        const QList<Shown> shown = runBanner(model);
        // The Updater filled the endpoint template with windows, x86_64 and the running version.
        QCOMPARE(m_server->lastEndpointPath(), QStringLiteral("/api/v1/desktop/updater/windows/x86_64/1.2.10"));

        // At least one Downloading, one Installing and one Restarting state must have been shown.
        QVERIFY(shown.size() >= 3);
        QCOMPARE(shown.first().stage, Stage::Downloading);
        QCOMPARE(shown.first().percent, 0);
        QCOMPARE(shown.first().title, QStringLiteral("Mise à jour automatique (v1.3.0)"));
        QCOMPARE(shown.first().progress, QStringLiteral("Téléchargement et installation… "));
        int last = 0;
        for (const Shown& s : shown) {
            if (s.stage != Stage::Downloading)
                continue;
            // The percentage never decreases across the Downloading states.
            QVERIFY(s.percent >= last);
            last = s.percent;
            // A chunked answer has no size, so no percentage ever appears; with a known size, the
            // text always matches the percentage.
            if (chunked)
                QCOMPARE(s.progress, QStringLiteral("Téléchargement et installation… "));
            else if (s.percent > 0)
                QCOMPARE(s.progress, QStringLiteral("Téléchargement et installation… %1%").arg(s.percent));
        }
        // However the chunks fell, a known size ends the download at 100 %; an unknown one shows none.
        QCOMPARE(last, chunked ? 0 : 100);
        // Installing is the state just before the last one, and Restarting the very last.
        QCOMPARE(shown.at(shown.size() - 2).stage, Stage::Installing);
        QCOMPARE(shown.at(shown.size() - 2).percent, 100);
        QCOMPARE(shown.at(shown.size() - 2).progress, QStringLiteral("Installation en cours…"));
        QCOMPARE(shown.last().stage, Stage::Restarting);
        QCOMPARE(shown.last().progress, QStringLiteral("Redémarrage de l'application…"));
        QCOMPARE(model.notes(), QStringLiteral("Nouvelles fonctions"));

        // Exactly one install, of a file inside the download folder with the served bytes,
        // followed by one restart.
        QCOMPARE(f.installer->installed.size(), 1);
        QCOMPARE(readAllOf(f.installer->installed.first()), package);
        QVERIFY(f.installer->installed.first().startsWith(f.downloads.path()));
        QCOMPARE(f.installer->restarts, 1);
    }

    void failuresEndInFailedWithTheManualButton_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("package signed with another key") << "other key";
        QTest::newRow("package tampered after signing") << "tampered";
        QTest::newRow("trusted comment tampered") << "comment";
        QTest::newRow("signature missing") << "missing";
        QTest::newRow("package address not HTTPS") << "http";
        QTest::newRow("installer cannot start") << "installer";
        QTest::newRow("package not found") << "404";
    }

    void failuresEndInFailedWithTheManualButton()
    {
        QFETCH(QString, failure);
        Fixture f(*m_server, m_releaseKey->configuredKey());
        const QByteArray package = packageBytes(50'000);
        // The tampered row serves the package with one extra byte while the signature covers the
        // original.
        m_server->setPackage(failure == "tampered" ? package + "!" : package, false);
        QByteArray signature = (failure == "other key" ? m_otherKey : m_releaseKey)->sign(package, false);
        if (failure == "comment")
            signature.replace("trusted comment: korvane test", "trusted comment: korvane TEST");
        if (failure == "missing")
            signature.clear();
        QString url = m_server->packageUrl();
        if (failure == "http")
            url.replace("https://", "http://");
        if (failure == "404")
            url = m_server->siteRoot() + "/absent/korvane.exe";
        if (failure == "installer")
            f.installer->failWith = "Accès refusé";
        m_server->setRelease(200, releaseJson("1.3.0", url, signature));

        UpdateBannerModel model(*f.updater, m_server->siteRoot());
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^\\[Update\\] Échec de la mise à jour silencieuse : .+"));
        runBanner(model);
        QCOMPARE(model.stage(), Stage::Failed);
        // On failure, the title changes from the automatic wording to the available-update
        // wording.
        QCOMPARE(model.title(), QStringLiteral("Mise à jour disponible (v1.3.0)"));
        QCOMPARE(f.installer->installed.size(), failure == "installer" ? 1 : 0);
        QCOMPARE(f.installer->restarts, 0);
        // A refused package is not left behind in the download folder.
        if (failure != "installer")
            QCOMPARE(QDir(f.downloads.path()).entryList(QDir::Files), QStringList());

        UpdateBanner banner;
        // The banner is attached after the failure and must show it right away.
        banner.attach(&model);
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.findChild<QLabel*>("updateTitle")->text(), QStringLiteral("Mise à jour disponible (v1.3.0)"));
        QCOMPARE(banner.findChild<QLabel*>("updateNotes")->text(), QStringLiteral("Nouvelles fonctions"));
        QVERIFY(!banner.findChild<QLabel*>("updateFailure")->isHidden());
        QCOMPARE(banner.findChild<QLabel*>("updateFailure")->text(),
                 QStringLiteral("L'installation automatique a échoué. Téléchargez et installez manuellement."));
        auto* button = banner.findChild<QPushButton*>("updateManualButton");
        QVERIFY(!button->isHidden());
        QCOMPARE(button->text(), QStringLiteral("Télécharger manuellement"));
        button->click();
        // The click opens the model's manual page once, through the recording link opener.
        QCOMPARE(f.links->opened, QList<QUrl>{QUrl(model.manualDownloadUrl())});
        QCOMPARE(model.manualDownloadUrl(), m_server->siteRoot() + "/telecharger/windows");
    }

    void nothingOffered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("insecureEndpoint");
        QTest::addColumn<bool>("checkSucceeds");
        // The signature is never checked, since none of these rows leads to a download.
        const QByteArray sig = "x";
        QTest::newRow("204: no banner") << 204 << QByteArray() << false << true;
        QTest::newRow("same version 1.2.10: no banner")
            << 200 << releaseJson("1.2.10", "https://h/a.exe", sig) << false << true;
        QTest::newRow("lower version 1.2.9: no banner")
            << 200 << releaseJson("1.2.9", "https://h/a.exe", sig) << false << true;
        // Malformed answers, server errors and missing entries fail the check but show nothing.
        QTest::newRow("malformed answer: silent") << 200 << QByteArray("{pas du json") << false << false;
        QTest::newRow("server error: silent") << 500 << QByteArray("{}") << false << false;
        QTest::newRow("no entry for this machine: silent")
            << 200
            << QJsonDocument(
                   QJsonObject{{"version", "1.3.0"},
                               {"platforms", QJsonObject{{"plan9-mips", QJsonObject{{"url", "https://h/a"}}}}}})
                   .toJson()
            << false << false;
        QTest::newRow("insecure endpoint: the check fails")
            << 200 << releaseJson("1.3.0", "https://h/a.exe", sig) << true << false;
    }

    void nothingOffered()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, insecureEndpoint);
        QFETCH(bool, checkSucceeds);
        QString endpoint;
        if (insecureEndpoint)
            endpoint = QString(m_server->siteRoot() + UpdaterSettings::endpointPath()).replace("https://", "http://");
        Fixture f(*m_server, m_releaseKey->configuredKey(), endpoint);
        m_server->setRelease(status, body);

        UpdateBannerModel model(*f.updater, m_server->siteRoot());
        UpdateBanner banner;
        banner.attach(&model);
        const QList<Shown> shown = runBanner(model);
        // No changed signal at all: the model stays Idle and the banner stays hidden.
        QVERIFY(shown.isEmpty());
        QCOMPARE(model.stage(), Stage::Idle);
        QVERIFY(banner.isHidden());
        QVERIFY(f.installer->installed.isEmpty());
        // A direct check never yields an offer; checkSucceeds tells an error apart from an empty
        // answer.
        const auto checked = await(f.updater->check());
        QVERIFY(!checked || !checked->has_value());
        QCOMPARE(bool(checked), checkSucceeds);
    }

    void emptyNotesShowTheDefaultText()
    {
        Fixture f(*m_server, m_releaseKey->configuredKey());
        const QByteArray package = packageBytes(1000);
        m_server->setPackage(package, false);
        // Empty notes fall back to the default text, and the update still runs through to the
        // restart.
        m_server->setRelease(200, releaseJson("1.3.0", m_server->packageUrl(), m_releaseKey->sign(package, false), ""));
        UpdateBannerModel model(*f.updater, m_server->siteRoot());
        runBanner(model);
        QCOMPARE(model.notes(), QStringLiteral("Améliorations de performance et corrections"));
        QCOMPARE(model.stage(), Stage::Restarting);
    }

    void oneUpdatePerRunAndNoKeyNoCheck()
    {
        Fixture f(*m_server, m_releaseKey->configuredKey());
        const QByteArray package = packageBytes(1000);
        m_server->setPackage(package, false);
        m_server->setRelease(200, releaseJson("1.3.0", m_server->packageUrl(), m_releaseKey->sign(package, false)));
        UpdateBannerModel first(*f.updater, m_server->siteRoot());
        runBanner(first);
        QCOMPARE(f.installer->installed.size(), 1);
        // An interface restart in the same run builds a new banner state: it handles nothing more.
        UpdateBannerModel second(*f.updater, m_server->siteRoot());
        // A second model in the same run emits nothing, because the run state is kept until
        // resetRunState is called.
        QVERIFY(runBanner(second).isEmpty());
        QCOMPARE(f.installer->installed.size(), 1);

        // A build without a configured key never offers anything.
        Fixture unconfigured(*m_server, QString());
        // An empty public key makes the check fail instead of offering anything.
        QVERIFY(!await(unconfigured.updater->check()));
    }

    void bannerOverTheRootChecksOnceTheRootIsReady()
    {
        QTemporaryDir data;
        AppConfig config;
        config.dataDir = data.path();
        config.apiBase = m_server->apiBase();
        config.updaterPublicKey = m_releaseKey->configuredKey();
        AppServices app(config);
        DbService::resetProcessState();
        // Built without UpdateClient, so the same platform hooks and run-state reset are installed
        // by hand.
        Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
        auto recording = std::make_unique<RecordingInstaller>();
        RecordingInstaller* installer = recording.get();
        Platform::setInstaller(std::move(recording));
        auto opener = std::make_unique<RecordingLinkOpener>();
        RecordingLinkOpener* links = opener.get();
        Platform::setLinkOpener(std::move(opener));
        UpdateBannerModel::resetRunState();

        const QByteArray package = packageBytes(2000);
        m_server->setPackage(package, false);
        // Signed with the other key, so the run ends in Failed without installing anything.
        m_server->setRelease(200, releaseJson("1.3.0", m_server->packageUrl(), m_otherKey->sign(package, false)));

        Root root(app);
        root.resize(1280, 800);
        UpdateBanner* banner = installUpdateBanner(root);
        root.show();
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^\\[Update\\] Échec de la mise à jour silencieuse : .+"));
        root.start();
        // The banner has no model until Root creates one, so both conditions are polled.
        QTRY_VERIFY(banner->model() && banner->model()->stage() == Stage::Failed);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->parentWidget(), &root);
        // Bottom-right corner, above the views.
        QVERIFY(banner->geometry().right() > root.width() - 40);
        QVERIFY(banner->geometry().bottom() > root.height() - 40);
        QVERIFY(installer->installed.isEmpty());
        banner->findChild<QPushButton*>("updateManualButton")->click();
        QCOMPARE(links->opened.size(), 1);
        QCOMPARE(links->opened.first().path(), QStringLiteral("/telecharger/windows"));

        // The failure stays until the interface restarts.
        UpdateBannerModel* failed = banner->model();
        root.restartInterface();
        // After the restart, a new model replaces the failed one; it handles nothing more in this
        // run, so the banner hides.
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        QTRY_VERIFY(banner->model() && banner->model() != failed);
        QVERIFY(banner->isHidden());
    }

    // --- the real installer outside Windows ------------------------------------------------------

    void replacementInstallerSwapsTheProgram()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("korvane");
        QFile old(program);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("ancien programme");
        old.close();
        const QString package = dir.filePath("korvane-1.3.0.AppImage");
        QFile fresh(package);
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.write("nouveau programme");
        fresh.close();

        SystemInstaller installer(SystemInstaller::Mode::ReplaceExecutable, program, false);
        // The package's content replaces the program file, which stays executable and leaves no
        // .update file behind.
        QVERIFY(installer.install(package));
        QCOMPARE(readAllOf(program), QByteArray("nouveau programme"));
        QVERIFY(QFileInfo(program).isExecutable());
        QVERIFY(!QFile::exists(program + ".update"));
        // A missing package makes install fail.
        QVERIFY(!installer.install(dir.filePath("absent")));
    }

    void windowsQuietCommand()
    {
        const QString package = "C:/Temp/korvane-update/Korvane_1.3.0-setup.exe";
        const QString program = "C:/Program Files/Korvane/korvane.exe";
        // Only the argument list is built and nothing is run. The fourth element is the command
        // line that cmd.exe runs.
        const auto setup = SystemInstaller::windowsCommand(package, program, 4242);
        QVERIFY(setup);
        QCOMPARE(setup->mid(0, 3), (QStringList{"cmd.exe", "/d", "/c"}));
        QVERIFY(setup->at(3).contains("\"" + QDir::toNativeSeparators(package) + "\" /S"));
        QVERIFY(setup->at(3).contains("PID eq 4242"));
        QVERIFY(setup->at(3).endsWith("start \"\" \"" + QDir::toNativeSeparators(program) + "\""));
        // An .msi package goes through msiexec with the quiet, no-restart options.
        const auto msi = SystemInstaller::windowsCommand("C:/Temp/k.msi", "C:/K/korvane.exe", 1);
        QVERIFY(msi);
        QVERIFY(
            msi->at(3).contains("msiexec /i \"" + QDir::toNativeSeparators("C:/Temp/k.msi") + "\" /quiet /norestart"));
        // Any other package kind is refused.
        QVERIFY(!SystemInstaller::windowsCommand("C:/Temp/k.zip", "C:/K/korvane.exe", 1));
        // A quote in a path could end the quoting and add a command: refused.
        QVERIFY(!SystemInstaller::windowsCommand("C:/Temp/a\" & calc & \".exe", "C:/K/korvane.exe", 1));
    }

private:
    static QByteArray readAllOf(const QString& path)
    {
        QFile file(path);
        // Returns an empty array when the file cannot be opened, so a missing file never equals
        // non-empty expected content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_MAIN(UpdateTest)
#include "tst_update.moc"
