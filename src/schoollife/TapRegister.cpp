#include "schoollife/TapRegister.h"

#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QDebug>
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
    loadMarks();
    loadPupils();
}

void TapRegister::setClassId(const QString& classId)
{
    if (classId == m_classId)
        return;
    m_classId = classId;
    loadPupils();
}

void TapRegister::setDate(const QString& date)
{
    if (date == m_date)
        return;
    m_date = date;
    loadMarks();
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::DisplayRole, MarkedRole});
}

void TapRegister::setTrip(const QString& trip)
{
    if (trip == m_trip)
        return;
    m_trip = trip;
    loadMarks();
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::DisplayRole, MarkedRole});
}

void TapRegister::setSearch(const QString& text)
{
    m_search = text.trimmed();
    refilter();
}

void TapRegister::loadPupils()
{
    m_pupils.clear();
    const QString sql =
        m_kind == Kind::Canteen
            ? QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                             "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid")
            : QStringLiteral("SELECT id, first_name, last_name FROM students "
                             "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid");
    auto rows = m_kind == Kind::Canteen ? m_db.select(sql, {m_classId}) : m_db.select(sql);
    if (!rows) {
        qWarning().noquote() << (m_kind == Kind::Canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << rows.error().message;
    } else {
        m_pupils.reserve(rows->size());
        for (const DbRow& row : std::as_const(*rows)) {
            const QString id = row.value("id").toString();
            m_pupils.append({id,
                             (row.value("last_name").toString() + QLatin1Char(' ') + row.value("first_name").toString())
                                 .toUpper(),
                             QStringLiteral("MAT-") + id.left(6).toUpper(), row.value("first_name").toString(),
                             row.value("last_name").toString()});
        }
    }
    refilter();
}

void TapRegister::loadMarks()
{
    m_marks.clear();
    // Read in insertion order so that each pupil's latest row wins (created_at has one-second steps).
    auto rows = m_kind == Kind::Canteen
                    ? m_db.select(QStringLiteral("SELECT student_id, a_mange AS mark FROM offline_cantine_pointages "
                                                 "WHERE date_repas = $1 ORDER BY rowid"),
                                  {m_date})
                    : m_db.select(QStringLiteral("SELECT student_id, est_present AS mark FROM offline_transport_pointages "
                                                 "WHERE date_trajet = $1 AND type_trajet = $2 ORDER BY rowid"),
                                  {m_date, m_trip});
    if (!rows)
        qWarning().noquote() << (m_kind == Kind::Canteen ? "Erreur chargement cantine:" : "Erreur chargement transport:")
                             << rows.error().message;
    else
        for (const DbRow& row : std::as_const(*rows))
            m_marks.insert(row.value("student_id").toString(), row.value("mark").toInt() == 1);
    Q_EMIT counterChanged();
}

void TapRegister::refilter()
{
    beginResetModel();
    m_shown.clear();
    m_shown.reserve(m_pupils.size());
    for (int i = 0; i < m_pupils.size(); ++i) {
        const Pupil& p = m_pupils.at(i);
        if (m_search.isEmpty() || p.lastName.contains(m_search, Qt::CaseInsensitive) ||
            p.firstName.contains(m_search, Qt::CaseInsensitive))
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
