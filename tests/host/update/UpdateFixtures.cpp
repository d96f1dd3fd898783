/*
 * Builds the doubles that the update tests share: minisign key pairs made by the minisign tool or
 * directly with libsodium, a self-signed certificate made by the openssl tool, an HTTPS server on
 * a loopback port, and an UpdateClient that wires an Updater to recording platform hooks. The
 * tool-based pieces run external programs in their own temporary directory through runTool and
 * report failure through isValid rather than aborting. The server answers requests on its own
 * thread, so all the state it serves sits behind one mutex that the setters called from the test
 * thread also take.
 */
#include "UpdateFixtures.h"

#include "host/platform/Installer.h"
#include "host/platform/LinkOpener.h"
#include "host/platform/Platform.h"
#include "host/update/UpdateBannerModel.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <httplib.h>
#include <sodium.h>

namespace {
// Returns true only when the program ran to a normal exit with code 0 within 60 seconds; a program
// that cannot start also ends as false. On a non-zero exit, the command and its stderr are logged.
bool runTool(const QString& program, const QStringList& arguments, const QString& workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    // No password prompt can happen (-W), so closing stdin is enough to avoid any wait.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << process.readAllStandardError();
        return false;
    }
    return true;
}

// Yields an empty array when the file cannot be opened; ToolKeyPair treats an empty key text as
// invalid.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

ToolKeyPair::ToolKeyPair()
{
    // If the tool fails, m_publicKeyText stays empty and isValid() reports false.
    if (!runTool("minisign", {"-G", "-W", "-f", "-p", "key.pub", "-s", "key.sec"}, m_dir.path()))
        return;
    m_publicKeyText = readFile(m_dir.filePath("key.pub"));
}

QString ToolKeyPair::keyLine() const
{
    // Index 1 is the second line of the public key file, the line after the untrusted comment; a
    // file with fewer lines gives an empty string.
    return QString::fromLatin1(m_publicKeyText.split('\n').value(1));
}

QByteArray ToolKeyPair::sign(const QByteArray& data, bool legacy, const QString& trustedComment)
{
    // Every signature reuses package.bin in the key's directory, truncating the previous content.
    const QString file = m_dir.filePath("package.bin");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    out.write(data);
    out.close();
    QStringList arguments{"-S", "-s", "key.sec", "-m", "package.bin", "-t", trustedComment};
    if (legacy)
        arguments << "-l";
    // The old signature is removed first, so a failed tool run cannot return a signature left over
    // from an earlier call.
    QFile::remove(file + ".minisig");
    if (!runTool("minisign", arguments, m_dir.path()))
        return {};
    return readFile(file + ".minisig");
}

SodiumKeyPair::SodiumKeyPair(QByteArray keyId) : m_keyId(std::move(keyId))
{
    // sodium_init returns 0 on first success and 1 when already initialised, so only a negative
    // value is fatal.
    if (sodium_init() < 0)
        qFatal("libsodium");
    // Any identifier that is not exactly 8 bytes long, including the empty default, is replaced by
    // 8 random bytes.
    if (m_keyId.size() != 8) {
        m_keyId = QByteArray(8, '\0');
        randombytes_buf(m_keyId.data(), 8);
    }
    // Every instance gets a fresh Ed25519 key pair, so two instances built with the same
    // identifier still hold different keys.
    m_publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    m_secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_publicKey.data()),
                        reinterpret_cast<unsigned char*>(m_secretKey.data()));
}

QString SodiumKeyPair::configuredKey() const
{
    // Lays out "Ed", the 8-byte identifier and the 32-byte public key: 42 bytes, which give a
    // 56-character base64 key line. The whole file text is then encoded once more, matching the
    // configured form of ToolKeyPair.
    const QByteArray line = ("Ed" + m_keyId + m_publicKey).toBase64();
    const QByteArray file = "untrusted comment: hand-built key\n" + line + "\n";
    return QString::fromLatin1(file.toBase64());
}

// For "ED", the message signed is the unkeyed 64-byte BLAKE2b digest of the data; any other
// algorithm signs the data itself. The result has the minisign signature file layout: untrusted
// comment, base64 of algorithm plus identifier plus signature, trusted comment, and base64 of the
// global signature.
QByteArray SodiumKeyPair::sign(const QByteArray& data, const QByteArray& algorithm, const QByteArray& trustedComment)
{
    QByteArray message = data;
    if (algorithm == "ED") {
        message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), size_t(message.size()),
                           reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()), nullptr, 0);
    }
    auto detached = [this](const QByteArray& what) {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(what.constData()), quint64(what.size()),
                             reinterpret_cast<const unsigned char*>(m_secretKey.constData()));
        return signature;
    };
    const QByteArray signature = detached(message);
    // The global signature covers the file signature followed by the trusted comment, so changing
    // either of them invalidates it.
    const QByteArray global = detached(signature + trustedComment);
    return "untrusted comment: signature from a hand-built key\n" + (algorithm + m_keyId + signature).toBase64() +
           "\ntrusted comment: " + trustedComment + "\n" + global.toBase64() + "\n";
}

TestCertificate::TestCertificate()
{
    // Makes an unencrypted key and a certificate valid for two days, with the loopback address as
    // both common name and subject alternative name. m_valid records only that the tool succeeded.
    m_valid = runTool("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                      m_dir.path());
}

void TestCertificate::trustInThisProcess() const
{
    // Changes the process-wide default TLS configuration, so it affects only connections made
    // after this call.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(certPath()));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

ReleaseServer::ReleaseServer(const TestCertificate& certificate)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.certPath().toLocal8Bit().constData(),
                                                    certificate.keyPath().toLocal8Bit().constData()))
{
    // Any path under the updater prefix matches. The path is recorded, and the body is omitted
    // when the configured status is 204.
    m_server->Get(R"(/api/v1/desktop/updater/.*)",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      QMutexLocker lock(&m_mutex);
                      m_lastPath = QString::fromStdString(request.path);
                      response.status = m_status;
                      if (m_status != 204)
                          response.set_content(m_release.toStdString(), "application/json");
                  });
    m_server->Get(R"(/packages/.*)", [this](const httplib::Request&, httplib::Response& response) {
        QMutexLocker lock(&m_mutex);
        // The package is copied while the lock is held, so the chunk provider works on its own
        // copy after the lock is released.
        const std::string data = m_package.toStdString();
        if (!m_chunked) {
            response.set_content(data, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider("application/octet-stream",
                                              [data](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= data.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  // Serves the package in 4096-byte pieces; for
                                                  // example, 200000 bytes take 48 full pieces and one
                                                  // of 3392, and the next call ends the stream.
                                                  const size_t size = std::min<size_t>(4096, data.size() - offset);
                                                  sink.write(data.data() + offset, size);
                                                  return true;
                                              });
    });
    // The port is chosen by the system; a failed bind leaves m_port non-positive, so isListening()
    // is false and no thread is started.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port > 0)
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

ReleaseServer::~ReleaseServer()
{
    // stop() makes listen_after_bind return, which the thread join needs.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ReleaseServer::setRelease(int status, const QByteArray& body)
{
    // Locked because the request handlers read these fields on the server thread.
    QMutexLocker lock(&m_mutex);
    m_status = status;
    m_release = body;
}

void ReleaseServer::setPackage(const QByteArray& data, bool chunked)
{
    QMutexLocker lock(&m_mutex);
    m_package = data;
    m_chunked = chunked;
}

QString ReleaseServer::lastEndpointPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPath;
}

UpdateClient::UpdateClient(const QString& endpoint, const QString& publicKey, const QString& currentVersion)
{
    // The raw pointers are taken before ownership moves into Platform, so tests can read what the
    // installer and the opener recorded.
    auto recording = std::make_unique<RecordingInstaller>();
    installer = recording.get();
    Platform::setInstaller(std::move(recording));
    auto opener = std::make_unique<RecordingLinkOpener>();
    links = opener.get();
    Platform::setLinkOpener(std::move(opener));
    UpdaterSettings settings;
    settings.endpoint = endpoint;
    settings.publicKey = publicKey;
    settings.target = QStringLiteral("windows");
    settings.arch = QStringLiteral("x86_64");
    settings.currentVersion = currentVersion;
    settings.downloadDir = downloads.path();
    // network is declared before updater, so it outlives the Updater that uses it.
    updater = std::make_unique<Updater>(settings, network);
    // Resets the banner's per-run state, so an update handled by an earlier test does not stop
    // this one.
    UpdateBannerModel::resetRunState();
}
