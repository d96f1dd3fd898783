#include "host/HeadlessCommands.h"

#include "store/DbService.h"
#include "store/LocalCounts.h"
#include "sync/SyncCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

std::optional<HeadlessCommands::Command> HeadlessCommands::find(const QString& name)
{
    if (name == QLatin1String("status"))
        return Command(&HeadlessCommands::status);
    if (name == QLatin1String("login"))
        return Command(&HeadlessCommands::login);
    if (name == QLatin1String("sync"))
        return Command(&HeadlessCommands::sync);
    return std::nullopt;
}

int HeadlessCommands::status(const AppConfig& config, const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool json = args.contains(QStringLiteral("--json"));

    DbService db(config.dataDir);
    if (auto opened = db.init(); !opened) {
        err << "Erreur de base de données locale : " << opened.error().message << Qt::endl;
        return 2;
    }
    auto pending = countPendingMutations(db);
    if (!pending) {
        err << "Erreur de base de données locale : " << pending.error().message << Qt::endl;
        return 2;
    }
    const QList<TableCount> counts = countLocalTables(db);

    if (json) {
        QJsonObject tables;
        for (const TableCount& c : counts)
            tables.insert(c.table, c.count);
        out << QJsonDocument(QJsonObject{{"pending", *pending}, {"tables", tables}}).toJson(QJsonDocument::Compact)
            << Qt::endl;
        return 0;
    }
    out << "Base locale : " << db.filePath() << Qt::endl;
    out << "Modifications en attente : " << *pending << Qt::endl;
    for (const TableCount& c : counts)
        out << QStringLiteral("  %1 %2").arg(c.table, -28).arg(c.count) << Qt::endl;
    return 0;
}
