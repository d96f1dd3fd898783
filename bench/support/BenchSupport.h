/*
 * Header-only helpers shared by the benchmarks: the median of a list of timings, a check that ends
 * the process with SQLite's message on any code other than OK, DONE or ROW, statement preparation
 * and text binding through that check, and wall-clock timing of a callable in milliseconds.
 */
#pragma once

// What every benchmark needs to time work and to fill a plain SQLite file as a baseline.
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the upper middle value after sorting: for 9, 1, 3, 2 it sorts to 1, 2, 3, 9 and
    // returns 3. An empty list gives 0.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

inline void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db, sql);
    return stmt;
}

inline void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

inline double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
