#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

class SqliteConnection;

// The assistant: answers plain French questions from the service's own tables, and
// cites the tables it read. A few recognised subjects, no language model: honest, not clever.
namespace assistant {

// {"answer": …, "request_id": …, "citations": [{id, provider, description}]}
QJsonObject answer(SqliteConnection& db, const QString& question, const QDate& today);

} // namespace assistant
