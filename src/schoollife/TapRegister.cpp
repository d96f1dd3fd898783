/*
 * Serves the canteen and bus tap registers as a list model whose rows are the pupils that pass the
 * search. Pupils and the day's marks are read from SQLite straight off the statements. Pupils go
 * into flat buffers (m_texts for the UTF-8 texts, m_folded for the folded names) indexed by Entry
 * offsets, and m_shown maps each row to an Entry index. Marks go into MarkTable, an
 * open-addressing hash keyed by the id's bytes. load() must run first: it sets m_loaded, after
 * which the setters reload marks or pupils. A tap flips the mark at once, records the flip through
 * SyncService, and flips it back if recording fails.
 */
#include "schoollife/TapRegister.h"

#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include "store/SqliteConnection.h"

#include <QDebug>

#include <sqlite3.h>
#include <QJsonObject>

#include <array>
#include <cstring>

namespace {
// Reads every row of one statement through `each`, without building a map per row: the bus register
// reads all 20 000 pupils and a day's marks on each open.
template <typename Each>
DbResult<void> eachRow(DbService& db, const QString& sql, const QVariantList& values, Each&& each)
{
    // With no open connection, no statement is prepared and the "not initialized" error is
    // returned.
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    auto stmt = db.connection()->prepare(sql);
    if (!stmt)
        return std::unexpected(stmt.error());
    for (int i = 0; i < values.size(); ++i)
        stmt->bind(i + 1, values.at(i));
    // step() yields true while it is on a row and false at the end. On error, the statement is
    // reset before the error is returned, as it is at the normal end.
    while (true) {
        auto more = stmt->step();
        if (!more) {
            stmt->reset();
            return std::unexpected(more.error());
        }
        if (!*more)
            break;
        // The column pointers SQLite hands out for this row stop being valid at the next step, so
        // `each` must copy what it keeps before returning.
        each(*stmt);
    }
    stmt->reset();
    return {};
}
} // namespace

// The date starts as today in UTC and the line as the first bus line; busLines() is never empty,
// so first() is valid.
TapRegister::TapRegister(Kind kind, DbService& db, SyncService& sync, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind), m_db(db), m_sync(sync), m_date(Clock::todayUtc()),
      m_line(busLines().first().value)
{
}

ChoiceList TapRegister::busLines()
{
    // Each line's value is also its label, so the stored line is the text shown.
    return {{QStringLiteral("Ligne 1 — Plateau / Cocody"), QStringLiteral("Ligne 1 — Plateau / Cocody")},
            {QStringLiteral("Ligne 2 — Yopougon / Attécoubé"), QStringLiteral("Ligne 2 — Yopougon / Attécoubé")},
            {QStringLiteral("Ligne 3 — Marcory / Koumassi / Port-Bouët"),
             QStringLiteral("Ligne 3 — Marcory / Koumassi / Port-Bouët")},
            {QStringLiteral("Ligne 4 — Riviera / Bingerville"), QStringLiteral("Ligne 4 — Riviera / Bingerville")},
            {QStringLiteral("Ligne 5 — Abobo / Anyama"), QStringLiteral("Ligne 5 — Abobo / Anyama")}};
}

ChoiceList TapRegister::trips()
{
    return {{QStringLiteral("matin"), QStringLiteral("🌅 Trajet Matin (Ramassage)")},
            {QStringLiteral("soir"), QStringLiteral("🌇 Trajet Soir (Dépose)")}};
}

void TapRegister::load()
{
    // Only the canteen has a class picker; the bus register reads every pupil without a class
    // filter.
    if (m_kind == Kind::Canteen) {
        m_classes.clear();
        auto read = eachRow(m_db, QStringLiteral("SELECT id, name FROM classes ORDER BY name COLLATE NOCASE, rowid"), {},
                            [this](const SqlStatement& row) {
                                sqlite3_stmt* raw = row.handle();
                                const auto text = [raw](int column) {
                                    return QString::fromUtf8(
                                        reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                                        sqlite3_column_bytes(raw, column));
                                };
                                m_classes.append({text(0), text(1)});
                            });
        if (!read)
            qWarning().noquote() << "Erreur chargement classes cantine:" << read.error().message;
        // The chosen class is kept if it is still listed. Otherwise the first class is chosen, or
        // an empty id when there are none. For example, a chosen id missing from the reread list
        // falls back to the first class by name.
        bool kept = false;
        for (const Choice& c : std::as_const(m_classes))
            kept = kept || c.value == m_classId;
        if (!kept)
            m_classId = m_classes.isEmpty() ? QString() : m_classes.first().value;
    }
    // m_loaded is set first so that setters called from now on reload; before load() they only
    // store their value.
    m_loaded = true;
    // Marks are loaded before pupils, because loadPupils() ends in a model reset and the tiles
    // then read marks that are already current.
    loadMarks();
    loadPupils();
}

void TapRegister::setClassId(const QString& classId)
{
    if (classId == m_classId)
        return;
    m_classId = classId;
    // Only the pupils change with the class. The canteen marks depend on the date alone, so the
    // counter still covers every class.
    if (m_loaded)
        loadPupils();
}

void TapRegister::setDate(const QString& date)
{
    if (date == m_date)
        return;
    m_date = date;
    if (!m_loaded)
        return;
    // The date changes which marks count but not which pupils are shown, so the shown rows are
    // repainted without a model reset.
    loadMarks();
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::DisplayRole, MarkedRole});
}

void TapRegister::setTrip(const QString& trip)
{
    if (trip == m_trip)
        return;
    m_trip = trip;
    if (!m_loaded)
        return;
    loadMarks();
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::DisplayRole, MarkedRole});
}

void TapRegister::setSearch(const QString& text)
{
    // The text is folded here once, so refilter() can compare it directly with the names folded at
    // load time.
    m_search = text.trimmed().toCaseFolded();
    refilter();
}

void TapRegister::MarkTable::clear()
{
    m_bytes.clear();
    // The current capacity is kept after a reload (kInitialSlots on the first call), so rereading
    // a day of the same size does not grow the table again.
    m_slots.assign(m_slots.empty() ? kInitialSlots : m_slots.size(), Slot{});
    m_used = 0;
    m_marked = 0;
}

qsizetype TapRegister::MarkTable::find(QByteArrayView id, quint32 hash) const
{
    // Linear probing in a power-of-two table kept under half full: the slot of the id or a free one.
    const qsizetype mask = qsizetype(m_slots.size()) - 1;
    const quint32 tag = tagOf(hash);
    // Probing starts at the hash's bits above 8. It always ends, because set() keeps the table
    // under half full, so a free slot (tag 0) is always reached.
    for (qsizetype i = qsizetype(hash >> 8) & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[size_t(i)];
        if (slot.tag == 0)
            return i;
        // Tags are compared with the mark bit forced on both sides, so a marked and an unmarked
        // entry of the same id match. Equal tags are then confirmed by comparing the id, whose
        // 4-byte length is stored first at the slot's offset.
        if ((slot.tag | 2) == (tag | 2)) {
            quint32 size = 0;
            std::memcpy(&size, m_bytes.constData() + slot.offset, sizeof size);
            if (QByteArrayView(m_bytes.constData() + slot.offset + sizeof size, size) == id)
                return i;
        }
    }
}

void TapRegister::MarkTable::grow()
{
    // The table doubles. m_bytes is left untouched, so every slot's offset stays valid; only its
    // position is recomputed from the stored id.
    std::vector<Slot> old(m_slots.empty() ? kInitialSlots : m_slots.size() * 2);
    old.swap(m_slots);
    const qsizetype mask = qsizetype(m_slots.size()) - 1;
    for (const Slot& slot : old) {
        if (slot.tag == 0)
            continue;
        quint32 size = 0;
        std::memcpy(&size, m_bytes.constData() + slot.offset, sizeof size);
        const auto hash = quint32(qHash(QByteArrayView(m_bytes.constData() + slot.offset + sizeof size, size)));
        qsizetype i = qsizetype(hash >> 8) & mask;
        // The old slots hold distinct ids, so each one only needs the first free slot, with no
        // comparison.
        while (m_slots[size_t(i)].tag != 0)
            i = (i + 1) & mask;
        m_slots[size_t(i)] = slot;
    }
}

void TapRegister::MarkTable::set(QByteArrayView id, bool marked)
{
    // The table grows before an insertion would make it more than half full. With 65 536 slots and
    // m_used at 32 768, (32 769) × 2 > 65 536, so it grows to 131 072 slots. The check also runs
    // when the id is already present.
    if ((m_used + 1) * 2 > qsizetype(m_slots.size()))
        grow();
    const auto hash = quint32(qHash(id));
    Slot& slot = m_slots[size_t(find(id, hash))];
    // A new id is appended to m_bytes as its length in 4 native-order bytes followed by its bytes,
    // and the slot records where that record starts.
    if (slot.tag == 0) {
        slot = Slot{quint32(m_bytes.size()), tagOf(hash)};
        const auto size = quint32(id.size());
        m_bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
        m_bytes.append(id);
        ++m_used;
    }
    // m_marked moves by the difference: +1 when an unmarked id is marked, −1 the other way, 0 when
    // the mark is unchanged. A pupil with several rows that day is therefore counted once, by its
    // latest value.
    const bool was = slot.tag & 2;
    m_marked += int(marked) - int(was);
    slot.tag = marked ? (slot.tag | 2) : (slot.tag & ~quint32(2));
}

bool TapRegister::MarkTable::marked(QByteArrayView id) const
{
    // Before the first clear() or set() there are no slots, and find() would have no table to
    // probe.
    if (m_slots.empty())
        return false;
    const Slot& slot = m_slots[size_t(find(id, quint32(qHash(id))))];
    return slot.tag & 2;
}

namespace {
// Latin-1 letters folded as QString::toCaseFolded() folds them, 0 where the fold is not one character.
const std::array<char16_t, 256>& latin1Folds()
{
    // The table is built on the first call and reused; it asks Qt to fold each of the 256 Latin-1
    // characters once.
    static const std::array<char16_t, 256> folds = [] {
        std::array<char16_t, 256> table{};
        for (char16_t c = 0; c < 256; ++c) {
            const QString folded = QString(QChar(c)).toCaseFolded();
            // A fold that is not exactly one unit is stored as 0, which makes appendFolded() hand
            // the whole name to Qt. For example, ß folds to "ss".
            table[c] = folded.size() == 1 ? folded.at(0).unicode() : 0;
        }
        return table;
    }();
    return folds;
}

// Appends a name case-folded, exactly as QString::toCaseFolded() folds it, and returns its folded
// length. French names are ASCII and Latin-1 letters: those are folded straight from SQLite's bytes
// through a table made by Qt itself; any other name goes through Qt whole.
int appendFolded(QString& out, const char* utf8, int size)
{
    const auto& folds = latin1Folds();
    const qsizetype at = out.size();
    // The worst case is reserved up front, and the string is cut back to the real length at the
    // end.
    out.resize(at + size); // never more UTF-16 units than UTF-8 bytes
    QChar* to = out.data() + at;
    int n = 0;
    for (int i = 0; i < size;) {
        const auto c = uchar(utf8[i]);
        char16_t unit = 0;
        if (c < 0x80) {
            unit = folds[c];
            i += 1;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < size && (uchar(utf8[i + 1]) & 0xC0) == 0x80) {
            unit = folds[((c & 0x1F) << 6) | (uchar(utf8[i + 1]) & 0x3F)];
            i += 2;
        }
        // A byte outside both cases, a malformed pair, or a table entry of 0 discards the units
        // written so far, and the whole name is folded by Qt instead.
        if (unit == 0) {
            out.resize(at);
            const QString folded = QString::fromUtf8(utf8, size).toCaseFolded();
            out += folded;
            return int(folded.size());
        }
        to[n++] = QChar(unit);
    }
    // UTF-8 with two-byte letters gives fewer units than bytes, so the reserved room is trimmed to
    // the count written.
    out.resize(at + n);
    return n;
}
} // namespace

void TapRegister::loadPupils()
{
    // The previous pupil count is reserved again, so rereading the same class or all pupils does
    // not reallocate the entries.
    const size_t before = m_entries.size();
    m_entries.clear();
    m_entries.reserve(before);
    m_texts.clear();
    m_folded.clear();
    // rowid last gives a stable order among pupils with equal names.
    const QString order = QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid");
    const bool canteen = m_kind == Kind::Canteen;
    auto read = eachRow(
        m_db,
        canteen ? QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1") + order
                : QStringLiteral("SELECT id, first_name, last_name FROM students") + order,
        canteen ? QVariantList{m_classId} : QVariantList{}, [this](const SqlStatement& row) {
            // Straight from the statement into the shared buffers: the bus register reads every pupil.
            sqlite3_stmt* raw = row.handle();
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            const int idSize = sqlite3_column_bytes(raw, 0);
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            const int firstSize = sqlite3_column_bytes(raw, 1);
            const auto* last = reinterpret_cast<const char*>(sqlite3_column_text(raw, 2));
            const int lastSize = sqlite3_column_bytes(raw, 2);
            // Each entry's id, last name and first name lie back to back in m_texts, and its
            // folded last name and folded first name lie back to back in m_folded; pupilAt() and
            // the folded accessors rely on this order.
            Entry& e = m_entries.emplace_back();
            e.textAt = m_texts.size();
            e.idSize = idSize;
            e.lastSize = lastSize;
            e.firstSize = firstSize;
            m_texts.append(id, idSize);
            m_texts.append(last, lastSize);
            m_texts.append(first, firstSize);
            e.foldedAt = m_folded.size();
            // Folded lengths are counted in UTF-16 units, which can differ from the byte sizes
            // stored in lastSize and firstSize.
            e.foldedLast = appendFolded(m_folded, last, lastSize);
            e.foldedFirst = appendFolded(m_folded, first, firstSize);
        });
    if (!read)
        qWarning().noquote() << (canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << read.error().message;
    // The model is reset even after a read error, so the view shows the pupils read before the
    // failure.
    refilter();
}

TapRegister::Pupil TapRegister::pupilAt(qsizetype index) const
{
    const Entry& e = m_entries[size_t(index)];
    const char* at = m_texts.constData() + e.textAt;
    // The first name comes after the id and the last name in m_texts; Pupil's fields are in the
    // order id, first, last.
    return {QString::fromUtf8(at, e.idSize), QString::fromUtf8(at + e.idSize + e.lastSize, e.firstSize),
            QString::fromUtf8(at + e.idSize, e.lastSize)};
}

void TapRegister::loadMarks()
{
    // The marks of the previous date or trip are dropped before the new ones are read.
    m_marks.clear();
    const bool canteen = m_kind == Kind::Canteen;
    // Read in insertion order so that each pupil's latest row wins (created_at has one-second steps).
    auto read = eachRow(
        m_db,
        canteen ? QStringLiteral("SELECT student_id, a_mange FROM offline_cantine_pointages "
                                 "WHERE date_repas = $1 ORDER BY rowid")
                : QStringLiteral("SELECT student_id, est_present FROM offline_transport_pointages "
                                 "WHERE date_trajet = $1 AND type_trajet = $2 ORDER BY rowid"),
        canteen ? QVariantList{m_date} : QVariantList{m_date, m_trip},
        [this](const SqlStatement& row) {
            // Straight from the statement: tens of thousands of rows on a busy day.
            sqlite3_stmt* raw = row.handle();
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            // Any value but 1 counts as unmarked, including NULL, which SQLite reads as 0.
            m_marks.set(QByteArrayView(id, sqlite3_column_bytes(raw, 0)), sqlite3_column_int(raw, 1) == 1);
        });
    if (!read)
        qWarning().noquote() << (canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << read.error().message;
    // counterChanged is emitted even after a read error, so the counter always shows the count
    // that was just read.
    Q_EMIT counterChanged();
}

void TapRegister::refilter()
{
    // A new search changes which rows exist, so the model is fully reset rather than repainted.
    beginResetModel();
    m_shown.clear();
    m_shown.reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // An empty search keeps every pupil; otherwise a substring of either folded name is
        // enough.
        if (m_search.isEmpty() || foldedLast(e).contains(m_search) || foldedFirst(e).contains(m_search))
            m_shown.append(int(i));
    }
    endResetModel();
}

int TapRegister::markedCount() const
{
    return m_marks.markedCount();
}

QString TapRegister::counterText() const
{
    return m_kind == Kind::Canteen ? QStringLiteral("%1 repas servis aujourd'hui").arg(markedCount())
                                   : QStringLiteral("%1 élèves montés à bord").arg(markedCount());
}

std::optional<TapRegister::Outcome> TapRegister::tap(int row)
{
    // A row outside the shown range gives no outcome, and the view then shows nothing.
    if (row < 0 || row >= m_shown.size())
        return std::nullopt;
    const Pupil p = pupil(row);
    // The mark is looked up with the entry's id bytes, the same form of key that loadMarks()
    // stores.
    const QByteArray idBytes = this->idBytes(m_entries[size_t(m_shown.at(row))]).toByteArray();
    const bool before = m_marks.marked(idBytes);
    const bool after = !before;
    // Shown at once; put back below when the write fails.
    m_marks.set(idBytes, after);
    Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole, MarkedRole});
    Q_EMIT counterChanged();

    QString pupilId = p.id;
    if (m_db.connection()) {
        // When LocalRows resolves the pupil's id, the resolved id goes into both the payload and
        // the inserted row; otherwise the id as read is used.
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), p.id))
            pupilId = *resolved;
    }
    // The same new id serves as the inserted row's id and as the request's entity id.
    const QString id = Outbox::newUuid();
    MutationRequest request;
    request.entityId = id;
    std::function<DbResult<void>()> write;
    if (m_kind == Kind::Canteen) {
        request.entityType = QStringLiteral("cantine_pointage");
        request.action = QStringLiteral("RECORD_CANTINE_POINTAGE");
        request.payload = {{QStringLiteral("student_id"), pupilId},
                           {QStringLiteral("date_repas"), m_date},
                           {QStringLiteral("menu"), m_menu},
                           {QStringLiteral("a_mange"), after}};
        // The lambda captures locals by reference, so `write` must run before tap() returns.
        write = [&]() -> DbResult<void> {
            auto done = m_db.execute(QStringLiteral("INSERT INTO offline_cantine_pointages "
                                                    "(id, student_id, date_repas, menu, a_mange, is_synced) "
                                                    "VALUES ($1, $2, $3, $4, $5, 0)"),
                                     {id, pupilId, m_date, m_menu, after ? 1 : 0});
            if (!done)
                return std::unexpected(done.error());
            return {};
        };
    } else {
        request.entityType = QStringLiteral("transport_pointage");
        request.action = QStringLiteral("RECORD_TRANSPORT_POINTAGE");
        request.payload = {{QStringLiteral("student_id"), pupilId},  {QStringLiteral("ligne_bus"), m_line},
                           {QStringLiteral("arret"), m_stop},        {QStringLiteral("type_trajet"), m_trip},
                           {QStringLiteral("date_trajet"), m_date},  {QStringLiteral("est_present"), after}};
        write = [&]() -> DbResult<void> {
            auto done = m_db.execute(QStringLiteral("INSERT INTO offline_transport_pointages "
                                                    "(id, student_id, ligne_bus, arret, type_trajet, date_trajet, "
                                                    "est_present, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, 0)"),
                                     {id, pupilId, m_line, m_stop, m_trip, m_date, after ? 1 : 0});
            if (!done)
                return std::unexpected(done.error());
            return {};
        };
    }
    // recordChange() runs the insert and records the request; a failure leaves neither the new row
    // nor any further change here.
    auto recorded = m_sync.recordChange(write, request);
    if (!recorded) {
        // The mark is put back to its value before the tap, and the tile and counter are repainted
        // to match.
        m_marks.set(idBytes, before);
        Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole, MarkedRole});
        Q_EMIT counterChanged();
        return Outcome{false, QStringLiteral("Échec de l'enregistrement local : %1").arg(recorded.error().message)};
    }
    if (m_kind == Kind::Canteen)
        return Outcome{true, after ? QStringLiteral("✅ Repas validé pour cet élève.")
                                   : QStringLiteral("⚪ Pointage repas annulé.")};
    return Outcome{true, after ? QStringLiteral("✅ Montée à bord enregistrée.")
                               : QStringLiteral("⚪ Pointage transport annulé.")};
}

QVariant TapRegister::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    // Only the display role, the accessible text role and the roles from IdRole up get an answer,
    // so other roles build no strings.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role < IdRole)
        return {};
    const bool marked = markedRow(index.row());
    if (role == MarkedRole)
        return marked; // the tiles ask on each paint: no strings built
    const Pupil p = pupil(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const QString mark = marked ? (m_kind == Kind::Canteen ? QStringLiteral("✅") : QStringLiteral("🚌"))
                                            : QStringLiteral("⚪");
        // TileDelegate splits this text at the first space and the next newline into the mark, the
        // name and the code.
        return mark + QLatin1Char(' ') + p.name() + QLatin1Char('\n') + p.code();
    }
    case Qt::AccessibleTextRole:
        return p.name() + (marked ? (m_kind == Kind::Canteen ? QStringLiteral(", a mangé") : QStringLiteral(", à bord"))
                                : QStringLiteral(", non pointé"));
    case IdRole:
        return p.id;
    case NameRole:
        return p.name();
    case CodeRole:
        return p.code();
    default:
        return {};
    }
}
