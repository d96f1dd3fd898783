/*
 * Qt Test cases for the sync-status, local-settings, profile and assistant screens, each run
 * against a throwaway data folder, a network state the test flips, scripted dialogs, a link
 * recorder and a loopback service with canned answers. Most tests build a Workstation, open one
 * view on its services, and drive widgets found by object name. They then check widget text and
 * state, database row counts, the dialogs and links recorded, and the request bodies the server
 * received. Asynchronous outcomes are awaited with QTRY_ macros, and the _data slots feed rows to
 * their same-named tests through QFETCH.
 */
#include "host/AppServices.h"
#include "host/Root.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "sync/ScriptedServer.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "sync/status/SyncStatusModel.h"
#include "sync/status/SyncStatusView.h"
#include "ui/Badge.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "workspace/RouteViews.h"
#include "workspace/WorkspaceSetup.h"
#include "workspace/assistant/AssistantModel.h"
#include "workspace/assistant/AssistantPanel.h"
#include "workspace/profile/ProfileModel.h"
#include "workspace/profile/ProfileView.h"
#include "workspace/settings/LocalSettingsModel.h"
#include "workspace/settings/LocalSettingsView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A workstation: data folder, settings, service client and one interface start, with a network
// state the test sets and a loopback service the test scripts.
struct Workstation
{
    // Loopback service answering by method and path; declared first so it is destroyed last, after
    // everything that could still talk to it, and its apiBase is copied into the configuration.
    ScriptedServer server;
    // Data folder for the app, removed by QTemporaryDir when the Workstation is destroyed;
    // declared before app so the folder outlives the services using it.
    QTemporaryDir dir;
    // Non-owning pointer: the monitor itself is handed to Platform::setNetwork, and the pointer is
    // kept so a test can call setOnline.
    ManualNetworkMonitor* network = nullptr;
    // Non-owning view of the dialogs installed through Dialogs::install; tests queue answers on it
    // and read back the notices and confirmations it recorded.
    ScriptedDialogs* dialogs = nullptr;
    // Non-owning view of the link opener given to Platform; tests read the URLs it was asked to
    // open.
    RecordingLinkOpener* links = nullptr;
    // Declared before services, which is built from *app, so members are destroyed in the reverse
    // order and services goes first.
    std::unique_ptr<AppServices> app;
    std::unique_ptr<InterfaceServices> services;

    // Installs the platform doubles first, then builds AppServices from the folder and the
    // loopback base, opens the database and starts connectivity; online sets the monitor's
    // starting state, offline by default.
    explicit Workstation(bool online = false)
    {
        auto monitor = std::make_unique<ManualNetworkMonitor>(online);
        network = monitor.get();
        Platform::setNetwork(std::move(monitor));
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        Dialogs::install(std::move(scripted));
        auto opener = std::make_unique<RecordingLinkOpener>();
        links = opener.get();
        Platform::setLinkOpener(std::move(opener));
        AppConfig config;
        config.dataDir = dir.path();
        config.apiBase = server.apiBase();
        app = std::make_unique<AppServices>(config);
        // Clears DbService's process-wide state after AppServices exists and before
        // InterfaceServices opens the database, since every test in the run builds a fresh
        // Workstation in the same process.
        DbService::resetProcessState();
        services = std::make_unique<InterfaceServices>(*app);
        // A database that cannot be opened stops the whole run with qFatal, because no later step
        // of any test could work without it.
        if (!services->initDatabase())
            qFatal("offline.db");
        // Started only after the database is open, so the views built next already see the
        // monitor's state.
        services->startConnectivity();
    }

    DbService& db() { return services->db(); }
    // Runs one statement with $1-style placeholders bound from values in order; any failure aborts
    // the run so a broken fixture is never mistaken for a failing assertion.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        if (!db().execute(sql, values))
            qFatal("%s", qPrintable(sql));
    }
    // Reads the first row's "count" column of a COUNT(*) query; the table name is pasted into the
    // SQL, so only fixed names from the tests are passed.
    qint64 count(const QString& table)
    {
        return db().select("SELECT COUNT(*) as count FROM " + table)->constFirst().value("count").toLongLong();
    }
    // Queues one outbox row for entity type payment with an empty payload, by default a PENDING
    // CREATE_PAYMENT; the static counter makes ids m-1, m-2 and so on, unique across the whole
    // run, since it is not reset per Workstation.
    void queue(const QString& createdAt, const QString& action = "CREATE_PAYMENT", const QString& status = "PENDING")
    {
        static int n = 0;
        exec("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, created_at, "
             "status) VALUES ($1, 'payment', NULL, $2, '{}', $3, $4)",
             {QStringLiteral("m-%1").arg(++n), action, createdAt, status});
    }
    // Stores a token under SyncService::tokenKey and the given user in the settings; the default
    // user is a comptable named Awa Koné.
    void signIn(const QJsonObject& user = {{"prenom", "Awa"}, {"nom", "Koné"}, {"role", "comptable"}})
    {
        app->settings().setValue(SyncService::tokenKey(), "t0k3n");
        storeCurrentUser(app->settings(), SessionUser(user));
    }
};

// Finds a descendant by object name, searching recursively as findChild does by default, and
// aborts the run if it is absent instead of returning null to the test.
template <typename T> T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Compact JSON text for a scripted server answer body.
std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Shared /me record: avatar_url is null so no photo is set, role is comptable, and the school name
// sits in the nested etablissement object.
const QJsonObject profileRecord{{"prenom", "Awa"},
                                {"nom", "Koné"},
                                {"email", "awa@ecole.ci"},
                                {"telephone", "0700000000"},
                                {"avatar_url", QJsonValue::Null},
                                {"role", "comptable"},
                                {"etablissement", QJsonObject{{"nom", "Collège Les Palmiers"}}}};
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class Views6Test final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- /sync-status --------------------------------------------------------------------------

    void newDatabaseShowsSeventeenEmptyTiles()
    {
        // A fresh database has no rows, so every counter reads 0, the "all synced" text shows in
        // place of the outbox table, and the monitor starts offline.
        Workstation w;
        SyncStatusView view(*w.services);
        view.show();
        QCOMPARE(child<CounterTile>(view, "tablesCard")->value(), QStringLiteral("17"));
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("0"));
        // Tiles are picked by the object-name prefix tableTile_; the captions are compared as an
        // ordered list, so the tiles must appear in the order countedLocalTables gives.
        const auto tiles = view.findChildren<CounterTile*>(QRegularExpression("^tableTile_"));
        QCOMPARE(tiles.size(), 17);
        QStringList names;
        for (CounterTile* tile : tiles) {
            names.append(tile->caption());
            QCOMPARE(tile->value(), QStringLiteral("0"));
        }
        QCOMPARE(names, countedLocalTables());
        QVERIFY(child<QLabel>(view, "allSyncedText")->isVisible());
        QCOMPARE(child<QLabel>(view, "allSyncedText")->text(),
                 QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."));
        QVERIFY(!child<DataTable>(view, "outboxTable")->isVisible());
        QCOMPARE(child<QLabel>(view, "networkText")->text(), QStringLiteral("Autonome (Hors-ligne)"));
    }

    // Forty-five pending rows and one synced row, where only the thirty newest pending rows are
    // listed, newest first.
    void outboxListsTheThirtyNewestPendingRows()
    {
        Workstation w;
        // Row i is created at 08:00 plus i minutes and named with a zero-padded two-digit number,
        // so i = 5 gives ACTION_05 and i = 44 gives ACTION_44 at 08:44:00.
        for (int i = 0; i < 45; ++i)
            w.queue(QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(i * 60).toString("yyyy-MM-dd HH:mm:ss"),
                    QStringLiteral("ACTION_%1").arg(i, 2, 10, QLatin1Char('0')));
        // Newer than every pending row but SYNCED, so it must not appear at the top of the list.
        w.queue("2026-12-31 23:59:59", "ALREADY_SENT", "SYNCED");
        SyncStatusView view(*w.services);
        view.show();
        // The pending card reads 30, the number of rows listed, not the 45 rows waiting.
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("30"));
        auto* table = child<DataTable>(view, "outboxTable");
        QVERIFY(table->isVisible());
        QVERIFY(!child<QLabel>(view, "allSyncedText")->isVisible());
        RowsTableModel* model = table->rowsModel();
        QCOMPARE(model->rowCount(), 30);
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers.append(model->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Action", "Entité", "Date création", "Tentatives"}));
        QCOMPARE(model->cellText(0, 0), QStringLiteral("ACTION_44"));
        QCOMPARE(model->cellText(0, 1), QStringLiteral("payment"));
        QCOMPARE(model->cellText(0, 2), QStringLiteral("2026-12-01 08:44:00"));
        // A freshly queued row has had no attempts yet.
        QCOMPARE(model->cellText(0, 3), QStringLiteral("0"));
        // The last of the thirty rows is 44 - 29 = 15, so ACTION_00 to ACTION_14 are left out.
        QCOMPARE(model->cellText(29, 0), QStringLiteral("ACTION_15"));
    }

    // Refused rows come first, told in plain French with the service's reason; Renvoyer queues a copy.
    void refusedRowsShowAboveThePendingOnesWithTheirActions()
    {
        // A refused payment row for pupil s1, with the service's reason stored in sync_metadata
        // under the row's refusal key.
        Workstation w;
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné')");
        w.exec("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, created_at, "
               "status) VALUES ('r1', 'payment', 's1', 'CREATE_PAYMENT', '{\"receipt_number\":12,\"amount\":15000}', "
               "'2026-12-15 09:30:00', 'FAILED')");
        w.exec("INSERT INTO sync_metadata (key, value) VALUES ($1, 'Le reçu n°12 a déjà été utilisé.')",
               {Outbox::refusalKey("r1")});
        SyncStatusView view(*w.services);
        view.show();
        auto* table = child<DataTable>(view, "refusedTable");
        QVERIFY(table->isVisible());
        RowsTableModel* model = table->rowsModel();
        QCOMPARE(model->rowCount(), 1);
        // The description is built from the payload and the pupil found through entity_id: 15000
        // is written with Format's group separator, and the last name is upper-cased ahead of the
        // first name.
        QCOMPARE(model->cellText(0, 0), QString("Paiement de 15" + QString(Format::groupSeparator) + "000 FCFA, reçu n° 12, KONÉ Awa"));
        QCOMPARE(model->cellText(0, 1), QStringLiteral("Le reçu n°12 a déjà été utilisé."));
        auto* resend = child<QPushButton>(view, "resendRefusedButton");
        QVERIFY(resend->isEnabled());
        QVERIFY(!resend->accessibleName().isEmpty());
        // The table is hidden only after the event loop runs, hence QTRY_VERIFY; the copy then
        // counts as one pending row.
        resend->click();
        QTRY_VERIFY(!table->isVisible());
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        QCOMPARE(w.count("offline_mutations"), 2); // the refused row stays as history
    }

    void forcingWhileOfflineShowsTheMessageThenClearsItAndReloads()
    {
        // Offline force sync shows the offline message, reloads the counters and clears the
        // message later on.
        Workstation w;
        SyncStatusView view(*w.services);
        view.show();
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré')");
        // Counters are read when the view is built; the pupil added afterwards shows only after
        // the reload triggered by the button.
        QCOMPARE(child<CounterTile>(view, "tableTile_students")->value(), QStringLiteral("0"));
        auto* button = child<QPushButton>(view, "forceSyncButton");
        QCOMPARE(button->text(), QStringLiteral("🔄 Forcer la Synchronisation"));
        button->click();
        QTRY_COMPARE(child<MessageBand>(view, "syncStatusMessage")->text(),
                     QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
        QTRY_COMPARE(child<CounterTile>(view, "tableTile_students")->value(), QStringLiteral("1"));
        QVERIFY(button->isEnabled());
        // Waits up to 8000 ms, longer than the default QTRY timeout, for the message to be
        // cleared.
        QTRY_VERIFY_WITH_TIMEOUT(view.model().message().isEmpty(), 8000);
    }

    void failedSyncKeepsItsMessageAndDoesNotReload()
    {
        // Online and signed in, with the push answered by a 500 and a message.
        Workstation w(true);
        w.signIn();
        w.server.answer("POST", "/api/v1/desktop/sync/push", {500, R"({"message":"Base du service indisponible"})"});
        SyncStatusView view(*w.services);
        view.show();
        QCOMPARE(child<QLabel>(view, "networkText")->text(), QStringLiteral("Connecté (En ligne)"));
        w.queue("2026-12-01 08:00:00");
        auto* button = child<QPushButton>(view, "forceSyncButton");
        button->click();
        // Read right after click and before the event loop runs, so the busy text and the disabled
        // button are set synchronously.
        QCOMPARE(button->text(), QStringLiteral("⏳ Synchronisation..."));
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(button->isEnabled());
        QVERIFY2(view.model().message().startsWith(QStringLiteral("⚠️ Échec de synchronisation : ")),
                 qPrintable(view.model().message()));
        // Something must follow the prefix, so the failure reason is never empty.
        QVERIFY(view.model().message().size() > QStringLiteral("⚠️ Échec de synchronisation : ").size());
        // Not reloaded: the row queued after opening is not listed.
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("0"));
    }

    // Each row gives a sync status, the message it carries, and the exact text the model must show
    // for them.
    void syncResultMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("offline") << int(SyncResult::Status::Offline) << QString()
                                 << "ℹ️ Hors-ligne : données locales conservées.";
        QTest::newRow("unauthenticated") << int(SyncResult::Status::Unauthenticated) << QString()
                                         << "⚠️ Session absente. Reconnectez-vous.";
        QTest::newRow("synced") << int(SyncResult::Status::Synced) << QString()
                                << "✅ Synchronisation immédiate effectuée.";
        QTest::newRow("failed with its message") << int(SyncResult::Status::Failed) << "HTTP 502"
                                                 << "⚠️ Échec de synchronisation : HTTP 502";
        // With an empty message the reason falls back to "Serveur distant injoignable".
        QTest::newRow("failed without message") << int(SyncResult::Status::Failed) << QString()
                                                << "⚠️ Échec de synchronisation : Serveur distant injoignable";
    }

    void syncResultMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The status travels as an int in the data row and is cast back to SyncResult::Status
        // here.
        QCOMPARE(SyncStatusModel::messageFor({SyncResult::Status(status), message}), shown);
    }

    // The network text and the dot's "online" property both follow the monitor in each direction.
    void networkCardFollowsTheConnectivityFlag()
    {
        Workstation w;
        SyncStatusView view(*w.services);
        view.show();
        auto* text = child<QLabel>(view, "networkText");
        QCOMPARE(text->text(), QStringLiteral("Autonome (Hors-ligne)"));
        QCOMPARE(child<QLabel>(view, "networkDot")->property("online").toBool(), false);
        w.network->setOnline(true);
        QTRY_COMPARE(text->text(), QStringLiteral("Connecté (En ligne)"));
        QCOMPARE(child<QLabel>(view, "networkDot")->property("online").toBool(), true);
        w.network->setOnline(false);
        QTRY_COMPARE(text->text(), QStringLiteral("Autonome (Hors-ligne)"));
    }

    // When a reload cannot read the outbox, the counters shown before keep their values.
    void unreadableOutboxKeepsWhatWasShown()
    {
        Workstation w;
        w.queue("2026-12-01 08:00:00");
        SyncStatusView view(*w.services);
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        // Renaming the table makes the next outbox query fail without touching its rows.
        w.exec("ALTER TABLE offline_mutations RENAME TO offline_mutations_away");
        // Declares the critical log that load must emit; QTest fails the test if that message is
        // not seen.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Erreur diagnostic sync: .+"));
        view.model().load();
        QCOMPARE(child<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        QCOMPARE(child<CounterTile>(view, "tablesCard")->value(), QStringLiteral("17"));
        // Puts the table back under its own name.
        w.exec("ALTER TABLE offline_mutations_away RENAME TO offline_mutations");
    }

    // The three routes exist, and opening /sync-status with a no-op navigation callback yields a
    // SyncStatusView, owned and freed here.
    void syncStatusRouteIsInTheTables()
    {
        QVERIFY(applicationRoutes().find("/sync-status"));
        QVERIFY(applicationRoutes().find("/parametres"));
        QVERIFY(applicationRoutes().find("/profil"));
        Workstation w;
        std::unique_ptr<QWidget> view(
            RouteViews::open(applicationRoutes(), *w.services, "/sync-status", [](const QString&, bool) {}));
        QVERIFY(qobject_cast<SyncStatusView*>(view.get()));
    }

    // --- /parametres ---------------------------------------------------------------------------

    void settingsCountersAndNetworkBadge()
    {
        // Counters per table, a pending value toned "caution" when one change waits, and a network
        // badge and force button that follow the monitor.
        Workstation w;
        w.exec(
            "INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré'), ('s2', 'Ina', 'Bamba')");
        w.exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Moussa', 'Diallo')");
        w.exec("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-01', 'present')");
        w.queue("2026-12-01 08:00:00");
        LocalSettingsView view(*w.services);
        view.show();
        QCOMPARE(child<QLabel>(view, "pendingValue")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLabel>(view, "pendingValue")->property("tone").toString(), QStringLiteral("caution"));
        QCOMPARE(child<CounterTile>(view, "studentsCounter")->value(), QStringLiteral("2"));
        QCOMPARE(child<CounterTile>(view, "employeesCounter")->value(), QStringLiteral("1"));
        QCOMPARE(child<CounterTile>(view, "paymentsCounter")->value(), QStringLiteral("0"));
        QCOMPARE(child<CounterTile>(view, "attendancesCounter")->value(), QStringLiteral("1"));
        QCOMPARE(child<Badge>(view, "networkBadge")->text(), QStringLiteral("DÉCONNECTÉ"));
        QVERIFY(!child<QPushButton>(view, "forceSyncButton")->isEnabled());
        w.network->setOnline(true);
        QTRY_COMPARE(child<Badge>(view, "networkBadge")->text(), QStringLiteral("CONNECTÉ"));
        QVERIFY(child<QPushButton>(view, "forceSyncButton")->isEnabled());
    }

    // The refusal must hold both when the waiting change was counted on screen and when it was
    // queued after the counters were read.
    void emptyingIsRefusedWhileAChangeWaits_data()
    {
        QTest::addColumn<bool>("queuedAfterOpening");
        QTest::newRow("pending entry shown") << false;
        // The shown count is stale: the outbox itself is asked before anything is deleted.
        QTest::newRow("pending entry queued after the counters were read") << true;
    }

    // Emptying is refused with a notice, no confirmation is asked, and neither the pupils nor the
    // outbox lose a row.
    void emptyingIsRefusedWhileAChangeWaits()
    {
        QFETCH(bool, queuedAfterOpening);
        Workstation w;
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré')");
        if (!queuedAfterOpening)
            w.queue("2026-12-01 08:00:00");
        LocalSettingsView view(*w.services);
        if (queuedAfterOpening)
            w.queue("2026-12-01 08:00:00");
        child<QPushButton>(view, "emptyCacheButton")->click();
        QCOMPARE(w.dialogs->notices,
                 QStringList{"Attention : Vous avez des données non synchronisées ! Veuillez d'abord vous connecter "
                             "pour les pousser vers le serveur."});
        QVERIFY(w.dialogs->confirmations.isEmpty());
        QCOMPARE(w.count("students"), 1);
        QCOMPARE(w.count("offline_mutations"), 1);
    }

    // The first click is declined and deletes nothing; the second click empties the eight listed
    // tables and leaves the others alone.
    void emptyingAsksThenEmptiesTheEightTables()
    {
        Workstation w;
        w.exec("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')");
        w.exec("INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s1', 'Ali', 'Touré', 'c1')");
        w.exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Moussa', 'Diallo')");
        w.exec(
            "INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 's1', 5000, 'cash')");
        w.exec("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-01', 'present')");
        w.exec(
            "INSERT INTO employee_attendances (id, employee_id, date, time, type) VALUES ('ea1', 'e1', '2026-12-01', "
            "'07:30', 'arrivee')");
        w.exec(
            "INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 's1', 'Maths', 14, '2026-12-01')");
        w.exec("INSERT INTO school_events (id, title, type, date_start, date_end) VALUES ('ev1', 'Conseil', 'reunion', "
               "'2026-12-10', '2026-12-10')");
        // What a pull also leaves: kept tables that point at the emptied pupils and classes.
        w.exec("INSERT INTO student_balances (student_id, balance) VALUES ('s1', -15000)");
        // These rows point at s1 and c1, which are emptied, yet they must survive.
        w.exec("INSERT INTO offline_conseils_classe (id, class_id, date_conseil, lieu, ordre_du_jour) VALUES ('cc1', 'c1', "
               "'2026-12-05', 'Salle 3', 'Bilan')");
        // An already synced outbox row does not block emptying.
        w.queue("2026-12-01 08:00:00", "CREATE_PAYMENT", "SYNCED");
        LocalSettingsView view(*w.services);

        // The first confirmation is answered no, so nothing may be deleted and no notice shown.
        w.dialogs->confirmAnswers.enqueue(false);
        child<QPushButton>(view, "emptyCacheButton")->click();
        QCOMPARE(w.dialogs->confirmations,
                 QStringList{"Voulez-vous vraiment vider la base de données locale (cache) ? Cela vous obligera à "
                             "refaire un Pull complet."});
        QCOMPARE(w.count("students"), 1);
        QVERIFY(w.dialogs->notices.isEmpty());

        // With no queued answer left, this click goes on to empty the tables.
        child<QPushButton>(view, "emptyCacheButton")->click();
        for (const QString& table : LocalSettingsModel::emptiedTables())
            QCOMPARE(w.count(table), 0);
        QCOMPARE(LocalSettingsModel::emptiedTables().size(), 8);
        QCOMPARE(w.count("school_events"), 1);
        QCOMPARE(w.count("student_balances"), 1);
        QCOMPARE(w.count("offline_conseils_classe"), 1);
        QCOMPARE(w.dialogs->notices, QStringList{"Base de données locale vidée."});
        // The keys are enforced again afterwards.
        QCOMPARE(w.db().select("PRAGMA foreign_keys")->constFirst().value("foreign_keys").toLongLong(), 1);
        // 'absent-pupil' is in no table, so the insert must be rejected once the foreign keys are
        // enforced again.
        QVERIFY(!w.db().execute("INSERT INTO attendances (id, student_id, date, status) VALUES ('a2', 'absent-pupil', "
                                "'2026-12-02', 'present')"));
        // The counters are reloaded after emptying.
        QCOMPARE(child<CounterTile>(view, "studentsCounter")->value(), QStringLiteral("0"));
    }

    // Signed in, the push reaches the service and gets the 500; without a session there is no
    // token to send.
    void forcedSyncThatDoesNotSucceedSaysSo_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("failed: the service refuses the push") << true;
        QTest::newRow("unauthenticated: no session token") << false;
    }

    // Both outcomes give the same notice, and the button gets back its idle text and becomes
    // enabled again.
    void forcedSyncThatDoesNotSucceedSaysSo()
    {
        QFETCH(bool, signedIn);
        Workstation w(true);
        if (signedIn)
            w.signIn();
        w.server.answer("POST", "/api/v1/desktop/sync/push", {500, R"({"message":"Erreur"})"});
        LocalSettingsView view(*w.services);
        view.show();
        auto* button = child<QPushButton>(view, "forceSyncButton");
        QVERIFY(button->isEnabled());
        button->click();
        QTRY_COMPARE(w.dialogs->notices, QStringList{"Erreur lors de la synchronisation."});
        QCOMPARE(button->text(), QStringLiteral("Forcer la Synchronisation Maintenant"));
        QVERIFY(button->isEnabled());
    }

    // --- /profil -------------------------------------------------------------------------------

    void profileRoleLabels_data()
    {
        // Known role codes map to French labels, an unknown code is shown as it is, and a record
        // with no role reads "Utilisateur".
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("super_admin") << "super_admin"
                                     << "Administration plateforme";
        QTest::newRow("fondateur") << "fondateur"
                                   << "Fondateur";
        QTest::newRow("directeur") << "directeur"
                                   << "Directeur";
        QTest::newRow("directeur_adjoint") << "directeur_adjoint"
                                           << "Directeur adjoint";
        QTest::newRow("gestionnaire") << "gestionnaire"
                                      << "Gestionnaire";
        QTest::newRow("secretaire") << "secretaire"
                                    << "Secrétariat";
        QTest::newRow("comptable") << "comptable"
                                   << "Comptable";
        QTest::newRow("caissiere") << "caissiere"
                                   << "Caissière";
        QTest::newRow("educateur") << "educateur"
                                   << "Vie scolaire";
        QTest::newRow("enseignant") << "enseignant"
                                    << "Enseignant";
        QTest::newRow("unknown code shown as itself") << "caissier"
                                                      << "caissier";
        QTest::newRow("no role") << ""
                                 << "Utilisateur";
    }

    // The empty code removes the key from the record entirely rather than sending an empty role.
    void profileRoleLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        Workstation w(true);
        w.signIn();
        QJsonObject record = profileRecord;
        if (code.isEmpty())
            record.remove("role");
        else
            record["role"] = code;
        // The service wraps the record in a "data" object.
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", record}})});
        ProfileView view(w.app->api(), w.app->settings(), {});
        view.show();
        // The profile loads asynchronously, and the role label only becomes visible once it has
        // loaded.
        QTRY_VERIFY(child<QLabel>(view, "profileRole")->isVisible());
        QCOMPARE(child<QLabel>(view, "profileRole")->text(), label);
    }

    // The loading text is shown at once; after the answer arrives come the name, school, initials
    // and email.
    void profileShowsTheRecordAndInitials()
    {
        Workstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        ProfileView view(w.app->api(), w.app->settings(), {});
        view.show();
        QCOMPARE(child<QLabel>(view, "profileStateText")->text(), QStringLiteral("Chargement du profil..."));
        QTRY_VERIFY(child<QLabel>(view, "profileName")->isVisible());
        QCOMPARE(child<QLabel>(view, "profileName")->text(), QStringLiteral("Awa Koné"));
        QCOMPARE(child<QLabel>(view, "profileSchool")->text(), QStringLiteral("Collège Les Palmiers"));
        QCOMPARE(child<QLabel>(view, "profilePhoto")->text(), QStringLiteral("AK"));
        QCOMPARE(child<QLineEdit>(view, "emailField")->text(), QStringLiteral("awa@ecole.ci"));
        // A missing first name gives "U" and a missing last name gives nothing, so ("", "koné") is
        // "UK" and ("awa", "") is "A".
        QCOMPARE(ProfileModel::initials("", "koné"), QStringLiteral("UK"));
        QCOMPARE(ProfileModel::initials("awa", ""), QStringLiteral("A"));

        // Link buttons are named "link" plus the page slug; the URL drops seven characters from
        // the end of apiBase, as many as "/api/v1" has, and appends the slug path.
        child<QPushButton>(view, "linkconditions-utilisation")->click();
        QCOMPARE(w.links->opened, QList<QUrl>{QUrl(w.server.apiBase().chopped(7) + "/conditions-utilisation")});
    }

    // With no Workstation, a closed loopback port makes the profile load fail; the state text then
    // shows the transport error alone, and the heading stays hidden.
    void offlineProfileShowsTheTransportMessageAlone()
    {
        QTemporaryDir dir;
        AppServices app(AppConfig{
            dir.path(), QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort()), "offline", {}, {}});
        ProfileView view(app.api(), app.settings(), {});
        view.show();
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Failed);
        const QString shown = child<QLabel>(view, "profileStateText")->text();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, view.model().loadError());
        QVERIFY(!child<QLabel>(view, "profileHeading")->isVisible());
    }

    // The stored user carries is_gerant, which the profile record does not have, so the save must
    // merge into it rather than replace it.
    void savingMergesTheStoredUser()
    {
        Workstation w(true);
        w.signIn({{"prenom", "Awa"}, {"nom", "Koné"}, {"role", "comptable"}, {"is_gerant", true}});
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        QJsonObject updated = profileRecord;
        updated["prenom"] = "Aïcha";
        updated["nom"] = "Traoré";
        w.server.answer("PATCH", "/api/v1/me", {200, json({{"data", updated}})});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        child<QLineEdit>(view, "prenomField")->setText("Aïcha");
        child<QLineEdit>(view, "nomField")->setText("Traoré");
        child<QPushButton>(view, "saveProfileButton")->click();
        // Disabled right after the click, while the PATCH is in flight.
        QVERIFY(!child<QPushButton>(view, "saveProfileButton")->isEnabled());
        QTRY_COMPARE(child<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Informations personnelles mises à jour."));
        // Requests on /api/v1/me include the earlier GET, so last() is the PATCH.
        const auto sent =
            QJsonDocument::fromJson(QByteArray::fromStdString(w.server.receivedFor("/api/v1/me").last().body)).object();
        QCOMPARE(sent.value("prenom").toString(), QStringLiteral("Aïcha"));
        // The unchanged email is sent along with the edited names.
        QCOMPARE(sent.value("email").toString(), QStringLiteral("awa@ecole.ci"));
        const auto stored = currentUser(w.app->settings());
        QVERIFY(stored);
        QCOMPARE(stored->displayName(), QStringLiteral("Aïcha Traoré"));
        QVERIFY(stored->isGerant()); // fields the profile does not carry stay
        QCOMPARE(child<QLabel>(view, "profileName")->text(), QStringLiteral("Aïcha Traoré"));
        QVERIFY(child<QPushButton>(view, "saveProfileButton")->isEnabled());
    }

    // The password form sends nothing until all three fields are filled, keeps the input after a
    // refusal, and clears it after success.
    void passwordChangeAndFailures()
    {
        Workstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/auth/change-password",
                        {422, R"({"message":"Le mot de passe actuel est incorrect."})"});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        auto* button = child<QPushButton>(view, "changePasswordButton");
        // All three fields are required: nothing is sent while one is empty.
        child<QLineEdit>(view, "currentPasswordField")->setText("ancien");
        child<QLineEdit>(view, "newPasswordField")->setText("nouveau-123");
        button->click();
        QVERIFY(w.server.receivedFor("/api/v1/auth/change-password").isEmpty());
        // The confirmation differs from the new password and the request is still sent; the
        // service's 422 message is what the user sees.
        child<QLineEdit>(view, "confirmationField")->setText("autre-456");
        button->click();
        QTRY_COMPARE(child<MessageBand>(view, "profileError")->text(),
                     QStringLiteral("Le mot de passe actuel est incorrect."));
        const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                      w.server.receivedFor("/api/v1/auth/change-password").last().body))
                              .object();
        QCOMPARE(body, (QJsonObject{{"current_password", "ancien"},
                                    {"password", "nouveau-123"},
                                    {"password_confirmation", "autre-456"}}));
        // After a refusal the typed current password stays for another try.
        QCOMPARE(child<QLineEdit>(view, "currentPasswordField")->text(), QStringLiteral("ancien"));

        // The same route is scripted again with a 200, and the next click gets that answer.
        w.server.answer("POST", "/api/v1/auth/change-password", {200, R"({"message":"ok"})"});
        button->click();
        QTRY_COMPARE(child<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Mot de passe mis à jour. Reconnectez-vous sur vos appareils."));
        QVERIFY(child<MessageBand>(view, "profileError")->text().isEmpty());
        QVERIFY(child<QLineEdit>(view, "currentPasswordField")->text().isEmpty());
        QVERIFY(child<QLineEdit>(view, "confirmationField")->text().isEmpty());
        // The stored token is kept after a password change.
        QCOMPARE(w.app->settings().text(SyncService::tokenKey()), QStringLiteral("t0k3n"));
    }

    // Choosing a file posts it as a form field; a cancelled picker sends nothing; a refusal shows
    // the service's message; success updates both the view model and the stored user.
    void avatarUploadSendsTheChosenFile()
    {
        Workstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/me/avatar", {422, R"({"message":"Image trop lourde"})"});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        const QString image = w.dir.filePath("photo.png");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNGDATA");
        file.close();
        // Cancelling the picker sends nothing.
        child<QPushButton>(view, "changePhotoButton")->click();
        QVERIFY(w.server.receivedFor("/api/v1/me/avatar").isEmpty());

        w.dialogs->fileAnswers.enqueue(image);
        child<QPushButton>(view, "changePhotoButton")->click();
        QTRY_COMPARE(child<MessageBand>(view, "profileError")->text(), QStringLiteral("Image trop lourde"));
        const auto sent = w.server.receivedFor("/api/v1/me/avatar");
        QCOMPARE(sent.size(), 1);
        // The form carries one field named avatar whose value is the file's bytes.
        QCOMPARE(sent.first().formFields, std::vector<std::string>{"avatar=PNGDATA"});

        QJsonObject withPhoto = profileRecord;
        withPhoto["avatar_url"] = w.server.apiBase() + "/avatars/awa.png";
        w.server.answer("POST", "/api/v1/me/avatar", {200, json({{"data", withPhoto}})});
        w.dialogs->fileAnswers.enqueue(image);
        child<QPushButton>(view, "changePhotoButton")->click();
        QTRY_COMPARE(child<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Photo de profil mise à jour."));
        QVERIFY(child<MessageBand>(view, "profileError")->text().isEmpty());
        QCOMPARE(view.model().avatarUrl(), withPhoto["avatar_url"].toString());
        QCOMPARE(currentUser(w.app->settings())->avatarUrl(), withPhoto["avatar_url"].toString());
    }

    // Declining the confirmation sends nothing; confirming posts the password, removes the token
    // and the stored user, then calls the restart callback once.
    void deactivationEndsTheSession()
    {
        Workstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/me/desactiver", {200, R"({"message":"ok"})"});
        int restarts = 0;
        // The callback only counts its calls, so the test can tell whether the session restart was
        // requested.
        ProfileView view(w.app->api(), w.app->settings(), [&restarts] { ++restarts; });
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        child<QLineEdit>(view, "deactivationPasswordField")->setText("secret");
        w.dialogs->confirmAnswers.enqueue(false);
        child<QPushButton>(view, "deactivateButton")->click();
        QCOMPARE(w.dialogs->confirmations, QStringList{"Désactiver votre compte maintenant ?"});
        QVERIFY(w.server.receivedFor("/api/v1/me/desactiver").isEmpty());

        child<QPushButton>(view, "deactivateButton")->click();
        QTRY_COMPARE(restarts, 1);
        QCOMPARE(QJsonDocument::fromJson(
                     QByteArray::fromStdString(w.server.receivedFor("/api/v1/me/desactiver").last().body))
                     .object(),
                 (QJsonObject{{"password", "secret"}}));
        QVERIFY(!w.app->settings().contains(SyncService::tokenKey()));
        QVERIFY(!w.app->settings().contains(SessionUser::settingsKey()));
    }

    // --- assistant -----------------------------------------------------------------------------

    void assistantConversation()
    {
        // A full exchange: greeting, blank input ignored, one question at a time, the reply with
        // its citations, and a history that outlives closing and a second panel.
        Workstation w(true);
        w.signIn();
        w.server.answer(
            "POST", "/api/v1/assistant/chat",
            {200, json({{"answer", "Il reste 3 élèves.\nVoir la liste."},
                        {"request_id", "req-9"},
                        {"citations",
                         QJsonArray{QJsonObject{
                             {"id", "c1"}, {"provider", "Scolarité"}, {"description", "Registre des paiements"}}}}})});
        AssistantModel model(w.app->api());
        QWidget window;
        window.resize(1200, 800);
        AssistantPanel panel(model, &window);
        window.show();
        panel.setOpen(true);
        QVERIFY(panel.isVisible());
        // The panel takes its fixed width and the full height of its parent window.
        QCOMPARE(panel.width(), AssistantPanel::panelWidth);
        QCOMPARE(panel.height(), 800);
        QCOMPARE(panel.bubbleCount(), 1);
        // The greeting is the first message and has id "1".
        QCOMPARE(model.messages().first().id, QStringLiteral("1"));
        QCOMPARE(model.messages().first().content, AssistantModel::greeting());

        auto* input = child<QLineEdit>(panel, "assistantInput");
        auto* send = child<QPushButton>(panel, "assistantSend");
        QVERIFY(!send->isEnabled());
        input->setText("   ");
        QVERIFY(!send->isEnabled());
        // Return on blank input adds no message and sends no request.
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(model.messages().size(), 1);
        QVERIFY(w.server.receivedFor("/api/v1/assistant/chat").isEmpty());

        input->setText("  Qui doit encore payer ?  ");
        QVERIFY(send->isEnabled());
        send->click();
        // The question is stored and sent untrimmed, spaces included.
        QCOMPARE(model.messages().at(1).content, QStringLiteral("  Qui doit encore payer ?  "));
        QVERIFY(input->text().isEmpty());
        QVERIFY(child<QFrame>(panel, "assistantWaiting")->isVisible());
        input->setText("suite");
        // New text does not enable sending while an answer is awaited.
        QVERIFY(!send->isEnabled()); // one question awaited at a time
        QTRY_COMPARE(model.messages().size(), 3);
        QVERIFY(!child<QFrame>(panel, "assistantWaiting")->isVisible());
        QVERIFY(send->isEnabled());
        const auto& reply = model.messages().at(2);
        // The reply takes the service's request_id as its id.
        QCOMPARE(reply.id, QStringLiteral("req-9"));
        QCOMPARE(reply.role, QStringLiteral("assistant"));
        QCOMPARE(reply.content, QStringLiteral("Il reste 3 élèves.\nVoir la liste."));
        const auto body = QJsonDocument::fromJson(
                              QByteArray::fromStdString(w.server.receivedFor("/api/v1/assistant/chat").last().body))
                              .object();
        QCOMPARE(body, (QJsonObject{{"message", "  Qui doit encore payer ?  "}}));
        const auto tags = panel.findChildren<QLabel*>("assistantCitation");
        QCOMPARE(tags.size(), 1);
        // Each citation becomes a label showing its provider, with the description as its tooltip.
        QCOMPARE(tags.first()->text(), QStringLiteral("Scolarité"));
        QCOMPARE(tags.first()->toolTip(), QStringLiteral("Registre des paiements"));

        // Closing and reopening shows the same conversation, even in a new panel.
        QSignalSpy closed(&panel, &AssistantPanel::closeRequested);
        // The close button only emits closeRequested; hiding is done by setOpen(false), which the
        // test calls itself.
        child<QPushButton>(panel, "assistantClose")->click();
        QCOMPARE(closed.size(), 1);
        panel.setOpen(false);
        QVERIFY(!panel.isVisible());
        panel.setOpen(true);
        QCOMPARE(panel.bubbleCount(), 3);
        // Bubbles are rebuilt from the shared model, so a second panel shows the same three
        // messages.
        AssistantPanel again(model, &window);
        QCOMPARE(again.bubbleCount(), 3);
    }

    // Each row gives a status and body from the service, the reply text shown, and whether a
    // "Sources vérifiées :" line appears.
    void assistantAnswersAndFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sourcesLine");
        QTest::newRow("message instead of answer") << 200 << QByteArray(R"({"message":"Voici."})") << "Voici." << false;
        QTest::newRow("neither answer nor message")
            << 200 << QByteArray(R"({"citations":[]})") << "Je n'ai pas pu générer de réponse." << false;
        QTest::newRow("empty citations: no sources line")
            << 200 << QByteArray(R"({"answer":"Oui.","citations":[]})") << "Oui." << false;
        QTest::newRow("refused: the service's message")
            << 403 << QByteArray(R"({"message":"Accès refusé"})") << "Erreur : Accès refusé" << false;
    }

    // Uses a fixed clock so message ids can be predicted, then removes it before the checks.
    void assistantAnswersAndFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QFETCH(bool, sourcesLine);
        Workstation w(true);
        w.signIn();
        w.server.answer("POST", "/api/v1/assistant/chat", {status, answer.toStdString()});
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC)));
        AssistantModel model(w.app->api());
        AssistantPanel panel(model);
        QVERIFY(model.send("Bonjour"));
        QTRY_COMPARE(model.messages().size(), 3);
        Clock::install(nullptr);
        QCOMPARE(model.messages().at(2).content, shown);
        const qint64 at = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        // Ids are milliseconds since the epoch, so the question gets the clock's time and a reply
        // without a request_id gets one more.
        QCOMPARE(model.messages().at(1).id, QString::number(at));
        QCOMPARE(model.messages().at(2).id, QString::number(at + 1));
        bool hasSources = false;
        // Looks through every label in the panel for the sources heading.
        for (QLabel* label : panel.findChildren<QLabel*>())
            hasSources = hasSources || label->text() == QStringLiteral("Sources vérifiées :");
        QCOMPARE(hasSources, sourcesLine);
    }

    // In the full workspace, the assistant button floats over the frame and opens the shared
    // conversation; signing out resets that conversation even while a question is still awaited.
    void assistantOpensOverTheWorkspaceAndIsForgottenAtSignOut()
    {
        ScriptedServer server;
        server.answer("POST", "/api/v1/assistant/chat", {200, json({{"answer", "Trois élèves."}})});
        QTemporaryDir dir;
        AppConfig config;
        config.dataDir = dir.path();
        config.apiBase = server.apiBase();
        AppServices app(config);
        DbService::resetProcessState();
        // An offline monitor installed directly, since this test builds Root itself instead of a
        // Workstation.
        Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
        app.settings().setValue(SyncService::tokenKey(), "t0k3n");
        storeCurrentUser(app.settings(), SessionUser(QJsonObject{{"prenom", "Awa"}, {"role", "directeur"}}));

        Root root(app);
        installWorkspace(root);
        root.resize(1280, 800);
        root.show();
        root.start();
        QTRY_COMPARE(root.state(), Root::State::Workspace);
        auto* panel = root.findChild<AssistantPanel*>();
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        auto* button = child<QPushButton>(*root.currentView(), "assistantButton");
        // Floating in the bottom-right corner of the frame.
        QTRY_COMPARE(button->mapTo(&root, QPoint(0, 0)), QPoint(1280 - 56 - 24, 800 - 56 - 24));
        button->click();
        QVERIFY(panel->isVisible());
        // The panel docks on the right edge and covers the frame's full height.
        QCOMPARE(panel->geometry(), QRect(1280 - AssistantPanel::panelWidth, 0, AssistantPanel::panelWidth, 800));
        AssistantModel& model = panel->model();
        // The panel uses the one conversation kept for this api.
        QCOMPARE(&model, &AssistantModel::conversation(app.api()));
        QVERIFY(model.send("Qui doit payer ?"));
        QTRY_COMPARE(model.messages().size(), 3);
        child<QPushButton>(*panel, "assistantClose")->click();
        QVERIFY(!panel->isVisible());

        // A question still awaited when the user leaves: neither it nor its answer reaches the next user.
        QSignalSpy finished(&app.network(), &QNetworkAccessManager::finished);
        QVERIFY(model.send("Et en 3ème B ?"));
        root.signOut();
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        // Waits until the network reply to the second question has finished, so a late answer
        // would already have been handled.
        QTRY_VERIFY(!finished.isEmpty());
        // Lets queued handlers for that reply run before the model is inspected.
        QTest::qWait(50);
        // The second question did reach the service; it is only its answer that must be dropped.
        QCOMPARE(server.receivedFor("/api/v1/assistant/chat").size(), 2);
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.messages().first().content, AssistantModel::greeting());
        QVERIFY(!model.isWaiting());
        QCOMPARE(panel->bubbleCount(), 1);
    }

    // With nothing listening on the port, the reply is "Erreur : " followed by a non-empty
    // transport message.
    void assistantWithoutNetworkShowsTheTransportError()
    {
        QTemporaryDir dir;
        AppConfig config{
            dir.path(), QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort()), "offline", {}, {}};
        AppServices app(config);
        AssistantModel model(app.api());
        QVERIFY(model.send("Bonjour"));
        QTRY_COMPARE(model.messages().size(), 3);
        QVERIFY(model.messages().at(2).content.startsWith(QStringLiteral("Erreur : ")));
        QVERIFY(model.messages().at(2).content.size() > QStringLiteral("Erreur : ").size());
    }
};

// Creates the application object and runs every test slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(Views6Test)
#include "tst_views6.moc"
