#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <expected>

// Settings of one run of the stand-in, from its command line.
struct ServiceOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 8765;    // 0: any free port, printed at start
    QString dataFile;   // default: korvane-service.db in the user's local data folder
    bool reset = false; // delete the data file and seed again
    int scale = 1;      // multiplies pupils and attendance history
    QString demoPassword = QStringLiteral("korvane2026");
    QDate today;              // the service's "today" (seeding and deadline states)
    int receiptBookSize = 50; // receipt numbers per allocated book
    // Reserved for the release endpoint over HTTPS (a later issue).
    QString tlsCert;
    QString tlsKey;
};

// Parses the arguments (program name first). Fails with a French message for bad values.
std::expected<ServiceOptions, QString> parseServiceOptions(const QStringList& arguments);

// The help text printed by --help.
QString serviceUsage();
