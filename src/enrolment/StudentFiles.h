#pragma once

#include "store/DbService.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class SyncService;

// One pupil of the local table as the student files list shows it.
struct StudentEntry
{
    QString id;
    QString firstName;
    QString lastName;
    QString classId;
    QString classText; // the class's name, "Pré-inscrit (sans classe)", or "Classe #id"
    QString name() const { return lastName + QLatin1Char(' ') + firstName; }
};

// "/dossiers"' list: the pupils read once, in surname order, filtered in memory on each keystroke
// (surname or first names containing the text, case and accents ignored).
class StudentListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, ClassRole };
    explicit StudentListModel(QObject* parent = nullptr);

    static QString loadFailureLine() { return QStringLiteral("Erreur de chargement des étudiants via SQLite"); }
    // A read failure writes the console line and leaves the list empty.
    void load(DbService& db);
    void setPupils(QList<StudentEntry> pupils);
    void setFilter(const QString& text);
    const QString& filter() const { return m_filter; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const StudentEntry& entryAt(int row) const { return m_pupils.at(m_shown.at(row)); }
    // The row of a pupil among the shown ones; -1 when filtered out.
    int rowOf(const QString& id) const;
    int totalCount() const { return int(m_pupils.size()); }

private:
    // The name without accents and in lower case; null for a plain ASCII name (compared as it is).
    static QString foldedKey(const QString& name);
    bool matches(int index, const QString& key) const;
    void filterRows();

    QList<StudentEntry> m_pupils;
    QList<QString> m_lastKeys;  // folded surnames
    QList<QString> m_firstKeys; // folded first names
    QList<int> m_shown;
    QString m_filter;
};

// One relation of the 360° answer.
struct Relation
{
    QString id;
    QString type;
    QString label;
    QString phone;
    QString icon() const;
};

struct FileActionOutcome
{
    enum class Kind { Nothing, Refused, Blocked, Failed, Done };
    Kind kind = Kind::Nothing;
    QString message;
};

// The selected pupil's file: the 360° answer, the payment and the emergency-contact change.
class StudentFileModel final : public QObject
{
    Q_OBJECT
public:
    using OnlineFlag = std::function<bool()>;
    enum class RelationsState { Idle, Loading, Failed, Ready };
    StudentFileModel(DbService& db, SyncService& sync, ApiClient& api, OnlineFlag isOnline, QObject* parent = nullptr);

    static QString relationsFailure() { return QStringLiteral("Impossible de charger la vue 360."); }
    static QString amountQuestion() { return QStringLiteral("Montant à encaisser (FCFA) :"); }
    static QString phoneQuestion() { return QStringLiteral("Nouveau téléphone du contact d'urgence :"); }
    static QString invalidAmount() { return QStringLiteral("Montant invalide : saisissez un nombre entier de francs CFA."); }
    static QString invalidPhone() { return QStringLiteral("Numéro de téléphone invalide."); }
    // Whole francs from 1, groups separated by single spaces allowed ("15 000").
    static std::optional<qint64> parseAmount(const QString& text);

    // Selects a pupil and loads its 360° answer (an answer for an earlier selection is dropped).
    void select(const StudentEntry& pupil);
    const std::optional<StudentEntry>& pupil() const { return m_pupil; }
    bool isOnline() const { return m_isOnline(); }

    RelationsState relationsState() const { return m_state; }
    QString relationsError() const { return m_error; }
    const QList<Relation>& relations() const { return m_relations; }
    // The first "parent" relation's phone, else "—".
    QString parentPhone() const;

    // Cancelled (nullopt) or empty: nothing. Otherwise one payment on the next receipt of the book.
    QCoro::Task<FileActionOutcome> takePayment(std::optional<QString> answer);
    bool isPaying() const { return m_paying; }
    // Cancelled or empty: nothing. Otherwise one UPDATE_CONTACT entry, no local table changed.
    FileActionOutcome updateContact(const std::optional<QString>& answer);

Q_SIGNALS:
    void relationsChanged();

private:
    QCoro::Task<void> loadRelations(QString pupilId, int generation);

    DbService& m_db;
    SyncService& m_sync;
    ApiClient& m_api;
    OnlineFlag m_isOnline;
    std::optional<StudentEntry> m_pupil;
    int m_generation = 0;
    RelationsState m_state = RelationsState::Idle;
    QString m_error;
    QList<Relation> m_relations;
    bool m_paying = false;
};
