// korvane-service: the development stand-in for the school-management service.
#include "DemoSeed.h"
#include "SeedData.h"
#include "ServiceOptions.h"
#include "ServiceServer.h"
#include "ServiceStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>

namespace {

// Lets the signal handler reach the running server; it is null whenever no server is running.
ServiceServer* g_server = nullptr;

// On SIGINT or SIGTERM, asks the server to stop so that run returns; before the pointer is set it
// does nothing.
void onSignal(int)
{
    if (g_server)
        g_server->stop();
}

void print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString& line)
{
    std::fputs(("korvane-service : " + line + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// Negative field widths left-align the role and login into 18 and 40 columns, so the listed
// accounts line up.
void printAccounts(const ServiceOptions& options)
{
    print(QStringLiteral("Comptes de démonstration (mot de passe : %1) :").arg(options.demoPassword));
    for (const auto& account : seeddata::demoAccounts())
        print(QStringLiteral("  %1  %2  (%3)").arg(account.role, -18).arg(account.login, -40).arg(account.note));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(serviceUsage().toUtf8().constData(), stdout);
        return 0;
    }
    // Exit codes: 0 for help or a clean run, 2 for unusable arguments (with the usage on stderr),
    // and 1 for any later failure.
    auto parsed = parseServiceOptions(arguments);
    if (!parsed) {
        printError(parsed.error());
        std::fputs(serviceUsage().toUtf8().constData(), stderr);
        return 2;
    }
    const ServiceOptions options = *parsed;

    // The reset option is handed to the store when it is opened; an open failure exits with 1
    // before any data is touched.
    auto opened = ServiceStore::open(options.dataFile, options.reset);
    if (!opened) {
        printError(opened.error());
        return 1;
    }
    std::unique_ptr<ServiceStore> store = std::move(*opened);

    try {
        // The access lives only inside this try block, so it is released before the server is
        // built over the same store.
        auto access = store->access();
        SqliteConnection& db = access.db();
        if (!demoseed::isSeeded(db)) {
            // Unseeded data that already has users is refused rather than seeded over, and the
            // message asks for --reset.
            if (sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong() > 0) {
                printError(QStringLiteral("%1 vient d'une autre version du service : relancez avec --reset.")
                               .arg(options.dataFile));
                return 1;
            }
            QElapsedTimer timer;
            timer.start();
            const SeedSummary seeded = demoseed::seed(db, options);
            print(
                QStringLiteral("École de démonstration créée en %1 ms : %2 classes, %3 élèves, %4 membres du personnel "
                               "(%5 enseignants), %6 séances, %7 présences, %8 paiements, %9 échéances.")
                    .arg(timer.elapsed())
                    .arg(seeded.classes)
                    .arg(seeded.students)
                    .arg(seeded.employees)
                    .arg(seeded.teachers)
                    .arg(seeded.lessons)
                    .arg(seeded.attendances)
                    .arg(seeded.payments)
                    .arg(seeded.deadlines));
        } else {
            // Reused data keeps the scale it was seeded with, or 1 when the setting is absent; a
            // different --scale only prints a notice.
            const int scale = sql::setting(db, QStringLiteral("scale"), QStringLiteral("1")).toInt();
            print(QStringLiteral("Données reprises de %1 (échelle %2).").arg(options.dataFile).arg(scale));
            if (scale != options.scale)
                print(QStringLiteral("  --scale %1 ignoré : relancez avec --reset pour recréer l'école.")
                          .arg(options.scale));
        }
        // This runs on every start, after fresh seeding or on reused data, so the current demo
        // password option is always applied.
        demoseed::applyDemoPassword(db, options.demoPassword);
    } catch (const std::exception& error) {
        printError(QStringLiteral("préparation des données impossible : %1").arg(QString::fromUtf8(error.what())));
        return 1;
    }

    ServiceServer server(*store, options);
    // bind gives either the listening port or an error message; the port is printed later, in the
    // listening line.
    const auto port = server.bind();
    if (!port) {
        printError(port.error());
        return 1;
    }
    print(QStringLiteral("École : Groupe Scolaire Les Flamboyants, Cocody Angré (Abidjan). Jour du service : %1. "
                         "Données : %2")
              .arg(options.today.toString(Qt::ISODate), options.dataFile));
    printAccounts(options);
    // The demo key pair is made once and kept; without minisign only an asked-for release is fatal.
    if (!options.releaseVersion.isEmpty()) {
        auto offered =
            server.releases().offer(options.releaseVersion, options.releaseNotes, QStringLiteral("demo"), false);
        if (!offered) {
            printError(QStringLiteral("mise à jour %1 impossible à préparer : %2")
                           .arg(options.releaseVersion, offered.error()));
            return 1;
        }
    }
    if (const auto key = server.releases().publicKey()) {
        print(QStringLiteral("Clé publique des mises à jour : %1").arg(*key));
        print(options.releaseVersion.isEmpty()
                  ? QStringLiteral("Aucune mise à jour proposée (--release-version pour en proposer une).")
                  : QStringLiteral("Mise à jour proposée : %1 (paquet %2).")
                        .arg(options.releaseVersion, Releases::packageFileName(options.releaseVersion)));
    } else {
        print(QStringLiteral("Mises à jour indisponibles : %1").arg(key.error()));
    }
    // Without TLS the service still runs; only a notice is printed.
    if (!server.usesTls())
        print(QStringLiteral("HTTP simple : Korvane Desktop refuse un point de mise à jour qui n'est pas en HTTPS "
                             "(--tls-cert et --tls-key)."));
    print(QStringLiteral("korvane-service listening on %1://%2:%3").arg(server.scheme(), options.host).arg(*port));
    // Flushed so that the startup lines reach a pipe before run blocks.
    std::fflush(stdout);

    // The pointer is set before the handlers are installed and cleared after run returns, so a
    // signal arriving outside run finds no server.
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const bool ran = server.run();
    g_server = nullptr;
    if (!ran) {
        printError(QStringLiteral("le serveur s'est arrêté sur une erreur."));
        return 1;
    }
    return 0;
}
