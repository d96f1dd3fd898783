#pragma once

// The record form: the screen shape shared by the school-life views (infirmary, departures, reports,
// leave, boarding, justifications, re-entry tickets, and later the calendar, notices and canteen).
//
// A feature describes its form as data, a RecordForm::Spec: the page texts, the fields with their
// presets, its own checks, what one save writes (one local row and one outbox entry, committed
// together through SyncService::recordChange), the message band's colour rule and delay, and the
// recent list with its "Synchro" column. RecordFormModel runs it without a window (load, values,
// submit, reset); RecordFormView (src/ui, widgets) shows any spec. A new form is therefore:
//
//   RecordForm::Spec spec;                        // in the feature's core file
//   spec.title = …; spec.fields = {RecordForm::pupilField(…), …};
//   spec.build = [](const RecordForm::Input& in) { return RecordForm::Write{table, columns, type, action, payload}; };
//   spec.recent = {…};
//   RouteViews::add(route, [](RouteContext& c) { return new RecordFormView(new RecordFormModel(…, spec, …)); });
//
// Everything a person reads comes from the form's Spec; the model adds only the shared texts ("Champ obligatoire :
// {libellé}.", "Échec de l'enregistrement : {erreur}").

#include "store/DbService.h"
#include "ui/Choice.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class SyncService;

namespace RecordForm {

// The colour of a message band or of a badge in the recent list.
enum class Tone { Plain, Good, Caution, Alarm };

using Values = QHash<QString, QVariant>;

// A choice list read from the local base, with the row behind each entry (an absence's pupil and date).
struct LoadedChoices
{
    ChoiceList choices;
    QHash<QString, QVariantMap> rows; // value → row
};

// What the form holds when it is saved.
struct Input
{
    Values values;
    QHash<QString, QVariantMap> chosenRows; // field key → the row behind the chosen entry (loaded lists)
    QString userId;                         // the signed-in user's id ("" when none)
    QString today;                          // the UTC calendar date, YYYY-MM-DD

    QString text(const QString& key) const { return values.value(key).toString(); }
    QString trimmed(const QString& key) const { return text(key).trimmed(); }
    bool checked(const QString& key) const { return values.value(key).toBool(); }
    // The trimmed text, or null when it is empty (payload members "text or null").
    QVariant textOrNull(const QString& key) const;
};

struct Field
{
    enum class Kind {
        Choice,   // a choice list (fixed, or loaded from the local base)
        Text,     // one line
        LongText, // several lines (`lines`)
        Date,     // YYYY-MM-DD, or empty
        Time,     // HH:MM
        Decimal,  // a number typed with "," or "." (temperature)
        Check,    // yes / no
        Note,     // a computed line, no input ("Durée de l'absence : 3 jours")
    };
    enum class Preset { Fixed, Today, Now, DaysAhead };

    Kind kind = Kind::Text;
    QString key;   // the value's name in Values (and usually the column and payload member)
    QString label; // as shown, with " *" on fields the page marks
    // Refused when empty once trimmed: "Champ obligatoire : {label without " *"}.", before the form's own checks.
    bool required = false;
    QString placeholder;
    ChoiceList choices;                                      // fixed choices
    std::function<DbResult<LoadedChoices>(DbService&)> load; // or choices read from the local base
    bool searchable = false;                                 // filtered as the user types (pupils)
    bool pupil = false; // the value is a pupil id: a pupil re-keyed by the sync is saved under its new id
    std::optional<QString> emptyEntry; // a first entry with the empty value, preset ("-- Sélectionner un élève --")
    QString emptyListText;             // the only entry shown while a loaded list is empty
    bool submitNeedsChoices = false;   // the button is disabled while the loaded list is empty
    QString loadFailureLog;            // console prefix when the list cannot be read
    Preset presetKind = Preset::Fixed;
    QVariant preset; // Fixed: the initial value (none: empty, or the first choice of a list)
    int presetDays = 0;        // DaysAhead: the UTC calendar date this many whole days after now
    int presetIndex = 0;       // a list without a fixed preset starts on this entry…
    int presetWhenAtLeast = 1; // … when it holds at least this many entries (else empty)
    bool resetAfterSave = false;  // back to its preset after a save
    bool reloadAfterSave = false; // a loaded list read again after a save
    int lines = 1;
    int minLength = 0;  // shows "{n} / {minLength} min" under the text, n counting every character typed
    QString notBefore;  // Date: the key of the date it may not precede (the end picker refuses earlier dates)
    int line = -1;      // fields with the same line number (>= 0) are laid side by side
    std::function<QString(const Values&)> note; // Note: the text, empty to hide the line
};

// A pupil choice over every local pupil, the class beside each name, filtered as the user types.
Field pupilField(const QString& key, const QString& label, std::optional<QString> emptyEntry = std::nullopt);
Field choiceField(const QString& key, const QString& label, ChoiceList choices, const QString& preset = {});
Field textField(const QString& key, const QString& label, const QString& placeholder = {}, bool required = false);
Field longTextField(const QString& key, const QString& label, int lines, const QString& placeholder = {},
                    bool required = false);
Field dateField(const QString& key, const QString& label, bool presetToday, bool required = false);
Field timeField(const QString& key, const QString& label, bool required = true);

// What one save writes: one local row (a new UUID `id` and `is_synced` 0 are added) and one outbox
// entry whose entity id is that UUID; `alsoWrite` runs further local writes in the same transaction.
struct Write
{
    QString table;
    QList<QPair<QString, QVariant>> columns;
    QString entityType;
    QString action;
    QJsonObject payload;
    std::function<DbResult<void>(DbService&)> alsoWrite = {};
};

// One column of the recent list.
struct Column
{
    QString header;
    std::function<QString(const QVariantMap& row)> text;
    std::function<Tone(const QVariantMap& row)> tone = {}; // set: the text is shown on a badge
    bool secondLine = false;                               // unused by the model; a hint to the view
    // Set: a non-empty cell is a button (click or Enter) that runs this on its row. True: done, the
    // list is read again and `actedMessage` shown; false: nothing to do; an error: shown as a failure.
    std::function<DbResult<bool>(DbService&, SyncService&, const QVariantMap& row)> act = {};
    QString actedMessage = {};
    int actedDelayMs = 3000;
};

// The list of the newest rows under the form. `sql` reads them, newest first: $1 is `size`, $2 today
// (YYYY-MM-DD), $3 the signed-in user's id; each row needs `id` and `is_synced`.
struct Recent
{
    QString title;
    int size = 0;
    QString sql;
    QList<Column> columns;
    QString failureLog; // console prefix of a failed load ("Erreur chargement infirmerie:")
    QString entityType; // the outbox entries of these rows ("⚠️" when refused)
};

// The "Synchro" column: "✅" synced, "⏳" waiting, "⚠️" refused by the service.
Column syncColumn(const QString& syncedText = QStringLiteral("✅"), const QString& waitingText = QStringLiteral("⏳"));

struct Spec
{
    QString route;
    QString icon;
    QString title;
    QString subtitle;
    QString submitLabel;
    QList<Field> fields;
    // Success messages are always green; other messages are green too unless this is set.
    bool errorsInRed = false;
    int messageDelayMs = 5000;
    // The form's own checks, after the required fields: the message, or none to save.
    std::function<std::optional<QString>(const Input&)> check = {};
    std::function<Write(const Input&)> build;
    std::function<QString(const Input&)> success;
    // The message of a failed local write; %1 is the database's message.
    QString failureText = QStringLiteral("Échec de l'enregistrement : %1");
    Recent recent;
};

// A message for the band: the text, its colour, and the delay after which it goes (0: stays).
struct Message
{
    QString text;
    Tone tone = Tone::Plain;
    int clearAfterMs = 0;
};

// The payload and row values of `label`s " *" removed: "Élève ausculté *" → "Élève ausculté".
QString plainLabel(const QString& label);
// n = the days from start to end, plus one, never below 0 (equal dates: 1); none while a date is missing.
std::optional<int> dayCount(const QString& start, const QString& end);
// "Durée de l'absence : 3 jours", or empty when the duration is not above 0.
QString durationText(const QString& start, const QString& end);
// "37,8" or "37.8" → 37.8; none for an empty or unreadable text.
std::optional<double> readDecimal(const QString& text);

} // namespace RecordForm

// A record form at work, without a window: loads its lists, holds the values, saves, resets.
class RecordFormModel final : public QObject
{
    Q_OBJECT
public:
    RecordFormModel(DbService& db, SyncService& sync, RecordForm::Spec spec, QString userId = {},
                    QObject* parent = nullptr);

    const RecordForm::Spec& spec() const { return m_spec; }

    // Reads every loaded list and the recent rows. A failure is written to the console and leaves
    // that list empty.
    void load();
    void reloadRecent();

    // The entries of a choice field (fixed or loaded), without its empty entry.
    ChoiceList choicesOf(const QString& key) const;
    QString emptyEntryOf(const QString& key) const;
    bool submitEnabled() const;

    QVariant value(const QString& key) const { return m_values.value(key); }
    QString text(const QString& key) const { return m_values.value(key).toString(); }
    const RecordForm::Values& values() const { return m_values; }
    void setValue(const QString& key, const QVariant& value);
    // "{n} / 10 min" for a field with a minimum length.
    QString counterText(const QString& key) const;
    QString noteText(const QString& key) const;
    // Earliest date a date field accepts ("" when any).
    QString minimumDate(const QString& key) const;

    // Runs the checks and, when they pass, writes the row and its entry. Returns the message shown.
    // A second call while a save runs, or within a double click's interval after a save, does nothing
    // (none): the second press of a double click must neither record again nor replace the message.
    std::optional<RecordForm::Message> submit();
    bool isSaving() const { return m_saving; }
    std::optional<RecordForm::Message> lastMessage() const { return m_lastMessage; }

    // The recent rows, each with `_synced`, `_refused` and the column texts under "c0", "c1"…
    const QList<QVariantMap>& recentRows() const { return m_recent; }
    QString recentCell(int row, int column) const;
    RecordForm::Tone recentTone(int row, int column) const;
    // Runs the action of a cell (see Column::act); none when the cell holds no action.
    std::optional<RecordForm::Message> runAction(int row, int column);

    // Resets every field to its preset (today and now read again).
    void resetAll();

Q_SIGNALS:
    void valuesChanged();      // a value changed (set, reset after a save)
    void choicesChanged();     // a loaded list was read again
    void recentChanged();      // the recent rows were read again
    void message(const RecordForm::Message& message);
    void savingChanged(bool saving);

private:
    QVariant presetOf(const RecordForm::Field& field) const;
    void loadChoices(const RecordForm::Field& field);
    void keepChoiceValid(const RecordForm::Field& field);
    RecordForm::Input input() const;
    const RecordForm::Field* field(const QString& key) const;
    RecordForm::Message show(QString text, RecordForm::Tone tone, int clearAfterMs);

    DbService& m_db;
    SyncService& m_sync;
    RecordForm::Spec m_spec;
    QString m_userId;
    RecordForm::Values m_values;
    QHash<QString, RecordForm::LoadedChoices> m_loaded;
    QList<QVariantMap> m_recent;
    bool m_saving = false;
    std::optional<RecordForm::Message> m_lastMessage;
    // When the last save was made, so that a double click records once.
    QDateTime m_lastSaveAt;
};
