#include "host/InstanceLock.h"

#include <QDir>
#include <QLockFile>

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock(const QString& dataDir)
{
    if (isLocked())
        return true;
    if (!QDir().mkpath(dataDir))
        return false;
    auto lock = std::make_unique<QLockFile>(QDir(dataDir).filePath(fileName()));
    // Never stale by age: an interface stays open for days. Only a dead owner frees the folder.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool InstanceLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}
