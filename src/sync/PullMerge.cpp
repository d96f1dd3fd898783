/*
 * Turns a pull answer into rows of the local SQLite tables in two passes. While the body streams
 * in, PullReader sends each element of each named set through that set's spec (setSpecs), which
 * checks the element and encodes the statement's values. It spools the encoded row together with a
 * hash of its key and a hash of its compared values, in memory up to 4 MiB and then in a temporary
 * file. PullMerge then walks the sets in spec order and loads, per table, a key-hash to value-hash
 * map of what is stored (taken from a read-ahead thread while it is still current). It runs the
 * set's upsert only for rows whose hashes differ, inside short BEGIN IMMEDIATE batches. The ETag
 * is deleted before any set and written after the last one, and timetable removals and two
 * metadata values go in between the timetable sets and the events.
 */
#include "sync/PullMerge.h"

#include "sync/PullRemoval.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <simdjson.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Every fault about the answer's content goes through this prefix; only the spool's own file
// faults use other texts.
QString invalidAnswer(const QString& detail)
{
    return QStringLiteral("Réponse de synchronisation invalide : %1").arg(detail);
}

// ---- Values as they are bound and compared ----------------------------------------------------
// One encoding serves the spool, the binding and the comparison with the stored row: a tag, then
// the value. Numbers without fraction are integers whatever their JSON or SQLite form, so 12,
// 12.0 and a REAL 12.0 read back compare equal, as SQLite's numeric affinities store them.

constexpr char kNull = 'n';
// The tag is the first byte of every encoded value. encodedSize, bindRow, keyPrefix and firstText
// all walk encoded values by it, so a new tag needs a case in each of them.
constexpr char kInt = 'i';
constexpr char kReal = 'd';
constexpr char kText = 't';
constexpr char kBlob = 'b';

// Writes the tag, then the 8 bytes of the value in the machine's own byte order. The spool is
// written and read back by the same process, and both hashes are only ever computed within one
// run, so no fixed byte order is needed.
void putInt(std::string& out, qint64 v)
{
    out.push_back(kInt);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Picks the integer form whenever the value is whole, so a number compares equal however it was
// written: 12.0 becomes 'i' followed by 12, while 12.5 stays 'd' followed by the double.
void putNumber(std::string& out, double d)
{
    // The ±9.2e18 bound keeps the cast within qint64, whose limit is about 9.22e18; a whole 1e19
    // therefore stays a real.
    if (std::trunc(d) == d && d > -9.2e18 && d < 9.2e18) {
        putInt(out, qint64(d));
        return;
    }
    out.push_back(kReal);
    out.append(reinterpret_cast<const char*>(&d), sizeof d);
}

// Layout: tag, a 32-bit byte count, then the bytes. A 3-byte text takes 1 + 4 + 3 = 8 bytes, which
// is what encodedSize returns for it.
void putBytes(std::string& out, char tag, const char* data, std::size_t size)
{
    out.push_back(tag);
    const auto n = quint32(size);
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(data, size);
}

void putText(std::string& out, std::string_view text)
{
    putBytes(out, kText, text.data(), text.size());
}

// Length of one encoded value starting at p.
std::size_t encodedSize(const char* p)
{
    // Integers and reals take the tag plus 8 bytes (9). Texts and blobs take the tag, the 4-byte
    // length and the bytes. Null and any other tag take one byte.
    switch (*p) {
    case kInt:
    case kReal:
        return 9;
    case kText:
    case kBlob: {
        quint32 n = 0;
        std::memcpy(&n, p + 1, sizeof n);
        return 5 + n;
    }
    default:
        return 1;
    }
}

// Two independent 64-bit hashes: one finds the stored row by its key, the other tells whether its
// values differ.
constexpr size_t kKeySeed = 0x6b6f7276616e6531ULL;
// Both seeds only have to stay the same within one run, because stored rows are hashed again on
// each merge and no hash is kept between runs.
constexpr size_t kValueSeed = 0x70756c6c6d657267ULL;

quint64 hashOf(const std::string& bytes, size_t seed)
{
    // Hashes the whole encoded string. Two rows match only when their encodings are byte for byte
    // the same, tags included.
    return quint64(qHashBits(bytes.data(), bytes.size(), seed));
}

// The encoding of column `c` of the current row of a SELECT.
void putColumn(std::string& out, sqlite3_stmt* st, int c)
{
    // Mirrors the encodings the binder produces, so a stored row and an answer row with the same
    // values get the same bytes. A REAL 12.0 goes through putNumber and reads back as 'i' 12, just
    // as the JSON 12 does.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        putInt(out, sqlite3_column_int64(st, c));
        return;
    case SQLITE_FLOAT:
        putNumber(out, sqlite3_column_double(st, c));
        return;
    case SQLITE_TEXT:
        putBytes(out, kText, reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                 std::size_t(sqlite3_column_bytes(st, c)));
        return;
    case SQLITE_BLOB:
        putBytes(out, kBlob, static_cast<const char*>(sqlite3_column_blob(st, c)),
                 std::size_t(sqlite3_column_bytes(st, c)));
        return;
    // SQLITE_NULL, and any other type code, is encoded as a single kNull byte.
    default:
        out.push_back(kNull);
    }
}

// Characters of a UTF-8 text as a QString counts them (UTF-16 units).
qsizetype utf16Length(std::string_view text)
{
    // Counts every byte that does not start with the bits 10 (every lead byte), plus one more for
    // each 4-byte lead. Example: "é" (two bytes) gives 1, and a 4-byte character gives 2, as it
    // needs a surrogate pair.
    qsizetype n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++n;
        // A lead byte of 0xF0 or above starts a 4-byte sequence, which needs two UTF-16 units.
        if (c >= 0xF0)
            ++n;
    }
    return n;
}

std::string shortestNumber(double d)
{
    // Whole values below 2^53 in magnitude are exact in a double and print as integers: 12.0 gives
    // "12", and -3.0 gives "-3".
    if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
        return std::to_string(qint64(d));
    // Other values take Qt's shortest round-trip form: 12.5 gives "12.5".
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toStdString();
}

// ---- One element of a set -------------------------------------------------------------------

struct In
{
    // Missing means the member is absent from the object. It stays distinct from JSON null,
    // although most callers treat both alike.
    enum class Type { Missing, Null, Bool, Int, UInt, Real, Text, Array, Object };
    Type type = Type::Missing;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    bool b = false;
    // Views into the parsed document. It is valid only while the parser that produced the element
    // is alive, which is why the offline_records converter keeps its inner parser until it
    // returns.
    std::string_view text;
    // Kept so that an array or object member (such as a payload) can be opened later.
    element value;

    bool isMissingOrNull() const { return type == Type::Missing || type == Type::Null; }
    // An empty text counts as empty too; the seating and offline_records converters skip elements
    // whose identifiers are empty.
    bool isEmptyMember() const { return isMissingOrNull() || (type == Type::Text && text.empty()); }
    bool isNumber() const { return type == Type::Int || type == Type::UInt || type == Type::Real; }
    // A UInt above 2^53 loses its low bits when converted to a double here.
    double number() const { return type == Type::Int ? double(i) : type == Type::UInt ? double(u) : d; }

    // An identifier's text: a whole number without decimal part ("12", never "12.0").
    std::string identifier() const
    {
        // Builds the text an identifier is stored as, whatever JSON type carried it.
        switch (type) {
        case Type::Text:
            return std::string(text);
        case Type::Int:
            return std::to_string(i);
        case Type::UInt:
            return std::to_string(u);
        case Type::Real:
            // A real goes through shortestNumber, so 12.0 gives "12" and 12.5 gives "12.5".
            return shortestNumber(d);
        case Type::Bool:
            return b ? "true" : "false";
        // Null, Missing, arrays and objects have no identifier text and give an empty string.
        default:
            return {};
        }
    }
};

// Copies the element's scalar into the matching field. value_unsafe is called only in the case
// whose type the switch has just matched.
In inOf(const element& e)
{
    In v;
    v.value = e;
    switch (e.type()) {
    case element_type::NULL_VALUE:
        v.type = In::Type::Null;
        break;
    case element_type::BOOL:
        v.type = In::Type::Bool;
        v.b = bool(e.get_bool().value_unsafe());
        break;
    case element_type::INT64:
        v.type = In::Type::Int;
        v.i = e.get_int64().value_unsafe();
        break;
    case element_type::UINT64:
        v.type = In::Type::UInt;
        v.u = e.get_uint64().value_unsafe();
        break;
    case element_type::DOUBLE:
        v.type = In::Type::Real;
        v.d = e.get_double().value_unsafe();
        break;
    case element_type::STRING:
        v.type = In::Type::Text;
        v.text = e.get_string().value_unsafe();
        break;
    case element_type::ARRAY:
        v.type = In::Type::Array;
        break;
    case element_type::OBJECT:
        v.type = In::Type::Object;
        break;
    }
    return v;
}

// An absent member, or any lookup failure, gives a default In whose type is Missing.
In memberOf(const object& o, std::string_view name)
{
    element e;
    if (o.at_key(name).get(e) != simdjson::SUCCESS)
        return {};
    return inOf(e);
}

// Chooses how bindValue treats each JSON type: which texts need a value, which length limit
// applies, and whether numbers are kept as numbers or turned into text.
enum class Kind {
    Key,    // the row's key: required, text or number
    Id,     // a reference: text or number, may be absent
    Text,   // free text, may be absent
    Number, // a number (or a text holding one), may be absent
};

// Skip drops the element with no row and no fault; it is still counted in the set's received
// figure.
enum class Step { Run, Skip };

// Positions run from 1 to kMaxParams, and cell 0 is never used. The widest spec, schedules, binds
// 14.
constexpr int kMaxParams = 16;

// Turns one element into the values of its statement, following the product's binding rules
// (identifiers as text, other texts as TEXT, numbers as numbers), and records the first member
// that cannot be stored.
class ElementBinder final
{
public:
    // Holds a reference to the element's object, so the binder must not outlive it. index is
    // zero-based and is shown one-based in messages.
    ElementBinder(const object& element, const char* set, qsizetype index) : m_element(element), m_set(set), m_index(index)
    {
    }

    In value(std::string_view member) const { return memberOf(m_element, member); }

    // Binds the member as it stands under the rules of `kind`.
    void member(int position, std::string_view name, Kind kind) { bindValue(position, name, value(name), kind); }

    // The member, or `fallback` when absent or null (or empty, when emptyIsMissing).
    void textOr(int position, std::string_view name, std::string_view fallback, bool emptyIsMissing = false,
                Kind kind = Kind::Text)
    {
        // Example: attendances bind creneau_id with emptyIsMissing set, so an absent, null or ""
        // creneau_id is stored as "journee".
        const In v = value(name);
        if (v.isMissingOrNull() || (emptyIsMissing && v.type == In::Type::Text && v.text.empty()))
            text(position, fallback);
        else
            bindValue(position, name, v, kind);
    }

    // The fallback goes through putNumber, so a fallback of 0 or 1 is encoded as an integer. Any
    // present value still goes through the Number rules, including texts that hold a number.
    void numberOr(int position, std::string_view name, double fallback)
    {
        const In v = value(name);
        if (v.isMissingOrNull())
            putNumber(cell(position) = {}, fallback);
        else
            bindValue(position, name, v, Kind::Number);
    }

    // 1 when the member is true (or a non-zero number), else 0.
    void flag(int position, std::string_view name) { flagValue(position, name, value(name)); }

    // Only booleans, numbers, null and absence are accepted: true or 3 give 1, while false, 0,
    // null or absence give 0. A text such as "1" refuses the element.
    void flagValue(int position, std::string_view name, const In& v)
    {
        if (v.type == In::Type::Bool)
            putInt(cell(position) = {}, v.b ? 1 : 0);
        else if (v.isNumber())
            putInt(cell(position) = {}, v.number() != 0 ? 1 : 0);
        else if (v.isMissingOrNull())
            putInt(cell(position) = {}, 0);
        else
            fail(name, QStringLiteral("oui/non attendu"));
    }

    // Assigning {} first empties the cell, because the put functions append to it.
    void text(int position, std::string_view text) { putText(cell(position) = {}, text); }
    // A cell holding only kNull; an unbound cell (an empty string) is written as null by onElement
    // too.
    void null(int position) { cell(position) = std::string(1, kNull); }

    // Encodes one value by the rules of its Kind. Any refusal is recorded through fail and leaves
    // the cell as it was.
    void bindValue(int position, std::string_view name, const In& v, Kind kind)
    {
        switch (v.type) {
        case In::Type::Null:
        case In::Type::Missing:
            // A missing key refuses the element, while other kinds store null.
            if (kind == Kind::Key)
                fail(name, QStringLiteral("identifiant manquant"));
            else
                null(position);
            return;
        case In::Type::Text: {
            // Keys and references use maxIdLength, and other texts use maxTextLength.
            const qsizetype limit =
                (kind == Kind::Key || kind == Kind::Id) ? PullMerge::maxIdLength : PullMerge::maxTextLength;
            // UTF-8 never has fewer bytes than UTF-16 units, so the count is only made when the
            // byte size already exceeds the limit. Example: with a limit of 10, a text of 12 bytes
            // made of six "é" counts 6 units and passes.
            if (qsizetype(v.text.size()) > limit && utf16Length(v.text) > limit) {
                fail(name, QStringLiteral("texte trop long (%1 caractères au plus)").arg(limit));
                return;
            }
            // An empty key text is refused just as a missing one is; an empty Id text is stored as
            // "".
            if (kind == Kind::Key && v.text.empty()) {
                fail(name, QStringLiteral("identifiant manquant"));
                return;
            }
            // A text holding a number is converted, so a Number column receives a number whatever
            // JSON type carried it.
            if (kind == Kind::Number) {
                bool ok = false;
                const double d =
                    QString::fromUtf8(v.text.data(), qsizetype(v.text.size())).trimmed().toDouble(&ok);
                // Rejects texts that do not read as a number and those that read as infinite or
                // NaN.
                if (!ok || !std::isfinite(d)) {
                    fail(name, QStringLiteral("nombre attendu"));
                    return;
                }
                putNumber(cell(position) = {}, d);
                return;
            }
            text(position, v.text);
            return;
        }
        case In::Type::Int:
        case In::Type::UInt:
        case In::Type::Real:
            // Int is stored directly. UInt and Real go through putNumber, so 12.0 becomes the
            // integer 12 and a UInt beyond qint64 becomes a real.
            if (kind == Kind::Number) {
                if (v.type == In::Type::Int)
                    putInt(cell(position) = {}, v.i);
                else
                    putNumber(cell(position) = {}, v.number());
            } else if (kind == Kind::Text) {
                // A number where free text is expected refuses the element rather than being
                // turned into text.
                fail(name, QStringLiteral("texte attendu"));
            } else {
                // Identifiers are kept as text, as the re-keying writes them.
                const std::string id = v.identifier();
                text(position, id);
            }
            return;
        case In::Type::Bool:
            // Booleans are refused for every kind here; only flag() accepts them.
            fail(name, kind == Kind::Number ? QStringLiteral("nombre attendu") : QStringLiteral("texte attendu"));
            return;
        case In::Type::Array:
        case In::Type::Object:
            // Arrays and objects are never stored in a column.
            fail(name,
                 kind == Kind::Number ? QStringLiteral("nombre attendu") : QStringLiteral("valeur simple attendue"));
            return;
        }
    }

    // Only the first fault is kept. Later calls still run, but the message names the first member
    // that failed.
    void fail(std::string_view name, const QString& why)
    {
        if (!m_error)
            m_error = invalidAnswer(QStringLiteral("élément %1 de « %2 », « %3 » : %4.")
                                        .arg(m_index + 1)
                                        .arg(QString::fromUtf8(m_set),
                                             QString::fromUtf8(name.data(), qsizetype(name.size())), why));
    }

    const std::optional<QString>& error() const { return m_error; }
    // An empty string means the position was never bound; onElement writes null in its place.
    const std::string& encoded(int position) const { return m_cells[std::size_t(position)]; }

private:
    // Returns the raw cell by reference; callers reset it before appending.
    std::string& cell(int position) { return m_cells[std::size_t(position)]; }

    const object& m_element;
    const char* m_set;
    qsizetype m_index;
    std::optional<QString> m_error;
    // kMaxParams + 1 cells so that positions can be used as indexes without an offset.
    std::array<std::string, kMaxParams + 1> m_cells;
};

using Converter = Step (*)(ElementBinder&);

// One overwritten column: the stored value read by readStored is compared with the statement's
// value at `param`.
struct Compared
{
    const char* column;
    int param;         // the statement's value at this position…
    // Used for columns the SQL sets to a literal, such as is_synced = 1, so that a stored 0 hashes
    // differently from the 1 the statement would write.
    qint64 constant{}; // …or, when param is 0, this constant
};

} // namespace

// ---- The data sets, in the order the foreign keys need --------------------------------------

struct PullMerge::SetSpec
{
    // The set's member name in the answer's data, also used in messages and to match the
    // identifier lists.
    const char* name;
    const char* table;
    // How many of the statement's ?n values each spooled row carries, from ?1 to ?params.
    int params;
    const char* sql; // ?1…?n are the element's values
    // The unique key's columns with their positions. readStored selects them in this order and
    // onElement hashes the cells in the same order, so the two key hashes agree.
    std::vector<std::pair<const char*, int>> key;
    // The columns the statement overwrites on conflict. An empty list gives the same value hash to
    // every row, so an existing key is never written again.
    std::vector<Compared> compared; // the columns the statement overwrites
    // Fills the binder for one element, or returns Skip to drop it.
    Converter convert;
    const char* logLine; // "%1" is the count; null for sets merged silently
    // With this flag, bindRow replaces ?1 with a new ordered UUID, and mergeSet makes one only
    // when the key is not stored yet.
    bool freshIdAtOne = false;      // ?1 is a new UUID, used only when the row is inserted
    // Balance rows whose pupil has a pending payment are left untouched; such sets always take the
    // answer-order path in mergeSet.
    bool protectPending = false;    // a pupil's balance with a pending payment stays as it is
};

namespace {

// Declared before use so that code above the table's definition can name it.
const std::vector<PullMerge::SetSpec>& setSpecs();

// Where the two metadata values are written: after the timetable sets, before the events.
constexpr int kMetadataBefore = 11;

} // namespace

namespace {

// The vector's order is the merge order, parents before the rows that refer to them. A set's
// position is also its index in PullAnswer::sets and in PullStream's set list, and kMetadataBefore
// counts in it (index 11 is "events").
const std::vector<PullMerge::SetSpec>& setSpecs()
{
    // A function-local static is built once, even when it is first reached from the read-ahead
    // thread.
    static const std::vector<PullMerge::SetSpec> specs = {
        {"classes", "classes", 6,
         "INSERT INTO classes (id, name, school_year, frais_inscription, scolarite_annuelle, revision_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
         "school_year = excluded.school_year, frais_inscription = excluded.frais_inscription, "
         "scolarite_annuelle = excluded.scolarite_annuelle, revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"name", 2}, {"school_year", 3}, {"frais_inscription", 4}, {"scolarite_annuelle", 5}, {"revision_id", 6}},
         [](ElementBinder& b) {
             // A missing fee is stored as 0, while a missing revision_id is stored as null.
             b.member(1, "id", Kind::Key);
             b.member(2, "name", Kind::Text);
             b.member(3, "school_year", Kind::Text);
             b.numberOr(4, "frais_inscription", 0);
             b.numberOr(5, "scolarite_annuelle", 0);
             b.member(6, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"students", "students", 5,
         "INSERT INTO students (id, first_name, last_name, class_id, revision_id, is_local_only) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 0) ON CONFLICT(id) DO UPDATE SET first_name = excluded.first_name, "
         "last_name = excluded.last_name, class_id = excluded.class_id, revision_id = excluded.revision_id, "
         "is_local_only = 0",
         {{"id", 1}},
         {{"first_name", 2}, {"last_name", 3}, {"class_id", 4}, {"revision_id", 5}, {"is_local_only", 0, 0}},
         [](ElementBinder& b) {
             // The SQL resets is_local_only to 0, so the compared list holds that constant and a
             // stored 1 counts as a difference.
             b.member(1, "id", Kind::Key);
             b.member(2, "first_name", Kind::Text);
             b.member(3, "last_name", Kind::Text);
             b.member(4, "class_id", Kind::Id);
             b.member(5, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 élèves synchronisés."},
        // A mark made on this workstation and not yet confirmed (is_synced 0) is never overwritten;
        // an overwritten row keeps its first id.
        {"attendances", "attendances", 7,
         "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced, "
         "server_revision_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7) "
         "ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET class_id = excluded.class_id, "
         "status = excluded.status, server_revision_id = excluded.server_revision_id, is_synced = 1 "
         "WHERE attendances.is_synced <> 0",
         {{"student_id", 2}, {"date", 5}, {"creneau_id", 4}},
         {{"class_id", 3}, {"status", 6}, {"server_revision_id", 7}, {"is_synced", 0, 1}},
         [](ElementBinder& b) {
             // ?1 stays null here, and bindRow puts a fresh UUID in its place. The key is
             // (student_id, date, creneau_id), not id.
             b.null(1);
             b.member(2, "student_id", Kind::Id);
             b.member(3, "class_id", Kind::Id);
             // An absent or empty period is stored as "journee", so every whole-day mark for a
             // pupil and date shares one key.
             b.textOr(4, "creneau_id", "journee", true, Kind::Id);
             b.member(5, "date", Kind::Text);
             // The answer's "statut" goes into the status column.
             b.member(6, "statut", Kind::Text);
             // A missing revision counts as 1.
             b.numberOr(7, "revision_id", 1);
             return Step::Run;
         },
         "[PULL] %1 présences synchronisées.", true},
        {"employees", "employees", 6,
         "INSERT INTO employees (id, first_name, last_name, role, kind, revision_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET first_name = excluded.first_name, "
         "last_name = excluded.last_name, role = excluded.role, kind = excluded.kind, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"first_name", 2}, {"last_name", 3}, {"role", 4}, {"kind", 5}, {"revision_id", 6}},
         [](ElementBinder& b) {
             // A missing or null kind becomes "personnel"; an empty kind text is kept as it is.
             b.member(1, "id", Kind::Key);
             b.member(2, "first_name", Kind::Text);
             b.member(3, "last_name", Kind::Text);
             b.member(4, "role", Kind::Text);
             b.textOr(5, "kind", "personnel");
             b.member(6, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 employés synchronisés."},
        {"balances", "student_balances", 2,
         "INSERT INTO student_balances (student_id, balance, revision_id) VALUES (?1, ?2, 0) "
         "ON CONFLICT(student_id) DO UPDATE SET balance = excluded.balance",
         {{"student_id", 1}},
         {{"balance", 2}},
         [](ElementBinder& b) {
             // The student_id is this row's key: each pupil has one balance, which is a plain
             // number.
             b.member(1, "student_id", Kind::Key);
             b.member(2, "balance", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 soldes élèves (impayés) synchronisés.", false, true},
        {"schedules", "schedules", 14,
         "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
         "annee_scolaire_id, teacher_name, subject_name, room_name, day_of_week, start_time, end_time, "
         "revision_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) "
         "ON CONFLICT(id) DO UPDATE SET class_id = excluded.class_id, matiere_id = excluded.matiere_id, "
         "enseignant_id = excluded.enseignant_id, creneau_id = excluded.creneau_id, "
         "salle_id = excluded.salle_id, annee_scolaire_id = excluded.annee_scolaire_id, "
         "teacher_name = excluded.teacher_name, subject_name = excluded.subject_name, "
         "room_name = excluded.room_name, day_of_week = excluded.day_of_week, "
         "start_time = excluded.start_time, end_time = excluded.end_time, revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"class_id", 2},
          {"matiere_id", 3},
          {"enseignant_id", 4},
          {"creneau_id", 5},
          {"salle_id", 6},
          {"annee_scolaire_id", 7},
          {"teacher_name", 8},
          {"subject_name", 9},
          {"room_name", 10},
          {"day_of_week", 11},
          {"start_time", 12},
          {"end_time", 13},
          {"revision_id", 14}},
         [](ElementBinder& b) {
             // Every reference here is kept as text, whether the answer sends numbers or texts.
             b.member(1, "id", Kind::Key);
             b.member(2, "class_id", Kind::Id);
             b.member(3, "matiere_id", Kind::Id);
             b.member(4, "enseignant_id", Kind::Id);
             b.member(5, "creneau_id", Kind::Id);
             b.member(6, "salle_id", Kind::Id);
             b.member(7, "annee_scolaire_id", Kind::Id);
             b.member(8, "teacher_name", Kind::Text);
             b.member(9, "subject_name", Kind::Text);
             b.member(10, "room_name", Kind::Text);
             b.member(11, "day_of_week", Kind::Text);
             b.member(12, "start_time", Kind::Text);
             b.member(13, "end_time", Kind::Text);
             b.member(14, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 séances EDT synchronisées."},
        {"schedule_creneaux", "schedule_creneaux", 7,
         "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre, revision_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET libelle = excluded.libelle, "
         "heure_debut = excluded.heure_debut, heure_fin = excluded.heure_fin, type = excluded.type, "
         "ordre = excluded.ordre, revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"libelle", 2}, {"heure_debut", 3}, {"heure_fin", 4}, {"type", 5}, {"ordre", 6}, {"revision_id", 7}},
         [](ElementBinder& b) {
             // ordre is a number and may arrive as a text that holds one.
             b.member(1, "id", Kind::Key);
             b.member(2, "libelle", Kind::Text);
             b.member(3, "heure_debut", Kind::Text);
             b.member(4, "heure_fin", Kind::Text);
             b.member(5, "type", Kind::Text);
             b.member(6, "ordre", Kind::Number);
             b.member(7, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"schedule_salles", "schedule_salles", 5,
         "INSERT INTO schedule_salles (id, nom, type, active, revision_id) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, type = excluded.type, active = excluded.active, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"nom", 2}, {"type", 3}, {"active", 4}, {"revision_id", 5}},
         [](ElementBinder& b) {
             b.member(1, "id", Kind::Key);
             b.member(2, "nom", Kind::Text);
             b.member(3, "type", Kind::Text);
             // active is stored as 0 or 1.
             b.flag(4, "active");
             b.member(5, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"schedule_matieres", "schedule_matieres", 4,
         "INSERT INTO schedule_matieres (id, nom, code, revision_id) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, code = excluded.code, revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"nom", 2}, {"code", 3}, {"revision_id", 4}},
         [](ElementBinder& b) {
             // All four values are bound from members of the same name.
             b.member(1, "id", Kind::Key);
             b.member(2, "nom", Kind::Text);
             b.member(3, "code", Kind::Text);
             b.member(4, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"schedule_enseignants", "schedule_enseignants", 4,
         "INSERT INTO schedule_enseignants (id, nom, prenom, revision_id) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, prenom = excluded.prenom, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"nom", 2}, {"prenom", 3}, {"revision_id", 4}},
         [](ElementBinder& b) {
             // nom and prenom are free text, so numbers there refuse the element.
             b.member(1, "id", Kind::Key);
             b.member(2, "nom", Kind::Text);
             b.member(3, "prenom", Kind::Text);
             b.member(4, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"schedule_plages", "schedule_plages", 4,
         "INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT(classe_id) DO UPDATE SET classe = excluded.classe, mode = excluded.mode, "
         "revision_id = excluded.revision_id",
         {{"classe_id", 1}},
         {{"classe", 2}, {"mode", 3}, {"revision_id", 4}},
         [](ElementBinder& b) {
             // The key member here is classe_id, not id.
             b.member(1, "classe_id", Kind::Key);
             b.member(2, "classe", Kind::Text);
             b.member(3, "mode", Kind::Text);
             b.member(4, "revision_id", Kind::Number);
             return Step::Run;
         },
         nullptr},
        {"events", "school_events", 8,
         "INSERT INTO school_events (id, title, type, date_start, date_end, description, lieu, revision_id, "
         "is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1) ON CONFLICT(id) DO UPDATE SET "
         "title = excluded.title, type = excluded.type, date_start = excluded.date_start, "
         "date_end = excluded.date_end, description = excluded.description, lieu = excluded.lieu, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"title", 2},
          {"type", 3},
          {"date_start", 4},
          {"date_end", 5},
          {"description", 6},
          {"lieu", 7},
          {"revision_id", 8}},
         [](ElementBinder& b) {
             // is_synced is set to 1 only on insert; the update leaves a local row's flag as it
             // was.
             b.member(1, "id", Kind::Key);
             b.member(2, "title", Kind::Text);
             b.member(3, "type", Kind::Text);
             b.member(4, "date_start", Kind::Text);
             b.member(5, "date_end", Kind::Text);
             b.member(6, "description", Kind::Text);
             b.member(7, "lieu", Kind::Text);
             b.member(8, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 événements scolaires synchronisés."},
        {"deadlines", "payment_deadlines", 8,
         "INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, status, "
         "revision_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE SET "
         "student_id = excluded.student_id, libelle = excluded.libelle, amount = excluded.amount, "
         "paid_amount = excluded.paid_amount, due_date = excluded.due_date, status = excluded.status, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"student_id", 2},
          {"libelle", 3},
          {"amount", 4},
          {"paid_amount", 5},
          {"due_date", 6},
          {"status", 7},
          {"revision_id", 8}},
         [](ElementBinder& b) {
             // amount and paid_amount accept numbers or texts holding numbers.
             b.member(1, "id", Kind::Key);
             b.member(2, "student_id", Kind::Id);
             b.member(3, "libelle", Kind::Text);
             b.member(4, "amount", Kind::Number);
             b.member(5, "paid_amount", Kind::Number);
             b.member(6, "due_date", Kind::Text);
             b.member(7, "status", Kind::Text);
             b.member(8, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 échéances de paiement synchronisées."},
        {"supplies", "school_supplies", 6,
         "INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire, revision_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET class_id = excluded.class_id, "
         "libelle = excluded.libelle, quantite_recommandee = excluded.quantite_recommandee, "
         "est_obligatoire = excluded.est_obligatoire, revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"class_id", 2}, {"libelle", 3}, {"quantite_recommandee", 4}, {"est_obligatoire", 5}, {"revision_id", 6}},
         [](ElementBinder& b) {
             // est_obligatoire is stored as 0 or 1.
             b.member(1, "id", Kind::Key);
             b.member(2, "class_id", Kind::Id);
             b.member(3, "libelle", Kind::Text);
             b.member(4, "quantite_recommandee", Kind::Number);
             b.flag(5, "est_obligatoire");
             b.member(6, "revision_id", Kind::Number);
             return Step::Run;
         },
         "[PULL] %1 fournitures scolaires synchronisées."},
        {"preinscription_niveaux", "preinscription_niveaux", 4,
         "INSERT INTO preinscription_niveaux (id, code, libelle, revision_id) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT(id) DO UPDATE SET code = excluded.code, libelle = excluded.libelle, "
         "revision_id = excluded.revision_id",
         {{"id", 1}},
         {{"code", 2}, {"libelle", 3}, {"revision_id", 4}},
         [](ElementBinder& b) {
             // code is free text; a numeric code refuses the element.
             b.member(1, "id", Kind::Key);
             b.member(2, "code", Kind::Text);
             // A present libelle is used as it stands. Otherwise the label comes from "nom", and
             // "Niveau" is used when that is absent or null too.
             const In libelle = b.value("libelle");
             if (!libelle.isMissingOrNull())
                 b.bindValue(3, "libelle", libelle, Kind::Text);
             else
                 b.textOr(3, "nom", "Niveau");
             // A missing revision counts as 1.
             b.numberOr(4, "revision_id", 1);
             return Step::Run;
         },
         "[PULL] %1 niveaux préinscription synchronisés."},
        {"offline_records", "offline_cantine_pointages", 5,
         "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 1) ON CONFLICT(id) DO NOTHING",
         {{"id", 1}},
         {}, // an existing row is left as it is
         [](ElementBinder& b) {
             // Only elements of record type "cantine_pointage" with a non-empty student_id are
             // kept; all others are skipped without any fault.
             const In type = b.value("record_type");
             if (type.type != In::Type::Text || type.text != "cantine_pointage" ||
                 b.value("student_id").isEmptyMember())
                 return Step::Skip;
             In payload = b.value("payload");
             // The parser must outlive every view taken from the payload, so it lives until the
             // converter returns.
             simdjson::dom::parser inner;
             if (payload.type == In::Type::Text) { // a record may arrive as its JSON text
                 const std::string text(payload.text);
                 element parsed;
                 // A text payload is used only when it parses to a JSON object; an empty text
                 // counts as unreadable.
                 if (!text.empty() && inner.parse(text).get(parsed) == simdjson::SUCCESS && parsed.is_object())
                     payload = inOf(parsed);
                 else
                     payload.type = In::Type::Object; // unreadable text: an empty record
             }
             // A number, boolean or array payload refuses the element; a missing or null payload
             // gives an empty record.
             if (!payload.isMissingOrNull() && payload.type != In::Type::Object) {
                 b.fail("payload", QStringLiteral("objet attendu"));
                 return Step::Skip;
             }
             b.member(1, "id", Kind::Key);
             b.member(2, "student_id", Kind::Id);
             In date, menu, ate;
             // The payload's members are read only when the element really is an object.
             if (payload.type == In::Type::Object && payload.value.is_object()) {
                 const object p = payload.value.get_object().value_unsafe();
                 date = memberOf(p, "date_repas");
                 menu = memberOf(p, "menu");
                 ate = memberOf(p, "a_mange");
             }
             // A missing date or menu is stored as "", not as null.
             if (date.isMissingOrNull())
                 b.text(3, "");
             else
                 b.bindValue(3, "date_repas", date, Kind::Text);
             if (menu.isMissingOrNull())
                 b.text(4, "");
             else
                 b.bindValue(4, "menu", menu, Kind::Text);
             // The meal flag is built as a boolean, so a text or an object under a_mange counts as
             // 0 instead of refusing the element.
             In flag;
             flag.type = In::Type::Bool;
             flag.b = ate.type == In::Type::Bool ? ate.b : (ate.isNumber() && ate.number() != 0);
             b.flagValue(5, "a_mange", flag);
             return Step::Run;
         },
         "[PULL] %1 enregistrements vie scolaire synchronisés."},
        {"class_seating", "offline_class_seating", 5,
         "INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 1) ON CONFLICT(id) DO UPDATE SET row_num = excluded.row_num, "
         "col_num = excluded.col_num, is_synced = 1",
         {{"id", 1}},
         {{"row_num", 4}, {"col_num", 5}, {"is_synced", 0, 1}},
         [](ElementBinder& b) {
             // Both identifiers are needed, because the row's key is made from them.
             const In classId = b.value("class_id");
             const In studentId = b.value("student_id");
             if (classId.isEmptyMember() || studentId.isEmptyMember())
                 return Step::Skip;
             // The id joins the two identifiers: class 3 and pupil "a7" give "3-a7", and 3.0 also
             // gives "3".
             const std::string id = classId.identifier() + '-' + studentId.identifier();
             In key;
             key.type = In::Type::Text;
             // key.text views `id`, which lives until the converter returns and so outlasts the
             // bind.
             key.text = id;
             b.bindValue(1, "id", key, Kind::Key);
             b.member(2, "class_id", Kind::Id);
             b.member(3, "student_id", Kind::Id);
             // A missing row or column number is stored as 0.
             b.numberOr(4, "row_num", 0);
             b.numberOr(5, "col_num", 0);
             return Step::Run;
         },
         "[PULL] %1 placements plan de classe synchronisés."},
    };
    return specs;
}

// The sets whose rows PullRemoval deletes when the answer no longer holds them.
bool keepsIdentifiers(const char* set)
{
    // These sets' identifiers are collected while reading and passed to PullRemoval at
    // kMetadataBefore.
    return std::strcmp(set, "schedules") == 0 || std::strcmp(set, "schedule_creneaux") == 0 ||
           std::strcmp(set, "schedule_salles") == 0;
}

// The names in spec order, so PullStream's set index is also the index into setSpecs().
QList<QByteArray> setNames()
{
    QList<QByteArray> names;
    for (const auto& spec : setSpecs())
        names.append(QByteArray(spec.name));
    return names;
}

// ---- The spool: the rows to write, per set, in the answer's order ----------------------------
// A row: [u32 size of the values][u64 key hash][u64 value hash][values, ?1 to ?n].

constexpr std::size_t kRowHeader = 4 + 8 + 8;
// While the spool holds less than this, it stays in memory; once it reaches it, the spool moves to
// a file.
constexpr qsizetype kSpoolMemoryBytes = 4 * 1024 * 1024; // small answers never touch the disk
// Once the file exists, memory is flushed to it in blocks of about this size, and SpoolCursor
// reads it back in blocks of at least this size.
constexpr qsizetype kSpoolBlockBytes = 1024 * 1024;

// One spooled row as the cursor hands it out. `values` points at ?1 and stays valid only until the
// cursor moves on.
struct Row
{
    quint64 keyHash = 0;
    quint64 valueHash = 0;
    const char* values = nullptr;
    quint32 size = 0;
};

} // namespace

// ---- PullAnswer ------------------------------------------------------------------------------

PullAnswer::PullAnswer() = default;
PullAnswer::~PullAnswer() = default;

// Either of the two status members holding the text "revoked" is enough.
bool PullAnswer::isRevoked() const
{
    const auto revoked = [](const PullScalar& s) {
        return s.type == PullScalar::Type::Text && s.text == QLatin1String("revoked");
    };
    return revoked(terminalStatus) || revoked(dataTerminalStatus);
}

// Counts every element the stream saw in each set, skipped and faulty ones included.
qsizetype PullAnswer::elementCount() const
{
    qsizetype n = 0;
    for (const Set& set : sets)
        n += set.received;
    return n;
}

// ---- PullReader ------------------------------------------------------------------------------

struct PullReader::Impl
{
    // Shared so that the answer can be handed out while the reader is destroyed.
    std::shared_ptr<PullAnswer> answer = std::make_shared<PullAnswer>();
    // Rows not yet flushed. When no file was ever made, this string is the whole spool, and set
    // offsets index into it.
    std::string memory; // rows not yet in the file
    std::unique_ptr<QTemporaryFile> file;
    // Bytes already written to the file. A row's spool offset is this plus its position in
    // `memory`.
    qint64 inFile = 0;
    // The first file fault. Once it is set, onElement ignores every element and feed returns
    // false.
    std::optional<QString> ioError;
    // Reused for each element's key bytes and value bytes, so the hashing allocates nothing per
    // row.
    std::string scratch;
    PullStream stream;

    // The callback captures `this`. Impl lives behind a unique_ptr, so its address does not change
    // while the stream holds the callback.
    Impl()
        : stream(setNames(), [this](int set, qsizetype index, const element& e) { onElement(set, index, e); })
    {
        // One Set per spec, at the same index.
        answer->sets = QList<PullAnswer::Set>(qsizetype(setSpecs().size()));
        memory.reserve(64 * 1024);
    }

    // Converts one element of a set and appends its row to the spool.
    void onElement(int setIndex, qsizetype index, const element& e)
    {
        PullAnswer::Set& set = answer->sets[setIndex];
        // After a fault in its set, or any file fault, further elements are neither converted nor
        // spooled.
        if (set.error || ioError)
            return;
        const PullMerge::SetSpec& spec = setSpecs()[std::size_t(setIndex)];
        const object o = e.get_object().value_unsafe();
        ElementBinder binder(o, spec.name, index);
        const Step step = spec.convert(binder);
        // A refused element marks the whole set, and mergeSet refuses it before writing any of its
        // rows.
        if (binder.error()) {
            set.error = *binder.error();
            set.errorAt = index;
            return;
        }
        if (step == Step::Skip)
            return;
        if (keepsIdentifiers(spec.name)) {
            // Cell 1 is the key in these sets. Only a text encoding is listed, and its first 5
            // bytes (tag and length) are skipped.
            const std::string& id = binder.encoded(1);
            if (!id.empty() && id.front() == kText)
                set.ids.append(QString::fromUtf8(id.data() + 5, qsizetype(id.size() - 5)));
        }

        // The row's offset in the whole spool. The first row fixes the set's offset, and the set
        // then spans set.bytes from there.
        const qint64 at = inFile + qint64(memory.size());
        if (set.rows == 0)
            set.offset = at;
        const std::size_t start = memory.size();
        // Room for the header, filled in once the sizes and hashes are known.
        memory.append(kRowHeader, '\0');
        for (int p = 1; p <= spec.params; ++p) {
            const std::string& cell = binder.encoded(p);
            // An unbound position is spooled as null, so a row always carries exactly `params`
            // values.
            if (cell.empty())
                memory.push_back(kNull);
            else
                memory.append(cell);
        }
        // The header's size counts only the values; the cursor adds kRowHeader itself.
        const auto valuesSize = quint32(memory.size() - start - kRowHeader);
        scratch.clear();
        // The key hash covers the key cells in spec.key's order, which is the order readStored
        // selects them in.
        for (const auto& [column, param] : spec.key) {
            const std::string& cell = binder.encoded(param);
            if (cell.empty())
                scratch.push_back(kNull);
            else
                scratch.append(cell);
        }
        const quint64 keyHash = hashOf(scratch, kKeySeed);
        scratch.clear();
        // The value hash covers the compared columns, with a constant encoded as an integer;
        // readStored encodes the same columns in the same order.
        for (const Compared& c : spec.compared) {
            if (c.param == 0) {
                putInt(scratch, c.constant);
                continue;
            }
            const std::string& cell = binder.encoded(c.param);
            if (cell.empty())
                scratch.push_back(kNull);
            else
                scratch.append(cell);
        }
        const quint64 valueHash = hashOf(scratch, kValueSeed);
        std::memcpy(memory.data() + start, &valuesSize, 4);
        std::memcpy(memory.data() + start + 4, &keyHash, 8);
        std::memcpy(memory.data() + start + 12, &valueHash, 8);
        ++set.rows;
        // set.bytes includes the header, so the cursor can find where the set ends.
        set.bytes += qint64(memory.size() - start);
        // The threshold is 4 MiB while everything is in memory, and 1 MiB once the file exists.
        if (qsizetype(memory.size()) >= (file ? kSpoolBlockBytes : kSpoolMemoryBytes))
            spill();
    }

    // Creates the file on first use and appends all of `memory` to it. On failure, ioError is set
    // and `memory` is kept as it was.
    void spill()
    {
        if (!file) {
            file = std::make_unique<QTemporaryFile>();
            if (!file->open()) {
                ioError = QStringLiteral("Fichier temporaire du pull impossible à créer : %1").arg(file->errorString());
                return;
            }
        }
        if (file->write(memory.data(), qint64(memory.size())) != qint64(memory.size())) {
            ioError = QStringLiteral("Écriture du fichier temporaire du pull impossible : %1").arg(file->errorString());
            return;
        }
        inFile += qint64(memory.size());
        memory.clear();
    }
};

PullReader::PullReader() : d(std::make_unique<Impl>()) {}
PullReader::~PullReader() = default;

// Returns false as soon as the stream fails or the spool cannot be written.
bool PullReader::feed(const char* data, qsizetype size)
{
    return d->stream.feed(data, size) && !d->ioError;
}

// Completes the stream, flushes the spool and copies the scalar members and each set's shape and
// counts into the answer.
std::expected<std::shared_ptr<PullAnswer>, QString> PullReader::finish()
{
    if (!d->stream.finish())
        return std::unexpected(*d->stream.error());
    // Rows still in memory go to the file, so that a file-backed spool is whole in the file.
    if (d->file && !d->memory.empty())
        d->spill();
    if (d->ioError)
        return std::unexpected(*d->ioError);
    PullAnswer& a = *d->answer;
    const PullStream& s = d->stream;
    a.terminalStatus = s.terminalStatus;
    a.serverTime = s.serverTime;
    a.dataTerminalStatus = s.dataTerminalStatus;
    a.edtContextYear = s.edtContextYear;
    a.data = s.data;
    a.edtContext = s.edtContext;
    a.bodyBytes = s.bytesRead();
    for (qsizetype i = 0; i < a.sets.size(); ++i) {
        PullAnswer::Set& set = a.sets[i];
        set.shape = s.sets[i];
        set.received = s.elementCounts[i];
        // The earlier of the two faults is the one reported.
        const qsizetype bad = s.firstNonObjectElement[i];
        // The earlier fault wins. Example: a refused member at element 7 and a non-object at
        // element 3 report element 3.
        if (bad >= 0 && (!set.error || set.errorAt > bad)) {
            set.error = invalidAnswer(QStringLiteral("élément %1 de « %2 » : objet attendu.")
                                          .arg(bad + 1)
                                          .arg(QString::fromUtf8(setSpecs()[std::size_t(i)].name)));
            set.errorAt = bad;
        }
    }
    // The answer keeps either the file or the in-memory string, never both.
    if (d->file)
        a.m_spool = std::move(d->file);
    else
        a.m_memory = std::move(d->memory);
    return d->answer;
}

// ---- PullFigures -----------------------------------------------------------------------------

QJsonObject PullFigures::toJson() const
{
    // The counts become doubles because JSON numbers are doubles; exact up to 2^53.
    return QJsonObject{
        {QStringLiteral("not_modified"), notModified},
        {QStringLiteral("rows_read"), double(rowsRead)},
        {QStringLiteral("rows_written"), double(rowsWritten)},
        {QStringLiteral("body_bytes"), double(bodyBytes)},
        {QStringLiteral("seconds"), seconds},
        {QStringLiteral("peak_resident_bytes"), double(peakResidentBytes)},
    };
}

std::optional<PullFigures> PullFigures::fromJson(const QJsonObject& o)
{
    // "seconds" must be a number. Missing counts read as 0.
    if (!o.value(QLatin1StringView("seconds")).isDouble())
        return std::nullopt;
    PullFigures f;
    f.notModified = o.value(QLatin1StringView("not_modified")).toBool();
    f.rowsRead = qint64(o.value(QLatin1StringView("rows_read")).toDouble());
    f.rowsWritten = qint64(o.value(QLatin1StringView("rows_written")).toDouble());
    f.bodyBytes = qint64(o.value(QLatin1StringView("body_bytes")).toDouble());
    f.seconds = o.value(QLatin1StringView("seconds")).toDouble();
    f.peakResidentBytes = qint64(o.value(QLatin1StringView("peak_resident_bytes")).toDouble());
    return f;
}

// ---- PullMerge -------------------------------------------------------------------------------

// What a table holds, key hash → value hash, in one flat array probed in line: hundreds of
// thousands of entries cost two words each and no allocation per entry.
class PullMerge::StoredRows final
{
public:
    // Sized for `expected` entries at most half full, with a minimum of 16 slots.
    explicit StoredRows(qsizetype expected) { resize(capacityFor(expected)); }

    // The value hash stored under `key`, or null.
    quint64* find(quint64 key)
    {
        // Linear probing from the key's low bits, until the key or an empty slot is found. The
        // table is never full, because insert keeps it at most half full.
        key = slotKey(key);
        for (std::size_t i = key & m_mask;; i = (i + 1) & m_mask) {
            if (m_keys[i] == key)
                return &m_values[i];
            if (m_keys[i] == 0)
                return nullptr;
        }
    }

    void insert(quint64 key, quint64 value)
    {
        // Grows twice over before the count would pass half the slots. Example: 16 slots hold 8
        // keys, and the 9th doubles them to 32.
        if (2 * (m_count + 1) > m_keys.size())
            resize(2 * m_keys.size());
        place(slotKey(key), value);
    }

    // Frees both arrays once the comparison is done, before the writes.
    void clear()
    {
        m_keys = {};
        m_values = {};
        m_count = 0;
        m_mask = 0;
    }

private:
    // Example: 100 expected gives 256 (16, 32, 64 and 128 are all below 200).
    static std::size_t capacityFor(qsizetype expected)
    {
        std::size_t n = 16;
        while (n < 2 * std::size_t(std::max<qsizetype>(expected, 0)))
            n *= 2;
        return n;
    }
    // Zero marks an empty slot.
    static quint64 slotKey(quint64 key) { return key == 0 ? 1 : key; }

    // A key already present gets its value replaced without counting again.
    void place(quint64 key, quint64 value)
    {
        for (std::size_t i = key & m_mask;; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) {
                m_values[i] = value;
                return;
            }
            if (m_keys[i] == 0) {
                m_keys[i] = key;
                m_values[i] = value;
                ++m_count;
                return;
            }
        }
    }

    // Builds the new arrays and puts every old entry back. The count is rebuilt by place.
    void resize(std::size_t capacity)
    {
        std::vector<quint64> keys(capacity, 0);
        std::vector<quint64> values(capacity, 0);
        std::swap(keys, m_keys);
        std::swap(values, m_values);
        m_mask = capacity - 1;
        m_count = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0)
                place(keys[i], values[i]);
    }

    std::vector<quint64> m_keys;
    std::vector<quint64> m_values;
    std::size_t m_count = 0;
    std::size_t m_mask = 0;
};


namespace {

// Reads the rows of one set back from the spool, in the answer's order.
class SpoolCursor final
{
public:
    // In memory, the cursor reads the set straight from the string; from a file, it buffers blocks
    // of the set's range.
    SpoolCursor(const std::string& memory, QFile* file, qint64 offset, qint64 bytes)
        : m_file(file), m_filePos(offset), m_end(offset + bytes)
    {
        if (!file) {
            m_data = memory.data() + offset;
            m_size = std::size_t(bytes);
        }
    }

    // False at the end, or when the spool cannot be read (error()).
    bool next(Row& row)
    {
        // Too few bytes for a header is the normal end of the set, and no fault is recorded.
        if (!ensure(kRowHeader))
            return false;
        const char* p = data() + m_at;
        std::memcpy(&row.size, p, 4);
        std::memcpy(&row.keyHash, p + 4, 8);
        std::memcpy(&row.valueHash, p + 12, 8);
        // A header whose values run past the set's end, or past what the file returns, is a fault.
        if (!ensure(kRowHeader + row.size)) {
            m_error = QStringLiteral("Fichier temporaire du pull illisible.");
            return false;
        }
        // In file mode, `values` points into m_buffer, which the next call may move or cut, so a
        // row must be used before next() is called again.
        row.values = data() + m_at + kRowHeader;
        m_at += kRowHeader + row.size;
        return true;
    }

    const std::optional<QString>& error() const { return m_error; }

private:
    const char* data() const { return m_file ? m_buffer.data() : m_data; }

    // Makes sure n unread bytes are at m_at, reading more of the set's range from the file when
    // needed.
    bool ensure(std::size_t n)
    {
        if (!m_file)
            return m_at + n <= m_size;
        if (m_buffer.size() - m_at >= n)
            return true;
        // Drops the bytes already read, so the buffer holds only the unread tail followed by the
        // new block.
        m_buffer.erase(0, m_at);
        m_at = 0;
        // Reads at least a block, or the whole row if it is longer, but never past the set's end.
        const qint64 want = std::min<qint64>(m_end - m_filePos, std::max<qint64>(kSpoolBlockBytes, qint64(n)));
        if (want <= 0)
            return false;
        const std::size_t old = m_buffer.size();
        m_buffer.resize(old + std::size_t(want));
        if (!m_file->seek(m_filePos) || m_file->read(m_buffer.data() + old, want) != want) {
            m_error = QStringLiteral("Lecture du fichier temporaire du pull impossible : %1").arg(m_file->errorString());
            m_buffer.resize(old);
            return false;
        }
        m_filePos += want;
        return m_buffer.size() - m_at >= n;
    }

    QFile* m_file;
    qint64 m_filePos;
    qint64 m_end;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::optional<QString> m_error;
};

// Binds ?1…?n from a spooled row; `freshId` replaces a null ?1 (a new row's own identifier).
void bindRow(sqlite3_stmt* st, const Row& row, int params, const QByteArray* freshId)
{
    // Walks the values in order with encodedSize, binding ?1 to ?params.
    const char* p = row.values;
    for (int i = 1; i <= params; ++i) {
        switch (*p) {
        case kInt: {
            qint64 v = 0;
            std::memcpy(&v, p + 1, 8);
            sqlite3_bind_int64(st, i, v);
            break;
        }
        case kReal: {
            double v = 0;
            std::memcpy(&v, p + 1, 8);
            sqlite3_bind_double(st, i, v);
            break;
        }
        case kText: {
            quint32 n = 0;
            std::memcpy(&n, p + 1, 4);
            // SQLITE_STATIC: SQLite keeps the pointer, so the row's bytes and freshId must stay in
            // place until the statement has run.
            sqlite3_bind_text(st, i, p + 5, int(n), SQLITE_STATIC);
            break;
        }
        default:
            // A null ?1 takes freshId when one is passed. For an existing row, freshId still holds
            // an earlier value, and the update clause does not set id.
            if (i == 1 && freshId)
                sqlite3_bind_text(st, i, freshId->constData(), int(freshId->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, i);
        }
        p += encodedSize(p);
    }
}

// A new row's identifier: a UUID whose leading bits are the time in milliseconds and a counter
// (version 7), so identifiers made one after the other sort one after the other. A fresh mark
// then lands at the end of the identifier index instead of on a random page of it, and each
// short transaction rewrites a few pages of that index in the log instead of hundreds.
QByteArray orderedUuid()
{
    // Shared by every thread, so identifiers stay increasing across calls.
    static std::atomic<quint64> last{0};
    // Milliseconds shifted left 12 bits: the low 12 bits count identifiers made within the same
    // millisecond.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) << 12;
    quint64 previous = last.load(std::memory_order_relaxed);
    quint64 next = 0;
    do {
        // One more than the last identifier whenever the clock has not moved past it. After 4096
        // identifiers in one millisecond, the count carries into the time bits, so the order still
        // holds.
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next, std::memory_order_relaxed));
    // The clock and counter fill the first 8 bytes, and random bits fill the rest.
    const quint64 random = QRandomGenerator::global()->generate64();
    std::array<unsigned char, 16> b{};
    // Bytes 0 to 5: the millisecond count, most significant byte first.
    for (int i = 0; i < 6; ++i)
        b[std::size_t(i)] = static_cast<unsigned char>(next >> (12 + 8 * (5 - i)));
    // Version nibble 7, then the counter's top 4 bits; byte 7 holds its low 8 bits.
    b[6] = static_cast<unsigned char>(0x70 | ((next >> 8) & 0x0f));
    b[7] = static_cast<unsigned char>(next & 0xff);
    // Variant bits 10, followed by random bits.
    b[8] = static_cast<unsigned char>(0x80 | ((random >> 56) & 0x3f));
    for (int i = 9; i < 16; ++i)
        b[std::size_t(i)] = static_cast<unsigned char>(random >> (8 * (15 - i)));
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray text(36, '-');
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        // The text starts as 36 dashes, and skipping a position before bytes 4, 6, 8 and 10 leaves
        // dashes at characters 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        text[at++] = hex[b[std::size_t(i)] >> 4];
        text[at++] = hex[b[std::size_t(i)] & 0x0f];
    }
    return text;
}

// Rows of a set from which its differing rows are written in the order of their key.
constexpr qsizetype kOrderedRows = 10000;
// 24 bytes of key are compared. Keys that share their first 24 bytes sort by spool position
// instead.
constexpr std::size_t kOrderPrefix = 24;

// The first bytes of a row's key texts, each followed by a zero byte: rows sorted on it come in
// the order of the key's index, near enough, and rows with the same key have the same prefix.
std::array<char, kOrderPrefix> keyPrefix(const PullMerge::SetSpec& spec, const Row& row);

// The first value of a row as text (a balance's pupil).
QString firstText(const Row& row)
{
    // Empty when ?1 is not a text; such a row never matches a protected pupil.
    if (*row.values != kText)
        return {};
    quint32 n = 0;
    std::memcpy(&n, row.values + 1, 4);
    return QString::fromUtf8(row.values + 5, qsizetype(n));
}

} // namespace

// The text an identifier takes when it arrives as JSON: 12.0 gives "12", true gives "true", and
// null, arrays and objects give "".
QString PullMerge::textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::fromStdString(shortestNumber(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Opens a write batch when none is open. BEGIN IMMEDIATE takes the write lock at once, so other
// writers wait until the batch commits.
DbResult<void> PullMerge::ensureBatch()
{
    if (m_open)
        return {};
    QElapsedTimer clock;
    clock.start();
    // Waiting for the lock counts as commit time.
    auto begun = m_db.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    m_timings.commitNs += clock.nsecsElapsed();
    if (!begun)
        return begun;
    ++m_timings.transactions;
    m_open = true;
    m_batchCount = 0;
    m_batchStartedMs = QDateTime::currentMSecsSinceEpoch();
    // Read inside the write lock: no payment can be recorded until this batch commits.
    if (m_current && m_current->protectPending)
        return refreshProtected();
    return {};
}

DbResult<void> PullMerge::refreshProtected()
{
    // Lists the pupils with a pending payment or finance mutation, plus those named in the payload
    // of a pending overpayment regularisation. The UNION keeps the first SELECT's column name,
    // pupil.
    m_protected.clear();
    auto rows = m_db.select(QStringLiteral(
        "SELECT entity_id AS pupil FROM offline_mutations WHERE status = 'PENDING' "
        "AND entity_type IN ('payment', 'finance') AND entity_id IS NOT NULL "
        "UNION SELECT json_extract(payload, '$.student_id') FROM offline_mutations WHERE status = 'PENDING' "
        "AND entity_type = 'regularisation_trop_percu' AND json_valid(payload)"));
    if (!rows)
        return std::unexpected(rows.error());
    // Each pupil is kept as text, which is how firstText reads a balance's ?1.
    for (const DbRow& row : *rows)
        m_protected.insert(row.value(QStringLiteral("pupil")).toString());
    return {};
}

// Ends the open batch, if any. m_open is cleared first, so a failed commit is not tried again.
DbResult<void> PullMerge::commit()
{
    if (!m_open)
        return {};
    m_open = false;
    // When the engine has already ended the transaction, there is nothing to commit and the call
    // returns success.
    if (sqlite3_get_autocommit(m_db.handle()))
        return {}; // the engine already ended the transaction (I/O error, full disk)
    QElapsedTimer clock;
    clock.start();
    auto committed = m_db.executeScript(QStringLiteral("COMMIT"));
    m_timings.commitNs += clock.nsecsElapsed();
    if (!committed) {
        // A failed COMMIT leaves the transaction open, so it is rolled back, and the batch's rows
        // are lost.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return committed;
    }
    return {};
}

// Commits once batchRows writes or batchMillis have passed; the next write opens a new batch
// through ensureBatch.
DbResult<void> PullMerge::afterWrite()
{
    ++m_batchCount;
    if (m_batchCount >= m_options.batchRows ||
        QDateTime::currentMSecsSinceEpoch() - m_batchStartedMs >= m_options.batchMillis) {
        auto committed = commit();
        // Progress reports rows read so far, not rows written, and only after a successful commit.
        if (committed && m_options.progress)
            m_options.progress(m_rowsRead);
        return committed;
    }
    return {};
}

// Keeps what was merged before the fault and returns the fault. The ETag was deleted first, so the
// partial state is not taken for the answer.
DbResult<void> PullMerge::stop(DbError error)
{
    // The failed statement undid only itself: the rows before it are kept.
    if (auto c = commit(); !c)
        qCWarning(lcSync).noquote() << "[PULL] Validation du lot impossible :" << c.error().message;
    return std::unexpected(std::move(error));
}

// Fills `stored` with one entry per table row. Returns SQLITE_DONE when every row was read,
// SQLITE_INTERRUPT when `stop` was raised, or the failing code.
int PullMerge::readStored(sqlite3* db, const SetSpec& spec, StoredRows& stored, const std::atomic_bool* stop)
{
    QStringList columns;
    for (const auto& [column, param] : spec.key)
        columns << QString::fromLatin1(column);
    for (const Compared& c : spec.compared)
        columns << QString::fromLatin1(c.column);
    // Example for students: SELECT id, first_name, last_name, class_id, revision_id, is_local_only
    // FROM students. Constant columns are selected too, so that their stored value is compared
    // with the constant.
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), QLatin1String(spec.table)).toUtf8();
    sqlite3_stmt* scan = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &scan, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const int keyColumns = int(spec.key.size());
    const int allColumns = keyColumns + int(spec.compared.size());
    std::string keyBytes;
    std::string valueBytes;
    while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
        // Checked between rows, so a large table stops promptly when the read-ahead is abandoned.
        if (stop && stop->load(std::memory_order_relaxed)) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        keyBytes.clear();
        valueBytes.clear();
        for (int c = 0; c < keyColumns; ++c)
            putColumn(keyBytes, scan, c);
        for (int c = keyColumns; c < allColumns; ++c)
            putColumn(valueBytes, scan, c);
        // Two rows with the same key hash keep the later one's value hash.
        stored.insert(hashOf(keyBytes, kKeySeed), hashOf(valueBytes, kValueSeed));
    }
    sqlite3_finalize(scan);
    return rc;
}

namespace {

// SQLite changes this value when another connection commits. The result is -1 when it cannot be
// read.
qint64 dataVersion(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const qint64 version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return version;
}

} // namespace

// State shared by the read-ahead thread and its owner. `stop` is the only field touched by both
// while the thread runs.
struct PullMerge::StoredAhead::Impl
{
    std::unique_ptr<SqliteConnection> connection;
    std::atomic_bool stop{false};
    std::thread thread;
    // Written by the thread only, read once it has been joined.
    std::vector<std::optional<StoredRows>> sets;
    bool complete = false;
    qint64 version = -1; // the reading connection's data version inside its read transaction
};

// Reads every set's stored rows on its own connection and thread, while the pull downloads.
PullMerge::StoredAhead::StoredAhead(std::unique_ptr<SqliteConnection> connection) : d(std::make_unique<Impl>())
{
    d->connection = std::move(connection);
    d->thread = std::thread([impl = d.get()] {
        sqlite3* db = impl->connection->handle();
        const auto& specs = setSpecs();
        // One read transaction covers all sets, so they come from a single state of the database.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        std::vector<std::optional<StoredRows>> sets(specs.size());
        bool whole = true;
        for (std::size_t i = 0; i < specs.size() && whole; ++i) {
            // Each set starts empty and grows as it is read; the row count is not known
            // beforehand.
            sets[i].emplace(0);
            whole = readStored(db, specs[i], *sets[i], &impl->stop) == SQLITE_DONE;
        }
        // Inside the transaction, the version names the state the rows were read from.
        const qint64 version = whole ? dataVersion(db) : -1;
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Results are published only when every set was read; otherwise `complete` stays false and
        // the merge reads each table itself.
        if (whole && version >= 0) {
            impl->sets = std::move(sets);
            impl->version = version;
            impl->complete = true;
        }
    });
}

// Stops the thread between rows and waits for it, because it uses the connection and Impl.
PullMerge::StoredAhead::~StoredAhead()
{
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
}

// Blocks until the thread ends. Later calls return the same result at once.
bool PullMerge::StoredAhead::wait()
{
    if (d->thread.joinable())
        d->thread.join();
    return d->complete;
}

// The reading connection's version differs from the one taken inside the transaction when some
// other connection, this merge's included, has committed since.
bool PullMerge::StoredAhead::stillCurrent()
{
    return wait() && dataVersion(d->connection->handle()) == d->version;
}

// Hands a set's stored rows to the merge once, or returns false so that the set reads its own
// table.
bool PullMerge::takeAhead(std::size_t setIndex, StoredRows& stored)
{
    if (!m_ahead)
        return false;
    // Anything written since (by another connection, or by this merge outside the metadata)
    // may have changed the stored rows: from here on each set reads its own table.
    if (sqlite3_total_changes64(m_db.handle()) != m_aheadChanges || dataVersion(m_db.handle()) != m_aheadVersion) {
        m_ahead.reset();
        return false;
    }
    auto& sets = m_ahead->d->sets;
    if (setIndex >= sets.size() || !sets[setIndex])
        return false;
    // Each set is taken once and then cleared.
    stored = std::move(*sets[setIndex]);
    sets[setIndex].reset();
    return true;
}

// Adds the metadata rows' own changes to the expected count, so they do not make takeAhead drop
// the read-ahead.
void PullMerge::keepAheadAfterOwnWrite(qint64 changesBefore)
{
    // The merge's own metadata rows are no pulled set's rows: only their changes are discounted.
    if (m_ahead)
        m_aheadChanges += sqlite3_total_changes64(m_db.handle()) - changesBefore;
}

// Merges one set: it loads the stored hashes, then runs the statement for rows that are new or
// differ, in answer order or, for large sets, in key order.
DbResult<void> PullMerge::mergeSet(const SetSpec& spec, const PullAnswer& answer, const PullAnswer::Set& set)
{
    if (set.shape == PullStream::Shape::Absent || set.shape == PullStream::Shape::Null)
        return {};
    if (set.shape == PullStream::Shape::Wrong)
        return stop(DbError{invalidAnswer(QStringLiteral("« %1 » n'est pas une liste.").arg(QLatin1String(spec.name)))});
    // An empty list changes nothing; rows are never deleted here.
    if (set.received == 0)
        return {};
    // An element that cannot be stored refuses its whole set, before any of its rows.
    if (set.error)
        return stop(DbError{*set.error});
    m_current = &spec;
    // A batch already open was begun for an earlier set, so the pending payments are read again
    // under this set's rules.
    if (spec.protectPending && m_open) {
        if (auto read = refreshProtected(); !read)
            return stop(read.error());
    }

    // What the table holds: key hash → value hash. A row equal to its stored copy is not written.
    StoredRows stored(0);
    QElapsedTimer readClock;
    readClock.start();
    // spec must be an element of setSpecs(), because its index is taken from its address.
    const std::size_t setIndex = std::size_t(&spec - setSpecs().data());
    if (takeAhead(setIndex, stored)) {
        ++m_timings.setsReadAhead;
    } else if (set.rows > 0) {
        stored = StoredRows(set.rows);
        if (readStored(m_db.handle(), spec, stored, nullptr) != SQLITE_DONE)
            return stop(m_db.lastError());
    }
    m_timings.readStoredNs += readClock.nsecsElapsed();

    auto statement = m_db.prepare(QString::fromLatin1(spec.sql));
    if (!statement)
        return stop(statement.error());
    // Large sets are written in key order. Protected balances stay in answer order, since the
    // protected check needs each row at the time it is written.
    if (!spec.protectPending && set.rows >= kOrderedRows) {
        if (auto done = writeInKeyOrder(spec, *statement, answer, set, stored); !done)
            return done;
        // writeInKeyOrder counts the spooled rows; the skipped elements are added here.
        m_rowsRead += set.received - set.rows;
        if (spec.logLine)
            qCInfo(lcSync).noquote() << QString::fromUtf8(spec.logLine).arg(set.received);
        return {};
    }
    SpoolCursor cursor(answer.m_memory, answer.m_spool.get(), set.offset, set.bytes);
    Row row;
    QByteArray freshId;
    // A row is compared before any transaction is opened, so an answer equal to the stored data
    // opens none for this set.
    while (cursor.next(row)) {
        ++m_rowsRead;
        quint64* const found = stored.find(row.keyHash);
        const bool exists = found != nullptr;
        if (exists && *found == row.valueHash)
            continue;
        // Opening a batch may refresh the protected pupils, so the check below comes after it.
        if (auto open = ensureBatch(); !open)
            return stop(open.error());
        // Only an existing balance is protected; a pupil with no balance row still gets one.
        if (spec.protectPending && exists && m_protected.contains(firstText(row)))
            continue;
        // A new UUID only for a key not stored yet. An existing row keeps its id, since the update
        // does not set it.
        if (spec.freshIdAtOne && !exists)
            freshId = orderedUuid();
        bindRow(statement->handle(), row, spec.params, spec.freshIdAtOne ? &freshId : nullptr);
        auto ran = statement->run();
        if (!ran)
            return stop(ran.error());
        // When no row is affected (a skipped attendance, or an offline record already present),
        // the stored hash is left as it was.
        if (ran->rowsAffected > 0) {
            m_rowsWritten += ran->rowsAffected;
            // A later element with the same key compares with what was just written. A new row
            // is not remembered (the table would grow by every row of a first pull): a second
            // element for it is written again, which ends the same, except where a pending
            // payment protects what is now stored.
            if (exists)
                *found = row.valueHash;
            else if (spec.protectPending)
                stored.insert(row.keyHash, row.valueHash);
        }
        if (auto next = afterWrite(); !next)
            return stop(next.error());
    }
    if (cursor.error())
        return stop(DbError{*cursor.error()});
    // Skipped elements are counted as read too: the figure is what the answer held.
    m_rowsRead += set.received - set.rows;
    if (spec.logLine)
        qCInfo(lcSync).noquote() << QString::fromUtf8(spec.logLine).arg(set.received);
    return {};
}

namespace {

// Concatenates each key part, its raw text bytes or its whole encoding for other types, followed
// by a zero byte, and cuts at 24 bytes. Example: the key "abc" gives 'a','b','c',0 and then zeros.
std::array<char, kOrderPrefix> keyPrefix(const PullMerge::SetSpec& spec, const Row& row)
{
    std::array<char, kOrderPrefix> prefix{};
    std::size_t used = 0;
    for (const auto& [column, param] : spec.key) {
        const char* p = row.values;
        for (int i = 1; i < param; ++i)
            p += encodedSize(p);
        if (*p == kText) {
            quint32 n = 0;
            std::memcpy(&n, p + 1, 4);
            const std::size_t take = std::min<std::size_t>(n, kOrderPrefix - used);
            std::memcpy(prefix.data() + used, p + 5, take);
            used += take;
        } else {
            const std::size_t take = std::min(encodedSize(p), kOrderPrefix - used);
            std::memcpy(prefix.data() + used, p, take);
            used += take;
        }
        if (used >= kOrderPrefix)
            break;
        prefix[used++] = 0;
    }
    return prefix;
}

} // namespace

// Returns the set's first row. For a file, the data is flushed, then the set's range is mapped;
// the result is null when either step fails.
const char* PullMerge::mapSet(const PullAnswer& answer, const PullAnswer::Set& set)
{
    if (!answer.m_spool)
        return answer.m_memory.data() + set.offset;
    if (!answer.m_spool->flush())
        return nullptr;
    return reinterpret_cast<const char*>(answer.m_spool->map(set.offset, set.bytes));
}

// Only a file mapping needs releasing; the in-memory spool was not mapped.
void PullMerge::unmapSet(const PullAnswer& answer, const char* rows)
{
    if (answer.m_spool)
        answer.m_spool->unmap(reinterpret_cast<uchar*>(const_cast<char*>(rows)));
}

// Compares the rows in answer order, then writes only the differing ones, sorted by key prefix.
// rowsRead ends up counting each spooled row once.
DbResult<void> PullMerge::writeInKeyOrder(const SetSpec& spec, SqlStatement& statement, const PullAnswer& answer,
                                          const PullAnswer::Set& set, StoredRows& stored)
{
    // First the comparison, in the answer's order, as if each differing row were written at once:
    // a later element with the same key compares with the one before it.
    struct Pending
    {
        std::array<char, kOrderPrefix> prefix;
        // Example: a row at offset 40 that exists is stored as 81, and one that is new as 80.
        quint64 at; // the row's offset in the set, shifted left once; the low bit: the row exists
    };
    std::vector<Pending> pending;
    qint64 at = 0;
    SpoolCursor cursor(answer.m_memory, answer.m_spool.get(), set.offset, set.bytes);
    Row row;
    while (cursor.next(row)) {
        ++m_rowsRead;
        quint64* const found = stored.find(row.keyHash);
        const bool exists = found != nullptr;
        // The stored hash is updated at once, so a later element with the same key is compared
        // with this one, as it would be after a write.
        if (!exists || *found != row.valueHash) {
            if (exists)
                *found = row.valueHash;
            Pending entry{keyPrefix(spec, row), (quint64(at) << 1) | (exists ? 1 : 0)};
            pending.push_back(entry);
        }
        at += qint64(kRowHeader + row.size);
    }
    if (cursor.error())
        return stop(DbError{*cursor.error()});
    stored.clear();
    // The writes add these rows back one by one. Example: with 12000 rows of which 300 differ, the
    // count is 12000 - 300 + 300.
    m_rowsRead -= qint64(pending.size());
    if (pending.empty())
        return {};
    QByteArray freshId;
    // Each write is batched as in mergeSet. The freshId is captured by reference and kept until
    // the statement has run.
    const auto write = [&](const Row& row, bool exists) -> DbResult<void> {
        ++m_rowsRead;
        if (auto open = ensureBatch(); !open)
            return stop(open.error());
        if (spec.freshIdAtOne && !exists)
            freshId = orderedUuid();
        bindRow(statement.handle(), row, spec.params, spec.freshIdAtOne ? &freshId : nullptr);
        auto ran = statement.run();
        if (!ran)
            return stop(ran.error());
        m_rowsWritten += ran->rowsAffected;
        if (auto next = afterWrite(); !next)
            return stop(next.error());
        return {};
    };

    // The rows are read back at random: the set's part of the spool is mapped while they are written.
    const char* rows = mapSet(answer, set);
    // pending is still in answer order at this point, because the sort comes only after a
    // successful map; the fallback below depends on that.
    if (!rows) {
        // Not mappable here: written in the answer's order instead, read once more from the start.
        SpoolCursor again(answer.m_memory, answer.m_spool.get(), set.offset, set.bytes);
        qint64 offset = 0;
        auto next = pending.cbegin();
        while (next != pending.cend() && again.next(row)) {
            // Offsets are compared with each pending entry in turn, and both lists rise, so one
            // pass matches them.
            if (quint64(offset) == next->at >> 1) {
                if (auto done = write(row, next->at & 1); !done)
                    return done;
                ++next;
            }
            offset += qint64(kRowHeader + row.size);
        }
        if (again.error())
            return stop(DbError{*again.error()});
        return {};
    }
    // Unmaps on every return, including the fault returns from write.
    const auto unmap = qScopeGuard([&] { unmapSet(answer, rows); });

    // Then the writes in the order of the key, which is the order of the table's unique index:
    // each short transaction rewrites a few neighbouring pages of it in the log instead of pages
    // all over it. Elements with the same key keep their order, so the last one still wins.
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        const int c = std::memcmp(a.prefix.data(), b.prefix.data(), kOrderPrefix);
        // Equal prefixes fall back to spool position, so the same key is written in answer order
        // and the last element wins.
        return c != 0 ? c < 0 : a.at < b.at;
    });
    for (const Pending& entry : pending) {
        // Only the size and values are read back from the header; the hashes are not needed to
        // write.
        const char* p = rows + (entry.at >> 1);
        std::memcpy(&row.size, p, 4);
        row.values = p + kRowHeader;
        if (auto done = write(row, entry.at & 1); !done)
            return done;
    }
    return {};
}

// Writes one value from the answer to sync_metadata. An absent, null or empty value is left out,
// and the stored value stays.
DbResult<void> PullMerge::writeMetadata(const QString& key, const PullScalar& value, const QString& member)
{
    if (value.isEmptyMember())
        return {};
    QVariant stored;
    // A text within maxIdLength is stored as text. A longer text refuses the answer, like any
    // non-scalar value.
    if (value.type == PullScalar::Type::Text && value.text.size() <= maxIdLength)
        stored = value.text;
    else if (value.type == PullScalar::Type::Number)
        stored = key == QLatin1String("last_pull_at") ? QVariant(value.number) : QVariant(value.identifierText());
    else
        return stop(DbError{invalidAnswer(QStringLiteral("« %1 » : valeur simple attendue.").arg(member))});
    if (auto open = ensureBatch(); !open)
        return stop(open.error());
    const qint64 changesBefore = sqlite3_total_changes64(m_db.handle());
    // The WHERE makes an unchanged value a no-op, so it changes no row and adds nothing to the
    // change count.
    auto written = m_db.execute(QStringLiteral("INSERT INTO sync_metadata (key, value) VALUES ($1, $2) "
                                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value "
                                               "WHERE value IS NOT excluded.value"),
                                {key, stored});
    if (!written)
        return stop(written.error());
    keepAheadAfterOwnWrite(changesBefore);
    return afterWrite();
}

// Resets the per-merge counters and timings, merges, and logs the times.
DbResult<void> PullMerge::merge(const PullAnswer& answer, const QByteArray& etag, qint64 outboxSeq)
{
    m_rowsRead = 0;
    m_rowsWritten = 0;
    m_current = nullptr;
    m_timings = {};
    QElapsedTimer clock;
    clock.start();
    auto done = mergeAll(answer, etag, outboxSeq);
    m_timings.totalNs = clock.nsecsElapsed();
    qCDebug(lcSync).noquote() << QStringLiteral("[PULL] Fusion en %1 s : lecture de l'existant %2 s, "
                                                "validations %3 s (%4 transactions).")
                                     .arg(double(m_timings.totalNs) / 1e9, 0, 'f', 2)
                                     .arg(double(m_timings.readStoredNs) / 1e9, 0, 'f', 2)
                                     .arg(double(m_timings.commitNs) / 1e9, 0, 'f', 2)
                                     .arg(m_timings.transactions);
    return done;
}

// Merges every set in order inside batches, with the ETag handling around them; the last batch is
// committed at the end.
DbResult<void> PullMerge::mergeAll(const PullAnswer& answer, const QByteArray& etag, qint64 outboxSeq)
{
    if (answer.data == PullStream::Shape::Wrong)
        return std::unexpected(DbError{invalidAnswer(QStringLiteral("« data » n'est pas un objet."))});
    if (!answer.hasData())
        return {};

    // This connection's version first, then the reading one's: a commit by anyone after the rows
    // were read shows in one of the two.
    m_ahead.reset();
    // The read-ahead is taken for this merge only, and only while neither connection's version has
    // moved since it read.
    if (m_options.storedAhead) {
        m_aheadVersion = dataVersion(m_db.handle());
        m_aheadChanges = sqlite3_total_changes64(m_db.handle());
        if (m_aheadVersion >= 0 && m_options.storedAhead->stillCurrent())
            m_ahead = m_options.storedAhead;
        // Cleared from the options, so a later merge never reuses rows read for this one.
        m_options.storedAhead.reset();
    }

    // An answer merged only in part must never be taken for the one the ETag names.
    auto known = m_db.select(QStringLiteral("SELECT COUNT(*) AS n FROM sync_metadata WHERE key IN ($1, $2)"),
                             {etagKey(), etagOutboxKey()});
    if (!known)
        return std::unexpected(known.error());
    // The ETag and outbox keys are removed before any row is written. A merge that stops part way
    // then leaves no ETag behind for this answer.
    if (known->value(0).value(QStringLiteral("n")).toLongLong() > 0) {
        const qint64 changesBefore = sqlite3_total_changes64(m_db.handle());
        if (auto forgot = m_db.execute(QStringLiteral("DELETE FROM sync_metadata WHERE key IN ($1, $2)"),
                                       {etagKey(), etagOutboxKey()});
            !forgot)
            return std::unexpected(forgot.error());
        keepAheadAfterOwnWrite(changesBefore);
    }
    const auto& specs = setSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Reached after the timetable sets at indexes 5 to 10. Any fault in them has already
        // stopped the merge, so the identifiers are those of sets merged in full.
        if (i == kMetadataBefore) {
            // The timetable rows the service no longer holds, compared by the identifiers as stored.
            QJsonObject lists;
            for (qsizetype s = 0; s < answer.sets.size(); ++s) {
                const PullAnswer::Set& set = answer.sets[s];
                // Only sets present in the answer are listed. A present empty list is still
                // passed, while an absent one leaves its table alone.
                if (set.shape != PullStream::Shape::Present || !keepsIdentifiers(specs[std::size_t(s)].name))
                    continue;
                QJsonArray elements;
                for (const QString& id : set.ids)
                    elements.append(QJsonObject{{QStringLiteral("id"), id}});
                lists.insert(QLatin1String(specs[std::size_t(s)].name), elements);
            }
            // The removal runs inside the batch, so it commits with the surrounding writes.
            if (!lists.isEmpty()) {
                if (auto open = ensureBatch(); !open)
                    return stop(open.error());
                if (auto removed = PullRemoval::removeAbsentRows(m_db, lists); !removed)
                    return stop(removed.error());
            }
            // A wrong edt_context refuses the answer here, after the sets before it were merged.
            if (answer.edtContext == PullStream::Shape::Wrong)
                return stop(DbError{invalidAnswer(QStringLiteral("« edt_context » n'est pas un objet."))});
            if (answer.edtContext == PullStream::Shape::Present) {
                if (auto done = writeMetadata(QStringLiteral("edt_annee_scolaire_id"), answer.edtContextYear,
                                              QStringLiteral("annee_scolaire_id"));
                    !done)
                    return done;
            }
            if (auto done = writeMetadata(QStringLiteral("last_pull_at"), answer.serverTime,
                                          QStringLiteral("server_time"));
                !done)
                return done;
        }
        m_current = &specs[i];
        if (auto done = mergeSet(specs[i], answer, answer.sets[qsizetype(i)]); !done)
            return done;
    }
    m_current = nullptr;
    // The outbox sequence is written alongside the ETag, so that the ETag is tied to the outbox
    // state it was fetched with.
    if (!etag.isEmpty()) {
        if (auto open = ensureBatch(); !open)
            return stop(open.error());
        for (const auto& [key, value] : {std::pair{etagKey(), QString::fromLatin1(etag)},
                                         std::pair{etagOutboxKey(), QString::number(outboxSeq)}}) {
            auto written =
                m_db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"), {key, value});
            if (!written)
                return stop(written.error());
        }
    }
    // Commits the last batch. When nothing was written, no batch is open, and this returns
    // success.
    return commit();
}

// Wraps the given data, and server_time when one is given, in an answer body and merges it through
// the same reader, so the same rules apply to both. Faults surface through finish; the return
// value of feed is not checked.
DbResult<void> PullMerge::merge(const QJsonObject& data, const QJsonValue& serverTime)
{
    QJsonObject root{{QStringLiteral("data"), data}};
    if (!serverTime.isUndefined())
        root.insert(QStringLiteral("server_time"), serverTime);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    PullReader reader;
    reader.feed(text);
    auto answer = reader.finish();
    if (!answer)
        return std::unexpected(DbError{answer.error()});
    return merge(**answer);
}
