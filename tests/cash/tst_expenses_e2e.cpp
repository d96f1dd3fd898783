/*
 * Runs the "/depenses" view against a service process that is started once for the whole class.
 * Each test asks the service for a token, stores it and a user of the given role in the harness,
 * opens the view and clicks the first visible approve button. The service's own admin listing is
 * then read to see whether the claim's status changed, and how many claims are still submitted.
 * The long timeouts cover every step that waits on the service.
 */
#include "support/ServiceProcess.h"
#include "support/ViewHarness.h"

#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// "/depenses" against the stand-in: the accountant approves a claim, which the service applies; a
// manager without mandate sees the service's refusal.
class ExpensesEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // On a failed start, the service's output becomes the failure message.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void accountantApproves()
    {
        ViewHarness harness(true, m_service.baseUrl());
        signIn(harness, u"comptable@demo.korvane.ci"_s, u"comptable"_s);
        auto view = harness.open(u"/depenses"_s);
        QVERIFY(view);
        view->show();
        QTRY_VERIFY_WITH_TIMEOUT(!approveButtons(*view).isEmpty(), 15000);
        // The count is taken from the service, so the comparison that follows checks one visible
        // button per submitted claim.
        const qsizetype before = submitted().size();
        QCOMPARE(approveButtons(*view).size(), before);
        QPushButton* first = approveButtons(*view).first();
        const QString id = first->property("expenseId").toString();
        first->click();
        // Success is seen in the view: one approve button fewer.
        QTRY_VERIFY_WITH_TIMEOUT(approveButtons(*view).size() == before - 1, 15000);
        const QJsonObject applied = expense(id);
        // The claim is read back from the service by the id stored on the button, not from the
        // view.
        QCOMPARE(applied.value("statut").toString(), u"approuvee"_s);
        QVERIFY(!applied.value("decided_by").isNull());
        // An accepted approval leaves the alarm label empty or hidden.
        QVERIFY(textOf(*view, "expensesAlarm").isEmpty());
    }

    void managerWithoutMandateIsRefused()
    {
        ViewHarness harness(true, m_service.baseUrl());
        signIn(harness, u"gestionnaire.adjointe@demo.korvane.ci"_s, u"gestionnaire"_s);
        auto view = harness.open(u"/depenses"_s);
        QVERIFY(view);
        view->show();
        QTRY_VERIFY_WITH_TIMEOUT(!approveButtons(*view).isEmpty(), 15000);
        const qsizetype before = submitted().size();
        QPushButton* first = approveButtons(*view).first();
        const QString id = first->property("expenseId").toString();
        first->click();
        QTRY_VERIFY_WITH_TIMEOUT(!textOf(*view, "expensesAlarm").isEmpty(), 15000);
        // The service's refusal text is shown word for word in the alarm label.
        QCOMPARE(
            textOf(*view, "expensesAlarm"),
            u"Seuls le comptable, le fondateur gérant ou un gestionnaire mandaté peuvent approuver une dépense."_s);
        QCOMPARE(expense(id).value("statut").toString(), u"soumise"_s);
        // The claim stays submitted, and no other claim changed status.
        QCOMPARE(submitted().size(), before);
    }

private:
    void signIn(ViewHarness& harness, const QString& login, const QString& role)
    {
        // The token is requested for the harness's own device id.
        const QString token = m_service.login(login, harness.app().api().deviceId());
        QVERIFY(!token.isEmpty());
        harness.settings().setValue(SyncService::tokenKey(), token);
        // The role is spliced into the user record that the harness signs in with.
        harness.signInAs(uR"({"prenom": "A", "nom": "B", "role": "%1", "etablissement_id": 1})"_s.arg(role));
    }
    static QList<QPushButton*> approveButtons(QWidget& view)
    {
        QList<QPushButton*> found;
        // Only buttons visible within the view count, since findChildren also returns hidden ones.
        for (QPushButton* button : view.findChildren<QPushButton*>(u"expenseApprove"_s))
            if (button->isVisibleTo(&view))
                found.append(button);
        return found;
    }
    static QString textOf(QWidget& view, const char* name)
    {
        for (QLabel* label : view.findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisibleTo(&view))
                return label->text();
        return {};
    }
    QJsonArray all() const
    {
        // Reads the admin listing of the service directly, without going through the app.
        return m_service.send("GET", u"/__admin/depenses"_s).object().value("depenses").toArray();
    }
    QJsonArray submitted() const
    {
        QJsonArray list;
        for (const QJsonValue& row : all())
            if (row.toObject().value("statut").toString() == u"soumise"_s)
                list.append(row);
        return list;
    }
    QJsonObject expense(const QString& id) const
    {
        for (const QJsonValue& row : all())
            if (QString::number(row.toObject().value("id").toInteger()) == id)
                return row.toObject();
        return {};
    }

    ServiceProcess m_service;
};

QTEST_MAIN(ExpensesEndToEndTest)
#include "tst_expenses_e2e.moc"
