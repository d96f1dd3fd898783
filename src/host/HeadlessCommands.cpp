/*
 * Implements the window-less commands: a name lookup, the help text and test, and the status
 * report. Status opens its own handle on the data folder's database. It reads the pending-change
 * count, the oldest pending change and the last pull time, then prints them as text or as one
 * compact JSON line. Any database failure ends the command with exit code 2 and a message on
 * standard error.
 */
#include "host/HeadlessCommands.h"

#include "store/DbService.h"
#include "store/LocalCounts.h"
#include "sync/SyncCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

// Returns nothing for any other name, so the caller can treat the argument as something else.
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

QString HeadlessCommands::usage()
{
    return QStringLiteral(
        "Utilisation : korvane [options] [commande]\n"
        "\n"
        "Sans commande, ouvre la fenêtre de Korvane Desktop.\n"
        "\n"
        "Commandes (sans fenêtre) :\n"
        "  status [--json]                    modifications en attente, la plus ancienne d'entre elles,\n"
        "                                     la dernière synchronisation réussie, tables locales\n"
        "  login --login IDENTIFIANT --password-stdin\n"
        "                                     connexion en ligne ; le mot de passe est lu sur l'entrée standard\n"
        "  sync                               un cycle de synchronisation ; code de sortie 0 synchronisé,\n"
        "                                     1 échec, 3 hors ligne, 4 sans session\n"
        "  tour --out DOSSIER --service-binary FICHIER [--roles a,b] [--routes /x,/y]\n"
        "                                     captures d'écran de chaque vue, par rôle\n"
        "\n"
        "Options :\n"
        "  --data-dir DOSSIER                 dossier de offline.db et des réglages\n"
        "  --api-base URL                     racine de l'API du service (se termine par /api/v1)\n"
        "  --network online|offline|auto      état du réseau (auto : celui du système)\n"
        "  -h, --help                         affiche cette aide\n");
}

// Starts at index 1 to skip the program name. "-h" or "--help" counts anywhere, but "help" only as
// the first argument: "korvane sync -h" asks for help, while "korvane status help" does not.
bool HeadlessCommands::asksForHelp(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return true;
    }
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("help");
}

namespace {
// The oldest pending outbox row, reduced to what status prints.
struct OldestPending
{
    QString createdAt;
    QString entityType;
    QString action;
};

// "Oldest" means the lowest id, that is, insertion order, not the smallest created_at. An empty
// outbox gives an empty optional, which is kept apart from a query error.
DbResult<std::optional<OldestPending>> oldestPending(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT created_at, entity_type, action FROM offline_mutations "
                                         "WHERE status = 'PENDING' ORDER BY id LIMIT 1"));
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return std::optional<OldestPending>{};
    const DbRow& row = rows->first();
    return std::optional<OldestPending>{OldestPending{row.value("created_at").toString(),
                                                      row.value("entity_type").toString(),
                                                      row.value("action").toString()}};
}

// The service's time of the last pull that reached its end.
DbResult<QString> lastSuccessfulSync(DbService& db)
{
    // Gives an empty string when the key has never been written, which status shows as "never" or
    // JSON null.
    auto rows = db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'"));
    if (!rows)
        return std::unexpected(rows.error());
    return rows->isEmpty() ? QString() : rows->first().value("value").toString();
}
} // namespace

int HeadlessCommands::status(const AppConfig& config, const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // "--json" is honoured wherever it appears among the command's arguments.
    const bool json = args.contains(QStringLiteral("--json"));

    // A local handle on the configured data folder, opened and closed within this command.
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
    const auto oldest = oldestPending(db);
    const auto lastSync = lastSuccessfulSync(db);
    if (!oldest || !lastSync) {
        // When both queries fail, only the oldest-pending error is reported.
        err << "Erreur de base de données locale : " << (!oldest ? oldest.error() : lastSync.error()).message
            << Qt::endl;
        return 2;
    }
    // The table counts carry no error result, so no failure here changes the exit code.
    const QList<TableCount> counts = countLocalTables(db);

    if (json) {
        QJsonObject tables;
        for (const TableCount& c : counts)
            tables.insert(c.table, c.count);
        QJsonObject status{{"pending", *pending}, {"tables", tables}};
        // With an empty outbox, "oldest_pending" is JSON null rather than being left out.
        status.insert("oldest_pending", *oldest ? QJsonValue(QJsonObject{{"created_at", (*oldest)->createdAt},
                                                                         {"entity_type", (*oldest)->entityType},
                                                                         {"action", (*oldest)->action}})
                                                : QJsonValue(QJsonValue::Null));
        // Example output: {"pending":0,"tables":{…},"oldest_pending":null,"last_sync":null} on a
        // workstation that has never synced.
        status.insert("last_sync", lastSync->isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(*lastSync));
        out << QJsonDocument(status).toJson(QJsonDocument::Compact) << Qt::endl;
        return 0;
    }
    out << "Base locale : " << db.filePath() << Qt::endl;
    out << "Modifications en attente : " << *pending << Qt::endl;
    if (*oldest)
        out << "Plus ancienne modification en attente : " << (*oldest)->createdAt << " UTC ("
            << (*oldest)->entityType << " / " << (*oldest)->action << ")" << Qt::endl;
    out << "Dernière synchronisation réussie : "
        << (lastSync->isEmpty() ? QStringLiteral("jamais sur ce poste") : *lastSync) << Qt::endl;
    for (const TableCount& c : counts)
        out << QStringLiteral("  %1 %2").arg(c.table, -28).arg(c.count) << Qt::endl;
    return 0;
}
