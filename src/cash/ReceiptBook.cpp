#include "cash/ReceiptBook.h"

namespace {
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
    auto rows = db.select(QStringLiteral("SELECT key, value FROM sync_metadata WHERE key IN ($1, $2, $3)"),
                          {currentKey(), endKey(), signatureKey()});
    if (!rows)
        return std::unexpected(rows.error());
    QVariantMap values;
    for (const DbRow& row : std::as_const(*rows))
        values.insert(row.value("key").toString(), row.value("value"));
    const auto current = integerOf(values.value(currentKey()));
    const auto end = integerOf(values.value(endKey()));
    if (!current || !end)
        return std::optional<ReceiptBookState>{};
    return std::optional<ReceiptBookState>{ReceiptBookState{*current, *end, values.value(signatureKey()).toString()}};
}
