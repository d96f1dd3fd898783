#include "CashFixture.h"
#include "support/PrintedPdf.h"
#include "support/ServiceProcess.h"
#include "support/ViewHarness.h"

#include "sync/SyncService.h"
#include "ui/ChoicePicker.h"
#include "ui/Theme.h"
#include "ui/VerificationCode.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// "Encaisser & Imprimer" prints the receipt with its verification code; the code decodes to an
// address of the service, which vouches for the receipt once the payment has reached it, and for no
// paper whose amount was changed.
class ReceiptVerificationTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::loadFonts();
        QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    }

    void thePrintedCodeIsVouchedForByTheService()
    {
        ViewHarness h(true, m_service.baseUrl());
        Paid paid;
        payAtTheDesk(h, paid);
        if (QTest::currentTestFailed())
            return;
        const QString number = paid.number;
        const QString pupilId = paid.pupilId;
        const QString address = paid.address;

        // Once the payment has reached the service, the code is vouched for.
        const QString path = address.mid(m_service.siteRoot().size());
        QTRY_VERIFY_WITH_TIMEOUT(m_service.send("GET", path).status == 200, 20000);
        const ServiceReply vouched = m_service.send("GET", path);
        QVERIFY(QString::fromUtf8(vouched.body).contains(u"Document authentique"_s));
        QVERIFY(QString::fromUtf8(vouched.body).contains(u"Reçu n° "_s + number));

        // The same receipt with its amount changed on paper: unknown or changed.
        const QString forged = VerificationCode::address(
            m_service.siteRoot(), u"recu"_s, number, VerificationCode::receiptContent(pupilId, 50000, u"MOBILE_MONEY"_s));
        const ServiceReply refused = m_service.send("GET", forged.mid(m_service.siteRoot().size()));
        QCOMPARE(refused.status, 404);
        QVERIFY(QString::fromUtf8(refused.body).contains(u"Document inconnu ou modifié"_s));
        // And a number the service never issued.
        const ServiceReply never = m_service.send("GET", u"/v/recu/99999999/0123456789abcdef"_s);
        QVERIFY(QString::fromUtf8(never.body).contains(u"Document inconnu ou modifié"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!h.services().sync().isSyncing(), 20000);
    }

    // A duplicate printed from "/duplicatas" carries the same code as the receipt handed over at the desk,
    // and the service vouches for it; a receipt without a number prints without a code.
    void theDuplicateCarriesTheReceiptsCode()
    {
        ViewHarness h(true, m_service.baseUrl());
        Paid paid;
        payAtTheDesk(h, paid);
        if (QTest::currentTestFailed())
            return;
        const QString path = paid.address.mid(m_service.siteRoot().size());
        QTRY_VERIFY_WITH_TIMEOUT(m_service.send("GET", path).status == 200, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.services().sync().isSyncing(), 20000);

        auto view = h.open(u"/duplicatas"_s);
        QVERIFY(view);
        auto* search = view->findChild<QLineEdit*>(u"receiptSearch"_s);
        auto* print = view->findChild<QPushButton*>(u"printDuplicate"_s);
        QVERIFY(search && print);
        search->setText(paid.number);
        QVERIFY(!print->isHidden());
        print->click();
        QCOMPARE(h.printer().printedFiles.size(), 2);
        const QString pdf = h.printer().printedFiles.last();
        QVERIFY2(PrintedPdf::pageText(pdf, 1).contains(u"DUPLICATA OFFICIEL HORS-LIGNE"_s), qPrintable(pdf));
        const QString address = PrintedPdf::firstPageQrText(pdf);
        QCOMPARE(address, paid.address);
        const ServiceReply vouched = m_service.send("GET", address.mid(m_service.siteRoot().size()));
        QCOMPARE(vouched.status, 200);
        QVERIFY(QString::fromUtf8(vouched.body).contains(u"Document authentique"_s));
        QVERIFY(QString::fromUtf8(vouched.body).contains(u"Reçu n° "_s + paid.number));

        // A receipt kept without a number ("REC-LOCAL") has no code to print.
        execOrFail(h.db(), u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
                           "VALUES (0, $1, 700, 'ESPECES', '2099-01-01 00:00:00')"_s,
                   {paid.pupilId});
        auto again = h.open(u"/duplicatas"_s);
        auto* reprint = again->findChild<QPushButton*>(u"printDuplicate"_s);
        QVERIFY(reprint);
        reprint->click();
        QCOMPARE(h.printer().printedFiles.size(), 3);
        const QString local = h.printer().printedFiles.last();
        QVERIFY(PrintedPdf::pageText(local, 1).contains(QRegularExpression(u"REC.LOCAL"_s)));
        QVERIFY(PrintedPdf::firstPageQrText(local).isEmpty());
    }

private:
    struct Paid
    {
        QString number;
        QString pupilId;
        QString address; // decoded from the printed receipt's code
    };

    // Signs in as the cashier, pulls, takes 5 000 by mobile money for the first pupil and reads the
    // printed receipt back.
    void payAtTheDesk(ViewHarness& h, Paid& paid)
    {
        const QString device = h.app().api().deviceId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.settings().setValue(u"orsel_auth_token"_s, token);
        h.signInAs(uR"({"role":"caissiere","etablissement":{"id":1,"nom":"Collège Les Flamboyants"}})"_s);
        QCOMPARE(QCoro::waitFor(h.services().sync().triggerSync()).statusText(), u"synced"_s);

        auto view = h.open(u"/finances"_s);
        auto* pupil = view->findChild<ChoicePicker*>(u"pupilPicker"_s);
        QTRY_VERIFY(pupil->count() > 1);
        pupil->setCurrentIndex(1);
        paid.pupilId = pupil->currentValue();
        auto* amount = view->findChild<QLineEdit*>(u"amountInput"_s);
        QTest::keyClicks(amount, u"5 000"_s);
        view->findChild<QComboBox*>(u"methodPicker"_s)->setCurrentIndex(1);
        QTest::mouseClick(view->findChild<QPushButton*>(u"submitButton"_s), Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices.size(), 1);
        const QRegularExpressionMatch confirmed =
            QRegularExpression(u"^Paiement enregistré \\(Reçu #(\\d+)\\)\\. Il est transmis au service\\.$"_s)
                .match(h.dialogs().notices.first());
        QVERIFY2(confirmed.hasMatch(), qPrintable(h.dialogs().notices.first()));
        paid.number = confirmed.captured(1);

        // The printed receipt: its lines, and the code that decodes to the service's address.
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString pdf = h.printer().printedFiles.first();
        const QString text = PrintedPdf::pageText(pdf, 1);
        QVERIFY2(text.contains(u"Reçu de paiement N° "_s + paid.number), qPrintable(text));
        QVERIFY(text.contains(u"Collège Les Flamboyants"_s));
        QVERIFY(text.contains(u"Mobile Money"_s));
        QVERIFY(text.contains(u"5\u202F000 FCFA"_s) || text.contains(u"5 000 FCFA"_s));
        paid.address = PrintedPdf::firstPageQrText(pdf);
        QVERIFY2(paid.address.startsWith(m_service.siteRoot() + u"/v/recu/"_s + paid.number + u'/'),
                 qPrintable(paid.address));
    }

    ServiceProcess m_service;
};

QTEST_MAIN(ReceiptVerificationTest)
#include "tst_receipt_verification.moc"
