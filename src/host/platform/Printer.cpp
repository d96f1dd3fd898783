#include "host/platform/Printer.h"

#include "host/platform/Clock.h"
#include "ui/DocumentPrinter.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace {
std::unique_ptr<Printer>& installed()
{
    static std::unique_ptr<Printer> printer;
    return printer;
}
} // namespace

Printer& Printer::instance()
{
    auto& printer = installed();
    if (!printer)
        printer = std::make_unique<SystemPrinter>();
    return *printer;
}

void Printer::install(std::unique_ptr<Printer> printer)
{
    installed() = std::move(printer);
}

bool Printer::render(QWidget* view, QPrinter& printer)
{
    QPainter painter;
    if (!view || !painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = view->size();
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    painter.scale(scale, scale);
    view->render(&painter);
    return painter.end();
}

bool SystemPrinter::print(QWidget* view, const QString& documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    QPrintDialog dialog(&printer, view);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return render(view, printer);
}

bool SystemPrinter::printDocument(const PrintDocument& document, const QString& documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    DocumentPrinter::preparePage(document, printer);
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return DocumentPrinter::paint(document, printer, Clock::nowLocal()) > 0;
}

bool PdfPrinter::printDocument(const PrintDocument& document, const QString& documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = QDir(m_folder).filePath(QString(documentName).replace('/', '_') + ".pdf");
    printer.setOutputFileName(file);
    printer.setDocName(documentName);
    if (DocumentPrinter::paint(document, printer, Clock::nowLocal()) == 0)
        return false;
    printedFiles.append(file);
    return true;
}

bool PdfPrinter::print(QWidget* view, const QString& documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = QDir(m_folder).filePath(QString(documentName).replace('/', '_') + ".pdf");
    printer.setOutputFileName(file);
    printer.setDocName(documentName);
    if (!render(view, printer))
        return false;
    printedFiles.append(file);
    return true;
}
