#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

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
    // HTTPS: both set or both empty (plain HTTP).
    QString tlsCert;
    QString tlsKey;
    // The release offered by the updater endpoint; empty: none, so the demo run offers no update.
    QString releaseVersion;
    std::optional<QString> releaseNotes; // absent: the answer has no `notes`
};

// Parses the arguments (program name first). Fails with a French message for bad values.
std::expected<ServiceOptions, QString> parseServiceOptions(const QStringList& arguments);

// The version text when it is a semantic version usable in a package name; a French refusal otherwise.
std::expected<QString, QString> checkReleaseVersion(const QString& text);

// The help text printed by --help.
QString serviceUsage();
