#pragma once

#include <QString>
#include <QStringList>

#include <memory>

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
    virtual bool printDocument(const PrintDocument& document, const QString& documentName) = 0;

    static Printer& instance();
    static void install(std::unique_ptr<Printer> printer);

protected:
    // Renders the view onto the printer's first page, scaled to fit.
    static bool render(QWidget* view, class QPrinter& printer);
};

// Asks the system print dialog, then prints.
class SystemPrinter final : public Printer
{
public:
    bool print(QWidget* view, const QString& documentName) override;
    bool printDocument(const PrintDocument& document, const QString& documentName) override;
};

// Test double: prints every document to a PDF file in a folder.
class PdfPrinter final : public Printer
{
public:
    explicit PdfPrinter(QString folder) : m_folder(std::move(folder)) {}
    bool print(QWidget* view, const QString& documentName) override;
    bool printDocument(const PrintDocument& document, const QString& documentName) override;
    QStringList printedFiles;

private:
    QString m_folder;
};
