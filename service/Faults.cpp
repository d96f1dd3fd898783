/*
 * Keeps the scripted faults in a vector guarded by a mutex and hands a request the fault that
 * applies to it. take counts each use and removes a fault once its positive remaining count
 * reaches zero. list reports the current table as JSON.
 */
#include "Faults.h"

bool Fault::matches(const std::string& requestMethod, const std::string& requestPath) const
{
    // An empty method matches every method.
    if (!method.empty() && method != requestMethod)
        return false;
    if (!path.empty() && path.back() == '*')
        return requestPath.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return requestPath == path;
}

QJsonObject Fault::toJson() const
{
    return QJsonObject{{QStringLiteral("path"), QString::fromStdString(path)},
                       {QStringLiteral("method"), QString::fromStdString(method)},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("body"), QString::fromStdString(body)},
                       {QStringLiteral("content_type"), QString::fromStdString(contentType)},
                       {QStringLiteral("delay_ms"), delayMs},
                       {QStringLiteral("drop"), drop},
                       {QStringLiteral("remaining"), remaining},
                       {QStringLiteral("hits"), hits}};
}

void FaultTable::add(Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void FaultTable::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Scanning backwards makes the most recently added matching fault win.
    for (auto it = m_faults.rbegin(); it != m_faults.rend(); ++it) {
        if (!it->matches(method, path))
            continue;
        ++it->hits;
        // The copy is taken before the decrement. A fault with remaining 1 comes back showing 1
        // and is then erased.
        Fault used = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(std::next(it).base());
        return used;
    }
    return std::nullopt;
}

QJsonArray FaultTable::list() const
{
    std::lock_guard lock(m_mutex);
    QJsonArray items;
    for (const Fault& fault : m_faults)
        items.append(fault.toJson());
    return items;
}
