/*
 * Issues and checks receipt books kept in the receipt_books table. allocate reads the highest
 * end_number over all books inside one sql::transaction, takes the next size numbers, signs the
 * range with the service secret and inserts the row. bookHolding finds the book of a device whose
 * range holds a number, and signatureValid signs that book's range again and compares. Both
 * allocate and signatureValid get the secret from the receipt_secret setting, which is made on
 * first use.
 */
#include "ReceiptBooks.h"

#include "Security.h"
#include "ServiceStore.h"
#include "Text.h"

namespace receiptbooks {

namespace {

QString secret(SqliteConnection& db)
{
    QString value = sql::setting(db, QStringLiteral("receipt_secret"));
    // An empty setting means no secret exists yet, so a random one is made and stored, and every
    // later call signs with that same value.
    if (value.isEmpty()) {
        value = security::randomHex(32);
        sql::setSetting(db, QStringLiteral("receipt_secret"), value);
    }
    return value;
}

Book fromRow(const DbRow& row)
{
    return Book{
        row.value(QStringLiteral("id")).toLongLong(),           row.value(QStringLiteral("device_id")).toString(),
        row.value(QStringLiteral("start_number")).toLongLong(), row.value(QStringLiteral("end_number")).toLongLong(),
        row.value(QStringLiteral("signature")).toString(),      row.value(QStringLiteral("issued_at")).toString()};
}

} // namespace

Book allocate(SqliteConnection& db, const QString& deviceId, qint64 userId, int size)
{
    Book book;
    sql::transaction(db, [&] {
        // COALESCE gives 0 when no book exists, so a first book of size 50 runs from 1 to 50 and
        // the next one, for any device, from 51 to 100.
        const qint64 last =
            sql::scalar(db, QStringLiteral("SELECT COALESCE(MAX(end_number), 0) FROM receipt_books")).toLongLong();
        book.deviceId = deviceId;
        book.start = last + 1;
        book.end = last + size;
        book.signature = security::receiptBookSignature(secret(db), deviceId, book.start, book.end);
        book.issuedAt = text::nowSql();
        book.id = sql::exec(db,
                            QStringLiteral(
                                "INSERT INTO receipt_books (device_id, start_number, end_number, signature, user_id, "
                                "issued_at) VALUES ($1, $2, $3, $4, $5, $6)"),
                            {deviceId, book.start, book.end, book.signature, userId, book.issuedAt})
                      .lastInsertId;
    });
    return book;
}

std::optional<Book> bookHolding(SqliteConnection& db, const QString& deviceId, qint64 number)
{
    // $2 is bound once and used twice. The number must lie between start_number and end_number,
    // both included, in a book of this device.
    const auto row =
        sql::selectOne(db,
                       QStringLiteral("SELECT * FROM receipt_books WHERE device_id = $1 AND start_number <= $2 "
                                      "AND end_number >= $2"),
                       {deviceId, number});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

bool signatureValid(SqliteConnection& db, const Book& book, const QString& signature)
{
    const QString expected = security::receiptBookSignature(secret(db), book.deviceId, book.start, book.end);
    // Whitespace around the given signature is ignored. The expected one is compared as made.
    return security::sameText(expected, signature.trimmed());
}

} // namespace receiptbooks
