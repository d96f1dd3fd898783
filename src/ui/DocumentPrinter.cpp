/*
 * Prints a PrintDocument in two passes over the same layout routine. First a Layout without a
 * painter walks every block to count the pages and measure each table row's height. Then a Layout
 * with an open QPainter walks them again to draw, reusing those heights and knowing the page total
 * for the footers. Cursor records where a pass stopped so layOut can resume, and Job::State keeps
 * the cursor, the current Layout, the painter and the progress counters between step() calls. The
 * painter is begun only once counting has ended, and is ended when drawing finishes or when the
 * Job is destroyed.
 */
#include "ui/DocumentPrinter.h"

#include "ui/QrCode.h"
#include "ui/Theme.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <optional>

namespace {
// Millimetres, turned into device units by mm(); marginMm insets the page on all sides and
// footerMm is kept free above the bottom margin for the footer.
constexpr double marginMm = 15.0;
constexpr double footerMm = 10.0;
constexpr double cellPadMm = 0.8;

// One pass over the document: with a painter it draws, without one it only counts the pages.
class Layout final
{
public:
    // totalPages is only used in the footer text, so the counting pass passes 0 and the drawing
    // pass passes the counted total.
    Layout(QPagedPaintDevice& device, QPainter* painter, int totalPages, const QDateTime& printedAt)
        : m_device(device), m_painter(painter), m_total(totalPages), m_printedAt(printedAt)
    {
        // Device units per millimetre from the vertical logical dpi: at 1200 dpi one millimetre is
        // 1200 / 25.4 ≈ 47.24 units.
        const double dpi = device.logicalDpiY();
        m_mm = dpi / 25.4;
        m_page = QRectF(0, 0, device.width(), device.height()).adjusted(mm(marginMm), mm(marginMm), -mm(marginMm),
                                                                      -mm(marginMm));
        // Content never goes below this line, so rows stay clear of the 5 mm footer band drawn at
        // the margin's bottom.
        m_bottom = m_page.bottom() - mm(footerMm);
        m_y = m_page.top();
        m_text = QFont(QString::fromLatin1(Theme::textFamily));
        m_text.setPointSizeF(9);
        m_bold = m_text;
        m_bold.setBold(true);
        m_heading = QFont(QString::fromLatin1(Theme::displayFamily));
        m_heading.setPointSizeF(12);
        m_heading.setBold(true);
        m_title = m_heading;
        m_title.setPointSizeF(16);
        m_small = m_text;
        m_small.setPointSizeF(8);
    }

    double mm(double value) const { return value * m_mm; }
    int page() const { return m_page_number; }

    // The logo square sits on the left, the QR square on the right when there is a verification
    // address, and the name and title wrap in between.
    void documentHeader(const PrintDocument& document)
    {
        const double logo = mm(14);
        const double code = document.verificationAddress.isEmpty() ? 0 : mm(26);
        const double left = m_page.left() + logo + mm(4);
        // For example, without an address textWidth is the page width less 18 mm (logo and gap);
        // with one it is less 48 mm (logo, code and two gaps).
        const double textWidth = m_page.width() - logo - mm(4) - code - (code > 0 ? mm(4) : 0);
        if (m_painter) {
            // A missing logo is simply not drawn; its square is still reserved, so both passes
            // place the text identically.
            const QImage image(QStringLiteral(":/logo.png"));
            if (!image.isNull())
                m_painter->drawImage(QRectF(m_page.left(), m_y, logo, logo), image);
        }
        double y = m_y;
        y += text(document.schoolName, m_bold, QRectF(left, y, textWidth, 0), Qt::AlignLeft);
        y += mm(1);
        y += text(document.title, m_title, QRectF(left, y, textWidth, 0), Qt::AlignLeft);
        // The code is only painted on the drawing pass; the counting pass just reserves its height
        // below.
        if (code > 0 && m_painter) {
            const QrCode qr = QrCode::encode(document.verificationAddress);
            qr.paint(*m_painter, QRectF(m_page.right() - code, m_y, code, code));
        }
        // The cursor moves below the tallest of the text column, the logo and the code, then
        // leaves a 6 mm gap.
        m_y = std::max({y, m_y + logo, m_y + code}) + mm(6);
    }

    void heading(const QString& value)
    {
        const double height = measure(value, m_heading, m_page.width());
        // Asking for 8 mm beyond the heading moves it to the next page unless some following
        // content fits under it.
        ensure(height + mm(8)); // a heading never ends a page alone
        m_y += mm(2);
        m_y += text(value, m_heading, QRectF(m_page.left(), m_y, m_page.width(), 0), Qt::AlignLeft) + mm(2);
    }

    void paragraph(const QString& value)
    {
        const double height = measure(value, m_text, m_page.width());
        ensure(height);
        m_y += text(value, m_text, QRectF(m_page.left(), m_y, m_page.width(), 0), Qt::AlignLeft) + mm(2);
    }

    void pairs(const QList<QPair<QString, QString>>& lines)
    {
        // Labels take the left 35% of the width and values the rest; each line is as tall as its
        // taller wrapped side.
        const double labelWidth = m_page.width() * 0.35;
        for (const auto& [label, value] : lines) {
            const double height = std::max(measure(label, m_text, labelWidth),
                                           measure(value, m_bold, m_page.width() - labelWidth));
            ensure(height);
            text(label, m_text, QRectF(m_page.left(), m_y, labelWidth, 0), Qt::AlignLeft);
            text(value, m_bold, QRectF(m_page.left() + labelWidth, m_y, m_page.width() - labelWidth, 0), Qt::AlignLeft);
            m_y += height + mm(1);
        }
        m_y += mm(2);
    }

    // A table is laid out row by row (tableRow), so that a long one can be laid out a slice at a time.
    void tableStart(const PrintTable& table)
    {
        // Clearing the widths lets tableRow and tableEnd skip a table without headers entirely,
        // including the m_tableIndex increment.
        m_widths.clear();
        const int columns = int(table.headers.size());
        if (columns == 0)
            return;
        double sum = 0;
        // A column without a width weighs 1.0: widths {2} for three headers give weights 2, 1, 1
        // over a sum of 4, so half, a quarter and a quarter of the page.
        for (int c = 0; c < columns; ++c)
            sum += table.widths.value(c, 1.0);
        for (int c = 0; c < columns; ++c)
            m_widths.append(m_page.width() * table.widths.value(c, 1.0) / sum);
        m_headerHeight = rowHeight(table.headers, m_widths, m_bold);
        // The header is kept on the same page as the first row; heightOf here also records row 0's
        // height, which tableRow(0) then finds.
        ensure(m_headerHeight + (table.rowCount() == 0 ? 0 : heightOf(table.row(0), 0)));
        tableHeader(table);
    }

    void tableRow(const PrintTable& table, qsizetype index)
    {
        if (m_widths.isEmpty())
            return;
        const QStringList cells = table.row(index);
        const double height = heightOf(cells, index);
        // A row that does not fit goes to a new page, where the header is drawn again before it.
        if (m_y + height > m_bottom) {
            newPage();
            tableHeader(table); // the table continues with its header repeated
        }
        row(cells, m_widths, m_text, table.rightAligned, height, false);
    }

    void tableEnd(const PrintTable& table)
    {
        if (m_widths.isEmpty())
            return;
        if (!table.totals.isEmpty()) {
            // The totals row is bold and shaded, and moves to a new page with a repeated header
            // when it does not fit.
            const double height = rowHeight(table.totals, m_widths, m_bold);
            if (m_y + height > m_bottom) {
                newPage();
                tableHeader(table);
            }
            row(table.totals, m_widths, m_bold, table.rightAligned, height, true);
        }
        m_y += mm(4);
        // Row heights are stored per table in this order, and both passes see the same tables, so
        // the indexes match.
        ++m_tableIndex;
    }

    // The drawing pass takes the row heights the counting pass measured (same device, same fonts).
    void reuseHeights(QList<QList<double>> heights) { m_heights = std::move(heights); }
    // Moves the measured heights out, leaving this Layout's list empty.
    QList<QList<double>> takeHeights() { return std::move(m_heights); }

    // The last page gets its footer here, since newPage only writes it for pages it leaves.
    void finish() { footer(); }

private:
    double measure(const QString& value, const QFont& font, double width) const
    {
        // Metrics are taken on the device itself, so measured heights match what the painter will
        // draw at that resolution.
        const QFontMetricsF metrics(font, &m_device);
        // A 1e6-unit tall box leaves only the width to constrain the wrapping, so the height is
        // that of the fully wrapped text.
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, value).height();
    }

    // Draws (when painting) wrapped text from the rectangle's top; its height.
    double text(const QString& value, const QFont& font, const QRectF& at, Qt::Alignment align)
    {
        // The height is returned on both passes, so the counting pass advances m_y exactly as
        // drawing will.
        const double height = measure(value, font, at.width());
        if (m_painter) {
            m_painter->setFont(font);
            m_painter->setPen(Theme::Color::inkDark);
            m_painter->drawText(QRectF(at.left(), at.top(), at.width(), height), int(align) | Qt::TextWordWrap, value);
        }
        return height;
    }

    void tableHeader(const PrintTable& table)
    {
        row(table.headers, m_widths, m_bold, table.rightAligned, m_headerHeight, true);
    }

    double heightOf(const QStringList& cells, qsizetype index)
    {
        // A height measured by the counting pass is reused when this table and row are in the
        // list.
        if (m_tableIndex < m_heights.size() && index < m_heights.at(m_tableIndex).size())
            return m_heights.at(m_tableIndex).at(index);
        const double height = rowHeight(cells, m_widths, m_text);
        while (m_heights.size() <= m_tableIndex)
            m_heights.append(QList<double>());
        // Only appended when the row is the next one expected, so each list stays indexed by row
        // number.
        if (m_heights[m_tableIndex].size() == index)
            m_heights[m_tableIndex].append(height);
        return height;
    }

    double rowHeight(const QStringList& cells, const QList<double>& widths, const QFont& font) const
    {
        double height = 0;
        for (int c = 0; c < widths.size(); ++c)
            height = std::max(height, measure(cells.value(c), font, widths.at(c) - 2 * mm(cellPadMm)));
        return height + 2 * mm(cellPadMm);
    }

    void row(const QStringList& cells, const QList<double>& widths, const QFont& font, const QList<int>& right,
             double height, bool shaded)
    {
        if (m_painter) {
            double x = m_page.left();
            if (shaded)
                m_painter->fillRect(QRectF(x, m_y, m_page.width(), height), Theme::Color::paper3);
            // A 0.2 mm rule under each row; shaded rows (headers, totals) get a paper fill first.
            m_painter->setPen(QPen(Theme::Color::paper4, mm(0.2)));
            m_painter->drawLine(QPointF(x, m_y + height), QPointF(m_page.right(), m_y + height));
            for (int c = 0; c < widths.size(); ++c) {
                const QRectF cell(x + mm(cellPadMm), m_y + mm(cellPadMm), widths.at(c) - 2 * mm(cellPadMm),
                                  height - 2 * mm(cellPadMm));
                m_painter->setFont(font);
                m_painter->setPen(Theme::Color::inkDark);
                m_painter->drawText(cell, int(right.contains(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap,
                                    cells.value(c));
                x += widths.at(c);
            }
        }
        // The cursor advances on both passes, drawing or not.
        m_y += height;
    }

    void ensure(double height)
    {
        // No break when already at the page top, so a block taller than a page starts there
        // instead of forcing empty pages.
        if (m_y + height > m_bottom && m_y > m_page.top())
            newPage();
    }

    void newPage()
    {
        // The footer goes on the page being left, before the device moves on.
        footer();
        if (m_painter)
            m_device.newPage();
        // Pages are counted on both passes, so the counting pass's final page() is the total the
        // drawing pass prints.
        ++m_page_number;
        m_y = m_page.top();
    }

    void footer()
    {
        // Footers are drawn only while painting: print date on the left, "Page n / N" on the right
        // of the same band.
        if (!m_painter)
            return;
        const QRectF band(m_page.left(), m_page.bottom() - mm(5), m_page.width(), mm(5));
        m_painter->setFont(m_small);
        m_painter->setPen(Theme::Color::inkSecondary);
        m_painter->drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Imprimé le %1").arg(m_printedAt.toString(QStringLiteral("dd/MM/yyyy à HH:mm"))));
        m_painter->drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                            QStringLiteral("Page %1 / %2").arg(m_page_number).arg(m_total));
    }

    QPagedPaintDevice& m_device;
    QPainter* m_painter;
    int m_total;
    QDateTime m_printedAt;
    double m_mm = 1;
    QRectF m_page;
    double m_bottom = 0;
    double m_y = 0;
    int m_page_number = 1;
    QFont m_text, m_bold, m_heading, m_title, m_small;
    QList<double> m_widths;
    double m_headerHeight = 0;
    int m_tableIndex = 0;
    QList<QList<double>> m_heights; // per table, per row
};

// Where a pass stands in the document: before the header (-1), in block n, past the last block.
struct Cursor
{
    // Starts before the document header, so a fresh Cursor makes layOut begin from the top.
    qsizetype block = -1;
    qsizetype row = -1; // in a table block: -1 before its header, then the next row to lay out
};

// Lays out from the cursor until the document ends (true) or, every few rows, the deadline has passed.
bool layOut(Layout& layout, const PrintDocument& document, Cursor& at, qsizetype& rowsDone,
            const QDeadlineTimer& deadline)
{
    // The document header is laid out once per pass, moving the cursor to the first block.
    if (at.block < 0) {
        layout.documentHeader(document);
        at.block = 0;
    }
    while (at.block < document.blocks.size()) {
        const PrintBlock& block = document.blocks.at(at.block);
        switch (block.kind) {
        case PrintBlock::Kind::Heading:
            layout.heading(block.text);
            break;
        case PrintBlock::Kind::Paragraph:
            layout.paragraph(block.text);
            break;
        case PrintBlock::Kind::Pairs:
            layout.pairs(block.pairs);
            break;
        case PrintBlock::Kind::Table:
            if (at.row < 0) {
                layout.tableStart(block.table);
                at.row = 0;
            }
            while (at.row < block.table.rowCount()) {
                layout.tableRow(block.table, at.row++);
                ++rowsDone;
                // The deadline is checked every 32 rows, after the cursor already names the next
                // row, so a resumed call continues there without repeating tableStart; other
                // blocks are never interrupted.
                if (at.row % 32 == 0 && deadline.hasExpired())
                    return false;
            }
            layout.tableEnd(block.table);
            // Reset to -1 so the next table block starts with its header.
            at.row = -1;
            break;
        }
        ++at.block;
    }
    layout.finish();
    return true;
}

// Sums the table rows over all blocks; the job's progress total is built from it.
qsizetype tableRows(const PrintDocument& document)
{
    qsizetype rows = 0;
    for (const PrintBlock& block : document.blocks)
        rows += block.kind == PrintBlock::Kind::Table ? block.table.rowCount() : 0;
    return rows;
}
} // namespace

// layout is optional so it can be rebuilt with emplace for the drawing pass; the painter lives
// here so it stays open between step() calls.
struct DocumentPrinter::Job::State
{
    PrintDocument document;
    QPagedPaintDevice& device;
    QDateTime printedAt;
    std::optional<Layout> layout;
    QPainter painter;
    bool drawing = false;
    bool finished = false;
    int pages = 0;
    Cursor at;
    qsizetype done = 0;
    qsizetype total = 0;
};

DocumentPrinter::Job::Job(PrintDocument document, QPagedPaintDevice& device, QDateTime printedAt)
    : d(new State{std::move(document), device, std::move(printedAt)})
{
    // The page size must be set before the Layout reads the device's width, height and dpi.
    preparePage(d->document, d->device);
    // Each row is laid out once per pass and counted in done, hence twice the row count.
    d->total = 2 * tableRows(d->document);
    d->layout.emplace(d->device, nullptr, 0, d->printedAt);
}

DocumentPrinter::Job::~Job()
{
    // A job destroyed while drawing still ends its painter.
    if (d->painter.isActive())
        d->painter.end();
}

bool DocumentPrinter::Job::step(std::chrono::milliseconds budget)
{
    // Once finished, further calls change nothing and keep reporting true.
    if (d->finished)
        return true;
    const QDeadlineTimer deadline(budget);
    for (;;) {
        // A false return means the budget ran out; the cursor keeps its place for the next call.
        if (!layOut(*d->layout, d->document, d->at, d->done, deadline))
            return false;
        if (d->drawing) {
            // pages is the drawn page count when the painter ends successfully, and 0 otherwise.
            d->pages = d->painter.end() ? d->layout->page() : 0;
            d->finished = true;
            return true;
        }
        // Counted: now the pages, with the row heights already measured.
        const int pages = d->layout->page();
        QList<QList<double>> heights = d->layout->takeHeights();
        // A device that refuses the painter ends the job at once with 0 pages.
        if (!d->painter.begin(&d->device)) {
            d->finished = true;
            d->pages = 0;
            return true;
        }
        // Replaces the counting layout with a drawing one that knows the page total, while done
        // keeps running towards total.
        d->layout.emplace(d->device, &d->painter, pages, d->printedAt);
        d->layout->reuseHeights(std::move(heights));
        d->drawing = true;
        d->at = {};
        // With time left, the loop goes straight on into drawing within the same slice.
        if (deadline.hasExpired())
            return false;
    }
}

qsizetype DocumentPrinter::Job::done() const
{
    return d->done;
}

qsizetype DocumentPrinter::Job::total() const
{
    return d->total;
}

int DocumentPrinter::Job::pages() const
{
    // 0 until the job has finished, whatever has been drawn so far.
    return d->finished ? d->pages : 0;
}

void DocumentPrinter::preparePage(const PrintDocument& document, QPagedPaintDevice& device)
{
    // A4 with zero device margins; Layout applies its own 15 mm margins on top of this.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     document.orientation == PrintDocument::Orientation::Landscape
                                         ? QPageLayout::Landscape
                                         : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
}

int DocumentPrinter::paint(const PrintDocument& document, QPagedPaintDevice& device, const QDateTime& printedAt)
{
    Job job(document, device, printedAt);
    // Each step gets an hour's budget, and the loop repeats until the job reports it has finished.
    while (!job.step(std::chrono::hours(1))) {
    }
    return job.pages();
}
