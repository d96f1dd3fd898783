/*
 * End-to-end tests that start a local service process and check that dashboard figures, menu
 * access rules and the payment endpoint agree with one another. Workstation builds a full client
 * stack in a temporary directory, logs in over HTTP and stores the token and user in settings, so
 * SnapshotPageModel loads go through the client API and its local copy. The test class calls the
 * service directly through get and pay when no client is needed. initTestCase must run first,
 * because every slot sends requests to the process it starts. All slots share that one process, so
 * aWavePaymentReachesEveryFigure compares figures before and after its own payment instead of
 * fixed totals.
 */
#include "support/ServiceProcess.h"

#include "cash/CashHomeModel.h"
#include "cash/CashierDeskModels.h"
#include "host/AppServices.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "sync/SnapshotView.h"
#include "sync/SyncService.h"
#include "ui/SnapshotPageModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// One workstation signed in to the stand-in as a demo account.
struct Workstation
{
    // Holds the workstation's data directory; QTemporaryDir removes it when the Workstation is
    // destroyed.
    QTemporaryDir dir;
    // Non-owning pointer: ownership of the monitor is moved into Platform::setNetwork in the
    // constructor.
    ManualNetworkMonitor* network = nullptr;
    std::unique_ptr<AppServices> app;
    // Declared after app, so it is destroyed before the AppServices it was built from.
    std::unique_ptr<InterfaceServices> services;

    Workstation(const ServiceProcess& service, const QString& login)
    {
        // Each Workstation calls Platform::setNetwork again, so building the founder's workstation
        // follows the cashier's call.
        auto monitor = std::make_unique<ManualNetworkMonitor>(true);
        network = monitor.get();
        Platform::setNetwork(std::move(monitor));
        AppConfig config;
        config.dataDir = dir.path();
        config.apiBase = service.baseUrl();
        app = std::make_unique<AppServices>(config);
        // Runs after AppServices exists and before InterfaceServices opens the database, so each
        // workstation's database setup starts from reset process-wide state.
        DbService::resetProcessState();
        services = std::make_unique<InterfaceServices>(*app);
        // qFatal aborts the whole test run, not just the current slot.
        if (!services->initDatabase())
            qFatal("offline.db");
        // Sends the same device ID the client API reports, alongside the account's demo password.
        const ServiceReply answer = service.send(
            "POST", u"/api/v1/auth/login"_s,
            QJsonDocument(QJsonObject{{"login", login}, {"password", service.demoPassword()}, {"device_name", "test"}})
                .toJson(),
            {{"Content-Type", "application/json"}, {"X-Device-ID", app->api().deviceId().toUtf8()}});
        const QJsonObject data = answer.object().value("data").toObject();
        // An empty token means the login failed; the reply body is printed to show why.
        if (data.value("token").toString().isEmpty())
            qFatal("login %s: %s", qPrintable(login), answer.body.constData());
        // Stored under the key SyncService reads; aWavePaymentReachesEveryFigure reads it back
        // from settings the same way.
        app->settings().setValue(SyncService::tokenKey(), data.value("token").toString());
        storeCurrentUser(app->settings(), SessionUser(data.value("user").toObject()));
    }

    // The page model of a snapshot view, loaded once with the given network state.
    QJsonObject load(SnapshotView::Kind kind, bool online, SnapshotPageModel** keep = nullptr)
    {
        // Only the Pilotage view passes true as the second loaderFor argument.
        auto* model = new SnapshotPageModel(SnapshotPageModel::loaderFor(
            SnapshotView(kind, app->api(), services->db(), app->settings()), kind == SnapshotView::Kind::Pilotage));
        model->load(online);
        // Spins the event loop for up to 20000 ms until loading ends.
        if (!QTest::qWaitFor([model] { return !model->isLoading(); }, 20000))
            qFatal("load");
        // When keep is given the caller owns the model and must delete it; otherwise it is deleted
        // before returning.
        if (keep)
            *keep = model;
        // A null payload yields an empty object, so kpi reads 0 for every key.
        const QJsonObject payload = model->payload() ? model->payload()->toObject() : QJsonObject();
        if (!keep)
            delete model;
        return payload;
    }
};

// Reads kpis[key] as a double and truncates it; a missing key gives 0, and 12500.0 gives 12500.
qint64 kpi(const QJsonObject& home, const char* key)
{
    return qint64(home.value("kpis").toObject().value(QLatin1StringView(key)).toDouble());
}
} // namespace

class DashboardsEndToEndTest final : public QObject
{
    Q_OBJECT

private:
    // One process serves every slot, so data written by one slot is visible to later ones.
    ServiceProcess m_service;

    // Prefixes the path, so "/comptable/dashboard" becomes "/api/v1/comptable/dashboard".
    ServiceReply get(const QString& token, const QString& path) const
    {
        return m_service.send("GET", "/api/v1" + path, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
    }
    ServiceReply pay(const QString& token, const QJsonObject& body) const
    {
        return m_service.send("POST", u"/api/v1/comptable/paiements"_s, QJsonDocument(body).toJson(),
                              {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}});
    }
    // Takes the first student listed as still owing; an empty list falls back to a fixed ID.
    QString debtorId(const QString& token) const
    {
        const QJsonArray list = get(token, u"/comptable/inscriptions-a-encaisser"_s).object().value("data").toArray();
        if (!list.isEmpty())
            return QString::number(list.first().toObject().value("eleve").toObject().value("id").toInteger());
        return u"1001"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The --today argument fixes the service's current day so the "jour" figures are
        // reproducible; on failure the process output is shown.
        QVERIFY2(m_service.start({u"--today"_s, u"2026-12-15"_s}), qPrintable(m_service.output()));
    }

    // A comptable collects 12 500 F by Wave; the cash home and the founder's steering dashboard both
    // count it; offline the home shows its copy.
    void aWavePaymentReachesEveryFigure()
    {
        Workstation cash(m_service, u"comptable@demo.korvane.ci"_s);
        Workstation founder(m_service, u"fondateur@demo.korvane.ci"_s);
        const QJsonObject homeBefore = cash.load(SnapshotView::Kind::ComptableDashboard, true);
        const QJsonObject steeringBefore = founder.load(SnapshotView::Kind::Pilotage, true);
        // The steering page's daily payments must equal the cash home's daily takings before
        // anything is added.
        QVERIFY(kpi(homeBefore, "wave_jour") > 0); // the seed's own Wave payments of the day
        QCOMPARE(steeringBefore.value("tresorerie").toObject().value("paiements_jour").toInteger(),
                 kpi(homeBefore, "encaissements_jour"));

        // value_or returns an empty string if no token was stored.
        const QString token = cash.app->settings().value(SyncService::tokenKey()).value_or(QString());
        CashierDeskPayment payment(cash.app->api(), debtorId(token));
        payment.setAmount(u"12500"_s);
        payment.setMode(u"wave"_s);
        payment.submit();
        // QTRY polls while processing events, so the asynchronous submit can finish.
        QTRY_VERIFY_WITH_TIMEOUT(!payment.isBusy(), 20000);
        QCOMPARE(payment.error(), QString());
        QCOMPARE(payment.success(), u"Paiement enregistré."_s);

        SnapshotPageModel* page = nullptr;
        const QJsonObject home = cash.load(SnapshotView::Kind::ComptableDashboard, true, &page);
        // One Wave payment of 12500 must move five figures: takings, Wave total and pending Wave
        // deposit amount each rise by 12500, and the payment and pending-deposit counts each rise
        // by 1.
        QCOMPARE(kpi(home, "encaissements_jour"), kpi(homeBefore, "encaissements_jour") + 12500);
        QCOMPARE(kpi(home, "nb_paiements_jour"), kpi(homeBefore, "nb_paiements_jour") + 1);
        QCOMPARE(kpi(home, "wave_jour"), kpi(homeBefore, "wave_jour") + 12500);
        QCOMPARE(kpi(home, "montant_depot_wave_attente"), kpi(homeBefore, "montant_depot_wave_attente") + 12500);
        QCOMPARE(kpi(home, "wave_en_attente"), kpi(homeBefore, "wave_en_attente") + 1);
        // Loaded after the payment, so the founder's figure is checked against the updated home.
        const QJsonObject steering = founder.load(SnapshotView::Kind::Pilotage, true);
        QCOMPARE(steering.value("tresorerie").toObject().value("paiements_jour").toInteger(),
                 kpi(home, "encaissements_jour"));

        // Offline: the stored copy, with its badge.
        page->load(false);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->fromCache());
        QCOMPARE(kpi(page->payload()->toObject(), "encaissements_jour"), kpi(home, "encaissements_jour"));
        // The offline badge starts with "Données du " and ends with " · hors ligne".
        QVERIFY(page->badgeText(false).startsWith(u"Données du "_s));
        QVERIFY(page->badgeText(false).endsWith(u" · hors ligne"_s));
        // Needed because load handed ownership of this model to the caller.
        delete page;
    }

    void figuresAgreeWherever()
    {
        const QString token = m_service.login(u"caissier@demo.korvane.ci"_s);
        // A cashier's dashboard KPIs are cross-checked against the detail endpoints they
        // summarise.
        const QJsonObject kpis = get(token, u"/comptable/dashboard"_s).object().value("data").toObject().value("kpis").toObject();
        const QJsonObject debtors = get(token, u"/comptable/absents-debiteurs"_s).object().value("data").toObject();
        const QJsonObject wave = get(token, u"/comptable/finances/depots-wave"_s).object().value("data").toObject();
        QVERIFY(kpis.value("absents_debiteurs").toInteger() > 0);
        // The debtor count must equal the number of rows, and total_reste the sum of each row's
        // reste.
        QCOMPARE(kpis.value("absents_debiteurs").toInteger(), debtors.value("rows").toArray().size());
        qint64 total = 0;
        for (const QJsonValue& row : debtors.value("rows").toArray())
            total += row.toObject().value("reste").toInteger();
        QCOMPARE(debtors.value("total_reste").toInteger(), total);
        QVERIFY(kpis.value("montant_depot_wave_attente").toInteger() > 0);
        QCOMPARE(kpis.value("montant_depot_wave_attente").toInteger(), wave.value("montant_total").toInteger());
        // These fixed counts come from the seeded data.
        QCOMPARE(wave.value("depots_recents").toArray().size(), 4);

        const QString director = m_service.login(u"directeur@demo.korvane.ci"_s);
        const QJsonObject follow = get(director, u"/director/dashboard/pedagogie-suivi"_s).object().value("data").toObject();
        QCOMPARE(follow.value("professeurs").toObject().value("evaluations_notes_en_retard").toInteger(), 3);
        QVERIFY(follow.value("resultats_par_classe").toArray().size() == 20);
        const QJsonArray items = get(director, u"/me/today?limit=5"_s).object().value("data").toObject().value("items").toArray();
        QCOMPARE(items.size(), 5);
    }

    void accessFollowsTheMenu_data()
    {
        // Each row gives a login, an endpoint and the status that account must get.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("caissiere: home") << "caissiere@demo.korvane.ci" << "/comptable/dashboard" << 200;
        QTest::newRow("caissiere: no recovery delegation") << "caissiere@demo.korvane.ci" << "/comptable/absents-debiteurs" << 403;
        QTest::newRow("caissiere: no Wave delegation") << "caissiere@demo.korvane.ci" << "/comptable/finances/depots-wave" << 403;
        QTest::newRow("comptable: Wave slips") << "comptable@demo.korvane.ci" << "/comptable/finances/depots-wave" << 200;
        QTest::newRow("teacher: no cash home") << "enseignant@demo.korvane.ci" << "/comptable/dashboard" << 403;
        QTest::newRow("managing founder: steering") << "fondateur@demo.korvane.ci" << "/director/dashboard/pilotage" << 200;
        QTest::newRow("other founder: no steering") << "fondatrice.associee@demo.korvane.ci" << "/director/dashboard/pilotage" << 403;
        QTest::newRow("other founder: strategy") << "fondatrice.associee@demo.korvane.ci" << "/director/dashboard/strategique" << 200;
        QTest::newRow("deputy head: follow-up") << "directrice.adjointe@demo.korvane.ci" << "/director/dashboard/pedagogie-suivi" << 200;
        QTest::newRow("cashier: no follow-up") << "caissier@demo.korvane.ci" << "/director/dashboard/pedagogie-suivi" << 403;
    }

    void accessFollowsTheMenu()
    {
        QFETCH(QString, login);
        QFETCH(QString, path);
        QFETCH(int, status);
        // Logs in afresh for every row, so each request carries only that account's rights.
        const ServiceReply reply = get(m_service.login(login), path);
        QCOMPARE(reply.status, status);
        // A refusal must carry a non-empty message; an allowed call must carry a data object.
        if (status == 403)
            QVERIFY(!reply.object().value("message").toString().isEmpty());
        else
            QVERIFY(reply.object().value("data").isObject());
    }

    void paymentsAreCheckedAndKeysHonoured()
    {
        const QString token = m_service.login(u"caissier@demo.korvane.ci"_s);
        const QString pupil = debtorId(token);
        // A fresh key on each run keeps earlier runs' payments from being replayed.
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject good{{"eleve_id", pupil.toLongLong()}, {"montant", 5000}, {"mode", "especes"},
                               {"poste_cible", "inscription"}, {"idempotency_key", key}};
        // The admin listing is sent without a token and returns both recorded payments and every
        // attempt.
        const auto attempts = [this] {
            return m_service.send("GET", u"/__admin/payment-attempts"_s).object();
        };
        const qsizetype paymentsBefore = attempts().value("payments").toArray().size();

        // Each pair overrides one field of an otherwise valid body, so a 422 can only come from
        // that field.
        const QList<std::pair<QString, QJsonValue>> bad = {
            {"eleve_id", 999999}, {"eleve_id", "abc"}, {"montant", 0}, {"montant", 12.5}, {"montant", "5000"},
            {"mode", "bitcoin"}, {"poste_cible", "cantine"}, {"idempotency_key", "pas-une-cle"}};
        for (const auto& [field, value] : bad) {
            QJsonObject body = good;
            body.insert(field, value);
            const ServiceReply refused = pay(token, body);
            QVERIFY2(refused.status == 422, qPrintable(field));
            QVERIFY(!refused.object().value("message").toString().isEmpty());
        }
        // No refused request may create a payment.
        QCOMPARE(attempts().value("payments").toArray().size(), paymentsBefore);

        const ServiceReply first = pay(token, good);
        QCOMPARE(first.status, 201);
        // The same key with the same body is replayed: status 201 and a reply identical to the
        // first.
        const ServiceReply again = pay(token, good);
        QCOMPARE(again.status, 201);
        QCOMPARE(again.object(), first.object());
        QJsonObject other = good;
        other.insert("montant", 6000);
        // Reusing the key with a different amount is a conflict, not a new payment.
        QCOMPARE(pay(token, other).status, 409);
        const QJsonArray payments = attempts().value("payments").toArray();
        // Of the three keyed requests only the first is recorded as a payment.
        QCOMPARE(payments.size(), paymentsBefore + 1);
        QCOMPARE(payments.last().toObject().value("idempotency_key").toString(), key);
        QCOMPARE(payments.last().toObject().value("poste_cible").toString(), u"inscription"_s);
        QCOMPARE(payments.last().toObject().value("mode").toString(), u"especes"_s);
        // The registration instalment took the money.
        const QJsonArray allocations = first.object().value("data").toObject().value("affectations").toArray();
        QVERIFY(!allocations.isEmpty());
        QCOMPARE(allocations.first().toObject().value("libelle").toString(), u"Frais d'inscription"_s);

        // A faulted attempt is listed too, with its key.
        const QString faultedKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Makes the next single call to the payment path fail with status 500.
        QVERIFY(m_service.addFault({{"path", "/api/v1/comptable/paiements"}, {"status", 500}, {"times", 1}}));
        QJsonObject faulted = good;
        faulted.insert("idempotency_key", faultedKey);
        QCOMPARE(pay(token, faulted).status, 500);
        const QJsonArray list = attempts().value("attempts").toArray();
        QCOMPARE(list.last().toObject().value("idempotency_key").toString(), faultedKey);
        QCOMPARE(list.last().toObject().value("status").toInt(), 500);
        qsizetype withKey = 0;
        // Attempts with the main key, not counting the 422 refusals that also carried it, leave
        // exactly three.
        for (const QJsonValue& a : list)
            withKey += a.toObject().value("idempotency_key").toString() == key && a.toObject().value("status").toInt() != 422;
        QCOMPARE(withKey, 3); // recorded, replayed, refused with 409
    }
};

// Runs the test object without a GUI application; the moc include supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(DashboardsEndToEndTest)
#include "tst_dashboards_e2e.moc"
