#include "ui/DocumentPrinter.h"

#include "ui/QrCode.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {
constexpr double marginMm = 15.0;
constexpr double footerMm = 10.0;
constexpr double cellPadMm = 0.8;

// One pass over the document: with a painter it draws, without one it only counts the pages.
class Layout final
{
public:
    Layout(QPagedPaintDevice& device, QPainter* painter, int totalPages, const QDateTime& printedAt)
        : m_device(device), m_painter(painter), m_total(totalPages), m_printedAt(printedAt)
    {
        const double dpi = device.logicalDpiY();
        m_mm = dpi / 25.4;
        m_page = QRectF(0, 0, device.width(), device.height()).adjusted(mm(marginMm), mm(marginMm), -mm(marginMm),
                                                                      -mm(marginMm));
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

    void documentHeader(const PrintDocument& document)
    {
        const double logo = mm(14);
        const double code = document.verificationAddress.isEmpty() ? 0 : mm(26);
        const double left = m_page.left() + logo + mm(4);
        const double textWidth = m_page.width() - logo - mm(4) - code - (code > 0 ? mm(4) : 0);
        if (m_painter) {
            const QImage image(QStringLiteral(":/logo.png"));
            if (!image.isNull())
                m_painter->drawImage(QRectF(m_page.left(), m_y, logo, logo), image);
        }
        double y = m_y;
        y += text(document.schoolName, m_bold, QRectF(left, y, textWidth, 0), Qt::AlignLeft);
        y += mm(1);
        y += text(document.title, m_title, QRectF(left, y, textWidth, 0), Qt::AlignLeft);
        if (code > 0 && m_painter) {
            const QrCode qr = QrCode::encode(document.verificationAddress);
            qr.paint(*m_painter, QRectF(m_page.right() - code, m_y, code, code));
        }
        m_y = std::max({y, m_y + logo, m_y + code}) + mm(6);
    }

    void heading(const QString& value)
    {
        const double height = measure(value, m_heading, m_page.width());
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

    void table(const PrintTable& table)
    {
        const int columns = int(table.headers.size());
        if (columns == 0)
            return;
        QList<double> widths;
        double sum = 0;
        for (int c = 0; c < columns; ++c)
            sum += table.widths.value(c, 1.0);
        for (int c = 0; c < columns; ++c)
            widths.append(m_page.width() * table.widths.value(c, 1.0) / sum);

        const double headerHeight = rowHeight(table.headers, widths, m_bold);
        auto drawHeader = [&] { row(table.headers, widths, m_bold, table.rightAligned, headerHeight, true); };
        ensure(headerHeight + rowHeight(table.rows.value(0), widths, m_text));
        drawHeader();
        for (const QStringList& cells : table.rows) {
            const double height = rowHeight(cells, widths, m_text);
            if (m_y + height > m_bottom) {
                newPage();
                drawHeader(); // the table continues with its header repeated
            }
            row(cells, widths, m_text, table.rightAligned, height, false);
        }
        if (!table.totals.isEmpty()) {
            const double height = rowHeight(table.totals, widths, m_bold);
            if (m_y + height > m_bottom) {
                newPage();
                drawHeader();
            }
            row(table.totals, widths, m_bold, table.rightAligned, height, true);
        }
        m_y += mm(4);
    }

    void finish() { footer(); }

private:
    double measure(const QString& value, const QFont& font, double width) const
    {
        const QFontMetricsF metrics(font, &m_device);
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, value).height();
    }

    // Draws (when painting) wrapped text from the rectangle's top; its height.
    double text(const QString& value, const QFont& font, const QRectF& at, Qt::Alignment align)
    {
        const double height = measure(value, font, at.width());
        if (m_painter) {
            m_painter->setFont(font);
            m_painter->setPen(Theme::Color::inkDark);
            m_painter->drawText(QRectF(at.left(), at.top(), at.width(), height), int(align) | Qt::TextWordWrap, value);
        }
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
            m_painter->setPen(QPen(Theme::Color::paper4, mm(0.2)));
            m_painter->drawLine(QPointF(x, m_y + height), QPointF(m_page.right(), m_y + height));
            for (int c = 0; c < widths.size(); ++c) {
                const QRectF cell(x + mm(cellPadMm), m_y + mm(cellPadMm), widths.at(c) - 2 * mm(cellPadMm),
                                  height - 2 * mm(cellPadMm));
                text(cells.value(c), font, cell, right.contains(c) ? Qt::AlignRight : Qt::AlignLeft);
                x += widths.at(c);
            }
        }
        m_y += height;
    }

    void ensure(double height)
    {
        if (m_y + height > m_bottom && m_y > m_page.top())
            newPage();
    }

    void newPage()
    {
        footer();
        if (m_painter)
            m_device.newPage();
        ++m_page_number;
        m_y = m_page.top();
    }

    void footer()
    {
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
};

void layOut(Layout& layout, const PrintDocument& document)
{
    layout.documentHeader(document);
    for (const PrintBlock& block : document.blocks) {
        switch (block.kind) {
        case PrintBlock::Kind::Heading:
            layout.heading(block.text);
            break;
        case PrintBlock::Kind::Paragraph:
            layout.paragraph(block.text);
            break;
        case PrintBlock::Kind::Table:
            layout.table(block.table);
            break;
        case PrintBlock::Kind::Pairs:
            layout.pairs(block.pairs);
            break;
        }
    }
    layout.finish();
}
} // namespace

void DocumentPrinter::preparePage(const PrintDocument& document, QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     document.orientation == PrintDocument::Orientation::Landscape
                                         ? QPageLayout::Landscape
                                         : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
}

int DocumentPrinter::paint(const PrintDocument& document, QPagedPaintDevice& device, const QDateTime& printedAt)
{
    preparePage(document, device);
    Layout counting(device, nullptr, 0, printedAt);
    layOut(counting, document);
    const int pages = counting.page();
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    Layout drawing(device, &painter, pages, printedAt);
    layOut(drawing, document);
    painter.end();
    return pages;
}
