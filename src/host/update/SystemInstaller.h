#pragma once

#include "host/platform/Installer.h"

#include <QStringList>

// The real installer of a verified update package.
//
// Windows ("quiet" mode): the package is the product's setup program (.exe) or installer package
// (.msi). A detached command interpreter waits for this process to end, runs the installer without
// any window or question (setup: /S; msi: msiexec /i … /quiet /norestart) so that it replaces the
// program in place, then starts the program again. install() asks this process to quit so that its
// files can be replaced; restart() has nothing left to do.
//
// Elsewhere (development and test machines): the package is the program itself (a single
// executable, such as an AppImage). install() writes it beside the running executable and renames
// it over it, which is atomic and leaves the running process intact; restart() starts the new
// executable with the same arguments and quits this process.
class SystemInstaller final : public Installer
{
public:
    enum class Mode { WindowsQuiet, ReplaceExecutable };

    // The mode of this platform, replacing the running program.
    SystemInstaller();
    // Tests: an explicit mode and the executable to replace or restart.
    SystemInstaller(Mode mode, QString executablePath, bool quitAfter = true);

    std::expected<void, QString> install(const QString& packagePath) override;
    std::expected<void, QString> restart() override;

    // The detached command of the Windows quiet installation: program and arguments.
    static std::expected<QStringList, QString> windowsCommand(const QString& packagePath, const QString& executablePath,
                                                              qint64 processId);

private:
    Mode m_mode;
    QString m_executablePath;
    bool m_quitAfter;
};
