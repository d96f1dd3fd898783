/*
 * Runs the web portal bridge with its real browser module against a small HTTP server on loopback,
 * and checks where each page's navigation ends up: back in the client as a route, out through the
 * recording link opener, or nowhere. The Portal server runs on its own thread and records the
 * token and return address it was called with, under a mutex shared with the test thread. Each
 * slot builds a Fixture, which resets the database state, installs a manual network monitor and
 * the recording opener, and then makes a bridge pointed at the server's root. The test object also
 * registers itself as the system handler of three schemes, and every slot expects that list to
 * stay empty.
 */
#include "support/ScriptedServer.h"

#include "host/AppConfig.h"
#include "host/AppServices.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/Connectivity.h"
#include "workspace/WebPortalBridge.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

// The portal bridge with the real browser module, against a loopback portal: the way back to the
// client's own views (which the engine does not know as a scheme), the outcomes of a load and the
// address it asks for.
class PortalModuleTest final : public QObject
{
    Q_OBJECT

    // What the loopback portal answers, chosen by the bridge's "target".
    class Portal final
    {
    public:
        Portal()
        {
            // The one handler first records the query, then picks a page by target: a 302 back to
            // return_url, a page whose link or script navigates, a 401, or the plain page for any
            // other target.
            m_server.Get("/desktop-bridge", [this](const httplib::Request& request, httplib::Response& response) {
                {
                    // These fields are written on the server thread and read on the test thread,
                    // hence the lock.
                    std::lock_guard lock(m_mutex);
                    m_token = QString::fromStdString(request.get_param_value("token"));
                    m_returnUrl = QString::fromStdString(request.get_param_value("return_url"));
                }
                const std::string target = request.get_param_value("target");
                const std::string back = request.get_param_value("return_url");
                // The redirect answers before any body is set, so the engine follows Location
                // straight to the client's own address.
                if (target == "/redirect") {
                    response.status = 302;
                    response.set_header("Location", back);
                    return;
                }
                std::string body = "<p>Portail</p>";
                if (target == "/link")
                    body = "<a id=\"back\" href=\"" + back + "\">Retour</a>"
                           "<script>document.getElementById('back').click()</script>";
                else if (target == "/script")
                    body = "<script>location.href = 'korvane://app/appel/feuille?classe=6A'</script>";
                else if (target == "/window")
                    body = "<script>window.open('korvane://app/sync-status')</script>";
                else if (target == "/outside")
                    body = "<script>window.open('https://example.org/aide')</script>";
                else if (target == "/mail")
                    body = "<a id=\"mail\" href=\"mailto:vie-scolaire@example.org\">Écrire</a>"
                           "<script>onload = () => setTimeout(() => document.getElementById('mail').click())</script>";
                else if (target == "/app-scheme")
                    body = "<script>onload = () => setTimeout(() => location.href = 'ms-settings:privacy')</script>";
                else if (target == "/expired")
                    response.status = 401;
                // Every target except the redirect ends here, including the 401, which still
                // carries the plain page as its body.
                response.set_content("<!doctype html><html><body>" + body + "</body></html>", "text/html");
            });
            // Binding to a free port before listening means siteRoot knows the port as soon as the
            // constructor returns.
            m_port = m_server.bind_to_any_port("127.0.0.1");
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
            // Spins until the listener runs, so no load is sent to a port nobody accepts on yet.
            while (!m_server.is_running())
                std::this_thread::yield();
        }
        ~Portal()
        {
            // stop makes listen_after_bind return, which lets join finish.
            m_server.stop();
            m_thread.join();
        }
        QString siteRoot() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
        QString token() const
        {
            std::lock_guard lock(m_mutex);
            return m_token;
        }
        QString returnUrl() const
        {
            std::lock_guard lock(m_mutex);
            return m_returnUrl;
        }

    private:
        httplib::Server m_server;
        std::thread m_thread;
        int m_port = 0;
        // mutable so the const accessors can lock it.
        mutable std::mutex m_mutex;
        QString m_token;
        QString m_returnUrl;
    };

    struct Fixture
    {
        // dir is declared first, so it is destroyed last, after the services that keep their files
        // in it.
        QTemporaryDir dir;
        std::unique_ptr<AppServices> app;
        std::unique_ptr<InterfaceServices> services;
        // Points into the opener that setLinkOpener takes ownership of, so the fixture can read
        // what was opened.
        RecordingLinkOpener* opener = nullptr;

        Fixture()
        {
            DbService::resetProcessState();
            Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(true));
            auto recording = std::make_unique<RecordingLinkOpener>();
            opener = recording.get();
            Platform::setLinkOpener(std::move(recording));
            AppConfig config;
            config.dataDir = dir.path();
            // Never asked: the bridge is given its site root.
            config.apiBase = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort());
            config.networkMode = "online";
            app = std::make_unique<AppServices>(config);
            services = std::make_unique<InterfaceServices>(*app);
            // Without the local database the services cannot run, so the whole run aborts rather
            // than one slot.
            if (!services->initDatabase())
                qFatal("offline.db did not open");
            // The stored token contains & and #, which loadOutcomes expects to reach the server
            // intact.
            app->settings().setValue("orsel_auth_token", "jeton&secret#1");
        }
        std::unique_ptr<WebPortalBridge> bridge(const QString& siteRoot)
        {
            // The caller owns the bridge, and it must be destroyed before this fixture's settings
            // and connectivity that it is built on; slots get this by declaring the bridge after
            // the fixture.
            auto bridge = std::make_unique<WebPortalBridge>(siteRoot, app->settings(), services->connectivity());
            bridge->resize(800, 600);
            bridge->show();
            return bridge;
        }
    };

    // Upper bound in milliseconds for every wait on the browser engine.
    static constexpr int engineTimeout = 30000;

public:
    // What reached the system's own handler of a scheme (QDesktopServices), past the client's rules.
    Q_INVOKABLE void openedBySystem(const QUrl& url) { m_systemOpened.append(url); }

    // The engine refuses its sandbox as root.
    static void initMain() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

private Q_SLOTS:
    void initTestCase()
    {
        WebPortalBridge::setModuleFile(QStringLiteral(KORVANE_PORTAL_MODULE));
        // Any URL handed to QDesktopServices for these schemes lands in openedBySystem, which is
        // looked up by name; that is why the method is Q_INVOKABLE.
        for (const QString scheme : {"korvane", "ms-settings", "mailto"})
            QDesktopServices::setUrlHandler(scheme, this, "openedBySystem");
    }
    void cleanupTestCase()
    {
        // Unset so no handler still points at this object once the test case ends.
        for (const QString scheme : {"korvane", "ms-settings", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // The list is shared by all slots and data rows, so it is cleared before each one.
    void init() { m_systemOpened.clear(); }

    void interfaceAddressesComeBackAsRoutes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("route");
        // The return address given in every row is the finances view, so the link and the redirect
        // both come back as /finances.
        QTest::newRow("link") << "/link" << "/finances";
        QTest::newRow("script") << "/script" << "/appel/feuille?classe=6A";
        QTest::newRow("service redirect") << "/redirect" << "/finances";
        QTest::newRow("new window") << "/window" << "/sync-status";
    }

    void interfaceAddressesComeBackAsRoutes()
    {
        QFETCH(QString, target);
        QFETCH(QString, route);
        Fixture f;
        Portal portal;
        auto bridge = f.bridge(portal.siteRoot());
        // Loading is asynchronous, so the spy records the route whenever the page emits it.
        QSignalSpy routes(bridge.get(), &WebPortalBridge::nativeRouteRequested);
        bridge->setTarget(target, "korvane://app/finances");
        QTRY_VERIFY_WITH_TIMEOUT(!routes.isEmpty(), engineTimeout);
        QVERIFY(bridge->hasBrowser());
        // The route is the client address without its scheme and host, query included.
        QCOMPARE(routes.first().first().toString(), route);
        // Handed back once, and never to the system as an unknown scheme.
        QTest::qWait(300);
        QCOMPARE(routes.size(), 1);
        QVERIFY(f.opener->opened.isEmpty());
        QVERIFY(m_systemOpened.isEmpty());
    }

    void otherAddressesGoOutsideOnlyAsAllowed_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        // An ordinary web address opened in a new window and a mailto link both leave through the
        // link opener, and only once.
        QTest::newRow("new window") << "/outside" << "https://example.org/aide";
        QTest::newRow("mail link") << "/mail" << "mailto:vie-scolaire@example.org";
        // Another application's scheme, from a script: neither loaded nor handed to the system.
        QTest::newRow("scripted app scheme") << "/app-scheme" << "";
    }

    void otherAddressesGoOutsideOnlyAsAllowed()
    {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        Fixture f;
        Portal portal;
        auto bridge = f.bridge(portal.siteRoot());
        QSignalSpy routes(bridge.get(), &WebPortalBridge::nativeRouteRequested);
        bridge->setTarget(target, "korvane://app/finances");
        // Waiting until the browser page is current means the page has loaded and its script has
        // had its chance to run.
        QTRY_COMPARE_WITH_TIMEOUT(bridge->currentWidget()->objectName(), QStringLiteral("portalBrowser"),
                                  engineTimeout);
        if (opened.isEmpty()) {
            // When nothing should open, a fixed wait is used, because a poll for emptiness would
            // pass at once.
            QTest::qWait(1000);
            QVERIFY(f.opener->opened.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.opener->opened.size(), 1, engineTimeout);
            QCOMPARE(f.opener->opened.first(), QUrl(opened));
        }
        QVERIFY(m_systemOpened.isEmpty());
        QVERIFY(routes.isEmpty());
    }

    void loadOutcomes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("reachable");
        // /notes is not a special target, so it gets the plain portal page.
        QTest::newRow("portal page") << "/notes" << true;
        // The service's own error page (expired session) is the service's to show.
        QTest::newRow("service error page") << "/expired" << true;
        QTest::newRow("unreachable") << "/notes" << false;
    }

    void loadOutcomes()
    {
        QFETCH(QString, target);
        QFETCH(bool, reachable);
        Fixture f;
        Portal portal;
        const QString siteRoot =
            reachable ? portal.siteRoot() : QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
        auto bridge = f.bridge(siteRoot);
        bridge->setTarget(target, "korvane://app/finances");
        // The loading page is current right after setTarget, for both outcomes.
        QCOMPARE(bridge->currentWidget()->objectName(), QStringLiteral("portalLoadingPage"));
        auto* retry = bridge->findChild<QPushButton*>("portalRetry");
        QVERIFY(retry);
        if (reachable) {
            QTRY_COMPARE_WITH_TIMEOUT(bridge->currentWidget()->objectName(), QStringLiteral("portalBrowser"),
                                      engineTimeout);
            // The token travels percent-encoded: "&" and "#" do not cut it short.
            QCOMPARE(portal.token(), QStringLiteral("jeton&secret#1"));
            QCOMPARE(portal.returnUrl(), QStringLiteral("korvane://app/finances"));
            return;
        }
        // A failed load keeps the loading page, shows the failure text and reveals the retry
        // button.
        QTRY_VERIFY_WITH_TIMEOUT(!retry->isHidden(), engineTimeout);
        QCOMPARE(bridge->currentWidget()->objectName(), QStringLiteral("portalLoadingPage"));
        QCOMPARE(bridge->findChild<QLabel*>("portalLoadingText")->text(),
                 QStringLiteral("Le portail web n’a pas pu être chargé."));
        // Trying again starts a new load, and fails again the same way.
        QTest::mouseClick(retry, Qt::LeftButton);
        // Retry hides the button at once; it shows again when the new load fails too.
        QVERIFY(retry->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!retry->isHidden(), engineTimeout);
    }

private:
    // Filled by openedBySystem, and expected to stay empty in every slot.
    QList<QUrl> m_systemOpened;
};

// QTEST_MAIN calls initMain before it builds the application, so the sandbox variable is set
// before the engine starts.
QTEST_MAIN(PortalModuleTest)
#include "tst_portal_module.moc"
