/*
 * Drives a sign-in attempt. Online, it posts the login to the service, stores the token, the user
 * record and an offline verifier, then marks this client with the service. Offline, it checks the
 * password against the stored verifier. The busy and error properties are set around each attempt,
 * and signedIn is emitted on success. submit starts an attempt without waiting for it, while
 * attempt can be awaited, as the command-line login does.
 */
#include "session/SignInModel.h"

#include "host/AppInfo.h"
#include "session/Session.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"
#include "workspace/Roles.h"

#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSession, "korvane.session")

namespace {
// The marking's answer is never read; past this delay the sign-in goes on without it.
constexpr int kMarkClientTimeoutMs = 15000;
} // namespace

SignInModel::SignInModel(SettingsStore& settings, ApiClient& api, OnlineCheck isOnline, QObject* parent)
    : QObject(parent), m_settings(settings), m_api(api), m_isOnline(std::move(isOnline))
{
}

bool SignInModel::submit(const QString& login, const QString& password)
{
    // Refuses a second attempt while one is running, as well as empty fields, and returns false so
    // the caller knows nothing started.
    if (m_busy || login.isEmpty() || password.isEmpty())
        return false;
    // The empty callback only ties the running task to this object; the outcome reaches the view
    // through the error and signedIn signals.
    QCoro::connect(attempt(login, password), this, [](const std::expected<void, QString>&) {});
    return true;
}

QCoro::Task<std::expected<void, QString>> SignInModel::attempt(QString login, QString password)
{
    // The model may be destroyed while the task waits; this guard lets the attempt end without
    // touching its members.
    QPointer<SignInModel> self(this);
    setBusy(true);
    setError(QString());

    // With no check function, the attempt is treated as online.
    const bool online = m_isOnline ? m_isOnline() : true;
    std::expected<void, QString> outcome;
    if (online)
        outcome = co_await signInOnline(m_settings, m_api, login, password);
    else
        outcome = co_await unlockOffline(m_settings, login, password);
    if (!self)
        co_return outcome;

    if (!outcome)
        setError(outcome.error());
    setBusy(false);
    if (outcome)
        Q_EMIT signedIn();
    co_return outcome;
}

QCoro::Task<std::expected<void, QString>> SignInModel::signInOnline(SettingsStore& settings, ApiClient& api,
                                                                    QString login, QString password)
{
    const QJsonObject body{{QStringLiteral("login"), login},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("device_name"), deviceName()}};
    const ApiResult answer = co_await api.post(QStringLiteral("/auth/login"), body);
    if (!answer) {
        const QString message = answer.error().message;
        co_return std::unexpected(connectionErrorPrefix() + (message.isEmpty() ? connectionErrorFallback() : message));
    }

    const QJsonObject result = answer->toObject();
    const QJsonObject data = result.value(QLatin1String("data")).toObject();
    const QString token = data.value(QLatin1String("token")).toString();
    // A reply that parsed but lacks success or a token is reported as having no token, not as a
    // connection error.
    if (!result.value(QLatin1String("success")).toBool() || token.isEmpty())
        co_return std::unexpected(noTokenMessage());

    // The token and the user are written before the verifier. A verifier that fails to store is
    // only logged and the sign-in still succeeds, but offline unlock will then be refused.
    settings.setValue(Session::tokenKey(), token);
    if (const QJsonValue user = data.value(QLatin1String("user")); user.isObject())
        storeCurrentUser(settings, SessionUser::fromSignIn(user.toObject(), data));
    // Each co_await result goes through a local: GCC 12 miscompiles co_await inside conditions.
    const bool verifierStored = co_await Session::storeLocalSecretAsync(settings, login, password);
    if (!verifierStored)
        qCWarning(lcSession).noquote() << "[Session] Vérificateur hors-ligne non enregistré.";
    // The return URL is the client's own origin plus a path chosen from the user just stored. The
    // reply is awaited but never read.
    co_await markClient(api, token, Session::interfaceOrigin() + returnPathFor(currentUser(settings)));
    co_return {};
}

QCoro::Task<std::expected<void, QString>> SignInModel::unlockOffline(SettingsStore& settings, QString login,
                                                                     QString password)
{
    // Both a token and a verifier must be present, so after signOut, or on a machine never signed
    // in online, offline unlock is refused.
    if (!Session::hasToken(settings) || !Session::hasLocalSecret(settings))
        co_return std::unexpected(noCacheMessage());
    const bool accepted = co_await Session::verifyLocalSecretAsync(settings, login, password);
    if (!accepted)
        co_return std::unexpected(wrongCredentialsMessage());
    co_return {};
}

QCoro::Task<void> SignInModel::markClient(ApiClient& api, QString token, QString returnUrl)
{
    // Sent beside ApiClient on purpose: no device header, and the session cookie it may set is kept
    // by the shared network manager's cookie jar.
    QNetworkRequest request(QUrl(api.apiBase() + QStringLiteral("/desktop/mark-client")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", AppInfo::userAgent);
    // Bounds the wait, so a silent server delays the sign-in by at most 15 s.
    request.setTransferTimeout(kMarkClientTimeoutMs);
    const QJsonObject body{{QStringLiteral("return_url"), returnUrl}};
    QNetworkReply* reply = api.network()->post(request, ApiClient::jsonText(body));
    co_await reply;
    reply->deleteLater();
}

void SignInModel::setBusy(bool busy)
{
    // Signals fire only on a real change, so the setError(QString()) at the start of an attempt
    // emits only when an old message is cleared.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void SignInModel::setError(const QString& message)
{
    if (message == m_error)
        return;
    m_error = message;
    Q_EMIT errorChanged(message);
}
