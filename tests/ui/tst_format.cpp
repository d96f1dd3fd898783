/*
 * Table-driven checks of the interface's text helpers. They cover FoldedSearch matching over one
 * or two fields per item, Format's French labels, plurals and school numbers, the ordering of
 * class names by level rank, and Amount's parsing of typed sums with its refusal messages. The
 * rest covers the formatting of francs, grouped amounts, snapshot timestamps and dates. Each _data
 * slot fills a table, and QtTest runs the slot of the same name once per row. Formatted output
 * groups digits with the narrow no-break space held in nnbsp, while typed input is also accepted
 * with ordinary or no-break spaces.
 */
#include "ui/Amount.h"
#include "ui/Format.h"
#include "ui/FoldedSearch.h"

#include <QTest>
#include <QTimeZone>

namespace {
// U+202F, the narrow no-break space between digit groups. The expected strings are built by
// joining digits with it.
const QString nnbsp(QChar(0x202F));
}

class FormatTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Items found by any field, ignoring case and accents' case, in the order added, each once; a text
    // never matches across two fields; the limit stops the scan.
    void foldedSearchFindsItemsInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QList<qsizetype>>("items");
        // "12" matches item 0 through its number 1203 and item 2 through its name "koné12 Ali",
        // but matches no other item.
        QTest::newRow("number") << QStringLiteral("12") << qsizetype(-1) << QList<qsizetype>{0, 2};
        // The upper-case query matches "Koné Awa" and "koné12 Ali" alike, so case is ignored.
        QTest::newRow("name, any case") << QStringLiteral("KONÉ") << qsizetype(-1) << QList<qsizetype>{1, 2};
        // The lower-case "émile" finds "ÉMILE Traoré", so accented capitals fold to the same
        // letters.
        QTest::newRow("accented capital") << QStringLiteral("émile") << qsizetype(-1) << QList<qsizetype>{3};
        // A match here would need item 0's number and name read as one text; since fields are
        // searched separately, nothing matches.
        QTest::newRow("not across fields") << QStringLiteral("1203 b") << qsizetype(-1) << QList<qsizetype>{};
        // Items 0 to 3 all contain an "a" in some case, but the limit of 2 stops the scan after
        // items 0 and 1.
        QTest::newRow("limit") << QStringLiteral("a") << qsizetype(2) << QList<qsizetype>{0, 1};
        QTest::newRow("nothing typed") << QString() << qsizetype(-1) << QList<qsizetype>{};
        // Item 4 was added with a single field, "Zz", and the folded query "zz" still finds it.
        QTest::newRow("last item") << QStringLiteral("zz") << qsizetype(-1) << QList<qsizetype>{4};
    }
    void foldedSearchFindsItemsInOrder()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QList<qsizetype>, items);
        FoldedSearch search;
        search.reserve(5, 16);
        search.add(QStringLiteral("1203"), QStringLiteral("Bamba Yao"));
        search.add(QStringLiteral("88"), QStringLiteral("Koné Awa"));
        search.add(QStringLiteral("7"), QStringLiteral("koné12 Ali"));
        search.add(QStringLiteral("9"), QStringLiteral("ÉMILE Traoré"));
        search.add(QStringLiteral("Zz"));
        // All five items are added, then finish is called, before size or find is used.
        search.finish();
        QCOMPARE(search.size(), qsizetype(5));
        QCOMPARE(search.find(text, limit), items);
    }

    // Only counts above one take the plural s: 0 and 1 keep "retard", while 3 gives "retards".
    void frenchWordsForCodesAndCounts()
    {
        QCOMPARE(Format::count(0, "retard"), QString("0 retard"));
        QCOMPARE(Format::count(1, "retard"), QString("1 retard"));
        QCOMPARE(Format::count(3, "retard"), QString("3 retards"));
        QCOMPARE(Format::paymentMethodLabel("ESPECES"), QString::fromUtf8("Espèces"));
        QCOMPARE(Format::paymentMethodLabel("MOBILE_MONEY"), QString("Mobile Money"));
        QCOMPARE(Format::paymentMethodLabel("CHEQUE"), QString::fromUtf8("Chèque"));
        QCOMPARE(Format::syncStatusLabel("PENDING"), QString("En attente"));
        QCOMPARE(Format::syncStatusLabel("SYNCED"), QString::fromUtf8("Synchronisé"));
        QCOMPARE(Format::syncStatusLabel("FAILED"), QString::fromUtf8("Refusé"));
        QCOMPARE(Format::searchTypeLabel("student"), QString::fromUtf8("Élève"));
        QCOMPARE(Format::searchTypeLabel("staff"), QString("Personnel"));
        QCOMPARE(Format::searchTypeLabel("teacher"), QString("Enseignant"));
        QCOMPARE(Format::searchTypeLabel("bus"), QString("Bus"));
        // As this case shows, the school number is MAT- followed by the first six characters of
        // the identifier in upper case.
        QCOMPARE(Format::schoolNumber("3f2a9c41-b7e0"), QString("MAT-3F2A9C"));
    }

    void classesInTheSchoolsOrder()
    {
        QStringList names{"Tle D", "2nde C", "3e B", "6e B", "1ère D", "Terminale A", "5ème A", "6e A", "4e",
                          "Troisième C", "Classe passerelle", "Seconde A"};
        // A stable sort by level rank, then by text within a rank. Spelled-out and abbreviated
        // forms share a rank (3e B and Troisième C, Terminale A and Tle D). A name with no
        // recognisable level ranks after all the others.
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            const int ra = Format::classLevelRank(a);
            const int rb = Format::classLevelRank(b);
            return ra != rb ? ra < rb : a < b;
        });
        QCOMPARE(names, (QStringList{"6e A", "6e B", "5ème A", "4e", "3e B", "Troisième C", "2nde C", "Seconde A",
                                     "1ère D", "Terminale A", "Tle D", "Classe passerelle"}));
    }

    void typedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("amount"); // 0: refused
        QTest::addColumn<QString>("message");
        const QString whole = QString::fromUtf8("Saisissez un montant entier de 1 FCFA ou plus.");
        const QString tooLarge = QString::fromUtf8("Montant trop élevé.");
        QTest::newRow("digits") << "15000" << qint64(15000) << QString();
        QTest::newRow("grouped with a space, as people type it") << "15 000" << qint64(15000) << QString();
        QTest::newRow("grouped with a no-break space") << QString::fromUtf8("1\u00A0500") << qint64(1500) << QString();
        QTest::newRow("grouped as the forms show it") << "1" + nnbsp + "500" + nnbsp + "000" << qint64(1500000)
                                                      << QString();
        QTest::newRow("spaces around") << "  750 " << qint64(750) << QString();
        // The maximum is inclusive: exactly 100 000 000 is accepted, and one franc more gives the
        // too-large message.
        QTest::newRow("the maximum, 100 000 000") << "100 000 000" << qint64(100000000) << QString();
        QTest::newRow("one franc above the maximum") << "100000001" << qint64(0) << tooLarge;
        QTest::newRow("a thousand billion") << "1 000 000 000 000" << qint64(0) << tooLarge;
        // Forty nines overflow qint64, yet the result is still the too-large message rather than
        // the format message.
        QTest::newRow("more digits than any number holds") << QString(40, QLatin1Char('9')) << qint64(0) << tooLarge;
        QTest::newRow("fractional 1500.5") << "1500.5" << qint64(0) << whole;
        QTest::newRow("decimal comma") << "1500,5" << qint64(0) << whole;
        // Every group after the first must have exactly three digits, so "1 5000" is refused like
        // any other malformed entry.
        QTest::newRow("badly grouped 1 5000") << "1 5000" << qint64(0) << whole;
        QTest::newRow("two spaces in a row") << "15  000" << qint64(0) << whole;
        // Zero, negatives, exponents and blank input all get the same message, which asks for a
        // whole amount of at least 1 FCFA.
        QTest::newRow("zero") << "0" << qint64(0) << whole;
        QTest::newRow("negative") << "-200" << qint64(0) << whole;
        QTest::newRow("exponent") << "1e3" << qint64(0) << whole;
        QTest::newRow("nothing") << "   " << qint64(0) << whole;
    }

    void typedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, amount);
        QFETCH(QString, message);
        // The result converts to bool for success. It is dereferenced for the amount, or passed
        // through error() to problemMessage for the text shown to the user.
        const auto parsed = Amount::parse(typed);
        if (amount > 0) {
            QVERIFY(parsed);
            QCOMPARE(*parsed, amount);
        } else {
            QVERIFY(!parsed);
            QCOMPARE(Amount::problemMessage(parsed.error()), message);
        }
    }

    void francs_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // 12500.4 rounds to 12 500, and the digits are grouped with the narrow no-break space
        // before " F".
        QTest::newRow("grouped with a narrow no-break space") << QVariant(12500.4) << "12" + nnbsp + "500 F";
        QTest::newRow("missing value is zero") << QVariant() << "0 F";
        // 1500.5 gives 1 501, so a half is rounded away from zero rather than to even.
        QTest::newRow("half rounds up") << QVariant(1500.5) << "1" + nnbsp + "501 F";
        QTest::newRow("millions") << QVariant(2350000) << "2" + nnbsp + "350" + nnbsp + "000 F";
        QTest::newRow("number as text") << QVariant("75000") << "75" + nnbsp + "000 F";
        QTest::newRow("not a number counts as zero") << QVariant("abc") << "0 F";
        QTest::newRow("small amount") << QVariant(950) << "950 F";
    }

    void francs()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(Format::formatFrancs(value), expected);
    }

    void fcfaAndNegative()
    {
        QCOMPARE(Format::formatFcfa(45000), "45" + nnbsp + "000 FCFA");
        // For negatives only the leading minus and the grouped digits are checked, so whatever
        // lies between them is left open.
        QVERIFY(Format::formatFrancs(-15000).endsWith("15" + nnbsp + "000 F"));
        QVERIFY(Format::formatFrancs(-15000).startsWith("-"));
    }

    void amountWithoutRounding_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole amount, grouped") << QVariant(1250000) << "1" + nnbsp + "250" + nnbsp + "000";
        // Unlike formatFrancs, groupedAmount keeps the fraction, writing it after a decimal comma:
        // 1500.5 stays "1 500,5".
        QTest::newRow("half kept, decimal comma") << QVariant(1500.5) << "1" + nnbsp + "500,5";
        // 2.12349 is shown with three decimals, "2,123", and 10.100 with only the digits that are
        // not zero.
        QTest::newRow("three decimals at most") << QVariant(2.12349) << "2,123";
        QTest::newRow("trailing zeros dropped") << QVariant(10.100) << "10,1";
        QTest::newRow("missing value is zero") << QVariant() << "0";
        QTest::newRow("negative gap") << QVariant(-150000) << "-150" + nnbsp + "000";
        // -0.0001 comes to zero at three decimals and is shown as "0" with no minus sign.
        QTest::newRow("tiny negative is zero") << QVariant(-0.0001) << "0";
    }

    void amountWithoutRounding()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(Format::groupedAmount(value), expected);
    }

    void snapshotTime_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no timestamp") << "" << "";
        QTest::newRow("not a date is shown unchanged") << "hier soir" << "hier soir";
        // Tests run in Africa/Abidjan (UTC+0).
        QTest::newRow("UTC with milliseconds") << "2026-12-15T14:05:09.123Z" << QString::fromUtf8("15 déc. 14:05");
        // The day has no leading zero while the hour keeps two digits, and the month is an
        // abbreviated French name.
        QTest::newRow("morning, two-digit hour") << "2026-03-02T08:07:00Z" << QString::fromUtf8("2 mars 08:07");
    }

    void snapshotTime()
    {
        QFETCH(QString, timestamp);
        QFETCH(QString, expected);
        QCOMPARE(Format::formatSnapshotTime(timestamp), expected);
    }

    void dates()
    {
        // shortDate turns a year-month-day date into day/month/year and drops any time part. Text
        // that is not a date is returned unchanged.
        QCOMPARE(Format::shortDate("2026-12-05"), QStringLiteral("05/12/2026"));
        QCOMPARE(Format::shortDate("2026-12-05 10:11:12"), QStringLiteral("05/12/2026"));
        QCOMPARE(Format::shortDate("bientôt"), QStringLiteral("bientôt"));
        // longDate writes the weekday, the day, the month and the year in full, in French and in
        // lower case.
        QCOMPARE(Format::longDate(QDate(2026, 12, 15)), QString::fromUtf8("mardi 15 décembre 2026"));
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
