/*
 * Drives the "/depenses" view through ViewHarness with a ScriptedServer. It checks the summary,
 * the rows and the per-claim approve buttons, how a request in flight and a refusal are shown, and
 * the offline cases: a saved copy read without network, a failed reload once back online, no copy
 * at all, and an empty list. Desk owns the server and the harness, stores a token and signs in an
 * accountant, then opens the view at a fixed size. The helpers find labels and buttons by object
 * name among those shown, or about to be.
 */
#include "host/platform/NetworkMonitor.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "support/ViewHarness.h"
#include "support/ScriptedServer.h"
#include "sync/SnapshotView.h"
#include "sync/SyncService.h"
#include "ui/MessageBand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shown, or about to be: no widget up to the view is hidden (a rebuilt part is shown by the next
// event loop turn, a replaced one is hidden at once).
bool shown(QWidget* widget, QWidget* view)
{
    // Walks from the widget up to the view. Only a widget hidden by an explicit hide counts as
    // hidden, so a part that is not yet shown still counts as shown.
    for (QWidget* w = widget; w && w != view; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

// Two submitted claims and one paid one. soumises and total_mois drive the summary, and the paid
// claim tests that it gets a row but no button.
const std::string kList = R"({"success": true, "data": {"soumises": 2, "total_mois": 42000, "depenses": [
    {"id": 7, "libelle": "Craie", "montant": 12000, "statut": "soumise", "categorie": {"nom": "Fournitures"}},
    {"id": 8, "libelle": "Gasoil", "montant": 30000, "statut": "soumise", "date_depense": "2026-12-02"},
    {"id": 9, "libelle": "Encre", "montant": 5000, "statut": "payee"}]}})";

struct Desk
{
    // Declared before harness, so it is built first and its apiBase() is ready when harness is
    // constructed.
    ScriptedServer server;
    ViewHarness harness;

    explicit Desk(bool online) : harness(online, server.apiBase())
    {
        harness.settings().setValue(SyncService::tokenKey(), "t0k3n");
        harness.signInAs(uR"({"prenom": "Awa", "nom": "Koné", "role": "comptable", "etablissement_id": 1})"_s);
    }
    std::unique_ptr<QWidget> open()
    {
        auto view = harness.open(u"/depenses"_s);
        // Stops the whole run, because every caller would otherwise dereference a null view.
        if (!view)
            qFatal("no view");
        // A fixed size keeps the layout the same from run to run.
        view->resize(1000, 800);
        view->show();
        return view;
    }
};

QString textOf(QWidget& view, const char* name)
{
    for (QLabel* label : view.findChildren<QLabel*>(QString::fromLatin1(name)))
        if (shown(label, &view))
            return label->text();
    return {};
}

// The visible "Approuver" buttons by claim id.
QPushButton* approveButton(QWidget& view, const QString& id)
{
    for (QPushButton* button : view.findChildren<QPushButton*>(u"expenseApprove"_s))
        if (shown(button, &view) && button->property("expenseId").toString() == id)
            return button;
    return nullptr;
}

} // namespace

class ExpensesViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listAndApproval()
    {
        Desk desk(true);
        desk.server.answer("GET", "/api/v1/comptable/depenses", {200, kList});
        desk.server.answer("POST", "/api/v1/comptable/depenses/7/approuver", {200, R"({"success": true})"});
        auto view = desk.open();
        // 42000 is grouped as 42, a narrow space, then 000.
        QTRY_COMPARE(textOf(*view, "expensesSummary"), u"2 à valider · 42"_s + QChar(0x202F) + u"000 F ce mois"_s);
        QVERIFY(textOf(*view, "snapshotBadge").isEmpty()); // fresh and online: no badge
        QVERIFY(textOf(*view, "expensesOffline").isEmpty());
        QVERIFY(approveButton(*view, u"7"_s));
        QVERIFY(approveButton(*view, u"8"_s));
        QVERIFY(!approveButton(*view, u"9"_s)); // paid: nothing to approve
        // Three rows marked expenseRow, including the paid claim, against only two approve
        // buttons.
        const auto frames = view->findChildren<QFrame*>();
        QCOMPARE(
            std::count_if(frames.begin(), frames.end(), [](QFrame* f) { return f->property("expenseRow").toBool(); }),
            3);

        approveButton(*view, u"7"_s)->click();
        // While its request runs: "…" and disabled; the other claim stays approvable.
        QCOMPARE(approveButton(*view, u"7"_s)->text(), u"…"_s);
        QVERIFY(!approveButton(*view, u"7"_s)->isEnabled());
        QVERIFY(approveButton(*view, u"8"_s)->isEnabled());
        // Success: the list is loaded again.
        QTRY_COMPARE(desk.server.receivedFor("/api/v1/comptable/depenses").size(), 2);
        QTRY_COMPARE(approveButton(*view, u"7"_s)->text(), u"Approuver"_s);

        // A refusal shows in the alarm box above the list, which stays.
        desk.server.answer(
            "POST", "/api/v1/comptable/depenses/8/approuver",
            {403,
             R"({"message": "Seuls le comptable, le fondateur gérant ou un gestionnaire mandaté peuvent approuver une dépense."})"});
        approveButton(*view, u"8"_s)->click();
        QTRY_VERIFY(textOf(*view, "expensesAlarm").startsWith(u"Seuls le comptable"_s));
        // The refused claim's button becomes usable again.
        QVERIFY(approveButton(*view, u"8"_s)->isEnabled());
        // A refusal does not reload the list; the GET count stays at two.
        QCOMPARE(desk.server.receivedFor("/api/v1/comptable/depenses").size(), 2);
    }

    void offlineReadsTheCopyAndApprovesNothing()
    {
        Desk desk(false);
        // Stores the list's data object as the saved copy under 1, the establishment of the
        // signed-in user, so the offline view has something to read.
        const SnapshotView store(SnapshotView::Kind::DepensesList, desk.harness.app().api(), desk.harness.db(),
                                 desk.harness.settings());
        QVERIFY(store.save(1, QJsonDocument::fromJson(QByteArray::fromStdString(kList))["data"].toObject()));
        auto view = desk.open();
        QTRY_VERIFY(textOf(*view, "snapshotBadge").endsWith(u" · hors ligne"_s));
        QCOMPARE(textOf(*view, "expensesOffline"),
                 u"Consultation hors ligne. Approuver une dépense nécessite le réseau."_s);
        QVERIFY(approveButton(*view, u"7"_s));
        QVERIFY(!approveButton(*view, u"7"_s)->isEnabled());
        // Offline, not even the list is requested.
        QVERIFY(desk.server.received().isEmpty());

        // Back online with the service failing: the copy, marked " · cache", and the buttons enabled.
        desk.server.answer("GET", "/api/v1/comptable/depenses", {500, R"({"message": "Panne."})"});
        // Going online triggers a reload. Its 500 leaves the copy on screen, now badged as cache.
        desk.harness.network().setOnline(true);
        QTRY_VERIFY(textOf(*view, "snapshotBadge").endsWith(u" · cache"_s));
        QTRY_VERIFY(approveButton(*view, u"7"_s) && approveButton(*view, u"7"_s)->isEnabled());
        QVERIFY(textOf(*view, "expensesOffline").isEmpty());
    }

    void neverOnline()
    {
        Desk desk(false);
        auto view = desk.open();
        // With no copy and no network, only the error label is filled, and no empty-list text is
        // shown.
        QTRY_COMPARE(textOf(*view, "snapshotError"), u"Connectez-vous une fois en ligne pour charger l’Accueil."_s);
        QVERIFY(textOf(*view, "expensesEmpty").isEmpty());
    }

    void emptyList()
    {
        Desk desk(true);
        // The items.data shape with an empty array gives the empty text and a summary of zeros.
        desk.server.answer("GET", "/api/v1/comptable/depenses", {200, R"({"data": {"items": {"data": []}}})"});
        auto view = desk.open();
        QTRY_COMPARE(textOf(*view, "expensesEmpty"), u"Aucune dépense à afficher."_s);
        QCOMPARE(textOf(*view, "expensesSummary"), u"0 à valider · 0 F ce mois"_s);
    }
};

QTEST_MAIN(ExpensesViewsTest)
#include "tst_expenses_views.moc"
