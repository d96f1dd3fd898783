#include "workspace/Router.h"

namespace {
QStringList segmentsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

const QStringList& guardedPatterns()
{
    static const QStringList patterns{
        QStringLiteral("/emploi-du-temps/seance/nouvelle"), QStringLiteral("/emploi-du-temps/seance/:id"),
        QStringLiteral("/emploi-du-temps/creneaux"),        QStringLiteral("/emploi-du-temps/salles"),
        QStringLiteral("/emploi-du-temps/plages")};
    return patterns;
}
} // namespace

Router::Router(std::function<bool()> mayEdit, QObject* parent) : QObject(parent), m_mayEdit(std::move(mayEdit))
{
}

QString Router::pathOf(const QString& target)
{
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    QString path = mark < 0 ? target : target.left(mark);
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

QUrlQuery Router::queryOf(const QString& target)
{
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return {};
    QString query = target.mid(mark + 1);
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);
    return QUrlQuery(query);
}

QString Router::currentPath() const
{
    return pathOf(current());
}

QUrlQuery Router::currentQuery() const
{
    return queryOf(current());
}

void Router::navigate(const QString& target, bool replace)
{
    QString next = target.isEmpty() ? homePath() : target;
    if (!next.startsWith(QLatin1Char('/')))
        next.prepend(QLatin1Char('/'));
    // A refused user never keeps the guarded path in the history: it is replaced by the grid.
    if (isGuarded(pathOf(next)) && !(m_mayEdit && m_mayEdit()))
        next = guardFallback();
    if (replace) {
        m_history[m_index] = next;
    } else {
        m_history.erase(m_history.begin() + m_index + 1, m_history.end());
        m_history.append(next);
        ++m_index;
    }
    Q_EMIT currentChanged(next);
}

bool Router::back()
{
    if (m_index == 0)
        return false;
    --m_index;
    Q_EMIT currentChanged(current());
    return true;
}

bool Router::isGuarded(const QString& path)
{
    for (const QString& pattern : guardedPatterns())
        if (match(pattern, path))
            return true;
    return false;
}

std::optional<PortalPlacement> Router::portalPlacement(const QString& path, const QUrlQuery& query)
{
    if (path == QLatin1String("/agence-ia"))
        return PortalPlacement{QStringLiteral("/marketing/agent/community-manager")};
    if (path == QLatin1String("/portefeuille"))
        return PortalPlacement{QStringLiteral("/marketing/organizations")};
    if (path == QLatin1String("/page-web")) {
        if (!query.hasQueryItem(QStringLiteral("path")))
            return PortalPlacement{std::nullopt};
        return PortalPlacement{query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded)};
    }
    return std::nullopt;
}

std::optional<QHash<QString, QString>> Router::match(const QString& pattern, const QString& path)
{
    const QStringList want = segmentsOf(pattern);
    const QStringList have = segmentsOf(path);
    if (want.size() != have.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (int i = 0; i < want.size(); ++i) {
        if (want.at(i).startsWith(QLatin1Char(':')))
            params.insert(want.at(i).mid(1), have.at(i));
        else if (want.at(i) != have.at(i))
            return std::nullopt;
    }
    return params;
}

QStringList Router::routeTable()
{
    return {
        QStringLiteral("/"),
        QStringLiteral("/sync-status"),
        QStringLiteral("/profil"), QStringLiteral("/parametres"),
        QStringLiteral("/pilotage"), QStringLiteral("/strategie"), QStringLiteral("/suivi-pedagogique"),
        QStringLiteral("/preinscriptions"), QStringLiteral("/preinscriptions/origine"),
        QStringLiteral("/preinscriptions/niveau"), QStringLiteral("/preinscriptions/statut"),
        QStringLiteral("/preinscriptions/tuteur"), QStringLiteral("/preinscriptions/complements"),
        QStringLiteral("/preinscriptions/acces"), QStringLiteral("/preinscriptions/suivi"),
        QStringLiteral("/inscriptions"), QStringLiteral("/inscriptions/classe"),
        QStringLiteral("/inscriptions/confirmation"), QStringLiteral("/director/classes-a-confirmer"),
        QStringLiteral("/director/classes-a-confirmer/:id"),
        QStringLiteral("/dossiers"),
        QStringLiteral("/educateur/rentree"), QStringLiteral("/educateur/rentree/nouveau"),
        QStringLiteral("/educateur/rentree/:id"),
        QStringLiteral("/finances"),
        QStringLiteral("/caissiere"), QStringLiteral("/caissiere/inscriptions"),
        QStringLiteral("/caissiere/inscriptions/:id/eleve/:eleveId"), QStringLiteral("/caissiere/debiteurs"),
        QStringLiteral("/caissiere/depots-wave"),
        QStringLiteral("/journal-caisse"), QStringLiteral("/mouvements-caisse"), QStringLiteral("/cloture-caisse"),
        QStringLiteral("/tresorerie-locale"),
        QStringLiteral("/debiteurs"), QStringLiteral("/echeanciers"), QStringLiteral("/releves-compte"),
        QStringLiteral("/trop-percus"),
        QStringLiteral("/depenses"), QStringLiteral("/depots-wave"), QStringLiteral("/duplicatas"),
        QStringLiteral("/grand-livre"),
        QStringLiteral("/appel"), QStringLiteral("/appel/feuille"), QStringLiteral("/appel-creneau"),
        QStringLiteral("/appel-creneau/liste"), QStringLiteral("/appel-creneau/feuille"),
        QStringLiteral("/emploi-du-temps"), QStringLiteral("/emploi-du-temps/grille"),
        QStringLiteral("/emploi-du-temps/seance/nouvelle"), QStringLiteral("/emploi-du-temps/seance/:id"),
        QStringLiteral("/emploi-du-temps/creneaux"), QStringLiteral("/emploi-du-temps/salles"),
        QStringLiteral("/emploi-du-temps/plages"),
        QStringLiteral("/pointage"),
        QStringLiteral("/justifications"), QStringLiteral("/billets-reprise"),
        QStringLiteral("/infirmerie"), QStringLiteral("/internat"), QStringLiteral("/sorties-anticipees"),
        QStringLiteral("/signalement"), QStringLiteral("/conges"), QStringLiteral("/demandes-raf"),
        QStringLiteral("/agenda"), QStringLiteral("/annonces"), QStringLiteral("/suppleances"),
        QStringLiteral("/gouvernance"), QStringLiteral("/annuaire"), QStringLiteral("/cartes-scolaires"),
        QStringLiteral("/cantine"), QStringLiteral("/transport"), QStringLiteral("/bibliotheque"),
        QStringLiteral("/fournitures"),
        QStringLiteral("/pedagogie"), QStringLiteral("/examens"), QStringLiteral("/bulletins"),
        QStringLiteral("/certificats"),
        QStringLiteral("/conseils-classe"), QStringLiteral("/cahier-texte"), QStringLiteral("/plan-classe"),
        QStringLiteral("/emargement"), QStringLiteral("/fiche-classe"),
        QStringLiteral("/agence-ia"), QStringLiteral("/portefeuille"), QStringLiteral("/page-web"),
    };
}
