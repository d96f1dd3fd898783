#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
struct AppConfig;

// What the updater needs to know: where to ask, which key signs the packages, and who is asking.
struct UpdaterSettings
{
    QString endpoint;       // may hold {{target}}, {{arch}} and {{current_version}}
    QString publicKey;      // base64 minisign public key (a build setting)
    QString target;         // "windows", "linux", "darwin"
    QString arch;           // "x86_64", "aarch64", …
    QString currentVersion; // the running version
    QString downloadDir;    // where packages are written; empty: a folder under the system's temporary folder

    static QString endpointPath()
    {
        return QStringLiteral("/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}");
    }
    // The product's settings: the service's site root, the configured key, this machine and this version.
    static UpdaterSettings fromConfig(const AppConfig& config);
    static QString currentTarget();
    static QString currentArch();
    // The endpoint with its placeholders replaced.
    QString resolvedEndpoint() const;
};

// A newer version offered by the release endpoint.
struct OfferedUpdate
{
    bool available = true;
    QString currentVersion;
    QString version;
    QString date; // pub_date, possibly empty
    QString body; // the notes, possibly empty
    QJsonObject rawJson;
    QString url;       // the package address for this machine
    QString signature; // base64 text of the package's minisign signature file
};

// One progress report of a download.
struct UpdateEvent
{
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started: the package size when the answer gives it
    qint64 chunkLength = 0;              // Progress: bytes of one received chunk

    // "Started", "Progress" or "Finished".
    QString name() const;
};
using UpdateListener = std::function<void(const UpdateEvent&)>;

// Checks the release endpoint, downloads a package, verifies its minisign signature against the
// configured key, and hands it to the platform's installer. Only HTTPS addresses are used; the
// certificate checks of the network layer stay on.
class Updater final : public QObject
{
    Q_OBJECT
public:
    Updater(UpdaterSettings settings, QNetworkAccessManager& network, QObject* parent = nullptr);

    // An offered update, none (204, or a version not above the running one), or why the check failed.
    QCoro::Task<std::expected<std::optional<OfferedUpdate>, QString>> check();
    // Downloads, verifies and starts the installer; progress goes to the listener.
    QCoro::Task<std::expected<void, QString>> downloadAndInstall(OfferedUpdate update, UpdateListener listener);
    // The first half: the path of the downloaded package, once its signature has been verified.
    QCoro::Task<std::expected<QString, QString>> download(OfferedUpdate update, UpdateListener listener);
    // The second half: runs the verified package through Platform::installer().
    std::expected<void, QString> install(const QString& packagePath);

    const UpdaterSettings& settings() const { return m_settings; }

    // Reads a release answer: the offered update, or none when its version is not above the current one.
    static std::expected<std::optional<OfferedUpdate>, QString> readRelease(const QJsonObject& answer,
                                                                            const UpdaterSettings& settings);
    // Platform keys searched in a release's `platforms`, in order of preference.
    static QStringList platformKeys(const QString& target, const QString& arch);
    // A safe file name for a downloaded package (letters, digits, '.', '-', '_').
    static QString packageFileName(const QUrl& url);

private:
    UpdaterSettings m_settings;
    QNetworkAccessManager& m_network;
};
