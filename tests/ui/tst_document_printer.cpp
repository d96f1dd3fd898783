/*
 * Prints whole documents to PDF and checks the files from outside: pdfinfo gives the page count
 * and page size, and the PrintedPdf helpers give each page's text and the first page's QR content.
 * Each test builds its document with ledger, so every test prints the same titled table with a
 * three-column header, a right-aligned amount column and a totals row, and only the row count
 * changes. The test case loads the theme fonts and installs a manual clock before any print, so
 * every footer carries the same printing time. The clock is removed again when the test case ends.
 */
#include "support/PrintedPdf.h"

#include "host/platform/Clock.h"
#include "host/platform/Printer.h"
#include "ui/DocumentPrinter.h"
#include "ui/PrintDocument.h"
#include "ui/Theme.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
using PrintedPdf::pageText;

// Returns pdfinfo's standard output for the file. If the tool cannot start or does not finish
// within 30 seconds, the text is empty or cut short, and the parsers below then give empty
// captures.
QString pdfInfo(const QString& pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// "595x842" for A4 portrait, in whole points.
QString pageSize(const QString& pdf)
{
    // Only the integer part of each side is captured, so a size such as 612.5 x 792 gives 612x792.
    static const QRegularExpression size(QStringLiteral("Page size:\\s+(\\d+)(?:\\.\\d+)? x (\\d+)"));
    const auto match = size.match(pdfInfo(pdf));
    // With no match both captures are empty and the result is just "x", which fails any size
    // comparison.
    return match.captured(1) + QLatin1Char('x') + match.captured(2);
}

int pageCount(const QString& pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // An empty capture converts to 0, so a missing or failed pdfinfo run reads as a zero-page
    // file.
    return pages.match(pdfInfo(pdf)).captured(1).toInt();
}

// Row i gets the code L plus i padded to three digits, the name "Élève i" and i × 100 FCFA; for
// example, row 7 gives L007, "Élève 7" and "700 FCFA". The padding keeps the codes distinct and
// equally long up to 999 rows.
PrintDocument ledger(int rows)
{
    PrintDocument document;
    document.schoolName = QStringLiteral("Lycée Les Palmiers");
    document.title = QStringLiteral("Grand livre");
    document.heading(QStringLiteral("Décembre 2026"));
    PrintTable table;
    table.headers = {QStringLiteral("N°"), QStringLiteral("Élève"), QStringLiteral("Montant")};
    table.rightAligned = {2};
    table.widths = {1, 4, 2};
    for (int i = 1; i <= rows; ++i)
        table.rows.append({QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Élève %1").arg(i),
                           QStringLiteral("%1 FCFA").arg(i * 100)});
    // The totals text is fixed and is not computed from the rows; the tests only look for it next
    // to "Total" on the last page.
    table.totals = {QString(), QStringLiteral("Total"), QStringLiteral("726 000 FCFA")};
    document.table(table);
    return document;
}
} // namespace

// Whole documents printed to PDF and read back with poppler's tools.
class DocumentPrinterTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::loadFonts();
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanupTestCase() { Clock::install(nullptr); }

    // With 120 rows the table runs over three portrait A4 pages. The school name and title are
    // checked on page one, and their absence is checked on page two.
    void aLongTableContinuesWithItsHeaderOnEveryPage()
    {
        QTemporaryDir dir;
        PdfPrinter printer(dir.path());
        QVERIFY(printer.printDocument(ledger(120), QStringLiteral("grand-livre")));
        const QString pdf = printer.printedFiles.value(0);
        QCOMPARE(pageCount(pdf), 3);
        QCOMPARE(pageSize(pdf), QStringLiteral("595x842"));
        QString all;
        for (int page = 1; page <= 3; ++page) {
            const QString text = pageText(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("Page %1 / 3").arg(page)), qPrintable(text.right(200)));
            QVERIFY(text.contains(QStringLiteral("Imprimé le 14/12/2026 à 09:30")));
            // The header row opens the table on every page.
            QVERIFY2(QRegularExpression(QStringLiteral("N°\\s+Élève\\s+Montant")).match(text).hasMatch(),
                     qPrintable(QStringLiteral("page %1").arg(page)));
            all += text;
        }
        QVERIFY(pageText(pdf, 1).contains(QStringLiteral("Lycée Les Palmiers")));
        QVERIFY(pageText(pdf, 1).contains(QStringLiteral("Grand livre")));
        QVERIFY(!pageText(pdf, 2).contains(QStringLiteral("Grand livre")));
        // Every row exactly once, the totals at the end.
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(all.count(QStringLiteral("L%1 ").arg(i, 3, 10, QLatin1Char('0'))), 1);
        QVERIFY(QRegularExpression(QStringLiteral("Total\\s+726 000 FCFA")).match(pageText(pdf, 3)).hasMatch());
    }

    // A job stepped with no time to spare goes 32 rows at a time, counting then painting, and prints
    // the same pages as the whole print; rows formatted on demand print as given rows do.
    void aJobPrintsASliceAtATime()
    {
        QTemporaryDir dir;
        PrintDocument document = ledger(120);
        PrintTable& table = document.blocks.last().table;
        const QList<QStringList> rows = table.rows;
        // Clearing rows and setting lazyCount makes the table fetch every row through lazyRow, so
        // formatted counts how often the job asks for a row.
        table.rows.clear();
        table.lazyCount = rows.size();
        int formatted = 0;
        table.lazyRow = [rows, &formatted](qsizetype row) {
            ++formatted;
            return rows.at(row);
        };
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("tranches.pdf"));
        printer.setOutputFileName(pdf);
        DocumentPrinter::Job job(document, printer, Clock::nowLocal());
        // 240 work units for 120 rows: each row is counted once and painted once.
        QCOMPARE(job.total(), qsizetype(240));
        QList<qsizetype> steps;
        // A zero budget makes each step stop after one slice. step returns true only once the job
        // is finished, so the loop records done() after every unfinished step.
        while (!job.step(std::chrono::milliseconds(0)))
            steps << job.done();
        QCOMPARE(steps.first(), qsizetype(32));
        // 240 units at 32 per slice need 8 steps. The last of these returns true and is not
        // recorded, so at least 7 entries are expected.
        QVERIFY2(steps.size() >= 7, qPrintable(QString::number(steps.size())));
        QCOMPARE(job.done(), qsizetype(240));
        QCOMPARE(job.pages(), 3);
        // At least 120 rather than exactly 120, because a row may be formatted in both the
        // counting pass and the painting pass.
        QVERIFY(formatted >= 120);
        QCOMPARE(pageCount(pdf), 3);
        QString all;
        for (int page = 1; page <= 3; ++page)
            all += pageText(pdf, page);
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(all.count(QStringLiteral("L%1 ").arg(i, 3, 10, QLatin1Char('0'))), 1);
        QVERIFY(pageText(pdf, 3).contains(QStringLiteral("Page 3 / 3")));
    }

    void landscapeAndAShortDocumentOnOnePage()
    {
        QTemporaryDir dir;
        PdfPrinter printer(dir.path());
        PrintDocument document = ledger(5);
        document.orientation = PrintDocument::Orientation::Landscape;
        QVERIFY(printer.printDocument(document, QStringLiteral("court")));
        const QString pdf = printer.printedFiles.value(0);
        QCOMPARE(pageCount(pdf), 1);
        // Landscape swaps the two A4 sides, so the size reads 842x595 instead of 595x842.
        QCOMPARE(pageSize(pdf), QStringLiteral("842x595"));
        QVERIFY(pageText(pdf, 1).contains(QStringLiteral("Page 1 / 1")));
    }

    void theVerificationCodeDecodesToItsAddress()
    {
        QTemporaryDir dir;
        PdfPrinter printer(dir.path());
        PrintDocument document = ledger(3);
        const QString address = QStringLiteral("http://127.0.0.1:8765/v/recu/128/3f2a9c41b7e0d5aa");
        document.verificationAddress = address;
        QVERIFY(printer.printDocument(document, QStringLiteral("recu-128")));
        // The QR code read from page one must decode to exactly the string set as
        // verificationAddress.
        QCOMPARE(PrintedPdf::firstPageQrText(printer.printedFiles.value(0)), address);
    }
};

QTEST_MAIN(DocumentPrinterTest)
#include "tst_document_printer.moc"
