#include "support/ViewHarness.h"

#include "CashFixture.h"
#include "cash/DebtorsView.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Theme.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString nnbsp(QChar(0x202F));

QString tileValue(QWidget* view, const QString& name)
{
    auto* tile = view->findChild<CounterTile*>(name);
    return tile ? tile->value() : u"(no tile "_s + name + u')';
}

QStringList tableRow(DataTable* table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->rowsModel()->columnCount(); ++column)
        cells << table->rowsModel()->cellText(row, column);
    return cells;
}
} // namespace

class AccountsViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::loadFonts(); }

    // Koné owes 50 000 and Bamba 1 500; the settled pupil, the pupil without a balance row and a debtor
    // without a class stay out.
    void debtorsLargestDebtFirstWithTheTotalOwed()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p9', 'Sans', 'Classe', NULL)"_s);
        execOrFail(h.db(), u"INSERT INTO student_balances (student_id, balance) VALUES ('p9', -99000)"_s);
        auto view = h.open(u"/debiteurs"_s);
        QVERIFY(qobject_cast<DebtorsView*>(view.get()));
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        QVERIFY(table);
        QCOMPARE(table->rowsModel()->rows().size(), 2);
        QCOMPARE(tableRow(table, 0), (QStringList{u"1"_s, u"Koné Awa"_s, u"6e A"_s, u"50"_s + nnbsp + u"000 F"_s}));
        QCOMPARE(tableRow(table, 1), (QStringList{u"2"_s, u"Bamba Yao"_s, u"6e A"_s, u"1"_s + nnbsp + u"500 F"_s}));
        QCOMPARE(tileValue(view.get(), u"debtorCountCard"_s), u"2"_s);
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"51"_s + nnbsp + u"500 FCFA"_s);
    }

    void debtorsWithoutAnyDebt()
    {
        ViewHarness h(false);
        execOrFail(h.db(), u"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"_s);
        execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p1', 'Awa', 'Koné', 'c1')"_s);
        execOrFail(h.db(), u"INSERT INTO student_balances (student_id, balance) VALUES ('p1', 2500)"_s);
        auto view = h.open(u"/debiteurs"_s);
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        QVERIFY(table);
        QVERIFY(table->rowsModel()->isShowingEmptyText());
        QCOMPARE(table->rowsModel()->cellText(0, 0), u"✅ Aucun impayé détecté dans la base locale."_s);
        QCOMPARE(tileValue(view.get(), u"debtorCountCard"_s), u"0"_s);
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"0 FCFA"_s);
    }

    // Offline the sync answers at once; the button still reads the local tables again, so a balance
    // pulled meanwhile shows, and a fractional debt keeps its decimals.
    void refreshReadsAgainAfterTheSync()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        auto view = h.open(u"/debiteurs"_s);
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        auto* refresh = view->findChild<QPushButton*>(u"refreshButton"_s);
        QVERIFY(table && refresh);
        QCOMPARE(refresh->text(), u"🔄 Actualiser"_s);
        QVERIFY(!refresh->accessibleName().isEmpty());
        execOrFail(h.db(), u"UPDATE student_balances SET balance = -1250.5 WHERE student_id = 'p3'"_s);
        QCOMPARE(table->rowsModel()->rows().size(), 2);
        refresh->click();
        QTRY_COMPARE(table->rowsModel()->rows().size(), 3);
        QTRY_VERIFY(refresh->isEnabled());
        QCOMPARE(tableRow(table, 2).last(), u"1"_s + nnbsp + u"250,5 F"_s);
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"52"_s + nnbsp + u"750,5 FCFA"_s);
    }
};

QTEST_MAIN(AccountsViewsTest)
#include "tst_accounts_views.moc"
