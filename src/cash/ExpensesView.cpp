/*
 * Builds the expenses page: a snapshot page loads the claim list and calls content() whenever the
 * body must be rebuilt, passing the current payload. content() reads the online flag, the
 * approvals' error and the in-flight ids at that moment, so only a rebuild makes their changes
 * visible. The ExpenseApprovals object is owned by the page; its changed signal rebuilds the body,
 * its approved signal reloads the snapshot, and a connectivity change also rebuilds.
 */
#include "cash/ExpensesView.h"

#include "cash/ExpensesModel.h"
#include "host/AppServices.h"
#include "sync/Connectivity.h"
#include "sync/SnapshotView.h"
#include "ui/Card.h"
#include "ui/MessageBand.h"
#include "ui/SnapshotPage.h"
#include "ui/SnapshotPageModel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Word-wrapped label; secondary sets the "role" property to "secondary" for the style sheet.
QLabel* label(const QString& text, QWidget* parent, const QString& name, bool secondary = false)
{
    auto* line = new QLabel(text, parent);
    line->setObjectName(name);
    line->setWordWrap(true);
    if (secondary)
        line->setProperty("role", "secondary");
    return line;
}

QWidget* content(const QJsonValue& payload, ExpenseApprovals* approvals, Connectivity& connectivity, QWidget* parent)
{
    const bool online = connectivity.isOnline();
    auto* root = new QWidget(parent);
    root->setObjectName(QStringLiteral("expensesContent"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* summary = label(Expenses::summary(payload), root, QStringLiteral("expensesSummary"));
    summary->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(summary);
    // The offline band and the disabled buttons follow the flag read when the body was built, not
    // later changes.
    if (!online) {
        auto* notice = new MessageBand(root);
        notice->setObjectName(QStringLiteral("expensesOffline"));
        notice->showMessage(Expenses::offlineNotice(), Theme::Tone::Caution);
        layout->addWidget(notice);
    }
    // The error band stays through rebuilds until the next approve call clears the error.
    if (!approvals->error().isEmpty()) {
        auto* alarm = new MessageBand(root);
        alarm->setObjectName(QStringLiteral("expensesAlarm"));
        alarm->showError(approvals->error());
        layout->addWidget(alarm);
    }
    const QList<Expenses::Expense> list = Expenses::expenses(payload);
    // An empty list shows the empty text in place of cards; the summary and bands still appear
    // above it.
    if (list.isEmpty())
        layout->addWidget(label(Expenses::emptyText(), root, QStringLiteral("expensesEmpty"), true));
    for (const Expenses::Expense& expense : list) {
        auto* card = new QFrame(root);
        card->setObjectName(QStringLiteral("card"));
        card->setProperty("expenseRow", true);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(14, 8, 14, 8);
        auto* texts = new QVBoxLayout;
        auto* name = label(expense.libelle, card, QStringLiteral("expenseLabel"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
        texts->addWidget(name);
        texts->addWidget(label(expense.detail, card, QStringLiteral("expenseDetail"), true));
        line->addLayout(texts, 1);
        auto* amount = label(expense.amount, card, QStringLiteral("expenseAmount"));
        amount->setFont(Theme::monoFont(10, QFont::DemiBold));
        line->addWidget(amount);
        // Claims that are not submitted, or have no id, get no button at all.
        if (expense.approvable()) {
            const bool running = approvals->isApproving(expense.id);
            // A claim in flight shows "…" and stays disabled; offline, every button is still shown
            // but disabled.
            auto* approve = new QPushButton(running ? QStringLiteral("…") : QStringLiteral("Approuver"), card);
            approve->setObjectName(QStringLiteral("expenseApprove"));
            approve->setProperty("expenseId", expense.id);
            approve->setAccessibleName(QStringLiteral("Approuver ") + expense.libelle);
            approve->setEnabled(online && !running);
            // The id is captured by value because the list it comes from ends with this function;
            // the approvals object as context ends the connection when it is destroyed.
            QObject::connect(approve, &QPushButton::clicked, approvals,
                             [approvals, id = expense.id] { approvals->approve(id); });
            line->addWidget(approve);
        }
        layout->addWidget(card);
    }
    return root;
}

} // namespace

QWidget* ExpensesView::create(InterfaceServices& services)
{
    AppServices& app = services.app();
    Connectivity& connectivity = services.connectivity();
    auto* model = new SnapshotPageModel(SnapshotPageModel::loaderFor(
        SnapshotView(SnapshotView::Kind::DepensesList, app.api(), services.db(), app.settings()), false));
    // The online check holds connectivity by reference, so that Connectivity must outlive the
    // approvals object.
    auto* approvals = new ExpenseApprovals(app.api(), [&connectivity] { return connectivity.isOnline(); });
    auto* page = new SnapshotPage({Expenses::title(), {}, Expenses::loadingText()}, model, connectivity,
                                  [approvals, &connectivity](const QJsonValue& payload, QWidget* parent) {
                                      return content(payload, approvals, connectivity, parent);
                                  });
    page->setObjectName(QStringLiteral("expensesView"));
    // From here the approvals object is destroyed with the page.
    approvals->setParent(page);
    // The guard lets each handler check that the page still exists before rebuilding it.
    QPointer<SnapshotPage> guard(page);
    QObject::connect(approvals, &ExpenseApprovals::changed, page, [guard] {
        if (guard)
            guard->rebuildContent();
    });
    // A successful approval reloads the snapshot with the online flag as it reads now, so the
    // claim's new status comes from the service.
    QObject::connect(approvals, &ExpenseApprovals::approved, page,
                     [model, &connectivity] { model->load(connectivity.isOnline()); });
    // The offline notice and the buttons follow the flag even before the reload answers.
    QObject::connect(&connectivity, &Connectivity::onlineChanged, page, [guard] {
        if (guard)
            guard->rebuildContent();
    });
    return page;
}
