/*
 * Sends every request to the service's REST interface. get, post, patch and postForm each refuse a
 * base that apiBaseRefusal rejects, then buildRequest lays the client's own headers (device id,
 * bearer token, accept, content type, user agent) and the transfer timeout over the caller's
 * headers. finish awaits the reply: non-2xx statuses become Http errors with the service's
 * message, a missing status or network error becomes a French Transport message, and large success
 * bodies are parsed on a worker thread. getStreamed instead pumps a 2xx body into a BodySink,
 * pausing whenever the sink reports it is behind, until the sink's resume call.
 */
#include "sync/ApiClient.h"

#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "session/SettingsStore.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QtConcurrent/QtConcurrentRun>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {
// Success bodies larger than 256 KiB are joined and parsed on a worker thread by finish; smaller
// ones are parsed on the calling thread.
constexpr qsizetype kParseOffThreadBytes = 256 * 1024;
// Caps the reply's own buffer; once it is full the network layer stops taking data until the code
// reads, which is what makes pausing in getStreamed hold the transfer back.
constexpr qint64 kReadBufferBytes = 2 * 1024 * 1024;
// getStreamed reads at most this much per read before handing it to the sink.
constexpr qint64 kStreamChunkBytes = 256 * 1024;
// A streamed refusal body stops growing once it reaches this size, so it can end up to one chunk
// over.
constexpr qsizetype kRefusalBytes = 1024 * 1024;
// The reply is deleted through the event loop instead of on the spot, whichever co_return releases
// it.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// The service's own words for a refusal: `message`, else `error`, else the status.
QString refusalMessage(int status, const QByteArray& body)
{
    // For example, status 503 with body {"error":"busy"} gives "busy", while a non-JSON body gives
    // "HTTP Error 503"; an empty message falls through to error.
    QString message = QStringLiteral("HTTP Error %1").arg(status);
    const auto parsed = ApiClient::parseJson(body);
    if (!parsed || !parsed->isObject())
        return message;
    const QJsonObject object = parsed->toObject();
    const QString serviceMessage = object.value(QLatin1String("message")).toString();
    const QString serviceError = object.value(QLatin1String("error")).toString();
    if (!serviceMessage.isEmpty())
        return serviceMessage;
    if (!serviceError.isEmpty())
        return serviceError;
    return message;
}
} // namespace

int ApiClient::defaultTimeoutMs()
{
    bool ok = false;
    // An unset, non-numeric, zero or negative value falls back to 60000 ms.
    const int ms = qEnvironmentVariableIntValue("KORVANE_API_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : 60000;
}

ApiClient::ApiClient(SettingsStore& settings, QString apiBase, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_settings(settings), m_apiBase(normalizedApiBase(std::move(apiBase))), m_network(network)
{
}

QString ApiClient::siteRoot() const
{
    return siteRootOf(m_apiBase);
}

QString ApiClient::deviceId()
{
    QString id = m_settings.text(deviceIdKey());
    // An empty stored id, as on the first call, is replaced by a new braceless UUID that is saved,
    // so later calls return the same text.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_settings.setValue(deviceIdKey(), id);
    }
    return id;
}

QByteArray ApiClient::jsonText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is wrapped in an array and the brackets stripped: 5 becomes "[5]" and then "5"; "a"
    // becomes "[\"a\"]" and then "\"a\"".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::expected<QJsonValue, QString> ApiClient::parseJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // A top-level number, text, boolean or null: read it as the only item of an array.
    if (!text.trimmed().isEmpty()) {
        QJsonParseError wrappedError{};
        // For example "42" parses as "[42]" with one item, 42; the one-item check rejects text
        // such as "1,2", which would parse as two.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().first();
    }
    // The offset reported is that of the first, unwrapped parse.
    return std::unexpected(QStringLiteral("Réponse illisible du service (JSON invalide à la position %1).")
                               .arg(error.offset));
}

QString ApiClient::transportMessage(int networkError)
{
    // Codes not listed fall through to the generic message.
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Service injoignable (connexion refusée).");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("Connexion interrompue.");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("Service injoignable (adresse introuvable).");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // A request ended by the transfer timeout set in buildRequest finishes as canceled, so
    // cancellation reads as a timeout too.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Le service ne répond pas (délai dépassé).");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Connexion sécurisée au service impossible.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("Réseau indisponible.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Service injoignable (trop de redirections).");
    default:
        break;
    }
    return QStringLiteral("Service injoignable.");
}

QNetworkRequest ApiClient::buildRequest(const QString& path, const ApiHeaders& headers, BodyKind body)
{
    // The token is read for each request, so a login or logout takes effect on the next request.
    const QString token = m_settings.text(tokenKey());
    const QString device = deviceId();

    // Caller headers with these names are dropped whatever their case, so the client's own values
    // cannot be doubled or overridden.
    QList<QByteArray> ours = {"accept", "x-device-id", "user-agent"};
    if (!token.isEmpty())
        ours.append("authorization");
    // A form's content type carries its boundary, which only the HTTP layer knows.
    if (body != BodyKind::None)
        ours.append("content-type");

    // A path "items" and a path "/items" both end up as the base followed by "/items".
    const QString separator = path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    QNetworkRequest request(QUrl(m_apiBase + separator + path));
    // Caller headers go first; the client's own ones are set after them.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!ours.contains(it.key().toLower()))
            request.setRawHeader(it.key(), it.value());
    }
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Device-ID", device.toUtf8());
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (body == BodyKind::Json)
        request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", AppInfo::userAgent);
    // A stalled service ends the request (and so the sync) instead of holding it for ever.
    request.setTransferTimeout(m_timeoutMs);
    return request;
}

QCoro::Task<ApiResult> ApiClient::get(QString path, ApiHeaders headers)
{
    // A refused base returns a Transport error with status 0 before any request is built or sent.
    if (const auto refused = apiBaseRefusal(m_apiBase)) // nothing may leave in clear
        co_return std::unexpected(ApiError{ApiError::Kind::Transport, 0, *refused});
    const QNetworkRequest request = buildRequest(path, headers, BodyKind::None);
    QNetworkReply* reply = m_network->get(request);
    co_return co_await finish(reply);
}

QCoro::Task<ApiResult> ApiClient::post(QString path, QJsonValue body, ApiHeaders headers)
{
    if (const auto refused = apiBaseRefusal(m_apiBase)) // nothing may leave in clear
        co_return std::unexpected(ApiError{ApiError::Kind::Transport, 0, *refused});
    // An undefined value means "no body", as for a request that never had one.
    const BodyKind kind = body.isUndefined() ? BodyKind::None : BodyKind::Json;
    const QNetworkRequest request = buildRequest(path, headers, kind);
    const QByteArray payload = kind == BodyKind::Json ? jsonText(body) : QByteArray();
    QNetworkReply* reply = m_network->post(request, payload);
    co_return co_await finish(reply);
}

QCoro::Task<ApiResult> ApiClient::patch(QString path, QJsonValue body, ApiHeaders headers)
{
    if (const auto refused = apiBaseRefusal(m_apiBase)) // nothing may leave in clear
        co_return std::unexpected(ApiError{ApiError::Kind::Transport, 0, *refused});
    const BodyKind kind = body.isUndefined() ? BodyKind::None : BodyKind::Json;
    const QNetworkRequest request = buildRequest(path, headers, kind);
    const QByteArray payload = kind == BodyKind::Json ? jsonText(body) : QByteArray();
    // PATCH goes out as a custom verb, with the same body rules as post.
    QNetworkReply* reply = m_network->sendCustomRequest(request, "PATCH", payload);
    co_return co_await finish(reply);
}

QCoro::Task<ApiResult> ApiClient::postForm(QString path, FormData form, ApiHeaders headers)
{
    if (const auto refused = apiBaseRefusal(m_apiBase)) // nothing may leave in clear
        co_return std::unexpected(ApiError{ApiError::Kind::Transport, 0, *refused});
    const QNetworkRequest request = buildRequest(path, headers, BodyKind::Form);
    // Each FormPart becomes one part; file parts get a filename and a content type
    // (application/octet-stream when none is given), while plain fields carry no content type.
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FormPart& field : form) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(field.name);
        if (!field.fileName.isEmpty()) {
            disposition += QStringLiteral("; filename=\"%1\"").arg(field.fileName);
            const QString type =
                field.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : field.contentType;
            part.setHeader(QNetworkRequest::ContentTypeHeader, type);
        }
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        part.setBody(field.data);
        multiPart->append(part);
    }
    QNetworkReply* reply = m_network->post(request, multiPart);
    // The reply becomes the parent of the multipart object, so the parts live as long as the reply
    // needs them and are deleted with it.
    multiPart->setParent(reply);
    co_return co_await finish(reply);
}

QCoro::Task<ApiResult> ApiClient::finish(QNetworkReply* sent)
{
    // Owning the reply here means every co_return below releases it.
    ReplyPtr reply(sent);
    // The body is taken as it arrives, a little at a time: reading a full pull's tens of megabytes
    // in one go (at the end, or whenever the network layer had piled them up) froze the window for
    // up to half a second. The bounded buffer makes the network layer wait for the reads.
    auto chunks = std::make_shared<QByteArrayList>();
    sent->setReadBufferSize(kReadBufferBytes);
    // The chunk list is shared with the slot, and the reply is the connection's context, so the
    // slot dies with the reply and never outlives its buffer.
    QObject::connect(sent, &QIODevice::readyRead, sent, [sent, chunks] { chunks->append(sent->readAll()); });
    co_await reply.get();
    // Collects whatever arrived after the last readyRead.
    chunks->append(reply->readAll());
    qsizetype received = 0;
    for (const QByteArray& chunk : std::as_const(*chunks))
        received += chunk.size();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP answer arrived at all, for example when the connection was
    // refused.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // Here only 2xx counts as answered; a 304 is handled as a refusal, unlike in getStreamed.
    const bool answered = statusAttribute.isValid() && status >= 200 && status <= 299;
    // A large answer (a full pull) takes seconds to join and parse: that is done off the interface
    // thread. Refusals and small answers are read here.
    const bool parseOffThread = answered && received > kParseOffThreadBytes;
    const QByteArray body = parseOffThread ? QByteArray() : chunks->join();
    // QNetworkReply flags a 4xx/5xx as an error too; what matters is whether the service answered.
    if (statusAttribute.isValid() && !answered)
        co_return std::unexpected(ApiError{ApiError::Kind::Http, status, refusalMessage(status, body)});
    // This is reached with a 2xx status or with none; a 2xx whose transfer still failed is a
    // transport failure.
    if (!statusAttribute.isValid() || reply->error() != QNetworkReply::NoError) {
        const bool timedOut = reply->error() == QNetworkReply::TimeoutError ||
                              reply->error() == QNetworkReply::OperationCanceledError;
        co_return std::unexpected(
            ApiError{ApiError::Kind::Transport, 0, timedOut ? timeoutMessage() : transportMessage(reply->error())});
    }

    std::expected<QJsonValue, QString> parsed;
    if (parseOffThread) {
        QFuture<std::expected<QJsonValue, QString>> parsing =
            QtConcurrent::run([chunks] { return parseJson(chunks->join()); });
        auto done = co_await parsing;
        parsed = std::move(done);
    } else {
        parsed = parseJson(body);
    }
    // A 2xx answer whose body is not JSON fails as Json with status 0.
    if (!parsed)
        co_return std::unexpected(ApiError{ApiError::Kind::Json, 0, parsed.error()});
    co_return *parsed;
}

QCoro::Task<std::expected<StreamedReply, ApiError>> ApiClient::getStreamed(QString path, ApiHeaders headers,
                                                                          BodySink& sink)
{
    if (const auto refused = apiBaseRefusal(m_apiBase)) // nothing may leave in clear
        co_return std::unexpected(ApiError{ApiError::Kind::Transport, 0, *refused});
    const QNetworkRequest request = buildRequest(path, headers, BodyKind::None);
    QNetworkReply* sent = m_network->get(request);
    ReplyPtr reply(sent);
    sent->setReadBufferSize(kReadBufferBytes);

    // Shared by pump, the sink's resume function and this coroutine through one heap object, so
    // each sees the same pause and byte count.
    struct State
    {
        bool decided = false;
        bool success = false;
        bool paused = false;
        QByteArray refusal; // the body of a refusal, read here as get() does
        qint64 bytes = 0;
    };
    auto state = std::make_shared<State>();
    // Hands the body over as it arrives, so that this thread never holds more than a chunk of it.
    auto pump = [sent, state, &sink](bool ignorePause) {
        if (!state->decided) {
            const QVariant code = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Until the status line is known, nothing is read and the data waits in the reply's
            // buffer.
            if (!code.isValid())
                return;
            state->decided = true;
            state->success = code.toInt() >= 200 && code.toInt() <= 299;
        }
        // While paused, nothing is read, so the bounded buffer fills and the transfer waits; the
        // final drain ignores the pause.
        while ((ignorePause || !state->paused) && sent->bytesAvailable() > 0) {
            QByteArray chunk = sent->read(kStreamChunkBytes);
            if (state->success) {
                state->bytes += chunk.size();
                // The chunk just written is counted even when the sink answers false.
                if (!sink.write(std::move(chunk)))
                    state->paused = true;
            } else if (state->refusal.size() < kRefusalBytes) {
                state->refusal += chunk;
            }
        }
    };
    const QMetaObject::Connection reading =
        QObject::connect(sent, &QIODevice::readyRead, sent, [pump] { pump(false); });
    // A resume call that arrives after the reply is gone does nothing.
    QPointer<QNetworkReply> alive(sent);
    sink.resume = [alive, state, pump] {
        if (!alive)
            return;
        state->paused = false;
        pump(false);
    };
    co_await reply.get();
    // What is left is at most the reply's own read buffer.
    pump(true);
    // Disconnecting and clearing resume keep both closures, which refer to the sink, from running
    // after the request ends.
    QObject::disconnect(reading);
    sink.resume = nullptr;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // A 304 counts as answered, and it passes the next check even when the reply reports an error.
    const bool answered = statusAttribute.isValid() && ((status >= 200 && status <= 299) || status == 304);
    if (statusAttribute.isValid() && !answered)
        co_return std::unexpected(ApiError{ApiError::Kind::Http, status, refusalMessage(status, state->refusal)});
    if (!statusAttribute.isValid() || (reply->error() != QNetworkReply::NoError && status != 304)) {
        const bool timedOut = reply->error() == QNetworkReply::TimeoutError ||
                              reply->error() == QNetworkReply::OperationCanceledError;
        co_return std::unexpected(
            ApiError{ApiError::Kind::Transport, 0, timedOut ? timeoutMessage() : reply->errorString()});
    }

    StreamedReply result;
    result.status = status;
    // Holds the ETag bytes as sent, or stays empty when the header is absent.
    result.etag = reply->rawHeader("ETag");
    result.bytes = state->bytes;
    const QByteArray date = reply->rawHeader("Date");
    if (!date.isEmpty()) {
        // An RFC 2822 parse is tried first; otherwise " GMT" is stripped and the text read in the
        // C locale with English day and month names. When either works, the clock fields are taken
        // as UTC.
        result.date = QDateTime::fromString(QString::fromLatin1(date), Qt::RFC2822Date);
        if (!result.date.isValid())
            result.date = QLocale::c().toDateTime(QString::fromLatin1(date).replace(QLatin1String(" GMT"), QString()),
                                                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        if (result.date.isValid())
            result.date.setTimeZone(QTimeZone::utc());
    }
    co_return result;
}

QString ApiClient::pathSegment(const QString& value)
{
    // "%2E" means "." to every URL parser, so a segment of dots alone stays a dot segment however it
    // is encoded: it goes as the literal text "%2E…" instead, an id that matches nothing.
    if (!value.isEmpty() && value.count(QLatin1Char('.')) == value.size())
        return QString(QStringLiteral("%252E")).repeated(value.size());
    // Percent-encoding turns "/", "?", "#" and "%" into escapes, so "1/../me" stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
