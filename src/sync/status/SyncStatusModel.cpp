/*
 * Backs the sync status page. load reads the refused rows, which describe turns into French, then
 * up to pendingLimit pending outbox rows (newest first), the local table counts and the last pull
 * figures, emitting one signal per part. resend and ignore act on a refused row through
 * SyncService, then either reload or set an error message. forceSync starts a sync and turns its
 * result into a message with messageFor. On any non-failed result it reloads and arms a
 * single-shot timer that blanks the message after messageClearMs. The busy flag keeps a second
 * click from starting another sync meanwhile.
 */
#include "sync/status/SyncStatusModel.h"

#include "sync/Connectivity.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>

#include <QCoroTask>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSyncStatus, "korvane.sync.status")

SyncStatusModel::SyncStatusModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_connectivity(connectivity)
{
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(messageClearMs);
    connect(&m_clearTimer, &ClockTimer::timeout, this, [this] { setMessage({}); });
    // The connectivity signal is forwarded directly as this model's own onlineChanged.
    connect(&connectivity, &Connectivity::onlineChanged, this, &SyncStatusModel::onlineChanged);
}

bool SyncStatusModel::isOnline() const
{
    return m_connectivity.isOnline();
}

namespace {

// "KONÉ Awa", or the id when the pupil is not on this workstation.
QString pupilName(DbService& db, const std::optional<QString>& id)
{
    // A missing or empty id yields an empty name, so withPupil then adds nothing.
    if (!id || id->isEmpty())
        return {};
    QString pupil = *id;
    if (db.connection()) {
        // The outbox id may be mapped to another id before the students lookup. The fallback label
        // below still shows the id as the outbox holds it.
        if (auto resolved = LocalRows::resolvePupilId(*db.connection(), pupil))
            pupil = *resolved;
    }
    auto rows = db.select(QStringLiteral("SELECT first_name, last_name FROM students WHERE id = $1"), {pupil});
    if (!rows || rows->isEmpty())
        return QStringLiteral("élève %1").arg(*id);
    return textOf(rows->first().value("last_name")).toUpper() + QLatin1Char(' ') +
           textOf(rows->first().value("first_name"));
}

QString withPupil(const QString& text, const QString& pupil)
{
    return pupil.isEmpty() ? text : text + QStringLiteral(", ") + pupil;
}

QString memberText(const QJsonObject& payload, const char* name)
{
    const QJsonValue value = payload.value(QLatin1String(name));
    // Numeric members print as integers, so a JSON 12 gives "12". Missing or non-string members
    // give toString's empty string.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

// The outbox stamps rows with SQLite's UTC clock, without a zone.
QString utcIso(const QString& stamp)
{
    // Only the SQLite form is converted. Anything else, such as a value already in ISO form, is
    // returned as it came.
    QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return stamp;
    when.setTimeZone(QTimeZone::utc());
    return when.toString(Qt::ISODate);
}

const QHash<QString, QString>& attendanceLabels()
{
    // Keys are lower-case statut values. In describe, an unknown status is shown as itself.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("present"), QStringLiteral("présent")}, {QStringLiteral("absent"), QStringLiteral("absent")},
        {QStringLiteral("retard"), QStringLiteral("en retard")}, {QStringLiteral("excuse"), QStringLiteral("excusé")}};
    return labels;
}
} // namespace

QString SyncStatusModel::describe(DbService& db, const OfflineMutation& entry)
{
    // A malformed payload parses to an empty object, so every member then reads as empty or zero.
    const QJsonObject payload = QJsonDocument::fromJson(entry.payload.toUtf8()).object();
    const QString pupil = pupilName(db, entry.entityId);
    // Both payment actions share one wording. Example: amount 15000 with receipt_number 12 gives
    // "Paiement de 15 000 FCFA, reçu n° 12" before the pupil is added.
    if (entry.action == QLatin1String("CREATE_PAYMENT") || entry.action == QLatin1String("OFFLINE_PAYMENT")) {
        QString text = QStringLiteral("Paiement de ") + Format::formatFcfa(payload.value(QLatin1String("amount")).toDouble());
        if (const QString number = memberText(payload, "receipt_number"); !number.isEmpty())
            text += QStringLiteral(", reçu n° ") + number;
        return withPupil(text, pupil);
    }
    if (entry.action == QLatin1String("MARK_ATTENDANCE")) {
        const QString status = memberText(payload, "statut").toLower();
        QString text = QStringLiteral("Appel du ") + Format::shortDate(memberText(payload, "date"));
        // The time slot is mentioned only when the payload carries creneau_id.
        if (payload.contains(QLatin1String("creneau_id")))
            text += QStringLiteral(" (créneau ") + memberText(payload, "creneau_id") + QLatin1Char(')');
        text += QStringLiteral(" : ") + attendanceLabels().value(status, status);
        return withPupil(text, pupil);
    }
    if (entry.action == QLatin1String("CREATE_STUDENT")) {
        const QString name = memberText(payload, "last_name").toUpper() + QLatin1Char(' ') + memberText(payload, "first_name");
        // trimmed drops the lone space left when one of the two names is missing.
        return QStringLiteral("Inscription de ") + name.trimmed();
    }
    if (entry.action == QLatin1String("UPDATE_CONTACT"))
        return withPupil(QStringLiteral("Nouveau contact parent ") + memberText(payload, "new_phone"), pupil);
    // Any other change: its kind as the outbox names it, and the pupil when there is one.
    QString text = QStringLiteral("Modification « %1 » (%2)").arg(entry.action, entry.entityType);
    // The fallback names the pupil only for student or attendance entities, or when the payload
    // has a student_id. The name itself still comes from the entry's entityId.
    return entry.entityType == QLatin1String("student") || payload.contains(QLatin1String("student_id")) ||
                   entry.entityType == QLatin1String("attendance")
               ? withPupil(text, pupil)
               : text;
}

void SyncStatusModel::resend(const QString& clientMutationId)
{
    // On success, load re-reads every list so the page shows the row's new state. On failure the
    // lists stay as shown and the message explains why.
    if (auto queued = m_sync.resendRefused(clientMutationId); !queued) {
        setMessage(QStringLiteral("⚠️ Renvoi impossible : ") + queued.error().message);
        return;
    }
    load();
}

void SyncStatusModel::ignore(const QString& clientMutationId)
{
    if (auto ignored = m_sync.ignoreRefused(clientMutationId); !ignored) {
        setMessage(QStringLiteral("⚠️ Impossible d'ignorer cette modification : ") + ignored.error().message);
        return;
    }
    load();
}

void SyncStatusModel::load()
{
    auto refused = Outbox::refused(m_db);
    // A failed refused read logs the error and returns before any list is touched, so the page
    // keeps its previous rows and no signal fires.
    if (!refused) {
        qCCritical(lcSyncStatus).noquote() << "Erreur diagnostic sync:" << refused.error().message;
        return;
    }
    m_refused.clear();
    for (const Outbox::RefusedRow& row : std::as_const(*refused))
        m_refused.append(RefusedChange{row.entry.clientMutationId, describe(m_db, row.entry), row.reason,
                                       utcIso(row.entry.createdAt)});
    Q_EMIT refusedChanged();

    // ORDER BY id DESC with the limit keeps the newest pendingLimit rows, newest first.
    auto rows = m_db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE status = 'PENDING' "
                                           "ORDER BY id DESC LIMIT %1")
                                .arg(pendingLimit));
    // By this point the refused list has already been replaced and signalled. Only the pending
    // rows, counts and pull text keep their old values.
    if (!rows) {
        qCCritical(lcSyncStatus).noquote() << "Erreur diagnostic sync:" << rows.error().message;
        return;
    }
    m_pending.clear();
    for (const DbRow& row : *rows)
        m_pending.append(row);
    Q_EMIT pendingChanged();
    m_counts = countLocalTables(m_db);
    Q_EMIT countsChanged();
    auto figures = m_db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"),
                               {PullMerge::figuresKey()});
    // With no figures row, m_lastPull and its signal are left alone. A row that fails to parse
    // sets the text to empty.
    if (figures && !figures->isEmpty()) {
        const auto read = PullFigures::fromJson(
            QJsonDocument::fromJson(figures->first().value(QStringLiteral("value")).toString().toUtf8()).object());
        m_lastPull = read ? pullSummary(*read) : QString();
        Q_EMIT lastPullChanged();
    }
}

QString SyncStatusModel::pullSummary(const PullFigures& figures)
{
    const QLocale french(QLocale::French, QLocale::France);
    // Two decimals under one second, one decimal otherwise, with a French comma: 0.347 gives
    // "0,35" and 4.83 gives "4,8".
    const QString seconds = french.toString(figures.seconds, 'f', figures.seconds < 1 ? 2 : 1);
    const QString memory = figures.peakResidentBytes > 0
                               ? QStringLiteral(" ; mémoire maximale %1 Mo").arg(figures.peakResidentBytes / (1024 * 1024))
                               : QString();
    if (figures.notModified)
        return QStringLiteral("Dernier pull : rien de nouveau côté service, en %1 s%2.").arg(seconds, memory);
    return QStringLiteral("Dernier pull : %1 lignes reçues, %2 écrites, en %3 s%4.")
        .arg(french.toString(figures.rowsRead), french.toString(figures.rowsWritten), seconds, memory);
}

QString SyncStatusModel::messageFor(const SyncResult& result)
{
    switch (result.status) {
    case SyncResult::Status::Offline:
        return QStringLiteral("ℹ️ Hors-ligne : données locales conservées.");
    case SyncResult::Status::Unauthenticated:
        return QStringLiteral("⚠️ Session absente. Reconnectez-vous.");
    case SyncResult::Status::Synced:
        return QStringLiteral("✅ Synchronisation immédiate effectuée.");
    case SyncResult::Status::Failed:
        // Failed falls through, so the single return below builds the failure text. An empty
        // result message is replaced with a default wording.
        break;
    }
    return QStringLiteral("⚠️ Échec de synchronisation : ") +
           (result.message.isEmpty() ? QStringLiteral("Serveur distant injoignable") : result.message);
}

void SyncStatusModel::forceSync()
{
    // A click that arrives while a sync is running is dropped.
    if (m_busy)
        return;
    setBusy(true);
    // The sync belongs to the interface; this page may be gone when it ends.
    QCoro::connect(m_sync.triggerSync(), this, [this](const SyncResult& result) {
        // The timer is stopped and restarted for each result, so an older countdown cannot blank
        // the new message early.
        m_clearTimer.stop();
        setMessage(messageFor(result));
        // A failure message stays until something replaces it, and the lists are not reloaded.
        if (result.status != SyncResult::Status::Failed) {
            m_clearTimer.start();
            load();
        }
        setBusy(false);
    });
}

void SyncStatusModel::setBusy(bool busy)
{
    // busyChanged fires only on a real change of the flag.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void SyncStatusModel::setMessage(const QString& message)
{
    m_message = message;
    // The signal fires on every call, even with unchanged text. An empty message is what the clear
    // timer sends.
    Q_EMIT messageChanged(message);
}
