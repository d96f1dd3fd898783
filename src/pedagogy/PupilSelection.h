#pragma once

#include "pedagogy/PedagogyStore.h"
#include "store/LocalChoices.h"

#include <QObject>

#include <optional>

class DbService;

// The class and pupil chosen on the report card, the certificate and the sign-in sheet: the first class
// on opening, its first pupil on a class change (none when the class is empty).
class PupilSelection final : public QObject
{
    Q_OBJECT
public:
    explicit PupilSelection(DbService& db, QObject* parent = nullptr);

    // Reads the classes and selects the first. False on a failure (logged; no class then).
    bool load();
    const QList<PedagogyStore::ClassInfo>& classes() const { return m_classes; }
    ChoiceList classChoices() const { return PedagogyStore::classChoices(m_classes); }
    QString classId() const { return m_classId; }
    std::optional<PedagogyStore::ClassInfo> currentClass() const;
    // Reads the class's pupils and selects the first. False on a failure (logged; no pupil then).
    bool setClass(const QString& classId);

    const QList<LocalChoices::Pupil>& pupils() const { return m_pupils; }
    ChoiceList pupilChoices() const;
    QString pupilId() const { return m_pupilId; }
    std::optional<LocalChoices::Pupil> currentPupil() const;
    void setPupil(const QString& pupilId);

Q_SIGNALS:
    void classesChanged();
    void pupilsChanged();
    void pupilChanged();

private:
    DbService& m_db;
    QList<PedagogyStore::ClassInfo> m_classes;
    QString m_classId;
    QList<LocalChoices::Pupil> m_pupils;
    QString m_pupilId;
};
