/*
 * Drives the sign-in view, sidebar, workspace router, role homes, web-portal hand-over, sync
 * header and quick-search palette as real widgets against a scripted HTTP server, checking their
 * text, enabled state and navigation. Each test builds a Fixture that resets process-wide database
 * state, installs a manually switched network monitor, points the configuration at a temporary
 * data directory and the scripted server, and opens the local database before any view exists.
 * Tests then seed settings, server answers or outbox rows, create and show the widget, and flip
 * the monitor or click widgets, polling with QTRY_ macros wherever the view reacts asynchronously.
 */
#include "support/ScriptedServer.h"

#include "host/AppConfig.h"
#include "host/AppServices.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "session/SignInModel.h"
#include "session/SignInView.h"
#include "store/DbService.h"
#include "sync/Connectivity.h"
#include "ui/CounterTile.h"
#include "ui/ElidedLabel.h"
#include "workspace/HomeCounters.h"
#include "workspace/HomeView.h"
#include "workspace/NotFoundView.h"
#include "workspace/QuickSearch.h"
#include "workspace/RefreshModel.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"
#include "workspace/SearchModel.h"
#include "workspace/Sidebar.h"
#include "workspace/WebPortalBridge.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// The sign-in view, the sidebar, the router's views, the homes, the portal and the palette, offscreen.
class WorkspaceViewsTest final : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // QTemporaryDir deletes its directory when destroyed, so each test's database and settings
        // exist only for that test.
        QTemporaryDir dir;
        ScriptedServer server;
        // Non-owning pointer kept after the unique_ptr is moved into Platform, so tests can still
        // switch connectivity with setOnline.
        ManualNetworkMonitor* network = nullptr;
        // Members are destroyed in reverse declaration order, so services, then app, go before the
        // server and the data directory they use.
        std::unique_ptr<AppServices> app;
        // Built from *app, and declared after it so it is destroyed first.
        std::unique_ptr<InterfaceServices> services;

        // The order matters: the database state is reset and the network monitor is installed
        // before AppServices is built, and the database is opened before any view is created.
        explicit Fixture(bool online)
        {
            // Called before anything opens the database, so each fixture starts from a reset
            // process-wide database state.
            DbService::resetProcessState();
            // Starts in the requested state so views built afterwards read it on construction.
            auto monitor = std::make_unique<ManualNetworkMonitor>(online);
            network = monitor.get();
            Platform::setNetwork(std::move(monitor));
            AppConfig config;
            config.dataDir = dir.path();
            config.apiBase = server.apiBase();
            // Mirrors the monitor's starting state so configuration and monitor agree.
            config.networkMode = online ? "online" : "offline";
            app = std::make_unique<AppServices>(config);
            services = std::make_unique<InterfaceServices>(*app);
            // qFatal aborts the whole run, since no test can work without the database.
            if (!services->initDatabase())
                qFatal("offline.db did not open");
            // Scripted in every fixture, so any request to this endpoint during a test gets a 200
            // success.
            server.answer("POST", "/api/v1/desktop/mark-client", {200, R"({"success":true})"});
        }
        SettingsStore& settings() { return app->settings(); }
        // Stores the token and the user as compact JSON, which the views read as a signed-in
        // session; the token holds & and # so the portal test can check it survives URL encoding.
        void signIn(const QJsonObject& user)
        {
            settings().setValue("orsel_auth_token", "jeton&secret#1");
            settings().setValue("orsel_user", QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
        }
        void answerMenu(const QByteArray& json)
        {
            // The scripted server takes the body as std::string, hence the conversion.
            server.answer("GET", "/api/v1/desktop/navigation", {200, json.toStdString()});
        }
    };

    // Fixed name and school (id 3) for the given role; keys in extra are inserted afterwards and
    // overwrite the defaults, e.g. {"prenom",""} in headerFollowsConnectivity blanks the first
    // name.
    static QJsonObject user(const QString& role, const QJsonObject& extra = {})
    {
        QJsonObject json{{"role", role}, {"prenom", "Awa"}, {"nom", "Koné"}, {"etablissement_id", 3},
                         {"etablissement", QJsonObject{{"id", 3}, {"nom", "Lycée Les Palmiers"}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json.insert(it.key(), it.value());
        return json;
    }

    // One direct home entry, a section with a group of two native entries, a web-only entry
    // (web_path "/notes") and an entry with neither path; widgets appear as menuEntry_<key> for
    // each of them.
    static QByteArray menuPayload()
    {
        return R"({"data":{"etablissement":{"nom":"Collège Étoile"},"annee_scolaire":"2026-2027","sections":[
          {"section":"Accueil","direct":{"key":"home","label":"Accueil","native_path":"/","icon":"M3 12l9-9 9 9"}},
          {"section":"Vie scolaire","groups":[{"label":"Présences","items":[
             {"key":"appel","label":"Appel journalier","native_path":"/appel","icon":"M4 4h16v16H4z"},
             {"key":"appel-creneau","label":"Appel par créneau","native_path":"/appel-creneau"}]}],
           "items":[{"key":"portail","label":"Portail notes","native_path":null,"web_path":"/notes"},
                    {"key":"vide","label":"Bientôt","native_path":null,"web_path":null}]}
        ]}})";
    }

    // Returns null with a warning instead of failing, so QTRY_VERIFY can poll for widgets that
    // only appear later.
    template <typename T>
    static T* find(QWidget* root, const QString& name)
    {
        auto* widget = root->findChild<T*>(name);
        if (!widget)
            qWarning() << "widget not found:" << name;
        return widget;
    }

private Q_SLOTS:
    // The offline notice follows the monitor without the view being rebuilt.
    void signInOfflineNoticeFollowsTheFlag()
    {
        Fixture f(false);
        SignInView view(*f.app, *f.services);
        view.resize(1280, 800);
        view.show();
        QVERIFY(find<QWidget>(&view, "signInOfflineNotice")->isVisible());
        // No wait between setOnline and the check, so the view must update synchronously on the
        // connectivity change.
        f.network->setOnline(true);
        QVERIFY(!find<QWidget>(&view, "signInOfflineNotice")->isVisible());
        f.network->setOnline(false);
        QVERIFY(find<QWidget>(&view, "signInOfflineNotice")->isVisible());
        QCOMPARE(find<QLabel>(&view, "signInVersion")->text(), QStringLiteral("Version 1.2.10"));
        QCOMPARE(find<QLabel>(&view, "signInTitle")->text(), QStringLiteral("Orsel Desktop"));
    }

    void signInEnterSubmitsAndShowsBusyThenError()
    {
        Fixture f(true);
        f.server.answer("POST", "/api/v1/auth/login", {401, R"({"message":"Identifiants invalides"})"});
        SignInView view(*f.app, *f.services);
        view.show();
        auto* login = find<QLineEdit>(&view, "signInLogin");
        auto* password = find<QLineEdit>(&view, "signInPassword");
        auto* submit = find<QPushButton>(&view, "signInSubmit");
        auto* error = find<QLabel>(&view, "signInError");
        QVERIFY(!error->isVisible());

        // Enter with an empty field starts nothing.
        QTest::keyClicks(login, "  Awa@Demo.ci ");
        // Return with the password still empty: the model stays idle and no login request reaches
        // the server.
        QTest::keyClick(login, Qt::Key_Return);
        QVERIFY(!view.model().isBusy());
        QCOMPARE(f.server.receivedFor("/api/v1/auth/login").size(), 0);

        QTest::keyClicks(password, "secret");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Set through the property system; the password echo mode switches from Password to
        // Normal.
        find<QWidget>(&view, "signInShowPassword")->setProperty("checked", true);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QSignalSpy busy(&view.model(), &SignInModel::busyChanged);
        // The busy state is set synchronously on submit, before any reply, so the progress text
        // and disabled button are checked immediately.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(view.model().isBusy());
        QCOMPARE(submit->text(), QStringLiteral("Vérification..."));
        QVERIFY(!submit->isEnabled());
        // The 401 reply ends the attempt; the button text and enabled state come back.
        QTRY_VERIFY(!view.model().isBusy());
        QCOMPARE(submit->text(), QStringLiteral("Se connecter"));
        QVERIFY(submit->isEnabled());
        QVERIFY(error->isVisible());
        // The error line prefixes the server's message field with a fixed label.
        QCOMPARE(error->text(), QStringLiteral("Erreur de connexion : Identifiants invalides"));
        const auto sent = QJsonDocument::fromJson(QByteArray::fromStdString(f.server.last().body)).object();
        // The login is sent exactly as typed, with surrounding spaces and letter case kept.
        QCOMPARE(sent.value("login").toString(), QStringLiteral("  Awa@Demo.ci "));

        // A new attempt clears the error line first; success tells the root.
        f.server.answer("POST", "/api/v1/auth/login",
                        {200, R"({"success":true,"data":{"token":"t1","user":{"role":"secretaire"}}})"});
        // Spy made before the click so the emission after the 200 reply is caught.
        QSignalSpy signedIn(&view, &SignInView::signedIn);
        // The click hides the previous error at once, before the new reply arrives.
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(!error->isVisible());
        QVERIFY(signedIn.wait());
    }

    // Offline with no cached credentials, submitting ends with the model's noCacheMessage; the
    // keypad Enter key submits like Return.
    void signInOfflineWithoutCacheSaysSo()
    {
        Fixture f(false);
        SignInView view(*f.app, *f.services);
        view.show();
        QTest::keyClicks(find<QLineEdit>(&view, "signInLogin"), "awa");
        QTest::keyClicks(find<QLineEdit>(&view, "signInPassword"), "x");
        QTest::keyClick(find<QLineEdit>(&view, "signInPassword"), Qt::Key_Enter);
        QTRY_COMPARE(find<QLabel>(&view, "signInError")->text(), SignInModel::noCacheMessage());
    }

    // The sidebar takes a loader coroutine with a fetch flag; this one loads the navigation
    // snapshot through the API, database and settings, so the menu comes from menuPayload.
    void sidebarBuildsTheMenuFromThePayload()
    {
        Fixture f(true);
        f.signIn(user("secretaire"));
        f.answerMenu(menuPayload());
        Sidebar sidebar([&f](bool fetch) -> QCoro::Task<SnapshotDisplay> {
            const SnapshotView view(SnapshotView::Kind::Navigation, f.app->api(), f.services->db(), f.settings());
            co_return co_await view.loadForDisplay(fetch);
        }, f.services->connectivity(), f.settings());
        sidebar.resize(264, 800);
        sidebar.show();
        // Polled because the menu is built after the asynchronous load.
        QTRY_VERIFY(find<QPushButton>(&sidebar, "menuEntry_appel"));
        // The school name comes from the payload, not from the user record; compare
        // sidebarWithoutMenuOffersARetry, where no menu loads and the user's school is shown.
        QCOMPARE(find<QLabel>(&sidebar, "sidebarSchoolName")->toolTip(), QStringLiteral("Collège Étoile"));
        // Role "secretaire" is shown as its display label.
        QCOMPARE(find<QLabel>(&sidebar, "sidebarRoleLabel")->text(), QStringLiteral("Secrétariat"));
        QCOMPARE(find<QLabel>(&sidebar, "sidebarSchoolYear")->text(), QStringLiteral("2026-2027"));
        // Initials are the first letters of prenom and nom.
        QCOMPARE(find<QLabel>(&sidebar, "sidebarInitials")->text(), QStringLiteral("AK"));
        QCOMPARE(find<QLabel>(&sidebar, "sidebarUserName")->text(), QStringLiteral("Awa Koné"));

        // "/appel/feuille" activates the "/appel" entry but neither "/appel-creneau" nor "/",
        // although both strings are prefixes of other paths, so a match is not a bare string
        // prefix.
        sidebar.setCurrentPath("/appel/feuille");
        QVERIFY(find<QPushButton>(&sidebar, "menuEntry_appel")->property("active").toBool());
        QVERIFY(!find<QPushButton>(&sidebar, "menuEntry_appel-creneau")->property("active").toBool());
        QVERIFY(!find<QPushButton>(&sidebar, "menuEntry_home")->property("active").toBool());
        sidebar.setCurrentPath("/");
        // "/" activates only the home entry.
        QVERIFY(find<QPushButton>(&sidebar, "menuEntry_home")->property("active").toBool());

        // Online: the web entry works, the entry with neither path is greyed and tagged.
        auto* web = find<QPushButton>(&sidebar, "menuEntry_portail");
        QVERIFY(web->isEnabled());
        QSignalSpy handOver(&sidebar, &Sidebar::webPortalRequested);
        QTest::mouseClick(web, Qt::LeftButton);
        // A web entry emits webPortalRequested with its web_path rather than navigating natively.
        QCOMPARE(handOver.takeFirst().at(0).toString(), QStringLiteral("/notes"));
        auto* empty = find<QPushButton>(&sidebar, "menuEntry_vide");
        QVERIFY(!empty->isEnabled());
        // An entry with neither path is disabled and tagged even while online.
        QCOMPARE(empty->toolTip(), QStringLiteral("Indisponible hors ligne"));
        QCOMPARE(find<QLabel>(empty, "entryTag")->text(), QStringLiteral("hors ligne"));

        // Offline the stored copy is shown and the web entry is disabled too.
        f.network->setOnline(false);
        // Going offline rebuilds the menu, so the entry is looked up again instead of reusing the
        // earlier pointer.
        QTRY_VERIFY(find<QPushButton>(&sidebar, "menuEntry_portail") &&
                    !find<QPushButton>(&sidebar, "menuEntry_portail")->isEnabled());
        QVERIFY(find<QLabel>(find<QPushButton>(&sidebar, "menuEntry_portail"), "entryTag"));
        // Native entries stay usable offline.
        QVERIFY(find<QPushButton>(&sidebar, "menuEntry_appel")->isEnabled());

        // Sections collapse and expand from their title row.
        QTest::mouseClick(find<QPushButton>(&sidebar, "menuSection_Vie scolaire"), Qt::LeftButton);
        // Collapsing deletes the entry widgets rather than hiding them, so findChild returns null;
        // the other section's entries stay.
        QTRY_VERIFY(!sidebar.findChild<QPushButton*>("menuEntry_appel"));
        QVERIFY(sidebar.findChild<QPushButton*>("menuEntry_home"));
        QTest::mouseClick(find<QPushButton>(&sidebar, "menuSection_Vie scolaire"), Qt::LeftButton);
        QTRY_VERIFY(sidebar.findChild<QPushButton*>("menuEntry_appel"));
    }

    // The stub loader counts calls and returns only an error, which the sidebar extends with a
    // reconnect hint.
    void sidebarWithoutMenuOffersARetry()
    {
        Fixture f(false);
        f.signIn(user("secretaire"));
        int loads = 0;
        Sidebar sidebar([&loads](bool) -> QCoro::Task<SnapshotDisplay> {
            ++loads;
            SnapshotDisplay display;
            display.error = QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil.");
            co_return display;
        }, f.services->connectivity(), f.settings());
        sidebar.show();
        QTRY_VERIFY(sidebar.findChild<QLabel*>("menuUnavailableText"));
        QCOMPARE(find<QLabel>(&sidebar, "menuUnavailableText")->text(),
                 QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil. Reconnectez-vous une fois en "
                                "ligne pour le télécharger."));
        // With no menu loaded, the school name falls back to the user record's establishment.
        QCOMPARE(find<QLabel>(&sidebar, "sidebarSchoolName")->toolTip(), QStringLiteral("Lycée Les Palmiers"));
        // Exactly one load on show; the retry button triggers exactly one more.
        QCOMPARE(loads, 1);
        QTest::mouseClick(find<QPushButton>(&sidebar, "menuRetry"), Qt::LeftButton);
        QTRY_COMPARE(loads, 2);
    }

    // The workspace is given the test's own route table instead of the default one.
    void guardAndNotFoundInTheWorkspace()
    {
        Fixture f(false);
        f.signIn(user("secretaire"));
        int created = 0;
        // A table of the test's own: the timetable's grid, one edit-guarded path without its view yet, and
        // a parameterised route.
        const RouteTable routes({
            {.pattern = "/emploi-du-temps/grille",
             .factory = [&created](RouteContext& context) -> QWidget* {
                 // Counts view creations so the refresh check below can see the factory run again.
                 ++created;
                 // The query string is split off before matching and reaches the factory through
                 // context.query.
                 auto* view = new QLabel("grille " + context.query.queryItemValue("semaine"));
                 view->setObjectName("gridView");
                 return view;
             }},
            {.pattern = "/emploi-du-temps/creneaux", .access = RouteAccess::timetableEditor()},
            {.pattern = "/director/classes-a-confirmer/:id",
             .factory = [](RouteContext& context) -> QWidget* {
                 // ":id" in the pattern is captured into context.params.
                 auto* view = new QLabel(context.params.value("id"));
                 view->setObjectName("classView");
                 return view;
             }},
        });
        // The third argument is the database error text (empty here; headerFollowsConnectivity
        // passes one and gets a banner), then the hooks, then the route table.
        Workspace workspace(*f.app, *f.services, QString(), {}, &routes);
        workspace.resize(1280, 800);
        workspace.show();

        // For this user the guarded route leads to the grid view instead.
        workspace.navigate("/emploi-du-temps/creneaux");
        QCOMPARE(workspace.router().current(), QStringLiteral("/emploi-du-temps/grille"));
        QCOMPARE(workspace.currentView()->objectName(), QStringLiteral("gridView"));
        // back() goes straight to "/", so the refused path never entered the history.
        workspace.router().back();
        QCOMPARE(workspace.router().current(), QStringLiteral("/"));

        // "42" fills the :id parameter.
        workspace.navigate("/director/classes-a-confirmer/42");
        QCOMPARE(qobject_cast<QLabel*>(workspace.currentView())->text(), QStringLiteral("42"));

        // "?semaine=51" does not stop "/emploi-du-temps/grille" from matching; the factory reads
        // 51 from the query.
        workspace.navigate("/emploi-du-temps/grille?semaine=51");
        QCOMPARE(qobject_cast<QLabel*>(workspace.currentView())->text(), QStringLiteral("grille 51"));

        // A known path whose view is not in the tables yet, and a path outside every table.
        for (const QString path : {"/fiche-classe", "/nulle-part"}) {
            // Both a known path with no view in this table and an unknown path end in
            // NotFoundView.
            workspace.navigate(path);
            auto* notFound = qobject_cast<NotFoundView*>(workspace.currentView());
            QVERIFY(notFound);
            // The not-found text names the requested path.
            QVERIFY(find<QLabel>(notFound, "notFoundText")->text().contains(path));
            QCOMPARE(find<QLabel>(notFound, "notFoundHeading")->text(), QStringLiteral("Rubrique introuvable"));
        }
        // The home button navigates to "/".
        QTest::mouseClick(find<QPushButton>(workspace.currentView(), "notFoundHome"), Qt::LeftButton);
        QCOMPARE(workspace.router().current(), QStringLiteral("/"));

        // A refresh re-creates the current view.
        workspace.navigate("/emploi-du-temps/grille");
        // Creation count taken before the refresh so exactly one re-creation can be checked.
        const int before = created;
        // refresh() returns the refresh model; its own refresh() re-creates the current view and
        // later sets a status message.
        workspace.refresh().refresh();
        QTRY_COMPARE(created, before + 1);
        QTRY_VERIFY(!workspace.refresh().message().isEmpty());
    }

    // Each row maps a user record to the object name of the offline start view and says whether
    // that home offers the per-period roll call card.
    void offlineHomesFollowTheRole_data()
    {
        QTest::addColumn<QJsonObject>("who");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("periodCard");
        QTest::newRow("secretaire: school-life home") << user("secretaire") << "schoolLifeHome" << false;
        // Same home as a teacher but without the period card.
        QTest::newRow("educateur: teacher home without period roll call") << user("educateur") << "teacherHome"
                                                                         << false;
        // Only a teacher with a linked profiles.enseignant record gets the period card.
        QTest::newRow("linked teacher") << user("enseignant", {{"profiles", QJsonObject{{"enseignant",
                                                                                         QJsonObject{{"id", 9}}}}}})
                                        << "teacherHome" << true;
        QTest::newRow("super_admin offline: the student files") << user("super_admin") << "studentFilesView" << false;
        QTest::newRow("caissiere: the cash home") << user("caissiere") << "cashHomeView" << false;
        QTest::newRow("comptable: the cash home") << user("comptable") << "cashHomeView" << false;
        // For fondateur and gestionnaire, is_gerant or is_mandataire decides steering versus
        // strategy.
        QTest::newRow("managing founder: steering") << user("fondateur", {{"is_gerant", true}}) << "pilotageView"
                                                    << false;
        QTest::newRow("founder without is_gerant: strategy") << user("fondateur") << "strategieView" << false;
        QTest::newRow("manager with a mandate: steering")
            << user("gestionnaire", {{"is_mandataire", true}}) << "pilotageView" << false;
        QTest::newRow("manager without is_mandataire: strategy") << user("gestionnaire") << "strategieView" << false;
        QTest::newRow("directeur_adjoint: follow-up") << user("directeur_adjoint") << "suiviPedagogiqueView" << false;
    }
    void offlineHomesFollowTheRole()
    {
        QFETCH(QJsonObject, who);
        QFETCH(QString, home);
        QFETCH(bool, periodCard);
        Fixture f(false);
        f.signIn(who);
        // Default route table; offline, the start view is the role's home, not the portal.
        Workspace workspace(*f.app, *f.services, QString(), {});
        workspace.show();
        QVERIFY(!workspace.isShowingPortal());
        QCOMPARE(workspace.currentView()->objectName(), home);
        // Cards and counter tiles are checked only for the two home views.
        if (home != "teacherHome" && home != "schoolLifeHome")
            return;
        QCOMPARE(workspace.currentView()->findChild<QWidget*>("homeCard_appelCreneau") != nullptr, periodCard);
        QVERIFY(workspace.currentView()->findChild<QWidget*>("homeCard_syncStatus"));
        const auto tiles = workspace.currentView()->findChildren<CounterTile*>();
        // Three tiles, the third showing the offline value.
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles.at(2)->value(), QStringLiteral("Hors-ligne"));
        // Both homes are HomeView instances; their counters start once the view is shown.
        QVERIFY(static_cast<HomeView*>(workspace.currentView())->counters().isRunning());
    }

    // Online, "/" shows the portal; the loader stub records URLs instead of creating a browser.
    void onlineHomeIsThePortal()
    {
        Fixture f(true);
        f.signIn(user("directeur"));
        f.answerMenu(menuPayload());
        QList<QUrl> loaded;
        Workspace workspace(*f.app, *f.services, QString(), {});
        workspace.setPortalLoader([&loaded](const QUrl& url) { loaded.append(url); });
        workspace.show();
        QVERIFY(workspace.isShowingPortal());
        QTRY_COMPARE(loaded.size(), 1);
        // The first load, for the home, carries no target parameter.
        QVERIFY(!QUrlQuery(loaded.first()).hasQueryItem("target"));
        // No browser exists because the stub loader replaces the real load.
        QVERIFY(!workspace.portal()->hasBrowser());
        // "/agence-ia" maps to a different web target, checked below.
        workspace.navigate("/agence-ia");
        QTRY_COMPARE(loaded.size(), 2);
        const QUrl address = loaded.last();
        // Hand-overs go through /desktop-bridge with token, return_url and target parameters.
        QCOMPARE(address.path(), QStringLiteral("/desktop-bridge"));
        const QUrlQuery query(address);
        // Compared fully decoded, so the & and # in the token must be encoded and come back
        // intact.
        QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("jeton&secret#1"));
        QCOMPARE(query.queryItemValue("return_url", QUrl::FullyDecoded), QStringLiteral("korvane://app/"));
        QCOMPARE(query.queryItemValue("target", QUrl::FullyDecoded),
                 QStringLiteral("/marketing/agent/community-manager"));

        // The portal's way back opens the native view it names.
        Q_EMIT workspace.portal()->nativeRouteRequested("/sync-status");
        QVERIFY(!workspace.isShowingPortal());
        QCOMPARE(workspace.router().current(), QStringLiteral("/sync-status"));

        // A web entry of the menu hands over with the home as return address.
        QTRY_VERIFY(workspace.findChild<QPushButton*>("menuEntry_portail"));
        QTest::mouseClick(workspace.findChild<QPushButton*>("menuEntry_portail"), Qt::LeftButton);
        QVERIFY(workspace.isShowingPortal());
        // A menu web entry hands over with its web_path as target and the home as return address.
        QTRY_COMPARE(loaded.size(), 3);
        const QUrlQuery entry(loaded.last());
        QCOMPARE(entry.queryItemValue("return_url", QUrl::FullyDecoded), QStringLiteral("korvane://app/"));
        QCOMPARE(entry.queryItemValue("target", QUrl::FullyDecoded), QStringLiteral("/notes"));

        // Going offline on the home shows the role's own home instead of the portal.
        workspace.navigate("/");
        f.network->setOnline(false);
        QVERIFY(!workspace.isShowingPortal());
        QCOMPARE(workspace.currentView()->objectName(), QStringLiteral("suiviPedagogiqueView"));
        // Offline, a portal path shows the offline page.
        workspace.navigate("/portefeuille");
        QVERIFY(workspace.isShowingPortal());
        QCOMPARE(workspace.portal()->currentWidget()->objectName(), QStringLiteral("portalOfflinePage"));
        // The offline page's button returns the router to "/".
        QTest::mouseClick(find<QPushButton>(workspace.portal(), "portalBackHome"), Qt::LeftButton);
        QCOMPARE(workspace.router().current(), QStringLiteral("/"));
    }

    // The return address depends on the role: cash roles go back to finances, the others to "/";
    // an empty home skips the way-back checks.
    void theWayBackFromThePortalIsTheUsersOwnHome_data()
    {
        QTest::addColumn<QJsonObject>("who");
        QTest::addColumn<QString>("returnUrl");
        QTest::addColumn<QString>("home"); // what the way back to "/" shows
        QTest::newRow("caissiere: the payment view") << user("caissiere") << "korvane://app/finances" << "";
        QTest::newRow("comptable: the payment view") << user("comptable") << "korvane://app/finances" << "";
        QTest::newRow("educateur: own home") << user("educateur") << "korvane://app/" << "teacherHome";
        QTest::newRow("enseignant: own home") << user("enseignant") << "korvane://app/" << "teacherHome";
        QTest::newRow("secretaire: own home") << user("secretaire") << "korvane://app/" << "schoolLifeHome";
    }
    void theWayBackFromThePortalIsTheUsersOwnHome()
    {
        QFETCH(QJsonObject, who);
        QFETCH(QString, returnUrl);
        QFETCH(QString, home);
        Fixture f(true);
        f.signIn(who);
        f.answerMenu(menuPayload());
        QList<QUrl> loaded;
        Workspace workspace(*f.app, *f.services, QString(), {});
        workspace.setPortalLoader([&loaded](const QUrl& url) { loaded.append(url); });
        workspace.show();
        QTRY_COMPARE(loaded.size(), 1);
        // The home load and a later hand-over carry the same return address.
        QCOMPARE(QUrlQuery(loaded.first()).queryItemValue("return_url", QUrl::FullyDecoded), returnUrl);
        workspace.navigate("/portefeuille");
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(QUrlQuery(loaded.last()).queryItemValue("return_url", QUrl::FullyDecoded), returnUrl);
        if (home.isEmpty())
            return;
        // Back to "/" while online: the role's own home, not the portal again.
        Q_EMIT workspace.portal()->nativeRouteRequested("/");
        QVERIFY(!workspace.isShowingPortal());
        QCOMPARE(workspace.currentView()->objectName(), home);
        QCOMPARE(loaded.size(), 2);
        // Any later navigation to the home is the portal again.
        workspace.navigate("/sync-status");
        workspace.navigate("/");
        QVERIFY(workspace.isShowingPortal());
    }

    void aFailedSyncSaysWhyInTheErrorColourUntilDismissed()
    {
        Fixture f(true);
        f.signIn(user("secretaire"));
        // Both push and pull fail with 503 and a message the header must show.
        f.server.answer("POST", "/api/v1/desktop/sync/push", {503, R"({"message":"Maintenance en cours"})"});
        f.server.answer("GET", "/api/v1/desktop/sync/pull", {503, R"({"message":"Maintenance en cours"})"});
        // One outbox row so the push has something to send; status is left to its column default.
        QVERIFY(f.services->db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                         "action, payload) VALUES ('m1', 'attendance', 'p1', 'MARK_ATTENDANCE', '{}')"));
        Workspace workspace(*f.app, *f.services, QString(), {});
        workspace.setPortalLoader([](const QUrl&) {});
        workspace.show();
        // waitFor blocks until the sync finishes, so the header message is already set without
        // polling.
        QCoro::waitFor(f.services->sync().triggerSync());
        auto* message = find<QLabel>(&workspace, "headerRefreshMessage");
        auto* dismiss = find<QPushButton>(&workspace, "headerDismissMessage");
        QCOMPARE(message->text(), QStringLiteral("Échec de synchronisation : Maintenance en cours"));
        QVERIFY(!message->isHidden());
        // The failure is shown in the error colour through the label's stylesheet.
        QVERIFY(message->styleSheet().contains("#b1503a"));
        QVERIFY(!dismiss->isHidden());
        QCOMPARE(dismiss->accessibleName(), QStringLiteral("Fermer le message"));
        // Dismissing hides both the message and its own button.
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QVERIFY(message->isHidden());
        QVERIFY(dismiss->isHidden());
    }

    // Offline sign-out asks first; the pending count picks singular or plural, zero drops that
    // sentence, and online asks nothing.
    void signingOutOfflineIsWarnedFirst_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("question"); // empty: no question asked
        const QString locked = QStringLiteral("Vous êtes hors ligne : après la déconnexion, personne ne pourra se "
                                              "reconnecter sur ce poste avant le retour du réseau.");
        QTest::newRow("offline, three changes waiting")
            << false << 3 << locked + " 3 modifications restent en attente sur ce poste.";
        QTest::newRow("offline, one change waiting") << false << 1 << locked + " 1 modification reste en attente sur ce poste.";
        QTest::newRow("offline, nothing waiting") << false << 0 << locked;
        QTest::newRow("online: no question") << true << 3 << QString();
    }
    void signingOutOfflineIsWarnedFirst()
    {
        QFETCH(bool, online);
        QFETCH(int, pending);
        QFETCH(QString, question);
        Fixture f(online);
        f.signIn(user("secretaire"));
        // Each pending row gets a distinct id through the $1 parameter.
        for (int i = 0; i < pending; ++i)
            QVERIFY(f.services->db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                             "action, payload, status) VALUES ($1, 'attendance', 'p1', "
                                             "'MARK_ATTENDANCE', '{}', 'PENDING')",
                                             {QString::number(i)}));
        // A raw pointer is kept to read the recorded questions after ownership passes to Dialogs;
        // the scope guard uninstalls it when the test ends.
        auto* dialogs = new ScriptedDialogs;
        Dialogs::install(std::unique_ptr<Dialogs>(dialogs));
        auto restore = qScopeGuard([] { Dialogs::install(nullptr); });
        int signOuts = 0;
        // Only the signOut hook is set, counting how often it runs.
        Workspace workspace(*f.app, *f.services, QString(), {.signOut = [&signOuts] { ++signOuts; }, .openAssistant = {}});
        workspace.setPortalLoader([](const QUrl&) {});
        workspace.show();
        auto* button = workspace.findChild<QPushButton*>("sidebarSignOut");
        QVERIFY(button);
        if (question.isEmpty()) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(signOuts, 1);
            QVERIFY(dialogs->confirmations.isEmpty());
            return;
        }
        // "Annuler": still signed in.
        dialogs->confirmAnswers.enqueue(false);
        QTest::mouseClick(button, Qt::LeftButton);
        // The recorded buttons are the cancel and confirm labels joined by a slash.
        QCOMPARE(dialogs->confirmations, QStringList{question});
        QCOMPARE(dialogs->confirmationButtons, QStringList{QStringLiteral("Annuler/Se déconnecter")});
        QCOMPARE(signOuts, 0);
        // "Se déconnecter".
        dialogs->confirmAnswers.enqueue(true);
        // A second click asks again and, answered true, signs out once.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(signOuts, 1);
    }

    // Either no module file at all, or a file whose bytes are not a loadable module.
    void portalWithoutItsModuleSaysSo_data()
    {
        QTest::addColumn<QByteArray>("moduleContent");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a module") << QByteArray("\x7f" "ELF tronqué");
    }

    // A missing or broken browser module leaves a clear message and a way back, never a crash.
    void portalWithoutItsModuleSaysSo()
    {
        QFETCH(QByteArray, moduleContent);
        Fixture f(true);
        f.signIn(user("directeur"));
        f.answerMenu(menuPayload());
        // The base path has no suffix; the file is written with ".so" appended, and setModuleFile
        // receives the base path.
        const QString module = f.dir.filePath("module/korvane-portal");
        if (!moduleContent.isEmpty()) {
            QDir(f.dir.path()).mkpath("module");
            // QFile closes when it leaves scope, so the bytes are on disk before the workspace
            // loads the module.
            QFile file(module + ".so");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(moduleContent);
        }
        WebPortalBridge::setModuleFile(module);
        // Resets the module path so later tests use the default.
        const auto restore = qScopeGuard([] { WebPortalBridge::setModuleFile({}); });
        Workspace workspace(*f.app, *f.services, QString(), {});
        // No stub loader is set, so the bridge really tries to load the module; navigation happens
        // before show.
        workspace.navigate("/agence-ia");
        workspace.show();
        QVERIFY(workspace.isShowingPortal());
        // Polled because the load failure is reported asynchronously.
        QTRY_COMPARE(workspace.portal()->currentWidget()->objectName(), QStringLiteral("portalUnavailablePage"));
        QVERIFY(!workspace.portal()->hasBrowser());
        QCOMPARE(find<QLabel>(workspace.portal(), "portalUnavailableText")->text(),
                 QStringLiteral("Le portail web n’est pas disponible sur ce poste."));
        // The unavailable page's button returns to "/".
        QTest::mouseClick(find<QPushButton>(workspace.portal(), "portalUnavailableBack"), Qt::LeftButton);
        QCOMPARE(workspace.router().current(), QStringLiteral("/"));
    }

    // The frame's one line of sync state follows the outbox and the network; refused rows link to the diagnostics.
    void frameShowsTheSyncLine()
    {
        // Offline with an empty outbox, the line shows the offline wording.
        Fixture f(false);
        f.signIn(user("directeur"));
        Workspace workspace(*f.app, *f.services, QString(), {});
        workspace.setPortalLoader([](const QUrl&) {});
        workspace.navigate("/appel");
        workspace.show();
        auto* line = find<QLabel>(&workspace, "syncStateLine");
        QVERIFY(line && line->isVisible());
        QVERIFY(line->text().contains(QStringLiteral("Hors ligne — données locales")));
        // Two refused rows are inserted directly, without going through the sync service.
        QVERIFY(f.services->db().execute(
            "INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, status) VALUES "
            "('r1', 'grade', 'UPDATE_GRADE', '{}', 'FAILED'), ('r2', 'grade', 'UPDATE_GRADE', '{}', 'FAILED')"));
        // Emitted by hand because the direct insert does not notify; the line rereads the outbox
        // on this signal.
        Q_EMIT f.services->sync().outboxChanged();
        QVERIFY(line->text().contains(QStringLiteral("2 modifications refusées — voir le diagnostic")));
        QVERIFY(line->accessibleName().contains(QStringLiteral("2 modifications refusées")));
        // The label's link target is the route; activating it opens the sync status view.
        Q_EMIT line->linkActivated(QStringLiteral("/sync-status"));
        QTRY_VERIFY(workspace.findChild<QWidget*>("syncStatusView"));
    }

    void headerFollowsConnectivity()
    {
        Fixture f(true);
        // With prenom blank, the welcome uses "name" followed by "nom".
        f.signIn(user("directeur", {{"prenom", ""}, {"name", "M. Diallo"}, {"nom", "Diallo"}}));
        // A non-empty database error shows the database banner.
        Workspace workspace(*f.app, *f.services, "disque plein", {});
        workspace.setPortalLoader([](const QUrl&) {});
        workspace.navigate("/sync-status");
        workspace.show();
        QVERIFY(find<QLabel>(&workspace, "databaseBanner")->isVisible());
        QCOMPARE(find<ElidedLabel>(&workspace, "headerWelcome")->fullText(), QStringLiteral("Bienvenue, M. Diallo Diallo"));
        // The subtitle starts with the user record's school and a dash.
        QVERIFY(find<ElidedLabel>(&workspace, "headerSubtitle")->fullText().startsWith("Lycée Les Palmiers — "));
        auto* badge = find<QLabel>(&workspace, "headerConnectivity");
        auto* refresh = find<QPushButton>(&workspace, "headerRefresh");
        QCOMPARE(badge->text(), QStringLiteral("En ligne"));
        QCOMPARE(badge->toolTip(), QStringLiteral("Connexion Internet active"));
        QCOMPARE(refresh->toolTip(), QStringLiteral("Synchroniser puis actualiser les données"));
        // The badge text, its tooltip and the refresh tooltip switch synchronously with the
        // monitor.
        f.network->setOnline(false);
        QCOMPARE(badge->text(), QStringLiteral("Hors-ligne"));
        QCOMPARE(badge->toolTip(), QStringLiteral("Connexion Internet indisponible"));
        QCOMPARE(refresh->toolTip(), QStringLiteral("Actualiser les données locales"));
        // Offline, refresh only reloads local data and reports it; the button is enabled again
        // afterwards.
        QTest::mouseClick(refresh, Qt::LeftButton);
        QTRY_COMPARE(find<QLabel>(&workspace, "headerRefreshMessage")->text(),
                     QStringLiteral("Données locales actualisées"));
        QVERIFY(refresh->isEnabled());
    }

    // The palette is parented to the window, and Ctrl+K pressed in another field of that window
    // opens it.
    void paletteOpensWithCtrlKAndClosesWithEscape()
    {
        Fixture f(true);
        f.server.answer("GET", "/api/v1/search",
                        {200, R"({"results":[{"id":1,"type":"student","title":"Awa Koné","subtitle":"6e A"}]})"});
        QWidget window;
        window.resize(1280, 800);
        auto* field = new QLineEdit(&window);
        QuickSearch palette(f.app->api(), &window);
        window.show();
        field->setFocus();
        // The shortcut only reaches the window once it is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(palette.isVisible());
        auto* input = find<QLineEdit>(&palette, "quickSearchInput");
        QTRY_VERIFY(input->hasFocus());
        QCOMPARE(input->placeholderText(), QStringLiteral("Rechercher un élève, un document (Ctrl + K)..."));
        // A single character leaves the status line hidden.
        QTest::keyClicks(input, "a");
        QVERIFY(!find<QLabel>(&palette, "quickSearchStatus")->isVisible());
        QTest::keyClicks(input, "wa");
        // At three characters the status shows searching while the request is pending.
        QCOMPARE(find<QLabel>(&palette, "quickSearchStatus")->text(), QStringLiteral("Recherche en cours..."));
        QTRY_VERIFY(palette.findChild<QWidget*>("searchResult"));
        // Result type "student" is shown with its display label.
        QCOMPARE(find<QLabel>(&palette, "searchResultType")->text(), QStringLiteral("Élève"));
        // Exactly one search request reached the server for the typed text.
        QCOMPARE(f.server.receivedFor("/api/v1/search").size(), 1);
        // Escape hides the palette; Ctrl+K opens it again and the close button hides it.
        QTest::keyClick(input, Qt::Key_Escape);
        QVERIFY(!palette.isVisible());
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(palette.isVisible());
        QTest::mouseClick(find<QPushButton>(&palette, "quickSearchClose"), Qt::LeftButton);
        QVERIFY(!palette.isVisible());
    }
};

// QTEST_MAIN creates the application and runs each private slot; the .moc include is needed
// because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(WorkspaceViewsTest)
#include "tst_workspace_views.moc"
