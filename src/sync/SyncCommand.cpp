/*
 * Runs one sync without the interface. It checks the arguments, opens the database in the data
 * directory and builds the settings, network client and sync engine. It then waits for one
 * triggerSync, prints a status line and turns the result into an exit code.
 */
#include "sync/SyncCommand.h"

#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTextStream>

int HeadlessCommands::sync(const AppConfig& config, const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Only the single argument --verbose is accepted. Any other argument list that is not empty
    // prints the usage line and exits with 2.
    const bool verbose = args == QStringList{QStringLiteral("--verbose")};
    if (!args.isEmpty() && !verbose) {
        err << "usage : korvane sync [--verbose]" << Qt::endl;
        return 2;
    }

    DbService db(config.dataDir);
    // A database that cannot be opened prints the same "failed:" line on stdout and exits with 1,
    // like a failed sync, so scripts read one format.
    if (auto opened = db.init(); !opened) {
        out << "failed: " << opened.error().message << Qt::endl;
        return 1;
    }
    SettingsStore settings(QDir(config.dataDir).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, config.apiBase, &network);
    SyncService engine(db, api, settings);

    // waitFor runs an event loop until the task ends, so the network replies are handled inside
    // this call.
    const SyncResult result = QCoro::waitFor(engine.triggerSync());
    // After the status line, which scripts read first.
    const auto figuresLine = [&] {
        if (!verbose || !engine.lastPullFigures())
            return;
        const PullFigures& f = *engine.lastPullFigures();
        // The peak is shown in whole megabytes: 157286400 bytes gives "150 MB". A value of 0 or
        // less is shown as unknown.
        const QString peak = f.peakResidentBytes > 0
                                 ? QStringLiteral("%1 MB").arg(double(f.peakResidentBytes) / (1024 * 1024), 0, 'f', 0)
                                 : QStringLiteral("unknown");
        if (f.notModified)
            out << QStringLiteral("pull: not modified (304), 0 rows read, 0 rows written, %1 s, peak resident %2")
                       .arg(f.seconds, 0, 'f', 2)
                       .arg(peak)
                << Qt::endl;
        else
            out << QStringLiteral("pull: %1 rows read, %2 rows written, %3 s, peak resident %4")
                       .arg(f.rowsRead)
                       .arg(f.rowsWritten)
                       .arg(f.seconds, 0, 'f', 2)
                       .arg(peak)
                << Qt::endl;
    };
    switch (result.status) {
    case SyncResult::Status::Synced:
        out << "synced" << Qt::endl;
        // Each refused mutation is printed after "synced" and before the figures line. Any refusal
        // changes the exit code from 0 to 5.
        for (const SyncRefusal& refusal : result.refused)
            out << "refused: " << refusal.entityType << ' ' << refusal.action << ": " << refusal.message << Qt::endl;
        figuresLine();
        // Refused rows are not lost, but someone has to look at them.
        return result.refused.isEmpty() ? 0 : 5;
    case SyncResult::Status::Offline:
        out << "offline" << Qt::endl;
        return 3;
    case SyncResult::Status::Unauthenticated:
        out << "unauthenticated" << Qt::endl;
        return 4;
    case SyncResult::Status::Failed:
        break;
    }
    out << "failed: " << result.message << Qt::endl;
    return 1;
}
