/*
 * Holds one roll-call sheet's state and applies marks before they are stored. load reads, in this
 * order, the class name, the period label on per-period sheets, the pupils and their current
 * marks, and stops at the first failure. mark updates the shown status and signals it before
 * writing. On a failed write it restores the previous status, then emits markChanged and
 * markFailed.
 */
#include "attendance/RollCallSheetModel.h"

#include "attendance/RollCall.h"
#include "ui/SummaryCounts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRollCall, "korvane.attendance")

RollCallSheetModel::RollCallSheetModel(DbService& db, SyncService& sync, QString classId, QString date,
                                       std::optional<QString> creneau, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_classId(std::move(classId)), m_date(std::move(date)),
      m_creneau(std::move(creneau)), m_className(QStringLiteral("Classe")), m_periodLabel(QStringLiteral("Créneau"))
{
}

bool RollCallSheetModel::load()
{
    // The message prefix tells a failed daily load apart from a failed per-period load in the log.
    const char* failure = isDaily() ? "Erreur chargement feuille:" : "Erreur chargement feuille créneau:";
    auto fail = [&](const DbError& error) {
        qCWarning(lcRollCall).noquote() << failure << error.message;
        return false;
    };
    auto name = LocalChoices::className(m_db, m_classId);
    if (!name)
        return fail(name.error());
    // A class missing locally is not an error; the "Classe" default is shown.
    m_className = name->value_or(QStringLiteral("Classe"));
    if (m_creneau) {
        auto label = RollCall::periodLabel(m_db, *m_creneau);
        if (!label)
            return fail(label.error());
        m_periodLabel = label->value_or(QStringLiteral("Créneau"));
    }
    auto pupils = LocalChoices::pupilsOfClass(m_db, m_classId);
    if (!pupils)
        return fail(pupils.error());
    m_pupils = std::move(*pupils);
    // This is the same period key that markPupil writes under, so a daily sheet reads back the
    // "journee" marks.
    auto marks = RollCall::marksOf(m_db, m_classId, m_date, m_creneau.value_or(RollCall::dailyPeriod()));
    if (!marks)
        return fail(marks.error());
    m_marks = std::move(*marks);
    return true;
}

QList<int> RollCallSheetModel::counts() const
{
    return SummaryCounts::tally(m_marks, RollCall::statusCodes());
}

bool RollCallSheetModel::mark(const QString& pupilId, const QString& status)
{
    // value() gives an empty string for a missing key, so an empty previous status means the pupil
    // was unmarked.
    const QString previous = m_marks.value(pupilId);
    m_marks.insert(pupilId, status);
    Q_EMIT markChanged(pupilId, status);
    auto written = RollCall::markPupil(m_db, m_sync, pupilId, status, m_classId, m_date, m_creneau);
    if (!written) {
        qCWarning(lcRollCall).noquote() << (isDaily() ? "Erreur sauvegarde appel:" : "Erreur sauvegarde appel créneau:")
                                        << written.error().message;
        // What is shown is what is stored: a mark that was not written does not look saved.
        if (previous.isEmpty())
            m_marks.remove(pupilId);
        else
            m_marks.insert(pupilId, previous);
        // Emitting the old status, which may be empty, lets the view reset the buttons and the
        // badge to how they were before.
        Q_EMIT markChanged(pupilId, previous);
        Q_EMIT markFailed(pupilId);
        return false;
    }
    return true;
}
