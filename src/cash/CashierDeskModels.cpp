/*
 * Turns the accounting service's JSON answers into what the cashier screens show. Free functions
 * map each ListKind to its title, subtitle, service path and rows, and turn API errors into
 * messages. CashierDeskList fetches one list: load enters the Loading state, sends a GET, then
 * stores the content or an error and signals changed. CashierDeskPayment holds a payment form. Its
 * submit validates the pupil id and the amount, then posts the payment with an idempotency key
 * kept while the form is unchanged. On success it clears the amount and the key.
 */
#include "cash/CashierDeskModels.h"

#include "ui/FigureSections.h"
#include "ui/Format.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

using Figures::fullNameCapitals;
using Figures::text;

namespace CashierDesk {

namespace {

QJsonValue dataOf(const QJsonValue& answer)
{
    // Unwraps a {"data": …} envelope; any other answer, an array included, is used as it is.
    if (answer.isObject() && answer.toObject().contains(QLatin1StringView("data")))
        return answer.toObject().value(QLatin1StringView("data"));
    return answer;
}

QString orDash(const QString& value)
{
    // A blank or whitespace-only value shows as a dash; any other value is shown trimmed.
    return value.trimmed().isEmpty() ? QStringLiteral("—") : value.trimmed();
}

} // namespace

QString statusLabel(const QString& code)
{
    if (code == QLatin1String("preinscrit"))
        return QStringLiteral("Préinscrit");
    if (code == QLatin1String("partiel"))
        return QStringLiteral("Inscrit partiellement");
    if (code == QLatin1String("total"))
        return QStringLiteral("Inscrit totalement");
    // An unknown status code is shown raw rather than hidden.
    return code;
}

ListContent content(ListKind kind, const QJsonValue& answer)
{
    const QJsonValue data = dataOf(answer);
    ListContent result;
    switch (kind) {
    case ListKind::Pending:
        result.emptyText = QStringLiteral("Aucun paiement en attente pour le moment.");
        // A non-array answer converts to an empty array and gives an empty list.
        for (const QJsonValue& value : data.toArray()) {
            const QJsonObject registration = value.toObject();
            const QJsonObject pupil = registration.value(QLatin1StringView("eleve")).toObject();
            Row row;
            row.title = fullNameCapitals(text(pupil, "prenom"), text(pupil, "nom"));
            row.subtitle = orDash(Figures::className(registration));
            const QString status = text(registration, "statut_inscription");
            row.badge = statusLabel(status);
            // Only a partial registration gets the highlighted badge.
            row.badgeHighlighted = status == QLatin1String("partiel");
            const QString id = text(registration, "id");
            const QString pupilId = text(pupil, "id");
            // The link is made only when both ids are present, and each is encoded as a path
            // segment.
            if (!id.isEmpty() && !pupilId.isEmpty())
                row.link = QStringLiteral("/caissiere/inscriptions/%1/eleve/%2")
                               .arg(Figures::encode(id), Figures::encode(pupilId));
            result.rows.append(row);
        }
        break;
    case ListKind::Debtors: {
        const QJsonObject object = data.toObject();
        result.emptyText = QStringLiteral("Aucun débiteur à signaler pour le moment.");
        for (const QJsonValue& value : Figures::list(object, "rows")) {
            const QJsonObject pupil = value.toObject();
            result.rows.append(Row{fullNameCapitals(text(pupil, "prenom"), text(pupil, "nom")),
                                   orDash(Figures::className(pupil)),
                                   Figures::francs(pupil.value(QLatin1StringView("reste"))),
                                   {},
                                   false,
                                   {}});
        }
        // The summary appears only with rows, so an empty list shows just its empty text.
        if (!result.rows.isEmpty())
            result.summary = QStringLiteral("Total restant dû : ") +
                             Figures::francs(object.value(QLatin1StringView("total_reste")));
        break;
    }
    case ListKind::WaveSlips: {
        const QJsonObject object = data.toObject();
        result.emptyText = QStringLiteral("Aucun bordereau de dépôt Wave pour le moment.");
        // Unlike the debtors list, this summary is set even when there are no slips.
        result.summary = QStringLiteral("Montant en attente de dépôt : ") +
                         Figures::francs(object.value(QLatin1StringView("montant_total")));
        for (const QJsonValue& value : Figures::list(object, "depots_recents")) {
            const QJsonObject slip = value.toObject();
            QString line = text(slip, "date_depot") + QStringLiteral(" · ") +
                           Figures::count(slip.value(QLatin1StringView("nombre_paiements"))) +
                           QStringLiteral(" paiement(s)");
            const QJsonValue validator = slip.value(QLatin1StringView("valide_par"));
            // The validator is appended only when it is an object, so a null validator leaves the
            // bare line.
            if (validator.isObject())
                line += QStringLiteral(" · validé par ") + text(validator.toObject(), "prenom") +
                        QLatin1Char(' ') + text(validator.toObject(), "nom");
            result.rows.append(Row{text(slip, "reference"), line,
                                   Figures::francs(slip.value(QLatin1StringView("montant_total"))), {}, false, {}});
        }
        break;
    }
    }
    return result;
}

QString loadFailure(ListKind kind, const ApiError& error)
{
    // A 403 gets a delegation message only for debtors and Wave slips; a 403 on the pending list
    // falls through to the service's message.
    if (error.kind == ApiError::Kind::Http && error.status == 403) {
        if (kind == ListKind::Debtors)
            return QStringLiteral("Délégation « recouvrement » requise pour cet écran — demandez-la à la direction.");
        if (kind == ListKind::WaveSlips)
            return QStringLiteral("Délégation « Wave » requise pour cet écran — demandez-la à la direction.");
    }
    // A failure outside HTTP, or an HTTP error with a blank message, gets the generic text.
    if (error.kind != ApiError::Kind::Http || error.message.trimmed().isEmpty())
        return QStringLiteral("Chargement impossible.");
    return error.message;
}

QString paymentFailure(const ApiError& error)
{
    if (error.kind != ApiError::Kind::Http || error.message.trimmed().isEmpty())
        return QStringLiteral("Impossible d'enregistrer le paiement.");
    return error.message;
}

QString title(ListKind kind)
{
    switch (kind) {
    case ListKind::Pending:
        return QStringLiteral("Paiements en attente");
    case ListKind::Debtors:
        return QStringLiteral("Débiteurs");
    case ListKind::WaveSlips:
        return QStringLiteral("Dépôts Wave");
    }
    return {};
}

QString subtitle(ListKind kind)
{
    switch (kind) {
    case ListKind::Pending:
        return QStringLiteral("Droits d'inscription");
    case ListKind::Debtors:
        return QStringLiteral("Absents avec reste à payer");
    case ListKind::WaveSlips:
        return QStringLiteral("Consultation des bordereaux — lecture seule");
    }
    return {};
}

QString path(ListKind kind)
{
    switch (kind) {
    case ListKind::Pending:
        return QStringLiteral("/comptable/inscriptions-a-encaisser");
    case ListKind::Debtors:
        return QStringLiteral("/comptable/absents-debiteurs");
    case ListKind::WaveSlips:
        return QStringLiteral("/comptable/finances/depots-wave");
    }
    return {};
}

QList<Choice> paymentModes()
{
    return {{QStringLiteral("especes"), QStringLiteral("Espèces")},
            {QStringLiteral("cheque"), QStringLiteral("Chèque")},
            {QStringLiteral("virement"), QStringLiteral("Virement")},
            {QStringLiteral("wave"), QStringLiteral("Wave")},
            {QStringLiteral("orange_money"), QStringLiteral("Orange Money")}};
}

QList<Choice> paymentTargets()
{
    return {{QStringLiteral("auto"), QStringLiteral("Automatique")},
            {QStringLiteral("inscription"), QStringLiteral("Droits d'inscription")},
            {QStringLiteral("scolarite"), QStringLiteral("Scolarité")}};
}

std::optional<qint64> pupilId(const QString& routeValue)
{
    // 1 to 15 digits, so toLongLong cannot overflow and the id stays exact as a JSON double, since
    // 999 999 999 999 999 is below 2^53. Leading zeros pass, so "007" gives 7, while signs, spaces
    // and empty text are rejected.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(routeValue).hasMatch())
        return std::nullopt;
    return routeValue.toLongLong();
}

std::expected<qint64, Amount::Problem> amountOf(const QString& text)
{
    return Amount::parse(text);
}

} // namespace CashierDesk

CashierDeskList::CashierDeskList(CashierDesk::ListKind kind, ApiClient& api, QObject* parent)
    : QObject(parent), m_kind(kind), m_api(api)
{
}

void CashierDeskList::load()
{
    m_state = State::Loading;
    m_error.clear();
    Q_EMIT changed();
    QCoro::connect(m_api.get(CashierDesk::path(m_kind)), this, [this](const ApiResult& answer) {
        if (answer) {
            m_content = CashierDesk::content(m_kind, *answer);
            m_state = State::Ready;
        } else {
            m_error = CashierDesk::loadFailure(m_kind, answer.error());
            m_state = State::Failed;
        }
        Q_EMIT changed();
    });
}

// The form starts on the first mode and the first target, "especes" and "auto".
CashierDeskPayment::CashierDeskPayment(ApiClient& api, QString pupil, QObject* parent)
    : QObject(parent), m_api(api), m_pupil(std::move(pupil)), m_mode(CashierDesk::paymentModes().first().code),
      m_target(CashierDesk::paymentTargets().first().code)
{
}

void CashierDeskPayment::setAmount(const QString& text)
{
    // Each setter emits changed only for a real change.
    if (text == m_amount)
        return;
    m_amount = text;
    Q_EMIT changed();
}

void CashierDeskPayment::setMode(const QString& code)
{
    if (code == m_mode)
        return;
    m_mode = code;
    Q_EMIT changed();
}

void CashierDeskPayment::setTarget(const QString& code)
{
    if (code == m_target)
        return;
    m_target = code;
    Q_EMIT changed();
}

QString CashierDeskPayment::fingerprint() const
{
    // The amount is trimmed, so " 5000" and "5000" give the same fingerprint, for example
    // "12|5000|especes|auto".
    return m_pupil + QLatin1Char('|') + m_amount.trimmed() + QLatin1Char('|') + m_mode + QLatin1Char('|') + m_target;
}

void CashierDeskPayment::submit()
{
    if (!canSubmit())
        return;
    m_error.clear();
    const auto pupil = CashierDesk::pupilId(m_pupil);
    const auto amount = CashierDesk::amountOf(m_amount);
    if (!pupil || !amount) {
        // The pupil is judged first: with a bad pupil id, its message wins even if the amount is
        // bad too.
        m_error = pupil ? Amount::briefProblemMessage(amount.error()) : invalidPupilText();
        Q_EMIT changed();
        return;
    }
    // Retrying an unchanged form after a failure reuses the key, so the service can recognise the
    // repeat; any change to pupil, amount, mode or target draws a new key.
    if (m_key.isEmpty() || m_keyFingerprint != fingerprint()) {
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_keyFingerprint = fingerprint();
    }
    // JSON numbers are doubles; the pupil id stays exact thanks to the 15-digit limit.
    const QJsonObject body{{QStringLiteral("eleve_id"), double(*pupil)},
                           {QStringLiteral("montant"), double(*amount)},
                           {QStringLiteral("mode"), m_mode},
                           {QStringLiteral("poste_cible"), m_target},
                           {QStringLiteral("idempotency_key"), m_key}};
    m_busy = true;
    Q_EMIT changed();
    QCoro::connect(m_api.post(QStringLiteral("/comptable/paiements"), body), this, [this](const ApiResult& answer) {
        // Busy is cleared before either branch. On failure the key and the amount are kept for a
        // retry with the same key.
        m_busy = false;
        if (answer) {
            m_success = successText();
            m_amount.clear();
            // The payment is made: the next one is another payment.
            m_key.clear();
            m_keyFingerprint.clear();
        } else {
            m_error = CashierDesk::paymentFailure(answer.error());
        }
        Q_EMIT changed();
    });
}
