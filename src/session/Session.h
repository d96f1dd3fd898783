#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class SettingsStore;

// The session keys of the settings store, the offline verifier and sign-out.
namespace Session {
QString tokenKey();
inline QString localSaltKey()
{
    return QStringLiteral("orsel_auth_local_salt");
}
inline QString localSecretKey()
{
    return QStringLiteral("orsel_auth_local_secret");
}

// Origin of the client's own views, to which the service sends the user back ("/finances", "/").
inline QString interfaceOrigin()
{
    return QStringLiteral("korvane://app");
}

QString normaliseLogin(const QString& login);

// The verifier of "salt:login:password": Argon2id (libsodium, interactive cost) with a 16-byte
// salt derived from the stored salt text, as 64 lower-case hex digits. None when hashing fails.
std::optional<QString> localDigest(const QString& salt, const QString& normalisedLogin, const QString& password);

// Writes the verifier of this login and password, creating the salt on first use.
bool storeLocalSecret(SettingsStore& settings, const QString& login, const QString& password);
bool hasLocalSecret(const SettingsStore& settings);
bool verifyLocalSecret(const SettingsStore& settings, const QString& login, const QString& password);

// The same, with the hashing on a worker thread so the window stays responsive.
QCoro::Task<bool> storeLocalSecretAsync(SettingsStore& settings, QString login, QString password);
QCoro::Task<bool> verifyLocalSecretAsync(const SettingsStore& settings, QString login, QString password);

bool hasToken(const SettingsStore& settings);
// What a sign-out while offline costs, said before it: none while online.
std::optional<QString> offlineSignOutWarning(bool online, qint64 pendingChanges);
// Removes the token only: the user record, the salt and the verifier stay for the next sign-in.
void signOut(SettingsStore& settings);
} // namespace Session
