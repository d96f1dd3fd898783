#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ApiClient;

// The assistant's conversation, kept for the whole run of the program: each question is sent on
// its own to the service, whose answer (and the sources it cites) is appended.
class AssistantModel final : public QObject
{
    Q_OBJECT
public:
    struct Citation
    {
        QString id;
        QString provider;
        QString description;
    };
    struct Message
    {
        QString id;
        QString role; // "user" or "assistant"
        QString content;
        QList<Citation> citations;
    };

    explicit AssistantModel(ApiClient& api, QObject* parent = nullptr);

    // The program's one conversation, held by the service client (created on first use).
    static AssistantModel& conversation(ApiClient& api);

    const QList<Message>& messages() const { return m_messages; }
    bool isWaiting() const { return m_waiting; }
    // False when the text is blank after trimming or an answer is awaited; the text is sent as typed.
    bool send(const QString& text);
    static bool canSend(const QString& text, bool waiting) { return !waiting && !text.trimmed().isEmpty(); }
    // Back to the greeting alone, when the user who held the conversation signs out: its answers came
    // from the service under that user's rights. An answer still awaited is dropped when it arrives.
    void clear();

    static QString greeting()
    {
        return QStringLiteral("Bonjour ! Je suis votre Copilote Orsel. Je peux analyser les dossiers, vérifier la "
                              "comptabilité ou vous guider.");
    }

Q_SIGNALS:
    void messageAdded(const AssistantModel::Message& message);
    void cleared();
    void waitingChanged(bool waiting);

private:
    void append(Message message);
    void setWaiting(bool waiting);

    ApiClient& m_api;
    QList<Message> m_messages;
    bool m_waiting = false;
    int m_generation = 0; // bumped by clear(): answers to older questions are dropped
};
