/*
 * Builds the calendar page and the notice-board page with one class chosen by Kind: a header
 * button opens a non-blocking dialog that holds the shared record form, above a scrolled column of
 * cards read through SchoolBoards. The form model's message signal is the way back: a success
 * hides the dialog, reports on the page and calls reload(), which rebuilds every card from the
 * base. The empty-state widget and the scroll area are shown in turn, depending on how many cards
 * reload() produced.
 */
#include "schoollife/SchoolBoardsView.h"

#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/RecordFormView.h"
#include "ui/ViewHeader.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Gives a card label its object name and makes its text selectable by mouse, then returns it so it
// can be created inline.
QLabel* named(QLabel* label, const QString& name)
{
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// One flag covers both states, and the refused text takes the place of the plain "not synced"
// text; callers add it only for unsynced cards.
QLabel* syncFlag(bool refused, QWidget* parent)
{
    auto* flag = new QLabel(refused ? SchoolBoards::kRefused : SchoolBoards::kNotSynced, parent);
    flag->setObjectName(QStringLiteral("syncFlag"));
    flag->setProperty("role", "secondary");
    return flag;
}
} // namespace

SchoolBoardView::SchoolBoardView(Kind kind, DbService& db, RecordFormModel* form, QWidget* parent)
    : Page(kind == Kind::Calendar ? QStringLiteral("📅 Agenda & Événements Scolaires")
                                  : QStringLiteral("📢 Tableau d'Affichage & Notes de Service"),
           kind == Kind::Calendar
               ? QStringLiteral("Calendrier des temps forts, examens, congés et réunions de l'établissement.")
               : QStringLiteral("Circulaires, informations officielles et communications internes de l'établissement."),
           parent),
      m_kind(kind), m_db(db)
{
    const QString newText =
        kind == Kind::Calendar ? QStringLiteral("+ Nouvel Événement") : QStringLiteral("+ Nouvelle Annonce");
    auto* create = new QPushButton(newText, this);
    create->setObjectName(QStringLiteral("newButton"));
    // The accessible name drops the first two characters, the "+ " prefix, giving for example
    // "Nouvel Événement".
    create->setAccessibleName(newText.mid(2));
    header()->addAction(create);

    // The dialog holds the shared record form; its band shows the refusals, the page's the success.
    m_dialog = new QDialog(this);
    m_dialog->setObjectName(QStringLiteral("formDialog"));
    // The dialog takes the spec's title, so the calendar dialog reads "Ajouter un Événement
    // Scolaire".
    m_dialog->setWindowTitle(form->spec().title);
    // Window-modal but opened with show(), not exec(), so openDialog() returns at once.
    m_dialog->setWindowModality(Qt::WindowModal);
    auto* dialogLayout = new QVBoxLayout(m_dialog);
    m_form = new RecordFormView(form, m_dialog);
    dialogLayout->addWidget(m_form);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), m_dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Annuler"));
    dialogLayout->addWidget(cancel, 0, Qt::AlignRight);
    // Cancel only hides the dialog; the form widget and what was typed in it live on inside the
    // dialog.
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::hide);
    connect(form, &RecordFormModel::message, this, [this](const RecordForm::Message& message) {
        // Refusals and other messages stay in the dialog's band; only a good-toned text starting
        // with ✅, as both board forms' success texts do, closes the dialog.
        if (message.tone != RecordForm::Tone::Good || !message.text.startsWith(QStringLiteral("✅")))
            return;
        m_dialog->hide();
        // clearAfterMs is passed as whole seconds, truncated: 4000 ms becomes 4, and anything
        // under 1000 becomes 0.
        reportSuccess(message.text, message.clearAfterMs / 1000);
        // Reloading after the save makes the new, still unsynced row appear as a card.
        reload();
    });
    connect(create, &QPushButton::clicked, this, &SchoolBoardView::openDialog);

    // Created without a parent; setWidget below hands it to the scroll area's viewport, which
    // reload() relies on to reach the scroll area.
    m_cards = new QWidget;
    m_cards->setObjectName(QStringLiteral("cards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Liste"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_cards);
    body()->addWidget(scroll, 1);

    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    auto* icon = new QLabel(kind == Kind::Calendar ? QStringLiteral("📆") : QStringLiteral("📋"), m_empty);
    icon->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(kind == Kind::Calendar ? QStringLiteral("Aucun événement programmé dans l'agenda.")
                                                        : QStringLiteral("Aucune note de service ou annonce publiée."),
                                 m_empty);
    emptyText->setObjectName(QStringLiteral("emptyLabel"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    emptyLayout->addWidget(emptyText);
    // The empty state sits below the scroll area in the body; reload() shows exactly one of the
    // two.
    body()->addWidget(m_empty);
    // The first fill happens in the constructor, so the page is populated before it is shown.
    reload();
}

void SchoolBoardView::openDialog()
{
    m_dialog->show();
    m_dialog->raise();
    // Needs a spec with at least one field, as both board forms have; focus moves only when the
    // form returns a widget for the first key.
    if (QWidget* first = m_form->fieldWidget(m_form->model()->spec().fields.first().key))
        first->setFocus();
}

void SchoolBoardView::reload()
{
    // takeAt(0) until it returns null empties the layout, deleting each card widget and also the
    // trailing stretch item, whose widget is null, so that delete does nothing.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int count = 0;
    if (m_kind == Kind::Calendar) {
        for (const SchoolBoards::EventCard& card : SchoolBoards::events(m_db)) {
            m_cardsLayout->addWidget(eventCard(card));
            ++count;
        }
    } else {
        for (const SchoolBoards::NoticeCard& card : SchoolBoards::notices(m_db)) {
            m_cardsLayout->addWidget(noticeCard(card));
            ++count;
        }
    }
    // The stretch after the last card keeps a few cards at the top of the scroll area instead of
    // spread over it.
    m_cardsLayout->addStretch(1);
    m_empty->setVisible(count == 0);
    // The cards widget's parent is the scroll area's viewport and its grandparent the scroll area
    // itself, so the whole list is hidden when there are no cards.
    m_cards->parentWidget()->parentWidget()->setVisible(count > 0);
}

QWidget* SchoolBoardView::eventCard(const SchoolBoards::EventCard& card)
{
    // Cards are built without a parent and get one when reload() adds them to the layout; the next
    // rebuild deletes them.
    auto* frame = new Card;
    frame->setObjectName(QStringLiteral("card"));
    frame->setAccessibleName(card.title);
    auto* row = new QHBoxLayout;
    // Month above day in one centred label, e.g. "MARS\n12"; both read "?" when the start cannot
    // be read.
    auto* dateBlock = new QLabel(card.month + QLatin1Char('\n') + card.day, frame);
    dateBlock->setObjectName(QStringLiteral("dateBlock"));
    dateBlock->setAlignment(Qt::AlignCenter);
    dateBlock->setMinimumWidth(64);
    row->addWidget(dateBlock, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    auto* badges = new QHBoxLayout;
    // themeTone maps the record-form tone onto the badge's colour.
    auto* badge = new Badge(card.badge, RecordFormView::themeTone(card.tone), frame);
    badge->setObjectName(QStringLiteral("badge"));
    badges->addWidget(badge);
    if (card.unsynced)
        badges->addWidget(syncFlag(card.refused, frame));
    badges->addStretch(1);
    text->addLayout(badges);
    auto* title = named(new QLabel(card.title, frame), QStringLiteral("title"));
    title->setWordWrap(true);
    // Plain text stops typed markup in titles from being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    text->addWidget(title);
    // An empty description or detail adds no label, so the card holds only what is present.
    if (!card.description.isEmpty()) {
        auto* description = named(new QLabel(card.description, frame), QStringLiteral("description"));
        description->setWordWrap(true);
        description->setTextFormat(Qt::PlainText);
        text->addWidget(description);
    }
    if (!card.detail.isEmpty()) {
        auto* detail = named(new QLabel(card.detail, frame), QStringLiteral("detail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setProperty("role", "secondary");
        text->addWidget(detail);
    }
    row->addLayout(text, 1);
    frame->body()->addLayout(row);
    return frame;
}

QWidget* SchoolBoardView::noticeCard(const SchoolBoards::NoticeCard& card)
{
    auto* frame = new Card;
    frame->setObjectName(QStringLiteral("card"));
    frame->setAccessibleName(card.title);
    auto* top = new QHBoxLayout;
    auto* badge = new Badge(card.badge, RecordFormView::themeTone(card.tone), frame);
    badge->setObjectName(QStringLiteral("badge"));
    top->addWidget(badge);
    auto* audience = named(new QLabel(card.audience, frame), QStringLiteral("audience"));
    audience->setTextFormat(Qt::PlainText);
    top->addWidget(audience);
    top->addStretch(1);
    top->addWidget(named(new QLabel(card.date, frame), QStringLiteral("date")));
    if (card.unsynced)
        top->addWidget(syncFlag(card.refused, frame));
    frame->body()->addLayout(top);
    auto* title = named(new QLabel(card.title, frame), QStringLiteral("title"));
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    frame->body()->addWidget(title);
    auto* content = named(new QLabel(card.content, frame), QStringLiteral("content"));
    content->setWordWrap(true);
    content->setTextFormat(Qt::PlainText); // keeps the line breaks, shows markup as typed
    frame->body()->addWidget(content);
    return frame;
}
