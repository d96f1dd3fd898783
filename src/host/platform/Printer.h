#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QPrinter;
class QWidget;
struct PrintDocument;

// Prints documents: a whole laid-out document (DocumentPrinter), or the document view shown.
class Printer
{
public:
    virtual ~Printer() = default;
    // False when the user cancelled or printing failed.
    virtual bool print(QWidget* view, const QString& documentName) = 0;
    // Every page of the document, A4 in its orientation. False when cancelled or failed.
    bool printDocument(const PrintDocument& document, const QString& documentName);

    // The same print laid out a slice of about `slice` at a time from the event loop, so that a document
    // of thousands of rows never holds the window: progress(rows laid out, rows in all) after each slice,
    // then finished(printed) once. Stops, reporting nothing more, when `context` is destroyed.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;
    using Finished = std::function<void(bool printed)>;
    void printDocumentInSlices(const PrintDocument& document, const QString& documentName, QObject* context,
                               Progress progress, Finished finished, int sliceMs = 25);

    static Printer& instance();
    static void install(std::unique_ptr<Printer> printer);

protected:
    // The printer the document goes to, set up for it; null when the user cancelled.
    virtual std::unique_ptr<QPrinter> documentPrinter(const PrintDocument& document, const QString& documentName) = 0;
    // Told once a document has been printed whole on that printer.
    virtual void documentPrinted(const QPrinter& printer) { (void)printer; }
    // Renders the view onto the printer's first page, scaled to fit.
    static bool render(QWidget* view, class QPrinter& printer);
};

// Asks the system print dialog, then prints.
class SystemPrinter final : public Printer
{
public:
    bool print(QWidget* view, const QString& documentName) override;

protected:
    std::unique_ptr<QPrinter> documentPrinter(const PrintDocument& document, const QString& documentName) override;
};

// Test double: prints every document to a PDF file in a folder.
class PdfPrinter final : public Printer
{
public:
    explicit PdfPrinter(QString folder) : m_folder(std::move(folder)) {}
    bool print(QWidget* view, const QString& documentName) override;
    QStringList printedFiles;

protected:
    std::unique_ptr<QPrinter> documentPrinter(const PrintDocument& document, const QString& documentName) override;
    void documentPrinted(const QPrinter& printer) override;

private:
    QString m_folder;
};
