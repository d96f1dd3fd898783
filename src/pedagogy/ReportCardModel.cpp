#include "pedagogy/ReportCardModel.h"

#include "host/platform/Clock.h"

using namespace Qt::StringLiterals;

ReportCardModel::ReportCardModel(DbService& db, QObject* parent) : QObject(parent), m_db(db), m_selection(db)
{
    connect(&m_selection, &PupilSelection::pupilChanged, this, &ReportCardModel::reload);
}

void ReportCardModel::load()
{
    m_selection.load();
}

void ReportCardModel::setTerm(Pedagogy::Term term)
{
    m_term = term;
    reload();
}

void ReportCardModel::reload()
{
    m_document.reset();
    m_error.clear();
    const auto pupil = m_selection.currentPupil();
    const auto cls = m_selection.currentClass();
    if (pupil && cls) {
        const QDate today = Clock::nowUtc().date();
        auto marks = ReportCards::termMarks(m_db, pupil->id, cls->schoolYear, m_term, today);
        if (!marks) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement notes bulletin:" << marks.error().message;
            m_error = u"Impossible de lire les notes de l'élève : %1"_s.arg(marks.error().message);
        } else {
            ReportCardDocument doc;
            doc.authorityLines = {u"République de Côte d'Ivoire"_s.toUpper(),
                                  u"Ministère de l'Éducation Nationale et de l'Alphabétisation"_s.toUpper(),
                                  u"Korvane — Collège & Lycée"_s.toUpper()};
            doc.badge = u"BULLETIN DE NOTES DU "_s + Pedagogy::termOrdinal(m_term) + u" TRIMESTRE"_s;
            doc.yearLine = u"Année Scolaire : "_s + Pedagogy::schoolYearOr(cls->schoolYear, today);
            doc.identity = {{u"Nom & Prénoms :"_s, (pupil->lastName + u' ' + pupil->firstName).toUpper()},
                            {u"Classe :"_s, cls->name},
                            {u"Matricule National / Local :"_s, Pedagogy::schoolNumber(pupil->id, 8)}};
            doc.card = ReportCard::compute(*marks);
            doc.summaryLines = {u"Total des coefficients : "_s + QString::number(doc.card.totalCoefficients),
                                u"Total des points obtenus : "_s + Pedagogy::twoDecimals(doc.card.totalPoints),
                                u"Moyenne Générale : "_s + doc.card.averageText() + u" / 20"_s};
            doc.signatureBoxes = {u"Le Professeur Principal :"_s, u"Visa des Parents :"_s,
                                  u"Le Chef d'Établissement :"_s};
            m_document = std::move(doc);
        }
    }
    Q_EMIT documentChanged();
}
