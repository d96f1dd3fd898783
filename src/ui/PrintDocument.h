#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// A document to print, as data: built by a model (no widgets), laid out and printed whole by
// DocumentPrinter over as many pages as it needs.
struct PrintTable
{
    QStringList headers;
    QList<QStringList> rows;
    QList<int> rightAligned;  // columns aligned right (amounts, counts)
    QList<double> widths;     // relative column widths; empty: equal
    QStringList totals;       // a last row in bold; empty: none
    // Instead of rows: rowCount rows that rowAt formats when the printer reaches each one, so that a book
    // of thousands of lines is formatted a slice at a time while it prints, never all in one go.
    qsizetype lazyCount = 0;
    std::function<QStringList(qsizetype row)> lazyRow;

    qsizetype rowCount() const { return lazyRow ? lazyCount : rows.size(); }
    QStringList row(qsizetype index) const { return lazyRow ? lazyRow(index) : rows.at(index); }
};

struct PrintBlock
{
    enum class Kind { Heading, Paragraph, Table, Pairs };
    Kind kind = Kind::Paragraph;
    QString text;
    PrintTable table;
    QList<QPair<QString, QString>> pairs; // label → value lines ("Montant" → "1 500 FCFA")
};

struct PrintDocument
{
    enum class Orientation { Portrait, Landscape };

    QString schoolName;
    QString title;
    Orientation orientation = Orientation::Portrait;
    // When set, a verification QR code holding this address beside the title.
    QString verificationAddress;
    QList<PrintBlock> blocks;

    void heading(const QString& text) { blocks.append({PrintBlock::Kind::Heading, text, {}, {}}); }
    void paragraph(const QString& text) { blocks.append({PrintBlock::Kind::Paragraph, text, {}, {}}); }
    void table(PrintTable table) { blocks.append({PrintBlock::Kind::Table, {}, std::move(table), {}}); }
    void pairs(QList<QPair<QString, QString>> lines) { blocks.append({PrintBlock::Kind::Pairs, {}, {}, std::move(lines)}); }
};
