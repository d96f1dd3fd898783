#pragma once

#include "sync/ApiClient.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// The school's expense claims ("/depenses"): read from the expenses snapshot, approved online one
// claim at a time.
namespace Expenses {

inline QString title()
{
    return QStringLiteral("Dépenses");
}
inline QString loadingText()
{
    return QStringLiteral("Chargement des dépenses…");
}
inline QString offlineNotice()
{
    return QStringLiteral("Consultation hors ligne. Approuver une dépense nécessite le réseau.");
}
inline QString emptyText()
{
    return QStringLiteral("Aucune dépense à afficher.");
}

struct Expense
{
    QString id; // empty: the service gave none, so the claim cannot be approved
    QString libelle;
    QString detail; // "Fournitures · soumise · 2026-12-03"
    QString amount; // formatFrancs
    bool submitted = false;

    bool approvable() const { return submitted && !id.isEmpty(); }
    bool operator==(const Expense&) const = default;
};

// The list under `depenses`, else `items`; a record there holding a list under `data` gives that
// list; anything else gives none.
QJsonArray listOf(const QJsonValue& payload);
QList<Expense> expenses(const QJsonValue& payload);
// "{n} à valider · 12 500 F ce mois": n is `soumises`, else the number of submitted claims listed.
QString summary(const QJsonValue& payload);

} // namespace Expenses

// The approvals in flight, by claim. One request per claim at a time; the others stay approvable.
class ExpenseApprovals final : public QObject
{
    Q_OBJECT
public:
    ExpenseApprovals(ApiClient& api, std::function<bool()> isOnline, QObject* parent = nullptr);

    // Offline: the refusal text, no request. A claim already being approved sends nothing more.
    void approve(const QString& id);
    bool isApproving(const QString& id) const { return m_running.contains(id); }
    // The last failure, for the alarm box above the list; cleared by the next approval.
    QString error() const { return m_error; }

    static QString offlineRefusal()
    {
        return QStringLiteral("La validation des dépenses nécessite une connexion Internet.");
    }
    static QString fallbackFailure() { return QStringLiteral("Échec de l’approbation."); }
    static QString path(const QString& id);

Q_SIGNALS:
    void changed();
    // A claim was approved: the list is to be loaded again.
    void approved(const QString& id);

private:
    ApiClient& m_api;
    std::function<bool()> m_isOnline;
    QSet<QString> m_running;
    QString m_error;
};
