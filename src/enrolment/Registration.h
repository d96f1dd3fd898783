#pragma once

#include "enrolment/WizardDraft.h"
#include "store/DbService.h"
#include "ui/Choice.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ApiClient;
class SyncService;

// The registration wizard of "/inscriptions…": a pupil registered on this machine, network or not.
namespace Registration {
inline constexpr int stepCount = 3;
QString draftKey();     // "inscription_wizard_v1"
QString heading(int step);
QString stepSubtitle(int step);
QString stepPath(int step);
QString entityType();   // "student"
QString createAction(); // "CREATE_STUDENT"
QString saveFailure();  // "Erreur lors de l'enregistrement local."
QString noClassLabel(); // "— Aucune classe —"
QString despsRequired(); // "Matricule DESPS obligatoire pour un élève affecté."
// Whether steps 2 and 3 may open: the run's draft holds both names.
bool hasNames(const QJsonObject& draft);
bool currentDraftHasNames();
// The outbox payload: the draft's fields, none added.
QJsonObject payloadOf(const QJsonObject& draft);
// The class as the views show it: its name, "Pré-inscrit (sans classe)" without one, "Classe #id"
// when the class is not known locally.
QString classText(DbService& db, const QString& classId);
QString successMessage(const QJsonObject& draft);
inline constexpr int successSeconds = 6;
} // namespace Registration

struct RegistrationStepOutcome
{
    bool accepted = false;
    QString error;
};

struct RegistrationSaveOutcome
{
    bool saved = false;
    QString message; // the success text, or the failure text
    QString pupilId;
};

// The three steps' rules, the classes of step 2 and the local save.
class RegistrationModel final : public QObject
{
    Q_OBJECT
public:
    RegistrationModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    QJsonObject draft() const { return m_draft.read(); }

    RegistrationStepOutcome saveIdentity(const QString& firstName, const QString& lastName, const QDate& birthDate,
                                         const QString& statut);
    // classId empty: no class.
    RegistrationStepOutcome saveClassAndContact(const QString& classId, const QString& phone, const QString& desps);

    // Step 2's classes, by name; a read failure leaves the list empty.
    void loadClasses();
    const ChoiceList& classes() const { return m_classes; }

    // Step 3: the pupil row and its outbox entry, together. The summary keeps what was saved.
    RegistrationSaveOutcome save();
    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }
    // The record the summary shows: the draft, or once saved the draft as it was saved.
    QJsonObject summaryRecord() const { return m_saved ? m_savedDraft : m_draft.read(); }
    // Step 3's lines, label then value.
    QList<std::pair<QString, QString>> summary() const;

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    DbService& m_db;
    SyncService& m_sync;
    WizardDraft m_draft;
    ChoiceList m_classes;
    bool m_saving = false;
    bool m_saved = false;
    QJsonObject m_savedDraft;
};

// A registration awaiting its class (the head's list).
struct PendingRegistration
{
    QString id;
    QString firstName;
    QString lastName;
    QString proposedClass;
    QString pupilText() const { return firstName + QLatin1Char(' ') + lastName.toUpper(); }
};

struct AvailableClass
{
    qint64 id = 0;
    QString name;
    QString label; // "name — effectif/capacite"
};

// "/director/classes-a-confirmer" and "/director/classes-a-confirmer/:id": service data only.
// An answer that arrives after the model is gone is dropped.
class ClassConfirmationModel final : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Failed, Ready };
    // registrationId empty: the list of registrations.
    ClassConfirmationModel(ApiClient& api, QString registrationId, QObject* parent = nullptr);

    static QString classLabel(const QJsonObject& entry);

    QCoro::Task<void> load();
    State state() const { return m_state; }
    QString error() const { return m_error; }
    const QList<PendingRegistration>& registrations() const { return m_registrations; }
    const QList<AvailableClass>& classes() const { return m_classes; }

    bool isSending() const { return m_sending; }
    // True when the service confirmed; false with error() set otherwise (or when nothing was chosen).
    QCoro::Task<bool> confirm(qint64 classId);

Q_SIGNALS:
    void changed();

private:
    ApiClient& m_api;
    QString m_id;
    State m_state = State::Loading;
    QString m_error;
    QList<PendingRegistration> m_registrations;
    QList<AvailableClass> m_classes;
    bool m_sending = false;
};
