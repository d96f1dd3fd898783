/*
 * Builds form specs from field factories, and RecordFormModel runs a form from one spec. It holds
 * values by field key, loads the choices of fields with a load function, lists recent rows from
 * the spec's query and saves through the sync service. The view creates the model, which sets
 * presets, then calls load() to fill choices and the recent list. It then sends edits through
 * setValue() and calls submit(). Changes are announced through the valuesChanged, choicesChanged,
 * recentChanged, savingChanged and message signals.
 */
#include "ui/RecordForm.h"

#include "host/platform/Clock.h"
#include "store/LocalChoices.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QDate>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>

namespace {

} // namespace

QVariant RecordForm::Input::textOrNull(const QString& key) const
{
    const QString value = trimmed(key);
    // A blank after trimming gives a null QVariant rather than an empty string.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

RecordForm::Field RecordForm::pupilField(const QString& key, const QString& label, std::optional<QString> emptyEntry)
{
    Field field;
    field.kind = Field::Kind::Choice;
    field.key = key;
    field.label = label;
    field.searchable = true;
    // Marks the field so that input() swaps the chosen value for the id that resolvePupilId
    // returns.
    field.pupil = true;
    field.emptyEntry = std::move(emptyEntry);
    field.load = [](DbService& db) -> DbResult<LoadedChoices> {
        auto pupils = LocalChoices::allPupilChoices(db);
        if (!pupils)
            return std::unexpected(pupils.error());
        // Pupil choices come with no rows, so they add nothing to chosenRows.
        return LoadedChoices{*pupils, {}};
    };
    return field;
}

RecordForm::Field RecordForm::choiceField(const QString& key, const QString& label, ChoiceList choices,
                                          const QString& preset)
{
    Field field;
    field.kind = Field::Kind::Choice;
    field.key = key;
    field.label = label;
    field.choices = std::move(choices);
    // An empty preset stays invalid, so presetOf falls back to the entry at presetIndex.
    if (!preset.isEmpty())
        field.preset = preset;
    return field;
}

RecordForm::Field RecordForm::textField(const QString& key, const QString& label, const QString& placeholder,
                                        bool required)
{
    Field field;
    field.kind = Field::Kind::Text;
    field.key = key;
    field.label = label;
    field.placeholder = placeholder;
    field.required = required;
    return field;
}

RecordForm::Field RecordForm::longTextField(const QString& key, const QString& label, int lines,
                                            const QString& placeholder, bool required)
{
    // Built on textField, then switched to the long kind with its line count.
    Field field = textField(key, label, placeholder, required);
    field.kind = Field::Kind::LongText;
    field.lines = lines;
    return field;
}

RecordForm::Field RecordForm::dateField(const QString& key, const QString& label, bool presetToday, bool required)
{
    Field field;
    field.kind = Field::Kind::Date;
    field.key = key;
    field.label = label;
    field.required = required;
    if (presetToday)
        field.presetKind = Field::Preset::Today;
    return field;
}

RecordForm::Field RecordForm::timeField(const QString& key, const QString& label, bool required)
{
    Field field;
    field.kind = Field::Kind::Time;
    field.key = key;
    field.label = label;
    field.required = required;
    field.presetKind = Field::Preset::Now;
    return field;
}

RecordForm::Column RecordForm::syncColumn(const QString& syncedText, const QString& waitingText)
{
    // Reads the _refused and _synced keys that reloadRecent adds to each row. A refused row shows
    // the refusal mark whether or not it was synced.
    return Column{QStringLiteral("Synchro"), [syncedText, waitingText](const QVariantMap& row) {
                      const bool refused = row.value(QStringLiteral("_refused")).toBool();
                      if (refused)
                          return LocalRows::syncMark(false, true);
                      return row.value(QStringLiteral("_synced")).toBool() ? syncedText : waitingText;
                  }};
}

QString RecordForm::plainLabel(const QString& label)
{
    // Only one trailing asterisk is cut: "Motif *" gives "Motif".
    QString plain = label.trimmed();
    if (plain.endsWith(QLatin1Char('*')))
        plain.chop(1);
    return plain.trimmed();
}

std::optional<int> RecordForm::dayCount(const QString& start, const QString& end)
{
    const QDate from = QDate::fromString(start, Qt::ISODate);
    const QDate to = QDate::fromString(end, Qt::ISODate);
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    // The count includes both ends: an end two days after the start gives 3, the same day gives 1,
    // and an end the day before gives 0.
    return int(std::max<qint64>(0, from.daysTo(to) + 1));
}

QString RecordForm::durationText(const QString& start, const QString& end)
{
    const auto days = dayCount(start, end);
    if (!days || *days <= 0)
        return {};
    // No text when there is no valid span. Otherwise "1 jour", or "3 jours" from 2 on.
    return QStringLiteral("Durée de l'absence : %1 jour%2").arg(*days).arg(*days > 1 ? QStringLiteral("s") : QString());
}

std::optional<double> RecordForm::readDecimal(const QString& text)
{
    QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    // A decimal comma is read as a point: "1,5" gives 1.5. Texts that are not numbers or not
    // finite give nullopt.
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = typed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

RecordFormModel::RecordFormModel(DbService& db, SyncService& sync, RecordForm::Spec spec, QString userId,
                                 QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_spec(std::move(spec)), m_userId(std::move(userId))
{
    // Presets are taken before any choices are loaded, so a loaded choice field starts empty until
    // load() runs keepChoiceValid.
    for (const RecordForm::Field& field : std::as_const(m_spec.fields))
        m_values.insert(field.key, presetOf(field));
}

const RecordForm::Field* RecordFormModel::field(const QString& key) const
{
    // The first field with the key wins; an unknown key gives nullptr.
    for (const RecordForm::Field& field : m_spec.fields) {
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

QVariant RecordFormModel::presetOf(const RecordForm::Field& field) const
{
    using Kind = RecordForm::Field::Kind;
    switch (field.presetKind) {
    case RecordForm::Field::Preset::Today:
        // Date presets come first and override any fixed preset.
        return Clock::todayUtc();
    case RecordForm::Field::Preset::Now:
        return Clock::nowLocal().time().toString(QStringLiteral("HH:mm"));
    case RecordForm::Field::Preset::DaysAhead:
        // DaysAhead moves the current UTC time by whole days and keeps the date: presetDays 7
        // gives the date a week from now.
        return Clock::nowUtc().toUTC().addSecs(qint64(field.presetDays) * 86400).date().toString(Qt::ISODate);
    case RecordForm::Field::Preset::Fixed:
        break;
    }
    if (field.preset.isValid())
        return field.preset;
    if (field.kind == Kind::Check)
        return false;
    if (field.kind == Kind::Choice && !field.emptyEntry) {
        const ChoiceList choices = choicesOf(field.key);
        // The list must hold at least max(1, presetWhenAtLeast) entries: with presetWhenAtLeast 2
        // and one class, the field starts empty and a choice must be made.
        if (choices.size() < std::max(1, field.presetWhenAtLeast) || field.presetIndex >= choices.size())
            return QString();
        return choices.at(field.presetIndex).value;
    }
    return QString();
}

ChoiceList RecordFormModel::choicesOf(const QString& key) const
{
    const RecordForm::Field* f = field(key);
    if (!f)
        return {};
    // Loaded fields read what load() stored, which is empty before it runs. Other fields read
    // their fixed list.
    if (f->load)
        return m_loaded.value(key).choices;
    return f->choices;
}

QString RecordFormModel::emptyEntryOf(const QString& key) const
{
    const RecordForm::Field* f = field(key);
    if (!f)
        return {};
    if (f->emptyEntry)
        return *f->emptyEntry;
    // The loader's empty-list text shows only when the load gave nothing.
    if (f->load && !f->emptyListText.isEmpty() && m_loaded.value(key).choices.isEmpty())
        return f->emptyListText;
    return {};
}

bool RecordFormModel::submitEnabled() const
{
    if (m_saving)
        return false;
    for (const RecordForm::Field& f : m_spec.fields) {
        // A field flagged this way with no choices blocks saving, as does a save in progress.
        if (f.submitNeedsChoices && choicesOf(f.key).isEmpty())
            return false;
    }
    return true;
}

void RecordFormModel::loadChoices(const RecordForm::Field& f)
{
    auto loaded = f.load(m_db);
    if (!loaded) {
        qWarning().noquote() << (f.loadFailureLog.isEmpty() ? m_spec.recent.failureLog : f.loadFailureLog)
                             << loaded.error().message;
        // A failed load stores an empty set, so earlier choices do not linger. The log prefix is
        // the field's own, or else the recent list's.
        m_loaded.insert(f.key, {});
    } else {
        m_loaded.insert(f.key, *loaded);
    }
    keepChoiceValid(f);
}

void RecordFormModel::keepChoiceValid(const RecordForm::Field& f)
{
    // The chosen entry stays when it is still offered; else the preset (the first entry, or the empty one).
    const QString current = text(f.key);
    const ChoiceList choices = choicesOf(f.key);
    const bool offered = std::any_of(choices.cbegin(), choices.cend(),
                                     [&current](const Choice& c) { return c.value == current; });
    // An empty value is kept when the field offers an empty entry. Otherwise a value no longer
    // offered falls back to the preset.
    if (current.isEmpty() && f.emptyEntry)
        return;
    if (!offered)
        m_values.insert(f.key, presetOf(f));
}

void RecordFormModel::load()
{
    for (const RecordForm::Field& f : std::as_const(m_spec.fields)) {
        if (f.load)
            loadChoices(f);
    }
    // Values are announced too, because keepChoiceValid may have changed them.
    Q_EMIT choicesChanged();
    Q_EMIT valuesChanged();
    reloadRecent();
}

void RecordFormModel::reloadRecent()
{
    m_recent.clear();
    const RecordForm::Recent& recent = m_spec.recent;
    if (recent.size > 0 && !recent.sql.isEmpty()) {
        // Parameters bind by position: $1 the row limit, $2 today's UTC date, $3 the user.
        auto rows = m_db.select(recent.sql, {qint64(recent.size), Clock::todayUtc(), m_userId});
        auto refused = recent.entityType.isEmpty() ? DbResult<QSet<QString>>(QSet<QString>{})
                                                   : LocalRows::refusedEntityIds(m_db, recent.entityType);
        // When either query fails, the failure is logged, the list stays empty and recentChanged
        // is still emitted.
        if (!rows || !refused) {
            qWarning().noquote() << recent.failureLog << (!rows ? rows.error().message : refused.error().message);
        } else {
            for (const DbRow& row : std::as_const(*rows)) {
                QVariantMap map;
                for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                    map.insert(it.key(), it.value());
                map.insert(QStringLiteral("_synced"), row.value("is_synced").toInt() == 1);
                // A row is marked refused when its id, as text, is in the refused set of the
                // spec's entity type.
                map.insert(QStringLiteral("_refused"), refused->contains(textOf(row.value("id"))));
                m_recent.append(map);
            }
        }
    }
    Q_EMIT recentChanged();
}

QString RecordFormModel::recentCell(int row, int column) const
{
    if (row < 0 || row >= m_recent.size() || column < 0 || column >= m_spec.recent.columns.size())
        return {};
    return m_spec.recent.columns.at(column).text(m_recent.at(row));
}

RecordForm::Tone RecordFormModel::recentTone(int row, int column) const
{
    if (row < 0 || row >= m_recent.size() || column < 0 || column >= m_spec.recent.columns.size())
        return RecordForm::Tone::Plain;
    const RecordForm::Column& c = m_spec.recent.columns.at(column);
    return c.tone ? c.tone(m_recent.at(row)) : RecordForm::Tone::Plain;
}

std::optional<RecordForm::Message> RecordFormModel::runAction(int row, int column)
{
    // An empty cell offers no action, and out-of-range cells are empty.
    if (recentCell(row, column).isEmpty())
        return std::nullopt;
    const RecordForm::Column& c = m_spec.recent.columns.at(column);
    if (!c.act)
        return std::nullopt;
    auto done = c.act(m_db, m_sync, m_recent.at(row));
    // A failed action shows an alarm that stays. Success reloads the list, and a false result
    // shows no message.
    if (!done)
        return show(m_spec.failureText.arg(done.error().message), RecordForm::Tone::Alarm, 0);
    reloadRecent();
    if (!*done)
        return std::nullopt;
    return show(c.actedMessage, RecordForm::Tone::Good, c.actedDelayMs);
}

void RecordFormModel::setValue(const QString& key, const QVariant& value)
{
    // Setting an equal value emits nothing, so widgets echoing values back cause no loop.
    if (m_values.value(key) == value)
        return;
    m_values.insert(key, value);
    Q_EMIT valuesChanged();
}

QString RecordFormModel::counterText(const QString& key) const
{
    const RecordForm::Field* f = field(key);
    if (!f || f->minLength <= 0)
        return {};
    // Shows the current length against the minimum, as in "12 / 30 min". Fields without a minimum
    // show nothing.
    return QStringLiteral("%1 / %2 min").arg(text(key).size()).arg(f->minLength);
}

QString RecordFormModel::noteText(const QString& key) const
{
    const RecordForm::Field* f = field(key);
    if (!f || !f->note)
        return {};
    return f->note(m_values);
}

QString RecordFormModel::minimumDate(const QString& key) const
{
    const RecordForm::Field* f = field(key);
    if (!f || f->notBefore.isEmpty())
        return {};
    // The minimum is whatever the field named by notBefore currently holds.
    return text(f->notBefore);
}

RecordForm::Input RecordFormModel::input() const
{
    RecordForm::Input in;
    in.values = m_values;
    in.userId = m_userId;
    in.today = Clock::todayUtc();
    for (const RecordForm::Field& f : m_spec.fields) {
        const QString chosen = text(f.key);
        // Pupil ids are resolved only with an open connection. An unresolved pupil keeps its
        // chosen value.
        if (!f.pupil || chosen.isEmpty() || !m_db.connection())
            continue;
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), chosen))
            in.values.insert(f.key, *resolved);
    }
    for (auto it = m_loaded.constBegin(); it != m_loaded.constEnd(); ++it) {
        const QString chosen = text(it.key());
        // For each loaded field, the row keyed by the chosen value is passed on to the spec's
        // callbacks.
        if (const auto row = it->rows.constFind(chosen); row != it->rows.constEnd())
            in.chosenRows.insert(it.key(), *row);
    }
    return in;
}

RecordForm::Message RecordFormModel::show(QString text, RecordForm::Tone tone, int clearAfterMs)
{
    RecordForm::Message shown{std::move(text), tone, clearAfterMs};
    m_lastMessage = shown;
    Q_EMIT message(shown);
    return shown;
}

std::optional<RecordForm::Message> RecordFormModel::submit()
{
    using RecordForm::Tone;
    if (m_saving)
        return std::nullopt;
    // A double click's second press comes within the platform's double-click interval (about 400 ms).
    if (m_lastSaveAt.isValid() && m_lastSaveAt.msecsTo(Clock::nowUtc()) < 600)
        return std::nullopt;
    const Tone refusal = m_spec.errorsInRed ? Tone::Alarm : Tone::Good;
    // Fields are checked in spec order, and the first empty required one is named. Refusals are
    // green unless the spec asks for red.
    for (const RecordForm::Field& f : std::as_const(m_spec.fields)) {
        if (f.required && text(f.key).trimmed().isEmpty())
            return show(QStringLiteral("Champ obligatoire : %1.").arg(RecordForm::plainLabel(f.label)), refusal, 0);
    }
    const RecordForm::Input in = input();
    if (m_spec.check) {
        if (const auto refused = m_spec.check(in))
            return show(*refused, refusal, 0);
    }

    m_saving = true;
    Q_EMIT savingChanged(true);
    const RecordForm::Write write = m_spec.build(in);
    const QString id = Outbox::newUuid();
    auto localWrite = [&]() -> DbResult<void> {
        QStringList columns{QStringLiteral("id")};
        QStringList marks{QStringLiteral("$1")};
        // The id is always $1, and each column's mark is the value count after appending: two
        // columns give "(id, a, b, is_synced) VALUES ($1, $2, $3, 0)".
        QVariantList values{id};
        for (const auto& [column, value] : write.columns) {
            columns.append(column);
            values.append(value);
            marks.append(QStringLiteral("$%1").arg(values.size()));
        }
        columns.append(QStringLiteral("is_synced"));
        // is_synced is written as the literal 0, not bound, so it adds no value.
        marks.append(QStringLiteral("0"));
        // Table and column names come from the program's own specs, never from what was typed.
        auto inserted = m_db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(write.table, columns.join(QStringLiteral(", ")),
                                              marks.join(QStringLiteral(", "))),
                                     values);
        if (!inserted)
            return std::unexpected(inserted.error());
        // The extra write runs only after the insert succeeds, and its result becomes the write's
        // result.
        if (write.alsoWrite)
            return write.alsoWrite(m_db);
        return {};
    };
    // The mutation carries the same id as the inserted row.
    auto recorded = m_sync.recordChange(localWrite, MutationRequest{write.entityType, id, write.action, write.payload});
    // The saving flag clears whether or not the change was recorded. On failure, the typed values
    // stay in place.
    m_saving = false;
    Q_EMIT savingChanged(false);
    if (!recorded)
        return show(m_spec.failureText.arg(recorded.error().message), Tone::Alarm, 0);

    m_lastSaveAt = Clock::nowUtc();
    // The success text is built from the input before any field is reset.
    const QString success = m_spec.success(in);
    for (const RecordForm::Field& f : std::as_const(m_spec.fields)) {
        if (f.resetAfterSave)
            m_values.insert(f.key, presetOf(f));
    }
    bool reloaded = false;
    for (const RecordForm::Field& f : std::as_const(m_spec.fields)) {
        if (f.load && f.reloadAfterSave) {
            loadChoices(f);
            reloaded = true;
        }
    }
    // Choices are announced only when some field reloaded; values always are, since resets may
    // have changed them.
    if (reloaded)
        Q_EMIT choicesChanged();
    Q_EMIT valuesChanged();
    reloadRecent();
    return show(success, Tone::Good, m_spec.messageDelayMs);
}

void RecordFormModel::resetAll()
{
    // Choice presets are taken from the choices loaded now.
    for (const RecordForm::Field& f : std::as_const(m_spec.fields))
        m_values.insert(f.key, presetOf(f));
    Q_EMIT valuesChanged();
}
