/*
 * Backs the student files page with two models. StudentListModel reads every pupil from the local
 * SQLite base once and filters that list in memory, keeping a precomputed folded key per name so
 * each keystroke only scans strings. StudentFileModel holds the selected pupil, fetches its 360°
 * relations from the API in a coroutine, and turns the payment and emergency-contact actions into
 * sync entries. A generation counter ties each relations answer to the selection that asked for
 * it, and m_paying blocks a second payment while the receipt book is being checked.
 */
#include "enrolment/StudentFiles.h"

#include "cash/PaymentDeskModel.h"
#include "cash/ReceiptBook.h"
#include "enrolment/Preinscription.h"
#include "enrolment/Registration.h"
#include "store/SqliteConnection.h"
#include "sync/ApiClient.h"
#include "sync/LocalRows.h"
#include "sync/SyncService.h"
#include "ui/Amount.h"
#include "ui/ChoiceModel.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcStudentFiles, "korvane.enrolment.files")

namespace {
// Transport failures and blank server messages fall back to the caller's text, so the user sees
// either the server's own explanation or a fixed sentence, never an empty one.
QString messageOf(const ApiError& error, const QString& fallback)
{
    if (error.kind == ApiError::Kind::Transport || error.message.trimmed().isEmpty())
        return fallback;
    return error.message;
}
} // namespace

StudentListModel::StudentListModel(QObject* parent) : QAbstractListModel(parent) {}

void StudentListModel::load(DbService& db)
{
    QList<StudentEntry> pupils;
    // Every failure path logs the same fixed line followed by the cause, then leaves the list
    // empty.
    const auto failed = [](const QString& message) {
        qCWarning(lcStudentFiles).noquote() << loadFailureLine() << message;
    };
    SqliteConnection* connection = db.connection();
    // With no open connection an error result is built by hand, so a missing base takes the same
    // failure path as a failed prepare.
    auto statement = connection ? connection->prepare(QStringLiteral(
                                      "SELECT s.id, s.first_name, s.last_name, s.class_id, c.name AS class_name "
                                      "FROM students s LEFT JOIN classes c ON c.id = s.class_id ORDER BY s.last_name"))
                                : DbResult<SqlStatement>(std::unexpected(DbError{QStringLiteral("base non ouverte")}));
    if (!statement) {
        failed(statement.error().message);
        setPupils({});
        return;
    }
    // Thousands of rows: read column by column, without a map per row.
    sqlite3_stmt* handle = statement->handle();
    const auto text = [handle](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(handle, column)) : QString();
    };
    // The count only sizes the reservation; if it fails, the loop still reads every row with more
    // reallocations.
    if (auto count = db.select(QStringLiteral("SELECT COUNT(*) AS n FROM students")); count && !count->isEmpty())
        pupils.reserve(count->first().value(QStringLiteral("n")).toInt());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
        StudentEntry entry{text(0), text(1), text(2), text(3), {}};
        const QString name = text(4);
        // A pupil with no class_id is pre-registered; a class_id whose class row is missing (the
        // LEFT JOIN gives an empty name) shows as, for example, "Classe #12".
        entry.classText = entry.classId.isEmpty() ? QStringLiteral("Pré-inscrit (sans classe)")
                          : !name.isEmpty()       ? name
                                                  : QStringLiteral("Classe #") + entry.classId;
        pupils.append(std::move(entry));
    }
    // Any code other than SQLITE_DONE means stepping stopped on an error, so the rows read so far
    // are dropped rather than shown as a partial list.
    if (rc != SQLITE_DONE) {
        failed(QString::fromUtf8(sqlite3_errmsg(connection->handle())));
        pupils.clear();
    }
    // Resetting lets the same prepared statement be stepped again from its first row.
    statement->reset();
    setPupils(std::move(pupils));
}

void StudentListModel::setPupils(QList<StudentEntry> pupils)
{
    // The keys are rebuilt in the same order as m_pupils, so index i of m_lastKeys and m_firstKeys
    // always describes m_pupils[i]; filterRows reapplies the stored filter, so a reload keeps the
    // search.
    beginResetModel();
    m_pupils = std::move(pupils);
    m_lastKeys.clear();
    m_firstKeys.clear();
    m_lastKeys.reserve(m_pupils.size());
    m_firstKeys.reserve(m_pupils.size());
    for (const StudentEntry& pupil : std::as_const(m_pupils)) {
        m_lastKeys.append(foldedKey(pupil.lastName));
        m_firstKeys.append(foldedKey(pupil.firstName));
    }
    filterRows();
    endResetModel();
}

QString StudentListModel::foldedKey(const QString& name)
{
    // Only a name with a character at or above U+0080 is folded; for an ASCII name such as
    // "Diallo" a null string is stored and matches() uses the name itself.
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return ChoiceSearch::fold(name);
    }
    // Plain ASCII folds to itself up to case: the name is compared as it is.
    return {};
}

bool StudentListModel::matches(int index, const QString& key) const
{
    // A null key marks an ASCII name, so the raw name is searched; Qt::CaseInsensitive ignores
    // case either way.
    const QString& last = m_lastKeys.at(index).isNull() ? m_pupils.at(index).lastName : m_lastKeys.at(index);
    const QString& first = m_firstKeys.at(index).isNull() ? m_pupils.at(index).firstName : m_firstKeys.at(index);
    return last.contains(key, Qt::CaseInsensitive) || first.contains(key, Qt::CaseInsensitive);
}

void StudentListModel::filterRows()
{
    // m_shown holds indexes into m_pupils in surname order; an empty or all-space filter lists
    // every pupil.
    m_shown.clear();
    const QString key = ChoiceSearch::fold(m_filter.trimmed());
    for (int i = 0; i < m_pupils.size(); ++i) {
        if (key.isEmpty() || matches(i, key))
            m_shown.append(i);
    }
}

void StudentListModel::setFilter(const QString& text)
{
    // The filter is stored so setPupils reapplies it on the next load.
    m_filter = text;
    beginResetModel();
    filterRows();
    endResetModel();
}

int StudentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const
{
    // Rows past m_shown are refused before entryAt maps the view row to a pupil index.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const StudentEntry& pupil = entryAt(index.row());
    switch (role) {
    // The display text spans two lines, name then class; the accessible text joins them with a
    // comma instead.
    case Qt::DisplayRole: return pupil.name() + QLatin1Char('\n') + pupil.classText;
    case Qt::AccessibleTextRole: return pupil.name() + QStringLiteral(", ") + pupil.classText;
    case IdRole: return pupil.id;
    case ClassRole: return pupil.classText;
    default: return {};
    }
}

int StudentListModel::rowOf(const QString& id) const
{
    // The result is a view row, not an index into m_pupils, so the view can pass it straight to
    // index().
    for (int row = 0; row < m_shown.size(); ++row) {
        if (m_pupils.at(m_shown.at(row)).id == id)
            return row;
    }
    return -1;
}

QString Relation::icon() const
{
    // Any type other than the four known ones gets the generic link icon.
    if (type == QLatin1String("parent"))
        return QStringLiteral("👨👩👦");
    if (type == QLatin1String("class"))
        return QStringLiteral("🏫");
    if (type == QLatin1String("teacher"))
        return QStringLiteral("👨🏫");
    if (type == QLatin1String("receipt"))
        return QStringLiteral("💰");
    return QStringLiteral("🔗");
}

StudentFileModel::StudentFileModel(DbService& db, SyncService& sync, ApiClient& api, OnlineFlag isOnline, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_api(api), m_isOnline(std::move(isOnline))
{
}

std::optional<qint64> StudentFileModel::parseAmount(const QString& text)
{
    // The one amount parser: "15000", "15 000" (pasted no-break spaces too), at most 100 000 000.
    const auto amount = Amount::parse(text);
    return amount ? std::optional<qint64>(*amount) : std::nullopt;
}

void StudentFileModel::select(const StudentEntry& pupil)
{
    m_pupil = pupil;
    // Bumping the generation first makes a request still pending for an earlier pupil discard its
    // answer when it resumes.
    const int generation = ++m_generation;
    // Old relations and error are cleared so the previous pupil's tiles never appear beside the
    // new name.
    m_relations.clear();
    m_error.clear();
    if (!m_isOnline()) {
        // No request offline: the box shows the failure at once.
        m_state = RelationsState::Failed;
        m_error = relationsFailure();
        Q_EMIT relationsChanged();
        return;
    }
    m_state = RelationsState::Loading;
    Q_EMIT relationsChanged();
    auto loading = loadRelations(pupil.id, generation);
}

QCoro::Task<void> StudentFileModel::loadRelations(QString pupilId, int generation)
{
    // The QPointer detects a model deleted while the GET was pending, so no member is touched
    // after that.
    QPointer<StudentFileModel> self(this);
    const ApiResult answer = co_await m_api.get(
        QStringLiteral("/graph/context-360/student/") + QString::fromLatin1(QUrl::toPercentEncoding(pupilId)));
    // Another pupil was selected meanwhile (or the view left): this answer is not the file's.
    if (!self || generation != m_generation)
        co_return;
    if (!answer) {
        m_state = RelationsState::Failed;
        m_error = messageOf(answer.error(), relationsFailure());
        Q_EMIT relationsChanged();
        co_return;
    }
    QJsonObject root = answer->toObject();
    // Both a bare object and one wrapped in "data" are accepted; relations come from "neighbors"
    // when it is an array, otherwise from "nodes", and a missing list gives no relations.
    if (root.value(QLatin1String("data")).isObject())
        root = root.value(QLatin1String("data")).toObject();
    const QJsonArray list = root.value(QLatin1String("neighbors")).isArray() ? root.value(QLatin1String("neighbors")).toArray()
                                                                               : root.value(QLatin1String("nodes")).toArray();
    m_relations.clear();
    for (const QJsonValue& value : list) {
        const QJsonObject node = value.toObject();
        const QJsonValue id = node.value(QLatin1String("id"));
        const QJsonValue phone = node.value(QLatin1String("metadata")).toObject().value(QLatin1String("phone"));
        // Numeric ids and phones go through toInteger, so 1234567 becomes "1234567";
        // QString::number on the double would give "1.23457e+06".
        m_relations.append({id.isDouble() ? QString::number(id.toInteger()) : id.toString(),
                            node.value(QLatin1String("type")).toString(), node.value(QLatin1String("label")).toString(),
                            phone.isDouble() ? QString::number(phone.toInteger()) : phone.toString()});
    }
    m_state = RelationsState::Ready;
    Q_EMIT relationsChanged();
}

QString StudentFileModel::parentPhone() const
{
    // Only the first parent relation counts: if its phone is empty the answer is "—" even when a
    // later parent has one.
    for (const Relation& relation : m_relations) {
        if (relation.type == QLatin1String("parent"))
            return relation.phone.isEmpty() ? QStringLiteral("—") : relation.phone;
    }
    return QStringLiteral("—");
}

QCoro::Task<FileActionOutcome> StudentFileModel::takePayment(std::optional<QString> answer)
{
    // A cancelled or blank answer, or a payment already waiting on the receipt book, returns
    // Nothing, which the view ignores.
    if (!m_pupil || !answer || answer->trimmed().isEmpty() || m_paying)
        co_return FileActionOutcome{};
    const auto amount = parseAmount(*answer);
    if (!amount)
        co_return FileActionOutcome{FileActionOutcome::Kind::Refused, invalidAmount()};
    // The flag is set only after validation, so a refused amount never leaves the model marked as
    // paying.
    m_paying = true;
    QPointer<StudentFileModel> self(this);
    const std::optional<ReceiptBookState> book = co_await ReceiptBook::usable(m_db, m_sync, m_isOnline());
    if (!self)
        co_return FileActionOutcome{};
    // The flag is cleared before the book is checked, so a blocked book lets the user try again.
    m_paying = false;
    if (!book)
        co_return FileActionOutcome{FileActionOutcome::Kind::Blocked, PaymentDeskModel::blockedMessage()};
    QString pupilId = m_pupil->id;
    // A file opened before the sync re-keyed the pupil still holds the local id.
    if (m_db.connection()) {
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), pupilId); resolved)
            pupilId = *resolved;
    }
    // The same number goes to ReceiptBook::spend and into receipt_number, so the local receipt and
    // the queued mutation name one receipt.
    const qint64 number = book->current;
    const QString signature = book->signature;
    const MutationRequest request{QStringLiteral("finance"), pupilId, QStringLiteral("OFFLINE_PAYMENT"),
                                  QJsonObject{{QStringLiteral("amount"), double(*amount)},
                                              {QStringLiteral("receipt_number"), double(number)}}};
    // recordChange receives both the local receipt spend and the outbox request; its failure is
    // logged with the cause and reported with the cash desk's shared failure text.
    auto recorded = m_sync.recordChange(
        [&]() { return ReceiptBook::spend(m_db, number, signature, pupilId, *amount, QStringLiteral("ESPECES")); },
        request);
    if (!recorded) {
        qCWarning(lcStudentFiles).noquote() << "Erreur lors de l'encaissement :" << recorded.error().message;
        co_return FileActionOutcome{FileActionOutcome::Kind::Failed, PaymentDeskModel::failureMessage()};
    }
    co_return FileActionOutcome{FileActionOutcome::Kind::Done,
                                QStringLiteral("Paiement enregistré ! Reçu généré : #%1. La caisse sera synchronisée "
                                               "au retour du réseau.")
                                    .arg(number)};
}

FileActionOutcome StudentFileModel::updateContact(const std::optional<QString>& answer)
{
    if (!m_pupil || !answer || answer->trimmed().isEmpty())
        return {};
    // The trimmed text is both validated and queued, so surrounding spaces never reach the entry.
    const QString phone = answer->trimmed();
    if (!Preinscription::isValidPhone(phone))
        return {FileActionOutcome::Kind::Refused, invalidPhone()};
    QString pupilId = m_pupil->id;
    if (m_db.connection()) {
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), pupilId); resolved)
            pupilId = *resolved;
    }
    // Only a sync entry is queued; no local row changes, so the file keeps showing the old phone.
    auto queued = m_sync.queueMutation(QStringLiteral("student"), pupilId, QStringLiteral("UPDATE_CONTACT"),
                                       QJsonObject{{QStringLiteral("new_phone"), phone}});
    if (!queued) {
        qCWarning(lcStudentFiles).noquote() << "Contact d'urgence non mis en file :" << queued.error().message;
        return {FileActionOutcome::Kind::Failed, QStringLiteral("Erreur lors de l'enregistrement local.")};
    }
    qCInfo(lcStudentFiles).noquote() << "Brouillon contact d'urgence en file pour l'élève" << pupilId;
    return {FileActionOutcome::Kind::Done, QStringLiteral("Brouillon enregistré hors-ligne ! (Vérifiez la console)")};
}
