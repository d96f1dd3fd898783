#pragma once

#include <QDate>

#include <string>

class SqliteConnection;

// The pull: every data set the client merges, from the service's own tables, with the
// member names the client reads. Written as a stream: at --scale 25 it carries 500 000 roll-call
// marks.
namespace syncpull {

// The answer and its ETag, which covers everything but `server_time`. The data part is built again
// only when a row changed since the last request (or the day, or the identifier switch).
struct Answer
{
    std::string body;
    std::string etag; // quoted, as sent in the ETag header
};
Answer answer(SqliteConnection& db, const QDate& today);
std::string revokedAnswer();

// Follows the row changes of the service's connection (call once, at start).
void watchChanges(SqliteConnection& db);
// Whether an If-None-Match header names this ETag.
bool etagMatches(const std::string& ifNoneMatch, const std::string& etag);

// Test switch: identifiers made only of digits are sent as JSON numbers.
void setNumericIdentifiers(bool numeric);
bool numericIdentifiers();

} // namespace syncpull
