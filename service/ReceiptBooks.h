#pragma once

#include <QString>

#include <optional>

class SqliteConnection;

// Receipt books: contiguous ranges of receipt numbers, never overlapping, each issued to
// one workstation with a signature that only the service can make.
namespace receiptbooks {

struct Book
{
    qint64 id = 0;
    QString deviceId;
    qint64 start = 0;
    qint64 end = 0;
    QString signature;
    QString issuedAt;
};

// The next book for a device: the numbers right after the last book issued to anyone.
Book allocate(SqliteConnection& db, const QString& deviceId, qint64 userId, int size);
// The book issued to that device that holds the number.
std::optional<Book> bookHolding(SqliteConnection& db, const QString& deviceId, qint64 number);
// True when the signature is the one the service makes for that book.
bool signatureValid(SqliteConnection& db, const Book& book, const QString& signature);

} // namespace receiptbooks
