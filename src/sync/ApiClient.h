#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>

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

    QString apiBase() const { return m_apiBase; }
    // The API base without its "/api/v1" tail: portal, pages and update endpoint.
    QString siteRoot() const;
    // The workstation's identifier, created and stored on first use, never changed afterwards.
    QString deviceId();

    static QString deviceIdKey() { return QStringLiteral("orsel_device_id"); }
    static QString tokenKey() { return QStringLiteral("orsel_auth_token"); }

    // The HTTP layer shared with the few requests sent outside this client (client marking).
    QNetworkAccessManager* network() const { return m_network; }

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
};
