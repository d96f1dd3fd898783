/*
 * Reads, renews and spends the workstation's receipt book, which is stored as three key/value rows
 * in sync_metadata. read() turns those rows into a ReceiptBookState. usable() builds on read():
 * when the book runs low or out, it asks SyncService for a new allocation and reads again. spend()
 * rereads the book before its three writes, so the number it was given is checked against what is
 * stored at that moment. All three use the same keys, so the counter written by spend() is the one
 * the next read() sees.
 */
#include "cash/ReceiptBook.h"

#include "sync/SyncService.h"

namespace {
// Goes through toString(), so stored text or numbers both work: "  42 " gives 42. "42a", "4.2", or
// an invalid or null value gives nothing, which read() treats as no book.
std::optional<qint64> integerOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}
} // namespace

DbResult<std::optional<ReceiptBookState>> ReceiptBook::read(DbService& db)
{
    // One query fetches all three keys. A missing key simply has no row, so values.value() below
    // returns an invalid QVariant for it.
    auto rows = db.select(QStringLiteral("SELECT key, value FROM sync_metadata WHERE key IN ($1, $2, $3)"),
                          {currentKey(), endKey(), signatureKey()});
    if (!rows)
        return std::unexpected(rows.error());
    QVariantMap values;
    for (const DbRow& row : std::as_const(*rows))
        values.insert(row.value("key").toString(), row.value("value"));
    const auto current = integerOf(values.value(currentKey()));
    const auto end = integerOf(values.value(endKey()));
    // A missing or malformed counter or end means no book. A missing signature does not; it only
    // becomes an empty string. A database error is passed up as an error, not as no book.
    if (!current || !end)
        return std::optional<ReceiptBookState>{};
    return std::optional<ReceiptBookState>{ReceiptBookState{*current, *end, values.value(signatureKey()).toString()}};
}

QCoro::Task<std::optional<ReceiptBookState>> ReceiptBook::usable(DbService& db, SyncService& sync, bool online)
{
    // A read error is treated like having no book: the caller only learns that payments are
    // blocked.
    auto stored = read(db);
    if (!stored)
        co_return std::nullopt;
    std::optional<ReceiptBookState> book = *stored;
    if (book && book->isUsable()) {
        // The top-up is opportunistic. If the allocation fails, or the fresh read is unusable, the
        // book already held is returned. For example, current 96 and end 100 give remaining 5, so
        // a new book is requested, but numbers 96 to 100 stay spendable offline either way.
        if (book->wantsTopUp() && online && co_await sync.allocateReceiptBook()) {
            if (auto fresh = read(db); fresh && *fresh && (*fresh)->isUsable())
                book = *fresh;
        }
        co_return book;
    }
    // Without a usable book, only a successful allocation while online unblocks payments. The new
    // book is read back from the database, not taken from the sync call.
    if (!online || !co_await sync.allocateReceiptBook())
        co_return std::nullopt;
    auto fresh = read(db);
    if (!fresh || !*fresh || !(*fresh)->isUsable())
        co_return std::nullopt;
    co_return *fresh;
}

DbResult<void> ReceiptBook::spend(DbService& db, qint64 number, const QString& signature, const QString& pupilId,
                                  qint64 amount, const QString& method)
{
    // A second submission, another window or an allocation in between would otherwise spend the
    // number twice.
    auto stored = read(db);
    if (!stored)
        return std::unexpected(stored.error());
    // Example: the form loaded current 12 with signature S. If another payment has since moved the
    // counter to 13, or a new allocation replaced S, this check fails before any row is written.
    if (!*stored || (*stored)->current != number || (*stored)->signature != signature || !(*stored)->isUsable())
        return std::unexpected(DbError{QStringLiteral("le carnet à souches a changé depuis son chargement")});
    // Numbers are bound as double. The payment row starts as PENDING.
    auto inserted = db.execute(QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, "
                                              "method, status) VALUES ($1, $2, $3, $4, 'PENDING')"),
                               {double(number), pupilId, double(amount), method});
    if (!inserted)
        return std::unexpected(inserted.error());
    auto credited = db.execute(QStringLiteral("UPDATE student_balances SET balance = balance + $1 WHERE student_id = $2"),
                               {double(amount), pupilId});
    if (!credited)
        return std::unexpected(credited.error());
    // The counter is advanced last, so a failure in either earlier write leaves it unchanged. It
    // is stored as text: spending 12 writes "13". Once it passes receipt_end, read() returns an
    // exhausted book.
    auto advanced = db.execute(QStringLiteral("UPDATE sync_metadata SET value = $1 WHERE key = $2"),
                               {QString::number(number + 1), currentKey()});
    if (!advanced)
        return std::unexpected(advanced.error());
    return {};
}
