/*
 * Exercises the cash register's four models (journal, petty cash, closure and treasury) over one
 * offline database with no network. A Register signs in, seeds two pupils and inserts payments and
 * cash movements straight into SQL with chosen created_at stamps. figures() then builds every
 * model afresh, loads it and joins all its totals into one line, so a table-driven case compares
 * the four views at once. Forms go through PettyCashModel::record and CashClosureModel::close,
 * whose result carries a message and a recorded flag. The other cases check the amount and count
 * parsers, that a row and its outbox entry are written together, the journal's refresh and push
 * statuses, and how an acknowledgement marks rows synced.
 */
#include "support/SyncHarness.h"

#include "cash/CashClosureModel.h"
#include "cash/CashJournalModel.h"
#include "cash/PettyCashModel.h"
#include "cash/TreasuryModel.h"
#include "host/platform/Clock.h"
#include "sync/Outbox.h"
#include "ui/Amount.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The narrow no-break space used as the thousands separator in formatted amounts, as in "1" +
// nnbsp + "500".
const QString nnbsp(QChar(0x202F));

// The cash register's four models over one offline.db, with no network.
struct Register
{
    // The harness is built offline, so nothing here waits on a service.
    Register() : harness(u"http://127.0.0.1:9/api/v1"_s, false)
    {
        harness.signIn();
        harness.exec(u"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"_s);
        // p2 has no class, which the journal shows as '—'.
        harness.exec(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                     "('p1', 'Awa', 'Koné', 'c1'), ('p2', 'Yao', 'Bamba', NULL)"_s);
    }
    // A payment stamped at `createdAt` (SQLite stamps it, not the clock: tests seed it).
    void pay(const QString& pupil, double amount, const QString& createdAt, const QString& method = u"ESPECES"_s,
             qint64 number = 0)
    {
        // Without an explicit number, receipts count up from 101 across every Register in the
        // process, since the counter is static; cases that read receipt numbers pass their own.
        static qint64 next = 100;
        // created_at comes from the seed, not the clock, so each case puts a payment inside or
        // outside 2026-12-14 by its stamp alone.
        harness.exec(u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, created_at) "
                     "VALUES ($1, $2, $3, $4, 'PENDING', $5)"_s,
                     {number ? number : ++next, pupil, amount, method, createdAt});
    }
    void movement(const QString& type, double amount, const QString& motif, const QString& createdAt)
    {
        // The id is 32 hex characters from randomblob, unlike the 36-character UUIDs that the
        // petty cash form writes.
        harness.exec(u"INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) "
                     "VALUES (lower(hex(randomblob(16))), $1, $2, $3, $4)"_s,
                     {type, amount, motif, createdAt});
    }
    int count(const QString& table) { return harness.scalar(u"SELECT COUNT(*) FROM "_s + table).toInt(); }

    // Every figure the four views show, as one comparable line.
    QString figures()
    {
        // New models on each call, so every figure is read from the database as it stands now; the
        // closure model is opened, which fixes the day whose total systemTotal reports.
        CashJournalModel journal(harness.db());
        (void)journal.refresh();
        PettyCashModel petty(harness.db(), harness.sync());
        (void)petty.load();
        CashClosureModel closure(harness.db(), harness.sync());
        closure.open();
        TreasuryModel treasury(harness.db());
        (void)treasury.load();
        // The line gives the journal's row count and collected/pending totals, petty cash's recent
        // withdrawals and deposits and its newest motif, the day's system total, treasury received
        // − withdrawals = net with its closure count, and the outbox size.
        return u"journal %1 rows %2/%3 | petty -%4 +%5 first '%6' | day %7 | treasury %8-%9=%10, %11 closures | "
               "outbox %12"_s.arg(journal.rowCount())
                   .arg(journal.totalCollected())
                   .arg(journal.pendingTotal())
                   .arg(petty.recentWithdrawals())
                   .arg(petty.recentDeposits())
                   .arg(petty.movements().isEmpty() ? QString() : petty.movements().first().motif)
                   .arg(closure.systemTotal())
                   .arg(treasury.totalReceived())
                   .arg(treasury.withdrawals())
                   .arg(treasury.net())
                   .arg(treasury.closureCount())
                   .arg(count(u"offline_mutations"_s));
    }

    SyncHarness harness;
};

// Five note counts, read against 10 000, 5 000, 2 000, 1 000 and 500 in that order, then the coins
// in francs; for example 1,1,1,1,1 with 25 gives 18 525.
ClosureCount counted(std::array<QString, 5> notes, const QString& coins)
{
    return ClosureCount{std::move(notes), coins};
}
} // namespace

class CashRegisterCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The afternoon of 2026-12-14 makes it the day that a closure opened now covers; seeded
        // stamps of 13 December 23:59:59 and 15 December 00:00:00 fall outside it.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(16, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // The edge cases of the four views, each as the figures the views then show and the form's answer.
    void edgeCases_data()
    {
        QTest::addColumn<QStringList>("seed"); // "pay pupil amount created_at", "move type amount motif created_at"
        QTest::addColumn<QString>("action");   // "close n10000,n5000,n2000,n1000,n500,coins|comment", "move t|a|m"
        // answer is the form's message, with the gap card text and verdict appended when a closure
        // succeeds; after is the figures() line once the action is done.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");

        // The payment from the evening before counts in the journal and treasury but not in the
        // day, so the total is 0, and declaring 0 with empty fields is accepted without a comment.
        QTest::newRow("no payment today: total 0, declaring 0 needs no comment, zero gap")
            << QStringList{u"pay p1 5000 2026-12-13 23:59:59"_s} << u"close ,,,,,|"_s
            << u"✅ Clôture de caisse enregistrée et prête pour transmission. gap 0 F Parfait (Zéro écart)"_s
            << u"journal 1 rows 5000/5000 | petty -0 +0 first '' | day 0 | treasury 5000-0=5000, 1 closures | "
               "outbox 1"_s;
        // Of 157 000, only the two payments stamped on the 14th (08:00:00 and 16:29:59) make the
        // day's 150 000. Declaring 0 with a comment of spaces only is refused, so there is no
        // closure and no outbox entry.
        QTest::newRow("150 000 today counted 0 without comment: the warning, nothing written")
            << QStringList{u"pay p1 100000 2026-12-14 08:00:00"_s, u"pay p1 50000 2026-12-14 16:29:59"_s,
                           u"pay p1 7000 2026-12-15 00:00:00"_s}
            << u"close 0,0,0,0,0,0|   "_s << u"⚠️ Un commentaire justificatif est requis si vous déclarez 0 F."_s
            << u"journal 3 rows 157000/157000 | petty -0 +0 first '' | day 150000 | treasury 157000-0=157000, 0 "
               "closures | outbox 0"_s;
        // Empty fields count as 0, and a comment makes 0 acceptable: the gap is 0 − 150 000 = −150
        // 000.
        QTest::newRow("150 000 counted 0 with a comment: recorded with gap -150 000, Déficit")
            << QStringList{u"pay p1 150000 2026-12-14 08:00:00"_s} << u"close ,,,,,|Coffre remis au fondateur"_s
            << u"✅ Clôture de caisse enregistrée et prête pour transmission. gap -150"_s + nnbsp + u"000 F Déficit"_s
            << u"journal 1 rows 150000/150000 | petty -0 +0 first '' | day 150000 | treasury 150000-0=150000, 1 "
               "closures | outbox 1"_s;
        // 3 × 10 000 + 1 × 500 + 250 = 30 750 counted against 30 000, so the gap is +750, shown
        // with its sign.
        QTest::newRow("3 × 10 000 + 500 + 250 against 30 000: 30 750, +750, Surplus")
            << QStringList{u"pay p1 30000 2026-12-14 09:00:00"_s} << u"close 3,0,0,0,1,250|"_s
            << u"✅ Clôture de caisse enregistrée et prête pour transmission. gap +750 F Surplus"_s
            << u"journal 1 rows 30000/30000 | petty -0 +0 first '' | day 30000 | treasury 30000-0=30000, 1 closures "
               "| outbox 1"_s;
        QTest::newRow("a payment of a pupil without a class: listed and counted everywhere")
            << QStringList{u"pay p2 2500 2026-12-14 10:00:00"_s, u"pay p1 1000 2026-12-14 10:00:01"_s} << u""_s << u""_s
            << u"journal 2 rows 3500/3500 | petty -0 +0 first '' | day 3500 | treasury 3500-0=3500, 0 closures | "
               "outbox 0"_s;
        // "Café" with the accent as a combining mark is five UTF-16 units but four characters. It
        // is refused, so the length rule counts characters, not code units, and needs five.
        QTest::newRow("a motif of four characters after trimming, accent typed as a combining mark: refused")
            << QStringList{} << u"move retrait|1500|  Cafe\u0301  "_s << u"Précisez le motif du mouvement."_s
            << u"journal 0 rows 0/0 | petty -0 +0 first '' | day 0 | treasury 0-0=0, 0 closures | outbox 0"_s;
        // "Craie" after trimming has five characters and is accepted; the withdrawal shows in
        // petty cash's card and brings the treasury net to 0 − 1 500.
        QTest::newRow("a motif of five characters: recorded, withdrawal out of the net")
            << QStringList{} << u"move retrait|1500| Craie "_s
            << u"✅ Mouvement de caisse (Décaissement) de 1"_s + nnbsp + u"500 F enregistré."_s
            << u"journal 0 rows 0/0 | petty -1500 +0 first 'Craie' | day 0 | treasury 0-1500=-1500, 0 closures | "
               "outbox 1"_s;
        // A deposit shows in petty cash's deposit card, but the treasury neither adds it to
        // received nor subtracts it, so the net stays 0.
        QTest::newRow("a deposit: counted by the card, not by the net")
            << QStringList{} << u"move depot|20000|Monnaie de la banque"_s
            << u"✅ Mouvement de caisse (Apport) de 20"_s + nnbsp + u"000 F enregistré."_s
            << u"journal 0 rows 0/0 | petty -0 +20000 first 'Monnaie de la banque' | day 0 | treasury 0-0=0, 0 "
               "closures | outbox 1"_s;
        // 25 withdrawals of 100, 200 … 2 500: the 20 most recent are 600 … 2 500 (31 000); a one-second tie
        // (the last two) goes to the later insertion.
        QStringList twentyFive;
        // Withdrawal i is i × 100 on day min(i, 24), so i = 24 and 25 share 2026-12-24 10:00:00.
        // All 25 come to 32 500, the treasury's withdrawals, while the card sums i = 6 … 25, which
        // is 31 000, and lists Motif25 first.
        for (int i = 1; i <= 25; ++i)
            twentyFive << u"move retrait %1 Motif%2 2026-12-%3 10:00:00"_s.arg(i * 100).arg(i).arg(qMin(i, 24), 2, 10,
                                                                                                   QLatin1Char('0'));
        QTest::newRow("25 movements: the cards sum the 20 most recent, a tie goes to the later insertion")
            << twentyFive << u""_s << u""_s
            << u"journal 0 rows 0/0 | petty -31000 +0 first 'Motif25' | day 0 | treasury 0-32500=-32500, 0 closures "
               "| outbox 0"_s;
    }

    void edgeCases()
    {
        QFETCH(QStringList, seed);
        QFETCH(QString, action);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        Register r;
        for (const QString& line : std::as_const(seed)) {
            // Seed lines split on spaces, so a seeded motif can't contain one, and the date and
            // time are joined again from two words.
            const QStringList w = line.split(u' ');
            if (w.first() == u"pay")
                r.pay(w.at(1), w.at(2).toDouble(), w.at(3) + u' ' + w.at(4));
            else
                r.movement(w.at(1), w.at(2).toDouble(), w.at(3), w.at(4) + u' ' + w.at(5));
        }
        QString said;
        if (action.startsWith(u"close ")) {
            // "close n,n,n,n,n,coins|comment" after the 6-character prefix; an empty field counts
            // as 0.
            const QStringList parts = action.mid(6).split(u'|');
            const QStringList f = parts.first().split(u',');
            CashClosureModel closure(r.harness.db(), r.harness.sync());
            closure.open();
            const ClosureCount count = counted({f[0], f[1], f[2], f[3], f[4]}, f[5]);
            said = closure.close(count, parts.at(1)).message;
            if (said.startsWith(u"✅")) {
                QCOMPARE(closure.history().size(), 1);
                const double gap = closure.history().first().ecart;
                // The stored gap must equal the live count minus the day's system total, for
                // example 30 750 − 30 000 = 750.
                QCOMPARE(gap, count.liveTotal() - closure.systemTotal());
                said += u" gap "_s + CashClosureModel::gapCardText(gap) + u' ' + CashClosureModel::gapVerdict(gap);
            }
        } else if (action.startsWith(u"move ")) {
            // "move type|amount|motif", with the beneficiary left empty.
            const QStringList f = action.mid(5).split(u'|');
            PettyCashModel petty(r.harness.db(), r.harness.sync());
            said = petty.record(f[0], f[1], f[2], {}).message;
        }
        QCOMPARE(said, answer);
        // Every view is compared after the action, so a refused form must leave all four as
        // seeded.
        QCOMPARE(r.figures(), after);
    }

    void badAmountsWriteNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Refused as invalid: empty, zero, negative, fractional, wrongly grouped "1 5000", letters
        // and full-width digits; 17 digits and 100 000 001 are too large, 100 000 000 being the
        // ceiling.
        for (const QString& typed :
             {u""_s, u"0"_s, u"-5"_s, u"1500.5"_s, u"1 5000"_s, u"abc"_s, u"１５００"_s})
            QTest::newRow(qPrintable(u"'"_s + typed + u"'"_s)) << typed << u"Montant invalide."_s;
        QTest::newRow("17 digits") << u"12345678901234567"_s << u"Montant trop élevé."_s;
        QTest::newRow("one franc over 100 000 000") << u"100 000 001"_s << u"Montant trop élevé."_s;
    }

    void badAmountsWriteNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Register r;
        PettyCashModel petty(r.harness.db(), r.harness.sync());
        const auto result = petty.record(u"retrait"_s, typed, u"Achat de craie"_s, u"M. Kouassi"_s);
        QCOMPARE(result.message, message);
        QVERIFY(!result.recorded);
        // Neither the movement row nor its outbox entry exists.
        QCOMPARE(r.count(u"offline_cash_movements"_s) + r.count(u"offline_mutations"_s), 0);
    }

    void countFields_data()
    {
        // live is the running total shown while typing, read from the leading digits of each
        // field; exact is the total accepted on submission, -1 when any field is refused. A note
        // field reads at most 7 digits and the coin field 12.
        QTest::addColumn<QStringList>("fields"); // five note counts, then the coins
        QTest::addColumn<qint64>("live");
        QTest::addColumn<qint64>("exact"); // -1: the form is refused
        QTest::newRow("all empty") << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s} << 0ll << 0ll;
        QTest::newRow("every denomination")
            << QStringList{u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"25"_s} << 18525ll << 18525ll;
        QTest::newRow("letters pasted: live reads the leading digits, submission refused")
            << QStringList{u"2abc"_s, u""_s, u""_s, u""_s, u""_s, u""_s} << 20000ll << -1ll;
        // 9 999 999 × 10 000 + 999 999 999 999 = 1 099 999 989 999, the largest count accepted.
        QTest::newRow("7 digits of notes accepted")
            << QStringList{u"9999999"_s, u""_s, u""_s, u""_s, u""_s, u"999999999999"_s} << 1099999989999ll
            << 1099999989999ll;
        // The live total reads only the first seven digits: 1 234 567 × 500 = 617 283 500; the
        // same rule cuts the coins to 123 456 789 012.
        QTest::newRow("8 digits of notes refused")
            << QStringList{u""_s, u""_s, u""_s, u""_s, u"12345678"_s, u""_s} << 617283500ll << -1ll;
        QTest::newRow("13 digits of coins refused")
            << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s, u"1234567890123"_s} << 123456789012ll << -1ll;
        // "-1" has no leading digit, so it reads as 0 live and is refused on submission.
        QTest::newRow("a negative count refused")
            << QStringList{u"-1"_s, u""_s, u""_s, u""_s, u""_s, u""_s} << 0ll << -1ll;
    }

    void countFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(qint64, live);
        QFETCH(qint64, exact);
        const ClosureCount count = counted({fields[0], fields[1], fields[2], fields[3], fields[4]}, fields[5]);
        QCOMPARE(count.liveTotal(), live);
        QCOMPARE(count.exactTotal().value_or(-1), exact);
    }

    void recordedRowsAndEntries()
    {
        Register r;
        PettyCashModel petty(r.harness.db(), r.harness.sync());
        // The amount, motif and beneficiary are trimmed, and a blank beneficiary is stored as
        // NULL.
        QVERIFY(petty.record(u"depot"_s, u" 15000 "_s, u"  Achat boîtes de craie blanche "_s, u"  "_s).recorded);
        QVERIFY(petty.record(u"retrait"_s, u"2500"_s, u"Avance transport"_s, u" M. Konan (Chauffeur) "_s).recorded);
        QCOMPARE(r.harness.texts(u"SELECT type || '|' || amount || '|' || motif || '|' || "
                                 "COALESCE(beneficiaire, 'null') || '|' || is_synced FROM offline_cash_movements "
                                 "ORDER BY rowid"_s),
                 (QStringList{u"depot|15000.0|Achat boîtes de craie blanche|null|0"_s,
                              u"retrait|2500.0|Avance transport|M. Konan (Chauffeur)|0"_s}));
        // Entity id = the row's UUID; the payload as the service reads it.
        QCOMPARE(r.harness.texts(u"SELECT o.entity_type || '|' || o.action || '|' || o.payload || '|' || o.status "
                                 "FROM offline_mutations o JOIN offline_cash_movements m ON m.id = o.entity_id "
                                 "ORDER BY o.id"_s),
                 (QStringList{u"cash_movement|CREATE_CASH_MOVEMENT|{\"amount\":15000,\"beneficiaire\":null,\"motif\":"
                              "\"Achat boîtes de craie blanche\",\"type\":\"depot\"}|PENDING"_s,
                              u"cash_movement|CREATE_CASH_MOVEMENT|{\"amount\":2500,\"beneficiaire\":\"M. Konan "
                              "(Chauffeur)\",\"motif\":\"Avance transport\",\"type\":\"retrait\"}|PENDING"_s}));
        // Form rows take a 36-character id with '4' as its 15th character, the version digit of a
        // random UUID.
        QCOMPARE(r.harness
                     .scalar(u"SELECT COUNT(*) FROM offline_cash_movements WHERE length(id) = 36 AND "
                             "substr(id, 15, 1) = '4'"_s)
                     .toInt(),
                 2);

        r.pay(u"p1"_s, 30000, u"2026-12-14 09:00:00"_s);
        CashClosureModel closure(r.harness.db(), r.harness.sync());
        closure.open();
        // The day is fixed at opening: a view left open past midnight closes the former day.
        static_cast<ManualClock&>(const_cast<Clock&>(Clock::instance())).advanceSecs(12 * 3600);
        // 3 × 10 000 = 30 000: no gap, and a blank comment is stored as NULL.
        QVERIFY(closure.close(counted({u"3"_s, u""_s, u""_s, u""_s, u""_s}, u""_s), u"  "_s).recorded);
        // 2 × 10 000 = 20 000 against 30 000: ecart −10 000, with the comment trimmed.
        QVERIFY(closure.close(counted({u"2"_s, u""_s, u""_s, u""_s, u""_s}, u""_s), u" Billet déchiré "_s).recorded);
        QCOMPARE(r.harness.texts(u"SELECT date_jour || '|' || total_systeme || '|' || total_declare || '|' || ecart || "
                                 "'|' || COALESCE(commentaire, 'null') || '|' || statut || '|' || is_synced FROM "
                                 "offline_cash_closures ORDER BY rowid"_s),
                 (QStringList{u"2026-12-14|30000.0|30000.0|0.0|null|soumise|0"_s,
                              u"2026-12-14|30000.0|20000.0|-10000.0|Billet déchiré|soumise|0"_s}));
        // The payload's keys come out in alphabetical order, with the amounts written as whole
        // numbers.
        QCOMPARE(
            r.harness.texts(u"SELECT o.entity_type || '|' || o.action || '|' || o.payload FROM offline_mutations o "
                            "JOIN offline_cash_closures c ON c.id = o.entity_id ORDER BY o.id"_s),
            (QStringList{u"cash_closure|CLOSE_CASH_REGISTER|{\"commentaire\":null,\"date_jour\":\"2026-12-14\","
                         "\"ecart\":0,\"total_declare\":30000,\"total_systeme\":30000}"_s,
                         u"cash_closure|CLOSE_CASH_REGISTER|{\"commentaire\":\"Billet déchiré\",\"date_jour\":"
                         "\"2026-12-14\",\"ecart\":-10000,\"total_declare\":20000,\"total_systeme\":30000}"_s}));
        // A second closure of the same day is allowed; the history shows the later one first.
        QCOMPARE(closure.history().size(), 2);
        QCOMPARE(closure.history().first().commentaire, u"Billet déchiré"_s);
    }

    // Fails each statement of a recording in turn: either the row and its entry both exist, or neither.
    void aFailedStatementLeavesNeitherRowNorEntry_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("movement") << u"movement"_s;
        QTest::newRow("closure") << u"closure"_s;
    }

    void aFailedStatementLeavesNeitherRowNorEntry()
    {
        QFETCH(QString, form);
        const QString table = form == u"movement" ? u"offline_cash_movements"_s : u"offline_cash_closures"_s;
        // Fails statement number 1, then 2, and so on, each time on a fresh Register, until an
        // attempt hits no fault and records. Every earlier attempt must leave neither row nor
        // entry and give the form's error message.
        for (int failing = 1;; ++failing) {
            QVERIFY2(failing < 50, "the recording never succeeded");
            Register r;
            PettyCashModel petty(r.harness.db(), r.harness.sync());
            CashClosureModel closure(r.harness.db(), r.harness.sync());
            closure.open();
            int statement = 0;
            // Counts every statement on the connection from here on, so "failing" picks the nth
            // statement of the recording.
            r.harness.db().connection()->setFaultInjector([&](const QString&) -> std::optional<QString> {
                return ++statement == failing ? std::optional<QString>(u"disque plein"_s) : std::nullopt;
            });
            const CashRegister::FormResult result =
                form == u"movement" ? petty.record(u"retrait"_s, u"1500"_s, u"Achat de craie"_s, {})
                                    : closure.close(counted({u"1"_s, u""_s, u""_s, u""_s, u""_s}, u""_s), {});
            r.harness.db().connection()->setFaultInjector({});
            const int rows = r.count(table);
            const int entries = r.count(u"offline_mutations"_s);
            if (result.recorded) {
                QCOMPARE(rows, 1);
                QCOMPARE(entries, 1);
                // Success only from the third attempt shows that at least two statements were each
                // failed once first.
                QVERIFY2(failing > 2, "every statement of the recording was failed once");
                break;
            }
            QCOMPARE(rows, 0);
            QCOMPARE(entries, 0);
            QCOMPARE(result.message, form == u"movement" ? u"Erreur lors de l'enregistrement du mouvement."_s
                                                         : u"Erreur lors de l'enregistrement de la clôture."_s);
        }
    }

    void journalFollowsTheFigures()
    {
        Register r;
        r.pay(u"p1"_s, 15000, u"2026-12-14 08:00:00"_s, u"ESPECES"_s, 7);
        // Receipts 7 and 8 share one stamp; receipt 8 is listed first.
        r.pay(u"p2"_s, 2500.5, u"2026-12-14 08:00:00"_s, u"MOBILE_MONEY"_s, 8);
        CashJournalModel journal(r.harness.db());
        // The tester checks the model's indexes and change signals against the item model contract
        // for the whole case, reporting through QtTest.
        QAbstractItemModelTester tester(&journal, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // refresh gives true when rows changed and were reloaded, false when nothing changed, and
        // an empty optional when the read failed.
        QCOMPARE(journal.refresh().value_or(false), true);
        auto row = [&](int i) {
            QStringList cells;
            for (int c = 0; c < journal.columnCount(); ++c)
                cells << journal.index(i, c).data().toString();
            return cells.join(u" | "_s);
        };
        // Cells: receipt, name and class on two lines ('—' for none), amount with a decimal comma,
        // method, date and time, push status.
        QCOMPARE(row(0), u"#8 | Bamba Yao\n— | 2"_s + nnbsp +
                             u"500,5 FCFA | MOBILE_MONEY | 14/12/2026 08:00:00 | "
                             "En attente (Local)"_s);
        QCOMPARE(row(1), u"#7 | Koné Awa\n6e A | 15"_s + nnbsp +
                             u"000 FCFA | ESPECES | 14/12/2026 08:00:00 | "
                             "En attente (Local)"_s);
        // Unchanged: no reload.
        QCOMPARE(journal.refresh().value_or(true), false);
        // reloads() counts actual reloads, so the unchanged refresh added none.
        QCOMPARE(journal.reloads(), 1);

        // The service acknowledged receipt 7 and refused receipt 8: synced, and out of the pending total.
        r.harness.exec(u"UPDATE offline_payments SET status = 'SYNCED' WHERE receipt_number = 7"_s);
        // A FAILED outbox entry whose payload names receipt 8 makes that payment read as refused.
        r.harness.exec(
            u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, "
            "status) VALUES ('m8', 'payment', 'p2', 'CREATE_PAYMENT', '{\"receipt_number\":8}', 'FAILED')"_s);
        QCOMPARE(journal.refresh().value_or(false), true);
        QCOMPARE(journal.index(0, CashJournalModel::PushStatus).data().toString(), u"⚠️ Refusé par le service"_s);
        QCOMPARE(journal.index(1, CashJournalModel::PushStatus).data().toString(), u"Synchronisé"_s);
        // 15 000 + 2 500,5 = 17 500,5 collected; pending is 0, since receipt 7 is synced and a
        // refused payment leaves the pending total.
        QCOMPARE(journal.totalCollected(), 17500.5);
        QCOMPARE(journal.pendingTotal(), 0.0);
        // Sent again: waiting once more.
        QVERIFY(Outbox::resend(r.harness.db(), u"m8"_s));
        r.pay(u"p1"_s, 1000, u"2026-12-14 09:00:00"_s, u"CHEQUE"_s, 9);
        QCOMPARE(journal.refresh().value_or(false), true);
        QCOMPARE(journal.rowCount(), 3);
        QCOMPARE(journal.index(1, CashJournalModel::PushStatus).data().toString(), u"En attente (Local)"_s);
        QCOMPARE(journal.pendingTotal(), 3500.5);

        // A read failure keeps the previous figures.
        r.harness.db().connection()->setFaultInjector(
            [](const QString&) -> std::optional<QString> { return u"base verrouillée"_s; });
        QVERIFY(!journal.refresh());
        r.harness.db().connection()->setFaultInjector({});
        QCOMPARE(journal.rowCount(), 3);
        QCOMPARE(journal.totalCollected(), 18500.5);
    }

    void synchroMarks()
    {
        Register r;
        // Four movements, one per state: synced; only a FAILED entry; a FAILED then a PENDING
        // entry; only a PENDING entry. They are listed newest first.
        r.movement(u"retrait"_s, 100, u"Sent"_s, u"2026-12-14 08:00:01"_s);
        r.movement(u"retrait"_s, 100, u"Refused"_s, u"2026-12-14 08:00:02"_s);
        r.movement(u"retrait"_s, 100, u"Resent"_s, u"2026-12-14 08:00:03"_s);
        r.movement(u"retrait"_s, 100, u"Waiting"_s, u"2026-12-14 08:00:04"_s);
        r.harness.exec(u"UPDATE offline_cash_movements SET is_synced = 1 WHERE motif = 'Sent'"_s);
        r.harness.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, "
                       "status) SELECT 'f-' || motif, 'cash_movement', id, 'CREATE_CASH_MOVEMENT', '{}', 'FAILED' "
                       "FROM offline_cash_movements WHERE motif IN ('Refused', 'Resent')"_s);
        r.harness.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, "
                       "status) SELECT 'p-' || motif, 'cash_movement', id, 'CREATE_CASH_MOVEMENT', '{}', 'PENDING' "
                       "FROM offline_cash_movements WHERE motif IN ('Resent', 'Waiting')"_s);
        // With this resent mark on the refused entry and a newer PENDING entry, Resent shows as
        // waiting rather than refused.
        r.harness.exec(u"INSERT INTO sync_metadata (key, value) VALUES ('refused_state:f-Resent', 'resent')"_s);
        PettyCashModel petty(r.harness.db(), r.harness.sync());
        QVERIFY(petty.load());
        QStringList marks;
        for (const CashMovement& m : petty.movements())
            marks << m.motif + u' ' + CashRegister::syncMark(m.sync);
        QCOMPARE(marks, (QStringList{u"Waiting ⏳"_s, u"Resent ⏳"_s, u"Refused ⚠️"_s, u"Sent ✅"_s}));
    }

    // The engine's acknowledgement sets the rows behind SYNCED entries synced: a payment by its receipt
    // number, a movement and a closure by their UUID; a newer PENDING entry keeps its row waiting; a refused
    // entry leaves its row unsynced and marked.
    void rowsFollowTheirAcknowledgedEntry()
    {
        Register r;
        r.pay(u"p1"_s, 5000, u"2026-12-14 08:00:00"_s, u"ESPECES"_s, 41);
        r.harness.exec(
            u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload) "
            "VALUES ('pay-41', 'payment', 'p1', 'CREATE_PAYMENT', '{\"receipt_number\":41,\"amount\":5000}')"_s);
        PettyCashModel petty(r.harness.db(), r.harness.sync());
        QVERIFY(petty.record(u"retrait"_s, u"100"_s, u"Sent once"_s, {}).recorded);
        QVERIFY(petty.record(u"retrait"_s, u"200"_s, u"Changed since"_s, {}).recorded);
        CashClosureModel closure(r.harness.db(), r.harness.sync());
        closure.open();
        QVERIFY(closure.close(counted({u"1"_s, u""_s, u""_s, u""_s, u""_s}, u""_s), u"Taken"_s).recorded);
        QVERIFY(closure.close(counted({u"2"_s, u""_s, u""_s, u""_s, u""_s}, u""_s), u"Refused"_s).recorded);
        // Takes the five pending entries: the payment, two movements and two closures.
        auto batch = Outbox::pending(r.harness.db());
        QVERIFY(batch);
        QCOMPARE(batch->size(), 5);
        const QString changed =
            r.harness.scalar(u"SELECT id FROM offline_cash_movements WHERE motif = 'Changed since'"_s).toString();
        // A newer PENDING entry for the "Changed since" movement, added after the batch was taken;
        // acknowledging the batch must leave that row waiting.
        r.harness.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload) "
                       "VALUES ('later', 'cash_movement', $1, 'CREATE_CASH_MOVEMENT', '{}')"_s,
                       {changed});
        const QString refusedId = r.harness
                                      .scalar(u"SELECT o.client_mutation_id FROM offline_mutations o JOIN "
                                              "offline_cash_closures c ON c.id = o.entity_id WHERE "
                                              "c.commentaire = 'Refused'"_s)
                                      .toString();
        // Only the Refused closure's entry is refused, with a message; the rest of the batch is
        // acknowledged.
        QVERIFY(Outbox::acknowledge(r.harness.db(), *batch, {{refusedId, Outbox::Refusal{u"Écart incohérent."_s}}}));

        CashJournalModel journal(r.harness.db());
        QVERIFY(journal.refresh());
        QCOMPARE(journal.index(0, CashJournalModel::PushStatus).data().toString(), u"Synchronisé"_s);
        QCOMPARE(journal.pendingTotal(), 0.0);
        QVERIFY(petty.load());
        QStringList marks;
        for (const CashMovement& m : petty.movements())
            marks << m.motif + u' ' + CashRegister::syncMark(m.sync);
        // "Changed since" stays ⏳ because its newer entry is still pending.
        QCOMPARE(marks, (QStringList{u"Changed since ⏳"_s, u"Sent once ✅"_s}));
        QVERIFY(closure.loadHistory());
        marks.clear();
        for (const CashClosure& c : closure.history())
            marks << c.commentaire + u' ' + CashRegister::syncMark(c.sync);
        QCOMPARE(marks, (QStringList{u"Refused ⚠️"_s, u"Taken ✅"_s}));
        // Taken is stored synced, while Refused keeps is_synced 0 and shows ⚠️.
        QCOMPARE(r.harness.texts(u"SELECT commentaire || ':' || is_synced FROM offline_cash_closures ORDER BY rowid"_s),
                 (QStringList{u"Taken:1"_s, u"Refused:0"_s}));
    }

    void amountParser()
    {
        // The registers read amounts with the payment desk's parser: grouped digits, at most 100 000 000.
        QCOMPARE(Amount::parse(u"1"_s).value_or(0), 1);
        QCOMPARE(Amount::parse(u"15 000"_s).value_or(0), 15000);
        // 9 007 199 254 740 991 is far over the 100 000 000 ceiling: TooLarge, not a parse
        // failure.
        QCOMPARE(Amount::parse(u"9007199254740991"_s).error(), Amount::Problem::TooLarge);
        // parseCount takes an empty field as 0, accepts grouped digits, and refuses more digits
        // than the given seven.
        QCOMPARE(Amount::parseCount(u""_s, 7), std::optional<qint64>(0));
        QCOMPARE(Amount::parseCount(u"1 250"_s, 7), std::optional<qint64>(1250));
        QCOMPARE(Amount::parseCount(u"12 345 678"_s, 7), std::nullopt);
        // leadingInteger reads grouped digits up to the first other character, which is what the
        // live total uses.
        QCOMPARE(Amount::leadingInteger(u"1 500x"_s, 7), 1500);
        QCOMPARE(Amount::leadingInteger(u"12 a"_s, 7), 12);
    }
};

QTEST_GUILESS_MAIN(CashRegisterCoreTest)
#include "tst_cash_register_core.moc"
