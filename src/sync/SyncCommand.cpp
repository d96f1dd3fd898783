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
    if (!args.isEmpty()) {
        err << "usage : korvane sync" << Qt::endl;
        return 2;
    }

    DbService db(config.dataDir);
    if (auto opened = db.init(); !opened) {
        out << "failed: " << opened.error().message << Qt::endl;
        return 1;
    }
    SettingsStore settings(QDir(config.dataDir).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, config.apiBase, &network);
    SyncService engine(db, api, settings);

    const SyncResult result = QCoro::waitFor(engine.triggerSync());
    switch (result.status) {
    case SyncResult::Status::Synced:
        out << "synced" << Qt::endl;
        for (const SyncRefusal& refusal : result.refused)
            out << "refused: " << refusal.entityType << ' ' << refusal.action << ": " << refusal.message << Qt::endl;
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
