// Start-up benchmark: time from process start to the first painted frame of the sign-in state,
// side by side with a bare browser-engine window, plus resident memory at that point, and the
// schema pass on an up-to-date database. Prints figures and ratios; never fails on time.
#include "store/DbService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {
struct Sample
{
    double ms = 0;
    qint64 rssKb = 0;
};

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

std::optional<Sample> runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray out;
    while (!out.contains("first-frame")) {
        if (!process.waitForReadyRead(60000))
            return std::nullopt;
        out += process.readAllStandardOutput();
    }
    Sample sample{timer.nsecsElapsed() / 1e6, residentKb(process.processId())};
    process.waitForFinished(10000);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 7;

    QTemporaryDir dataDir;
    {
        DbService db(dataDir.path());
        if (!db.init()) {
            out << "cannot prepare offline.db" << Qt::endl;
            return 1;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANE_BENCH_FIRST_FRAME", "1");
    // The browser engine refuses to start its sandbox as root (CI runs as root).
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");

    std::vector<double> client, browser, clientRss, browserRss;
    for (int i = 0; i < runs; ++i) {
        // Alternate the two so that both see the same machine state.
        auto a = runOnce(KORVANE_CLIENT_BINARY, {"--data-dir", dataDir.path(), "--network", "offline"}, env);
        auto b = runOnce(WEBENGINE_WINDOW_BINARY, {}, env);
        if (!a || !b) {
            out << "a run did not reach its first frame (is a display available? try xvfb-run)" << Qt::endl;
            return 1;
        }
        client.push_back(a->ms);
        clientRss.push_back(a->rssKb / 1024.0);
        browser.push_back(b->ms);
        browserRss.push_back(b->rssKb / 1024.0);
    }
    const double c = median(client);
    const double w = median(browser);
    out << QStringLiteral("start to first frame, median of %1 runs").arg(runs) << Qt::endl;
    out << QStringLiteral("  korvane (sign-in, existing offline.db): %1 ms, resident %2 MB")
               .arg(c, 0, 'f', 1)
               .arg(median(clientRss), 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("  bare browser-engine window:              %1 ms, resident %2 MB")
               .arg(w, 0, 'f', 1)
               .arg(median(browserRss), 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("  ratio browser/korvane: %1x (goal >= 4x); korvane resident goal <= 60 MB")
               .arg(w / c, 0, 'f', 2)
        << Qt::endl;

    // The schema pass that runs at every start, on an up-to-date database.
    DbService db(dataDir.path());
    if (!db.init())
        return 1;
    std::vector<double> schema;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!db.runSchema())
            return 1;
        schema.push_back(timer.nsecsElapsed() / 1e6);
    }
    out << QStringLiteral("runSchema on an up-to-date database: median %1 ms over 50 runs")
               .arg(median(schema), 0, 'f', 3)
        << Qt::endl;
    return 0;
}
