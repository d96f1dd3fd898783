/*
 * Holds the assistant conversation and sends each question to the service's chat endpoint through
 * ApiClient::post, appending the answer when its result arrives. m_waiting allows one question in
 * flight: canSend refuses while an answer is awaited. m_generation tags each request, so that
 * clear() makes answers still on their way be dropped. The signals messageAdded, waitingChanged
 * and cleared let a panel mirror the list without polling it.
 */
#include "workspace/assistant/AssistantModel.h"

#include "host/platform/Clock.h"
#include "sync/ApiClient.h"

#include <QJsonArray>
#include <QJsonObject>

AssistantModel::AssistantModel(ApiClient& api, QObject* parent) : QObject(parent), m_api(api)
{
    // The conversation always starts with the greeting under the id "1".
    m_messages.append({QStringLiteral("1"), QStringLiteral("assistant"), greeting(), {}});
}

void AssistantModel::clear()
{
    // The generation is bumped first so any pending callback compares unequal; waiting is reset
    // after cleared, so a panel rebuilds its bubbles and then hides its waiting dots and
    // re-enables sending.
    ++m_generation;
    m_messages = {{QStringLiteral("1"), QStringLiteral("assistant"), greeting(), {}}};
    Q_EMIT cleared();
    setWaiting(false);
}

AssistantModel& AssistantModel::conversation(ApiClient& api)
{
    // Owned by the service client, which lives as long as the program: the conversation ends with
    // it and never outlives the client it sends through.
    if (auto* existing = api.findChild<AssistantModel*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new AssistantModel(api, &api);
}

bool AssistantModel::send(const QString& text)
{
    if (!canSend(text, m_waiting))
        return false;
    // The question's id is the current time in milliseconds as text; a second question cannot
    // follow within the same answer cycle because waiting blocks it.
    const qint64 now = Clock::nowUtc().toMSecsSinceEpoch();
    append({QString::number(now), QStringLiteral("user"), text, {}});
    setWaiting(true);
    // The callback captures the generation current at sending time, compared when the result comes
    // back.
    QCoro::connect(m_api.post(QStringLiteral("/assistant/chat"), QJsonObject{{"message", text}}), this,
                   [this, generation = m_generation](const ApiResult& result) {
                       if (generation != m_generation)
                           return;
                       const qint64 answeredAt = Clock::nowUtc().toMSecsSinceEpoch();
                       // The fallback id is the answer time plus 1 ms, so it differs from the
                       // question's id even when both fall in the same millisecond; a request_id
                       // from the service replaces it.
                       Message reply{QString::number(answeredAt + 1), QStringLiteral("assistant"), {}, {}};
                       // On failure the service's error message is shown, or a fixed sentence when
                       // it is empty.
                       if (!result) {
                           reply.content =
                               QStringLiteral("Erreur : ") + (result.error().message.isEmpty()
                                                                  ? QStringLiteral("Impossible de joindre le serveur.")
                                                                  : result.error().message);
                       } else {
                           const QJsonObject answer = result->toObject();
                           // Read through QVariant so a numeric id also becomes text, e.g. 42
                           // gives "42".
                           const QString requestId = answer.value(QLatin1String("request_id")).toVariant().toString();
                           if (!requestId.isEmpty())
                               reply.id = requestId;
                           // The text comes from "answer", else from "message", else a fixed
                           // sentence, so the reply is never blank.
                           reply.content = answer.value(QLatin1String("answer")).toString();
                           if (reply.content.isEmpty())
                               reply.content = answer.value(QLatin1String("message")).toString();
                           if (reply.content.isEmpty())
                               reply.content = QStringLiteral("Je n'ai pas pu générer de réponse.");
                           // A missing citations field gives an empty array and no citations;
                           // entries that are not objects give empty fields.
                           for (const QJsonValue& value : answer.value(QLatin1String("citations")).toArray()) {
                               const QJsonObject citation = value.toObject();
                               reply.citations.append({citation.value(QLatin1String("id")).toVariant().toString(),
                                                       citation.value(QLatin1String("provider")).toString(),
                                                       citation.value(QLatin1String("description")).toString()});
                           }
                       }
                       append(reply);
                       // The reply is appended before waiting ends, so its bubble appears before
                       // the waiting bubble is hidden.
                       setWaiting(false);
                   });
    return true;
}

void AssistantModel::append(Message message)
{
    // The signal carries the stored copy, the last element of the list.
    m_messages.append(message);
    Q_EMIT messageAdded(m_messages.constLast());
}

void AssistantModel::setWaiting(bool waiting)
{
    // No signal when nothing changes, so clear() while idle emits no waitingChanged.
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged(waiting);
}
