/*
 * Checks how Expenses reads the claim list from several response shapes, how each claim becomes a
 * label, a detail line, an amount and an approvable flag, and how the summary line is built. It
 * then drives ExpenseApprovals against a ScriptedServer. A lambda passed to its constructor
 * reports whether the machine is online, and a false result stops the request before it is sent. A
 * claim already being approved is tracked by id, so a repeat call sends nothing, and each new
 * approval replaces the previous error text. Each approval test builds its own SettingsStore in a
 * temporary directory, a QNetworkAccessManager and an ApiClient pointed at the scripted base URL.
 */
#include "support/ScriptedServer.h"

#include "cash/ExpensesModel.h"
#include "session/SettingsStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Wraps the document's top-level object in a QJsonValue. Text that fails to parse, or whose root
// is an array, yields an empty object, which is the same input as the "nothing" row.
QJsonValue parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
// U+202F, the narrow no-break space that amounts are grouped with: 12500 reads as "12", this
// character, then "500 F".
const QString nnbsp(QChar(0x202F));
} // namespace

// The expense list's shapes, and the approvals against a scripted service.
class ExpensesCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a payload with the labels expected, in order. The first row shows that when
    // both keys are present only depenses is read. The last three show that a record without data,
    // a string or an absent key give an empty list rather than a failure.
    void listShapes_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("depenses") << uR"({"depenses": [{"id": 1, "libelle": "Craie"}], "items": [{"libelle": "x"}]})"_s
                                  << QStringList{u"Craie"_s};
        QTest::newRow("items") << uR"({"items": [{"id": 2, "libelle": "Encre"}]})"_s << QStringList{u"Encre"_s};
        QTest::newRow("depenses.data") << uR"({"depenses": {"data": [{"libelle": "Papier"}], "total": 1}})"_s
                                       << QStringList{u"Papier"_s};
        QTest::newRow("items.data") << uR"({"items": {"data": [{"libelle": "Savon"}]}})"_s << QStringList{u"Savon"_s};
        QTest::newRow("a record without list") << uR"({"depenses": {"rows": [{"libelle": "x"}]}})"_s << QStringList{};
        QTest::newRow("a text") << uR"({"depenses": "aucune"})"_s << QStringList{};
        QTest::newRow("nothing") << uR"({})"_s << QStringList{};
    }
    void listShapes()
    {
        QFETCH(QString, payload);
        QFETCH(QStringList, labels);
        QStringList shown;
        // Labels are collected in order, so both the count and the order of claims are compared.
        for (const auto& expense : Expenses::expenses(parse(payload.toUtf8().constData())))
            shown.append(expense.libelle);
        QCOMPARE(shown, labels);
    }

    void expenseLines()
    {
        // The four claims cover a numeric id, a string id and no id; a fractional amount and a
        // textual one; a categorie that is an object, null or a bare string; and a submitted, a
        // paid and a draft status.
        const auto list = Expenses::expenses(parse(R"({"depenses": [
            {"id": 7, "libelle": "Craie", "montant": 12500.4, "statut": "soumise", "date_depense": "2026-12-03",
             "categorie": {"nom": "Fournitures"}},
            {"id": "8", "libelle": "Gasoil", "montant": "abc", "statut": "payee", "categorie": null},
            {"libelle": "Sans id", "montant": 1000, "statut": "soumise"},
            {"id": 9, "libelle": "Autre", "montant": 1, "statut": "brouillon", "categorie": "Divers"}]})"));
        QCOMPARE(list.size(), 4);
        // The detail joins the category name, the status and the date with " · ". The second claim
        // has no date, so its line stops after the status.
        QCOMPARE(list.at(0).detail, u"Fournitures · soumise · 2026-12-03"_s);
        // 12500.4 rounds to 12500 and is grouped in thousands.
        QCOMPARE(list.at(0).amount, u"12"_s + nnbsp + u"500 F"_s);
        // Approvable needs both a submitted status and an id; the claims that follow each lack one
        // of the two.
        QVERIFY(list.at(0).approvable());
        // Both a null and a string categorie fall back to this text, as the last claim shows too.
        QCOMPARE(list.at(1).detail, u"Sans catégorie · payee"_s);
        QCOMPARE(list.at(1).amount, u"0 F"_s); // an amount that is not a number reads as none
        QVERIFY(!list.at(1).approvable());
        // No id: nothing to approve, even when submitted.
        QVERIFY(list.at(2).submitted);
        QVERIFY(!list.at(2).approvable());
        QCOMPARE(list.at(3).detail, u"Sans catégorie · brouillon"_s); // unknown status as it came
    }

    void summary()
    {
        // The count comes straight from soumises. The month total 1234567.5 rounds up to 1 234 568
        // and is grouped twice.
        QCOMPARE(Expenses::summary(parse(R"({"soumises": 4, "total_mois": 1234567.5, "depenses": []})")),
                 u"4 à valider · 1"_s + nnbsp + u"234"_s + nnbsp + u"568 F ce mois"_s);
        // Without `soumises`, the submitted claims listed are counted.
        QCOMPARE(Expenses::summary(parse(R"({"items": [{"statut": "soumise"}, {"statut": "payee"},
                                                        {"statut": "soumise"}]})")),
                 u"2 à valider · 0 F ce mois"_s);
    }

    void offlineApprovalSendsNothing()
    {
        // The offline lambda makes approve fail at once, with the fixed message. The claim is
        // never marked as running.
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        ScriptedServer server;
        QNetworkAccessManager network;
        ApiClient api(settings, server.apiBase(), &network);
        ExpenseApprovals approvals(api, [] { return false; });
        approvals.approve(u"7"_s);
        QCOMPARE(approvals.error(), u"La validation des dépenses nécessite une connexion Internet."_s);
        QVERIFY(!approvals.isApproving(u"7"_s));
        // The pause gives any stray request time to reach the server before its log is checked for
        // being empty.
        QTest::qWait(100);
        QVERIFY(server.received().isEmpty());
    }

    void approvalRunsOncePerClaim()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        ScriptedServer server;
        // Claim 7 succeeds, and claim 8 is refused with a 409 whose message field becomes the
        // error text.
        server.answer("POST", "/api/v1/comptable/depenses/7/approuver", {200, R"({"success": true})"});
        server.answer("POST", "/api/v1/comptable/depenses/8/approuver",
                      {409, "{\"message\": \"Cette dépense n'est plus en attente de validation.\"}"});
        QNetworkAccessManager network;
        ApiClient api(settings, server.apiBase(), &network);
        ExpenseApprovals approvals(api, [] { return true; });
        QSignalSpy approved(&approvals, &ExpenseApprovals::approved);

        // A double click sends one request; the other claim stays approvable meanwhile.
        approvals.approve(u"7"_s);
        // The second call comes while the first request for 7 is still pending and is dropped, so
        // the server sees a single POST.
        approvals.approve(u"7"_s);
        QVERIFY(approvals.isApproving(u"7"_s));
        QVERIFY(!approvals.isApproving(u"8"_s));
        QTRY_COMPARE(approved.size(), 1);
        QCOMPARE(approved.first().first().toString(), u"7"_s);
        QCOMPARE(server.receivedFor("/api/v1/comptable/depenses/7/approuver").size(), 1);
        // The approval is posted with an empty JSON object as its body.
        QCOMPARE(server.last().body, std::string("{}"));
        QVERIFY(approvals.error().isEmpty());

        approvals.approve(u"8"_s);
        QTRY_VERIFY(!approvals.isApproving(u"8"_s));
        QCOMPARE(approvals.error(), u"Cette dépense n'est plus en attente de validation."_s);
        // A refusal does not emit approved, so the spy still holds only the first success.
        QCOMPARE(approved.size(), 1);

        // The next approval clears the previous failure.
        approvals.approve(u"7"_s);
        // The error is cleared as soon as approve is called, before any reply arrives.
        QVERIFY(approvals.error().isEmpty());
        QTRY_COMPARE(approved.size(), 2);
    }

    void idIsOneSegment()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        ScriptedServer server;
        QNetworkAccessManager network;
        ApiClient api(settings, server.apiBase(), &network);
        ExpenseApprovals approvals(api, [] { return true; });
        // The id is percent-encoded as one path segment, so its slashes become %2F and cannot
        // leave the claim's path.
        approvals.approve(u"1/../../me"_s);
        QTRY_VERIFY(!approvals.isApproving(u"1/../../me"_s));
        const auto sent = server.received();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().target, std::string("/api/v1/comptable/depenses/1%2F..%2F..%2Fme/approuver"));
        // Dots alone are a dot segment however encoded: they go as literal text.
        approvals.approve(u".."_s);
        QTRY_COMPARE(server.received().size(), 2);
        // Here the percent sign of %2E is itself encoded, giving %252E, so the segment is not read
        // as a parent step.
        QCOMPARE(server.last().target, std::string("/api/v1/comptable/depenses/%252E%252E/approuver"));
    }
};

// No widget is created, so a core application without GUI is enough.
QTEST_GUILESS_MAIN(ExpensesCoreTest)
#include "tst_expenses_core.moc"
