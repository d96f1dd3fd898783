#include "schoollife/TapRegister.h"

#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include "store/SqliteConnection.h"

#include <QDebug>

#include <sqlite3.h>
#include <QJsonObject>

TapRegister::TapRegister(Kind kind, DbService& db, SyncService& sync, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind), m_db(db), m_sync(sync), m_date(Clock::todayUtc()),
      m_line(busLines().first().value)
{
}

ChoiceList TapRegister::busLines()
{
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
    if (m_kind == Kind::Canteen) {
        m_classes.clear();
        auto rows = m_db.select(QStringLiteral("SELECT id, name FROM classes ORDER BY name COLLATE NOCASE, rowid"));
        if (!rows)
            qWarning().noquote() << "Erreur chargement classes cantine:" << rows.error().message;
        else
            for (const DbRow& row : std::as_const(*rows))
                m_classes.append({row.value("id").toString(), row.value("name").toString()});
        bool kept = false;
        for (const Choice& c : std::as_const(m_classes))
            kept = kept || c.value == m_classId;
        if (!kept)
            m_classId = m_classes.isEmpty() ? QString() : m_classes.first().value;
    }
    m_loaded = true;
    loadMarks();
    loadPupils();
}

void TapRegister::setClassId(const QString& classId)
{
    if (classId == m_classId)
        return;
    m_classId = classId;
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
    m_search = text.trimmed().toCaseFolded();
    refilter();
}

namespace {
// Reads every row of one statement through `each`, without building a map per row: the bus register
// reads all 20 000 pupils and a day's marks on each open.
DbResult<void> eachRow(DbService& db, const QString& sql, const QVariantList& values,
                       const std::function<void(const SqlStatement&)>& each)
{
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    auto stmt = db.connection()->prepare(sql);
    if (!stmt)
        return std::unexpected(stmt.error());
    for (int i = 0; i < values.size(); ++i)
        stmt->bind(i + 1, values.at(i));
    while (true) {
        auto more = stmt->step();
        if (!more) {
            stmt->reset();
            return std::unexpected(more.error());
        }
        if (!*more)
            break;
        each(*stmt);
    }
    stmt->reset();
    return {};
}
} // namespace

void TapRegister::loadPupils()
{
    m_pupils.clear();
    const QString order = QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid");
    const bool canteen = m_kind == Kind::Canteen;
    auto read = eachRow(
        m_db,
        canteen ? QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1") + order
                : QStringLiteral("SELECT id, first_name, last_name FROM students") + order,
        canteen ? QVariantList{m_classId} : QVariantList{}, [this](const SqlStatement& row) {
            const QString id = row.column(0).toString();
            const QString first = row.column(1).toString();
            const QString last = row.column(2).toString();
            m_pupils.append({id, (last + QLatin1Char(' ') + first).toUpper(),
                             QStringLiteral("MAT-") + id.left(6).toUpper(), first.toCaseFolded(), last.toCaseFolded()});
        });
    if (!read)
        qWarning().noquote() << (canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << read.error().message;
    refilter();
}

void TapRegister::loadMarks()
{
    m_marks.clear();
    m_marks.reserve(m_kind == Kind::Canteen ? 4096 : 2048);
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
            m_marks.insert(QString::fromUtf8(id, sqlite3_column_bytes(raw, 0)), sqlite3_column_int(raw, 1) == 1);
        });
    if (!read)
        qWarning().noquote() << (canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << read.error().message;
    Q_EMIT counterChanged();
}

void TapRegister::refilter()
{
    beginResetModel();
    m_shown.clear();
    m_shown.reserve(m_pupils.size());
    for (int i = 0; i < m_pupils.size(); ++i) {
        const Pupil& p = m_pupils.at(i);
        if (m_search.isEmpty() || p.lastName.contains(m_search) || p.firstName.contains(m_search))
            m_shown.append(i);
    }
    endResetModel();
}

int TapRegister::markedCount() const
{
    int n = 0;
    for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it)
        n += it.value() ? 1 : 0;
    return n;
}

QString TapRegister::counterText() const
{
    return m_kind == Kind::Canteen ? QStringLiteral("%1 repas servis aujourd'hui").arg(markedCount())
                                   : QStringLiteral("%1 élèves montés à bord").arg(markedCount());
}

std::optional<TapRegister::Outcome> TapRegister::tap(int row)
{
    if (row < 0 || row >= m_shown.size())
        return std::nullopt;
    const Pupil& p = pupil(row);
    const bool before = isMarked(p.id);
    const bool after = !before;
    // Shown at once; put back below when the write fails.
    m_marks.insert(p.id, after);
    Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole, MarkedRole});
    Q_EMIT counterChanged();

    QString pupilId = p.id;
    if (m_db.connection()) {
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), p.id))
            pupilId = *resolved;
    }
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
    auto recorded = m_sync.recordChange(write, request);
    if (!recorded) {
        m_marks.insert(p.id, before);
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
    const Pupil& p = pupil(index.row());
    const bool marked = isMarked(p.id);
    switch (role) {
    case Qt::DisplayRole: {
        const QString mark = marked ? (m_kind == Kind::Canteen ? QStringLiteral("✅") : QStringLiteral("🚌"))
                                    : QStringLiteral("⚪");
        return mark + QLatin1Char(' ') + p.name + QLatin1Char('\n') + p.code;
    }
    case Qt::AccessibleTextRole:
        return p.name + (marked ? (m_kind == Kind::Canteen ? QStringLiteral(", a mangé") : QStringLiteral(", à bord"))
                                : QStringLiteral(", non pointé"));
    case IdRole:
        return p.id;
    case NameRole:
        return p.name;
    case CodeRole:
        return p.code;
    case MarkedRole:
        return marked;
    default:
        return {};
    }
}
