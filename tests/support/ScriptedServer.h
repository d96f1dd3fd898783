#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <map>
#include <mutex>
#include <thread>
#include <utility>

// A loopback HTTP server that answers what each test scripts, for the statuses and bodies the
// stand-in service never gives, and records every request it receives.
class ScriptedServer final
{
public:
    // What one route returns: a status, a body sent with contentType, and extra headers set before
    // the content.
    struct Answer
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        httplib::Headers headers = {};
    };

    struct Received
    {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
        httplib::Params params;
        std::vector<std::string> formFields;
        std::string target; // as sent, before any decoding

        bool hasHeader(const char* name) const { return headers.find(name) != headers.end(); }
        QByteArray header(const char* name) const
        {
            const auto it = headers.find(name);
            return it == headers.end() ? QByteArray() : QByteArray::fromStdString(it->second);
        }
    };

    ScriptedServer()
    {
        // Runs on the server's thread. It builds the Received copy before taking the lock, and
        // records the request even when no answer matches it.
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Received received{request.method, request.path, request.body, request.headers, request.params, {},
                              request.target};
            // Multipart parts are flattened to "name=content", so their file names and types are
            // not recorded.
            for (const auto& [name, file] : request.files)
                received.formFields.push_back(name + "=" + file.content);
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(received));
            // The key is the exact method plus the path without its query string, so a GET of
            // "/x?q=1" uses the answer scripted for "/x".
            const auto it = m_answers.find({request.method, request.path});
            const Answer answer =
                it != m_answers.end() ? it->second : Answer{404, R"({"message":"Route inconnue"})", "application/json"};
            response.status = answer.status;
            for (const auto& [name, value] : answer.headers)
                response.set_header(name, value);
            // Only a 304 with an empty body is left without content, and so without a body or
            // content type. Every other answer, an empty 200 included, carries its contentType.
            if (!answer.body.empty() || answer.status != 304)
                response.set_content(answer.body, answer.contentType.c_str());
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_server.Patch(".*", handler);
        // One request per connection, so that stopping never waits on an idle kept-alive client.
        m_server.set_keep_alive_max_count(1);
        // The port is bound before the listening thread starts, so port() and apiBase() are valid
        // as soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only takes effect once the accept loop runs.
        while (!m_server.is_running())
            std::this_thread::yield();
    }

    ~ScriptedServer()
    {
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    QString apiBase() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port); }

    void answer(const std::string& method, const std::string& path, Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers[{method, path}] = std::move(answer);
    }

    QList<Received> received() const
    {
        std::lock_guard lock(m_mutex);
        // A copy taken under the lock, so callers iterate a snapshot while the handler thread
        // keeps appending.
        return QList<Received>(m_received.begin(), m_received.end());
    }
    Received last() const
    {
        std::lock_guard lock(m_mutex);
        // With nothing received yet, this returns an empty Received whose hasHeader() is false for
        // every name.
        return m_received.empty() ? Received{} : m_received.back();
    }
    // Requests received for one path, in order.
    QList<Received> receivedFor(const std::string& path) const
    {
        QList<Received> found;
        // Filters the snapshot from received(), so the lock is held only while copying.
        for (const Received& r : received())
            if (r.path == path)
                found.append(r);
        return found;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Answer> m_answers;
    std::vector<Received> m_received;
};

// A loopback port on which nothing listens.
inline int closedLoopbackPort()
{
    // Binds a free port chosen by the system, then closes it, so a connection to the returned port
    // is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const int port = server.serverPort();
    server.close();
    return port;
}
