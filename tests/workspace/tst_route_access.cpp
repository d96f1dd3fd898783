/*
 * Checks, through ViewHarness, that the application's route table admits or redirects each demo
 * role as expected. It also checks that every table route is listed here, and that each route's
 * view names its focusable controls and fits the smallest window. demoUsers supplies the sign-in
 * JSON for each role name, and allRoles, administrative, linkedTeacher and timetableEditors pick
 * which of those names each row admits. routeByRole signs each demo user in turn into one harness
 * and compares where the address settles. The two per-view checks share one data function, which
 * picks for each route the first demo user its rule allows and opens the route over a few seeded
 * rows.
 */
#include "support/ViewHarness.h"

#include "host/AppInfo.h"
#include "ui/Theme.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"
#include "workspace/Sidebar.h"
#include "workspace/WorkspaceSetup.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The stand-in's demo accounts, as the sign-in stores them.
const QList<std::pair<QString, QJsonObject>>& demoUsers()
{
    // Order matters: the per-view data functions take the first entry a route admits, so
    // super_admin, listed first, is chosen wherever it is allowed. The name is only a label for
    // the rows below; the JSON object is what gets signed in. The two enseignant entries differ
    // only in whether profiles holds an enseignant with id 41, which is the enseignant_id of the
    // lesson that openWithRows seeds.
    static const QList<std::pair<QString, QJsonObject>> users{
        {u"super_admin"_s, {{"role", "super_admin"}}},
        {u"fondateur gérant"_s, {{"role", "fondateur"}, {"is_gerant", true}}},
        {u"fondateur"_s, {{"role", "fondateur"}}},
        {u"gestionnaire mandataire"_s, {{"role", "gestionnaire"}, {"is_mandataire", true}}},
        {u"gestionnaire"_s, {{"role", "gestionnaire"}}},
        {u"directeur"_s, {{"role", "directeur"}}},
        {u"directeur_adjoint"_s, {{"role", "directeur_adjoint"}}},
        {u"secretaire"_s, {{"role", "secretaire"}}},
        {u"caissier"_s, {{"role", "caissier"}}},
        {u"caissiere"_s, {{"role", "caissiere"}}},
        {u"comptable"_s, {{"role", "comptable"}}},
        {u"enseignant"_s, {{"role", "enseignant"}, {"profiles", QJsonObject{{"enseignant", QJsonObject{{"id", 41}}}}}}},
        {u"enseignant sans profil"_s, {{"role", "enseignant"}, {"profiles", QJsonObject{}}}},
        {u"educateur"_s, {{"role", "educateur"}}},
    };
    return users;
}

// Keeps the order of demoUsers, so rows that admit everyone report roles in that same order.
QStringList allRoles()
{
    QStringList roles;
    for (const auto& [name, json] : demoUsers())
        roles.append(name);
    return roles;
}

// The roles left out are caissier, caissiere, comptable and both enseignant entries; on rows using
// this list they are expected at the row's refusedTo address.
const QStringList administrative{u"super_admin"_s, u"fondateur gérant"_s,  u"fondateur"_s, u"gestionnaire mandataire"_s,
                                 u"gestionnaire"_s, u"directeur"_s,        u"directeur_adjoint"_s, u"secretaire"_s,
                                 u"educateur"_s};
// Only the teacher whose profiles object holds an enseignant entry is admitted; the one with an
// empty profiles object is refused like any non-teaching role.
const QStringList linkedTeacher{u"enseignant"_s};
// Plain fondateur and gestionnaire, without the gérant or mandataire flag, are left out, as are
// secretaire and educateur; on the editor rows they are sent to the grid instead of home.
const QStringList timetableEditors{u"super_admin"_s, u"fondateur gérant"_s, u"gestionnaire mandataire"_s,
                                   u"directeur"_s, u"directeur_adjoint"_s};
} // namespace

// Every route of the tables, opened as every demo role: who is let in, and where the others land.
class RouteAccessTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The application's own look: sizes depend on its fonts and style sheet.
        Theme::loadFonts();
        // Runs once before any test function builds a view, so every width measured below uses the
        // same fonts and style sheet.
        Theme::apply(*qApp);
    }

    // A route added to a table without its rows here fails this test.
    void everyRouteHasItsRows()
    {
        // Filled from a literal list, so a pattern removed from the table also makes the set
        // comparison fail, not only one added to it.
        QSet<QString> covered;
        for (const char* pattern : {"/sync-status", "/profil", "/parametres", "/appel", "/appel/feuille",
                                    "/appel-creneau", "/appel-creneau/liste", "/appel-creneau/feuille", "/finances",
                                    "/justifications", "/billets-reprise", "/infirmerie", "/sorties-anticipees",
                                    "/signalement", "/conges", "/demandes-raf", "/internat",
                                    "/suppleances", "/gouvernance", "/bibliotheque", "/annuaire",
                                    "/agenda", "/annonces", "/cantine", "/transport", "/fournitures", "/cartes-scolaires",
                                    "/emploi-du-temps", "/emploi-du-temps/grille", "/emploi-du-temps/seance/nouvelle",
                                    "/emploi-du-temps/seance/:id", "/emploi-du-temps/creneaux",
                                    "/emploi-du-temps/salles", "/emploi-du-temps/plages", "/pointage",
                                    "/journal-caisse", "/mouvements-caisse", "/cloture-caisse", "/tresorerie-locale",
                                    "/debiteurs", "/echeanciers", "/trop-percus", "/depots-wave",
                                    "/releves-compte", "/duplicatas", "/grand-livre",
                                    "/preinscriptions", "/preinscriptions/origine", "/preinscriptions/niveau",
                                    "/preinscriptions/statut", "/preinscriptions/tuteur", "/preinscriptions/complements",
                                    "/preinscriptions/acces", "/preinscriptions/suivi",
                                    "/caissiere", "/caissiere/inscriptions", "/caissiere/inscriptions/:id/eleve/:eleveId",
                                    "/caissiere/debiteurs", "/caissiere/depots-wave", "/pilotage", "/strategie",
                                    "/suivi-pedagogique",
                                    "/pedagogie", "/examens", "/bulletins", "/certificats", "/conseils-classe",
                                    "/cahier-texte", "/plan-classe", "/emargement", "/fiche-classe",
                                    "/inscriptions", "/inscriptions/classe", "/inscriptions/confirmation",
                                    "/director/classes-a-confirmer", "/director/classes-a-confirmer/:id", "/dossiers",
                                    "/depenses", "/educateur/rentree", "/educateur/rentree/nouveau",
                                    "/educateur/rentree/:id"})
            covered.insert(QString::fromLatin1(pattern));
        // Patterns keep their placeholders such as :id and :eleveId, so the list above names them
        // in that form rather than as concrete addresses.
        const QStringList patterns = applicationRoutes().patterns();
        QCOMPARE(QSet<QString>(patterns.begin(), patterns.end()), covered);
        // applicationPaths is a separate list that starts with home and holds /page-web, which has
        // no row among the patterns compared above.
        QCOMPARE(applicationPaths().first(), u"/"_s);
        QVERIFY(applicationPaths().contains(u"/page-web"_s));
    }

    // Each row gives an address, the role names admitted to it, where those roles must land, and
    // where every other role must land. An empty refusedTo appears only on rows that admit
    // everyone, where it is never read.
    void routeByRole_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("admitted");
        QTest::addColumn<QString>("landing");  // for the admitted roles
        QTest::addColumn<QString>("refusedTo"); // for the others
        const QStringList everyone = allRoles();
        QTest::newRow("/sync-status: everyone") << u"/sync-status"_s << everyone << u"/sync-status"_s << QString();
        QTest::newRow("/profil: everyone") << u"/profil"_s << everyone << u"/profil"_s << QString();
        QTest::newRow("/parametres: everyone") << u"/parametres"_s << everyone << u"/parametres"_s << QString();
        // On this row and the loops that follow, every role is expected to reach the address
        // unchanged, with no redirect from the route table.
        QTest::newRow("/finances: left to the service's menu") << u"/finances"_s << everyone << u"/finances"_s
                                                               << QString();
        for (const QString& form : {u"/justifications"_s, u"/billets-reprise"_s, u"/infirmerie"_s,
                                    u"/sorties-anticipees"_s, u"/signalement"_s, u"/conges"_s, u"/demandes-raf"_s,
                                    u"/internat"_s, u"/suppleances"_s, u"/gouvernance"_s, u"/bibliotheque"_s, u"/annuaire"_s,
                                    u"/agenda"_s, u"/annonces"_s, u"/cantine"_s, u"/transport"_s,
                                    u"/fournitures"_s, u"/cartes-scolaires"_s})
            QTest::newRow(qPrintable(form + u": left to the service's menu"_s)) << form << everyone << form << QString();
        for (const QString& path :
             {u"/journal-caisse"_s, u"/mouvements-caisse"_s, u"/cloture-caisse"_s, u"/tresorerie-locale"_s,
              u"/debiteurs"_s, u"/echeanciers"_s, u"/trop-percus"_s, u"/depots-wave"_s,
              u"/releves-compte"_s, u"/duplicatas"_s, u"/grand-livre"_s})
            QTest::newRow(qPrintable(path + u": left to the service's menu"_s)) << path << everyone << path << QString();
        // Concrete segments such as 7, 1001 and 12 are matched by the :id and :eleveId patterns,
        // and each address must still land on itself unchanged.
        for (const QString& address : {u"/caissiere"_s, u"/caissiere/inscriptions"_s,
                                       u"/caissiere/inscriptions/7/eleve/1001"_s, u"/caissiere/debiteurs"_s,
                                       u"/caissiere/depots-wave"_s, u"/pilotage"_s, u"/strategie"_s,
                                       u"/suivi-pedagogique"_s, u"/depenses"_s, u"/educateur/rentree"_s,
                                       u"/educateur/rentree/nouveau"_s, u"/educateur/rentree/12"_s})
            QTest::newRow(qPrintable(address + u": left to the service"_s)) << address << everyone << address << QString();
        // addRow takes a printf-style format, which suits these char pointers; the other loops
        // build QString names for newRow instead.
        for (const char* pedagogy : {"/pedagogie", "/examens", "/bulletins", "/certificats", "/conseils-classe",
                                     "/cahier-texte", "/plan-classe", "/emargement", "/fiche-classe"})
            QTest::addRow("%s: left to the service's menu", pedagogy)
                << QString::fromLatin1(pedagogy) << everyone << QString::fromLatin1(pedagogy) << QString();
        // Refused roles are sent to the home path, so routeByRole expects no view for them.
        QTest::newRow("/appel: administrative staff") << u"/appel"_s << administrative << u"/appel"_s << u"/"_s;
        QTest::newRow("/appel/feuille with a class")
            << u"/appel/feuille?classe=c1"_s << administrative << u"/appel/feuille?classe=c1"_s << u"/"_s;
        // The address has a query but no classe, so admitted roles are sent back to /appel;
        // refused roles still end at home.
        QTest::newRow("/appel/feuille without a class: back to the start")
            << u"/appel/feuille?date=2026-12-14"_s << administrative << u"/appel"_s << u"/"_s;
        // Only the linked teacher may open the per-period roll call, and every other role,
        // administrative staff included, goes home.
        QTest::newRow("/appel-creneau: linked teacher") << u"/appel-creneau"_s << linkedTeacher << u"/appel-creneau"_s
                                                        << u"/"_s;
        QTest::newRow("/appel-creneau/liste with a class")
            << u"/appel-creneau/liste?classe=c1"_s << linkedTeacher << u"/appel-creneau/liste?classe=c1"_s << u"/"_s;
        // Without classe the list falls back to the start of the per-period roll call.
        QTest::newRow("/appel-creneau/liste without a class")
            << u"/appel-creneau/liste"_s << linkedTeacher << u"/appel-creneau"_s << u"/"_s;
        QTest::newRow("/appel-creneau/feuille complete")
            << u"/appel-creneau/feuille?classe=c1&creneau=12"_s << linkedTeacher
            << u"/appel-creneau/feuille?classe=c1&creneau=12"_s << u"/"_s;
        // A classe alone is not enough: creneau is required as well, so this also falls back to
        // /appel-creneau.
        QTest::newRow("/appel-creneau/feuille without a period")
            << u"/appel-creneau/feuille?classe=c1"_s << linkedTeacher << u"/appel-creneau"_s << u"/"_s;
        QTest::newRow("/emploi-du-temps: everyone") << u"/emploi-du-temps"_s << everyone << u"/emploi-du-temps"_s
                                                    << QString();
        QTest::newRow("/emploi-du-temps/grille: everyone")
            << u"/emploi-du-temps/grille"_s << everyone << u"/emploi-du-temps/grille"_s << QString();
        // Refused roles are redirected to the grid rather than home, so routeByRole expects their
        // view to open too.
        const QString grid = u"/emploi-du-temps/grille"_s;
        for (const QString& editor :
             {u"/emploi-du-temps/seance/nouvelle?classe=c1"_s, u"/emploi-du-temps/seance/12"_s,
              u"/emploi-du-temps/creneaux"_s, u"/emploi-du-temps/salles"_s, u"/emploi-du-temps/plages"_s}) {
            QTest::newRow(qPrintable(editor + u": timetable editors, the others to the grid"_s))
                << editor << timetableEditors << editor << grid;
        }
        QTest::newRow("/pointage: everyone") << u"/pointage"_s << everyone << u"/pointage"_s << QString();
        // The suivi step carries a pending query item, and admitted roles must land with that
        // query intact.
        for (const QString& step : {u"/preinscriptions"_s, u"/preinscriptions/origine"_s, u"/preinscriptions/niveau"_s,
                                    u"/preinscriptions/statut"_s, u"/preinscriptions/tuteur"_s,
                                    u"/preinscriptions/complements"_s, u"/preinscriptions/acces"_s,
                                    u"/preinscriptions/suivi?pending=1"_s})
            QTest::newRow(qPrintable(step + u": administrative staff"_s)) << step << administrative << step << u"/"_s;
        // Only the first step is reachable directly; the later steps are expected to redirect to
        // it, as the rows below state.
        QTest::newRow("/inscriptions: administrative staff") << u"/inscriptions"_s << administrative
                                                             << u"/inscriptions"_s << u"/"_s;
        // Without a draft holding the names, the later steps start the wizard over.
        for (const QString& step : {u"/inscriptions/classe"_s, u"/inscriptions/confirmation"_s})
            QTest::newRow(qPrintable(step + u" without a draft: back to step 1"_s))
                << step << administrative << u"/inscriptions"_s << u"/"_s;
        // The numeric segment is matched by the :id pattern, and every role lands on the address
        // unchanged.
        for (const QString& address : {u"/director/classes-a-confirmer"_s, u"/director/classes-a-confirmer/1"_s,
                                       u"/dossiers"_s})
            QTest::newRow(qPrintable(address + u": everyone"_s)) << address << everyone << address << QString();
    }
    // One harness is reused for all roles, and each pass signs in the next demo user before
    // opening the address again.
    void routeByRole()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, admitted);
        QFETCH(QString, landing);
        QFETCH(QString, refusedTo);
        ViewHarness h;
        // Mismatches are collected across all roles and compared once at the end, so a single
        // failure reports every wrong role instead of stopping at the first.
        QStringList wrong;
        for (const auto& [role, json] : demoUsers()) {
            // The session is given as compact JSON text built from the demo object.
            h.signInAs(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
            const bool in = admitted.contains(role);
            // Example: for /emploi-du-temps/creneaux, secretaire is not in timetableEditors, so it
            // is expected at /emploi-du-temps/grille.
            const QString expected = in ? landing : refusedTo;
            auto view = h.open(address);
            // landing is compared whole, query included, as the rows that expect
            // /appel/feuille?classe=c1 require.
            if (h.landing != expected)
                wrong.append(u"%1 → %2 (attendu %3)"_s.arg(role, h.landing, expected));
            // Every landing other than the home shows the view of its route.
            if ((Router::pathOf(expected) != Router::homePath()) != (view != nullptr))
                wrong.append(u"%1: vue %2"_s.arg(role, view ? u"ouverte"_s : u"absente"_s));
        }
        // Comparing against an empty list prints every collected mismatch in the failure message.
        QCOMPARE(wrong, QStringList());
    }

    // Every route of the tables, opened by a role it admits over a few real rows: no control a
    // keyboard reaches is left without a name for assistive technologies.
    void everyFocusableControlHasAName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("role");
        // Produces one row per table route, named by its pattern, which is then turned into an
        // address the router can open.
        for (const Route& route : applicationRoutes().routes()) {
            QString address = route.pattern;
            // Each :name placeholder becomes 1, so /educateur/rentree/:id opens as
            // /educateur/rentree/1 and the two placeholders of the cashier enrolment route both
            // become 1.
            address.replace(QRegularExpression(u":[A-Za-z]+"_s), u"1"_s);
            QStringList query;
            // Required members get values that match the seeded rows: classe=c1, creneau=12,
            // anything else 1, in requiredQuery's order. For the per-period sheet this gives
            // classe=c1&creneau=12.
            for (const QString& member : route.requiredQuery)
                query.append(member + u'=' + (member == u"classe"_s ? u"c1"_s : member == u"creneau"_s ? u"12"_s : u"1"_s));
            if (!route.requiredQuery.isEmpty()) {
                // The date member is added only to addresses that already need a query; routes
                // without required members open with no query at all.
                query.append(u"date=2026-12-14"_s);
                address += u'?' + query.join(u'&');
            }
            // Stays empty when no demo user is admitted, and openWithRows then signs nobody in.
            QString admitted;
            for (const auto& [name, json] : demoUsers()) {
                // Built from the same JSON the sign-in receives, so the role chosen is one the
                // table's own rule admits.
                const OptionalUser user = SessionUser(json);
                // A route whose rule has no allows function admits everyone, so the first demo
                // user, super_admin, is chosen.
                if (!route.access.allows || route.access.allows(user)) {
                    admitted = name;
                    break;
                }
            }
            QTest::newRow(qPrintable(route.pattern)) << address << admitted;
        }
    }
    void everyFocusableControlHasAName()
    {
        QFETCH(QString, address);
        QFETCH(QString, role);
        ViewHarness h;
        // A null view means either that a seed statement failed or that the address was redirected
        // to home.
        auto view = openWithRows(h, address, role);
        // A wizard step without its draft sends the user back; the step is checked with the wizard's own tests.
        if (!view && h.landing == u"/"_s && address.startsWith(u"/inscriptions/"_s))
            QSKIP("étape d'assistant sans brouillon");
        // The landing is the failure message, so a redirect shows where the route went instead of
        // opening.
        QVERIFY2(view, qPrintable(h.landing));
        // The harness lists the focusable controls without an accessible name, and the joined list
        // becomes the failure message.
        const QStringList unnamed = ViewHarness::unnamedControls(view.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    // In the smallest window (1024 × 640 less the sidebar and the scroll bar), no view is wider than
    // its room: nothing is cut at the right edge or scrolls sideways.
    void everyRouteFitsTheSmallestWindow_data() { everyFocusableControlHasAName_data(); }
    void everyRouteFitsTheSmallestWindow()
    {
        QFETCH(QString, address);
        QFETCH(QString, role);
        ViewHarness h;
        auto view = openWithRows(h, address, role);
        // A wizard step without its draft sends the user back; the step is checked with the wizard's own tests.
        if (!view && h.landing == u"/"_s && address.startsWith(u"/inscriptions/"_s))
            QSKIP("étape d'assistant sans brouillon");
        QVERIFY2(view, qPrintable(h.landing));
        // The scroll bar extent is read from the view's own style, so the theme applied in
        // initTestCase decides it; the room is the minimum window width less the sidebar and that
        // extent.
        const int room = AppInfo::minimumWindowSize.width() - Sidebar::fixedWidth -
                         view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The height is the window's full minimum, because only the width is checked.
        view->resize(room, AppInfo::minimumWindowSize.height());
        view->show();
        // Lets layouts and style polish settle after show, before the size hints are read.
        QCoreApplication::processEvents();
        // Both the layout's minimum hint and any fixed minimum width count, and the larger of the
        // two decides.
        const int needed = std::max(view->minimumSizeHint().width(), view->minimumWidth());
        QVERIFY2(needed <= room, qPrintable(u"%1 px pour %2 px"_s.arg(needed).arg(room)));
    }

private:
    // Returns null as soon as a seed statement fails, before anything is signed in or opened;
    // callers then fail and report the harness's current landing.
    static std::unique_ptr<QWidget> openWithRows(ViewHarness& h, const QString& address, const QString& role)
    {
        // Seeds class c1, one student in it with a negative balance, period 12, and a Monday
        // lesson of c1 taught by enseignant 41 in that period. List and sheet routes thus have a
        // row to show, and the linked teacher's profile id matches the lesson.
        for (const char* sql :
             {"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', 'y')",
              "INSERT INTO students (id, first_name, last_name, class_id) VALUES ('p1', 'Awa', 'Koné', 'c1')",
              "INSERT INTO student_balances (student_id, balance) VALUES ('p1', -5000)",
              "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre) VALUES "
              "('12', 'M1', '08:00', '09:00', 'cours', 1)",
              "INSERT INTO schedules (id, class_id, enseignant_id, creneau_id, subject_name, day_of_week, start_time, "
              "end_time) VALUES ('s1', 'c1', '41', '12', 'Maths', 'lundi', '08:00', '09:00')"})
            if (!h.db().execute(QString::fromUtf8(sql)))
                return nullptr;
        // Signs in only the demo user whose name equals role; an empty or unknown role leaves the
        // harness without a sign-in.
        for (const auto& [name, json] : demoUsers()) {
            if (name == role)
                h.signInAs(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        }
        // Opening is done last, after the rows exist and the user is set, so the view reads them
        // when it is built.
        return h.open(address);
    }
};

// QTEST_MAIN creates the QApplication that the widget views and Theme::apply need.
QTEST_MAIN(RouteAccessTest)
#include "tst_route_access.moc"
