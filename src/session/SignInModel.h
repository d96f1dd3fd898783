#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

class ApiClient;
class SettingsStore;

// One sign-in attempt, online against the service or offline against the local verifier.
// The view binds to busyChanged/errorChanged and leaves on signedIn; it holds no HTTP.
class SignInModel final : public QObject
{
    Q_OBJECT
public:
    using OnlineCheck = std::function<bool()>;

    SignInModel(SettingsStore& settings, ApiClient& api, OnlineCheck isOnline, QObject* parent = nullptr);

    static QString deviceName() { return QStringLiteral("Orsel Desktop Client"); }

    static QString noCacheMessage()
    {
        return QStringLiteral("Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter.");
    }
    static QString wrongCredentialsMessage() { return QStringLiteral("Identifiant ou mot de passe incorrect."); }
    static QString noTokenMessage() { return QStringLiteral("Jeton de connexion non fourni par le serveur."); }
    static QString connectionErrorPrefix() { return QStringLiteral("Erreur de connexion : "); }
    static QString connectionErrorFallback()
    {
        return QStringLiteral("Serveur indisponible ou identifiants incorrects.");
    }

    bool isBusy() const { return m_busy; }
    QString errorMessage() const { return m_error; }

    // Starts an attempt unless one is running or a field is empty; the outcome comes by signals.
    bool submit(const QString& login, const QString& password);
    // The attempt itself: empty on success (after signedIn), else the message shown.
    QCoro::Task<std::expected<void, QString>> attempt(QString login, QString password);

Q_SIGNALS:
    void busyChanged(bool busy);
    void errorChanged(const QString& message);
    void signedIn();

private:
    // Static so that no step touches the model after it may have been destroyed mid-attempt.
    static QCoro::Task<std::expected<void, QString>> signInOnline(SettingsStore& settings, ApiClient& api,
                                                                  QString login, QString password);
    static QCoro::Task<std::expected<void, QString>> unlockOffline(SettingsStore& settings, QString login,
                                                                   QString password);
    static QCoro::Task<void> markClient(ApiClient& api, QString token, QString returnUrl);
    void setBusy(bool busy);
    void setError(const QString& message);

    SettingsStore& m_settings;
    ApiClient& m_api;
    OnlineCheck m_isOnline;
    bool m_busy = false;
    QString m_error;
};
