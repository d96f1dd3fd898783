/*
 * Tests the Router's history and its guarded navigation, RouteTable resolution and pattern
 * matching, the portal placement and bridge address helpers, and the menu model's rules. Most
 * cases build their own small Router or RouteTable. guard links them by giving the Router a
 * resolver that asks a RouteTable where a target settles for one user, so a refused address is
 * replaced before it enters the history. No GUI event loop is needed.
 */
#include "workspace/NavigationMenu.h"
#include "workspace/PortalAddress.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// The router's history, the edit guard, parameters, portal paths and the menu's rules.
class RouterTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void historyPushesAndGoesBack()
    {
        Router router;
        // Spies on currentChanged so the count at the end shows which calls moved the current
        // entry.
        QSignalSpy changes(&router, &Router::currentChanged);
        // A new router starts on home with a one-entry history, so there is nothing to go back to.
        QCOMPARE(router.current(), QStringLiteral("/"));
        QVERIFY(!router.canGoBack());
        router.navigate("/appel");
        router.navigate("/appel/feuille?classe=6A");
        // currentPath and currentQuery split the stored entry at the '?', while current and
        // history keep it whole.
        QCOMPARE(router.currentPath(), QStringLiteral("/appel/feuille"));
        QCOMPARE(router.currentQuery().queryItemValue("classe"), QStringLiteral("6A"));
        QCOMPARE(router.history(), QStringList({"/", "/appel", "/appel/feuille?classe=6A"}));
        QVERIFY(router.back());
        QCOMPARE(router.current(), QStringLiteral("/appel"));
        // A new navigation after going back drops the forward entries.
        router.navigate("/finances");
        QCOMPARE(router.history(), QStringList({"/", "/appel", "/finances"}));
        QVERIFY(router.back());
        QVERIFY(router.back());
        QVERIFY(!router.back());
        QCOMPARE(router.current(), QStringLiteral("/"));
        // Six changes: three navigations and the three backs that moved; the last back, made at
        // the first entry, fails and emits nothing.
        QCOMPARE(changes.count(), 6);
    }

    void replaceDropsTheCurrentEntry()
    {
        Router router;
        router.navigate("/dossiers");
        // The second argument replaces the current entry instead of pushing, so /dossiers is gone
        // and back leads straight to home.
        router.navigate("/appel", true);
        QCOMPARE(router.history(), QStringList({"/", "/appel"}));
        router.back();
        QCOMPARE(router.current(), QStringLiteral("/"));
    }

    // Each row gives the path navigated to from /emploi-du-temps, whether the signed-in role may
    // edit the timetable, and where the router must end up.
    void guard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<QString>("landing");
        QTest::newRow("creneaux refused") << "/emploi-du-temps/creneaux" << false << "/emploi-du-temps/grille";
        QTest::newRow("salles refused") << "/emploi-du-temps/salles" << false << "/emploi-du-temps/grille";
        QTest::newRow("plages refused") << "/emploi-du-temps/plages" << false << "/emploi-du-temps/grille";
        QTest::newRow("new session refused") << "/emploi-du-temps/seance/nouvelle" << false
                                             << "/emploi-du-temps/grille";
        // Query items do not stop the :id pattern from matching, and the refusal drops the query
        // along with the path.
        QTest::newRow("session :id refused") << "/emploi-du-temps/seance/17?x=1" << false
                                             << "/emploi-du-temps/grille";
        QTest::newRow("creneaux allowed") << "/emploi-du-temps/creneaux" << true << "/emploi-du-temps/creneaux";
        QTest::newRow("session :id allowed") << "/emploi-du-temps/seance/17" << true << "/emploi-du-temps/seance/17";
        // Only the five editor patterns are guarded, so a role that may not edit can still reach
        // the timetable home and the grid.
        QTest::newRow("grid is not guarded") << "/emploi-du-temps/grille" << false << "/emploi-du-temps/grille";
        QTest::newRow("timetable home is not guarded") << "/emploi-du-temps" << false << "/emploi-du-temps";
        // An extra segment matches no row, and an address with no row is let through unchanged.
        QTest::newRow("deeper path is not guarded") << "/emploi-du-temps/seance/17/x" << false
                                                    << "/emploi-du-temps/seance/17/x";
    }
    void guard()
    {
        QFETCH(QString, path);
        QFETCH(bool, mayEdit);
        QFETCH(QString, landing);
        QList<Route> rows;
        for (const char* pattern : {"/emploi-du-temps", "/emploi-du-temps/grille"})
            rows.append({.pattern = pattern});
        for (const char* pattern : {"/emploi-du-temps/seance/nouvelle", "/emploi-du-temps/seance/:id",
                                    "/emploi-du-temps/creneaux", "/emploi-du-temps/salles", "/emploi-du-temps/plages"})
            rows.append({.pattern = pattern, .access = RouteAccess::timetableEditor()});
        const RouteTable table(rows);
        // Counts the five rows that carry the timetable editor rule.
        QCOMPARE(table.editGuardPatterns().size(), 5);
        // directeur is in the editor set and secretaire is not, which matches timetableEditors in
        // the route-access test.
        const OptionalUser user = SessionUser(QJsonObject{{"role", mayEdit ? "directeur" : "secretaire"}});
        // The router stores what the resolver returns for each target, so a refused path never
        // enters the history and back cannot reach it.
        Router router([&](const QString& target) { return table.resolve(target, user); });
        router.navigate("/emploi-du-temps");
        router.navigate(path);
        QCOMPARE(router.current(), landing);
        // The back button never returns to a refused path.
        router.back();
        QCOMPARE(router.current(), QStringLiteral("/emploi-du-temps"));
        // Navigating to the current address again still pushes an entry, as the timetable home row
        // shows: back then stays on /emploi-du-temps. After the back, history reports only the two
        // entries up to the current one.
        QCOMPARE(router.history().size(), 2);
    }

    void parameters()
    {
        using Params = QHash<QString, QString>;
        // Each :name captures one whole segment, hyphens included, as e-9 shows.
        QCOMPARE(Router::match("/caissiere/inscriptions/:id/eleve/:eleveId", "/caissiere/inscriptions/5/eleve/e-9"),
                 std::optional<Params>(Params{{"id", "5"}, {"eleveId", "e-9"}}));
        // A parameter segment cannot be missing.
        QCOMPARE(Router::match("/director/classes-a-confirmer/:id", "/director/classes-a-confirmer"), std::nullopt);
        // Extra segments beyond the pattern make the match fail.
        QCOMPARE(Router::match("/educateur/rentree/:id", "/educateur/rentree/12/x"), std::nullopt);
        // A trailing slash is ignored, and a pattern without placeholders gives an empty map
        // rather than no match.
        QCOMPARE(Router::match("/appel", "/appel/"), std::optional<Params>(Params{}));
    }

    void portalPaths()
    {
        // A portal path maps to a placement whose target is the web path to open.
        QCOMPARE(Router::portalPlacement("/agence-ia", {})->target,
                 std::optional<QString>("/marketing/agent/community-manager"));
        QCOMPARE(Router::portalPlacement("/portefeuille", {})->target,
                 std::optional<QString>("/marketing/organizations"));
        // /page-web takes its target from the percent-encoded path query item, decoded here to
        // /notes?a=1.
        QCOMPARE(Router::portalPlacement("/page-web", QUrlQuery("path=%2Fnotes%3Fa%3D1"))->target,
                 std::optional<QString>("/notes?a=1"));
        // /page-web without path still has a placement, but its target is empty.
        QVERIFY(Router::portalPlacement("/page-web", {}).has_value());
        QCOMPARE(Router::portalPlacement("/page-web", {})->target, std::nullopt);
        // Native routes, home included, have no placement at all.
        QVERIFY(!Router::portalPlacement("/", {}));
        QVERIFY(!Router::portalPlacement("/finances", {}));
    }

    // Refusals and incomplete addresses are followed until they settle; a later row replaces an earlier one.
    void resolveFollowsTheTable()
    {
        // /appel/feuille needs classe and falls back to /appel; /x/:id has no rule, and /x/nouveau
        // is restricted by directionRole.
        RouteTable table({{.pattern = "/appel", .access = RouteAccess::administrativeStaff()},
                          {.pattern = "/appel/feuille",
                           .access = RouteAccess::administrativeStaff(),
                           .requiredQuery = {"classe"},
                           .incompleteTarget = "/appel"},
                          {.pattern = "/x/:id"},
                          {.pattern = "/x/nouveau", .access = RouteAccess::directionRole()}});
        const OptionalUser secretaire = SessionUser(QJsonObject{{"role", "secretaire"}});
        const OptionalUser caissier = SessionUser(QJsonObject{{"role", "caissier"}});
        QCOMPARE(table.resolve("/appel/feuille?classe=c1", secretaire), QStringLiteral("/appel/feuille?classe=c1"));
        // A classe holding only a space counts as missing, so the sheet falls back to /appel.
        QCOMPARE(table.resolve("/appel/feuille?classe=%20", secretaire), QStringLiteral("/appel"));
        // caissier is refused the sheet and ends at home; falling back to /appel would be refused
        // too.
        QCOMPARE(table.resolve("/appel/feuille", caissier), QStringLiteral("/"));
        // With no user at all, any row with an access rule is refused.
        QCOMPARE(table.resolve("/appel", std::nullopt), QStringLiteral("/"));
        // An address with no row comes back unchanged, query included.
        QCOMPARE(table.resolve("/ailleurs?a=1", caissier), QStringLiteral("/ailleurs?a=1"));
        // The literal row wins over the parameterised one.
        QCOMPARE(table.resolve("/x/nouveau", secretaire), QStringLiteral("/"));
        QCOMPARE(table.resolve("/x/12", secretaire), QStringLiteral("/x/12"));
        // find returns the matched row with the parameters captured from the address.
        QCOMPARE(table.find("/x/12")->params.value("id"), QStringLiteral("12"));
        // The new /appel row has no rule. It replaces the old one in place, so the patterns keep
        // their order and caissier is then let in.
        table.add({{.pattern = "/appel"}});
        QCOMPARE(table.patterns(), (QStringList{"/appel", "/appel/feuille", "/x/:id", "/x/nouveau"}));
        QCOMPARE(table.resolve("/appel", caissier), QStringLiteral("/appel"));
    }

    void bridgeAddressEncodesEveryValue()
    {
        // token, return_url and target are each fully percent-encoded, so the &, # and + in the
        // token and the ? and & in the target cannot split the query.
        const QUrl url = PortalAddress::bridgeUrl("http://127.0.0.1:8765", "ab&c#d+e", "korvane://app/finances",
                                                  QStringLiteral("/notes?x=1&y=2"));
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:8765/desktop-bridge?token=ab%26c%23d%2Be"
                                "&return_url=korvane%3A%2F%2Fapp%2Ffinances&target=%2Fnotes%3Fx%3D1%26y%3D2"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("ab&c#d+e"));
        // With no target, the target item is left out entirely.
        QCOMPARE(PortalAddress::bridgeUrl("http://h", "t", "korvane://app/", std::nullopt).toString(),
                 QStringLiteral("http://h/desktop-bridge?token=t&return_url=korvane%3A%2F%2Fapp%2F"));
    }

    void returnAddressesNameNativeRoutes()
    {
        // Only the app host under the custom scheme maps back to a native route; an empty path
        // becomes home, and the query is kept.
        QCOMPARE(PortalAddress::nativeRouteOf(QUrl("korvane://app/finances")), std::optional<QString>("/finances"));
        QCOMPARE(PortalAddress::nativeRouteOf(QUrl("korvane://app")), std::optional<QString>("/"));
        QCOMPARE(PortalAddress::nativeRouteOf(QUrl("korvane://app/appel/feuille?classe=6A")),
                 std::optional<QString>("/appel/feuille?classe=6A"));
        // Another host or another scheme gives no route.
        QCOMPARE(PortalAddress::nativeRouteOf(QUrl("korvane://other/finances")), std::nullopt);
        QCOMPARE(PortalAddress::nativeRouteOf(QUrl("https://app/finances")), std::nullopt);
    }

    void activeEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("active");
        // Home is active only on itself, never on the paths below it.
        QTest::newRow("home on home") << "/" << "/" << true;
        QTest::newRow("home not on others") << "/" << "/appel" << false;
        QTest::newRow("same path") << "/appel" << "/appel" << true;
        QTest::newRow("path below") << "/appel" << "/appel/feuille" << true;
        // Matching is by whole path segments, so /appel is not active on /appel-creneau.
        QTest::newRow("sibling with same prefix") << "/appel" << "/appel-creneau" << false;
        QTest::newRow("parent of entry") << "/appel/feuille" << "/appel" << false;
        // An entry with an empty native path is never active, even on home.
        QTest::newRow("button entry") << "" << "/" << false;
    }
    void activeEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, current);
        QFETCH(bool, active);
        MenuEntry e;
        e.nativePath = entry;
        QCOMPARE(e.isActiveOn(current), active);
    }

    void enabledEntries()
    {
        const MenuEntry link{"a", "A", {}, "/appel", {}};
        const MenuEntry web{"w", "W", {}, {}, "/notes"};
        const MenuEntry neither{"n", "N", {}, {}, {}};
        // An entry with a native path is enabled for both arguments, one with only a web path
        // needs true, and one with neither is never enabled.
        QVERIFY(link.isEnabled(false) && link.isEnabled(true));
        QVERIFY(web.isEnabled(true) && !web.isEnabled(false));
        QVERIFY(!neither.isEnabled(true) && !neither.isEnabled(false));
    }

    void payloadIsRead()
    {
        // The sections cover a direct entry, groups of items and loose items, and the loose item's
        // native_path is null.
        const auto payload = QJsonDocument::fromJson(R"({
          "etablissement": {"nom": "Lycée Les Palmiers"}, "annee_scolaire": "2026-2027",
          "sections": [
            {"section": "Accueil", "direct": {"key": "home", "label": "Accueil", "native_path": "/"}},
            {"section": "Caisse", "groups": [{"label": "Encaissements", "items": [
                {"key": "c", "label": "Caisse", "native_path": "/caissiere", "icon": "M3 3h18"}]}],
             "items": [{"key": "w", "label": "Portail", "native_path": null, "web_path": "/x"}]}
          ]})").object();
        const NavigationMenu menu = NavigationMenu::fromPayload(payload);
        QCOMPARE(menu.etablissementNom, QStringLiteral("Lycée Les Palmiers"));
        QCOMPARE(menu.anneeScolaire, QStringLiteral("2026-2027"));
        // The direct section and the grouped section are both kept, in payload order.
        QCOMPARE(menu.sections.size(), 2);
        QCOMPARE(menu.sections[0].direct->nativePath, QStringLiteral("/"));
        QCOMPARE(menu.sections[1].groups[0].items[0].icon, QStringLiteral("M3 3h18"));
        QCOMPARE(menu.sections[1].items[0].webPath, QStringLiteral("/x"));
        QVERIFY(menu.sections[1].items[0].nativePath.isEmpty());
    }

    void unavailableTexts_data()
    {
        QTest::addColumn<bool>("hadPayload");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        // Each expected text is the given error, or a default, followed by a retry sentence when
        // online and a reconnect-later sentence when offline.
        const QString retry = " Réessayez, ou reconnectez-vous si le problème persiste.";
        const QString later = " Reconnectez-vous une fois en ligne pour le télécharger.";
        QTest::newRow("error online") << false << std::optional<QString>("Serveur en panne") << true
                                      << "Serveur en panne" + retry;
        QTest::newRow("no copy offline")
            << false << std::optional<QString>("Connectez-vous une fois en ligne pour charger l’Accueil.") << false
            << "Connectez-vous une fois en ligne pour charger l’Accueil." + later;
        // Without an error text and without a payload, the default is a generic unavailable-menu
        // sentence.
        QTest::newRow("no error text") << false << std::optional<QString>() << true << "Menu indisponible." + retry;
        // A payload that arrived without sections gets its own not-yet-downloaded text instead of
        // the generic one.
        QTest::newRow("payload without sections") << true << std::optional<QString>() << false
                                                  << "Le menu n’a pas encore été téléchargé sur ce poste." + later;
    }
    void unavailableTexts()
    {
        QFETCH(bool, hadPayload);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, online);
        QFETCH(QString, text);
        QCOMPARE(SidebarModel::unavailableText(hadPayload, error, online), text);
    }
};

QTEST_GUILESS_MAIN(RouterTest)
#include "tst_router.moc"
