/*
 * Holds the signed-in user's profile record from the service and runs the account requests against
 * it. load fills the record and steps the load state. save, uploadAvatar, changePassword and
 * deactivate each start through begin, which refuses while a request is pending, and then go
 * through run, which clears the busy flag and sets the success or error text when the answer
 * arrives. Answers that carry a record pass through showRecord, which also merges the record into
 * the stored user. Labels and initials are read from the record's keys on each call.
 */
#include "workspace/profile/ProfileModel.h"

#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "sync/SyncService.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Unwraps answers of the form {"data": {...}}; otherwise the answer object is the record itself,
// so {"nom":"x"} and {"data":{"nom":"x"}} both give {"nom":"x"}, and a non-object answer gives an
// empty object.
QJsonObject dataOf(const QJsonValue& answer)
{
    const QJsonObject object = answer.toObject();
    return object.value(QLatin1String("data")).isObject() ? object.value(QLatin1String("data")).toObject() : object;
}

QString failureText(const ApiError& error, const QString& fallback)
{
    return error.message.isEmpty() ? fallback : error.message;
}
} // namespace

ProfileModel::ProfileModel(ApiClient& api, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_api(api), m_settings(settings)
{
}

QString ProfileModel::roleLabel(const QString& code)
{
    static const QHash<QString, QString> labels{
        {"super_admin", "Administration plateforme"},
        {"fondateur", "Fondateur"},
        {"directeur", "Directeur"},
        {"directeur_adjoint", "Directeur adjoint"},
        {"gestionnaire", "Gestionnaire"},
        {"secretaire", "Secrétariat"},
        {"comptable", "Comptable"},
        {"caissiere", "Caissière"},
        {"educateur", "Vie scolaire"},
        {"enseignant", "Enseignant"},
    };
    // Example: "enseignant" gives "Enseignant", while "inconnu" comes back unchanged.
    if (code.isEmpty())
        return QStringLiteral("Utilisateur");
    return labels.value(code, code);
}

QString ProfileModel::initials(const QString& prenom, const QString& nom)
{
    // Both parts are trimmed and give one character each; a missing first name becomes "U", but a
    // missing last name adds nothing: "  ana " and "bo" give "AB", "" and "bo" give "UB", two
    // empties give "U".
    const QString first = prenom.trimmed().isEmpty() ? QStringLiteral("U") : prenom.trimmed().left(1);
    const QString second = nom.trimmed().left(1);
    return (first + second).toUpper();
}

QString ProfileModel::fullName() const
{
    // Trimming removes the separator when one part is empty: "" and "bo" give "bo", not " bo".
    return QStringList{prenom(), nom()}.join(QLatin1Char(' ')).trimmed();
}

QString ProfileModel::initials() const
{
    return initials(prenom(), nom());
}

QString ProfileModel::roleLabel() const
{
    return roleLabel(text("role"));
}

QString ProfileModel::schoolName() const
{
    return m_record.value(QLatin1String("etablissement")).toObject().value(QLatin1String("nom")).toString();
}

void ProfileModel::load()
{
    m_loadState = LoadState::Loading;
    Q_EMIT loadStateChanged(m_loadState);
    QCoro::connect(m_api.get(QStringLiteral("/me")), this, [this](const ApiResult& answer) {
        if (!answer) {
            m_loadError = failureText(answer.error(), QStringLiteral("Profil indisponible."));
            m_loadState = LoadState::Failed;
            Q_EMIT loadStateChanged(m_loadState);
            return;
        }
        // recordChanged goes out before loadStateChanged, so listeners have filled their labels
        // when they switch to Ready; unlike showRecord, a load leaves the stored user alone.
        m_record = dataOf(*answer);
        m_loadState = LoadState::Ready;
        Q_EMIT recordChanged();
        Q_EMIT loadStateChanged(m_loadState);
    });
}

void ProfileModel::showRecord(const QJsonValue& answer)
{
    m_record = dataOf(answer);
    // The stored user follows the profile, so the frame shows the new name at its next drawing.
    if (auto user = currentUser(m_settings))
        storeCurrentUser(m_settings, user->mergedWith(m_record));
    Q_EMIT recordChanged();
}

bool ProfileModel::begin()
{
    // Only one account request runs at a time; the caller drops its request when this returns
    // false.
    if (m_busy)
        return false;
    m_success.clear();
    m_error.clear();
    m_busy = true;
    Q_EMIT messagesChanged();
    Q_EMIT busyChanged(true);
    return true;
}

void ProfileModel::run(QCoro::Task<ApiResult> request, const QString& fallback, Handler onSuccess)
{
    QCoro::connect(std::move(request), this, [this, fallback, onSuccess](const ApiResult& answer) {
        // The success handler runs before messagesChanged, so the text it sets is in place when
        // listeners read it; on failure only the error is set, and the success stays as begin
        // cleared it.
        m_busy = false;
        if (answer)
            onSuccess(answer->toObject());
        else
            m_error = failureText(answer.error(), fallback);
        Q_EMIT messagesChanged();
        Q_EMIT busyChanged(false);
    });
}

void ProfileModel::save(const QString& prenom, const QString& nom, const QString& email, const QString& telephone)
{
    if (!begin())
        return;
    const QJsonObject body{{"prenom", prenom}, {"nom", nom}, {"email", email}, {"telephone", telephone}};
    run(m_api.patch(QStringLiteral("/me"), body), QStringLiteral("Impossible de mettre à jour le profil."),
        [this](const QJsonObject& answer) {
            showRecord(answer);
            m_success = QStringLiteral("Informations personnelles mises à jour.");
        });
}

void ProfileModel::uploadAvatar(const QString& filePath)
{
    // Busy or no path returns silently; an unreadable file reports the fixed error without ever
    // marking the model busy.
    if (m_busy || filePath.isEmpty())
        return;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_success.clear();
        m_error = QStringLiteral("Impossible de mettre à jour la photo.");
        Q_EMIT messagesChanged();
        return;
    }
    FormPart part{QStringLiteral("avatar"), file.readAll(), QFileInfo(filePath).fileName(),
                  QMimeDatabase().mimeTypeForFile(filePath).name()};
    if (!begin())
        return;
    run(m_api.postForm(QStringLiteral("/me/avatar"), FormData{part}),
        QStringLiteral("Impossible de mettre à jour la photo."), [this](const QJsonObject& answer) {
            showRecord(answer);
            m_success = QStringLiteral("Photo de profil mise à jour.");
        });
}

void ProfileModel::changePassword(const QString& current, const QString& password, const QString& confirmation)
{
    if (!begin())
        return;
    // The service compares the new password with its confirmation; the stored session stays as it is.
    const QJsonObject body{
        {"current_password", current}, {"password", password}, {"password_confirmation", confirmation}};
    run(m_api.post(QStringLiteral("/auth/change-password"), body),
        QStringLiteral("Impossible de modifier le mot de passe."), [this](const QJsonObject&) {
            // The record is untouched; passwordChanged follows the success text and comes before
            // messagesChanged from run.
            m_success = QStringLiteral("Mot de passe mis à jour. Reconnectez-vous sur vos appareils.");
            Q_EMIT passwordChanged();
        });
}

void ProfileModel::deactivate(const QString& password)
{
    if (!begin())
        return;
    run(m_api.post(QStringLiteral("/me/desactiver"), QJsonObject{{"password", password}}),
        QStringLiteral("Impossible de désactiver le compte."), [this](const QJsonObject&) {
            // Both keys are removed before sessionEnded, so anything reacting to it finds no
            // stored token or user; no success text is set.
            m_settings.remove(SyncService::tokenKey());
            m_settings.remove(SessionUser::settingsKey());
            Q_EMIT sessionEnded();
        });
}

void ProfileModel::fetchAvatar()
{
    const QUrl url(avatarUrl());
    // An empty or malformed avatar_url, or any other scheme, fetches nothing and emits nothing.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_api.network()->get(request);
    // Parented so a reply still pending is destroyed with the model; a finished one is freed by
    // the deleteLater below.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError)
            Q_EMIT avatarLoaded(reply->readAll());
    });
}
