/*
 * Keeps the class list and the chosen class's pupils for pages that pick one pupil. load reads the
 * classes and selects the first class. setClass reloads the pupils and then selects the first
 * pupil, so every change of class resets the pupil. Listeners receive classesChanged,
 * pupilsChanged and pupilChanged in that order.
 */
#include "pedagogy/PupilSelection.h"

#include "pedagogy/Pedagogy.h"

using namespace Qt::StringLiterals;

PupilSelection::PupilSelection(DbService& db, QObject* parent) : QObject(parent), m_db(db) {}

bool PupilSelection::load()
{
    auto classes = PedagogyStore::classes(m_db);
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    m_classes = classes.value_or(QList<PedagogyStore::ClassInfo>{});
    Q_EMIT classesChanged();
    // With no classes, the empty id clears the pupils. The result is true only when both the class
    // read and the pupil read succeeded.
    const bool pupilsRead = setClass(m_classes.isEmpty() ? QString() : m_classes.first().id);
    return classes.has_value() && pupilsRead;
}

std::optional<PedagogyStore::ClassInfo> PupilSelection::currentClass() const
{
    return PedagogyStore::findClass(m_classes, m_classId);
}

bool PupilSelection::setClass(const QString& classId)
{
    m_classId = classId;
    bool ok = true;
    m_pupils.clear();
    // An empty id skips the query and leaves no pupils; a failed read also leaves the list empty
    // and is only logged.
    if (!classId.isEmpty()) {
        auto pupils = LocalChoices::pupilsOfClass(m_db, classId);
        if (!pupils) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement élèves:" << pupils.error().message;
            ok = false;
        } else {
            m_pupils = *pupils;
        }
    }
    // Emitted on every call, even when the list is unchanged.
    Q_EMIT pupilsChanged();
    setPupil(m_pupils.isEmpty() ? QString() : m_pupils.first().id);
    return ok;
}

ChoiceList PupilSelection::pupilChoices() const
{
    ChoiceList choices;
    choices.reserve(m_pupils.size());
    for (const LocalChoices::Pupil& pupil : m_pupils)
        choices.append({pupil.id, pupil.lastName + u", "_s + pupil.firstName});
    return choices;
}

std::optional<LocalChoices::Pupil> PupilSelection::currentPupil() const
{
    for (const LocalChoices::Pupil& pupil : m_pupils) {
        if (pupil.id == m_pupilId)
            return pupil;
    }
    return std::nullopt;
}

void PupilSelection::setPupil(const QString& pupilId)
{
    // The id is not checked against m_pupils; an unknown id makes currentPupil return none.
    m_pupilId = pupilId;
    Q_EMIT pupilChanged();
}
