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

    // The program's one conversation (created on first use, with the service client it will keep).
    static AssistantModel& conversation(ApiClient& api);

    const QList<Message>& messages() const { return m_messages; }
    bool isWaiting() const { return m_waiting; }
    // False when the text is blank after trimming or an answer is awaited; the text is sent as typed.
    bool send(const QString& text);
    static bool canSend(const QString& text, bool waiting) { return !waiting && !text.trimmed().isEmpty(); }

    static QString greeting()
    {
        return QStringLiteral("Bonjour ! Je suis votre Copilote Orsel. Je peux analyser les dossiers, vérifier la "
                              "comptabilité ou vous guider.");
    }

Q_SIGNALS:
    void messageAdded(const AssistantModel::Message& message);
    void waitingChanged(bool waiting);

private:
    void append(Message message);
    void setWaiting(bool waiting);

    ApiClient& m_api;
    QList<Message> m_messages;
    bool m_waiting = false;
};
