/*
 * Tests ApiClient against a ScriptedServer on loopback. It checks how refusals, success bodies,
 * non-JSON bodies and transport failures become results or ApiError kinds, which identifying
 * headers each request carries, how the base address and paths are joined, and how JSON and
 * multipart bodies are sent. init() builds a new temporary folder, settings store, network manager
 * and server before every test function, and cleanup() tears them down with the client first.
 * client() replaces the current ApiClient each time it is called.
 */
#include "support/ScriptedServer.h"

#include "host/AppInfo.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// Bodies of several megabytes: larger than the client's read buffer and its off-thread threshold.
// Built outside the test class, whose declarations moc reads.
QByteArray padding()
{
    return QByteArray(3000000, 'x');
}
QByteArray largeRefusal()
{
    // The "message" field comes after megabytes of padding, so it can only be found once the whole
    // body has been read.
    return "{\"pad\":\"" + padding() + "\",\"message\":\"Trop volumineux\"}";
}
QByteArray largeObject()
{
    return "{\"pad\":\"" + padding() + "\",\"n\":1}";
}
QByteArray largeTruncated()
{
    // The opening string is never closed, so the body is not valid JSON.
    return "{\"a\":\"" + padding();
}
} // namespace

class ApiClientTest final : public QObject
{
    Q_OBJECT

private:
    QString settingsPath() const { return m_dir->filePath(SettingsStore::defaultFileName()); }
    // Each call destroys the previous client and builds a new one on the same settings and network
    // manager. A reference from an earlier call must not be used after the next call.
    ApiClient& client(const QString& apiBase = QString())
    {
        m_client = std::make_unique<ApiClient>(*m_settings, apiBase.isEmpty() ? m_server->apiBase() : apiBase,
                                               m_network.get());
        return *m_client;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<ApiClient> m_client;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>(settingsPath());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_server = std::make_unique<ScriptedServer>();
    }

    void cleanup()
    {
        // The client goes first because it holds references to the settings and the network
        // manager.
        m_client.reset();
        m_server.reset();
        m_network.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void refusalBecomesHttpError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");

        // The rows fix the order of message selection: a non-empty "message", then "error", then
        // "HTTP Error <status>". A body that is not a JSON object, such as the 404 array, falls
        // back to the status text.
        QTest::newRow("502 plain text: status message")
            << 502 << QByteArray("Bad Gateway") << QByteArray("text/plain") << "HTTP Error 502";
        QTest::newRow("401 JSON message: the service's words")
            << 401 << QByteArray(R"({"message":"Identifiants invalides"})") << QByteArray("application/json")
            << "Identifiants invalides";
        QTest::newRow("422 empty message, error text: the error")
            << 422 << QByteArray(R"({"message":"","error":"Classe complète"})") << QByteArray("application/json")
            << "Classe complète";
        QTest::newRow("403 message and error: the message")
            << 403 << QByteArray(R"({"message":"Terminal révoqué","error":"revoked"})")
            << QByteArray("application/json") << "Terminal révoqué";
        QTest::newRow("500 JSON without either: status message")
            << 500 << QByteArray(R"({"detail":"boom"})") << QByteArray("application/json") << "HTTP Error 500";
        QTest::newRow("404 JSON array: status message")
            << 404 << QByteArray(R"(["message"])") << QByteArray("application/json") << "HTTP Error 404";
        QTest::newRow("400 empty body: status message")
            << 400 << QByteArray() << QByteArray("text/plain") << "HTTP Error 400";
        // Larger than the read buffer and the off-thread threshold: read in pieces, still the service's words.
        QTest::newRow("413 large JSON message")
            << 413 << largeRefusal()
            << QByteArray("application/json") << "Trop volumineux";
    }

    void refusalBecomesHttpError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        // The same answer is scripted for both verbs, so each row is checked through get() and
        // post().
        m_server->answer("GET", "/api/v1/me", {status, body.toStdString(), contentType.toStdString()});
        m_server->answer("POST", "/api/v1/me", {status, body.toStdString(), contentType.toStdString()});

        for (bool viaPost : {false, true}) {
            const ApiResult result = viaPost ? QCoro::waitFor(client().post("/me", QJsonObject{{"a", 1}}))
                                             : QCoro::waitFor(client().get("/me"));
            QVERIFY(!result);
            QCOMPARE(result.error().kind, ApiError::Kind::Http);
            QCOMPARE(result.error().status, status);
            QCOMPARE(result.error().message, message);
            QCOMPARE(result.error().name(), QStringLiteral("ApiError"));
        }
    }

    void successBodyIsParsed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");

        // Any JSON value counts as a success result, not only objects and arrays.
        QTest::newRow("object") << 200 << QByteArray(R"({"success":true,"n":3})")
                                << QJsonValue(QJsonObject{{"success", true}, {"n", 3}});
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("201 with object") << 201 << QByteArray(R"({"id":7})") << QJsonValue(QJsonObject{{"id", 7}});
        QTest::newRow("bare number") << 200 << QByteArray("42") << QJsonValue(42);
        QTest::newRow("bare text") << 200 << QByteArray(R"("ok")") << QJsonValue(QStringLiteral("ok"));
        QTest::newRow("null") << 200 << QByteArray("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("several megabytes, read in pieces and parsed off the interface thread")
            << 200 << largeObject() << QJsonValue(QJsonObject{{"pad", QString::fromLatin1(padding())}, {"n", 1}});
    }

    void successBodyIsParsed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        // Served with the default application/json content type from Answer.
        m_server->answer("GET", "/api/v1/x", {status, body.toStdString()});
        const ApiResult result = QCoro::waitFor(client().get("/x"));
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
        QCOMPARE(*result, expected);
    }

    void successWithoutJsonIsJsonError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain text") << 200 << QByteArray("<html>portail</html>");
        QTest::newRow("empty 200") << 200 << QByteArray();
        // A success status with no body is still a JSON error.
        QTest::newRow("204 no content") << 204 << QByteArray();
        // "1,2" holds two values, which is not a single JSON document.
        QTest::newRow("two values") << 200 << QByteArray("1,2");
        QTest::newRow("truncated object") << 200 << QByteArray(R"({"a":)");
        QTest::newRow("several megabytes, truncated") << 200 << largeTruncated();
    }

    void successWithoutJsonIsJsonError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->answer("GET", "/api/v1/x", {status, body.toStdString(), "text/html"});
        const ApiResult result = QCoro::waitFor(client().get("/x"));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Json);
        QVERIFY(!result.error().message.isEmpty());
    }

    void noAnswerIsTransportError()
    {
        // Connecting to a closed port is refused, giving the refused message and status 0.
        const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort());
        const ApiResult result = QCoro::waitFor(client(base).get("/desktop/navigation"));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Transport);
        QCOMPARE(result.error().status, 0);
        QCOMPARE(result.error().message, QStringLiteral("Service injoignable (connexion refusée)."));
    }

    void aDroppedConnectionIsSaidInFrench()
    {
        // A server that takes the request and hangs up without a word.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Reads the request and disconnects without replying. This must map to the same text as a
        // closed connection in transportMessagesAreFrench.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->disconnectFromHost();
            });
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort());
        const ApiResult result = QCoro::waitFor(client(base).get("/desktop/navigation"));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Transport);
        QCOMPARE(result.error().message, QStringLiteral("Connexion interrompue."));
    }

    void transportMessagesAreFrench_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "Service injoignable (connexion refusée).";
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << "Connexion interrompue.";
        QTest::newRow("unknown host") << int(QNetworkReply::HostNotFoundError)
                                      << "Service injoignable (adresse introuvable).";
        // A cancelled request is reported with the timeout message.
        QTest::newRow("timeout") << int(QNetworkReply::OperationCanceledError)
                                 << "Le service ne répond pas (délai dépassé).";
        QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError)
                             << "Connexion sécurisée au service impossible.";
        // Any code without its own row gets the general message.
        QTest::newRow("anything else") << int(QNetworkReply::UnknownNetworkError) << "Service injoignable.";
    }
    void transportMessagesAreFrench()
    {
        QFETCH(int, error);
        QFETCH(QString, message);
        QCOMPARE(ApiClient::transportMessage(error), message);
    }

    void identifyingHeaders()
    {
        m_server->answer("GET", "/api/v1/me", {200, "{}"});
        ApiClient& api = client();

        QVERIFY(QCoro::waitFor(api.get("/me")));
        ScriptedServer::Received request = m_server->last();
        // The settings store is new, so no token is stored yet.
        QVERIFY2(!request.hasHeader("Authorization"), "no token stored: no Authorization at all");
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), QByteArray(AppInfo::userAgent));
        // A GET has no body, so no Content-Type is sent.
        QVERIFY2(!request.hasHeader("Content-Type"), "a request without body has no content type");

        // An empty token counts as none.
        m_settings->setValue(ApiClient::tokenKey(), QString());
        QVERIFY(QCoro::waitFor(api.get("/me")));
        QVERIFY(!m_server->last().hasHeader("Authorization"));

        // The token is read at each request: sign-in and sign-out apply to the next one.
        m_settings->setValue(ApiClient::tokenKey(), "tok-123");
        QVERIFY(QCoro::waitFor(api.get("/me")));
        QCOMPARE(m_server->last().header("Authorization"), QByteArray("Bearer tok-123"));
        m_settings->remove(ApiClient::tokenKey());
        QVERIFY(QCoro::waitFor(api.get("/me")));
        QVERIFY(!m_server->last().hasHeader("Authorization"));
    }

    void callerHeadersKeptButOursWin()
    {
        m_server->answer("GET", "/api/v1/me", {200, "{}"});
        m_settings->setValue(ApiClient::tokenKey(), "tok-9");
        const ApiHeaders headers{{"X-Etablissement", "12"},
                                 {"accept", "text/html"},
                                 {"X-Device-ID", "forged"},
                                 {"Authorization", "Bearer other"},
                                 {"User-Agent", "curl"}};
        QVERIFY(QCoro::waitFor(client().get("/me", headers)));
        const ScriptedServer::Received request = m_server->last();
        QCOMPARE(request.header("X-Etablissement"), QByteArray("12"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(request.header("User-Agent"), QByteArray(AppInfo::userAgent));
        // The device id sent is the stored one, not the caller's forged value.
        QCOMPARE(QString::fromUtf8(request.header("X-Device-ID")), m_settings->text(ApiClient::deviceIdKey()));
        // httplib header names are case-insensitive, so this count includes the caller's "accept".
        // A count of one means the caller's copy was replaced rather than duplicated.
        QCOMPARE(request.headers.count("Accept"), size_t(1));
        QCOMPARE(request.headers.count("Authorization"), size_t(1));
    }

    void deviceIdCreatedOnceAndKept()
    {
        m_server->answer("GET", "/api/v1/me", {200, "{}"});
        m_settings->setValue(ApiClient::deviceIdKey(), QString()); // an empty value counts as missing
        QVERIFY(QCoro::waitFor(client().get("/me")));
        const QString stored = m_settings->text(ApiClient::deviceIdKey());
        const QUuid uuid(stored);
        QVERIFY(!uuid.isNull());
        // The stored id must be a random (version 4) UUID, written without braces.
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(stored, uuid.toString(QUuid::WithoutBraces));
        QCOMPARE(QString::fromUtf8(m_server->last().header("X-Device-ID")), stored);

        QVERIFY(QCoro::waitFor(client().get("/me")));
        QCOMPARE(QString::fromUtf8(m_server->last().header("X-Device-ID")), stored);

        // A new run reads it back from disk, and sign-out does not touch it.
        m_settings->remove(ApiClient::tokenKey());
        // A new run is simulated by dropping the client and reopening settings from the same file,
        // after removing the token as a sign-out does.
        m_client.reset();
        m_settings = std::make_unique<SettingsStore>(settingsPath());
        QVERIFY(QCoro::waitFor(client().get("/me")));
        QCOMPARE(QString::fromUtf8(m_server->last().header("X-Device-ID")), stored);
        QCOMPARE(client().deviceId(), stored);
    }

    void addressesAreBuiltTheSameWay_data()
    {
        QTest::addColumn<QString>("baseSuffix");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reached");
        // Each suffix is appended to the server's base address. Every combination must reach the
        // same path, and apiBase() must drop the trailing slashes.
        QTest::newRow("leading slash") << ""
                                       << "/desktop/navigation"
                                       << "/api/v1/desktop/navigation";
        QTest::newRow("no leading slash") << ""
                                          << "desktop/navigation"
                                          << "/api/v1/desktop/navigation";
        QTest::newRow("trailing slash in base") << "/"
                                                << "/desktop/navigation"
                                                << "/api/v1/desktop/navigation";
        QTest::newRow("trailing slashes, no leading slash") << "//"
                                                            << "desktop/navigation"
                                                            << "/api/v1/desktop/navigation";
    }

    void addressesAreBuiltTheSameWay()
    {
        QFETCH(QString, baseSuffix);
        QFETCH(QString, path);
        QFETCH(QString, reached);
        m_server->answer("GET", reached.toStdString(), {200, "[]"});
        ApiClient& api = client(m_server->apiBase() + baseSuffix);
        QCOMPARE(api.apiBase(), m_server->apiBase());
        QVERIFY(QCoro::waitFor(api.get(path)));
        QCOMPARE(QString::fromStdString(m_server->last().path), reached);
    }

    void queryStringIsPartOfThePath()
    {
        m_server->answer("GET", "/api/v1/search", {200, "[]"});
        // The query is percent-encoded in the path. The server decodes it into params, and its
        // path excludes the query string.
        QVERIFY(QCoro::waitFor(client().get("/search?q=Kon%C3%A9%20A")));
        const auto request = m_server->last();
        QCOMPARE(QString::fromStdString(request.path), QStringLiteral("/api/v1/search"));
        QCOMPARE(request.params.count("q"), size_t(1));
        QCOMPARE(QString::fromStdString(request.params.find("q")->second), QStringLiteral("Koné A"));
    }

    void siteRootDropsTheApiTail_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("root");
        // Only a trailing "/api/v1", with or without a slash, is dropped. An "/api/v2" tail is
        // kept whole.
        QTest::newRow("plain") << "https://app.korvane.com/api/v1"
                               << "https://app.korvane.com";
        QTest::newRow("trailing slash") << "https://app.korvane.com/api/v1/"
                                        << "https://app.korvane.com";
        QTest::newRow("sub-folder") << "http://127.0.0.1:8080/ecole/api/v1"
                                    << "http://127.0.0.1:8080/ecole";
        QTest::newRow("other tail kept") << "https://h.example/api/v2"
                                         << "https://h.example/api/v2";
    }

    void siteRootDropsTheApiTail()
    {
        QFETCH(QString, base);
        QFETCH(QString, root);
        QCOMPARE(client(base).siteRoot(), root);
    }

    void jsonBodies()
    {
        m_server->answer("POST", "/api/v1/auth/login", {200, "{}"});
        m_server->answer("PATCH", "/api/v1/me", {200, "{}"});
        ApiClient& api = client();

        QVERIFY(QCoro::waitFor(api.post("auth/login", QJsonObject{{"login", "Awa"}, {"n", 2}})));
        auto request = m_server->last();
        QCOMPARE(request.method, std::string("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The bodies are compared as parsed objects, so key order does not matter.
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object(),
                 (QJsonObject{{"login", "Awa"}, {"n", 2}}));

        QVERIFY(QCoro::waitFor(api.patch("/me", QJsonObject{{"telephone", "0701"}})));
        request = m_server->last();
        QCOMPARE(request.method, std::string("PATCH"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Here the compact serialization is checked byte for byte.
        QCOMPARE(request.body, std::string(R"({"telephone":"0701"})"));

        // A JSON value that is not an object is also sent, with "é" encoded as UTF-8 inside
        // quotes.
        QVERIFY(QCoro::waitFor(api.post("/auth/login", QJsonValue(QStringLiteral("é")))));
        QCOMPARE(QByteArray::fromStdString(m_server->last().body), QByteArray("\"é\""));
    }

    void formNeverSendsJsonContentType()
    {
        m_server->answer("POST", "/api/v1/me/avatar", {200, R"({"avatar_url":"/a.png"})"});
        m_settings->setValue(ApiClient::tokenKey(), "tok-1");
        // Each field is name, content, file name and type; the note has neither a file name nor a
        // type.
        const FormData form{{"note", "bonjour", {}, {}}, {"avatar", "PNGDATA", "photo.png", "image/png"}};
        // The caller's JSON Content-Type must give way to the form's multipart type.
        const ApiResult result =
            QCoro::waitFor(client().postForm("/me/avatar", form, {{"Content-Type", "application/json"}}));
        QVERIFY(result);
        QCOMPARE(result->toObject().value("avatar_url").toString(), QStringLiteral("/a.png"));

        const auto request = m_server->last();
        const QByteArray type = request.header("Content-Type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        QCOMPARE(request.headers.count("Content-Type"), size_t(1));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(request.hasHeader("X-Device-ID"));
        std::vector<std::string> fields = request.formFields;
        // Sorted so the comparison does not depend on the order of the parts.
        std::sort(fields.begin(), fields.end());
        QCOMPARE(fields, (std::vector<std::string>{"avatar=PNGDATA", "note=bonjour"}));
    }

    void concurrentRequestsShareOneDeviceId()
    {
        m_server->answer("GET", "/api/v1/a", {200, "{}"});
        ApiClient& api = client();
        // Both requests start before either is awaited, so neither finds a device id already
        // stored by the other.
        auto first = api.get("/a");
        auto second = api.get("/a");
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        const auto requests = m_server->received();
        QCOMPARE(requests.size(), 2);
        // Both concurrent requests must carry the same X-Device-ID, not two freshly created ones.
        QCOMPARE(requests.at(0).header("X-Device-ID"), requests.at(1).header("X-Device-ID"));
    }
};

QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"
