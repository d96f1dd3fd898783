/*
 * Exercises the dashboard and cashier-desk views through the shared view harness, against a
 * loopback server whose answers each test scripts and a network monitor the test switches by hand.
 * Every test builds a Desk, which stores a token and signs in with a role. It may then seed a
 * stored snapshot with storeCopy or script answers before opening a route, since opening it starts
 * the first load. Checks read visible label texts by object name and poll with QTRY_* while
 * requests complete. The snapshot tests decide which source a view shows: the fresh answer, the
 * stored copy with an offline or cache badge, or an error. The desk tests cover the registration
 * list and the payment form's idempotency key.
 */
#include "host/AppServices.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "support/ScriptedServer.h"
#include "sync/SnapshotView.h"
#include "sync/SyncService.h"
#include "ui/MessageBand.h"
#include "support/ViewHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// Serialises an object as compact JSON text, in the std::string form the scripted server takes as
// an answer body.
std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Narrow no-break space (U+202F), which the views put between thousands in amounts: 12500 is
// expected as "12", this space, then "500 F".
const QString nnbsp(QChar(0x202F));

// The shared view harness, pointed at a loopback service the test scripts, signed in with a role.
struct Desk
{
    // Declared before harness because members are built in declaration order and the harness
    // constructor reads server.apiBase(); swapping them would hand it an unbuilt server.
    ScriptedServer server;
    ViewHarness harness;
    // Refers into harness.navigations, so it is valid only while this Desk lives; it collects the
    // routes a view asks to go to.
    QStringList& navigations;

    // online sets the monitor's starting state; role defaults to "comptable" and decides which
    // dashboards and calls the view allows.
    explicit Desk(bool online, const QString& role = QStringLiteral("comptable"))
        : harness(online, server.apiBase()), navigations(harness.navigations)
    {
        // A token is written under the sync service's key before sign-in, so the harness starts
        // with a stored token.
        harness.settings().setValue(SyncService::tokenKey(), "t0k3n");
        // The signed-in user is passed as compact JSON text carrying the role and etablissement_id
        // 1.
        harness.signInAs(QString::fromUtf8(QJsonDocument(QJsonObject{{"prenom", "Awa"},
                                                                     {"nom", "Koné"},
                                                                     {"role", role},
                                                                     {"etablissement_id", 1}})
                                               .toJson(QJsonDocument::Compact)));
    }

    // Runs raw SQL on the harness database and aborts the whole run with qFatal on failure, so a
    // broken setup statement cannot pass unnoticed; used to plant triggers.
    void exec(const QString& sql)
    {
        if (!harness.db().execute(sql, {}))
            qFatal("%s", qPrintable(sql));
    }

    // Saves payload as the stored copy of the given dashboard kind under id 1, the same number the
    // signed-in user carries as etablissement_id; a failed save aborts the run.
    void storeCopy(SnapshotView::Kind kind, const QJsonObject& payload)
    {
        const SnapshotView view(kind, harness.app().api(), harness.db(), harness.settings());
        if (!view.save(1, payload))
            qFatal("snapshot");
    }

    // Opens a route through the harness, aborting if nothing handles it, and shows the view at a
    // fixed size. The caller owns the view, and dropping the pointer destroys it, which
    // aLoadEndingAfterTheViewIsGoneChangesNothing relies on.
    std::unique_ptr<QWidget> open(const QString& path)
    {
        auto view = harness.open(path);
        if (!view)
            qFatal("no view for %s", qPrintable(path));
        view->resize(1100, 800);
        view->show();
        return view;
    }

    // Lets a test flip connectivity while a view is open, as offlineCashHomeShowsTheCopy does to
    // trigger a fresh load.
    ManualNetworkMonitor* network() { return &harness.network(); }
};

// Text of the named label, or an empty string when the label is missing or hidden inside the view,
// so absent and hidden read alike in comparisons.
QString textOf(QWidget& view, const char* name)
{
    auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(&view) ? label->text() : QString();
}

// Every visible label text of a view, for "is this shown" checks.
QStringList shownTexts(QWidget& view)
{
    // Checks match whole label texts, so a figure such as "700 F" is found only when it is a
    // label's entire text; hidden and empty labels are skipped.
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Stored dashboard payload with encaissements_jour 12500, which the cash home renders as 12,
// narrow space, 500 F.
const QJsonObject cashCopy{{"kpis", QJsonObject{{"encaissements_jour", 12500}, {"nb_paiements_jour", 1}}}};
} // namespace

class DashboardsViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cashier home reads the comptable dashboard snapshot. Offline it shows the stored copy
    // with a badge ending " · hors ligne" and sends nothing. Coming back online replaces it with a
    // fresh figure.
    void offlineCashHomeShowsTheCopy()
    {
        Desk desk(false, "caissiere");
        desk.storeCopy(SnapshotView::Kind::ComptableDashboard, cashCopy);
        auto view = desk.open("/caissiere");
        QTRY_VERIFY(textOf(*view, "snapshotBadge").startsWith("Données du "));
        QVERIFY(textOf(*view, "snapshotBadge").endsWith(" · hors ligne"));
        QTRY_VERIFY(shownTexts(*view).contains("12" + nnbsp + "500 F"));
        QTRY_VERIFY(shownTexts(*view).contains("Accueil caisse"));
        QVERIFY(desk.server.received().isEmpty());

        // Back online: a fresh figure, and no badge any more.
        desk.server.answer("GET", "/api/v1/comptable/dashboard",
                           {200, json({{"data", QJsonObject{{"kpis", QJsonObject{{"encaissements_jour", 25000}}}}}})});
        // The answer is scripted before going online so that the reload this triggers gets 25000,
        // shown as 25, narrow space, 000 F, and the badge hides.
        desk.network()->setOnline(true);
        QTRY_VERIFY(shownTexts(*view).contains("25" + nnbsp + "000 F"));
        QVERIFY(!view->findChild<QLabel*>("snapshotBadge")->isVisibleTo(view.get()));
    }

    // Online, but the fetch fails with 500: the stored copy is shown and its badge ends " · cache"
    // instead of the offline suffix.
    void serviceErrorWithACopyShowsTheCopy()
    {
        Desk desk(true);
        desk.storeCopy(SnapshotView::Kind::ComptableDashboard, cashCopy);
        desk.server.answer("GET", "/api/v1/comptable/dashboard", {500, R"({"message":"Panne du service."})"});
        auto view = desk.open("/caissiere");
        QTRY_VERIFY(textOf(*view, "snapshotBadge").endsWith(" · cache"));
        QTRY_VERIFY(shownTexts(*view).contains("12" + nnbsp + "500 F"));
    }

    // Offline with nothing stored: the pilotage view shows the first-connection text and a retry
    // button.
    void neverOnlineAsksForAFirstConnection()
    {
        Desk desk(false);
        auto view = desk.open("/pilotage");
        QTRY_COMPARE(textOf(*view, "snapshotError"), QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil."));
        auto* retry = view->findChild<QPushButton*>("snapshotRetry");
        QVERIFY(retry->isVisibleTo(view.get()));
        // A copy stored after opening is picked up only by the retry; 700 stays below a thousand,
        // so it shows with no separator as "700 F".
        desk.storeCopy(SnapshotView::Kind::Pilotage, QJsonObject{{"tresorerie", QJsonObject{{"caisse", 700}}}});
        retry->click();
        QTRY_VERIFY(shownTexts(*view).contains("700 F"));
        QVERIFY(textOf(*view, "snapshotBadge").endsWith(" · hors ligne"));
    }

    // A 403 shows the service's message as the error, and the stored copy's section heading stays
    // hidden, so a refusal is not masked by older data.
    void aRefusalIsShownNotHiddenBehindTheCopy()
    {
        Desk desk(true, "directeur_adjoint");
        desk.storeCopy(SnapshotView::Kind::Strategie, QJsonObject{{"finances", QJsonObject{}}});
        desk.server.answer("GET", "/api/v1/director/dashboard/strategique",
                           {403, json({{"message", "Accès refusé : ce tableau de bord n'est pas ouvert à votre rôle."}})});
        auto view = desk.open("/strategie");
        QTRY_COMPARE(textOf(*view, "snapshotError"),
                     QStringLiteral("Accès refusé : ce tableau de bord n'est pas ouvert à votre rôle."));
        QVERIFY(!shownTexts(*view).contains("Finances — résultat & trésorerie"));
    }

    // A 200 whose data is an array rather than an object counts as a failed fetch. The copy shows
    // with the cache badge, and reading the store afterwards proves the array did not overwrite it
    // (en_attente still 4).
    void answersThatAreNotObjectsAreFailedFetches()
    {
        Desk desk(true);
        desk.storeCopy(SnapshotView::Kind::Strategie, QJsonObject{{"depenses", QJsonObject{{"en_attente", 4}}}});
        desk.server.answer("GET", "/api/v1/director/dashboard/strategique", {200, R"({"data": [1, 2]})"});
        auto view = desk.open("/strategie");
        QTRY_VERIFY(textOf(*view, "snapshotBadge").endsWith(" · cache"));
        const SnapshotView stored(SnapshotView::Kind::Strategie, desk.harness.app().api(), desk.harness.db(),
                                  desk.harness.settings());
        QCOMPARE((*stored.load(1))->payload.toObject().value("depenses").toObject().value("en_attente").toInt(), 4);
    }

    void steeringCopyWinsWhenTheFreshOneCannotBeStored()
    {
        Desk desk(true, "fondateur");
        desk.storeCopy(SnapshotView::Kind::Pilotage, QJsonObject{{"tresorerie", QJsonObject{{"caisse", 700}}}});
        // The trigger makes every UPDATE on pilotage_snapshot fail. It is created after storeCopy
        // so the seed write still lands, and the fresh 900 then cannot be stored.
        desk.exec("CREATE TRIGGER no_write BEFORE UPDATE ON pilotage_snapshot BEGIN SELECT RAISE(FAIL, 'disque plein'); END");
        desk.server.answer("GET", "/api/v1/director/dashboard/pilotage",
                           {200, json({{"data", QJsonObject{{"tresorerie", QJsonObject{{"caisse", 900}}}}}})});
        auto view = desk.open("/pilotage");
        // Because the fresh answer could not be stored, the view keeps the stored 700 with the
        // cache badge and does not show 900, while the page heading still appears.
        QTRY_VERIFY(textOf(*view, "snapshotBadge").endsWith(" · cache"));
        QTRY_VERIFY(shownTexts(*view).contains("700 F"));
        QVERIFY(!shownTexts(*view).contains("900 F"));
        QTRY_VERIFY(shownTexts(*view).contains("Que devez-vous piloter aujourd'hui ?"));
    }

    // Rows give the role, the status /me/today answers with, whether that call is expected and
    // whether the instructions card appears; directeur_adjoint is not asked at all.
    void officeInstructionsCard_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("todayStatus");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("shown");
        QTest::newRow("directeur: asked once, shown") << "directeur" << 200 << true << true;
        QTest::newRow("directeur, failing call: no card") << "directeur" << 500 << true << false;
        QTest::newRow("directeur_adjoint: never asked") << "directeur_adjoint" << 200 << false << false;
    }

    void officeInstructionsCard()
    {
        QFETCH(QString, role);
        QFETCH(int, todayStatus);
        QFETCH(bool, asked);
        QFETCH(bool, shown);
        Desk desk(true, role);
        desk.server.answer("GET", "/api/v1/director/dashboard/pedagogie-suivi",
                           {200, json({{"data", QJsonObject{{"vue_generale", QJsonObject{{"nombre_classes", 20}}}}}})});
        // Three items with only two distinct item_key values: the card is expected to show 2, so
        // items sharing a key count once.
        desk.server.answer("GET", "/api/v1/me/today",
                           {todayStatus, todayStatus == 200 ? R"({"data":{"items":[{"item_key":"a"},{"item_key":"a"},{"item_key":"b"}]}})"
                                                            : R"({"message":"Panne"})"});
        auto view = desk.open("/suivi-pedagogique");
        QTRY_VERIFY(shownTexts(*view).contains("Vue générale"));
        // A fixed wait after the view is up lets any /me/today request arrive before counting,
        // since QTRY cannot prove that a count stays at zero.
        QTest::qWait(100);
        const auto requests = desk.server.receivedFor("/api/v1/me/today");
        QCOMPARE(requests.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(requests.first().params.find("limit")->second, std::string("5"));
        QTRY_COMPARE(shownTexts(*view).contains("Instructions des bureaux"), shown);
        if (shown)
            QTRY_VERIFY(shownTexts(*view).contains("2"));
        // A reload does not ask again.
        view->findChild<QPushButton*>("snapshotRefresh")->click();
        QTest::qWait(100);
        QCOMPARE(desk.server.receivedFor("/api/v1/me/today").size(), asked ? 1 : 0);
    }

    // The view is destroyed at the end of the inner block while its dashboard request is still
    // out. The test waits until the server has seen it, then 100 ms for the answer to arrive with
    // no view left. Opening another route afterwards must still work.
    void aLoadEndingAfterTheViewIsGoneChangesNothing()
    {
        Desk desk(true, "caissier");
        desk.server.answer("GET", "/api/v1/comptable/dashboard", {200, json({{"data", cashCopy}})});
        {
            auto view = desk.open("/caissiere");
        }
        QTRY_COMPARE(desk.server.receivedFor("/api/v1/comptable/dashboard").size(), 1);
        QTest::qWait(100);
        auto later = desk.open("/caissiere/debiteurs");
        QVERIFY(later);
    }

    // A 403 on the debtors list shows a fixed delegation text in place of the service's own
    // message, and neither the rows widget nor a summary appears.
    void debtorsRefusedShowTheDelegationText()
    {
        Desk desk(true, "caissiere");
        desk.server.answer("GET", "/api/v1/comptable/absents-debiteurs", {403, R"({"message":"Délégation requise."})"});
        auto view = desk.open("/caissiere/debiteurs");
        QTRY_COMPARE(textOf(*view, "deskError"),
                     QStringLiteral("Délégation « recouvrement » requise pour cet écran — demandez-la à la direction."));
        QVERIFY(!view->findChild<QWidget*>("deskRows"));
        QVERIFY(textOf(*view, "deskSummary").isEmpty());
    }

    // Each pending registration becomes a button in deskRows; its surname shows in capitals and
    // statut_inscription partiel as "Inscrit partiellement".
    void pendingRegistrationsOpenThePayment()
    {
        Desk desk(true, "caissier");
        desk.server.answer("GET", "/api/v1/comptable/inscriptions-a-encaisser",
                           {200, R"({"data":[{"id":7,"eleve":{"id":1001,"prenom":"Awa","nom":"Koné"},"classe":{"nom":"6ème A"},"statut_inscription":"partiel"}]})"});
        auto view = desk.open("/caissiere/inscriptions");
        QPushButton* row = nullptr;
        // Polls until deskRows exists and holds a button; the assignment inside the condition
        // keeps that button for the click below.
        QTRY_VERIFY((row = view->findChild<QWidget*>("deskRows") ? view->findChild<QWidget*>("deskRows")->findChild<QPushButton*>() : nullptr));
        QTRY_VERIFY(shownTexts(*view).contains("Awa KONÉ"));
        QTRY_VERIFY(shownTexts(*view).contains("Inscrit partiellement"));
        row->click();
        // The route takes the registration id, then the pupil id, from the row: 7 and 1001 give
        // /caissiere/inscriptions/7/eleve/1001.
        QCOMPARE(desk.navigations, QStringList{"/caissiere/inscriptions/7/eleve/1001"});
    }

    // The key belongs to the payment: a retry with the same fields resends it; a success or a
    // changed field makes a new one.
    void theIdempotencyKeyFollowsThePayment()
    {
        // Five POSTs in all. The first fails (key K1) and the second is the Enter retry (K1
        // again). The third follows a mode change (new K2), and the fourth repeats it unchanged
        // and succeeds (K2). The fifth comes after that success (new K3).
        Desk desk(true, "comptable");
        const std::string path = "/api/v1/comptable/paiements";
        // Every payment POST answers 500 until it is scripted again further down.
        desk.server.answer("POST", path, {500, R"({"message":"Service indisponible."})"});
        auto view = desk.open("/caissiere/inscriptions/7/eleve/1001");
        auto* amount = view->findChild<QLineEdit*>("amount");
        auto* collect = view->findChild<QPushButton*>("collect");
        // With the amount empty the button is disabled; it enables once amount, target and mode
        // are set below.
        QVERIFY(!collect->isEnabled());
        QTest::keyClicks(amount, "12500");
        view->findChild<QPushButton*>("target_scolarite")->click();
        // Index 3 is the mode the first request body is later checked against.
        view->findChild<QComboBox*>("mode")->setCurrentIndex(3);
        QVERIFY(collect->isEnabled());
        collect->click();
        // While the request is out the button shows "Encaissement…" and is disabled, so a second
        // click cannot send a parallel payment.
        QCOMPARE(collect->text(), QStringLiteral("Encaissement…"));
        QVERIFY(!collect->isEnabled());
        QTRY_COMPARE(textOf(*view, "paymentError"), QStringLiteral("Service indisponible."));
        // A failed payment keeps the typed amount so the same payment can be retried.
        QCOMPARE(amount->text(), QStringLiteral("12500"));

        QTest::keyClick(amount, Qt::Key_Return); // Enter submits: the same payment again
        QTRY_COMPARE(desk.server.receivedFor(path).size(), 2);
        QTRY_VERIFY(collect->isEnabled());
        // Reads the JSON body of the i-th POST to the payment path, in the order the server
        // received them.
        auto bodyOf = [&](int i) {
            return QJsonDocument::fromJson(QByteArray::fromStdString(desk.server.receivedFor(path).at(i).body)).object();
        };
        const QJsonObject first = bodyOf(0);
        QCOMPARE(first.value("eleve_id").toInt(), 1001);
        QCOMPARE(first.value("montant").toDouble(), 12500.0);
        QCOMPARE(first.value("mode").toString(), QStringLiteral("wave"));
        QCOMPARE(first.value("poste_cible").toString(), QStringLiteral("scolarite"));
        // The key must parse as a UUID.
        QVERIFY(!QUuid::fromString(first.value("idempotency_key").toString()).isNull());
        QCOMPARE(bodyOf(1).value("idempotency_key"), first.value("idempotency_key"));

        // A changed field is another payment.
        view->findChild<QComboBox*>("mode")->setCurrentIndex(0);
        // Mode index 0 changes the payment, so this third request gets a new key even though the
        // last attempt failed.
        collect->click();
        QTRY_COMPARE(desk.server.receivedFor(path).size(), 3);
        QVERIFY(bodyOf(2).value("idempotency_key") != first.value("idempotency_key"));
        QTRY_VERIFY(collect->isEnabled());

        // Success: the amount clears, the target and mode stay, the next payment gets a new key.
        desk.server.answer("POST", path, {201, R"({"success":true,"message":"Paiement enregistré."})"});
        // Fields are unchanged since the failed third request, so this fourth one resends its key
        // and now succeeds.
        collect->click();
        QTRY_COMPARE(textOf(*view, "paymentSuccess"), QStringLiteral("Paiement enregistré."));
        QCOMPARE(bodyOf(3).value("idempotency_key"), bodyOf(2).value("idempotency_key"));
        // On success the amount clears while the target button and the mode (especes, index 0)
        // stay, and the earlier error clears.
        QVERIFY(amount->text().isEmpty());
        QVERIFY(textOf(*view, "paymentError").isEmpty());
        QVERIFY(view->findChild<QPushButton*>("target_scolarite")->isChecked());
        QCOMPARE(view->findChild<QComboBox*>("mode")->currentData().toString(), QStringLiteral("especes"));

        // This 422 answer serves the fifth request; its key differs from the successful fourth
        // one, because a success ends the old key.
        desk.server.answer("POST", path, {422, R"({"message":"Le montant doit être un nombre entier de francs supérieur à 0."})"});
        QTest::keyClicks(amount, "12500");
        collect->click();
        QTRY_COMPARE(desk.server.receivedFor(path).size(), 5);
        QVERIFY(bodyOf(4).value("idempotency_key") != bodyOf(3).value("idempotency_key"));
        QTRY_COMPARE(textOf(*view, "paymentError"),
                     QStringLiteral("Le montant doit être un nombre entier de francs supérieur à 0."));
        QCOMPARE(amount->text(), QStringLiteral("12500"));
        // The earlier success stays until the view is left.
        QCOMPARE(textOf(*view, "paymentSuccess"), QStringLiteral("Paiement enregistré."));
    }

    // The pupil id in the route is not a number: collecting fails locally with an error and no
    // payment request leaves.
    void aPupilThatIsNotANumberSendsNothing()
    {
        Desk desk(true, "comptable");
        auto view = desk.open("/caissiere/inscriptions/7/eleve/12abc");
        QTest::keyClicks(view->findChild<QLineEdit*>("amount"), "5000");
        view->findChild<QPushButton*>("collect")->click();
        QCOMPARE(textOf(*view, "paymentError"), QStringLiteral("Identifiant d'élève invalide."));
        // A short wait gives any stray request time to reach the server before checking that none
        // came.
        QTest::qWait(50);
        QVERIFY(desk.server.receivedFor("/api/v1/comptable/paiements").isEmpty());
        // Letters never reach the amount.
        QTest::keyClicks(view->findChild<QLineEdit*>("amount"), "abc");
        // The amount field keeps only digits, so typed letters leave it at 5000.
        QCOMPARE(view->findChild<QLineEdit*>("amount")->text(), QStringLiteral("5000"));
    }
};

// QTEST_MAIN builds a QApplication here because the views are widgets.
QTEST_MAIN(DashboardsViewsTest)
#include "tst_dashboards_views.moc"
