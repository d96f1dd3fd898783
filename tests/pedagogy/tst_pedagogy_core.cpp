/*
 * Exercises the pedagogy layer: the pure rules in Pedagogy (reading typed marks, mentions, school
 * years, terms, school numbers), the report-card and certificate documents, the grade grid, exam
 * sessions, class councils and lesson logs, seating plans, the class sheet and the sign-in sheet.
 * Each data-backed test builds a fresh SyncHarness and seeds it with seedSchool. It then drives a
 * model or free function and checks both what comes back and the rows left in grades, the
 * offline_* tables and offline_mutations. init pins the clock to one morning so "today" and the
 * current school year are fixed, and cleanup removes that clock. The failure tests call
 * failNthWrite with a growing n, breaking each write in turn until a run succeeds, to show that
 * every save writes all of its rows or none.
 */
#include "PedagogyFixture.h"
#include "support/SyncHarness.h"

#include "host/platform/Clock.h"
#include "pedagogy/CertificateModel.h"
#include "pedagogy/ClassRecords.h"
#include "pedagogy/ClassSheet.h"
#include "pedagogy/ExamSessionModel.h"
#include "pedagogy/GradeGridModel.h"
#include "pedagogy/Pedagogy.h"
#include "pedagogy/ReportCard.h"
#include "pedagogy/ReportCardModel.h"
#include "pedagogy/SeatingPlanModel.h"
#include "pedagogy/SignInSheet.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Server address given to every SyncHarness; no test here checks what reaches it, only the local
// tables and the queued mutations.
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;
// Must match the day the manual clock is set to in init, since payloads and rows are stamped with
// the clock's day.
const QString kToday = u"2026-12-16"_s;
// Seeded in class c1; its first eight characters in capitals give the school and certificate
// numbers checked below.
const QString kAwa = u"a1b2c3d4e5f6"_s;

// Returns the JSON payload of the index-th queued mutation, counted from 0 in insertion order.
QJsonObject payloadOf(SyncHarness& h, int index)
{
    const QStringList payloads = h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
    // An index past the end gives an empty string, which QJsonDocument::fromJson turns into a null
    // document whose object() is empty, so a missing payload fails the comparison instead of
    // crashing.
    return QJsonDocument::fromJson(payloads.value(index).toUtf8()).object();
}

// Linear search for the grid row showing a pupil; the grid's row order comes from the model, not
// from the seed order.
int rowOf(const GradeGridModel& grid, const QString& pupilId)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.pupilIdAt(row) == pupilId)
            return row;
    }
    // -1 when the pupil is not in the grid; callers check awa >= 0 before using it.
    return -1;
}

// Fails the n-th write statement (counted from 1) of whatever runs next.
void failNthWrite(DbService& db, int n)
{
    // Held through a shared_ptr so every copy of the lambda counts into one shared counter.
    auto seen = std::make_shared<int>(0);
    db.connection()->setFaultInjector([seen, n](const QString& sql) -> std::optional<QString> {
        // The first word of the statement, trimmed and upper-cased, so leading whitespace or
        // lower-case keywords are still counted as writes.
        const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
        // Reads and other statements pass through and do not move the count, so n counts only
        // INSERT, UPDATE and DELETE.
        if (verb != u"INSERT" && verb != u"UPDATE" && verb != u"DELETE")
            return std::nullopt;
        // Only the n-th write fails and later ones pass, so each run of a failure loop tests
        // exactly one failure point. The returned text is what the tests later look for in error
        // messages.
        if (++*seen == n)
            return u"panne simulée"_s;
        return std::nullopt;
    });
}

// Writes a grade straight into the table with a fresh random id, bypassing the grid, so no
// mutation is queued. The ISO date text decides which school year and term the mark falls in.
void addGrade(SyncHarness& h, const QString& pupil, const QString& subject, double score, double max,
              const QString& date)
{
    h.exec(u"INSERT INTO grades (id, student_id, subject, score, max_score, date) VALUES ($1, $2, $3, $4, $5, $6)"_s,
           {QUuid::createUuid().toString(QUuid::WithoutBraces), pupil, subject, score, max, date});
}
} // namespace

// Test functions run in declaration order, each wrapped by init and cleanup; the _data slots feed
// one row at a time to the slot of the same name.
class PedagogyCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // 10:00 UTC on kToday; every test that reads "today", stamps a date or derives the current
        // school year depends on this.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)));
    }
    // Removes the manual clock after each test, so a clock moved mid-test (as in the grade-grid
    // test) does not carry over into the next.
    void cleanup() { Clock::install(nullptr); }

    void typedMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // a number, "not a number" or "out of range"
        QTest::newRow("decimal point") << u"14.5"_s << u"14.5"_s;
        // A comma is read as the decimal separator, so "14,5" gives 14.5.
        QTest::newRow("decimal comma is read") << u"14,5"_s << u"14.5"_s;
        // A trailing separator with no digits after it is accepted and reads as the whole number.
        QTest::newRow("trailing point") << u"14."_s << u"14"_s;
        QTest::newRow("spaces around") << u" 12 "_s << u"12"_s;
        // The bounds 0 and 20 are both inclusive.
        QTest::newRow("0 and 20 are inside") << u"0"_s << u"0"_s;
        QTest::newRow("20 is inside") << u"20"_s << u"20"_s;
        QTest::newRow("letters are not a number") << u"abc"_s << u"not a number"_s;
        QTest::newRow("an emptied field is not a number") << u""_s << u"not a number"_s;
        QTest::newRow("a lone sign is not a number") << u"-"_s << u"not a number"_s;
        QTest::newRow("exponents are not typed marks") << u"1e1"_s << u"not a number"_s;
        QTest::newRow("two separators") << u"1.2.3"_s << u"not a number"_s;
        // Rows that parse as a number but fall outside 0..20 report OutOfRange, not NotANumber.
        QTest::newRow("-1 is out of range") << u"-1"_s << u"out of range"_s;
        QTest::newRow("20.001 is out of range") << u"20.001"_s << u"out of range"_s;
    }
    void typedMarks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // readMark returns an expected-like value: false with error() set on failure, or the
        // parsed number through value() on success.
        const auto mark = Pedagogy::readMark(text);
        if (expected == u"not a number")
            QVERIFY(!mark && mark.error() == Pedagogy::MarkProblem::NotANumber);
        else if (expected == u"out of range")
            QVERIFY(!mark && mark.error() == Pedagogy::MarkProblem::OutOfRange);
        else
            QCOMPARE(mark.value(), expected.toDouble());
    }

    void mentionFromTypedScore_data()
    {
        QTest::addColumn<QString>("typed");
        // The mention thresholds are lower bounds: 16 and above, 14, 12, 10, and below 10.
        QTest::addColumn<QString>("mention");
        QTest::newRow("16 → tres_bien") << u"16"_s << u"tres_bien"_s;
        // 15.99 is just under the 16 boundary, so it falls one band down; each boundary is tested
        // on both sides.
        QTest::newRow("15.99 → bien") << u"15.99"_s << u"bien"_s;
        QTest::newRow("14 → bien") << u"14"_s << u"bien"_s;
        // mentionFor reads the typed text with the same comma rule as readMark.
        QTest::newRow("13,99 → assez_bien") << u"13,99"_s << u"assez_bien"_s;
        QTest::newRow("12 → assez_bien") << u"12"_s << u"assez_bien"_s;
        QTest::newRow("14,5 → bien (comma)") << u"14,5"_s << u"bien"_s;
        QTest::newRow("10 → passable") << u"10"_s << u"passable"_s;
        QTest::newRow("9.99 → ajourne") << u"9.99"_s << u"ajourne"_s;
        // Text that does not parse, empty included, gets the default mention instead of an error.
        QTest::newRow("emptied field → admis") << u""_s << u"admis"_s;
        QTest::newRow("not a number → admis") << u"abc"_s << u"admis"_s;
    }
    void mentionFromTypedScore()
    {
        QFETCH(QString, typed);
        QFETCH(QString, mention);
        QCOMPARE(Pedagogy::mentionFor(typed), mention);
    }

    void schoolYearsAndTerms()
    {
        // The school year turns on 1 August: the last day of July still belongs to the year that
        // started the previous August.
        QCOMPARE(Pedagogy::schoolYearLabel(QDate(2026, 7, 31)), u"2025-2026"_s);
        QCOMPARE(Pedagogy::schoolYearLabel(QDate(2026, 8, 1)), u"2026-2027"_s);
        // schoolYearOr falls back to the year derived from the date only when the stored label is
        // empty; a non-empty label is returned as it is.
        QCOMPARE(Pedagogy::schoolYearOr(u""_s, QDate(2027, 2, 1)), u"2026-2027"_s);
        QCOMPARE(Pedagogy::schoolYearOr(u"2024-2025"_s, QDate(2027, 2, 1)), u"2024-2025"_s);
        // termDays takes the starting calendar year of the school year; T2 spans January to March
        // of the following calendar year.
        QCOMPARE(Pedagogy::termDays(2026, Pedagogy::Term::T2),
                 (QPair<QDate, QDate>{QDate(2027, 1, 1), QDate(2027, 3, 31)}));
        QCOMPARE(Pedagogy::termOrdinal(Pedagogy::Term::T2), u"2ÈME"_s);
        // The school number is "MAT-" followed by the first n characters of the id in capitals, so
        // 8 and 6 give different lengths.
        QCOMPARE(Pedagogy::schoolNumber(kAwa, 8), u"MAT-A1B2C3D4"_s);
        QCOMPARE(Pedagogy::schoolNumber(kAwa, 6), u"MAT-A1B2C3"_s);
    }

    // kAwa has marks in two subjects only: mathematics 15 × 4 = 60 and English 12 × 2 = 24. The
    // totals count only evaluated subjects: 6 coefficients, 84 points, average 84 / 6 = 14.00.
    void reportCardCountsOnlyEvaluatedSubjects()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        addGrade(h, kAwa, u"MATHEMATIQUES"_s, 15, 20, u"2026-10-05"_s);
        addGrade(h, kAwa, u"ANGLAIS"_s, 12, 20, u"2026-11-20"_s);
        ReportCardModel model(h.db());
        model.load();
        // setClass returns whether the class was accepted; the pupil is chosen after it because a
        // pupil belongs to the selected class.
        QVERIFY(model.selection().setClass(u"c1"_s));
        model.selection().setPupil(kAwa);
        QVERIFY(model.document().has_value());
        const ReportCardDocument& doc = *model.document();
        // Only the coefficients of subjects with a mark are added; the six unmarked subjects would
        // otherwise bring the total to 21.
        QCOMPARE(doc.card.totalCoefficients, 6);
        QCOMPARE(Pedagogy::twoDecimals(doc.card.totalPoints), u"84.00"_s);
        QCOMPARE(doc.card.averageText(), u"14.00"_s);
        QCOMPARE(doc.summaryLines, (QStringList{u"Total des coefficients : 6"_s, u"Total des points obtenus : 84.00"_s,
                                                u"Moyenne Générale : 14.00 / 20"_s}));
        QStringList lines;
        for (const ReportCardLine& line : doc.card.lines)
            lines.append(u"%1|%2|%3|%4|%5"_s.arg(line.subject)
                             .arg(line.markText())
                             .arg(line.coefficient)
                             .arg(line.pointsText(), line.appraisal));
        // Every card lists the same eight subjects in this fixed order with their coefficients;
        // unmarked ones show "-" and "Non évalué" but add nothing to the totals.
        QCOMPARE(lines, (QStringList{u"Mathématiques|15.00|4|60.00|Bon ensemble"_s,
                                     u"Français / Expression|-|4|-|Non évalué"_s, u"Anglais|12.00|2|24.00|Bon ensemble"_s,
                                     u"Histoire-Géographie|-|2|-|Non évalué"_s, u"Physique-Chimie|-|3|-|Non évalué"_s,
                                     u"SVT|-|2|-|Non évalué"_s, u"Philosophie|-|3|-|Non évalué"_s, u"EPS|-|1|-|Non évalué"_s}));
        // No term was chosen, so the card is for the first term, where both October and November
        // marks fall.
        QCOMPARE(doc.badge, u"BULLETIN DE NOTES DU 1ER TRIMESTRE"_s);
        QCOMPARE(doc.yearLine, u"Année Scolaire : 2026-2027"_s);
        // Identity row 0 is the last name then the first name, in capitals.
        QCOMPARE(doc.identity.value(0).second, u"KONÉ AWA"_s);
        QCOMPARE(doc.identity.value(2).second, u"MAT-A1B2C3D4"_s);
        QCOMPARE(doc.authorityLines.value(0), u"RÉPUBLIQUE DE CÔTE D'IVOIRE"_s);
    }

    void termMarks_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<double>("score");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("term");
        // Mark text and appraisal of the first card line, which is always mathematics in the fixed
        // subject order.
        QTest::addColumn<QString>("mathLine"); // mark|appraisal of "Mathématiques"
        // A score is rescaled to 20 before use: 8 / 10 × 20 = 16.00, which earns the top
        // appraisal.
        QTest::newRow("8 out of 10 is 16.00, excellent") << u"MATHEMATIQUES"_s << 8.0 << 10.0 << u"2026-10-01"_s
                                                         << u"T1"_s << u"16.00|Excellent travail"_s;
        // The same January mark appears in T2 and nowhere else, so the term ranges do not overlap.
        QTest::newRow("a January mark counts in T2") << u"MATHEMATIQUES"_s << 9.0 << 20.0 << u"2027-01-10"_s
                                                     << u"T2"_s << u"9.00|Doit redoubler d'efforts"_s;
        QTest::newRow("a January mark is not in T1") << u"MATHEMATIQUES"_s << 9.0 << 20.0 << u"2027-01-10"_s
                                                     << u"T1"_s << u"-|Non évalué"_s;
        QTest::newRow("a January mark is not in T3") << u"MATHEMATIQUES"_s << 9.0 << 20.0 << u"2027-01-10"_s
                                                     << u"T3"_s << u"-|Non évalué"_s;
        // A date from the previous school year is filtered out even though its month belongs to
        // T1.
        QTest::newRow("another school year's October is not this T1")
            << u"MATHEMATIQUES"_s << 15.0 << 20.0 << u"2025-10-01"_s << u"T1"_s << u"-|Non évalué"_s;
        // The accented capital spelling of the subject is mapped to the same line as the
        // unaccented code.
        QTest::newRow("MATHÉMATIQUES in capitals matches") << u"MATHÉMATIQUES"_s << 10.0 << 20.0 << u"2026-10-01"_s
                                                          << u"T1"_s << u"10.00|Passable"_s;
        // A zero maximum leaves the subject unevaluated instead of dividing by zero.
        QTest::newRow("max_score 0 gives no mark") << u"MATHEMATIQUES"_s << 10.0 << 0.0 << u"2026-10-01"_s
                                                   << u"T1"_s << u"-|Non évalué"_s;
        // A mark in August after the school year's spring still counts in that year's T3.
        QTest::newRow("an August mark is T3 of the year before")
            << u"MATHEMATIQUES"_s << 12.0 << 20.0 << u"2027-08-20"_s << u"T3"_s << u"12.00|Bon ensemble"_s;
    }
    void termMarks()
    {
        QFETCH(QString, subject);
        QFETCH(double, score);
        QFETCH(double, max);
        QFETCH(QString, date);
        QFETCH(QString, term);
        QFETCH(QString, mathLine);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        addGrade(h, kAwa, subject, score, max, date);
        // The term code is always one of T1, T2 or T3 here, so the optional from termFromCode is
        // dereferenced directly; the last argument is the clock's day.
        auto marks = ReportCards::termMarks(h.db(), kAwa, u"2026-2027"_s, *Pedagogy::termFromCode(term), QDate(2026, 12, 16));
        QVERIFY(marks);
        // compute turns the raw term marks into lines, totals and appraisals; termMarks only reads
        // and groups the grades.
        const ReportCard card = ReportCard::compute(*marks);
        QCOMPARE(card.lines.first().markText() + u'|' + card.lines.first().appraisal, mathLine);
    }

    // Two French marks in T1: 10 / 20 = 10 and 8 / 10 rescaled to 16; the subject mark is their
    // mean, (10 + 16) / 2 = 13.00.
    void termMarkIsTheMeanOfTheTermsMarks()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        addGrade(h, kAwa, u"FRANCAIS"_s, 10, 20, u"2026-09-15"_s);
        addGrade(h, kAwa, u"FRANCAIS"_s, 8, 10, u"2026-10-15"_s); // 16 out of 20
        auto marks = ReportCards::termMarks(h.db(), kAwa, u"2026-2027"_s, Pedagogy::Term::T1, QDate(2026, 12, 16));
        QVERIFY(marks);
        const ReportCard card = ReportCard::compute(*marks);
        QCOMPARE(card.lines.at(1).subject, u"Français / Expression"_s);
        QCOMPARE(card.lines.at(1).markText(), u"13.00"_s);
        // French is the only evaluated subject, so the general average equals its mark.
        QCOMPARE(card.averageText(), u"13.00"_s);
    }

    void reportCardWithoutMarksOrAfterAFailedRead()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        addGrade(h, kAwa, u"MATHEMATIQUES"_s, 15, 20, u"2026-10-05"_s);
        ReportCardModel model(h.db());
        model.load();
        QVERIFY(model.selection().setClass(u"c1"_s));
        // p2 has no marks at all: the card still exists, with zero coefficients and 0.00 points.
        model.selection().setPupil(u"p2"_s);
        QCOMPARE(model.document()->card.totalCoefficients, 0);
        QCOMPARE(model.document()->summaryLines.value(1), u"Total des points obtenus : 0.00"_s);
        // With zero coefficients the average is "N/A" instead of a division by zero.
        QCOMPARE(model.document()->card.averageText(), u"N/A"_s);

        // A failed read empties the card: Awa's card must not show Bamba's (or nobody's) marks.
        model.selection().setPupil(kAwa);
        QCOMPARE(model.document()->card.averageText(), u"15.00"_s);
        // Fails only the read of grades; the injector is cleared right after the pupil change, so
        // only that one load fails.
        h.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            return sql.contains(u"FROM grades"_s) ? std::optional(u"disque illisible"_s) : std::nullopt;
        });
        model.selection().setPupil(u"p3"_s);
        h.db().connection()->setFaultInjector({});
        // After the failed read the document is empty and the error carries the database message,
        // instead of keeping the previous pupil's card.
        QVERIFY(!model.document().has_value());
        QVERIFY(model.error().contains(u"disque illisible"_s));

        // A class without school year: the current one, not a fixed year.
        model.selection().setClass(u"c3"_s);
        // c3 has an empty school year, so the card uses the year derived from the clock's day.
        QCOMPARE(model.document()->yearLine, u"Année Scolaire : 2026-2027"_s);
        // An empty class: no pupil, no card.
        model.selection().setClass(u"c2"_s);
        // An empty class selects no pupil, so there is no document. The error stays empty, which
        // tells this case apart from a failed read.
        QVERIFY(!model.document().has_value());
        QVERIFY(model.error().isEmpty());
    }

    void certificateNumberAndFingerprint()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        CertificateModel model(h.db());
        model.load();
        QVERIFY(model.selection().setClass(u"c1"_s));
        model.selection().setPupil(kAwa);
        // The edition date is part of the hashed text and of the signature line, so it is set
        // before the document is read.
        model.setEditionDate(QDate(2026, 12, 20));
        // Guillemets, an apostrophe and double quotes check that the purpose is stored and hashed
        // exactly as typed.
        const QString purpose = u"Dossier « bourse » d'études — l'élève \"Awa\""_s;
        model.setPurpose(purpose);
        const auto doc = model.document();
        QVERIFY(doc);
        // The certificate number contains the first eight characters of the pupil id in capitals.
        QCOMPARE(doc->number, u"N° CS-A1B2C3D4-2026"_s);
        QCOMPARE(doc->purpose, purpose); // quotes kept as typed
        QCOMPARE(doc->identity.value(0), (QPair<QString, QString>{u"Nom & Prénoms : "_s, u"KONÉ AWA"_s}));
        QCOMPARE(doc->identity.value(3).second, u"2026-2027"_s);
        // The signature line shows the edition date as dd/MM/yyyy, while the hashed text uses the
        // ISO form.
        QCOMPARE(doc->signatureLines.value(0), u"Fait à Abidjan, le 20/12/2026"_s);
        // The real SHA-256 of the certificate's text, not the pupil's identifier.
        const QByteArray text = QStringList{u"N° CS-A1B2C3D4-2026"_s, kAwa, u"KONÉ AWA"_s, u"6e A"_s, u"2026-2027"_s,
                                            u"2026-12-20"_s, purpose}
                                    .join(u'\n')
                                    .toUtf8();
        // The fingerprint is the first 16 hex digits, in capitals, of the SHA-256 of seven fields
        // joined by newlines: number, pupil id, name, class, year, ISO edition date and purpose.
        // Any change to their order or separator changes it.
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16)).toUpper();
        QCOMPARE(doc->fingerprint, expected);
        QCOMPARE(doc->securityLines.value(1), u"Empreinte SHA256: "_s + expected);
        // Any change of the text changes the fingerprint.
        model.setEditionDate(QDate(2026, 12, 21));
        // Moving the edition date by one day changes the hashed text and so the fingerprint.
        QVERIFY(model.document()->fingerprint != expected);

        model.selection().setClass(u"c2"_s);
        // Class c2 has no pupils, so there is no pupil to certify and no document.
        QVERIFY(!model.document().has_value());
    }

    void gradeGridCommitsOneRowPerPupilSubjectAndDay()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        GradeGridModel grid(h.db(), h.sync());
        // The tester rechecks the model's row, column and signal contract after every change the
        // test makes.
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(grid.load());
        // load selects the first class by level, which puts c1 first.
        QCOMPARE(grid.classId(), u"c1"_s); // classes by level: 6e A, 5e B, 4e C
        QVERIFY(grid.setClass(u"c1"_s));
        const int awa = rowOf(grid, kAwa);
        QVERIFY(awa >= 0);

        // The comma form is accepted and stored as 14.5. The subject defaults to mathematics, out
        // of 20, dated the clock's day, and unsynced.
        QCOMPARE(grid.commit(awa, u"14,5"_s), GradeGridModel::Outcome::Saved);
        const QStringList first = h.texts(u"SELECT id || '|' || subject || '|' || score || '|' || max_score || '|' || "
                                          "date || '|' || is_synced FROM grades"_s);
        QCOMPARE(first.size(), 1);
        const QString id = first.first().section(u'|', 0, 0);
        // New grade ids are random (version 4) UUIDs.
        QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
        QCOMPARE(first.first().section(u'|', 1), u"MATHEMATIQUES|14.5|20.0|2026-12-16|0"_s);
        // The queued mutation's entity_id is the pupil id, not the grade id, and the action is an
        // update even for a first mark.
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action FROM offline_mutations"_s),
                 QStringList{u"grade|"_s + kAwa + u"|UPDATE_GRADE"_s});
        QCOMPARE(payloadOf(h, 0), (QJsonObject{{u"subject"_s, u"MATHEMATIQUES"_s},
                                               {u"score"_s, 14.5},
                                               {u"max_score"_s, 20},
                                               {u"date"_s, kToday}}));
        // The status column confirms the save on the pupil's row.
        QCOMPARE(grid.data(grid.index(awa, GradeGridModel::StatusColumn)).toString(), u"✓ Enregistré"_s);

        // The same score again (the field left twice) writes nothing.
        QCOMPARE(grid.commit(awa, u"14.5"_s), GradeGridModel::Outcome::Unchanged);
        // A second mark keeps the row's id.
        QCOMPARE(grid.commit(awa, u"16"_s), GradeGridModel::Outcome::Saved);
        // A second mark for the same pupil, subject and day updates the existing row and keeps its
        // id.
        QCOMPARE(h.texts(u"SELECT id || '|' || score FROM grades"_s), QStringList{id + u"|16.0"_s});
        // Two mutations so far: one per Saved commit, none for Unchanged.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 2);

        // Not a number: nothing happens, the last score stays. Out of range: said in the status, nothing written.
        QCOMPARE(grid.commit(awa, u""_s), GradeGridModel::Outcome::NotANumber);
        QCOMPARE(grid.commit(awa, u"abc"_s), GradeGridModel::Outcome::NotANumber);
        // An out-of-range score is reported in the status column and writes nothing.
        QCOMPARE(grid.commit(awa, u"20.001"_s), GradeGridModel::Outcome::OutOfRange);
        QCOMPARE(grid.data(grid.index(awa, GradeGridModel::StatusColumn)).toString(), u"Note hors barème (0 à 20)"_s);
        QCOMPARE(grid.data(grid.index(awa, GradeGridModel::MarkColumn)).toString(), u"16"_s);
        QCOMPARE(h.texts(u"SELECT score FROM grades"_s), QStringList{u"16"_s});
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 2);

        // Another subject is another row; reopening reads today's marks of the subject back.
        QVERIFY(grid.setSubject(u"ANGLAIS"_s));
        QCOMPARE(grid.data(grid.index(awa, GradeGridModel::MarkColumn)).toString(), QString());
        QCOMPARE(grid.commit(awa, u"11"_s), GradeGridModel::Outcome::Saved);
        GradeGridModel reopened(h.db(), h.sync());
        QVERIFY(reopened.load());
        QVERIFY(reopened.setClass(u"c1"_s));
        // A new grid reads back today's saved score for the default subject.
        QCOMPARE(reopened.scoreOf(kAwa), std::optional<double>(16.0));
        // A mark of another day is not today's.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC)));
        // setSubject reloads the marks using the clock's current day, which is why the stored mark
        // no longer shows.
        QVERIFY(reopened.setSubject(u"MATHEMATIQUES"_s));
        QCOMPARE(reopened.scoreOf(kAwa), std::nullopt);

        // "Sélectionner une classe" empties the grid.
        QVERIFY(reopened.setClass(QString()));
        QCOMPARE(reopened.rowCount(), 0);
    }

    void gradeGridFailedWriteIsReportedAndLeavesNothing()
    {
        // Each pass fails one more write, starting from the first. The loop ends at the first n
        // where every write of the commit passes, so every write the commit makes is tested once.
        for (int n = 1;; ++n) {
            SyncHarness h(kOffline, false);
            seedSchool(h.db());
            GradeGridModel grid(h.db(), h.sync());
            QVERIFY(grid.load());
            QVERIFY(grid.setClass(u"c1"_s));
            QSignalSpy failed(&grid, &GradeGridModel::saveFailed);
            // Installed after setClass so only the commit's writes are counted.
            failNthWrite(h.db(), n);
            const auto outcome = grid.commit(rowOf(grid, kAwa), u"12"_s);
            h.db().connection()->setFaultInjector({});
            if (outcome == GradeGridModel::Outcome::Saved) {
                // If the very first run already succeeds, the injector never reached a write, and
                // the loop tested nothing.
                QVERIFY2(n > 1, "the first write must be reachable by the injector");
                QCOMPARE(h.texts(u"SELECT score FROM grades"_s), QStringList{u"12"_s});
                break;
            }
            QCOMPARE(outcome, GradeGridModel::Outcome::Failed);
            // A failed save emits saveFailed once, with a message starting with the grid's prefix.
            QCOMPARE(failed.count(), 1);
            QVERIFY(failed.first().first().toString().startsWith(u"Erreur sauvegarde note : "_s));
            // Neither the grade nor its mutation stays behind, so the two writes succeed or fail
            // together.
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM grades"_s).toInt(), 0);
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
            // The typed mark stays in the cell so the user can try again.
            QCOMPARE(grid.data(grid.index(rowOf(grid, kAwa), GradeGridModel::MarkColumn)).toString(), u"12"_s);
        }
    }

    void examSessionIsRecordedWholeOnce()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        ExamSessionModel exam(h.db(), h.sync());
        QAbstractItemModelTester tester(&exam, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(exam.load());
        QVERIFY(exam.setClass(u"c1"_s));
        // Rows are sorted by last name then first name, which differs from the seed order.
        QCOMPARE(exam.rowCount(), 3); // Bamba Aya, Bamba Yao, Koné Awa
        // With no score typed, recordSession refuses and says so.
        QCOMPARE(exam.recordSession().message, u"⚠️ Veuillez renseigner au moins une note."_s);

        exam.setSession(u"bepc"_s);
        // Typing a score fills in the mention from mentionFor: 15.5 gives bien.
        exam.setScoreText(0, u"15,5"_s);
        QCOMPARE(exam.mentionAt(0), u"bien"_s);
        // A mention chosen by hand replaces the computed one and is what gets stored.
        exam.setMention(0, u"refuse"_s); // chosen by hand
        exam.setScoreText(2, u"9"_s);
        QCOMPARE(exam.mentionAt(2), u"ajourne"_s);

        // Counts outbox notifications for the whole session.
        QSignalSpy outbox(&h.sync(), &SyncService::outboxChanged);
        const auto done = exam.recordSession();
        QVERIFY(done.recorded);
        // One notification for the whole session, not one per result.
        QCOMPARE(outbox.count(), 1); // the frame's sync line learns of the session once
        // Row 1 was left empty, so only two results are recorded.
        QCOMPARE(done.message, u"✅ 2 résultat(s) d'examen enregistrés et prêts à synchroniser."_s);
        QCOMPARE(h.texts(u"SELECT student_id || '|' || type_examen || '|' || score || '|' || mention || '|' || date "
                         "|| '|' || is_synced FROM offline_exam_results ORDER BY rowid"_s),
                 (QStringList{u"p3|bepc|15.5|refuse|2026-12-16|0"_s, kAwa + u"|bepc|9.0|ajourne|2026-12-16|0"_s}));
        // Each result has one mutation, and its entity_id is the result's id, in the same order.
        QCOMPARE(h.texts(u"SELECT entity_id FROM offline_mutations ORDER BY id"_s),
                 h.texts(u"SELECT id FROM offline_exam_results ORDER BY rowid"_s));
        QCOMPARE(payloadOf(h, 0), (QJsonObject{{u"student_id"_s, u"p3"_s},
                                               {u"type_examen"_s, u"bepc"_s},
                                               {u"score"_s, 15.5},
                                               {u"mention"_s, u"refuse"_s},
                                               {u"date"_s, kToday}}));
        // The scores are emptied: a second click records nothing.
        QCOMPARE(exam.scoreTextAt(0), QString());
        // After a successful session, scores are cleared and mentions reset to the default, so a
        // second click has nothing to record.
        QCOMPARE(exam.mentionAt(0), u"admis"_s);
        QVERIFY(!exam.recordSession().recorded);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_exam_results"_s).toInt(), 2);

        // Newest first; rows of the same second in reverse order of insertion.
        QCOMPARE(exam.recent().size(), 2);
        QCOMPARE(exam.recent().first().value(u"eleve"_s).toString(), u"Koné Awa"_s);
        // The session code is shown with its display label.
        QCOMPARE(exam.recent().first().value(u"examen"_s).toString(), u"BEPC Officiel"_s);
        QCOMPARE(exam.recent().first().value(u"moyenne"_s).toString(), u"9.00 / 20"_s);
        QCOMPARE(exam.recent().first().value(u"mention"_s).toString(), u"Ajourné"_s);
        QCOMPARE(exam.recent().first().value(u"synchro"_s).toString(), u"⏳ En attente"_s);
        QCOMPARE(exam.recent().last().value(u"mention"_s).toString(), u"Refusé"_s);
        // Changing the class resets every entry to an empty score and "admis".
        exam.setScoreText(1, u"12"_s);
        // setClass resets every entry even when the class does not change.
        QVERIFY(exam.setClass(u"c1"_s));
        QCOMPARE(exam.scoreTextAt(1), QString());
        QCOMPARE(exam.mentionAt(1), u"admis"_s);
    }

    void examScoresOutsideTheScaleBlockTheSession_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        const QString range = u"Les notes doivent être comprises entre 0 et 20."_s;
        QTest::newRow("-1") << u"-1"_s << range;
        QTest::newRow("20.001") << u"20.001"_s << range;
        // Text that is not a number gets the same range message as an out-of-range number.
        QTest::newRow("abc") << u"abc"_s << range;
        // A third decimal is refused with its own message.
        QTest::newRow("three decimals") << u"14.555"_s << u"Les notes s'écrivent avec au plus deux décimales (ex: 14.50)."_s;
    }
    void examScoresOutsideTheScaleBlockTheSession()
    {
        QFETCH(QString, bad);
        QFETCH(QString, message);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        ExamSessionModel exam(h.db(), h.sync());
        QVERIFY(exam.load());
        QVERIFY(exam.setClass(u"c1"_s));
        exam.setScoreText(0, u"12"_s);
        exam.setScoreText(1, bad);
        // One bad row blocks the whole session, including the valid score in row 0.
        const auto refused = exam.recordSession();
        QVERIFY(!refused.recorded);
        QCOMPARE(refused.message, message);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_exam_results"_s).toInt(), 0);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        // The typed scores stay so the bad one can be corrected.
        QCOMPARE(exam.scoreTextAt(0), u"12"_s); // kept for correction
    }

    void examSessionFailureWritesNothing()
    {
        // Fail each write in turn (the third insert among them) until none fails: all or nothing.
        for (int n = 1;; ++n) {
            SyncHarness h(kOffline, false);
            seedSchool(h.db());
            ExamSessionModel exam(h.db(), h.sync());
            QVERIFY(exam.load());
            QVERIFY(exam.setClass(u"c1"_s));
            for (int row = 0; row < 3; ++row)
                exam.setScoreText(row, QString::number(10 + row));
            failNthWrite(h.db(), n);
            const auto outcome = exam.recordSession();
            h.db().connection()->setFaultInjector({});
            if (outcome.recorded) {
                // The first success comes after more than six failed runs: three result inserts
                // and three mutation inserts were each failed once.
                QVERIFY(n > 6); // three results and three entries were each failed once
                QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_exam_results"_s).toInt(), 3);
                QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 3);
                break;
            }
            // The error message starts with the database error and ends with the note that the
            // whole session was discarded.
            QVERIFY2(outcome.message.startsWith(u"Échec de l'enregistrement : panne simulée"_s),
                     qPrintable(outcome.message));
            QVERIFY(outcome.message.endsWith(u"Aucun résultat de la session n'a été enregistré."_s));
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_exam_results"_s).toInt(), 0);
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
            // On failure the typed scores stay for another try.
            QCOMPARE(exam.scoreTextAt(2), u"12"_s); // the typed scores stay for another try
        }
    }

    void councilAndLessonRules()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // Fields in order: class, date, start time, place, agenda, decision. The agenda trims to
        // four characters, which is refused.
        ClassRecords::Council council{u"c1"_s, kToday, u"16:00"_s, u"  "_s, u" abcd "_s, {}};
        QCOMPARE(ClassRecords::recordCouncil(h.db(), h.sync(), council).error(), u"L'ordre du jour est requis."_s);
        council.classId.clear();
        // With the class cleared as well, the class message comes first, so the class is checked
        // before the agenda.
        QCOMPARE(ClassRecords::recordCouncil(h.db(), h.sync(), council).error(),
                 u"Veuillez sélectionner une classe."_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_conseils_classe"_s).toInt(), 0);

        // A long agenda with quotes and a dash checks that the text is stored in full and with no
        // change other than trimming.
        const QString longAgenda = u"Bilan « trimestriel » de l'élève \"délégué\" — "_s + QString(600, u'x');
        // After trimming, a blank place is stored as an empty string, and an empty decision is
        // stored as NULL.
        council = {u"c1"_s, kToday, u"16:00"_s, u"  "_s, u" abcde "_s + longAgenda, u""_s};
        const auto id = ClassRecords::recordCouncil(h.db(), h.sync(), council);
        QVERIFY(id);
        QCOMPARE(h.texts(u"SELECT class_id || '|' || date_conseil || '|' || lieu || '|' || ordre_du_jour || '|' || "
                         "ifnull(decision_generale, 'NULL') || '|' || statut || '|' || is_synced FROM offline_conseils_classe"_s),
                 QStringList{u"c1|2026-12-16||abcde "_s + longAgenda + u"|NULL|tenu|0"_s});
        // The id returned by recordCouncil is the entity_id of the queued create mutation.
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action FROM offline_mutations"_s),
                 QStringList{u"conseil_classe|"_s + *id + u"|CREATE_CONSEIL_CLASSE"_s});
        const QJsonObject sent = payloadOf(h, 0);
        QCOMPARE(sent.value(u"heure_debut"_s).toString(), u"16:00"_s);
        QCOMPARE(sent.value(u"lieu"_s).toString(), QString());
        // The payload sends the missing decision as JSON null, like the NULL column.
        QVERIFY(sent.value(u"decision_generale"_s).isNull());
        QCOMPARE(sent.value(u"statut"_s).toString(), u"tenu"_s);
        auto councils = ClassRecords::recentCouncils(h.db());
        QVERIFY(councils);
        QCOMPARE(councils->first().value(u"classe"_s).toString(), u"6e A"_s);
        // Recent councils show the class name and the date as dd/MM/yyyy.
        QCOMPARE(councils->first().value(u"date"_s).toString(), u"16/12/2026"_s);

        // Fields in order: class, subject, date, title, content, homework, deadline. A blank title
        // is refused.
        ClassRecords::Lesson lesson{u"c1"_s, u"Mathématiques"_s, kToday, u"  "_s, u"Contenu"_s, {}, u"2026-12-23"_s};
        QCOMPARE(ClassRecords::recordLesson(h.db(), h.sync(), lesson).error(),
                 u"Classe, titre de la leçon et déroulement de séance sont requis."_s);
        lesson.title = u" Chapitre 3 "_s;
        // With no homework, the deadline is not stored and both columns are NULL, although a
        // deadline was given.
        QVERIFY(ClassRecords::recordLesson(h.db(), h.sync(), lesson));
        lesson.homework = u" Exercices 10 et 11 "_s;
        QVERIFY(ClassRecords::recordLesson(h.db(), h.sync(), lesson));
        QCOMPARE(h.texts(u"SELECT titre_lecon || '|' || ifnull(devoir_a_faire, 'NULL') || '|' || "
                         "ifnull(date_limite_devoir, 'NULL') FROM offline_cahier_texte ORDER BY rowid"_s),
                 (QStringList{u"Chapitre 3|NULL|NULL"_s, u"Chapitre 3|Exercices 10 et 11|2026-12-23"_s}));
        // Payload 0 is the council's, so the two lessons are payloads 1 and 2.
        QVERIFY(payloadOf(h, 1).value(u"date_limite_devoir"_s).isNull());
        QCOMPARE(payloadOf(h, 2).value(u"date_limite_devoir"_s).toString(), u"2026-12-23"_s);
        QCOMPARE(ClassRecords::recentLessons(h.db())->size(), 2);
    }

    void councilAndLessonFailuresLeaveNothing()
    {
        // n of 1 or 2 fails either the record insert or its mutation insert; either failure must
        // leave nothing.
        for (int n = 1; n <= 2; ++n) {
            SyncHarness h(kOffline, false);
            seedSchool(h.db());
            failNthWrite(h.db(), n);
            const auto council = ClassRecords::recordCouncil(
                h.db(), h.sync(), {u"c1"_s, kToday, u"16:00"_s, u"Salle 1"_s, u"Bilan du trimestre"_s, {}});
            // Reinstalled so the write count starts again for the lesson.
            failNthWrite(h.db(), n);
            const auto lesson = ClassRecords::recordLesson(
                h.db(), h.sync(), {u"c1"_s, u"Mathématiques"_s, kToday, u"Titre"_s, u"Contenu"_s, {}, {}});
            h.db().connection()->setFaultInjector({});
            QVERIFY(!council && council.error().contains(u"panne simulée"_s));
            QVERIFY(!lesson && lesson.error().contains(u"panne simulée"_s));
            // The sum covers both record tables and the outbox, so one query proves all three are
            // empty.
            QCOMPARE(h.scalar(u"SELECT (SELECT COUNT(*) FROM offline_conseils_classe) + (SELECT COUNT(*) FROM "
                              "offline_cahier_texte) + (SELECT COUNT(*) FROM offline_mutations)"_s)
                         .toInt(),
                     0);
        }
    }

    void movingAPupilEmptiesTheFormerSeat()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        SeatingPlanModel plan(h.db(), h.sync());
        QVERIFY(plan.load());
        QVERIFY(plan.setClass(u"c1"_s));
        // Choice 0 is the empty seat. Pupils follow in sorted order, labelled by last name and
        // initial.
        QCOMPARE(plan.seatChoices().value(0), (Choice{QString(), u"(Vide)"_s}));
        QCOMPARE(plan.seatChoices().value(3), (Choice{kAwa, u"Koné A."_s}));
        plan.place(u"0-0"_s, kAwa);
        // Placing a pupil who already has a seat moves them there, and the former seat becomes
        // empty.
        plan.place(u"2-3"_s, kAwa);
        QVERIFY(plan.save());
        QCOMPARE(h.texts(u"SELECT id || '|' || student_id || '|' || row_num || '|' || col_num || '|' || is_synced "
                         "FROM offline_class_seating"_s),
                 QStringList{u"c1-"_s + kAwa + u'|' + kAwa + u"|2|3|0"_s});
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action FROM offline_mutations"_s),
                 QStringList{u"class_seating|c1|SAVE_CLASS_SEATING"_s});
        // The payload keeps the emptied seat as an empty string next to the occupied one, so the
        // emptied seat is sent too.
        QCOMPARE(payloadOf(h, 0), (QJsonObject{{u"class_id"_s, u"c1"_s},
                                               {u"seating"_s, QJsonObject{{u"0-0"_s, u""_s}, {u"2-3"_s, kAwa}}}}));
    }

    void pulledSeatsAreKeptAndSavedAgain()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // As the pull writes them: id = class, "-", pupil; one of them off the 5 × 6 grid.
        h.exec(u"INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) VALUES "
               "('c1-p2', 'c1', 'p2', 0, 1, 1), ('c1-p3', 'c1', 'p3', 7, 0, 1)"_s);
        SeatingPlanModel plan(h.db(), h.sync());
        QVERIFY(plan.load());
        QVERIFY(plan.setClass(u"c1"_s));
        // Loaded seats are keyed "row-col", including the one outside the grid.
        QCOMPARE(plan.plan(), (QMap<QString, QString>{{u"0-1"_s, u"p2"_s}, {u"7-0"_s, u"p3"_s}}));
        // Emptying the pulled seat removes p2's row when the plan is saved.
        plan.place(u"0-1"_s, QString()); // the pulled seat emptied
        plan.place(u"4-5"_s, kAwa);
        QVERIFY(plan.save());
        QCOMPARE(h.texts(u"SELECT id || '|' || row_num || '-' || col_num || '|' || is_synced FROM offline_class_seating "
                         "ORDER BY id"_s),
                 (QStringList{u"c1-"_s + kAwa + u"|4-5|0"_s, u"c1-p3|7-0|0"_s}));
        // The payload sends the whole plan: the emptied seat, the new seat and the kept off-grid
        // seat.
        QCOMPARE(payloadOf(h, 0).value(u"seating"_s).toObject(),
                 (QJsonObject{{u"0-1"_s, u""_s}, {u"4-5"_s, kAwa}, {u"7-0"_s, u"p3"_s}}));
    }

    void failedSeatingSaveKeepsTheFormerPlan()
    {
        for (int n = 1;; ++n) {
            SyncHarness h(kOffline, false);
            seedSchool(h.db());
            h.exec(u"INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) VALUES "
                   "('c1-p2', 'c1', 'p2', 0, 1, 1)"_s);
            SeatingPlanModel plan(h.db(), h.sync());
            QVERIFY(plan.load());
            QVERIFY(plan.setClass(u"c1"_s));
            plan.place(u"1-1"_s, kAwa);
            plan.place(u"1-2"_s, u"p3"_s);
            // Counting starts after the two placements, so only the writes made by save are
            // failed.
            failNthWrite(h.db(), n);
            const auto saved = plan.save();
            h.db().connection()->setFaultInjector({});
            if (saved) {
                // Success leaves the pulled seat and the two new ones.
                QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_class_seating"_s).toInt(), 3);
                break;
            }
            QVERIFY(saved.error().startsWith(u"Échec de l'enregistrement du plan : panne simulée"_s));
            QCOMPARE(h.texts(u"SELECT id || '|' || row_num || '-' || col_num || '|' || is_synced "
                             "FROM offline_class_seating"_s),
                     QStringList{u"c1-p2|0-1|1"_s});
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        }
    }

    void classSheetFigures()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        addGrade(h, kAwa, u"MATHEMATIQUES"_s, 12, 20, u"2026-10-01"_s);
        addGrade(h, kAwa, u"ANGLAIS"_s, 8, 20, u"2026-10-02"_s);
        addGrade(h, u"p2"_s, u"MATHEMATIQUES"_s, 16, 20, u"2026-10-01"_s);
        addGrade(h, u"p9"_s, u"MATHEMATIQUES"_s, 2, 20, u"2026-10-01"_s); // another class
        h.exec(u"INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
               "('a1', $1, 'c1', 'journee', '2026-12-01', 'absent'), "
               "('a2', $1, 'c1', 'journee', '2026-12-02', 'ABSENT'), "
               "('a3', $1, 'c1', 'journee', '2026-12-03', 'JUSTIFIED'), "
               "('a4', $1, 'c1', 'journee', '2026-12-04', 'retard'), "
               "('a5', 'p2', 'c1', 'journee', '2026-12-01', 'present'), "
               "('a6', 'p9', 'c3', 'journee', '2026-12-01', 'absent')"_s,
               {kAwa});
        auto sheet = ClassSheet::read(h.db(), u"c1"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->className, u"6e A"_s);
        // The class average is the mean of all marks of its pupils, (12 + 8 + 16) / 3 = 12.
        // Averaging each pupil's mean first would give (10 + 16) / 2 = 13.
        QCOMPARE(sheet->classAverageText(), u"12.00 / 20"_s); // (12 + 8 + 16) / 3, not (10 + 16) / 2
        // Three of kAwa's four attendance records are counted, whatever the case of the status
        // text. The present record and p9's record in class c3 are not counted.
        QCOMPARE(sheet->absences, 3);
        // Total fees add the registration fee and the yearly fee: 50 000 + 300 000.
        QCOMPARE(sheet->totalFees(), 350000.0);
        QStringList pupils;
        for (const ClassSheet::Pupil& p : sheet->pupils)
            pupils.append(p.lastName + u'|' + ClassSheet::pupilAverageText(p) + u'|' + QString::number(p.absences));
        // Pupils are listed in sorted order; a pupil without marks shows "-" as average.
        QCOMPARE(pupils, (QStringList{u"Bamba|-|0"_s, u"Bamba|16.00 / 20|0"_s, u"Koné|10.00 / 20|3"_s}));

        auto empty = ClassSheet::read(h.db(), u"c2"_s);
        QVERIFY(empty);
        // A class with no pupils has no marks, so its average shows "N/A".
        QCOMPARE(empty->classAverageText(), u"N/A"_s);
        QVERIFY(empty->pupils.isEmpty());
        auto unknown = ClassSheet::read(h.db(), u"nope"_s);
        // An unknown class id still returns a sheet, with a default class name.
        QCOMPARE(unknown->className, u"Classe"_s);
    }

    void signInSheetLines()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        auto pupils = LocalChoices::pupilsOfClass(h.db(), u"c1"_s);
        QVERIFY(pupils);
        // The class data is c3's, with an empty school year, and the pupils are c1's. The first
        // date is the date printed on the sheet; the second is used to derive the school year.
        const SignInSheet sheet = SignInSheet::build({u"c3"_s, u"4e C"_s, u""_s, 0, 0}, *pupils, SignInSheet::defaultTitle(),
                                                     QDate(2026, 12, 18), QDate(2026, 12, 16));
        QCOMPARE(sheet.school, u"KORVANE — ÉTABLISSEMENT SCOLAIRE"_s);
        // The empty year falls back to the year derived from the second date.
        QCOMPARE(sheet.classLine, u"Classe : 4e C | Année scolaire : 2026-2027"_s);
        QCOMPARE(sheet.dateLine, u"Date : 18/12/2026"_s);
        QCOMPARE(sheet.countLine, u"Effectif : 3 élèves"_s);
        QCOMPARE(sheet.lines.last().number, 3);
        QCOMPARE(sheet.lines.last().name, u"KONÉ AWA"_s);
        // The sign-in sheet uses six-character school numbers, where the report card uses eight.
        QCOMPARE(sheet.lines.last().schoolNumber, u"MAT-A1B2C3"_s);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(PedagogyCoreTest)
#include "tst_pedagogy_core.moc"
