/*
 * Checks the offline sign-in verifier, the stored user record and sign-out against a SettingsStore
 * file that lives in a new temporary directory for each test. One verifier is hashed once in
 * initTestCase, and seedAwaVerifier copies it into each test's store, so the slow hash runs only
 * in tests that write a verifier of their own. Tests call Session's static helpers either directly
 * or through QCoro::waitFor, which runs the event loop until the coroutine ends. The SessionUser
 * tests cover merging a sign-in answer, a round trip through the store, and the rules behind the
 * display name and the active school.
 */
#include "session/Session.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The offline verifier, the stored user record and sign-out.
class SessionTest final : public QObject
{
    Q_OBJECT

private:
    // Created in init and released in cleanup, the store before the directory, so each test starts
    // with an empty settings file and the store never outlives the directory that holds it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    // Awa's salt and verifier, hashed once: each hash costs a deliberate fraction of a second.
    QString m_awaSalt;
    QString m_awaSecret;

    // Copies the precomputed salt and verifier into the current test's store. Any test that
    // verifies the seeded account needs it, because init gives every test a new, empty file.
    void seedAwaVerifier()
    {
        m_settings->setValue(Session::localSaltKey(), m_awaSalt);
        m_settings->setValue(Session::localSecretKey(), m_awaSecret);
    }

    // Parses the stored verifier text as JSON. Text that cannot be read, or that is not an object,
    // gives an empty object, so callers see missing members rather than an error.
    QJsonObject storedSecret() const
    {
        return QJsonDocument::fromJson(m_settings->text(Session::localSecretKey()).toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A throwaway store in its own temporary directory. Only the two texts it produces are
        // kept, and the directory is removed when this slot returns.
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(SettingsStore::defaultFileName()));
        // The login is stored with surrounding spaces and capitals. The verifier rows below depend
        // on the lookup normalising it the same way.
        QVERIFY(Session::storeLocalSecret(settings, " Awa@Ecole.ci ", "Secret 1"));
        m_awaSalt = settings.text(Session::localSaltKey());
        m_awaSecret = settings.text(Session::localSecretKey());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(SettingsStore::defaultFileName()));
    }

    void cleanup()
    {
        m_settings.reset();
        m_dir.reset();
    }

    void normaliseLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("normalised");
        // Trimming removes the tab as well as the spaces. The inner spaces of the phone number are
        // kept, and lower-casing is not limited to ASCII, as the accented row shows.
        QTest::newRow("spaces and capitals") << "  Awa.Kone@Ecole.CI \t"
                                             << "awa.kone@ecole.ci";
        QTest::newRow("phone number") << " 07 01 02 03 04 "
                                      << "07 01 02 03 04";
        QTest::newRow("accented capitals") << "ÉLODIE"
                                           << "élodie";
    }

    void normaliseLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, normalised);
        QCOMPARE(Session::normaliseLogin(login), normalised);
    }

    // All three spellings of the login are accepted because the login is normalised, but the
    // password must match exactly: a change of case, a trailing space or a removed inner space is
    // refused. A different login with the same password is refused too, because the login is one
    // of localDigest's inputs and is also stored.
    void verifierAcceptsOnlyTheSameAccountAndPassword_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        // Stored from " Awa@Ecole.ci " / "Secret 1".
        QTest::newRow("same login and password") << " Awa@Ecole.ci "
                                                 << "Secret 1" << true;
        QTest::newRow("login trimmed and lower-cased") << "awa@ecole.ci"
                                                       << "Secret 1" << true;
        QTest::newRow("login in capitals with spaces") << "  AWA@ECOLE.CI"
                                                       << "Secret 1" << true;
        QTest::newRow("password in another case") << "awa@ecole.ci"
                                                  << "secret 1" << false;
        QTest::newRow("password with an added space") << "awa@ecole.ci"
                                                      << "Secret 1 " << false;
        QTest::newRow("password trimmed") << "awa@ecole.ci"
                                          << "Secret1" << false;
        QTest::newRow("another user with the same password") << "binta@ecole.ci"
                                                             << "Secret 1" << false;
        QTest::newRow("empty password") << "awa@ecole.ci"
                                        << "" << false;
    }

    void verifierAcceptsOnlyTheSameAccountAndPassword()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        seedAwaVerifier();
        // Uses the asynchronous verifier. verifierStoredFormat checks the direct verifier against
        // the same kind of stored data.
        QCOMPARE(QCoro::waitFor(Session::verifyLocalSecretAsync(*m_settings, login, password)), accepted);
    }

    void verifierStoredFormat()
    {
        // A fresh file reports no verifier. Storing through the asynchronous writer then makes
        // hasLocalSecret report one.
        QVERIFY(!Session::hasLocalSecret(*m_settings));
        QVERIFY(QCoro::waitFor(Session::storeLocalSecretAsync(*m_settings, " Awa@Ecole.ci ", "Secret 1")));
        QVERIFY(Session::hasLocalSecret(*m_settings));

        const QString salt = m_settings->text(Session::localSaltKey());
        // 36 characters is a UUID written without braces: 32 hex digits and 4 hyphens. The next
        // line also requires a random, version 4, UUID.
        QCOMPARE(salt.size(), 36);
        QCOMPARE(QUuid(salt).version(), QUuid::Random);
        const QJsonObject secret = storedSecret();
        // QJsonObject::keys() returns the keys sorted, so this requires exactly these two members
        // and no others.
        QCOMPARE(secret.keys(), (QStringList{"hash", "identifiant"}));
        // The spaced, capitalised login is stored trimmed and lower-cased.
        QCOMPARE(secret.value("identifiant").toString(), QStringLiteral("awa@ecole.ci"));
        const QString hash = secret.value("hash").toString();
        // 64 lower-case hex digits, a 256-bit digest. The upper-case row of
        // unusableVerifierRefuses shows that a hash in any other case is refused.
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(hash).hasMatch(), qPrintable(hash));
        // Recomputing the digest from the stored salt, the normalised login and the password gives
        // back the stored hash, so the hash is derived from those three inputs.
        QCOMPARE(Session::localDigest(salt, "awa@ecole.ci", "Secret 1"), std::optional<QString>(hash));
        // Never the password itself, nor its plain SHA-256.
        QVERIFY(!m_settings->text(Session::localSecretKey()).contains("Secret 1"));

        // The asynchronous and direct writers agree.
        QVERIFY(Session::verifyLocalSecret(*m_settings, "awa@ecole.ci", "Secret 1"));
    }

    void saltCreatedOnceAndVerifierReplaced()
    {
        // The first write on an empty file creates the salt.
        QVERIFY(Session::storeLocalSecret(*m_settings, "awa@ecole.ci", "Secret 1"));
        const QString salt = m_settings->text(Session::localSaltKey());

        QVERIFY(Session::storeLocalSecret(*m_settings, "binta@ecole.ci", "Autre 2"));
        // The second write reuses that salt and overwrites the single verifier instead of adding a
        // second one.
        QCOMPARE(m_settings->text(Session::localSaltKey()), salt);
        QCOMPARE(storedSecret().value("identifiant").toString(), QStringLiteral("binta@ecole.ci"));
        // Only the last account to sign in online can unlock offline.
        QVERIFY(!Session::verifyLocalSecret(*m_settings, "awa@ecole.ci", "Secret 1"));
        QVERIFY(Session::verifyLocalSecret(*m_settings, "binta@ecole.ci", "Autre 2"));

        // The same password under two salts gives two digests.
        QVERIFY(Session::localDigest(salt, "a", "p") !=
                Session::localDigest(QUuid::createUuid().toString(QUuid::WithoutBraces), "a", "p"));

        // Sign-out keeps the salt and the verifier; a new run reads them back.
        m_settings->setValue(Session::tokenKey(), "tok");
        // Only the token is expected to go. The checks below read the salt and verifier back after
        // sign-out.
        Session::signOut(*m_settings);
        QVERIFY(!Session::hasToken(*m_settings));
        // Opening a new store on the same file plays the part of a later run: the salt and
        // verifier must have reached the file, not only the old object.
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(SettingsStore::defaultFileName()));
        QCOMPARE(m_settings->text(Session::localSaltKey()), salt);
        // The capital letter checks that the login is normalised on the verifying side as well.
        QVERIFY(Session::verifyLocalSecret(*m_settings, "Binta@ecole.ci", "Autre 2"));
    }

    void unusableVerifierRefuses_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("salt removed") << "salt";
        QTest::newRow("verifier removed") << "secret";
        QTest::newRow("verifier not JSON") << "garbage";
        QTest::newRow("verifier without hash") << "nohash";
        QTest::newRow("verifier hash in capitals") << "upper";
    }

    void unusableVerifierRefuses()
    {
        QFETCH(QString, damage);
        // Starts from a verifier that is known to pass, so the refusal at the end comes from the
        // damage alone.
        seedAwaVerifier();
        QVERIFY(Session::verifyLocalSecret(*m_settings, "awa@ecole.ci", "Secret 1"));
        QJsonObject secret = storedSecret();
        if (damage == "salt")
            m_settings->remove(Session::localSaltKey());
        else if (damage == "secret")
            m_settings->remove(Session::localSecretKey());
        else if (damage == "garbage")
            m_settings->setValue(Session::localSecretKey(), "{not json");
        else if (damage == "nohash")
            m_settings->setValue(Session::localSecretKey(), R"({"identifiant":"awa@ecole.ci"})");
        else if (damage == "upper") {
            // Only the case of the hash changes, while the salt, login and password still match,
            // so the refusal comes from the hash text's case alone.
            secret.insert("hash", secret.value("hash").toString().toUpper());
            m_settings->setValue(Session::localSecretKey(), QJsonDocument(secret).toJson());
        }
        QVERIFY(!QCoro::waitFor(Session::verifyLocalSecretAsync(*m_settings, "awa@ecole.ci", "Secret 1")));
    }

    void signInAnswerMergesIntoUser()
    {
        const QJsonObject user{{"id", 5},
                               {"prenom", "Awa"},
                               {"nom", "Koné"},
                               {"role", "enseignant"},
                               {"etablissement", QJsonObject{{"id", 1}, {"nom", "Ancien"}}},
                               {"couleur", "bleu"}};
        const QJsonObject data{{"token", "t"},
                               {"role", "comptable"},
                               {"etablissement", QJsonObject{{"id", 3}, {"nom", "Collège Les Palmiers"}}},
                               {"profiles", QJsonObject{{"enseignant", QJsonObject{{"id", 44}}}}},
                               {"ecoles_enseignant", QJsonArray{3, 4}},
                               {"prenom", "Ignoré"}};
        // The user object is the base: members that only the user has, such as couleur, are kept.
        // data overrides just the members the assertions list, and its token is never copied in.
        const SessionUser merged = SessionUser::fromSignIn(user, data);
        QCOMPARE(merged.role(), QStringLiteral("comptable"));
        QCOMPARE(merged.etablissementNom(), QStringLiteral("Collège Les Palmiers"));
        QCOMPARE(merged.profiles().value("enseignant").toObject().value("id").toInt(), 44);
        QCOMPARE(merged.ecolesEnseignant(), QJsonValue(QJsonArray{3, 4}));
        QCOMPARE(merged.prenom(), QStringLiteral("Awa")); // only the four members are taken from data
        QCOMPARE(merged.json().value("couleur").toString(), QStringLiteral("bleu"));
        QVERIFY(!merged.json().contains("token"));

        // A member that data leaves out keeps the user's own value.
        const SessionUser partial = SessionUser::fromSignIn(user, QJsonObject{{"token", "t"}});
        QCOMPARE(partial.role(), QStringLiteral("enseignant"));
        QCOMPARE(partial.etablissementNom(), QStringLiteral("Ancien"));

        // Round trip through the store.
        QVERIFY(storeCurrentUser(*m_settings, merged));
        const auto read = currentUser(*m_settings);
        QVERIFY(read);
        QCOMPARE(read->json(), merged.json());

        // mergedWith lays the profile members over the stored record and keeps the role that was
        // merged earlier.
        const SessionUser profile = read->mergedWith({{"email", "awa@ecole.ci"}, {"avatar_url", "/a.png"}});
        QCOMPARE(profile.email(), QStringLiteral("awa@ecole.ci"));
        QCOMPARE(profile.avatarUrl(), QStringLiteral("/a.png"));
        QCOMPARE(profile.role(), QStringLiteral("comptable"));
    }

    void currentUserIsNoneWhenUnreadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "{\"prenom\":";
        QTest::newRow("JSON array") << "[1]";
        QTest::newRow("empty") << "";
    }

    void currentUserIsNoneWhenUnreadable()
    {
        QFETCH(QString, text);
        // With nothing stored there is no user. Each unreadable text, the empty one included, must
        // then still give none rather than an empty record.
        QVERIFY(!currentUser(*m_settings));
        m_settings->setValue(SessionUser::settingsKey(), text);
        QVERIFY(!currentUser(*m_settings));
    }

    // The rows fix the precedence. prenom and nom joined by one space win over name. An empty
    // prenom falls back to name, a lone prenom gets no trailing space, and an empty object gives
    // empty text.
    void displayName_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first and last name")
            << QJsonObject{{"prenom", "Awa"}, {"nom", "Koné"}, {"name", "x"}} << "Awa Koné";
        QTest::newRow("no first name: name")
            << QJsonObject{{"prenom", ""}, {"nom", "Koné"}, {"name", "Direction"}} << "Direction";
        QTest::newRow("first name only") << QJsonObject{{"prenom", "Awa"}} << "Awa";
        QTest::newRow("nothing") << QJsonObject{} << "";
    }

    void displayName()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, shown);
        QCOMPARE(SessionUser(user).displayName(), shown);
    }

    // The rows fix the lookup order: active_etablissement_id, then etablissement_id, then the id
    // inside the etablissement object, then 0. A null active id counts as absent.
    void activeSchool_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<qint64>("school");
        const QJsonObject etab{{"id", 3}, {"nom", "X"}};
        QTest::newRow("active first") << QJsonObject{{"active_etablissement_id", 9},
                                                     {"etablissement_id", 4},
                                                     {"etablissement", etab}}
                                      << qint64(9);
        QTest::newRow("then own school") << QJsonObject{{"etablissement_id", 4}, {"etablissement", etab}} << qint64(4);
        QTest::newRow("then the object's id") << QJsonObject{{"etablissement", etab}} << qint64(3);
        QTest::newRow("null active falls through")
            << QJsonObject{{"active_etablissement_id", QJsonValue::Null}, {"etablissement_id", 4}} << qint64(4);
        QTest::newRow("none") << QJsonObject{} << qint64(0);
    }

    void activeSchool()
    {
        QFETCH(QJsonObject, user);
        QFETCH(qint64, school);
        QCOMPARE(SessionUser(user).activeEtablissementId(), school);
    }
};

// Builds a non-GUI application object and runs every private slot, each data row in turn, between
// init and cleanup.
QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
