/*
 * Keeps the demo signing keys and demo packages of the updater in one folder and holds the release
 * on offer. offer first makes the signer's key pair when it is missing. It then writes the
 * deterministic package for the version, signs it with the minisign tool, reads the signature back
 * and only then replaces m_offer and records the package in m_packages. packagePath answers only
 * for names recorded there. Each public member that reads or changes the keys, m_offer or
 * m_packages holds m_mutex, and ensureKeyPair and ensureFolder are only reached with it held.
 */
#include "Releases.h"

#include "Prng.h"

#include <QHash>
#include <QSysInfo>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

// The size of every package file. offer checks the written byte count against it.
constexpr qsizetype kPackageSize = 1536 * 1024;

QString signatureFileName(const QString& package, const QString& signer)
{
    // The demo signer keeps the plain name, such as x.minisig. Another signer gets
    // x.autre.minisig, so both signatures can sit beside the same package.
    return signer == QLatin1String("demo") ? package + QStringLiteral(".minisig")
                                           : package + QStringLiteral(".%1.minisig").arg(signer);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty. ensureKeyPair and offer then treat the content
    // as absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the minisign tool in the release folder; never waits for a password (keys are made with -W).
std::expected<void, QString> runMinisign(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("minisign"), arguments);
    // A start that fails within 30 seconds is reported as the tool not being installed.
    if (!process.waitForStarted(30000))
        return std::unexpected(QStringLiteral("l'outil minisign est introuvable (paquet Debian « minisign », "
                                              "installé par scripts/install-deps.sh)."));
    // Closing standard input means a prompt would see end of input rather than wait.
    process.closeWriteChannel();
    // After 60 seconds the process is killed and briefly waited on, so it is not left running.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return std::unexpected(QStringLiteral("minisign ne répond pas."));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::unexpected(
            QStringLiteral("minisign a échoué : %1").arg(QString::fromUtf8(process.readAllStandardError()).trimmed()));
    return {};
}

} // namespace

Releases::Releases(QString folder) : m_folder(std::move(folder)) {}

QString Releases::folderFor(const QString& dataFile)
{
    const QFileInfo info(dataFile);
    // For /data/state.db this gives /data/state.mises-a-jour. completeBaseName drops only the last
    // suffix.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mises-a-jour");
}

namespace {

// This machine's key in the updater's naming ("linux-x86_64"), so a client run here is offered the demo.
QString ownPlatformKey()
{
    QString system = QSysInfo::kernelType();
    // Kernel types are mapped to the updater's names: winnt becomes windows, an empty one is taken
    // as linux, and others such as linux or darwin stay as they are.
    if (system == QLatin1String("winnt"))
        system = QStringLiteral("windows");
    else if (system.isEmpty())
        system = QStringLiteral("linux");
    static const QHash<QString, QString> cpuNames{{QStringLiteral("arm64"), QStringLiteral("aarch64")},
                                                  {QStringLiteral("i386"), QStringLiteral("i686")}};
    const QString cpu = QSysInfo::currentCpuArchitecture();
    // Qt's arm64 and i386 become aarch64 and i686. Other names such as x86_64 are kept, so a Linux
    // PC gives linux-x86_64.
    return system + QLatin1Char('-') + cpuNames.value(cpu, cpu);
}

} // namespace

QStringList Releases::platformKeys()
{
    // On a Windows x86_64 machine the own key equals the first one, so the list holds a single
    // key.
    QStringList keys{QStringLiteral("windows-x86_64")};
    const QString own = ownPlatformKey();
    if (!keys.contains(own))
        keys << own;
    return keys;
}

QString Releases::packageFileName(const QString& version)
{
    return QStringLiteral("korvane-desktop-%1-demo-setup.exe").arg(version);
}

QByteArray Releases::packageBytes(const QString& version)
{
    QByteArray data = QStringLiteral("KORVANE DESKTOP %1 — PAQUET DE DÉMONSTRATION\n"
                                     "Produit par korvane-service, le remplaçant de développement du service. Ce "
                                     "n'est pas un programme d'installation : il sert à éprouver la mise à jour "
                                     "automatique (téléchargement, signature, installation).\n\n")
                          .arg(version)
                          .toUtf8();
    // FNV-1a of the version: the same bytes for a version on every run and machine.
    std::uint64_t seed = 0xcbf29ce484222325ull;
    for (const char c : version.toUtf8())
        seed = (seed ^ std::uint8_t(c)) * 0x100000001b3ull;
    Prng prng(seed);
    data.reserve(kPackageSize);
    // The header text is followed by generator words, low byte first, until exactly kPackageSize
    // bytes are reached. The inner test can stop part-way through the last word.
    while (data.size() < kPackageSize) {
        const std::uint64_t word = prng.next();
        for (int i = 0; i < 8 && data.size() < kPackageSize; ++i)
            data.append(char((word >> (8 * i)) & 0xff));
    }
    return data;
}

std::expected<void, QString> Releases::ensureFolder()
{
    if (!QDir().mkpath(m_folder))
        return std::unexpected(QStringLiteral("dossier des mises à jour impossible à créer : %1").arg(m_folder));
    // It holds the demo secret keys: owner only.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {};
}

std::expected<QString, QString> Releases::ensureKeyPair(const QString& signer)
{
    if (auto ready = ensureFolder(); !ready)
        return std::unexpected(ready.error());
    const QString pub = QDir(m_folder).filePath(signer + QStringLiteral(".pub"));
    const QString sec = QDir(m_folder).filePath(signer + QStringLiteral(".key"));
    // The pair counts as ready when the secret key file exists and the second line of the .pub
    // file has 56 characters. Otherwise minisign runs with -f and overwrites both files.
    if (QFileInfo::exists(sec) && readAll(pub).split('\n').value(1).size() == 56)
        return sec;
    // A pair missing either half is made again as a whole.
    auto made =
        runMinisign(m_folder, {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("-p"),
                               QFileInfo(pub).fileName(), QStringLiteral("-s"), QFileInfo(sec).fileName()});
    if (!made)
        return std::unexpected(made.error());
    // Once made, the secret key file is limited to its owner.
    QFile::setPermissions(sec, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return sec;
}

std::expected<QString, QString> Releases::publicKey()
{
    std::lock_guard lock(m_mutex);
    auto sec = ensureKeyPair(QStringLiteral("demo"));
    if (!sec)
        return std::unexpected(sec.error());
    return QString::fromLatin1(readAll(QDir(m_folder).filePath(QStringLiteral("demo.pub"))).toBase64());
}

std::expected<ReleaseOffer, QString> Releases::offer(const QString& version, const std::optional<QString>& notes,
                                                     const QString& signer, bool chunked)
{
    std::lock_guard lock(m_mutex);
    auto sec = ensureKeyPair(signer);
    if (!sec)
        return std::unexpected(sec.error());
    const QString name = packageFileName(version);
    const QString path = QDir(m_folder).filePath(name);
    // Replaced in one step, so a download already reading the old file is not disturbed.
    QSaveFile file(path);
    // If fewer than kPackageSize bytes are written or the commit fails, the previous file stays
    // and the current offer is left unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(packageBytes(version)) != kPackageSize || !file.commit())
        return std::unexpected(QStringLiteral("paquet impossible à écrire : %1").arg(path));
    const QString signatureName = signatureFileName(name, signer);
    // The old signature is removed first, so if minisign writes none, the read below finds nothing
    // rather than a stale signature.
    QFile::remove(QDir(m_folder).filePath(signatureName));
    auto signedOk = runMinisign(
        m_folder, {QStringLiteral("-S"), QStringLiteral("-s"), QFileInfo(*sec).fileName(), QStringLiteral("-m"), name,
                   QStringLiteral("-x"), signatureName, QStringLiteral("-t"),
                   QStringLiteral("korvane-service : paquet de démonstration de Korvane Desktop %1").arg(version)});
    if (!signedOk)
        return std::unexpected(signedOk.error());

    ReleaseOffer offer;
    offer.version = version;
    offer.notes = notes;
    offer.signer = signer;
    offer.chunked = chunked;
    // pubDate is the time of this call, in UTC and ISO 8601 form.
    offer.pubDate = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    offer.packageName = name;
    offer.signature = readAll(QDir(m_folder).filePath(signatureName));
    if (offer.signature.isEmpty())
        return std::unexpected(QStringLiteral("signature du paquet illisible : %1").arg(signatureName));
    // The name is recorded only after signing succeeds. Names from earlier offers stay in the
    // table.
    m_packages.insert(name, path);
    m_offer = offer;
    return offer;
}

void Releases::withdraw()
{
    std::lock_guard lock(m_mutex);
    // Only the offer is cleared. Packages already written stay servable through packagePath.
    m_offer.reset();
}

std::optional<ReleaseOffer> Releases::current() const
{
    std::lock_guard lock(m_mutex);
    // A copy is returned, so callers use it after the lock is released.
    return m_offer;
}

std::optional<QString> Releases::packagePath(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_packages.constFind(name);
    if (it == m_packages.constEnd())
        return std::nullopt;
    return it.value();
}
