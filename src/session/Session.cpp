/*
 * Keeps what is needed to sign in again without the network. A random salt and a verifier of the
 * normalised login and password are stored in the settings store, and a later offline attempt
 * recomputes the Argon2id digest and compares it. The salt is made once and reused by every later
 * store. The verifier is a compact JSON object holding the login and the hex digest. The async
 * variants hash on a short-lived thread but read and write the settings store only on the calling
 * side.
 */
#include "session/Session.h"

#include "session/SettingsStore.h"
#include "sync/ApiClient.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThread>
#include <QUuid>

#include <sodium.h>

#include <array>

namespace {
struct Verifier
{
    QString salt;
    QString identifiant;
    QString hash;
};

bool sodiumReady()
{
    // Function-local static: sodium_init runs once, on first use, and its result is reused. A
    // negative result makes every digest fail.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString saltCreatedOnce(SettingsStore& settings)
{
    QString salt = settings.text(Session::localSaltKey());
    if (salt.isEmpty()) {
        // A random UUID text, not a libsodium salt itself; localDigest hashes it down to the size
        // crypto_pwhash needs.
        salt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(Session::localSaltKey(), salt);
    }
    return salt;
}

// The stored salt and verifier, or none when either is missing or unreadable.
std::optional<Verifier> storedVerifier(const SettingsStore& settings)
{
    const QString salt = settings.text(Session::localSaltKey());
    const QString secret = settings.text(Session::localSecretKey());
    // Either key missing or empty means there is no verifier, and offline unlock is refused.
    if (salt.isEmpty() || secret.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(secret.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    return Verifier{salt, object.value(QLatin1String("identifiant")).toString(),
                    object.value(QLatin1String("hash")).toString()};
}

bool writeVerifier(SettingsStore& settings, const QString& identifiant, const QString& hash)
{
    const QJsonObject secret{{QStringLiteral("identifiant"), identifiant}, {QStringLiteral("hash"), hash}};
    return settings.setValue(Session::localSecretKey(),
                             QString::fromUtf8(QJsonDocument(secret).toJson(QJsonDocument::Compact)));
}

bool sameDigest(const QString& computed, const QString& stored)
{
    const QByteArray a = computed.toLatin1();
    const QByteArray b = stored.toLatin1();
    // Lengths are checked first because sodium_memcmp compares a fixed count of bytes. It takes
    // the same time wherever the bytes differ.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QCoro::Task<std::optional<QString>> digestOnWorker(QString salt, QString identifiant, QString password)
{
    QPromise<std::optional<QString>> promise;
    QFuture<std::optional<QString>> future = promise.future();
    // The arguments are taken by value so they live in the coroutine frame while it waits. The
    // promise and the strings are moved into the thread's lambda, which reports exactly one
    // result.
    QThread* worker = QThread::create([promise = std::move(promise), salt = std::move(salt),
                                       identifiant = std::move(identifiant), password = std::move(password)]() mutable {
        promise.start();
        promise.addResult(Session::localDigest(salt, identifiant, password));
        promise.finish();
    });
    // The thread object deletes itself once its function returns, so nothing here has to keep or
    // join it.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    co_return co_await future;
}
} // namespace

QString Session::tokenKey()
{
    return ApiClient::tokenKey();
}

QString Session::normaliseLogin(const QString& login)
{
    // " Alice@X " and "alice@x" give the same key, so the verifier matches however the login was
    // typed.
    return login.trimmed().toLower();
}

std::optional<QString> Session::localDigest(const QString& salt, const QString& normalisedLogin,
                                            const QString& password)
{
    if (!sodiumReady())
        return std::nullopt;
    const QByteArray saltText = salt.toUtf8();
    // The stored salt text is hashed into exactly crypto_pwhash_SALTBYTES bytes, so a salt text of
    // any length works.
    std::array<unsigned char, crypto_pwhash_SALTBYTES> hashSalt{};
    crypto_generichash(hashSalt.data(), hashSalt.size(), reinterpret_cast<const unsigned char*>(saltText.constData()),
                       size_t(saltText.size()), nullptr, 0);

    // Salt, login and password are joined with ':' into one input, so changing any one of them
    // changes the digest.
    const QByteArray input = (salt + QLatin1Char(':') + normalisedLogin + QLatin1Char(':') + password).toUtf8();
    std::array<unsigned char, 32> out{};
    const int failed = crypto_pwhash(out.data(), out.size(), input.constData(), size_t(input.size()), hashSalt.data(),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                     crypto_pwhash_ALG_ARGON2ID13);
    if (failed)
        return std::nullopt;
    // The 32 bytes become 64 hex digits, the form that is stored and then compared by sameDigest.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size())).toHex());
}

bool Session::storeLocalSecret(SettingsStore& settings, const QString& login, const QString& password)
{
    const QString identifiant = normaliseLogin(login);
    const auto hash = localDigest(saltCreatedOnce(settings), identifiant, password);
    return hash && writeVerifier(settings, identifiant, *hash);
}

bool Session::hasLocalSecret(const SettingsStore& settings)
{
    return !settings.text(localSecretKey()).isEmpty();
}

bool Session::verifyLocalSecret(const SettingsStore& settings, const QString& login, const QString& password)
{
    const auto verifier = storedVerifier(settings);
    const QString identifiant = normaliseLogin(login);
    // A different login is refused before hashing, which skips the costly Argon2id run.
    if (!verifier || verifier->identifiant != identifiant)
        return false;
    const auto hash = localDigest(verifier->salt, identifiant, password);
    return hash && sameDigest(*hash, verifier->hash);
}

QCoro::Task<bool> Session::storeLocalSecretAsync(SettingsStore& settings, QString login, QString password)
{
    const QString identifiant = normaliseLogin(login);
    // The salt is read or created here, on the caller's thread, before the hashing moves to the
    // worker.
    const QString salt = saltCreatedOnce(settings);
    const auto hash = co_await digestOnWorker(salt, identifiant, std::move(password));
    co_return hash&& writeVerifier(settings, identifiant, *hash);
}

QCoro::Task<bool> Session::verifyLocalSecretAsync(const SettingsStore& settings, QString login, QString password)
{
    const auto verifier = storedVerifier(settings);
    const QString identifiant = normaliseLogin(login);
    if (!verifier || verifier->identifiant != identifiant)
        co_return false;
    const auto hash = co_await digestOnWorker(verifier->salt, identifiant, std::move(password));
    co_return hash&& sameDigest(*hash, verifier->hash);
}

bool Session::hasToken(const SettingsStore& settings)
{
    return !settings.text(tokenKey()).isEmpty();
}

std::optional<QString> Session::offlineSignOutWarning(bool online, qint64 pendingChanges)
{
    if (online)
        return std::nullopt;
    QString text = QStringLiteral("Vous êtes hors ligne : après la déconnexion, personne ne pourra se reconnecter sur "
                                  "ce poste avant le retour du réseau.");
    // Example: a count of 3 appends " 3 modifications restent en attente sur ce poste."; a count
    // of 0 or a negative count adds no sentence.
    if (pendingChanges == 1)
        text += QStringLiteral(" 1 modification reste en attente sur ce poste.");
    else if (pendingChanges > 1)
        text += QStringLiteral(" %1 modifications restent en attente sur ce poste.").arg(pendingChanges);
    return text;
}

void Session::signOut(SettingsStore& settings)
{
    // Without the token, a later offline unlock in SignInModel is refused, since it needs both the
    // token and the verifier.
    settings.remove(tokenKey());
    // Wizard drafts and the follow-up record belong to the session that typed them.
    RunStore::instance().clear();
}
