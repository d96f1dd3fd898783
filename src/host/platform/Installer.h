#pragma once

#include <QList>
#include <QString>

#include <expected>

// Runs a verified update package and restarts the program.
class Installer
{
public:
    virtual ~Installer() = default;
    virtual std::expected<void, QString> install(const QString& packagePath) = 0;
    virtual std::expected<void, QString> restart() = 0;
};

// Test double: records what it was given, installs nothing.
class RecordingInstaller final : public Installer
{
public:
    std::expected<void, QString> install(const QString& packagePath) override
    {
        installed.append(packagePath);
        if (!failWith.isEmpty())
            return std::unexpected(failWith);
        return {};
    }
    std::expected<void, QString> restart() override
    {
        ++restarts;
        return {};
    }
    QList<QString> installed;
    int restarts = 0;
    QString failWith;
};
