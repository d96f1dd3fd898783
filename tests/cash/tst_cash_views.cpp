#include "CashFixture.h"
#include "support/ViewHarness.h"

#include "cash/PaymentDeskModel.h"
#include "cash/PaymentDeskView.h"
#include "cash/CashRoutes.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QStringList texts(DbService& db, const QString& sql)
{
    QStringList out;
    auto rows = db.select(sql);
    for (const DbRow& row : rows.value_or(QList<DbRow>{}))
        out.append(row.constBegin().value().toString());
    return out;
}

struct Form
{
    explicit Form(QWidget* view)
        : pupil(view->findChild<ChoicePicker*>(u"pupilPicker"_s)),
          amount(view->findChild<QLineEdit*>(u"amountInput"_s)), method(view->findChild<QComboBox*>(u"methodPicker"_s)),
          submit(view->findChild<QPushButton*>(u"submitButton"_s)), message(view->findChild<MessageBand*>(u"pageMessage"_s))
    {
    }
    void fill(const QString& pupilId, const QString& typed)
    {
        pupil->setCurrentValue(pupilId);
        amount->clear();
        QTest::keyClicks(amount, typed);
    }
    ChoicePicker* pupil;
    QLineEdit* amount;
    QComboBox* method;
    QPushButton* submit;
    MessageBand* message;
};
} // namespace

class CashViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::loadFonts();
    }

    void withoutBookThePaymentIsBlockedAndDebtorsShow()
    {
        ViewHarness h;
        seedDebtors(h.db());
        auto view = h.open(u"/finances"_s);
        QVERIFY(view);
        Form form(view.get());
        QCOMPARE(form.pupil->itemText(0), u"Sélectionnez un élève"_s);
        QCOMPARE(form.pupil->count(), 3);
        QCOMPARE(form.pupil->itemText(1), u"Yao Bamba (Reste : 1\u202F500 FCFA)"_s);
        QCOMPARE(form.method->currentData().toString(), u"ESPECES"_s);
        QCOMPARE(view->findChild<QLabel*>(u"noReceipt"_s)->text(),
                 u"Aucun encaissement réalisé sur ce poste récemment."_s);

        form.fill(u"p2"_s, u"1500"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices, QStringList{PaymentDeskModel::blockedMessage()});
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_payments"_s), QStringList{u"0"_s});
        QCOMPARE(form.amount->text(), u"1500"_s);
    }

    void aPaymentIsConfirmedAndListed()
    {
        ViewHarness h;
        seedDebtors(h.db());
        storeBook(h.db(), 100, 100, 100, u"S"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        form.fill(u"p2"_s, u"1500"_s);
        form.method->setCurrentIndex(2);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices,
                     QStringList{u"Paiement enregistré hors-ligne (Reçu #100). Il sera synchronisé dès le retour "
                                 "d'Internet."_s});
        QCOMPARE(texts(h.db(), u"SELECT method FROM offline_payments"_s), QStringList{u"CHEQUE"_s});
        // The settled pupil left the list; the form is cleared; the receipt is shown.
        QCOMPARE(form.pupil->count(), 2);
        QVERIFY(form.pupil->currentValue().isEmpty());
        QVERIFY(form.amount->text().isEmpty());
        QWidget* line = view->findChild<QWidget*>(u"receipt_100"_s);
        QVERIFY(line);
        QCOMPARE(line->findChild<QLabel*>(u"receiptAmount"_s)->text(), u"+1\u202F500 FCFA"_s);
        QVERIFY(!view->findChild<QLabel*>(u"noReceipt"_s));
        QVERIFY(form.submit->isEnabled());
        QCOMPARE(form.submit->text(), u"Encaisser && Imprimer"_s); // shown as "Encaisser & Imprimer"

        // The one-number book is spent: offline, the next attempt is blocked.
        form.fill(u"p1"_s, u"2000"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices.size(), 2);
        QCOMPARE(h.dialogs().notices.last(), PaymentDeskModel::blockedMessage());
    }

    void aFractionalAmountIsRefusedByTheForm()
    {
        ViewHarness h;
        seedDebtors(h.db());
        storeBook(h.db(), 1, 50, 1, u"S"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        form.fill(u"p1"_s, u"1500.5"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_VERIFY(!form.message->text().isEmpty());
        QVERIFY(h.dialogs().notices.isEmpty());
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_payments"_s), QStringList{u"0"_s});
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_mutations"_s), QStringList{u"0"_s});
        QCOMPARE(form.amount->text(), u"1500.5"_s);
    }
};

QTEST_MAIN(CashViewsTest)
#include "tst_cash_views.moc"
