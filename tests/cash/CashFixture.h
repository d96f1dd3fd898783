/*
 * Helpers that seed a cash test database through DbService. execOrFail runs one statement and ends
 * the whole test process with the SQL and the error text if it fails. seedDebtors and storeBook
 * build on it, so a broken seed stops the run at once instead of surfacing later as a puzzling
 * assertion on missing rows.
 */
#pragma once

#include "store/DbService.h"

#include <QString>

inline void execOrFail(DbService& db, const QString& sql, const QVariantList& values = {})
{
    // execute yields a value that tests false on failure and carries error().message; qFatal
    // aborts, so no caller ever continues with a half-seeded database.
    auto done = db.execute(sql, values);
    if (!done)
        qFatal("%s: %s", qPrintable(sql), qPrintable(done.error().message));
}

// Three pupils: Koné owes 50 000, Bamba owes 1 500, Diallo is settled; Traoré has no balance row.
inline void seedDebtors(DbService& db)
{
    execOrFail(db, QStringLiteral("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"));
    execOrFail(db, QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                                  "('p1', 'Awa', 'Koné', 'c1'), ('p2', 'Yao', 'Bamba', 'c1'), "
                                  "('p3', 'Ali', 'Diallo', 'c1'), ('p4', 'Fanta', 'Traoré', 'c1')"));
    execOrFail(db, QStringLiteral("INSERT INTO student_balances (student_id, balance) VALUES "
                                  "('p1', -50000), ('p2', -1500), ('p3', 0)"));
}

// A receipt book as allocateReceiptBook stores it.
inline void storeBook(DbService& db, qint64 start, qint64 end, qint64 current, const QString& signature)
{
    // Each number is stored as decimal text, e.g. 1200 becomes "1200", beside the signature under
    // fixed keys.
    const QList<std::pair<QString, QString>> entries = {{QStringLiteral("receipt_start"), QString::number(start)},
                                                        {QStringLiteral("receipt_end"), QString::number(end)},
                                                        {QStringLiteral("receipt_current"), QString::number(current)},
                                                        {QStringLiteral("receipt_signature"), signature}};
    // With INSERT OR REPLACE, a repeated call replaces rows that conflict on a unique key instead
    // of failing, so a test can store a second book over the first.
    for (const auto& [key, value] : entries)
        execOrFail(db, QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                   {key, value});
}
