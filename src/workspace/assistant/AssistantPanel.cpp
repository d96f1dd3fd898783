/*
 * Shows the assistant conversation as a panel over the right edge of its parent. The bubbles are
 * rebuilt from the model's messages at construction and on cleared, one bubble is added per
 * messageAdded, and a three-dot bubble bounces while an answer is awaited. Typed text goes to the
 * model's send(), and the field is emptied only when the model accepts it. The panel watches its
 * parent's resizes so it keeps the full height while open; it starts hidden and setOpen() shows
 * it.
 */
#include "workspace/assistant/AssistantPanel.h"

#include "ui/Theme.h"
#include "workspace/OutlineIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The interval between two steps of the waiting dots' bounce.
constexpr int bounceMs = 180;

// Small grey wrapping text, used for the warning under the input and the sources heading.
QLabel* smallText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(Theme::Color::inkSecondary.name()));
    return label;
}
} // namespace

AssistantPanel::AssistantPanel(AssistantModel& model, QWidget* parent) : QFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("assistantPanel"));
    setFixedWidth(panelWidth);
    setStyleSheet(QStringLiteral("#assistantPanel { background: %1; border-left: 1px solid %2; }")
                      .arg(Theme::Color::paper2.name(), Theme::Color::paper4.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("assistantHeader"));
    header->setStyleSheet(QStringLiteral("#assistantHeader { background: %1; } QLabel, QPushButton { color: white; }")
                              .arg(Theme::Color::forest.name()));
    auto* headerRow = new QHBoxLayout(header);
    auto* title = new QLabel(QStringLiteral("✨") + QStringLiteral(" Orsel Copilot"), header);
    title->setObjectName(QStringLiteral("assistantTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("assistantClose"));
    close->setIcon(QIcon(OutlineIcon::pixmap(OutlineIcon::close, Qt::white, 18, 2.0)));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 16px; }"
                                        "QPushButton:hover { background: rgba(255, 255, 255, 40); }"));
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAccessibleName(QStringLiteral("Fermer"));
    headerRow->addWidget(title, 1);
    headerRow->addWidget(close);
    layout->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("assistantConversation"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_conversation = new QWidget(m_scroll);
    m_bubbles = new QVBoxLayout(m_conversation);
    m_bubbles->setContentsMargins(12, 12, 12, 12);
    m_bubbles->setSpacing(10);
    // This stretch comes before every row, so the conversation sits at the bottom of the view
    // while it is shorter than the view.
    m_bubbles->addStretch(1);

    m_waitingBubble = new QFrame(m_conversation);
    m_waitingBubble->setObjectName(QStringLiteral("assistantWaiting"));
    m_waitingBubble->setStyleSheet(QStringLiteral("#assistantWaiting { background: white; border-radius: 10px; }"));
    auto* dotsRow = new QHBoxLayout(m_waitingBubble);
    for (int i = 0; i < 3; ++i) {
        auto* dot = new QLabel(QStringLiteral("●"), m_waitingBubble);
        dot->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::inkSecondary.name()));
        m_dots.append(dot);
        dotsRow->addWidget(dot);
    }
    m_waitingBubble->hide();
    // The waiting bubble is the last item; addBubble() inserts each row before it.
    m_bubbles->addWidget(m_waitingBubble, 0, Qt::AlignLeft);
    m_scroll->setWidget(m_conversation);
    layout->addWidget(m_scroll, 1);

    auto* inputArea = new QWidget(this);
    auto* inputLayout = new QVBoxLayout(inputArea);
    auto* inputRow = new QHBoxLayout;
    m_input = new QLineEdit(inputArea);
    m_input->setObjectName(QStringLiteral("assistantInput"));
    m_input->setPlaceholderText(QStringLiteral("Posez une question à l'assistant..."));
    m_sendButton = new QPushButton(inputArea);
    m_sendButton->setObjectName(QStringLiteral("assistantSend"));
    m_sendButton->setIcon(QIcon(OutlineIcon::pixmap(OutlineIcon::send, Qt::white, 18, 2.0)));
    m_sendButton->setIconSize(QSize(18, 18));
    m_sendButton->setToolTip(QStringLiteral("Envoyer"));
    m_sendButton->setAccessibleName(QStringLiteral("Envoyer"));
    m_sendButton->setFixedSize(36, 36);
    m_sendButton->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; background: %1; padding: 0; }"
                                               "QPushButton:disabled { background: %2; }")
                                    .arg(Theme::Color::forest.name(), Theme::Color::paper4.name()));
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_sendButton);
    inputLayout->addLayout(inputRow);
    inputLayout->addWidget(
        smallText(QStringLiteral("Orsel Copilot peut commettre des erreurs. Vérifiez les citations."), inputArea));
    layout->addWidget(inputArea);

    // Shows the messages already in the model, including those from an earlier panel on the same
    // conversation.
    showConversation();
    showWaiting(m_model.isWaiting());

    connect(close, &QPushButton::clicked, this, &AssistantPanel::closeRequested);
    connect(m_input, &QLineEdit::textChanged, this, &AssistantPanel::updateSendButton);
    connect(m_input, &QLineEdit::returnPressed, this, &AssistantPanel::send);
    connect(m_sendButton, &QPushButton::clicked, this, &AssistantPanel::send);
    connect(&m_model, &AssistantModel::messageAdded, this, &AssistantPanel::addBubble);
    connect(&m_model, &AssistantModel::waitingChanged, this, &AssistantPanel::showWaiting);
    connect(&m_model, &AssistantModel::cleared, this, &AssistantPanel::showConversation);
    m_bounce.setInterval(bounceMs);
    connect(&m_bounce, &QTimer::timeout, this, [this] {
        // The step cycles 0, 1, 2; the current dot gets a top margin of 0 and a bottom one of 4,
        // so it sits 4 px higher than the other two.
        m_bounceStep = (m_bounceStep + 1) % m_dots.size();
        for (int i = 0; i < m_dots.size(); ++i)
            m_dots.at(i)->setContentsMargins(0, i == m_bounceStep ? 0 : 4, 0, i == m_bounceStep ? 4 : 0);
    });
    // The field starts empty, so the send button starts disabled.
    updateSendButton();

    // Resizes of the parent reach eventFilter(), which keeps the panel on the parent's right edge.
    if (parent)
        parent->installEventFilter(this);
    // Hidden until setOpen(true).
    hide();
}

void AssistantPanel::setOpen(bool open)
{
    // Recorded so eventFilter() only repositions the panel while it is open.
    m_open = open;
    if (!open) {
        hide();
        return;
    }
    // Placed before showing so it appears at once on the parent's current right edge, then raised
    // above its siblings.
    place();
    show();
    raise();
    m_input->setFocus();
    scrollToEnd();
}

void AssistantPanel::showConversation()
{
    // Only the direct-child rows go: the stretch and the waiting bubble stay, and the rows are
    // rebuilt from the model's list.
    for (QWidget* row : m_conversation->findChildren<QWidget*>(QStringLiteral("assistantRow"),
                                                                Qt::FindDirectChildrenOnly))
        delete row;
    // The typed draft is dropped along with the bubbles, so it is not left for the next user after
    // a sign-out.
    m_input->clear();
    for (const auto& message : m_model.messages())
        addBubble(message);
}

int AssistantPanel::bubbleCount() const
{
    // A recursive search, since each bubble sits inside its row.
    return m_conversation->findChildren<QFrame*>(QStringLiteral("assistantBubble")).size();
}

void AssistantPanel::addBubble(const AssistantModel::Message& message)
{
    // The role "user" gives a green bubble on the right; any other role gives a white bubble on
    // the left.
    const bool mine = message.role == QLatin1String("user");
    auto* bubble = new QFrame(m_conversation);
    bubble->setObjectName(QStringLiteral("assistantBubble"));
    bubble->setProperty("role", message.role);
    bubble->setMaximumWidth(panelWidth - 60);
    bubble->setStyleSheet(
        mine ? QStringLiteral("#assistantBubble { background: %1; border-radius: 10px; } QLabel { color: white; }")
                   .arg(Theme::Color::forest.name())
             : QStringLiteral("#assistantBubble { background: white; border-radius: 10px; }"));
    auto* column = new QVBoxLayout(bubble);
    auto* text = new QLabel(message.content, bubble);
    text->setObjectName(QStringLiteral("assistantText"));
    text->setTextFormat(Qt::PlainText); // line breaks kept, nothing interpreted
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapped label asks for a narrow column on its own; the bubble takes the width its text
    // needs, up to the bubble's limit.
    const int margins = column->contentsMargins().left() + column->contentsMargins().right();
    const int widest = bubble->maximumWidth() - margins;
    // For instance, with room for 300 px and text measuring 120 px, the minimum is 122; text long
    // enough to wrap measures the full 300, so the minimum is capped at 300.
    text->setMinimumWidth(std::min(widest, text->fontMetrics()
                                               .boundingRect(QRect(0, 0, widest, 100000), Qt::TextWordWrap,
                                                             message.content)
                                               .width() + 2));
    column->addWidget(text);
    // Only answers show sources: one plain-text tag per citation, naming its provider, with the
    // description as tooltip.
    if (!mine && !message.citations.isEmpty()) {
        column->addWidget(smallText(QStringLiteral("Sources vérifiées :"), bubble));
        auto* tags = new QHBoxLayout;
        for (const auto& citation : message.citations) {
            auto* tag = new QLabel(citation.provider, bubble);
            tag->setObjectName(QStringLiteral("assistantCitation"));
            tag->setTextFormat(Qt::PlainText);
            tag->setToolTip(citation.description);
            tag->setStyleSheet(
                QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px; font-size: 10px;")
                    .arg(Theme::Color::goldLight.name(), Theme::Color::gold.name()));
            tags->addWidget(tag);
        }
        tags->addStretch(1);
        column->addLayout(tags);
    }
    // A row with a stretch on the free side: an aligned item would not get the height its wrapped
    // text needs. Rows go before the waiting bubble, which always stays last.
    auto* row = new QWidget(m_conversation);
    row->setObjectName(QStringLiteral("assistantRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    if (mine)
        rowLayout->addStretch(1);
    rowLayout->addWidget(bubble);
    if (!mine)
        rowLayout->addStretch(1);
    // The bubble was made on the conversation widget; it moves into its row, which now owns it.
    bubble->setParent(row);
    // The index of the waiting bubble is read each time, so the new row lands just before it and
    // after the earlier rows.
    m_bubbles->insertWidget(m_bubbles->indexOf(m_waitingBubble), row);
    scrollToEnd();
}

void AssistantPanel::showWaiting(bool waiting)
{
    m_waitingBubble->setVisible(waiting);
    if (waiting)
        m_bounce.start();
    else
        m_bounce.stop();
    // Waiting is part of canSend(), so the button is re-checked on each change.
    updateSendButton();
    scrollToEnd();
}

void AssistantPanel::updateSendButton()
{
    m_sendButton->setEnabled(AssistantModel::canSend(m_input->text(), m_model.isWaiting()));
}

void AssistantPanel::send()
{
    const QString text = m_input->text();
    // The model refuses blank text and any question while an answer is awaited; the field then
    // keeps its text.
    if (!m_model.send(text))
        return;
    m_input->clear();
}

void AssistantPanel::scrollToEnd()
{
    // After the layout has taken the new bubble.
    QTimer::singleShot(0, this,
                       [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}

void AssistantPanel::place()
{
    // Without a parent there is no area to fill.
    if (!parentWidget())
        return;
    const QSize area = parentWidget()->size();
    // Full height, right-aligned, panelWidth wide.
    setGeometry(area.width() - panelWidth, 0, panelWidth, area.height());
}

bool AssistantPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only the parent's resizes matter, and only while open; a closed panel is placed again on its
    // next setOpen(true). The event is passed on, not consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_open)
        place();
    return QFrame::eventFilter(watched, event);
}
