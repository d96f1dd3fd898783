/*
 * Resolves the data folder. A process-wide override set through setDataDirOverride wins; otherwise
 * the platform base folder is used with the application identifier appended.
 */
#include "host/platform/AppPaths.h"

#include "host/AppInfo.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

QString AppPaths::defaultDataDir()
{
#ifdef Q_OS_WIN
    // The roaming profile folder, so the data follows the user across the school's machines.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    return QDir(base).filePath(QString::fromLatin1(AppInfo::identifier));
}

QString AppPaths::dataDir()
{
    return overrideDir().isEmpty() ? defaultDataDir() : overrideDir();
}

void AppPaths::setDataDirOverride(const QString& dir)
{
    // An empty argument clears the override. Any other path is made absolute against the current
    // directory at call time, so a later directory change does not move it.
    overrideDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}
