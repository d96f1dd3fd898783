#pragma once

#include "ui/PrintDocument.h"

#include <QDateTime>

#include <chrono>
#include <memory>

class QPagedPaintDevice;

// Lays out a PrintDocument on A4 pages: the school's name and logo, the title (and the verification
// code), headings, tables that continue on the next page with their header repeated, totals, and on
// every page a footer with the print date and "Page n / N". Only the document is printed.
namespace DocumentPrinter {
// Sets the device's A4 page in the document's orientation.
void preparePage(const PrintDocument& document, QPagedPaintDevice& device);
// Paints the whole document; the number of pages, 0 when the device could not be painted on.
int paint(const PrintDocument& document, QPagedPaintDevice& device, const QDateTime& printedAt);

// The same printing a slice at a time, so that a document of thousands of rows never holds the interface
// thread long: the pages are counted in a first pass, then painted (the painter stays open between
// slices). The device must outlive the job; paint() is one job run in one go.
class Job final
{
public:
    Job(PrintDocument document, QPagedPaintDevice& device, QDateTime printedAt);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Lays out until the budget is spent (looked at every few table rows); true once the document is
    // painted, or the device refused the painter (pages() is then 0).
    bool step(std::chrono::milliseconds budget);
    // Table rows laid out so far, over both passes, and how many that makes in all.
    qsizetype done() const;
    qsizetype total() const;
    // The pages painted; 0 until finished, or when the device could not be painted on.
    int pages() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
} // namespace DocumentPrinter
