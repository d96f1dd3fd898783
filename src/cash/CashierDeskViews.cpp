/*
 * Builds the widgets of the cashier's desk: the cash home page, the read-only list pages and the
 * payment form. Each list or payment view takes ownership of its model by reparenting it. It
 * connects the model's changed signal to a private show() that redraws everything from the model's
 * state, and calls show() once; list views also start the single load. The payment view pushes the
 * cashier's edits and presses into the model and learns the outcome only through changed.
 * Navigation goes through a callback that may be empty, and each link button keeps its route in a
 * "path" property.
 */
#include "cash/CashierDeskViews.h"

#include "cash/CashHomeModel.h"
#include "host/AppServices.h"
#include "sync/Connectivity.h"
#include "sync/SnapshotView.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/FigureSectionsView.h"
#include "ui/MessageBand.h"
#include "ui/SnapshotPage.h"
#include "ui/SnapshotPageModel.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Makes a secondary-styled button that calls navigate with path when clicked; an empty navigate
// makes the click do nothing.
QPushButton* linkButton(const QString& text, const QString& path, std::function<void(const QString&)> navigate,
                        QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("deskLink"));
    button->setProperty("kind", "secondary");
    button->setProperty("path", path);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // The button is the connection's context, so the lambda goes away with the button; navigate
    // and path are copied in, so later changes to the caller's values do not affect it.
    QObject::connect(button, &QPushButton::clicked, button, [navigate, path] {
        if (navigate)
            navigate(path);
    });
    return button;
}

} // namespace

QWidget* CashHomeView::create(InterfaceServices& services, std::function<void(const QString&)> navigate)
{
    AppServices& app = services.app();
    // The dashboard payload goes through a SnapshotPageModel, and the page turns each payload it
    // gets into figure sections with CashHome::sections.
    auto* model = new SnapshotPageModel(SnapshotPageModel::loaderFor(
        SnapshotView(SnapshotView::Kind::ComptableDashboard, app.api(), services.db(), app.settings()), false));
    auto* page = new SnapshotPage({CashHome::title(), {CashHome::subtitle()}, CashHome::loadingText()}, model,
                                  services.connectivity(), [navigate](const QJsonValue& payload, QWidget* parent) {
                                      return new FigureSectionsView(CashHome::sections(payload), navigate, parent);
                                  });
    page->setObjectName(QStringLiteral("cashHomeView"));
    // The header link opens the pending payments list, the same route the payment view's back link
    // uses.
    page->addHeaderWidget(linkButton(QStringLiteral("Paiements en attente →"), QStringLiteral("/caissiere/inscriptions"),
                                     navigate, page));
    return page;
}

CashierDeskListView::CashierDeskListView(CashierDeskList* model, std::function<void(const QString&)> navigate,
                                         QWidget* parent)
    : Page(CashierDesk::title(model->kind()), CashierDesk::subtitle(model->kind()), parent), m_model(model),
      m_navigate(std::move(navigate))
{
    // The view now owns the model, so the model is deleted together with the view.
    m_model->setParent(this);
    setObjectName(QStringLiteral("cashierDeskList"));
    body()->setSpacing(12);
    messages()->setObjectName(QStringLiteral("deskError"));
    m_loading = Page::secondaryLabel(QStringLiteral("Chargement…"), this, QStringLiteral("deskLoading"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("deskSummary"));
    m_summary->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_empty = Page::secondaryLabel(QString(), this, QStringLiteral("deskEmpty"));
    // The three labels go in this fixed order, followed by a trailing stretch; show() inserts the
    // row block just before that stretch.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_summary), static_cast<QWidget*>(m_empty)})
        body()->addWidget(widget);
    body()->addStretch(1);
    // The connection is made before load() is called, so the view redraws whether the model
    // reports synchronously or later. The first show() draws the Loading state.
    connect(m_model, &CashierDeskList::changed, this, &CashierDeskListView::show);
    show();
    m_model->load();
}

void CashierDeskListView::show()
{
    // Each call redraws from scratch. Only Loading shows the loading label, only Failed shows the
    // error band, and the summary and empty text appear only in Ready. For example, Ready with no
    // rows and an empty summary shows only emptyText.
    const auto state = m_model->state();
    m_loading->setVisible(state == CashierDeskList::State::Loading);
    if (state == CashierDeskList::State::Failed)
        messages()->showMessage(m_model->error(), Theme::Tone::Caution);
    else
        messages()->clearMessage();
    const bool ready = state == CashierDeskList::State::Ready;
    const CashierDesk::ListContent& content = m_model->content();
    m_summary->setText(content.summary);
    m_summary->setVisible(ready && !content.summary.isEmpty());
    m_empty->setText(content.emptyText);
    m_empty->setVisible(ready && content.rows.isEmpty());
    // The previous row block is scheduled for deletion and forgotten before anything new is built,
    // so the view refers to at most one block at a time.
    if (m_rows) {
        m_rows->deleteLater();
        m_rows = nullptr;
    }
    // Loading, Failed or an empty list builds no block at all.
    if (!ready || content.rows.isEmpty())
        return;
    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("deskRows"));
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const CashierDesk::Row& row : content.rows) {
        QWidget* frame = nullptr;
        // A row with a route becomes a button that navigates there; a row without one is a plain
        // card.
        if (!row.link.isEmpty()) {
            auto* button = new QPushButton(m_rows);
            button->setProperty("kind", "secondary");
            button->setProperty("path", row.link);
            button->setAccessibleName(row.title);
            button->setCursor(Qt::PointingHandCursor);
            button->setMinimumHeight(56);
            // The route is copied into the lambda, so the lambda does not depend on the row list
            // being replaced on a later change.
            connect(button, &QPushButton::clicked, this, [this, path = row.link] {
                if (m_navigate)
                    m_navigate(path);
            });
            frame = button;
        } else {
            auto* card = new QFrame(m_rows);
            card->setObjectName(QStringLiteral("card"));
            frame = card;
        }
        frame->setProperty("deskRow", true);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(14, 8, 14, 8);
        auto* text = new QVBoxLayout;
        auto* name = new QLabel(row.title, frame);
        name->setObjectName(QStringLiteral("rowTitle"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
        auto* under = Page::secondaryLabel(row.subtitle, frame, QStringLiteral("rowSubtitle"));
        text->addWidget(name);
        text->addWidget(under);
        line->addLayout(text, 1);
        if (!row.value.isEmpty()) {
            auto* value = new QLabel(row.value, frame);
            value->setObjectName(QStringLiteral("rowValue"));
            value->setFont(Theme::monoFont(10, QFont::DemiBold));
            line->addWidget(value);
        }
        // A highlighted badge takes the caution tone, any other the neutral one.
        if (!row.badge.isEmpty())
            line->addWidget(new Badge(row.badge, row.badgeHighlighted ? Theme::Tone::Caution : Theme::Tone::Neutral,
                                      frame));
        // The labels let mouse events through, so a click on a row's title, subtitle or amount
        // reaches the button underneath.
        for (QLabel* label : frame->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rows->addWidget(frame);
    }
    // The block goes at count() - 1, just above the trailing stretch and below the empty-text
    // label.
    body()->insertWidget(body()->count() - 1, m_rows);
}

CashierDeskPaymentView::CashierDeskPaymentView(CashierDeskPayment* model, std::function<void(const QString&)> navigate,
                                               QWidget* parent)
    : Page(QStringLiteral("Encaisser"), {}, parent), m_model(model)
{
    m_model->setParent(this);
    setObjectName(QStringLiteral("cashierDeskPayment"));
    messages()->setObjectName(QStringLiteral("paymentError"));
    QVBoxLayout* layout = body();
    layout->setSpacing(12);
    auto* panel = new Card(QString(), this);
    panel->body()->addWidget(Page::secondaryLabel(
        QStringLiteral("En automatique, le versement règle d'abord l'inscription puis affecte le reste à la scolarité."),
        panel));

    // The target buttons form an exclusive group. A click sends the code to the model, and show()
    // then sets the checked state back from the model's target.
    auto* targets = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const CashierDesk::Choice& target : CashierDesk::paymentTargets()) {
        auto* button = new QPushButton(target.label, panel);
        button->setObjectName(QStringLiteral("target_") + target.code);
        button->setAccessibleName(target.label);
        button->setCheckable(true);
        button->setProperty("code", target.code);
        group->addButton(button);
        targets->addWidget(button);
        m_targets.append(button);
        connect(button, &QPushButton::clicked, this, [this, code = target.code] { m_model->setTarget(code); });
    }
    targets->addStretch(1);
    panel->body()->addLayout(targets);

    auto* form = new QFormLayout;
    m_amount = new QLineEdit(panel);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setAccessibleName(QStringLiteral("Montant"));
    // A number only; its sign, decimals and size are the service's to judge.
    m_amount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[+-]?[0-9]{0,12}([.,][0-9]{0,4})?$")),
                                        m_amount));
    form->addRow(QStringLiteral("Montant"), m_amount);
    m_mode = new QComboBox(panel);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setAccessibleName(QStringLiteral("Mode"));
    // The combo shows each mode's label and keeps its code as item data; that code is what goes to
    // the model.
    for (const CashierDesk::Choice& mode : CashierDesk::paymentModes())
        m_mode->addItem(mode.label, mode.code);
    form->addRow(QStringLiteral("Mode"), m_mode);
    panel->body()->addLayout(form);
    m_submit = new QPushButton(QStringLiteral("Encaisser"), panel);
    m_submit->setObjectName(QStringLiteral("collect"));
    m_submit->setAccessibleName(QStringLiteral("Encaisser"));
    panel->body()->addWidget(m_submit, 0, Qt::AlignLeft);
    m_success = new MessageBand(panel);
    m_success->setObjectName(QStringLiteral("paymentSuccess"));
    panel->body()->addWidget(m_success);
    layout->addWidget(panel);
    layout->addWidget(linkButton(QStringLiteral("← Retour aux paiements en attente"),
                                 QStringLiteral("/caissiere/inscriptions"), navigate, this),
                      0, Qt::AlignLeft);
    layout->addStretch(1);

    // textEdited fires only on the user's edits, not on setText, so show() writing the model's
    // amount into the field does not feed back into setAmount.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setAmount(text); });
    // Pressing Return in the amount field submits in the same way as the button.
    connect(m_amount, &QLineEdit::returnPressed, m_model, &CashierDeskPayment::submit);
    connect(m_mode, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setMode(m_mode->itemData(index).toString()); });
    connect(m_submit, &QPushButton::clicked, m_model, &CashierDeskPayment::submit);
    connect(m_model, &CashierDeskPayment::changed, this, &CashierDeskPaymentView::show);
    show();
}

void CashierDeskPaymentView::show()
{
    // Only the target equal to the model's code is checked and loses the "secondary" kind.
    for (QPushButton* button : m_targets) {
        // The chosen target in the primary style, the others plain.
        const bool chosen = button->property("code").toString() == m_model->target();
        button->setChecked(chosen);
        button->setProperty("kind", chosen ? QString() : QStringLiteral("secondary"));
        // Qt does not restyle a widget when a dynamic property changes, so unpolish and polish
        // reapply the stylesheet rules keyed on "kind".
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // The text is set only when it differs from the model's, so the cursor and selection of a
    // field being typed into are not reset.
    if (m_amount->text() != m_model->amount())
        m_amount->setText(m_model->amount());
    // The button is enabled only while no request is out and the amount is not blank; for example,
    // "  " leaves it disabled.
    m_submit->setEnabled(m_model->canSubmit());
    m_submit->setText(m_model->isBusy() ? QStringLiteral("Encaissement…") : QStringLiteral("Encaisser"));
    if (m_model->success().isEmpty())
        m_success->clearMessage();
    else
        m_success->showMessage(m_model->success(), Theme::Tone::Good);
    if (m_model->error().isEmpty())
        messages()->clearMessage();
    else
        messages()->showMessage(m_model->error(), Theme::Tone::Caution);
}
