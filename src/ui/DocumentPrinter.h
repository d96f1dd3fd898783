#pragma once

#include "ui/PrintDocument.h"

#include <QDateTime>

class QPagedPaintDevice;

// Lays out a PrintDocument on A4 pages: the school's name and logo, the title (and the verification
// code), headings, tables that continue on the next page with their header repeated, totals, and on
// every page a footer with the print date and "Page n / N". Only the document is printed.
namespace DocumentPrinter {
// Sets the device's A4 page in the document's orientation.
void preparePage(const PrintDocument& document, QPagedPaintDevice& device);
// Paints the whole document; the number of pages, 0 when the device could not be painted on.
int paint(const PrintDocument& document, QPagedPaintDevice& device, const QDateTime& printedAt);
} // namespace DocumentPrinter
