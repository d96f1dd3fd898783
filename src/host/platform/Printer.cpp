/*
 * Printer keeps one process-wide instance, the system printer unless another is installed. A
 * document print asks the subclass for a prepared QPrinter, or nullptr to abandon. It then paints
 * the pages through DocumentPrinter and hands the printer to documentPrinted on success. The
 * sliced variant paints in short steps on a zero-interval timer, reporting progress after each
 * step so the window stays responsive. SystemPrinter asks the user through a print dialog;
 * PdfPrinter writes a PDF named after the document into its folder and records each file written.
 */
#include "host/platform/Printer.h"

#include "host/platform/Clock.h"
#include "ui/DocumentPrinter.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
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

bool Printer::printDocument(const PrintDocument& document, const QString& documentName)
{
    const std::unique_ptr<QPrinter> printer = documentPrinter(document, documentName);
    // Painting zero pages counts as a failure, and documentPrinted is then not called.
    if (!printer || DocumentPrinter::paint(document, *printer, Clock::nowLocal()) == 0)
        return false;
    documentPrinted(*printer);
    return true;
}

void Printer::printDocumentInSlices(const PrintDocument& document, const QString& documentName, QObject* context,
                                   Progress progress, Finished finished, int sliceMs)
{
    // The job paints on the printer: it goes first.
    struct Run
    {
        std::unique_ptr<QPrinter> printer;
        std::unique_ptr<DocumentPrinter::Job> job;
        Progress progress;
        Finished finished;
    };
    // Shared ownership lets the timer's lambda hold the printer, job and callbacks for as long as
    // the connection lives.
    auto run = std::make_shared<Run>();
    run->printer = documentPrinter(document, documentName);
    if (!run->printer) {
        // On a cancelled dialog, finished(false) is called before this function returns, not from
        // the event loop.
        finished(false);
        return;
    }
    run->job = std::make_unique<DocumentPrinter::Job>(document, *run->printer, Clock::nowLocal());
    run->progress = std::move(progress);
    run->finished = std::move(finished);
    // A zero timer comes back once the events waiting (paints, input) have been handled.
    auto* timer = new QTimer(context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [this, timer, run, sliceMs] {
        const std::shared_ptr<Run> keep = run; // the connection may go with its context in a callback
        // Each tick paints for about sliceMs, then reports whether every page is done.
        const bool over = keep->job->step(std::chrono::milliseconds(sliceMs));
        if (keep->progress)
            keep->progress(keep->job->done(), keep->job->total());
        if (!over)
            return;
        // The timer is stopped and deleted later, not deleted now, because this code runs inside
        // its own timeout.
        timer->stop();
        timer->deleteLater();
        // As in printDocument, no painted page means failure.
        const bool printed = keep->job->pages() > 0;
        if (printed)
            documentPrinted(*keep->printer);
        keep->finished(printed);
    });
    timer->start();
}

bool Printer::render(QWidget* view, QPrinter& printer)
{
    QPainter painter;
    if (!view || !painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = view->size();
    // One scale for both axes, the smaller ratio, keeps the view's proportions. For example, a
    // 4800x6800 page and a 1200x800 view give ratios 4 and 8.5, so the scale is 4 and the image is
    // 4800x3200.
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

std::unique_ptr<QPrinter> SystemPrinter::documentPrinter(const PrintDocument& document, const QString& documentName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    DocumentPrinter::preparePage(document, *printer);
    // This dialog has no parent widget, unlike the one in print().
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

std::unique_ptr<QPrinter> PdfPrinter::documentPrinter(const PrintDocument& document, const QString& documentName)
{
    (void)document;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    // Slashes become underscores, so a name like "3/B" writes "3_B.pdf" directly in the folder
    // rather than a subfolder path.
    printer->setOutputFileName(QDir(m_folder).filePath(QString(documentName).replace('/', '_') + ".pdf"));
    printer->setDocName(documentName);
    return printer;
}

void PdfPrinter::documentPrinted(const QPrinter& printer)
{
    printedFiles.append(printer.outputFileName());
}

// No dialog is shown; the view is rendered straight into the PDF file, and the file is recorded
// only if rendering succeeds.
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
