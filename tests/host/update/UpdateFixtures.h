#pragma once

#include "host/update/Updater.h"

#include <QByteArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <thread>

class RecordingInstaller;
class RecordingLinkOpener;

namespace httplib {
class SSLServer;
}

// A minisign key pair made by the minisign tool, and its signatures.
class ToolKeyPair final
{
public:
    ToolKeyPair();
    bool isValid() const { return !m_publicKeyText.isEmpty(); }
    // The configured form: base64 of the whole public-key file (152 characters).
    QString configuredKey() const { return QString::fromLatin1(m_publicKeyText.toBase64()); }
    // The key line of the file (56 characters).
    QString keyLine() const;
    // The signature file's text for data; legacy = "Ed" (signs the file), else "ED" (signs its BLAKE2b-512).
    QByteArray sign(const QByteArray& data, bool legacy,
                    const QString& trustedComment = QStringLiteral("korvane test"));

private:
    QTemporaryDir m_dir;
    QByteArray m_publicKeyText;
};

// A key pair built with libsodium, signing in both algorithms without the tool.
class SodiumKeyPair final
{
public:
    // keyId: 8 bytes; random when empty.
    explicit SodiumKeyPair(QByteArray keyId = {});
    QString configuredKey() const;
    QByteArray keyId() const { return m_keyId; }
    QByteArray sign(const QByteArray& data, const QByteArray& algorithm,
                    const QByteArray& trustedComment = "hand built");

private:
    QByteArray m_keyId;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
};

// A self-signed certificate for 127.0.0.1, made at test time, trusted by this process only.
class TestCertificate final
{
public:
    TestCertificate();
    bool isValid() const { return m_valid; }
    QString certPath() const { return m_dir.filePath("cert.pem"); }
    QString keyPath() const { return m_dir.filePath("key.pem"); }
    // Adds the certificate to the default TLS configuration's trusted authorities.
    void trustInThisProcess() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// An HTTPS release endpoint and package host on a loopback port.
class ReleaseServer final
{
public:
    explicit ReleaseServer(const TestCertificate& certificate);
    ~ReleaseServer();
    bool isListening() const { return m_port > 0; }
    QString siteRoot() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString apiBase() const { return siteRoot() + QStringLiteral("/api/v1"); }

    // The endpoint's answer: a status and a JSON body (ignored for 204).
    void setRelease(int status, const QByteArray& body);
    // The package served at /packages/<name>; chunked answers carry no Content-Length.
    void setPackage(const QByteArray& data, bool chunked);
    QString packageUrl(const QString& name = QStringLiteral("korvane-setup.exe")) const
    {
        return siteRoot() + QStringLiteral("/packages/") + name;
    }
    QString lastEndpointPath() const;

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable QMutex m_mutex;
    int m_status = 204;
    QByteArray m_release;
    QByteArray m_package;
    bool m_chunked = false;
    QString m_lastPath;
};

// The updater as the product builds it, for Windows x86_64 and a chosen running version, with a
// recording installer and link opener put in the platform layer and a fresh run of the banner.
struct UpdateClient
{
    QTemporaryDir downloads;
    QNetworkAccessManager network;
    RecordingInstaller* installer = nullptr;
    RecordingLinkOpener* links = nullptr;
    std::unique_ptr<Updater> updater;

    UpdateClient(const QString& endpoint, const QString& publicKey,
                 const QString& currentVersion = QStringLiteral("1.2.10"));
};
