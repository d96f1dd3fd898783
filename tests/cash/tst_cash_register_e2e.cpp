/*
 * Starts a local service process and drives its sync push endpoint over HTTP to check how it
 * handles cash register rows, then runs the desktop cash models offline and checks what reaches
 * the service once the network returns. Each table-driven case pushes one crafted row beside a
 * known-good deposit, compares that row's status and exact refusal message, and reads back what
 * the service stored through its admin listing. The helpers build rows in the push format, with
 * the payload nested as compact JSON text. One service process serves every test, and listings are
 * filtered by device id so each case can count only its own rows.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "cash/CashClosureModel.h"
#include "cash/PaymentDeskModel.h"
#include "cash/CashJournalModel.h"
#include "cash/PettyCashModel.h"
#include "sync/Connectivity.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Narrow no-break space, which the service uses as the thousands separator in formatted amounts,
// as in the zero-declared refusal for 150 000 FCFA.
const QString nnbsp(QChar(0x202F));

// Random UUID without braces, used for mutation ids, entity ids and device name suffixes.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds one push entry with a fresh client_mutation_id on every call, so two rows built from the
// same arguments are still distinct entries. An empty entityId becomes JSON null rather than an
// empty string, which the "no entity id" case relies on. The payload is sent as compact JSON text
// inside the row, not as a nested object, so checks must parse it back.
QJsonObject row(const QString& entityType, const QString& action, const QString& entityId, const QJsonObject& payload)
{
    return {{"client_mutation_id", newId()},
            {"entity_type", entityType},
            {"entity_id", entityId.isEmpty() ? QJsonValue() : QJsonValue(entityId)},
            {"action", action},
            {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
            {"created_at", "2026-12-14T08:00:00.000Z"}};
}

// Takes QJsonValue parameters so cases can send wrongly typed fields, such as an amount as text or
// a number as beneficiary; the beneficiary defaults to null, which the service accepts.
QJsonObject movement(const QJsonValue& type, const QJsonValue& amount, const QJsonValue& motif,
                     const QJsonValue& who = QJsonValue::Null)
{
    return {{"type", type}, {"amount", amount}, {"motif", motif}, {"beneficiaire", who}};
}

// The gap is passed in rather than computed, so a case can send a gap that does not equal declared
// minus system.
QJsonObject closure(const QString& day, const QJsonValue& system, const QJsonValue& declared, const QJsonValue& gap,
                    const QJsonValue& comment = QJsonValue::Null)
{
    return {{"date_jour", day},
            {"total_systeme", system},
            {"total_declare", declared},
            {"ecart", gap},
            {"commentaire", comment}};
}
} // namespace

// The stand-in applies the cash register's two actions, refusing a bad row alone; a movement and a closure
// recorded offline reach it when the network comes back.
class CashRegisterEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If the service fails to start, its captured output becomes the failure message.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    // Dates are taken from the current UTC date so the tomorrow and day-after cases follow the
    // service's date window at run time. Each answer is either "applied" or "rejected " followed
    // by the exact refusal text.
    void standInAppliesOrRefusesEachRow_data()
    {
        const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
        const QString tomorrow = QDateTime::currentDateTimeUtc().date().addDays(1).toString(Qt::ISODate);
        const QString later = QDateTime::currentDateTimeUtc().date().addDays(2).toString(Qt::ISODate);
        // Fractional, zero and text amounts all get this one refusal.
        const QString amountRefusal =
            u"Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."_s;
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("answer"); // status, then the message when refused

        const QString mvt = u"cash_movement"_s, create = u"CREATE_CASH_MOVEMENT"_s;
        const QString clo = u"cash_closure"_s, close = u"CLOSE_CASH_REGISTER"_s;
        QTest::newRow("movement: withdrawal applied")
            << row(mvt, create, newId(), movement("retrait", 2500, " Achat de craie ", "M. Koffi")) << u"applied"_s;
        QTest::newRow("movement: deposit without beneficiary applied")
            << row(mvt, create, newId(), movement("depot", 20000, "Monnaie de la banque")) << u"applied"_s;
        QTest::newRow("movement: unknown type")
            << row(mvt, create, newId(), movement("sortie", 100, "Achat de craie"))
            << u"rejected Type de mouvement invalide : « sortie » (attendu retrait ou depot)."_s;
        QTest::newRow("movement: fractional amount")
            << row(mvt, create, newId(), movement("retrait", 1500.5, "Achat de craie"))
            << u"rejected "_s + amountRefusal;
        QTest::newRow("movement: zero amount")
            << row(mvt, create, newId(), movement("retrait", 0, "Achat de craie")) << u"rejected "_s + amountRefusal;
        QTest::newRow("movement: amount as text")
            << row(mvt, create, newId(), movement("retrait", "1500", "Achat de craie"))
            << u"rejected "_s + amountRefusal;
        // "  Thés  " trims to four characters, one short of the five required; the padded " Achat
        // de craie " in the first case shows that padding alone is not refused.
        QTest::newRow("movement: motif of four characters after trimming")
            << row(mvt, create, newId(), movement("retrait", 100, "  Thés  "))
            << u"rejected Motif trop court : au moins 5 caractères sont attendus."_s;
        QTest::newRow("movement: no entity id") << row(mvt, create, {}, movement("retrait", 100, "Achat de craie"))
                                                << u"rejected Identifiant du mouvement manquant (entity_id)."_s;
        QTest::newRow("movement: beneficiary not a text")
            << row(mvt, create, newId(), movement("retrait", 100, "Achat de craie", 12))
            << u"rejected Bénéficiaire invalide : un texte ou null est attendu."_s;
        // 30750 − 30000 = 750, so the gap is consistent.
        QTest::newRow("closure: surplus applied")
            << row(clo, close, newId(), closure(today, 30000, 30750, 750)) << u"applied"_s;
        QTest::newRow("closure: tomorrow still accepted")
            << row(clo, close, newId(), closure(tomorrow, 0, 0, 0)) << u"applied"_s;
        // A zero declaration against a nonzero system total is accepted only with a comment; in
        // the next case a whitespace-only comment counts as none.
        QTest::newRow("closure: zero declared with a comment applied")
            << row(clo, close, newId(), closure(today, 150000, 0, -150000, "Coffre remis au fondateur"))
            << u"applied"_s;
        QTest::newRow("closure: zero declared without comment")
            << row(clo, close, newId(), closure(today, 150000, 0, -150000, "  "))
            << u"rejected Commentaire justificatif requis : 0 F déclaré pour un total système de 150"_s + nnbsp +
                   u"000 FCFA."_s;
        QTest::newRow("closure: not a real date")
            << row(clo, close, newId(), closure(u"2026-02-30"_s, 0, 0, 0))
            << u"rejected Date de clôture invalide : « 2026-02-30 » (attendu AAAA-MM-JJ)."_s;
        QTest::newRow("closure: after tomorrow")
            << row(clo, close, newId(), closure(later, 0, 0, 0))
            << u"rejected Date de clôture postérieure à demain : "_s + later + u"."_s;
        QTest::newRow("closure: negative system total")
            << row(clo, close, newId(), closure(today, -1, 0, 1))
            << u"rejected Total système invalide : un nombre entier de francs CFA positif ou nul est attendu."_s;
        QTest::newRow("closure: fractional declared total")
            << row(clo, close, newId(), closure(today, 0, 10.5, 10.5))
            << u"rejected Total déclaré invalide : un nombre entier de francs CFA positif ou nul est attendu."_s;
        // Same totals as the surplus case but with the sign flipped, so the service answers that
        // 750 was expected.
        QTest::newRow("closure: gap that is not declared minus system")
            << row(clo, close, newId(), closure(today, 30000, 30750, -750))
            << u"rejected Écart incohérent : 750 attendu (total déclaré − total système)."_s;
        // A valid closure payload under the movement's entity type: the service dispatches on the
        // entity type and action pair, not on the action alone.
        QTest::newRow("closure: pair sent under the movement's type")
            << row(mvt, close, newId(), closure(today, 0, 0, 0))
            << u"rejected Action inconnue : cash_movement / CLOSE_CASH_REGISTER."_s;
    }

    void standInAppliesOrRefusesEachRow()
    {
        QFETCH(QJsonObject, sent);
        QFETCH(QString, answer);
        // A fresh device per case, so the listings below see only this case's rows.
        const QString device = u"poste-"_s + newId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        // Each row travels beside a good one: a refusal concerns its own row only.
        const QJsonObject good =
            row(u"cash_movement"_s, u"CREATE_CASH_MOVEMENT"_s, newId(), movement("depot", 500, "Fond de caisse"));
        // The result maps each client_mutation_id to an object holding its status and, when
        // refused, its message.
        const QJsonObject result = push(token, device, {sent, good});
        const QJsonObject mine = result.value(sent.value("client_mutation_id").toString()).toObject();
        const QString status = mine.value("status").toString();
        // Only refusals get the message appended, so one string column covers both outcomes.
        QCOMPARE(status == u"rejected" ? status + u' ' + mine.value("message").toString() : status, answer);
        QCOMPARE(result.value(good.value("client_mutation_id").toString()).toObject().value("status").toString(),
                 u"applied"_s);

        // What the stand-in holds: the good row, and the sent one only when applied, with its payload.
        const QString table =
            sent.value("action").toString() == u"CREATE_CASH_MOVEMENT" ? u"cash-movements"_s : u"cash-closures"_s;
        const QJsonArray movements = listed(u"cash-movements"_s, device);
        const QJsonArray closures = listed(u"cash-closures"_s, device);
        const bool applied = answer == u"applied";
        // The good row is always stored; the sent row adds one only when applied.
        QCOMPARE(movements.size() + closures.size(), applied ? 2 : 1);
        if (applied) {
            // The sent row is pushed before the good one, and first() takes the first listed
            // entry, so this relies on the listing keeping push order.
            const QJsonObject kept = (table == u"cash-movements" ? movements : closures).first().toObject();
            QCOMPARE(kept.value("entity_id").toString(), sent.value("entity_id").toString());
            QCOMPARE(kept.value("client_mutation_id"), sent.value("client_mutation_id"));
            const QJsonObject payload = QJsonDocument::fromJson(sent.value("payload").toString().toUtf8()).object();
            // Every payload field must come back equal, except that strings are compared trimmed,
            // matching how the service stores the motif.
            for (auto it = payload.begin(); it != payload.end(); ++it) {
                QJsonValue expected = it.value();
                if (expected.isString())
                    expected = expected.toString().trimmed();
                QCOMPARE(kept.value(it.key()), expected);
            }
            // The stored row carries the signed-in account's id, the same 10 that the offline test
            // signs in with.
            QCOMPARE(kept.value("user_id").toInteger(), 10);
        }
    }

    // Fixed device names are used here, so the count of one assumes these devices have pushed
    // nothing earlier in the run.
    void sameEntityIsKeptOnce()
    {
        const QString device = u"poste-caisse-renvoi"_s;
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        const QString id = newId();
        const QJsonObject first =
            row(u"cash_movement"_s, u"CREATE_CASH_MOVEMENT"_s, id, movement("retrait", 1000, "Avance transport"));
        QJsonObject copy = first;
        // Only the mutation id changes, so the duplicate must be detected by entity_id.
        copy.insert("client_mutation_id", newId()); // sent again as a new entry
        const QJsonObject results = push(token, device, {first, copy});
        QCOMPARE(results.value(copy.value("client_mutation_id").toString()).toObject().value("message").toString(),
                 u"Mouvement de caisse déjà enregistré(e)."_s);
        QCOMPARE(listed(u"cash-movements"_s, device).size(), 1);
        // Another workstation cannot take over the same identifier.
        const QString other = u"poste-caisse-autre"_s;
        QJsonObject foreign = first;
        foreign.insert("client_mutation_id", newId());
        // Logs in on the other device and pushes only the foreign copy, then picks its result by
        // mutation id.
        const QJsonObject refused = push(m_service.login(u"caissiere@demo.korvane.ci"_s, other), other, {foreign})
                                        .value(foreign.value("client_mutation_id").toString())
                                        .toObject();
        QCOMPARE(refused.value("status").toString(), u"rejected"_s);
        QCOMPARE(refused.value("message").toString(),
                 u"Identifiant déjà utilisé par un autre poste : "_s + id + u"."_s);
    }

    void offlineMovementAndClosureReachTheService()
    {
        // The harness targets the shared service; its device id is reused for login so the token,
        // the pushes and the listings all name the same device.
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        // Signs in as user 10 with the caissiere role; the first sync fetches what the desk needs,
        // which the book and debtor checks confirm.
        h.signIn(token, uR"({"id":10,"role":"caissiere"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // The online predicate reads the harness network, so switching it off below makes the desk
        // record payments offline.
        PaymentDeskModel desk(h.db(), h.sync(), [&h] { return h.network().isOnline(); }, true);
        QCoro::waitFor(desk.loadCashDesk());
        QVERIFY(desk.book());
        QVERIFY(!desk.debtors().isEmpty());

        // No network: a payment at "/finances", a withdrawal and the day's closure.
        Connectivity connectivity(h.sync(), &h.network());
        // The network goes off before Connectivity starts; the queued entries are only expected to
        // leave after setOnline(true) below.
        h.network().setOnline(false);
        connectivity.start();
        const PaymentResult paid =
            QCoro::waitFor(desk.recordOfflinePayment(desk.debtors().first().id, u"5000"_s, u"ESPECES"_s, true));
        QCOMPARE(paid.outcome, PaymentResult::Outcome::Recorded);
        PettyCashModel petty(h.db(), h.sync());
        QVERIFY(petty.record(u"retrait"_s, u"2500"_s, u" Achat de craie "_s, u"M. Koffi (Économe)"_s).recorded);
        CashClosureModel closing(h.db(), h.sync());
        closing.open();
        // The system total counts the 5000 payment only: the 2500 withdrawal does not lower it,
        // and the pushed closure also carries 5000.
        QCOMPARE(closing.systemTotal(), 5000.0);
        // The expected declared total of 5250 means the single note at index 1 counts for 5000,
        // plus 250 in coins; the gap is then 5250 − 5000 = 250.
        ClosureCount count;
        count.notes[1] = u"1"_s;
        count.coins = u"250"_s;
        QVERIFY(closing.close(count, u"Pièces de la cantine"_s).recorded);
        // Nothing may reach the service while offline.
        QCOMPARE(listed(u"cash-movements"_s, device).size(), 0);

        // The network comes back: the three entries go, the stand-in applies them.
        h.network().setOnline(true);
        // A single distinct status of SYNCED means every queued entry was acknowledged; waiting
        // until syncing stops keeps the listings from being read mid-push.
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s},
                                  20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);
        const QJsonArray movements = listed(u"cash-movements"_s, device);
        QCOMPARE(movements.size(), 1);
        const QJsonObject kept = movements.first().toObject();
        // The pushed entity id must be the local row's id, so the service and the local tables
        // refer to the same movement.
        QCOMPARE(kept.value("entity_id").toString(), h.scalar(u"SELECT id FROM offline_cash_movements"_s).toString());
        // The motif comes back trimmed, while the beneficiary keeps its full text, accents
        // included.
        QCOMPARE(u"%1|%2|%3|%4"_s.arg(kept.value("type").toString())
                     .arg(kept.value("amount").toInteger())
                     .arg(kept.value("motif").toString(), kept.value("beneficiaire").toString()),
                 u"retrait|2500|Achat de craie|M. Koffi (Économe)"_s);
        const QJsonArray closures = listed(u"cash-closures"_s, device);
        QCOMPARE(closures.size(), 1);
        const QJsonObject closed = closures.first().toObject();
        QCOMPARE(closed.value("entity_id").toString(), h.scalar(u"SELECT id FROM offline_cash_closures"_s).toString());
        // The closure day comes from the model, so the expected string is built from
        // closing.day().
        QCOMPARE(u"%1|%2|%3|%4|%5"_s.arg(closed.value("date_jour").toString())
                     .arg(closed.value("total_systeme").toInteger())
                     .arg(closed.value("total_declare").toInteger())
                     .arg(closed.value("ecart").toInteger())
                     .arg(closed.value("commentaire").toString()),
                 closing.day() + u"|5000|5250|250|Pièces de la cantine"_s);

        // The local rows follow their acknowledged entries.
        QVERIFY(petty.load());
        QCOMPARE(CashRegister::syncMark(petty.movements().first().sync), u"✅"_s);
        QVERIFY(closing.loadHistory());
        QCOMPARE(CashRegister::syncMark(closing.history().first().sync), u"✅"_s);
        // The journal lists the offline payment only: one row, with its receipt number, shown as
        // synchronised, and nothing left pending.
        CashJournalModel journal(h.db());
        QVERIFY(journal.refresh());
        QCOMPARE(journal.rowCount(), 1);
        QCOMPARE(journal.index(0, CashJournalModel::Receipt).data().toString(), u"#%1"_s.arg(paid.receiptNumber));
        QCOMPARE(journal.index(0, CashJournalModel::PushStatus).data().toString(), u"Synchronisé"_s);
        QCOMPARE(journal.pendingTotal(), 0.0);
    }

private:
    // A non-200 reply is only logged; the missing mutation_results then make the caller's
    // comparisons fail, with the logged body as a clue.
    QJsonObject push(const QString& token, const QString& device, const QJsonArray& rows) const
    {
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(rows).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + token.toUtf8()},
                            {"X-Device-ID", device.toUtf8()}});
        if (reply.status != 200)
            qWarning() << "push:" << reply.status << reply.body.left(300);
        return reply.object().value("mutation_results").toObject();
    }
    // Reads the service's admin listing for one device; the reply key is the path with hyphens
    // turned into underscores, e.g. cash-movements becomes cash_movements, and replace works on a
    // copy of the path.
    QJsonArray listed(const QString& what, const QString& device) const
    {
        const QJsonObject answer = m_service.send("GET", u"/__admin/"_s + what + u"?device_id="_s + device).object();
        return answer.value(QString(what).replace(u'-', u'_')).toArray();
    }

    // Started once in initTestCase and shared by every test.
    ServiceProcess m_service;
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(CashRegisterEndToEndTest)
#include "tst_cash_register_e2e.moc"
