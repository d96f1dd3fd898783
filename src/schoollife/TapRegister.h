#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class SyncService;

// The tap registers: the canteen ("/cantine", who ate on a date) and the buses ("/transport", who
// boarded on a date and trip). One row per shown pupil tile; a tap flips the pupil's mark and records
// the flip as a new row and its outbox entry. A pupil's mark is the value of the latest row (insertion
// order) for the date (and trip); earlier rows stay. Thousands of pupils: the view draws the tiles.
class TapRegister final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Canteen, Bus };
    enum Role { IdRole = Qt::UserRole + 1, NameRole, CodeRole, MarkedRole };

    struct Pupil
    {
        QString id;
        QString first;
        QString last;
        QString name() const { return (last + QLatin1Char(' ') + first).toUpper(); } // "KONÉ AWA"
        QString code() const { return (QStringLiteral("MAT-") + id.left(6)).toUpper(); } // "MAT-P1A2B3"
    };

    TapRegister(Kind kind, DbService& db, SyncService& sync, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }

    // Canteen: the classes by name (the first is chosen by load()).
    const ChoiceList& classes() const { return m_classes; }
    // Reads the classes (canteen) and the pupils and marks of the chosen settings.
    void load();

    QString classId() const { return m_classId; }
    void setClassId(const QString& classId);
    QString date() const { return m_date; }
    void setDate(const QString& date);
    QString trip() const { return m_trip; } // "matin" / "soir"
    void setTrip(const QString& trip);
    // Written as typed, never selecting which rows count.
    QString menu() const { return m_menu; }
    void setMenu(const QString& menu) { m_menu = menu; }
    QString line() const { return m_line; }
    void setLine(const QString& line) { m_line = line; }
    QString stop() const { return m_stop; }
    void setStop(const QString& stop) { m_stop = stop; }
    // Buses: keeps the tiles whose last or first name contains the text, ignoring case.
    void setSearch(const QString& text);

    // Marked pupils of the date (and trip), of every class and whatever the search.
    int markedCount() const;
    QString counterText() const;
    bool isMarked(const QString& pupilId) const { return m_marks.marked(pupilId.toUtf8()); }

    // Flips the tile's pupil and records it. The message shown: "✅ …"/"⚪ …" on success, or the
    // failure ("Échec de l'enregistrement local : …"), the tile back to its mark.
    struct Outcome
    {
        bool saved = false;
        QString message;
    };
    std::optional<Outcome> tap(int row);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Built when asked (a tile drawn, a tap): the bus register reads 20 000 pupils and shows a few dozen.
    Pupil pupil(int row) const { return pupilAt(m_shown.at(row)); }

    static ChoiceList busLines();
    static ChoiceList trips();

Q_SIGNALS:
    void counterChanged();

private:
    void loadPupils();
    void loadMarks();
    void refilter();
    // Where one pupil's texts lie: the id, last and first names as SQLite gives them (UTF-8) end to end
    // in m_texts, and the names case-folded for the search in m_folded. No string per pupil.
    struct Entry
    {
        qsizetype textAt = 0;
        int idSize = 0;
        int lastSize = 0;
        int firstSize = 0;
        int foldedLast = 0;
        int foldedFirst = 0;
        qsizetype foldedAt = 0;
    };
    Pupil pupilAt(qsizetype index) const;
    QByteArrayView idBytes(const Entry& e) const { return QByteArrayView(m_texts).sliced(e.textAt, e.idSize); }
    bool markedRow(int row) const { return m_marks.marked(idBytes(m_entries.at(m_shown.at(row)))); }
    QStringView foldedLast(const Entry& e) const { return QStringView(m_folded).sliced(e.foldedAt, e.foldedLast); }
    QStringView foldedFirst(const Entry& e) const
    {
        return QStringView(m_folded).sliced(e.foldedAt + e.foldedLast, e.foldedFirst);
    }

    Kind m_kind;
    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_classes;
    QString m_classId;
    QString m_date;
    QString m_trip = QStringLiteral("matin");
    QString m_menu = QStringLiteral("Riz au gras + Poulet braisé + Fruit");
    QString m_line;
    QString m_stop = QStringLiteral("Arrêt Principal");
    QString m_search;
    bool m_loaded = false;
    std::vector<Entry> m_entries;
    QByteArray m_texts;
    QString m_folded;
    QList<int> m_shown;
    // Every pupil's mark of the date (and trip), keyed by the id's UTF-8 bytes: a busy day is tens of
    // thousands of rows, read straight from the statement without a string or a node per row.
    class MarkTable
    {
    public:
        void clear();
        void set(QByteArrayView id, bool marked);
        bool marked(QByteArrayView id) const;
        int markedCount() const { return m_marked; }

    private:
        // Eight bytes a slot, so that the table stays in the processor's cache while SQLite streams the
        // day's rows through it: where the id lies in m_bytes (its length first), and a tag: 0 for a
        // free slot, else the hash's upper bits, the mark (bit 1) and bit 0 set.
        struct Slot
        {
            quint32 offset = 0;
            quint32 tag = 0;
        };
        static quint32 tagOf(quint32 hash) { return (hash & ~quint32(3)) | 1; }
        // Room for a school's day from the start (512 KB): growing rehashes every id at random places,
        // which cost as much as filling the table.
        static constexpr size_t kInitialSlots = size_t(1) << 16;
        qsizetype find(QByteArrayView id, quint32 hash) const;
        void grow();
        QByteArray m_bytes;
        std::vector<Slot> m_slots;
        qsizetype m_used = 0;
        int m_marked = 0;
    };
    MarkTable m_marks;
};
