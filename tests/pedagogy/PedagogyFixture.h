#pragma once

#include "store/DbService.h"

#include <QTest>

inline void execOrFail(DbService& db, const QString& sql, const QVariantList& values = {})
{
    auto done = db.execute(sql, values);
    if (!done)
        qFatal("%s: %s", qPrintable(sql), qPrintable(done.error().message));
}

// A local school: "c1" (6e A, 2026-2027, fees 50 000 + 300 000) with three pupils, "c2" (5e B) empty,
// "c3" (4e C) with one pupil and no school year.
inline void seedSchool(DbService& db)
{
    execOrFail(db, QStringLiteral("INSERT INTO classes (id, name, school_year, frais_inscription, scolarite_annuelle) "
                                  "VALUES ('c1', '6e A', '2026-2027', 50000, 300000), ('c2', '5e B', '2026-2027', 0, 0), "
                                  "('c3', '4e C', '', 0, 0)"));
    execOrFail(db, QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                                  "('a1b2c3d4e5f6', 'Awa', 'Koné', 'c1'), ('p2', 'Yao', 'Bamba', 'c1'), "
                                  "('p3', 'Aya', 'Bamba', 'c1'), ('p9', 'Ali', 'Diallo', 'c3')"));
}
