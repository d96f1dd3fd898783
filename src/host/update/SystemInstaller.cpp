/*
 * Installs a downloaded update package and restarts the program, in one of two modes chosen at
 * compile time. In WindowsQuiet mode, install starts the cmd.exe command from windowsCommand,
 * detached, and asks the application to quit. That command later runs the installer and relaunches
 * the program, so restart does nothing. In ReplaceExecutable mode, install copies the package
 * beside the executable and renames it over it, and restart launches that path again and quits.
 */
#include "host/update/SystemInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {
SystemInstaller::Mode platformMode()
{
#ifdef Q_OS_WIN
    return SystemInstaller::Mode::WindowsQuiet;
#else
    return SystemInstaller::Mode::ReplaceExecutable;
#endif
}

// Paths handed to cmd.exe are quoted; a quote inside one could end the quoting, so none is accepted.
bool safeForCommandLine(const QString& path)
{
    // Empty paths are refused too. '%' is excluded because cmd.exe expands %…% variables even
    // inside quotes.
    return !path.isEmpty() && !path.contains(QLatin1Char('"')) && !path.contains(QLatin1Char('%')) &&
           !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

void quitSoon()
{
    // A zero-delay timer lets the caller return its result before the event loop handles the quit.
    // Nothing happens when no application object exists.
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, &QCoreApplication::quit);
}
} // namespace

SystemInstaller::SystemInstaller() : SystemInstaller(platformMode(), QCoreApplication::applicationFilePath()) {}

SystemInstaller::SystemInstaller(Mode mode, QString executablePath, bool quitAfter)
    : m_mode(mode), m_executablePath(std::move(executablePath)), m_quitAfter(quitAfter)
{
}

std::expected<QStringList, QString> SystemInstaller::windowsCommand(const QString& packagePath,
                                                                    const QString& executablePath, qint64 processId)
{
    const QString package = QDir::toNativeSeparators(packagePath);
    const QString program = QDir::toNativeSeparators(executablePath);
    if (!safeForCommandLine(package) || !safeForCommandLine(program))
        return std::unexpected(QStringLiteral("chemin d'installation non pris en charge"));

    QString install;
    // The suffix is lower-cased first, so "Setup.MSI" goes through msiexec. Any suffix other than
    // msi or exe is refused.
    const QString suffix = QFileInfo(packagePath).suffix().toLower();
    if (suffix == QLatin1String("msi"))
        install = QStringLiteral("msiexec /i \"%1\" /quiet /norestart").arg(package);
    else if (suffix == QLatin1String("exe"))
        install = QStringLiteral("\"%1\" /S").arg(package);
    else
        return std::unexpected(QStringLiteral("type de paquet non pris en charge : %1").arg(suffix));

    // Wait (at most a minute) for this process to end, since its files are locked while it runs;
    // then install quietly and start the program again.
    const QString script = QStringLiteral("for /l %i in (1,1,60) do @(tasklist /FI \"PID eq %1\" 2>nul | find \"%1\" "
                                          ">nul && timeout /t 1 /nobreak >nul) & %2 && start \"\" \"%3\"")
                               .arg(processId)
                               .arg(install, program);
    // /d skips AutoRun commands, and /c runs the script then exits. In the script, '&' runs the
    // installer after the wait loop whatever its outcome, while '&&' starts the program only if
    // the installer exits with code 0.
    return QStringList{QStringLiteral("cmd.exe"), QStringLiteral("/d"), QStringLiteral("/c"), script};
}

std::expected<void, QString> SystemInstaller::install(const QString& packagePath)
{
    if (!QFileInfo::exists(packagePath))
        return std::unexpected(QStringLiteral("paquet introuvable : %1").arg(packagePath));

    if (m_mode == Mode::WindowsQuiet) {
        auto command = windowsCommand(packagePath, m_executablePath, QCoreApplication::applicationPid());
        if (!command)
            return std::unexpected(command.error());
        // The first entry is the program and the rest are its arguments, as startDetached expects.
        const QString program = command->takeFirst();
        if (!QProcess::startDetached(program, *command))
            return std::unexpected(QStringLiteral("l'installateur n'a pas pu démarrer"));
        if (m_quitAfter)
            quitSoon();
        return {};
    }

    if (m_executablePath.isEmpty())
        return std::unexpected(QStringLiteral("programme à remplacer inconnu"));
    const QString staged = m_executablePath + QStringLiteral(".update");
    // Removes a staging file left by an earlier attempt, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(staged);
    if (!QFile::copy(packagePath, staged))
        return std::unexpected(QStringLiteral("paquet impossible à copier vers %1").arg(staged));
    QFile stagedFile(staged);
    // Owner read, write and execute; group and others read and execute; the same as mode 0755.
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    if (!stagedFile.setPermissions(executable)) {
        // Each failure after the copy removes the staging file, so no ".update" file stays beside
        // the executable.
        QFile::remove(staged);
        return std::unexpected(QStringLiteral("droits d'exécution impossibles à donner au paquet"));
    }
    // rename(2) replaces the file atomically; the running process keeps its open image.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_executablePath).constData()) != 0) {
        QFile::remove(staged);
        return std::unexpected(QStringLiteral("programme impossible à remplacer : %1").arg(m_executablePath));
    }
    return {};
}

std::expected<void, QString> SystemInstaller::restart()
{
    // On Windows the detached installation starts the program again once this process has ended.
    if (m_mode == Mode::WindowsQuiet)
        return {};
    // Passes on the current arguments minus the program name. The instance check is needed because
    // QCoreApplication::arguments requires an application object.
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
    if (!QProcess::startDetached(m_executablePath, arguments))
        return std::unexpected(QStringLiteral("le programme n'a pas pu redémarrer"));
    if (m_quitAfter)
        quitSoon();
    return {};
}
