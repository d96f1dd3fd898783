#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Scripted misbehaviour for the end-to-end tests: a path answers a given status and body,
// waits before answering, or drops the connection. Kept in memory; never in the state file.
struct Fault
{
    std::string path;   // exact request path, or a prefix when it ends with "*"
    std::string method; // empty: any method
    int status = 0;     // 0: no forced answer (a delay alone lets the real handler answer)
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;
    bool drop = false;
    int remaining = -1; // requests left to affect; -1: until reset
    int hits = 0;

    bool matches(const std::string& requestMethod, const std::string& requestPath) const;
    QJsonObject toJson() const;
};

class FaultTable final
{
public:
    void add(Fault fault);
    void clear();
    // The most recently added fault matching the request, counted as used.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    QJsonArray list() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
};
