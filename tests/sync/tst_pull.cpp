// The pull read as it arrives: any chunking, malformed answers, rows written only when they
// change, the conditional pull, balances behind pending payments and identifiers sent as numbers.
#include "support/SyncHarness.h"
#include "support/ServiceProcess.h"
#include "sync/PullMerge.h"
#include "support/ScriptedServer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace {
// Request paths the scripted server matches replies against and that `receivedFor` looks requests
// up by. Each test answers the push path with an empty `mutation_results` object, so a sync's push
// step succeeds without changing anything locally.
const std::string kPush = "/api/v1/desktop/sync/push";
const std::string kPull = "/api/v1/desktop/sync/pull";

// Serialises compactly into the `std::string` body form that a scripted reply takes; used for the
// push reply.
std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A small school: classes, pupils, two marks each, balances, events and seats.
QJsonObject school(int pupils, int changedBalance = -1)
{
    // Two classes, so pupils alternate between them: pupil i goes to `c2` when i is odd. For
    // example, i = 7 gives id "1007" in `c2`, which the chunking test finds as "1007|Awa|c2|0".
    QJsonArray classes{QJsonObject{{"id", "c1"}, {"name", "6e A"}, {"school_year", "2026-2027"}, {"revision_id", 1}},
                       QJsonObject{{"id", "c2"}, {"name", "5e B"}, {"school_year", "2026-2027"}, {"revision_id", 1}}};
    QJsonArray students, attendances, balances, seating;
    // Each pupil adds one student, two marks and one balance, that is four elements. With the
    // twenty seats the body holds 2 + 4·pupils + 3 + min(pupils, 20) elements, or 265 for 60
    // pupils. The tests' counts leave out `edt_context`, which is an object rather than a list.
    for (int i = 0; i < pupils; ++i) {
        const QString id = QString::number(1000 + i);
        const QString cls = i % 2 ? "c2" : "c1";
        students.append(QJsonObject{
            {"id", id}, {"first_name", "Awa"}, {"last_name", "Koné"}, {"class_id", cls}, {"revision_id", 1}});
        // The first mark has neither `creneau_id` nor `revision_id`. The second carries both, so
        // the pull is tested with and without the optional members.
        attendances.append(QJsonObject{{"student_id", id}, {"class_id", cls}, {"date", "2026-02-02"}, {"statut", "present"}});
        attendances.append(QJsonObject{{"student_id", id},
                                       {"class_id", cls},
                                       {"creneau_id", "cr1"},
                                       {"date", "2026-02-03"},
                                       {"statut", "absent"},
                                       {"revision_id", 2}});
        // The balance is −1000·(i mod 7), so i = 3 gives −3000, unless i equals `changedBalance`,
        // in which case it is 5000. The default −1 matches no pupil, so two calls with the same
        // count give identical bodies.
        balances.append(QJsonObject{{"student_id", id}, {"balance", i == changedBalance ? 5000 : -1000 * (i % 7)}});
        // Only the first twenty pupils get a seat, at row i/5 and column i%5. For example, i = 13
        // sits at row 2, column 3.
        if (i < 20)
            seating.append(QJsonObject{{"class_id", cls}, {"student_id", id}, {"row_num", i / 5}, {"col_num", i % 5}});
    }
    QJsonArray events;
    for (int i = 0; i < 3; ++i)
        events.append(QJsonObject{{"id", QString("ev%1").arg(i)},
                                  {"title", "Conseil de classe"},
                                  {"type", "reunion"},
                                  {"date_start", "2026-03-01"},
                                  {"date_end", "2026-03-01"},
                                  {"description", "Salle des professeurs"},
                                  {"revision_id", 1}});
    return QJsonObject{{"classes", classes},          {"students", students}, {"attendances", attendances},
                       {"balances", balances},        {"events", events},     {"class_seating", seating},
                       {"edt_context", QJsonObject{{"annee_scolaire_id", 7}}}};
}

// Wraps a data object in the answer envelope. After a successful pull the tests find `server_time`
// stored as `last_pull_at`, so a later call passes a different time to show that value moving.
QByteArray answerText(const QJsonObject& data, const QString& serverTime = "2026-02-05T08:00:00.000Z")
{
    return QJsonDocument(QJsonObject{{"terminal_status", "active"}, {"server_time", serverTime}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// The local tables the pulled sets land in: balances go to `student_balances`, events to
// `school_events` and seating to `offline_class_seating`.
const char* const kPulledTables[] = {"classes", "students", "attendances", "student_balances",
                                     "school_events", "offline_class_seating"};

// Counts the rows inserted or changed in the pulled tables, whichever connection writes them.
void countWrites(SyncHarness& h)
{
    // Triggers live in the database file, so writes by the sync code on its own connection are
    // counted too. `IF NOT EXISTS` lets a test call this again without an error.
    h.exec("CREATE TABLE IF NOT EXISTS test_writes (tbl TEXT)");
    for (const char* table : kPulledTables) {
        // One AFTER INSERT and one AFTER UPDATE trigger per table, each recording the table name,
        // so an upsert that turns into an update is counted once.
        for (const char* op : {"INSERT", "UPDATE"})
            h.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS test_%1_%2 AFTER %1 ON %2 BEGIN "
                                  "INSERT INTO test_writes VALUES ('%2'); END")
                       .arg(QLatin1String(op), QLatin1String(table)));
    }
    // Clears anything recorded before this call, so `writes` counts from zero here.
    h.exec("DELETE FROM test_writes");
}

int writes(SyncHarness& h)
{
    // The number of rows inserted or updated in the pulled tables since `countWrites` last ran.
    return h.scalar("SELECT COUNT(*) FROM test_writes").toInt();
}

// What a merge leaves, without the identifiers the workstation makes itself.
QStringList dump(DbService& db)
{
    QStringList rows;
    // Each row is flattened to one '|'-joined string, so whole tables compare as string lists.
    // Attendances and seats leave out the `id` the workstation generates, and order by their other
    // columns instead.
    rows << columnTexts(db, "SELECT id || '|' || name || '|' || revision_id FROM classes ORDER BY id");
    rows << columnTexts(db, "SELECT id || '|' || first_name || '|' || class_id || '|' || is_local_only FROM students "
                            "ORDER BY id");
    rows << columnTexts(db, "SELECT student_id || '|' || date || '|' || creneau_id || '|' || status || '|' || "
                            "server_revision_id || '|' || is_synced FROM attendances ORDER BY 1");
    rows << columnTexts(db, "SELECT student_id || '|' || balance FROM student_balances ORDER BY 1");
    rows << columnTexts(db, "SELECT id || '|' || description FROM school_events ORDER BY id");
    rows << columnTexts(db, "SELECT id || '|' || row_num || '|' || col_num FROM offline_class_seating ORDER BY id");
    // Keeps the keys ending in `pull_at` and those starting with `edt`. `pull_etag` matches
    // neither, so a changed ETag does not change the dump.
    rows << columnTexts(db, "SELECT key || '|' || value FROM sync_metadata WHERE key LIKE '%pull_at' OR key LIKE "
                            "'edt%' ORDER BY key");
    return rows;
}

QString signInOnService(SyncHarness& h, const ServiceProcess& service)
{
    // A new random device id for each call, stored in the settings before logging in, so each
    // harness signs in to the service process as a fresh device. The id is returned to the caller.
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    h.settings().setValue(ApiClient::deviceIdKey(), device);
    h.signIn(service.login(QStringLiteral("directeur@demo.korvane.ci"), device),
             QStringLiteral(R"({"id":6,"active_etablissement_id":1})"));
    return device;
}
} // namespace

// Two fixtures: `m_server` and `m_h` are rebuilt around every test by `init`/`cleanup`, while
// `m_service` is one process started for the whole case and shared by the tests that talk to it.
class PullTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<SyncHarness> m_h;
    ServiceProcess m_service;

    // Sets the reply to the next pulls: status 200 and no extra headers unless given. Tests pass
    // 304 with headers alone for the conditional pull.
    void answer(const QByteArray& body, httplib::Headers headers = {}, int status = 200)
    {
        // With its charset, the body is not compressed by the fixture's HTTP library (brotli takes a
        // minute over a few megabytes).
        m_server->answer("GET", kPull,
                         {status, body.toStdString(), "application/json; charset=utf-8", std::move(headers)});
    }

private Q_SLOTS:
    // A failed start fails the whole case, since several tests need the service process.
    void initTestCase() { QVERIFY(m_service.start()); }
    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        // The push reply is set before the harness exists, so any sync the harness starts finds it
        // ready.
        m_server->answer("POST", kPush, {200, json(QJsonObject{{"mutation_results", QJsonObject{}}})});
        m_h = std::make_unique<SyncHarness>(m_server->apiBase(), true);
        m_h->signIn();
    }
    void cleanup()
    {
        // Torn down in the reverse order of creation.
        m_h.reset();
        m_server.reset();
    }

    void anyChunkingGivesTheSameRows()
    {
        // The whole body is cut at several sizes: all at once, single bytes (which split the
        // two-byte 'é' in "Koné"), 7 and 4093. Each reading must give the same rows.
        const QByteArray text = answerText(school(60));
        QStringList reference;
        for (const int chunk : {int(text.size()), 1, 7, 4093}) {
            TempDatabase target;
            PullReader reader;
            // The last piece is shortened by `std::min`. For example, with pieces of 7 the final
            // feed carries the remaining size mod 7 bytes, or a full 7 when the size divides
            // evenly.
            for (qsizetype at = 0; at < text.size(); at += chunk)
                QVERIFY(reader.feed(text.constData() + at, std::min<qsizetype>(chunk, text.size() - at)));
            auto read = reader.finish();
            QVERIFY2(read, qPrintable(read ? QString() : read.error()));
            // 2 classes + 60 × 4 + 3 events + 20 seats = 265 elements.
            QCOMPARE((*read)->elementCount(), 2 + 60 * 4 + 3 + 20);
            PullMerge merge(*target.db().connection());
            QVERIFY(merge.merge(**read));
            // The target database is empty on every pass, so each element read must become a
            // written row.
            QCOMPARE(merge.rowsWritten(), merge.rowsRead());
            const QStringList rows = dump(target.db());
            // The first pass, with the body in one piece, sets the reference that the chunked
            // passes must equal.
            if (reference.isEmpty())
                reference = rows;
            QCOMPARE(rows, reference);
        }
        QVERIFY(reference.contains("1007|Awa|c2|0"));
        QVERIFY(reference.contains("edt_annee_scolaire_id|7")); // a number, stored without ".0"
    }

    // The stored rows read while the answer downloads stand in for each set's own reading only
    // while nothing has been written since: a stale copy would skip a row that must be written.
    void storedRowsReadAheadServeOnlyWhileNothingChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changedBalance");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<int>("setsReadAhead");
        // Nothing touched the file after the second connection read it ahead, so all six sets are
        // compared with the read-ahead rows, and an identical answer writes nothing.
        QTest::newRow("nothing changed: every set compared with the rows read ahead") << "" << -1 << qint64(0) << 6;
        // The write makes `stillCurrent` false, so no set uses the read-ahead copy. The merge then
        // overwrites the local 777 with the answer's −3000: one row written.
        QTest::newRow("a write here after the reading: each set reads its own table")
            << "UPDATE student_balances SET balance = 777 WHERE student_id = '1003'" << -1 << qint64(1) << 0;
        // Pupil 3's balance becomes 5000. Writing that row stops the read-ahead copy from serving
        // later sets, so four of the six sets use it and the rest read their own tables.
        QTest::newRow("a row written by the merge: the sets after it read their own tables")
            << "" << 3 << qint64(1) << 4;
    }
    void storedRowsReadAheadServeOnlyWhileNothingChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, changedBalance);
        QFETCH(qint64, written);
        QFETCH(int, setsReadAhead);
        TempDatabase target;
        // Merges one body into the shared target and returns success with (rows written, sets
        // served by the read-ahead copy).
        auto merged = [&](const QByteArray& text, PullMerge::Options options) {
            PullReader reader;
            reader.feed(text);
            auto read = reader.finish();
            PullMerge merge(*target.db().connection(), std::move(options));
            const bool ok = read && merge.merge(**read).has_value();
            return std::pair{ok, std::pair{merge.rowsWritten(), merge.timings().setsReadAhead}};
        };
        // First fill of the empty database, so the second merge compares against stored rows.
        QVERIFY(merged(answerText(school(50)), {}).first);

        // A second connection to the same file does the reading ahead, as it would while an answer
        // downloads.
        auto reading = SqliteConnection::open(target.db().filePath());
        QVERIFY(reading);
        auto ahead = std::make_shared<PullMerge::StoredAhead>(std::move(*reading));
        // Waits for the read ahead to finish before checking it is still current.
        QVERIFY(ahead->wait());
        QVERIFY(ahead->stillCurrent());
        if (!change.isEmpty()) {
            QVERIFY(target.db().execute(change));
            QVERIFY(!ahead->stillCurrent());
        }
        PullMerge::Options options;
        options.storedAhead = ahead;
        const auto [ok, figures] = merged(answerText(school(50, changedBalance)), options);
        QVERIFY(ok);
        QCOMPARE(figures.first, written);
        QCOMPARE(figures.second, setsReadAhead);
        // Pupil 3's expected balance is −1000 × 3 = −3000, unless the answer changed it to 5000.
        // In the row with the local update, the 777 is replaced again.
        QCOMPARE(target.db().select("SELECT balance FROM student_balances WHERE student_id = '1003'")->value(0).value("balance").toInt(),
                 changedBalance == 3 ? 5000 : -3000);
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("messagePart");
        QTest::addColumn<int>("classesKept");
        QTest::addColumn<int>("studentsKept");
        QTest::addColumn<int>("balancesKept");

        const QJsonObject good = school(3);
        // Builds a body equal to the good one except for one member of one element, so each row
        // tests a single fault.
        auto with = [&](const QString& set, int index, const QString& member, const QJsonValue& value) {
            QJsonObject data = good;
            QJsonArray list = data.value(set).toArray();
            QJsonObject element = list.at(index).toObject();
            element.insert(member, value);
            list.replace(index, element);
            data.insert(set, list);
            return answerText(data);
        };
        const QByteArray whole = answerText(good);
        // Cut at 60 % of its length. Faults in the text itself (truncation, bad UTF-8, trailing
        // content, a set twice, an unknown set, an unreadable literal) leave every table empty.
        QTest::newRow("truncated body: nothing merged")
            << whole.left(whole.size() * 6 / 10) << "réponse tronquée" << 0 << 0 << 0;
        // A wrongly typed member refuses its whole set and the sets merged after it; those merged
        // before stay. The expected counts show classes, then students, then balances, then
        // events. Here classes keep 2 while students and balances keep 0.
        QTest::newRow("a yes/no where text is expected")
            << with("students", 0, "first_name", true) << "« first_name » : texte attendu" << 2 << 0 << 0;
        QTest::newRow("a number where text is expected: the whole set is refused")
            << with("students", 2, "last_name", 12) << "élément 3 de « students », « last_name » : texte attendu" << 2
            << 0 << 0;
        QTest::newRow("text where a number is expected")
            << with("balances", 2, "balance", "beaucoup") << "élément 3 de « balances », « balance » : nombre attendu"
            << 2 << 3 << 0;
        QJsonObject unknown = good;
        unknown.insert("eleves", QJsonArray{QJsonObject{{"id", "x"}}});
        QTest::newRow("an unknown set: nothing merged")
            << answerText(unknown) << "ensemble de données inconnu « eleves »" << 0 << 0 << 0;
        QTest::newRow("a 10 000-character text")
            << with("events", 1, "description", QString(10000, QChar(u'é'))) << "texte trop long" << 2 << 3 << 3;
        QByteArray badUtf8 = answerText(good);
        // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
        badUtf8.replace("Koné", "Kon\xC3\x28");
        QTest::newRow("invalid UTF-8: nothing merged") << badUtf8 << "UTF-8 invalide" << 0 << 0 << 0;
        QTest::newRow("something after the answer") << whole + " {}" << "contenu après la fin" << 0 << 0 << 0;
        QByteArray twice = whole;
        // `"events":` occurs once in the compact text, so exactly one empty `classes` list is
        // inserted before it.
        twice.replace("\"events\":", "\"classes\":[],\"events\":");
        QTest::newRow("a set given twice") << twice << "« classes » en double" << 0 << 0 << 0;
        QByteArray badLiteral = whole;
        // Replaces every `"revision_id":1` with an unfinished literal, inside elements rather than
        // at the top level.
        badLiteral.replace("\"revision_id\":1", "\"revision_id\":tru");
        QTest::newRow("not JSON inside an element") << badLiteral << "JSON illisible" << 0 << 0 << 0;
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, messagePart);
        QFETCH(int, classesKept);
        QFETCH(int, studentsKept);
        QFETCH(int, balancesKept);
        answer(body);
        const SyncResult result = m_h->syncOnce();
        QCOMPARE(result.status, SyncResult::Status::Failed);
        // Every refusal message shares this prefix and then names the fault, which the next check
        // finds.
        QVERIFY2(result.message.startsWith("Réponse de synchronisation invalide : "), qPrintable(result.message));
        QVERIFY2(result.message.contains(messagePart), qPrintable(result.message));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM classes").toInt(), classesKept);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM students").toInt(), studentsKept);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM student_balances").toInt(), balancesKept);
        // A refused answer stores no ETag, so the next pull cannot be answered with a 304 for data
        // never merged.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM sync_metadata WHERE key = 'pull_etag'").toInt(), 0);
        QCOMPARE(m_h->scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

    void secondPullOfAnUnchangedAnswerWritesNoRow()
    {
        answer(answerText(school(300)));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        const QStringList before = dump(m_h->db());
        // 2 + 300 × 4 + 3 + 20 = 1225 elements, all written on the first pull into empty tables.
        const qint64 elements = 2 + 300 * 4 + 3 + 20;
        QCOMPARE(m_h->sync().lastPullFigures()->rowsRead, elements);
        QCOMPARE(m_h->sync().lastPullFigures()->rowsWritten, elements);

        countWrites(*m_h);
        // Same data, later `server_time`: only `last_pull_at` may change.
        answer(answerText(school(300), "2026-02-06T08:00:00.000Z"));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(writes(*m_h), 0);
        QCOMPARE(m_h->sync().lastPullFigures()->rowsRead, elements);
        QCOMPARE(m_h->sync().lastPullFigures()->rowsWritten, 0);
        QCOMPARE(m_h->scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString(),
                 QString("2026-02-06T08:00:00.000Z"));
        QStringList after = dump(m_h->db());
        // Puts the first time back in place so every other row can be compared as it was.
        after.replace(after.indexOf("last_pull_at|2026-02-06T08:00:00.000Z"), "last_pull_at|2026-02-05T08:00:00.000Z");
        QCOMPARE(after, before);
    }

    void oneChangedBalanceAmongTwentyThousandWritesOneRow()
    {
        answer(answerText(school(20000)));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        countWrites(*m_h);
        // Pupil index 12345 has id 1000 + 12345 = "13345", the balance checked below.
        answer(answerText(school(20000, 12345)));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(writes(*m_h), 1);
        // The single write is that balance row; none of the 80 000 other unchanged rows is
        // touched.
        QCOMPARE(m_h->texts("SELECT tbl FROM test_writes"), QStringList{"student_balances"});
        QCOMPARE(m_h->sync().lastPullFigures()->rowsWritten, 1);
        QCOMPARE(m_h->scalar("SELECT balance FROM student_balances WHERE student_id = '13345'").toInt(), 5000);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM student_balances").toInt(), 20000);
    }

    // The marks arrive in no particular order and some keys twice; a short set is written in the
    // answer's order, a long one in the order of its key: both must end the same.
    void marksInAnyOrderEndTheSame_data()
    {
        QTest::addColumn<int>("pupils");
        QTest::newRow("short set") << 50;
        QTest::newRow("long set") << 6000;
    }
    void marksInAnyOrderEndTheSame()
    {
        QFETCH(int, pupils);
        // Only classes, students and marks are sent; the marks vary between the two pulls.
        const auto answerWith = [&](const QJsonArray& marks) {
            QJsonArray students;
            for (int i = 0; i < pupils; ++i)
                students.append(QJsonObject{{"id", QString::number(1000 + i)},
                                            {"first_name", "Awa"},
                                            {"last_name", "Koné"},
                                            {"class_id", "c1"},
                                            {"revision_id", 1}});
            QJsonArray classes{QJsonObject{{"id", "c1"}, {"name", "6e A"}, {"school_year", "2026"}, {"revision_id", 1}}};
            return answerText(QJsonObject{{"classes", classes}, {"students", students}, {"attendances", marks}});
        };
        const auto mark = [](int pupil, const char* date, const char* status) {
            return QJsonObject{
                {"student_id", QString::number(1000 + pupil)}, {"class_id", "c1"}, {"date", date}, {"statut", status}};
        };
        // Two marks a pupil, the later day first.
        QJsonArray marks;
        // Later day first, pupils in descending order, so the answer's order is the reverse of the
        // key order.
        for (const char* date : {"2026-02-03", "2026-02-02"})
            for (int i = pupils - 1; i >= 0; --i)
                marks.append(mark(i, date, "present"));
        answer(answerWith(marks));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM attendances").toInt(), 2 * pupils);
        // Kept to check that pupil 1005's overwritten mark keeps its identifier.
        const QString keptId =
            m_h->scalar("SELECT id FROM attendances WHERE student_id = '1005' AND date = '2026-02-02'").toString();
        // A mark changed here and not yet confirmed.
        m_h->exec("UPDATE attendances SET status = 'retard', is_synced = 0 WHERE student_id = '1003' "
                  "AND date = '2026-02-02'");

        // For pupil 1005 the mark goes present, then absent, then excuse: the last occurrence
        // wins.
        marks.append(mark(5, "2026-02-02", "absent")); // changed twice: the last one stays
        // Pupil 1003's local 'retard' has `is_synced` = 0, so the answer's absent is not applied.
        marks.append(mark(3, "2026-02-02", "absent")); // the unconfirmed mark is kept
        // Pupil 1001's new day appears twice (absent, then retard) and becomes one row: retard.
        marks.append(mark(1, "2026-02-04", "absent")); // a new day, twice
        marks.append(mark(7, "2026-02-02", "absent")); // changed, then back as stored
        marks.append(mark(7, "2026-02-02", "present"));
        marks.append(mark(1, "2026-02-04", "retard"));
        marks.append(mark(5, "2026-02-02", "excuse"));
        answer(answerWith(marks));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));

        // Only the new day adds a row. The three non-present marks are 1001 on the new day, 1003
        // and 1005.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM attendances").toInt(), 2 * pupils + 1);
        QCOMPARE(m_h->texts("SELECT student_id || '|' || date || '|' || status || '|' || is_synced FROM attendances "
                            "WHERE student_id IN ('1001', '1003', '1005', '1007') ORDER BY 1"),
                 (QStringList{"1001|2026-02-02|present|1", "1001|2026-02-03|present|1", "1001|2026-02-04|retard|1",
                              "1003|2026-02-02|retard|0", "1003|2026-02-03|present|1", "1005|2026-02-02|excuse|1",
                              "1005|2026-02-03|present|1", "1007|2026-02-02|present|1", "1007|2026-02-03|present|1"}));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM attendances WHERE status <> 'present'").toInt(), 3);
        // An overwritten mark keeps its identifier; every mark has its own.
        QCOMPARE(m_h->scalar("SELECT id FROM attendances WHERE student_id = '1005' AND date = '2026-02-02'").toString(),
                 keptId);
        // Every row has a distinct identifier, so duplicated keys in the answer never shared or
        // reused an id.
        QCOMPARE(m_h->scalar("SELECT COUNT(DISTINCT id) FROM attendances").toInt(), 2 * pupils + 1);
    }

    void conditionalPull()
    {
        // No ETag is stored before this first pull, so the request carries no `If-None-Match`.
        answer(answerText(school(10)), {{"ETag", "\"v1\""}});
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QVERIFY(!m_server->receivedFor(kPull).last().hasHeader("If-None-Match"));
        QCOMPARE(m_h->scalar("SELECT value FROM sync_metadata WHERE key = 'pull_etag'").toString(), QString("\"v1\""));
        const QStringList rows = dump(m_h->db());

        // Unchanged at the service: a 304 keeps every row and still records the time of the pull.
        answer({}, {{"ETag", "\"v1\""}, {"Date", "Fri, 06 Feb 2026 09:30:00 GMT"}}, 304);
        // The 304 carries no body. `last_pull_at` is taken from its Date header and stored in the
        // same millisecond ISO form as `server_time`.
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(m_server->receivedFor(kPull).last().header("If-None-Match"), QByteArray("\"v1\""));
        QVERIFY(m_h->sync().lastPullFigures()->notModified);
        QCOMPARE(m_h->scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString(),
                 QString("2026-02-06T09:30:00.000Z"));
        QStringList same = dump(m_h->db());
        same.replace(same.indexOf("last_pull_at|2026-02-06T09:30:00.000Z"), "last_pull_at|2026-02-05T08:00:00.000Z");
        QCOMPARE(same, rows);

        // A change recorded here since: the whole answer is asked for (it may have been refused).
        answer(answerText(school(10)));
        // Queueing starts a sync at once, which `isSyncing` shows straight after.
        QVERIFY(m_h->sync().queueMutation("attendance", QString("a1"), "MARK_ATTENDANCE", QJsonObject{{"k", "v"}}));
        QVERIFY(m_h->sync().isSyncing());
        QTRY_VERIFY(!m_h->sync().isSyncing());
        // With a local change pending, the pull is unconditional even though an ETag was stored.
        QVERIFY(!m_server->receivedFor(kPull).last().hasHeader("If-None-Match"));
        // An answer without ETag: today's behaviour, and nothing kept for the next pull.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM sync_metadata WHERE key = 'pull_etag'").toInt(), 0);
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QVERIFY(!m_server->receivedFor(kPull).last().hasHeader("If-None-Match"));

        // A repair by hand between two pulls is undone by the next one, never hidden behind a 304.
        answer(answerText(school(10)), {{"ETag", "\"v2\""}});
        // Stores the new ETag, which the next pull would send if nothing local had changed.
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        m_h->exec("UPDATE students SET first_name = 'Réparé' WHERE id = '1003'");
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        // After a direct write to a pulled table, no `If-None-Match` is sent, and the whole answer
        // restores the name.
        QVERIFY(!m_server->receivedFor(kPull).last().hasHeader("If-None-Match"));
        QCOMPARE(m_h->scalar("SELECT first_name FROM students WHERE id = '1003'").toString(), QString("Awa"));
    }

    void pendingPaymentKeepsItsLocalBalance()
    {
        answer(answerText(school(4)));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        // Offline, so the queued changes stay pending and are not pushed before the pull.
        m_h->network().setOnline(false);
        // A payment and an overpayment settlement recorded here, not yet pushed.
        auto paid = m_h->sync().recordChange(
            [&]() -> DbResult<void> {
                // `recordChange` runs this local write together with queueing the payment mutation
                // for pupil 1001.
                auto done = m_h->db().execute(
                    "UPDATE student_balances SET balance = balance + 15000 WHERE student_id = '1001'");
                if (!done)
                    return std::unexpected(done.error());
                return {};
            },
            MutationRequest{"payment", QString("1001"), "CREATE_PAYMENT", QJsonObject{{"amount", 15000}}});
        QVERIFY(paid);
        QVERIFY(m_h->sync().queueMutation("regularisation_trop_percu", QString("reg-1"),
                                          "RECORD_TROP_PERCU_REGULARISATION",
                                          QJsonObject{{"student_id", "1002"}, {"montant", 500}}));
        // Pupil 1002's local figure after the settlement queued above, whose payload names that
        // pupil.
        m_h->exec("UPDATE student_balances SET balance = 4500 WHERE student_id = '1002'");
        // −1000 × (1 mod 7) + 15000 = 14000.
        QCOMPARE(m_h->scalar("SELECT balance FROM student_balances WHERE student_id = '1001'").toInt(), 14000);

        // The pull arrives before the push: the other pupils take the service's figures.
        QJsonObject data = school(4);
        QJsonArray balances;
        for (int i = 0; i < 4; ++i)
            balances.append(QJsonObject{{"student_id", QString::number(1000 + i)}, {"balance", -777}});
        data.insert("balances", balances);
        answer(answerText(data));
        // Calls the pull alone, so the pending mutations are still unpushed when it merges.
        QVERIFY(QCoro::waitFor(m_h->sync().pullUpdates()));
        // Pupils 1001 and 1002 have pending mutations and keep their local balances; 1000 and 1003
        // take −777.
        QCOMPARE(m_h->texts("SELECT student_id || ':' || CAST(balance AS INTEGER) FROM student_balances ORDER BY student_id"),
                 (QStringList{"1000:-777", "1001:14000", "1002:4500", "1003:-777"}));

        // Once the service holds them, its figures replace the local ones.
        m_h->exec("UPDATE offline_mutations SET status = 'SYNCED'");
        QVERIFY(QCoro::waitFor(m_h->sync().pullUpdates()));
        QCOMPARE(m_h->texts("SELECT DISTINCT CAST(balance AS INTEGER) FROM student_balances"), QStringList{"-777"});
    }

    void numericIdentifiersAreStoredAsIntegerText()
    {
        // Every identifier is a JSON number here. The checks expect them stored as integer text
        // with no decimal part.
        QJsonObject data{
            {"classes", QJsonArray{QJsonObject{{"id", 7}, {"name", "6e"}, {"school_year", "y"}, {"revision_id", 1}}}},
            {"students", QJsonArray{QJsonObject{
                             {"id", 1234}, {"first_name", "A"}, {"last_name", "B"}, {"class_id", 7}, {"revision_id", 1}}}},
            {"attendances", QJsonArray{QJsonObject{
                                {"student_id", 1234}, {"class_id", 7}, {"creneau_id", 3}, {"date", "d"}, {"statut", "p"}}}},
            {"balances", QJsonArray{QJsonObject{{"student_id", 1234}, {"balance", -2500}}}},
            {"class_seating",
             QJsonArray{QJsonObject{{"class_id", 7}, {"student_id", 1234}, {"row_num", 1}, {"col_num", 2}}}},
            {"edt_context", QJsonObject{{"annee_scolaire_id", 2026}}},
        };
        answer(answerText(data));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(m_h->texts("SELECT id || '/' || class_id FROM students"), QStringList{"1234/7"});
        QCOMPARE(m_h->texts("SELECT student_id || '/' || class_id || '/' || creneau_id FROM attendances"),
                 QStringList{"1234/7/3"});
        // A seat's identifier joins class and pupil as "class-student", here "7-1234".
        QCOMPARE(m_h->texts("SELECT id || '/' || class_id || '/' || student_id FROM offline_class_seating"),
                 QStringList{"7-1234/7/1234"});
        QCOMPARE(m_h->texts("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'"), QStringList{"2026"});
        // The pupil identifier is stored as text, not as an SQLite integer.
        QCOMPARE(m_h->scalar("SELECT typeof(student_id) FROM student_balances").toString(), QString("text"));
    }

    // The stand-in's answer, with its identifiers as text and as numbers, leaves the same tables.
    void standInIdentifiersBothWays()
    {
        QStringList tables[2];
        for (const bool numeric : {false, true}) {
            // Switches the service process's pull between text and numeric identifiers for the
            // next harness.
            QCOMPARE(m_service.admin("/__admin/pull", QJsonObject{{"numeric_ids", numeric}}).status, 200);
            // A fresh harness each pass, so the second pull starts from empty tables rather than
            // merging over the first.
            SyncHarness h(m_service.baseUrl(), true);
            signInOnService(h, m_service);
            QCOMPARE(h.syncOnce().statusText(), QString("synced"));
            QStringList& rows = tables[numeric ? 1 : 0];
            rows << h.texts("SELECT id || '|' || class_id FROM students ORDER BY id");
            rows << h.texts("SELECT student_id || '|' || date || '|' || creneau_id || '|' || status FROM attendances "
                            "ORDER BY 1");
            rows << h.texts("SELECT id || '|' || class_id || '|' || matiere_id || '|' || enseignant_id || '|' || "
                            "creneau_id || '|' || salle_id FROM schedules ORDER BY id");
            rows << h.texts("SELECT id || '|' || student_id FROM payment_deadlines ORDER BY id");
            rows << h.texts("SELECT id FROM employees ORDER BY id");
            rows << h.texts("SELECT id FROM offline_class_seating ORDER BY id");
            rows << h.texts("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'");
            // Ensures the comparison covers real data and not two empty lists.
            QVERIFY(rows.size() > 100);
            QCOMPARE(h.scalar("SELECT COUNT(*) FROM students WHERE id LIKE '%.%' OR class_id LIKE '%.%'").toInt(), 0);
        }
        // Put back to text identifiers, so later tests see the default answer.
        QCOMPARE(m_service.admin("/__admin/pull", QJsonObject{{"numeric_ids", false}}).status, 200);
        QCOMPARE(tables[1], tables[0]);
    }

    void standInAnswersNotModified()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signInOnService(h, m_service);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        QVERIFY(!h.sync().lastPullFigures()->notModified);
        QVERIFY(!h.scalar("SELECT value FROM sync_metadata WHERE key = 'pull_etag'").toString().isEmpty());
        const QStringList rows = dump(h.db());
        const QString firstPull = h.scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString();
        // The Date header has whole-second precision; waiting over a second makes the second
        // `last_pull_at` strictly later.
        QThread::msleep(1100); // the Date header counts in seconds

        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        QVERIFY(h.sync().lastPullFigures()->notModified);
        const QString secondPull = h.scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString();
        // Both values have the same ISO layout, so string order is time order.
        QVERIFY2(secondPull > firstPull, qPrintable(firstPull + " / " + secondPull));
        QStringList same = dump(h.db());
        same.replace(same.indexOf("last_pull_at|" + secondPull), "last_pull_at|" + firstPull);
        QCOMPARE(same, rows);

        // A mark pushed to the service changes its answer: the next pull is a whole one.
        const QString pupil = h.scalar("SELECT id FROM students ORDER BY id LIMIT 1").toString();
        // The pushed mark changes the service's data, so its ETag no longer matches.
        QVERIFY(h.sync().queueMutation("attendance", pupil, "MARK_ATTENDANCE",
                                       QJsonObject{{"date", "2026-01-12"}, {"statut", "absent"}}));
        QVERIFY(h.sync().isSyncing());
        // Waits up to 30 s for the push and the pull that follows it.
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 30000);
        QVERIFY(!h.sync().lastPullFigures()->notModified);
        QCOMPARE(h.texts("SELECT status FROM attendances WHERE student_id = $1 AND date = '2026-01-12'", {pupil}),
                 QStringList{"absent"});
    }

    void verboseCommandPrintsThePullFigures()
    {
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        // Skipped, not failed, when the client program has not been built.
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        SyncHarness h(m_service.baseUrl(), false);
        signInOnService(h, m_service);
        auto run = [&] {
            QProcess process;
            // Runs the client against the harness's data directory, so it uses the device signed
            // in above.
            process.start(client, {"sync", "--verbose", "--data-dir", h.dataDir(), "--api-base", m_service.baseUrl(),
                                   "--network", "online"});
            // Up to two minutes for one sync.
            process.waitForFinished(120000);
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        };
        const QStringList first = run();
        // The status line is second to last; the pull figures are printed last.
        QCOMPARE(first.value(first.size() - 2), QString("synced"));
        QVERIFY2(QRegularExpression(R"(^pull: \d+ rows read, \d+ rows written, \d+\.\d\d s, peak resident \d+ MB$)")
                     .match(first.last())
                     .hasMatch(),
                 qPrintable(first.last()));
        const QStringList second = run();
        // The second run sends the stored ETag, gets a 304 and reads no rows.
        QVERIFY2(second.last().startsWith("pull: not modified (304), 0 rows read, 0 rows written, "),
                 qPrintable(second.last()));
    }
};

// Runs the test slots without a GUI application object. The moc include that follows supplies the
// `Q_OBJECT` code for this class, which is defined in the .cpp file.
QTEST_GUILESS_MAIN(PullTest)
#include "tst_pull.moc"
