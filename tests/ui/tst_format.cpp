#include "ui/Format.h"

#include <QTest>
#include <QTimeZone>

namespace {
const QString nnbsp(QChar(0x202F));
}

class FormatTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void francs_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouped with a narrow no-break space") << QVariant(12500.4) << "12" + nnbsp + "500 F";
        QTest::newRow("missing value is zero") << QVariant() << "0 F";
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
        QVERIFY(Format::formatFrancs(-15000).endsWith("15" + nnbsp + "000 F"));
        QVERIFY(Format::formatFrancs(-15000).startsWith("-"));
    }

    void amountWithoutRounding_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole amount, grouped") << QVariant(1250000) << "1" + nnbsp + "250" + nnbsp + "000";
        QTest::newRow("half kept, decimal comma") << QVariant(1500.5) << "1" + nnbsp + "500,5";
        QTest::newRow("three decimals at most") << QVariant(2.12349) << "2,123";
        QTest::newRow("trailing zeros dropped") << QVariant(10.100) << "10,1";
        QTest::newRow("missing value is zero") << QVariant() << "0";
        QTest::newRow("negative gap") << QVariant(-150000) << "-150" + nnbsp + "000";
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
        QCOMPARE(Format::shortDate("2026-12-05"), QStringLiteral("05/12/2026"));
        QCOMPARE(Format::shortDate("2026-12-05 10:11:12"), QStringLiteral("05/12/2026"));
        QCOMPARE(Format::shortDate("bientôt"), QStringLiteral("bientôt"));
        QCOMPARE(Format::longDate(QDate(2026, 12, 15)), QString::fromUtf8("mardi 15 décembre 2026"));
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
