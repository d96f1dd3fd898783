#pragma once

#include "workspace/assistant/AssistantModel.h"

#include <QFrame>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The assistant's chat panel: full height at the right edge of its parent, above the workspace.
// The workspace opens it (setOpen) and closes it on closeRequested; the conversation outlives it.
class AssistantPanel final : public QFrame
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;

    AssistantPanel(AssistantModel& model, QWidget* parent = nullptr);

    AssistantModel& model() const { return m_model; }
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // The bubbles shown, top to bottom (tests and the tour).
    int bubbleCount() const;

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addBubble(const AssistantModel::Message& message);
    // Rebuilds the bubbles from the model (at creation and when the conversation is cleared).
    void showConversation();
    void showWaiting(bool waiting);
    void updateSendButton();
    void send();
    void scrollToEnd();
    void place();

    AssistantModel& m_model;
    bool m_open = false;
    QScrollArea* m_scroll;
    QWidget* m_conversation;
    QVBoxLayout* m_bubbles;
    QFrame* m_waitingBubble;
    QList<QLabel*> m_dots;
    QTimer m_bounce;
    int m_bounceStep = 0;
    QLineEdit* m_input;
    QPushButton* m_sendButton;
};
