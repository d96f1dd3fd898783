/*
 * Turns an expenses snapshot payload into display rows and a summary line, and sends approval
 * requests for single claims. listOf finds the claim array in any of the accepted payload shapes,
 * and both expenses and summary read through it, so summary's fallback count matches the listed
 * rows. ExpenseApprovals keeps the ids with a request in flight and the last error text, and emits
 * changed after each state change so a view can redraw.
 */
#include "cash/ExpensesModel.h"

#include "ui/FigureSections.h"
#include "ui/Format.h"

#include <QJsonObject>

namespace Expenses {

QJsonArray listOf(const QJsonValue& payload)
{
    const QJsonObject data = payload.toObject();
    QJsonValue value = data.value(QLatin1StringView("depenses"));
    // A key that is present but null counts as absent, so {"depenses": null, "items": [...]} still
    // yields the items list.
    if (value.isUndefined() || value.isNull())
        value = data.value(QLatin1StringView("items"));
    if (value.isArray())
        return value.toArray();
    if (value.isObject()) {
        const QJsonValue inner = value.toObject().value(QLatin1StringView("data"));
        if (inner.isArray())
            return inner.toArray();
    }
    return {};
}

QList<Expense> expenses(const QJsonValue& payload)
{
    QList<Expense> result;
    for (const QJsonValue& value : listOf(payload)) {
        const QJsonObject row = value.toObject();
        Expense expense;
        expense.id = Figures::text(row, "id");
        expense.libelle = Figures::text(row, "libelle");
        const QString status = Figures::text(row, "statut");
        const QString category = Figures::text(Figures::object(row, "categorie"), "nom");
        // A claim with no category name and status "soumise" gets "Sans catégorie · soumise", then
        // " · " and its date when one is given.
        expense.detail =
            (category.isEmpty() ? QStringLiteral("Sans catégorie") : category) + QStringLiteral(" · ") + status;
        const QString date = Figures::text(row, "date_depense");
        if (!date.isEmpty())
            expense.detail += QStringLiteral(" · ") + date;
        expense.amount = Figures::francs(row.value(QLatin1StringView("montant")));
        // Only this exact status counts as submitted; approvable() also needs a non-empty id.
        expense.submitted = status == QLatin1String("soumise");
        result.append(expense);
    }
    return result;
}

QString summary(const QJsonValue& payload)
{
    const QJsonObject data = payload.toObject();
    QString count;
    // When Figures::number gives a value for `soumises`, it is shown even if it differs from the
    // listed rows.
    if (const auto pending = Figures::number(data.value(QLatin1StringView("soumises"))))
        count = Figures::decimal(*pending);
    else {
        int n = 0;
        for (const Expense& expense : expenses(payload))
            n += expense.submitted ? 1 : 0;
        count = QString::number(n);
    }
    return count + QStringLiteral(" à valider · ") + Figures::francs(data.value(QLatin1StringView("total_mois"))) +
           QStringLiteral(" ce mois");
}

} // namespace Expenses

ExpenseApprovals::ExpenseApprovals(ApiClient& api, std::function<bool()> isOnline, QObject* parent)
    : QObject(parent), m_api(api), m_isOnline(std::move(isOnline))
{
}

QString ExpenseApprovals::path(const QString& id)
{
    return QStringLiteral("/comptable/depenses/") + ApiClient::pathSegment(id) + QStringLiteral("/approuver");
}

void ExpenseApprovals::approve(const QString& id)
{
    if (id.isEmpty() || m_running.contains(id))
        return;
    m_error.clear();
    // An unset online check counts as online. Offline, only the refusal text is set, with no
    // request and no entry in the running set.
    if (m_isOnline && !m_isOnline()) {
        m_error = offlineRefusal();
        Q_EMIT changed();
        return;
    }
    // The id is marked running and changed is emitted before the request, so the view can disable
    // that claim's button at once.
    m_running.insert(id);
    Q_EMIT changed();
    // The id leaves the running set whatever the answer. changed comes before approved, so the
    // view redraws before the reload starts.
    QCoro::connect(m_api.post(path(id), QJsonObject{}), this, [this, id](const ApiResult& answer) {
        m_running.remove(id);
        if (!answer)
            m_error = answer.error().message.isEmpty() ? fallbackFailure() : answer.error().message;
        Q_EMIT changed();
        if (answer)
            Q_EMIT approved(id);
    });
}
