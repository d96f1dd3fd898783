#pragma once

#include "enrolment/WizardDraft.h"
#include "store/DbService.h"
#include "ui/Choice.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class LinkOpener;
class SyncService;

// The family's pre-registration file: the draft's rules, the payload and the submission.
namespace Preinscription {
inline constexpr int stepCount = 7;
QString draftKey();    // "preinscription_wizard_v1"
QString followUpKey(); // "preinscription_suivi_v1"
QString entityType();  // "preinscription"
QString createAction(); // "CREATE_PREINSCRIPTION"
QString heading();     // "Préinscription famille"
// Step n (1..7): its path, its subtitle and its back link's text (none for step 1).
QString stepPath(int step);
QString stepSubtitle(int step);
QString backText(int step);
QString followUpPath(); // "/preinscriptions/suivi"
QString levelsHint();   // "Synchronisez pour charger les niveaux hors-ligne."
QString incompleteMessage(int step);

// The submission payload, every member present (nulls and fixed values included).
QJsonObject payloadOf(const QJsonObject& draft);
// The first step whose fields the draft lacks; none when the draft is complete.
std::optional<int> missingStep(const QJsonObject& draft);
// Digits, spaces, ".", "-", a leading "+"; at least 8 digits.
bool isValidPhone(const QString& phone);
// Clears both wizards' drafts and the follow-up record (sign-out, revocation, interface restart).
void clearRunState();
// The wizard's members stripped from a recorded payload: the family's password never stays on disk.
QJsonObject withoutPasswords(QJsonObject payload);
} // namespace Preinscription

struct StepOutcome
{
    bool accepted = false;
    QString error; // the step's message; empty with !accepted when the drafts row could not be written
};

struct SubmitOutcome
{
    enum class Kind { Busy, Refused, Incomplete, Sent, Queued };
    Kind kind = Kind::Refused;
    QString error;
    int step = 0;       // Incomplete: the step to go back to
    QString target;     // Sent / Queued: the follow-up address
};

// The model behind the seven steps: reads and merges the draft, writes the drafts row, the levels,
// the account check and the submission (online POST or outbox entry).
class PreinscriptionModel final : public QObject
{
    Q_OBJECT
public:
    using OnlineFlag = std::function<bool()>;
    // schoolId: the user's active school; 0 counts as none.
    PreinscriptionModel(DbService& db, SyncService& sync, ApiClient& api, OnlineFlag isOnline, qint64 schoolId,
                        QObject* parent = nullptr);

    QJsonObject draft() const { return m_draft.read(); }
    bool isOnline() const { return m_isOnline(); }

    StepOutcome saveIdentity(const QString& prenom, const QString& nom, const QDate& birthDate, const QString& lieu);
    StepOutcome saveOrigin(const QString& ecole, const QString& classe);
    StepOutcome saveLevel(const QString& niveauId);
    StepOutcome saveStatus(const QString& statut, bool sansMatricule, const QString& matricule);
    StepOutcome saveGuardian(const QString& nom, const QString& prenom, const QString& telephone,
                             const QString& telephoneEleve);
    StepOutcome saveComplements(const QString& extrait, bool etatFaite, const QString& reference);

    // Step 3: the local levels by label, else the service's list (not stored).
    QCoro::Task<void> loadLevels();
    const ChoiceList& levels() const { return m_levels; }

    // Step 7: whether a family account exists for the draft's guardian phone. An answer for an
    // earlier phone or connectivity is dropped; a failure keeps the new-account form.
    QCoro::Task<void> checkAccount();
    bool existingAccount() const { return m_existingAccount; }

    QCoro::Task<SubmitOutcome> submit(QString password, QString confirmation);
    bool isSending() const { return m_sending; }

Q_SIGNALS:
    void levelsChanged();
    void accountChanged(bool existing);
    void sendingChanged(bool sending);

private:
    StepOutcome accept(const QJsonObject& fields);
    void setSending(bool sending);

    DbService& m_db;
    SyncService& m_sync;
    ApiClient& m_api;
    OnlineFlag m_isOnline;
    qint64 m_schoolId = 0;
    WizardDraft m_draft;
    ChoiceList m_levels;
    bool m_existingAccount = false;
    int m_accountQuery = 0;
    bool m_sending = false;
};

// "/preinscriptions/suivi": the follow-up record and "Payer avec Wave".
class PreinscriptionFollowUp final : public QObject
{
    Q_OBJECT
public:
    using OnlineFlag = std::function<bool()>;
    PreinscriptionFollowUp(ApiClient& api, LinkOpener& links, OnlineFlag isOnline, bool pendingParam,
                           QObject* parent = nullptr);

    // No record and no pending=1: the view goes back to step 1.
    bool hasNothing() const { return m_record.isEmpty() && !m_pendingParam; }
    bool isQueued() const;
    const QJsonObject& record() const { return m_record; }
    QString fileNumber() const; // "—" when unknown
    // Lines of the fees card: label, "Inscription : 30 000 F", "Scolarité : …" (amounts not numbers dropped).
    QStringList feeLines() const;
    bool awaitsSchool() const; // school_relation "pending"
    bool showsWaveButton() const;
    bool isOnline() const { return m_isOnline(); }
    QString error() const { return m_error; }
    bool isMakingLink() const { return m_makingLink; }

    QCoro::Task<void> payWithWave();

Q_SIGNALS:
    void changed();

private:
    void openWave(const QString& address);
    void setError(const QString& text);

    ApiClient& m_api;
    LinkOpener& m_links;
    OnlineFlag m_isOnline;
    bool m_pendingParam = false;
    QJsonObject m_record;
    QString m_error;
    bool m_makingLink = false;
};
