#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One running interface per data folder: two copies would rewrite each other's settings and
// outbox. The lock is a file in the folder; a copy that died leaves it behind and the next start
// takes it over (the file names the owner's process).
class InstanceLock final
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    static QString fileName() { return QStringLiteral("korvane.lock"); }
    static QString alreadyOpenMessage() { return QStringLiteral("Korvane Desktop est déjà ouvert sur ce poste."); }

    // True when this process now holds the folder (it is created when missing).
    bool tryLock(const QString& dataDir);
    bool isLocked() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};
