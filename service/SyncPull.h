#pragma once

#include <QDate>

#include <string>

class SqliteConnection;

// The pull: every data set the client merges, from the service's own tables, with the
// member names the client reads. Written as a stream: at --scale 25 it carries 500 000 roll-call
// marks.
namespace syncpull {

std::string answer(SqliteConnection& db, const QDate& today);
std::string revokedAnswer();

} // namespace syncpull
