/*
 * Implements the update client. Settings come from the application config and the running machine.
 * check() fetches the release answer from the HTTPS endpoint, and readRelease() turns it into an
 * offered update or none. download() streams the package to disk, reporting Started, Progress and
 * Finished events, then verifies its minisign signature; install() hands the verified path to the
 * platform installer, and downloadAndInstall() chains the two. Both check() and download() refuse
 * a non-HTTPS address or an unparsable public key before any request.
 */
#include "host/update/Updater.h"

#include "host/AppConfig.h"
#include "host/AppInfo.h"
#include "host/platform/Platform.h"
#include "host/update/MinisignVerifier.h"
#include "host/update/SemanticVersion.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>

#include <memory>

namespace {
constexpr int checkTimeoutMs = 30'000;
// An inactivity limit, not a total: a large package on a slow line still arrives.
constexpr int downloadTimeoutMs = 120'000;

// deleteLater defers destruction to the event loop, so a reply is not destroyed while Qt is still
// delivering one of its signals.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool isHttpsUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QNetworkRequest updaterRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    // Never follow a redirect from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(AppInfo::userAgent));
    request.setTransferTimeout(timeoutMs);
    return request;
}

int statusOf(const QNetworkReply& reply)
{
    // A reply with no HTTP answer, e.g. after a connection error, yields 0, which every 2xx range
    // test below rejects.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
} // namespace

UpdaterSettings UpdaterSettings::fromConfig(const AppConfig& config)
{
    UpdaterSettings settings;
    settings.endpoint = siteRootOf(config.apiBase) + endpointPath();
    settings.publicKey = config.updaterPublicKey;
    settings.target = currentTarget();
    settings.arch = currentArch();
    settings.currentVersion = AppInfo::applicationVersion();
    return settings;
}

QString UpdaterSettings::currentTarget()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("darwin");
    // Any other kernel name passes through unchanged, e.g. "freebsd".
    return kernel.isEmpty() ? QStringLiteral("linux") : kernel;
}

QString UpdaterSettings::currentArch()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (cpu == QLatin1String("i386"))
        return QStringLiteral("i686");
    return cpu; // "x86_64" on 64-bit Intel and AMD processors
}

QString UpdaterSettings::resolvedEndpoint() const
{
    QString url = endpoint;
    // Each value is percent-encoded first. For example, target "windows", arch "x86_64" and
    // version "1.4.0" fill the path as "/windows/x86_64/1.4.0", while a "+" in a version becomes
    // "%2B".
    url.replace(QLatin1String("{{target}}"), QString::fromLatin1(QUrl::toPercentEncoding(target)));
    url.replace(QLatin1String("{{arch}}"), QString::fromLatin1(QUrl::toPercentEncoding(arch)));
    url.replace(QLatin1String("{{current_version}}"), QString::fromLatin1(QUrl::toPercentEncoding(currentVersion)));
    return url;
}

QString UpdateEvent::name() const
{
    switch (kind) {
    case Kind::Started:
        return QStringLiteral("Started");
    case Kind::Progress:
        return QStringLiteral("Progress");
    case Kind::Finished:
        break;
    }
    // Finished leaves the switch, so every kind reaches a return.
    return QStringLiteral("Finished");
}

Updater::Updater(UpdaterSettings settings, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(network)
{
}

QStringList Updater::platformKeys(const QString& target, const QString& arch)
{
    // Example: "windows" and "x86_64" give "windows-x86_64", then "windows-x86_64-nsis" and
    // "windows-x86_64-msi". An unknown target gets only the base key.
    const QString base = target + QLatin1Char('-') + arch;
    QStringList keys{base};
    // Installer kinds this machine can run quietly, preferred first.
    if (target == QLatin1String("windows"))
        keys << base + QStringLiteral("-nsis") << base + QStringLiteral("-msi");
    else if (target == QLatin1String("linux"))
        keys << base + QStringLiteral("-appimage");
    else if (target == QLatin1String("darwin"))
        keys << base + QStringLiteral("-app");
    return keys;
}

QString Updater::packageFileName(const QUrl& url)
{
    QString name;
    // Only ASCII letters and digits plus '.', '-' and '_' survive, so "App Setup é.exe" becomes
    // "AppSetup.exe".
    for (QChar c : url.fileName()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name.append(c);
        else if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            name.append(c);
    }
    // Leading dots are stripped, so the name is never hidden or "..". A name left empty falls back
    // to a fixed one.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("korvane-update") : name;
}

std::expected<std::optional<OfferedUpdate>, QString> Updater::readRelease(const QJsonObject& answer,
                                                                          const UpdaterSettings& settings)
{
    const QString versionText = answer.value(QLatin1String("version")).toString();
    const auto offered = SemanticVersion::parse(versionText);
    if (!offered)
        return std::unexpected(QStringLiteral("version proposée illisible : %1").arg(versionText));
    const auto current = SemanticVersion::parse(settings.currentVersion);
    if (!current)
        return std::unexpected(QStringLiteral("version courante illisible : %1").arg(settings.currentVersion));
    // An offered version equal to or below the running one is no update rather than an error.
    if (!(*offered > *current))
        return std::optional<OfferedUpdate>();

    QJsonObject entry;
    const QJsonValue platforms = answer.value(QLatin1String("platforms"));
    // The first platform key in preference order whose value is an object wins. An answer without
    // a platforms object but with a top-level url is read as one flat entry.
    if (platforms.isObject()) {
        for (const QString& key : platformKeys(settings.target, settings.arch)) {
            if (platforms.toObject().value(key).isObject()) {
                entry = platforms.toObject().value(key).toObject();
                break;
            }
        }
    } else if (answer.contains(QLatin1String("url"))) {
        entry = answer;
    }
    const QString url = entry.value(QLatin1String("url")).toString();
    // A platforms object with no matching key, or an answer with neither shape, ends here.
    if (url.isEmpty())
        return std::unexpected(QStringLiteral("aucun paquet pour %1-%2").arg(settings.target, settings.arch));

    OfferedUpdate update;
    update.currentVersion = settings.currentVersion;
    update.version = versionText;
    update.date = answer.value(QLatin1String("pub_date")).toString();
    update.body = answer.value(QLatin1String("notes")).toString();
    update.rawJson = answer;
    update.url = url;
    // The signature may be empty here; download() rejects it when it fails to parse.
    update.signature = entry.value(QLatin1String("signature")).toString();
    return update;
}

QCoro::Task<std::expected<std::optional<OfferedUpdate>, QString>> Updater::check()
{
    const QUrl url(m_settings.resolvedEndpoint());
    // The address and the key are both checked before any request, so a misconfigured build never
    // contacts the service.
    if (!isHttpsUrl(url))
        co_return std::unexpected(QStringLiteral("adresse de mise à jour non sécurisée (HTTPS exigé)"));
    // Without a usable key nothing could be verified: the updater stays silent.
    if (auto key = MinisignVerifier::parsePublicKey(m_settings.publicKey); !key)
        co_return std::unexpected(key.error());

    QNetworkRequest request = updaterRequest(url, checkTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    ReplyPtr reply(m_network.get(request));
    co_await reply.get();

    const int status = statusOf(*reply);
    // A 204 means no update and is answered before the body or the error state is looked at.
    if (status == 204)
        co_return std::optional<OfferedUpdate>();
    if (reply->error() != QNetworkReply::NoError)
        co_return std::unexpected(reply->errorString());
    // Reached only without a network error, so it catches any non-2xx status that Qt did not
    // report as an error.
    if (status < 200 || status > 299)
        co_return std::unexpected(QStringLiteral("réponse HTTP %1 du service de mise à jour").arg(status));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (!document.isObject())
        co_return std::unexpected(QStringLiteral("réponse de mise à jour illisible"));
    co_return readRelease(document.object(), m_settings);
}

QCoro::Task<std::expected<QString, QString>> Updater::download(OfferedUpdate update, UpdateListener listener)
{
    const QUrl url(update.url);
    if (!isHttpsUrl(url))
        co_return std::unexpected(QStringLiteral("adresse du paquet non sécurisée (HTTPS exigé)"));
    auto key = MinisignVerifier::parsePublicKey(m_settings.publicKey);
    if (!key)
        co_return std::unexpected(key.error());
    auto signature = MinisignVerifier::parseSignature(update.signature);
    if (!signature)
        co_return std::unexpected(signature.error());

    const QString dir = m_settings.downloadDir.isEmpty() ? QDir::temp().filePath(QStringLiteral("korvane-update"))
                                                         : m_settings.downloadDir;
    if (!QDir().mkpath(dir))
        co_return std::unexpected(QStringLiteral("dossier de téléchargement impossible à créer : %1").arg(dir));
    const QString path = QDir(dir).filePath(packageFileName(url));
    QFile file(path);
    // The package is written under its cleaned file name, and Truncate overwrites an earlier file
    // of the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return std::unexpected(QStringLiteral("paquet impossible à écrire : ") + file.errorString());

    bool started = false;
    QString writeError;
    ReplyPtr reply(m_network.get(updaterRequest(url, downloadTimeoutMs)));
    QNetworkReply* raw = reply.get();
    // Started is sent once: with the first accepted chunk or, when no chunk came through
    // readyRead, after the reply finishes. The size comes from Content-Length when the answer has
    // one.
    auto start = [&] {
        if (started)
            return;
        started = true;
        UpdateEvent event{UpdateEvent::Kind::Started, std::nullopt, 0};
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            event.contentLength = length.toLongLong();
        if (listener)
            listener(event);
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        const int status = statusOf(*raw);
        // A non-2xx body such as an error page is never written, and nothing more is written after
        // a failed write.
        if (status < 200 || status > 299 || !writeError.isEmpty())
            return;
        start();
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty())
            return;
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            // Aborting ends the reply, so the co_await below resumes.
            raw->abort();
            return;
        }
        if (listener)
            listener(UpdateEvent{UpdateEvent::Kind::Progress, std::nullopt, chunk.size()});
    });
    co_await raw;
    // The lambdas capture locals by reference and the reply is only deleted later, so they are cut
    // off before this coroutine's locals can go away.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);

    // Every failure after the transfer closes and deletes the partial file.
    auto fail = [&](const QString& why) -> std::expected<QString, QString> {
        file.close();
        QFile::remove(path);
        return std::unexpected(why);
    };
    // Checked first because the abort leaves the reply in an error state whose message would hide
    // the write error.
    if (!writeError.isEmpty())
        co_return fail(QStringLiteral("paquet impossible à écrire : ") + writeError);
    const int status = statusOf(*raw);
    if (raw->error() != QNetworkReply::NoError)
        co_return fail(raw->errorString());
    if (status < 200 || status > 299)
        co_return fail(QStringLiteral("réponse HTTP %1 au téléchargement du paquet").arg(status));
    start();
    // Bytes not yet taken by readyRead are written here, with their own Progress event.
    const QByteArray rest = raw->readAll();
    if (!rest.isEmpty()) {
        if (file.write(rest) != rest.size())
            co_return fail(QStringLiteral("paquet impossible à écrire : ") + file.errorString());
        if (listener)
            listener(UpdateEvent{UpdateEvent::Kind::Progress, std::nullopt, rest.size()});
    }
    if (!file.flush())
        co_return fail(QStringLiteral("paquet impossible à écrire : ") + file.errorString());
    file.close();
    // Finished is sent once the file is complete, before the signature check.
    if (listener)
        listener(UpdateEvent{UpdateEvent::Kind::Finished, std::nullopt, 0});

    const MinisignVerifier verifier(*key);
    // A package whose signature does not verify is deleted, and its path is never returned.
    if (auto verified = verifier.verifyFile(path, *signature); !verified) {
        QFile::remove(path);
        co_return std::unexpected(verified.error());
    }
    co_return path;
}

std::expected<void, QString> Updater::install(const QString& packagePath)
{
    return Platform::installer().install(packagePath);
}

QCoro::Task<std::expected<void, QString>> Updater::downloadAndInstall(OfferedUpdate update, UpdateListener listener)
{
    // Errors from download() are passed on unchanged, and install() is called only with a verified
    // path.
    auto downloaded = co_await download(std::move(update), std::move(listener));
    if (!downloaded)
        co_return std::unexpected(downloaded.error());
    co_return install(*downloaded);
}
