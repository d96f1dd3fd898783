#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class SettingsStore;

// Why a service request failed. `Http` is the service's own refusal (the ApiError of the
// product, with the status and the service's message); `Transport` means no answer came
// back; `Json` means a success answer whose body was not JSON.
struct ApiError
{
    enum class Kind { Http, Transport, Json };
    Kind kind = Kind::Http;
    int status = 0;  // HTTP status for Kind::Http, 0 otherwise
    QString message; // French text to show behind the view's own prefix

    bool isHttp() const { return kind == Kind::Http; }
    QString name() const { return QStringLiteral("ApiError"); }
};

using ApiResult = std::expected<QJsonValue, ApiError>;
using ApiHeaders = QHash<QByteArray, QByteArray>;

// One part of a multipart form: a text field, or a file with its name and type.
struct FormPart
{
    QString name;
    QByteArray data;
    QString fileName;    // empty for a plain field
    QString contentType; // for files
};
using FormData = QList<FormPart>;

// Takes a streamed answer's body on the interface thread, a chunk at a time, and hands it on.
class BodySink
{
public:
    virtual ~BodySink() = default;
    // False when the consumer is behind: reading pauses until the sink calls the resume function.
    virtual bool write(QByteArray chunk) = 0;
    // Set by the client for the time of the request; the sink calls it on the interface thread.
    std::function<void()> resume;
};

// What a streamed request gives back besides the body.
struct StreamedReply
{
    int status = 0;    // 2xx, or 304 when the service's copy is unchanged
    QByteArray etag;   // the ETag header, as sent
    QDateTime date;    // the Date header (invalid when absent)
    qint64 bytes = 0;  // body bytes handed to the sink
};

// The single client of the service's REST interface.
class ApiClient final : public QObject
{
    Q_OBJECT
public:
    // apiBase is the REST root ("…/api/v1", trailing slashes removed here).
    ApiClient(SettingsStore& settings, QString apiBase, QNetworkAccessManager* network, QObject* parent = nullptr);

    QCoro::Task<ApiResult> get(QString path, ApiHeaders headers = {});
    QCoro::Task<ApiResult> post(QString path, QJsonValue body, ApiHeaders headers = {});
    QCoro::Task<ApiResult> patch(QString path, QJsonValue body, ApiHeaders headers = {});
    QCoro::Task<ApiResult> postForm(QString path, FormData form, ApiHeaders headers = {});
    // A GET whose success body goes to `sink` as it arrives and is never joined here (the pull).
    // A 304 is a success without body; refusals and transport errors fail as for get().
    QCoro::Task<std::expected<StreamedReply, ApiError>> getStreamed(QString path, ApiHeaders headers, BodySink& sink);

    // Longest silence accepted from the service before a request is abandoned (60 s unless
    // KORVANE_API_TIMEOUT_MS says otherwise).
    static int defaultTimeoutMs();
    static QString timeoutMessage() { return QStringLiteral("Le service ne répond pas (délai dépassé)."); }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    QString apiBase() const { return m_apiBase; }
    // The API base without its "/api/v1" tail: portal, pages and update endpoint.
    QString siteRoot() const;
    // The workstation's identifier, created and stored on first use, never changed afterwards.
    QString deviceId();

    static QString deviceIdKey() { return QStringLiteral("orsel_device_id"); }
    static QString tokenKey() { return QStringLiteral("orsel_auth_token"); }

    // The HTTP layer shared with the few requests sent outside this client (client marking).
    QNetworkAccessManager* network() const { return m_network; }

    // An id or code as ONE path segment ("/", "?", "#", "%" encoded; a segment of dots alone sent
    // as literal text), so "1/../../me" can never reach another endpoint.
    static QString pathSegment(const QString& value);
    // JSON text of any value (QJsonDocument alone only writes objects and arrays).
    static QByteArray jsonText(const QJsonValue& value);
    // Any JSON value, scalars included; the JSON reader's message when the text is not JSON.
    static std::expected<QJsonValue, QString> parseJson(const QByteArray& text);
    // What a person reads when no answer came: a French text for a QNetworkReply::NetworkError,
    // never the network layer's English.
    static QString transportMessage(int networkError);

private:
    enum class BodyKind { None, Json, Form };
    QNetworkRequest buildRequest(const QString& path, const ApiHeaders& headers, BodyKind body);
    QCoro::Task<ApiResult> finish(QNetworkReply* reply);

    SettingsStore& m_settings;
    QString m_apiBase;
    QNetworkAccessManager* m_network;
    int m_timeoutMs = defaultTimeoutMs();
};
