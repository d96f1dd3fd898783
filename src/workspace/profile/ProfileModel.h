#pragma once

#include "sync/ApiClient.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class SettingsStore;

// The user's own account on the service: load, personal details, photo, password, deactivation.
// Online only; every failure is the service's message or a fixed fallback.
class ProfileModel final : public QObject
{
    Q_OBJECT
public:
    enum class LoadState { Loading, Failed, Ready };
    Q_ENUM(LoadState)

    ProfileModel(ApiClient& api, SettingsStore& settings, QObject* parent = nullptr);

    void load();
    void save(const QString& prenom, const QString& nom, const QString& email, const QString& telephone);
    // The chosen image file, sent at once.
    void uploadAvatar(const QString& filePath);
    void changePassword(const QString& current, const QString& password, const QString& confirmation);
    // Sends the deactivation; on success the session keys are removed and sessionEnded is emitted.
    void deactivate(const QString& password);

    LoadState loadState() const { return m_loadState; }
    QString loadError() const { return m_loadError; }
    const QJsonObject& record() const { return m_record; }
    bool isBusy() const { return m_busy; }
    QString success() const { return m_success; }
    QString error() const { return m_error; }

    QString prenom() const { return text("prenom"); }
    QString nom() const { return text("nom"); }
    QString email() const { return text("email"); }
    QString telephone() const { return text("telephone"); }
    QString avatarUrl() const { return text("avatar_url"); }
    QString fullName() const;
    QString initials() const;
    QString roleLabel() const;
    QString schoolName() const;

    // The profile's own role labels; any other code as itself, no role as "Utilisateur".
    static QString roleLabel(const QString& code);
    static QString initials(const QString& prenom, const QString& nom);
    static QString deactivationQuestion() { return QStringLiteral("Désactiver votre compte maintenant ?"); }
    static QString loadingText() { return QStringLiteral("Chargement du profil..."); }
    // Fetches the photo of avatar_url (http or https only); avatarLoaded brings its bytes.
    void fetchAvatar();
    // The service's pages, at its site root.
    QString pageUrl(const QString& path) const { return m_api.siteRoot() + path; }

Q_SIGNALS:
    void loadStateChanged(ProfileModel::LoadState state);
    void recordChanged();
    void busyChanged(bool busy);
    void messagesChanged();
    void passwordChanged();
    void sessionEnded();
    void avatarLoaded(const QByteArray& image);

private:
    using Handler = std::function<void(const QJsonObject& data)>;
    // Clears both messages, marks busy, sends; reports the outcome when the answer comes back.
    // Clears the messages and marks the model busy; false while another request runs.
    bool begin();
    void run(QCoro::Task<ApiResult> request, const QString& fallback, Handler onSuccess);
    void showRecord(const QJsonValue& answer);
    QString text(const char* key) const { return m_record.value(QLatin1String(key)).toString(); }

    ApiClient& m_api;
    SettingsStore& m_settings;
    LoadState m_loadState = LoadState::Loading;
    QString m_loadError;
    QJsonObject m_record;
    bool m_busy = false;
    QString m_success;
    QString m_error;
};
