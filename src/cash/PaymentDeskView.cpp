/*
 * Builds the finances page: a form card for taking a payment and a card listing the local
 * receipts, laid out side by side or stacked depending on the window width. The view takes
 * ownership of its model. It rebuilds the picker and the receipt list on every changed signal, and
 * it mirrors busyChanged on the submit button. Submitting reads the form and asks the model to
 * record the payment, with a confirmation when the amount exceeds the debt. It then shows the
 * outcome and prints the receipt of a recorded payment.
 */
#include "cash/PaymentDeskView.h"

#include "cash/PaymentDeskModel.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Printer.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/ElidedLabel.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/ResponsiveRow.h"
#include "ui/SubmitOnEnter.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// "&&": a single ampersand would be read as a keyboard mnemonic and hidden.
const QString kSubmitText = QStringLiteral("Encaisser && Imprimer");

// The stored UTC text read as local time, without zone conversion, as the receipt list shows it.
QString localDateTime(const QString& stored)
{
    const QDateTime at = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A timestamp that does not parse is shown as stored rather than blank.
    return at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : stored;
}

QWidget* receiptLine(const LocalReceipt& receipt, QWidget* parent)
{
    auto* line = new QWidget(parent);
    // Each line is named after its receipt number, for example receipt_42.
    line->setObjectName(QStringLiteral("receipt_%1").arg(receipt.number));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    auto* number = new QLabel(QStringLiteral("Reçu #%1").arg(receipt.number), line);
    number->setProperty("role", "mono");
    texts->addWidget(number);
    // Elided rather than widening the panel past the window's edge at 1024 pixels.
    auto* when = new ElidedLabel(line);
    when->setFullText(localDateTime(receipt.createdAt) + QStringLiteral(" • ") +
                      Format::paymentMethodLabel(receipt.method));
    when->setProperty("role", "secondary");
    texts->addWidget(when);
    row->addLayout(texts, 1);
    auto* amount = new QLabel(QStringLiteral("+") + Format::formatFcfa(receipt.amount), line);
    amount->setObjectName(QStringLiteral("receiptAmount"));
    amount->setProperty("role", "mono");
    row->addWidget(amount);
    // SYNCED gets the good tone and FAILED the alarm tone. Any other status gets the caution tone.
    const bool synced = receipt.status == QLatin1String("SYNCED");
    const bool refused = receipt.status == QLatin1String("FAILED");
    auto* status = new Badge(Format::syncStatusLabel(receipt.status),
                             synced ? Theme::Tone::Good : (refused ? Theme::Tone::Alarm : Theme::Tone::Caution), line);
    status->setObjectName(QStringLiteral("receiptStatus"));
    row->addWidget(status);
    return line;
}
} // namespace

PaymentDeskView::PaymentDeskView(PaymentDeskModel* model, QWidget* parent)
    : Page(QStringLiteral("💰 Caisse & Encaissements (Mode Résilient)"), {}, parent), m_model(model)
{
    // Reparenting makes the page own the model, so the model is deleted with the view. The model's
    // coroutines check a QPointer after each wait for that reason.
    m_model->setParent(this);
    QVBoxLayout* layout = body();
    // Side by side from about 1280 pixels, the receipts under the form in a smaller window.
    auto* panels = new ResponsiveRow(this);
    layout->addWidget(panels, 1);

    auto* form = new Card(QStringLiteral("Nouvel Encaissement"), this);
    auto* fields = new QFormLayout();
    m_pupil = new ChoicePicker(QStringLiteral("Sélectionnez un élève"), form);
    m_pupil->setObjectName(QStringLiteral("pupilPicker"));
    // Typing a name or a class narrows the debtors, accents and case ignored.
    m_pupil->setSearchable(true);
    fields->addRow(QStringLiteral("Élève (Débiteurs uniquement)"), m_pupil);
    m_amount = new QLineEdit(form);
    m_amount->setObjectName(QStringLiteral("amountInput"));
    // This is only a hint for on-screen keyboards. The text is still parsed and checked by the
    // model.
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addRow(QStringLiteral("Montant (FCFA)"), m_amount);
    m_method = new QComboBox(form);
    m_method->setObjectName(QStringLiteral("methodPicker"));
    // The item data carries the method code the model expects, and the label is for display only.
    // Index 0, Espèces, is what the form returns to after a payment.
    m_method->addItem(QStringLiteral("Espèces"), QStringLiteral("ESPECES"));
    m_method->addItem(QStringLiteral("Mobile Money"), QStringLiteral("MOBILE_MONEY"));
    m_method->addItem(QStringLiteral("Chèque"), QStringLiteral("CHEQUE"));
    fields->addRow(QStringLiteral("Moyen de paiement"), m_method);
    form->body()->addLayout(fields);
    m_submit = new QPushButton(kSubmitText, form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    form->body()->addWidget(m_submit);
    auto* note = new QLabel(QStringLiteral("Opération garantie même en l'absence totale de réseau."), form);
    note->setProperty("role", "secondary");
    form->body()->addWidget(note);
    form->body()->addStretch(1);
    panels->addWidget(form, 1);

    auto* receipts = new Card(QStringLiteral("Derniers reçus (Local)"), this);
    m_receipts = receipts->body();
    panels->addWidget(receipts, 1);

    // showDesk rebuilds the picker and the list on every changed, so no other wiring is needed for
    // the lists or the book state.
    connect(m_model, &PaymentDeskModel::changed, this, &PaymentDeskView::showDesk);
    connect(m_model, &PaymentDeskModel::busyChanged, this, [this](bool busy) {
        m_submit->setEnabled(!busy);
        m_submit->setText(busy ? QStringLiteral("Enregistrement...") : kSubmitText);
    });
    // The task is started and then dropped. It runs until its first wait, and submit checks after
    // each wait that the view still exists.
    connect(m_submit, &QPushButton::clicked, this, [this] { auto running = submit(); });
    SubmitOnEnter::install(form, m_submit);
    // The load starts at once; the picker and the list fill in when the model emits changed.
    auto loading = m_model->loadCashDesk();
}

void PaymentDeskView::showDesk()
{
    m_pupil->setChoices(m_model->debtorChoices());
    // Every item is removed, including the stretch added last time. A stretch has no widget, and
    // deleting a null pointer does nothing.
    while (QLayoutItem* item = m_receipts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_model->receipts().isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("Aucun encaissement réalisé sur ce poste récemment."), this);
        empty->setObjectName(QStringLiteral("noReceipt"));
        empty->setWordWrap(true);
        empty->setProperty("role", "secondary");
        m_receipts->addWidget(empty);
    }
    for (const LocalReceipt& receipt : m_model->receipts())
        m_receipts->addWidget(receiptLine(receipt, this));
    // The trailing stretch keeps the receipt lines packed at the top of the card.
    m_receipts->addStretch(1);
}

void PaymentDeskView::printReceipt(qint64 number)
{
    // The payment is recorded whatever happens here: a receipt that did not print is said, not hidden.
    const auto document = m_model->receiptDocument(number);
    // When the receipt cannot be built from the stored row, the cashier is told and the error is
    // logged. The payment itself stays recorded.
    if (!document) {
        reportFailure(QStringLiteral("Le reçu #%1 n'a pas pu être préparé pour l'impression.").arg(number),
                      QStringLiteral("Erreur impression reçu :"), document.error().message);
        return;
    }
    // A failed print only shows an error band with the receipt number.
    if (!Printer::instance().printDocument(*document, QStringLiteral("recu-%1").arg(number)))
        messages()->showError(QStringLiteral("Le reçu #%1 n'a pas été imprimé.").arg(number));
}

QCoro::Task<void> PaymentDeskView::submit()
{
    QPointer<PaymentDeskView> self(this);
    // The previous message is cleared first, so a stale refusal does not stay beside a new
    // outcome.
    messages()->clearMessage();
    // The values are read once. The confirmed second call therefore records exactly what the
    // cashier was asked about, even if the form changed while the dialog was open.
    const QString pupil = m_pupil->currentValue();
    const QString amount = m_amount->text();
    const QString method = m_method->currentData().toString();
    auto result = co_await m_model->recordOfflinePayment(pupil, amount, method);
    // The page may have been closed while the payment was being recorded.
    if (!self)
        co_return;
    if (result.outcome == PaymentResult::Outcome::NeedsConfirmation) {
        // Declining the question ends here; nothing was recorded and nothing is shown.
        if (!Dialogs::instance().confirm(this, result.message))
            co_return;
        result = co_await m_model->recordOfflinePayment(pupil, amount, method, true);
        if (!self)
            co_return;
    }
    using Outcome = PaymentResult::Outcome;
    // Ignored, Busy and an unconfirmed over-debt result show nothing.
    switch (result.outcome) {
    case Outcome::Ignored:
    case Outcome::Busy:
    case Outcome::NeedsConfirmation:
        break;
    case Outcome::InvalidAmount:
        messages()->showError(result.message);
        break;
    case Outcome::Blocked:
        Dialogs::instance().notice(this, PaymentDeskModel::blockedMessage());
        break;
    case Outcome::Failed:
        Dialogs::instance().notice(this, PaymentDeskModel::failureMessage());
        break;
    case Outcome::Recorded:
        // The form is reset only on Recorded; every other outcome keeps the typed values for
        // another try.
        m_amount->clear();
        m_pupil->setCurrentValue(QString());
        m_method->setCurrentIndex(0);
        Dialogs::instance().notice(this,
                                   PaymentDeskModel::confirmationMessage(result.receiptNumber, m_model->isOnline()));
        // Printing comes after the notice and works from the stored row by its receipt number.
        printReceipt(result.receiptNumber);
        break;
    }
}
