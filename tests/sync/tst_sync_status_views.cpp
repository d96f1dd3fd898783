#include "host/AppServices.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "support/ScriptedServer.h"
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
#include "support/ScriptedWorkstation.h"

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
#include <QScopeGuard>
#include <QTest>

class SyncStatusViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- /sync-status --------------------------------------------------------------------------

    void newDatabaseShowsSeventeenEmptyTiles()
    {
        ScriptedWorkstation w;
        SyncStatusView view(*w.services);
        view.show();
        QCOMPARE(namedChild<CounterTile>(view, "tablesCard")->value(), QStringLiteral("17"));
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("0"));
        const auto tiles = view.findChildren<CounterTile*>(QRegularExpression("^tableTile_"));
        QCOMPARE(tiles.size(), 17);
        QStringList names;
        for (CounterTile* tile : tiles) {
            names.append(tile->caption());
            QCOMPARE(tile->value(), QStringLiteral("0"));
        }
        QCOMPARE(names, countedLocalTables());
        QVERIFY(namedChild<QLabel>(view, "allSyncedText")->isVisible());
        QCOMPARE(namedChild<QLabel>(view, "allSyncedText")->text(),
                 QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."));
        QVERIFY(!namedChild<DataTable>(view, "outboxTable")->isVisible());
        QCOMPARE(namedChild<QLabel>(view, "networkText")->text(), QStringLiteral("Autonome (Hors-ligne)"));
    }

    void outboxListsTheThirtyNewestPendingRows()
    {
        ScriptedWorkstation w;
        for (int i = 0; i < 45; ++i)
            w.queue(QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(i * 60).toString("yyyy-MM-dd HH:mm:ss"),
                    QStringLiteral("ACTION_%1").arg(i, 2, 10, QLatin1Char('0')));
        w.queue("2026-12-31 23:59:59", "ALREADY_SENT", "SYNCED");
        SyncStatusView view(*w.services);
        view.show();
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("30"));
        auto* table = namedChild<DataTable>(view, "outboxTable");
        QVERIFY(table->isVisible());
        QVERIFY(!namedChild<QLabel>(view, "allSyncedText")->isVisible());
        RowsTableModel* model = table->rowsModel();
        QCOMPARE(model->rowCount(), 30);
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers.append(model->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Action", "Entité", "Date création", "Tentatives"}));
        QCOMPARE(model->cellText(0, 0), QStringLiteral("ACTION_44"));
        QCOMPARE(model->cellText(0, 1), QStringLiteral("payment"));
        QCOMPARE(model->cellText(0, 2), QStringLiteral("2026-12-01 08:44:00"));
        QCOMPARE(model->cellText(0, 3), QStringLiteral("0"));
        QCOMPARE(model->cellText(29, 0), QStringLiteral("ACTION_15"));
    }

    // Refused rows come first, told in plain French with the service's reason; Renvoyer queues a copy.
    void refusedRowsShowAboveThePendingOnesWithTheirActions()
    {
        ScriptedWorkstation w;
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné')");
        w.exec("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, created_at, "
               "status) VALUES ('r1', 'payment', 's1', 'CREATE_PAYMENT', '{\"receipt_number\":12,\"amount\":15000}', "
               "'2026-12-15 09:30:00', 'FAILED')");
        w.exec("INSERT INTO sync_metadata (key, value) VALUES ($1, 'Le reçu n°12 a déjà été utilisé.')",
               {Outbox::refusalKey("r1")});
        SyncStatusView view(*w.services);
        view.show();
        auto* table = namedChild<DataTable>(view, "refusedTable");
        QVERIFY(table->isVisible());
        RowsTableModel* model = table->rowsModel();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->cellText(0, 0), QString("Paiement de 15" + QString(Format::groupSeparator) + "000 FCFA, reçu n° 12, KONÉ Awa"));
        QCOMPARE(model->cellText(0, 1), QStringLiteral("Le reçu n°12 a déjà été utilisé."));
        auto* resend = namedChild<QPushButton>(view, "resendRefusedButton");
        QVERIFY(resend->isEnabled());
        QVERIFY(!resend->accessibleName().isEmpty());
        resend->click();
        QTRY_VERIFY(!table->isVisible());
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        QCOMPARE(w.count("offline_mutations"), 2); // the refused row stays as history
    }

    void forcingWhileOfflineShowsTheMessageThenClearsItAndReloads()
    {
        ManualClock& clock = ManualClock::install(QDateTime::currentDateTimeUtc());
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        ScriptedWorkstation w;
        SyncStatusView view(*w.services);
        view.show();
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré')");
        QCOMPARE(namedChild<CounterTile>(view, "tableTile_students")->value(), QStringLiteral("0"));
        auto* button = namedChild<QPushButton>(view, "forceSyncButton");
        QCOMPARE(button->text(), QStringLiteral("🔄 Forcer la Synchronisation"));
        button->click();
        QTRY_COMPARE(namedChild<MessageBand>(view, "syncStatusMessage")->text(),
                     QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
        QTRY_COMPARE(namedChild<CounterTile>(view, "tableTile_students")->value(), QStringLiteral("1"));
        QVERIFY(button->isEnabled());
        clock.advanceMs(SyncStatusModel::messageClearMs - 1);
        QVERIFY(!view.model().message().isEmpty());
        clock.advanceMs(1);
        QVERIFY(view.model().message().isEmpty());
    }

    void failedSyncKeepsItsMessageAndDoesNotReload()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("POST", "/api/v1/desktop/sync/push", {500, R"({"message":"Base du service indisponible"})"});
        SyncStatusView view(*w.services);
        view.show();
        QCOMPARE(namedChild<QLabel>(view, "networkText")->text(), QStringLiteral("Connecté (En ligne)"));
        w.queue("2026-12-01 08:00:00");
        auto* button = namedChild<QPushButton>(view, "forceSyncButton");
        button->click();
        QCOMPARE(button->text(), QStringLiteral("⏳ Synchronisation..."));
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(button->isEnabled());
        QVERIFY2(view.model().message().startsWith(QStringLiteral("⚠️ Échec de synchronisation : ")),
                 qPrintable(view.model().message()));
        QVERIFY(view.model().message().size() > QStringLiteral("⚠️ Échec de synchronisation : ").size());
        // Not reloaded: the row queued after opening is not listed.
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("0"));
    }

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
        QTest::newRow("failed without message") << int(SyncResult::Status::Failed) << QString()
                                                << "⚠️ Échec de synchronisation : Serveur distant injoignable";
    }

    void syncResultMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(SyncStatusModel::messageFor({SyncResult::Status(status), message}), shown);
    }

    void networkCardFollowsTheConnectivityFlag()
    {
        ScriptedWorkstation w;
        SyncStatusView view(*w.services);
        view.show();
        auto* text = namedChild<QLabel>(view, "networkText");
        QCOMPARE(text->text(), QStringLiteral("Autonome (Hors-ligne)"));
        QCOMPARE(namedChild<QLabel>(view, "networkDot")->property("online").toBool(), false);
        w.network->setOnline(true);
        QTRY_COMPARE(text->text(), QStringLiteral("Connecté (En ligne)"));
        QCOMPARE(namedChild<QLabel>(view, "networkDot")->property("online").toBool(), true);
        w.network->setOnline(false);
        QTRY_COMPARE(text->text(), QStringLiteral("Autonome (Hors-ligne)"));
    }

    void unreadableOutboxKeepsWhatWasShown()
    {
        ScriptedWorkstation w;
        w.queue("2026-12-01 08:00:00");
        SyncStatusView view(*w.services);
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        w.exec("ALTER TABLE offline_mutations RENAME TO offline_mutations_away");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Erreur diagnostic sync: .+"));
        view.model().load();
        QCOMPARE(namedChild<CounterTile>(view, "pendingCard")->value(), QStringLiteral("1"));
        QCOMPARE(namedChild<CounterTile>(view, "tablesCard")->value(), QStringLiteral("17"));
        w.exec("ALTER TABLE offline_mutations_away RENAME TO offline_mutations");
    }

    void syncStatusRouteIsInTheTables()
    {
        QVERIFY(applicationRoutes().find("/sync-status"));
        QVERIFY(applicationRoutes().find("/parametres"));
        QVERIFY(applicationRoutes().find("/profil"));
        ScriptedWorkstation w;
        std::unique_ptr<QWidget> view(
            RouteViews::open(applicationRoutes(), *w.services, "/sync-status", [](const QString&, bool) {}));
        QVERIFY(qobject_cast<SyncStatusView*>(view.get()));
    }

};

QTEST_MAIN(SyncStatusViewsTest)
#include "tst_sync_status_views.moc"
