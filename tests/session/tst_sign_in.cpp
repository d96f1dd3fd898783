/*
 * Drives SignInModel through a real ApiClient and QNetworkAccessManager against a ScriptedServer,
 * which serves scripted HTTP replies and records every request it receives. init builds the whole
 * chain over a new settings file for each test, and cleanup tears it down in the reverse order.
 * Whether the model is online is decided by the lambda handed to it, which reads m_online at each
 * attempt, so a test flips m_online before calling attempt. Online tests check the login request,
 * what gets stored and the mark-client request that follows. Offline tests check unlocking against
 * a verifier hashed once in initTestCase.
 */
#include "support/ScriptedServer.h"

#include "host/AppInfo.h"
#include "session/Session.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "session/SignInModel.h"
#include "sync/ApiClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Sign-in attempts, online against a scripted service and offline against the local verifier.
class SignInModelTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SignInModel> m_model;
    // Read by the model through the lambda built in init, and set back to true for every test.
    bool m_online = true;
    // Binta then Awa signed in here before: only Awa's verifier remains (hashed once for all tests).
    QString m_salt;
    QString m_awaSecret;

    // Scripts the reply to the login POST as compact JSON. When a test scripts it a second time,
    // the later answer is the one served, as the second attempt in refusedOnlineAttempts shows.
    void answerLogin(int status, const QJsonObject& body)
    {
        m_server->answer("POST", "/api/v1/auth/login",
                         {status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()});
    }
    // Builds a successful reply carrying a token and the role comptable. A user member is added
    // only when a caller passes one, because the default is Undefined.
    static QJsonObject loginSuccess(const QString& token, const QJsonValue& user = QJsonValue::Undefined)
    {
        QJsonObject data{{"token", token}, {"role", "comptable"}};
        if (!user.isUndefined())
            data.insert("user", user);
        return {{"success", true}, {"data", data}};
    }
    // Waits in a nested event loop until the model's coroutine finishes, so the scripted server
    // can answer in the meantime.
    std::expected<void, QString> attempt(const QString& login, const QString& password)
    {
        return QCoro::waitFor(m_model->attempt(login, password));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(SettingsStore::defaultFileName()));
        // The order matters: storing the second account overwrites the first one's verifier under
        // the same salt. The offline row with binta's correct password is therefore refused.
        QVERIFY(Session::storeLocalSecret(settings, "binta@ecole.ci", "Autre"));
        QVERIFY(Session::storeLocalSecret(settings, "awa@ecole.ci", "Secret 1"));
        m_salt = settings.text(Session::localSaltKey());
        m_awaSecret = settings.text(Session::localSecretKey());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(SettingsStore::defaultFileName()));
        m_network = std::make_unique<QNetworkAccessManager>();
        m_server = std::make_unique<ScriptedServer>();
        // Every test gets a successful mark-client reply by default. markingFailureIsIgnored
        // scripts a failing one instead.
        m_server->answer("POST", "/api/v1/desktop/mark-client", {200, R"({"success":true})"});
        m_api = std::make_unique<ApiClient>(*m_settings, m_server->apiBase(), m_network.get());
        m_online = true;
        // The settings and the client are passed by dereference. cleanup releases the objects in
        // the reverse order of construction, starting with the model.
        m_model = std::make_unique<SignInModel>(*m_settings, *m_api, [this] { return m_online; });
    }

    void cleanup()
    {
        m_model.reset();
        m_api.reset();
        m_server.reset();
        m_network.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void theServiceSendsTheUserBackToTheOwnHome_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("returnUrl");
        // comptable and caissiere are sent back to the finances page and the other roles to the
        // application root, as the return_url of the single mark-client request.
        QTest::newRow("comptable") << "comptable" << "korvane://app/finances";
        QTest::newRow("caissiere") << "caissiere" << "korvane://app/finances";
        QTest::newRow("educateur") << "educateur" << "korvane://app/";
        QTest::newRow("enseignant") << "enseignant" << "korvane://app/";
        QTest::newRow("secretaire") << "secretaire" << "korvane://app/";
    }
    void theServiceSendsTheUserBackToTheOwnHome()
    {
        QFETCH(QString, role);
        QFETCH(QString, returnUrl);
        // The role is set at the data level of the reply, and that is the role the return URL
        // follows.
        const QJsonObject data{{"token", "tok"}, {"role", role}, {"user", QJsonObject{{"prenom", "Awa"}}}};
        answerLogin(200, QJsonObject{{"success", true}, {"data", data}});
        QVERIFY(attempt("awa@ecole.ci", "Secret 1").has_value());
        const auto marks = m_server->receivedFor("/api/v1/desktop/mark-client");
        QCOMPARE(marks.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(marks.first().body)).object(),
                 (QJsonObject{{"return_url", returnUrl}}));
    }

    void onlineSuccessStoresTheSession()
    {
        // The user's own role x shows that the data-level role comptable wins in the stored
        // record.
        answerLogin(200, loginSuccess("tok-A", QJsonObject{{"prenom", "Awa"}, {"nom", "Koné"}, {"role", "x"}}));
        QSignalSpy busy(m_model.get(), &SignInModel::busyChanged);
        QSignalSpy signedIn(m_model.get(), &SignInModel::signedIn);

        // The login is typed with spaces and capitals. It is sent untouched, but the verifier is
        // stored under the normalised form that the lower-case check below uses.
        const auto outcome = attempt("  Awa@Ecole.ci ", "Secret 1");
        QVERIFY2(outcome.has_value(), qPrintable(outcome ? QString() : outcome.error()));
        QCOMPARE(signedIn.count(), 1);
        // busyChanged fires exactly twice, true when the attempt starts and false when it ends.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        QVERIFY(!m_model->isBusy());
        QCOMPARE(m_model->errorMessage(), QString());

        // The login goes out exactly as typed, through the client (device header, no bearer yet).
        const auto login = m_server->receivedFor("/api/v1/auth/login");
        QCOMPARE(login.size(), 1);
        // The body holds exactly these three members and nothing else.
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(login.first().body)).object(),
                 (QJsonObject{
                     {"login", "  Awa@Ecole.ci "}, {"password", "Secret 1"}, {"device_name", "Orsel Desktop Client"}}));
        // The request goes through the client, so it carries the device header, but no token
        // exists yet for an Authorization header.
        QVERIFY(login.first().hasHeader("X-Device-ID"));
        QVERIFY(!login.first().hasHeader("Authorization"));

        // One successful attempt writes all three: the token, the merged user record and the
        // offline verifier.
        QCOMPARE(m_settings->text(Session::tokenKey()), QStringLiteral("tok-A"));
        const auto user = currentUser(*m_settings);
        QVERIFY(user);
        QCOMPARE(user->displayName(), QStringLiteral("Awa Koné"));
        QCOMPARE(user->role(), QStringLiteral("comptable"));
        QVERIFY(Session::verifyLocalSecret(*m_settings, "awa@ecole.ci", "Secret 1"));

        // The client is marked directly, with the new token and without the device header.
        const auto marks = m_server->receivedFor("/api/v1/desktop/mark-client");
        QCOMPARE(marks.size(), 1);
        const auto mark = marks.first();
        // The request carries the token just received as a bearer, JSON Accept and Content-Type
        // headers and the application's user agent, but not the device header that client requests
        // carry.
        QCOMPARE(mark.header("Authorization"), QByteArray("Bearer tok-A"));
        QCOMPARE(mark.header("Accept"), QByteArray("application/json"));
        QCOMPARE(mark.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(mark.header("User-Agent"), QByteArray(AppInfo::userAgent));
        QVERIFY(!mark.hasHeader("X-Device-ID"));
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(mark.body)).object(),
                 (QJsonObject{{"return_url", "korvane://app/finances"}}));

        // The next request of the client carries the new token.
        m_server->answer("GET", "/api/v1/me", {200, "{}"});
        // A later request through the same client now sends the stored token.
        QVERIFY(QCoro::waitFor(m_api->get("/me")));
        QCOMPARE(m_server->last().header("Authorization"), QByteArray("Bearer tok-A"));
    }

    void successWithoutUserKeepsThePreviousRecord()
    {
        // A record from an earlier account. It survives because this reply has no user member.
        storeCurrentUser(*m_settings, SessionUser(QJsonObject{{"prenom", "Ancien"}, {"nom", "Compte"}}));
        answerLogin(200, loginSuccess("tok-B"));
        QVERIFY(attempt("binta@ecole.ci", "pw"));
        QCOMPARE(m_settings->text(Session::tokenKey()), QStringLiteral("tok-B"));
        QCOMPARE(currentUser(*m_settings)->displayName(), QStringLiteral("Ancien Compte"));
        // The verifier is written from the typed login and password even when the reply carries no
        // user.
        QVERIFY(Session::verifyLocalSecret(*m_settings, "binta@ecole.ci", "pw"));
    }

    void markingFailureIsIgnored_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("404") << 404;
    }

    void markingFailureIsIgnored()
    {
        QFETCH(int, status);
        // A plain-text error reply with status 500 or 404 replaces the default success.
        m_server->answer("POST", "/api/v1/desktop/mark-client", {status, "oops", "text/plain"});
        answerLogin(200, loginSuccess("tok-C", QJsonObject{{"name", "Direction"}}));
        QSignalSpy signedIn(m_model.get(), &SignInModel::signedIn);
        QVERIFY(attempt("dir", "pw"));
        QCOMPARE(signedIn.count(), 1);
        // Exactly one mark request is sent: the failure is neither retried nor allowed to undo the
        // sign-in.
        QCOMPARE(m_server->receivedFor("/api/v1/desktop/mark-client").size(), 1);
    }

    void refusedOnlineAttempts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        // A reply is accepted only when success is true and the token is non-empty text. Anything
        // else, even success false with a token, gets the same message. A refused status shows the
        // service's message, or failing that its error member, after the prefix. A body that is
        // not JSON falls back to HTTP Error followed by the status.
        QTest::newRow("success with empty token") << 200 << QByteArray(R"({"success":true,"data":{"token":""}})")
                                                  << "Jeton de connexion non fourni par le serveur.";
        QTest::newRow("success without data")
            << 200 << QByteArray(R"({"success":true})") << "Jeton de connexion non fourni par le serveur.";
        QTest::newRow("success false with a token")
            << 200 << QByteArray(R"({"success":false,"data":{"token":"t","user":{"nom":"X"}}})")
            << "Jeton de connexion non fourni par le serveur.";
        QTest::newRow("token not a text") << 200 << QByteArray(R"({"success":true,"data":{"token":12}})")
                                          << "Jeton de connexion non fourni par le serveur.";
        QTest::newRow("401 with the service's message")
            << 401 << QByteArray(R"({"success":false,"message":"Identifiants incorrects"})")
            << "Erreur de connexion : Identifiants incorrects";
        QTest::newRow("422 with only error")
            << 422 << QByteArray(R"({"error":"Compte désactivé"})") << "Erreur de connexion : Compte désactivé";
        QTest::newRow("502 plain text") << 502 << QByteArray("Bad Gateway") << "Erreur de connexion : HTTP Error 502";
    }

    void refusedOnlineAttempts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->answer("POST", "/api/v1/auth/login", {status, body.toStdString()});
        QSignalSpy errors(m_model.get(), &SignInModel::errorChanged);
        QSignalSpy signedIn(m_model.get(), &SignInModel::signedIn);

        const auto outcome = attempt("awa@ecole.ci", "pw");
        QVERIFY(!outcome);
        QCOMPARE(outcome.error(), message);
        QCOMPARE(m_model->errorMessage(), message);
        // errorChanged fires once, as the message goes from empty to the refusal.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!m_model->isBusy());
        // Nothing is stored and the client is not marked.
        QVERIFY(!m_settings->contains(Session::tokenKey()));
        QVERIFY(!m_settings->contains(SessionUser::settingsKey()));
        QVERIFY(!Session::hasLocalSecret(*m_settings));
        QCOMPARE(m_server->receivedFor("/api/v1/desktop/mark-client").size(), 0);

        // The next attempt clears the line before it runs.
        answerLogin(200, loginSuccess("tok"));
        QVERIFY(attempt("awa@ecole.ci", "pw"));
        QCOMPARE(m_model->errorMessage(), QString());
    }

    void unreachableServiceTriesNoOfflineUnlock()
    {
        // A verifier and a token are stored: still, with the network up, the transport error is shown.
        m_settings->setValue(Session::tokenKey(), "old");
        m_settings->setValue(Session::localSaltKey(), m_salt);
        m_settings->setValue(Session::localSecretKey(), m_awaSecret);
        // Requests to this base get no HTTP reply, so the attempt ends with a transport error.
        const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort());
        ApiClient unreachable(*m_settings, base, m_network.get());
        // The online predicate always answers true, so the model must report the transport error
        // rather than fall back to the stored verifier.
        SignInModel model(*m_settings, unreachable, [] { return true; });

        const auto outcome = QCoro::waitFor(model.attempt("awa@ecole.ci", "Secret 1"));
        QVERIFY(!outcome);
        QVERIFY2(outcome.error().startsWith("Erreur de connexion : "), qPrintable(outcome.error()));
        // The prefix must be followed by some transport error text.
        QVERIFY(outcome.error().size() > QStringLiteral("Erreur de connexion : ").size());
        // The old token is left in place.
        QCOMPARE(m_settings->text(Session::tokenKey()), QStringLiteral("old"));
    }

    void offlineAttempts_data()
    {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("verifierStored");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: unlocked

        // An offline unlock needs both a stored token and a stored verifier, and missing either
        // gives the no-cache message. With both stored, a wrong password or another account gives
        // the wrong-credentials message.
        const QString noCache =
            QStringLiteral("Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter.");
        const QString wrong = QStringLiteral("Identifiant ou mot de passe incorrect.");
        QTest::newRow("no token") << false << true << "awa@ecole.ci"
                                  << "Secret 1" << noCache;
        QTest::newRow("token, no verifier") << true << false << "awa@ecole.ci"
                                            << "Secret 1" << noCache;
        QTest::newRow("right login and password") << true << true << "awa@ecole.ci"
                                                  << "Secret 1"
                                                  << "";
        QTest::newRow("login with capitals and spaces") << true << true << " AWA@ecole.ci "
                                                        << "Secret 1"
                                                        << "";
        QTest::newRow("password in another case") << true << true << "awa@ecole.ci"
                                                  << "secret 1" << wrong;
        // This account's verifier was overwritten in initTestCase, so its correct password no
        // longer unlocks.
        QTest::newRow("another user, right password for them") << true << true << "binta@ecole.ci"
                                                               << "Autre" << wrong;
    }

    void offlineAttempts()
    {
        QFETCH(bool, tokenStored);
        QFETCH(bool, verifierStored);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, message);
        if (verifierStored) {
            m_settings->setValue(Session::localSaltKey(), m_salt);
            m_settings->setValue(Session::localSecretKey(), m_awaSecret);
        }
        if (tokenStored)
            m_settings->setValue(Session::tokenKey(), "tok-stored");
        // Every row stores a user record, so the last check can show that offline attempts leave
        // it untouched.
        storeCurrentUser(*m_settings, SessionUser(QJsonObject{{"prenom", "Awa"}}));
        m_online = false;
        QSignalSpy signedIn(m_model.get(), &SignInModel::signedIn);

        const auto outcome = attempt(login, password);
        if (message.isEmpty()) {
            QVERIFY(outcome);
            QCOMPARE(signedIn.count(), 1);
        } else {
            QVERIFY(!outcome);
            QCOMPARE(outcome.error(), message);
            QCOMPARE(m_model->errorMessage(), message);
            QCOMPARE(signedIn.count(), 0);
        }
        // Offline, nothing is sent and the stored session is used as it is.
        QVERIFY(m_server->received().isEmpty());
        QCOMPARE(m_settings->text(Session::tokenKey()), tokenStored ? QStringLiteral("tok-stored") : QString());
        QCOMPARE(currentUser(*m_settings)->prenom(), QStringLiteral("Awa"));
    }

    void signOutThenOfflineIsRefused()
    {
        answerLogin(200, loginSuccess("tok-A", QJsonObject{{"prenom", "Awa"}, {"nom", "Koné"}}));
        QVERIFY(attempt("awa@ecole.ci", "Secret 1"));
        // Sign-out removes the token but keeps the verifier, as tst_session shows. The offline
        // attempt below is refused anyway, with the no-cache message, because unlocking also needs
        // the token.
        Session::signOut(*m_settings);
        QVERIFY(!Session::hasToken(*m_settings));

        m_online = false;
        const auto outcome = attempt("awa@ecole.ci", "Secret 1");
        QVERIFY(!outcome);
        QCOMPARE(outcome.error(), SignInModel::noCacheMessage());
        // The signed-out account's record stays until the next online sign-in replaces it.
        QCOMPARE(currentUser(*m_settings)->displayName(), QStringLiteral("Awa Koné"));

        // Back online, the next sign-in replaces the record.
        m_online = true;
        answerLogin(200, loginSuccess("tok-B", QJsonObject{{"prenom", "Binta"}, {"nom", "Diallo"}}));
        QVERIFY(attempt("binta@ecole.ci", "Autre"));
        QCOMPARE(currentUser(*m_settings)->displayName(), QStringLiteral("Binta Diallo"));
    }

    void submitRunsOneAttemptAtATime()
    {
        answerLogin(200, loginSuccess("tok-A"));
        // submit refuses an empty login or an empty password without starting an attempt.
        QVERIFY(!m_model->submit("", "pw"));
        QVERIFY(!m_model->submit("awa", ""));
        QSignalSpy signedIn(m_model.get(), &SignInModel::signedIn);
        QVERIFY(m_model->submit("awa", "pw"));
        QVERIFY(m_model->isBusy());
        // While an attempt is running, another submit is refused.
        QVERIFY(!m_model->submit("awa", "pw"));
        // Runs the event loop for up to 10 000 ms until the accepted attempt signals success.
        QVERIFY(signedIn.wait(10000));
        QVERIFY(!m_model->isBusy());
        // Only the one accepted submit reached the server.
        QCOMPARE(m_server->receivedFor("/api/v1/auth/login").size(), 1);
    }
};

QTEST_GUILESS_MAIN(SignInModelTest)
#include "tst_sign_in.moc"
