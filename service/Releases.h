#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <mutex>
#include <optional>

// The release the updater endpoint offers, as set at start or by /__admin/release.
struct ReleaseOffer
{
    QString version;
    std::optional<QString> notes;
    QString signer = QStringLiteral("demo"); // "demo", or "autre" for a package the client must refuse
    bool chunked = false;                    // packages served without a size
    QString pubDate;                         // RFC 3339, UTC: when the offer was made
    QString packageName;
    QByteArray signature; // the text of the signer's .minisig file for the package
};

// The demo signing keys and the demo packages, in a folder beside the state file. Keys are made
// once by the minisign tool and kept between runs (also across --reset), so a client configured
// with the demo public key keeps working. Thread-safe: admin calls and downloads run on server threads.
class Releases final
{
public:
    explicit Releases(QString folder);

    // "<state file without extension>.mises-a-jour" beside the state file.
    static QString folderFor(const QString& dataFile);
    // Platform keys offered: the Windows one the product ships for, and this machine's.
    static QStringList platformKeys();
    static QStringList signers() { return {QStringLiteral("demo"), QStringLiteral("autre")}; }
    // The deterministic content of the demo package of a version (about 1.5 MiB).
    static QByteArray packageBytes(const QString& version);
    static QString packageFileName(const QString& version);

    // The demo public key in the client's configured form (base64 of the whole .pub file),
    // making the key pair first when needed.
    std::expected<QString, QString> publicKey();
    // Writes and signs the package of this version, then offers it. The version must have passed
    // checkReleaseVersion; the signer must be one of signers().
    std::expected<ReleaseOffer, QString> offer(const QString& version, const std::optional<QString>& notes,
                                               const QString& signer, bool chunked);
    void withdraw();
    std::optional<ReleaseOffer> current() const;
    // The file of a package this run wrote; none for any other name.
    std::optional<QString> packagePath(const QString& name) const;

private:
    std::expected<QString, QString> ensureKeyPair(const QString& signer); // path of the secret key
    std::expected<void, QString> ensureFolder();

    mutable std::mutex m_mutex;
    QString m_folder;
    std::optional<ReleaseOffer> m_offer;
    QHash<QString, QString> m_packages; // file name -> path
};
