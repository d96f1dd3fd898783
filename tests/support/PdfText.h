#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

// Reading printed PDFs back (poppler-utils), for tests that print through the Printer interface.
namespace PdfText {
// The text of one page (from 1), or of every page when page is 0, laid out as printed.
inline QString text(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), args);
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The number of pages; 0 when the file cannot be read.
inline int pages(const QString& pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    tool.waitForFinished(30000);
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    return count.match(QString::fromUtf8(tool.readAllStandardOutput())).captured(1).toInt();
}
} // namespace PdfText
