/*
 * Implements a temporary offline database that can be reopened, plus helpers for single-column
 * queries and whole-file reads.
 */
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

TempDatabase::TempDatabase()
{
    reopen();
}

void TempDatabase::reopen()
{
    // The old service is destroyed before the process state is reset and the new service is built,
    // so two services never use the folder at once.
    m_db.reset();
    DbService::resetProcessState();
    m_db = std::make_unique<DbService>(m_dir.path());
    auto opened = m_db->init();
    // A failed init is only warned about; tests see it through later queries.
    if (!opened)
        qWarning() << "offline.db init failed:" << opened.error().message;
}

QStringList columnTexts(DbService& db, const QString& sql, const QVariantList& values)
{
    QStringList texts;
    auto rows = db.select(sql, values);
    // A failed query becomes one "ERROR: " line, so comparisons with expected rows fail visibly.
    if (!rows)
        return {QStringLiteral("ERROR: ") + rows.error().message};
    for (const DbRow& row : *rows)
        texts.append(row.isEmpty() ? QString() : row.constBegin().value().toString());
    return texts;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
