/*
 * Checks the application's route tables against every demo account, and checks that each view
 * names its controls. A fixed list of role names with their session JSON feeds the data-driven
 * tests. For each role, the harness signs in with that JSON as compact text, opens an address, and
 * reports where it landed and which view, if any, it built. Access rows pair an address with the
 * roles let in, the landing for them and the landing for everyone else. Two checks compare the
 * route table's patterns with a fixed set, so adding or removing a route forces the rows here to
 * change.
 */
#include "support/ViewHarness.h"

#include "ui/Theme.h"
#include "workspace/RouteTable.h"
#include "workspace/Router.h"
#include "workspace/WorkspaceSetup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The stand-in's demo accounts, as the sign-in stores them.
const QList<std::pair<QString, QJsonObject>>& demoUsers()
{
    // Built once on the first call and returned by reference. Each name is the key that the
    // admitted lists below match against. The two "enseignant" entries differ only in whether a
    // teacher profile id is present, which decides access to the slot routes.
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

// Keeps the table's order, so rows that admit everyone list the roles in the same order as the
// sign-in loop.
QStringList allRoles()
{
    QStringList roles;
    for (const auto& [name, json] : demoUsers())
        roles.append(name);
    return roles;
}

// Leaves out the cash and accounting roles and both teacher accounts. Signing in as any of those
// counts as a refusal for the rows that use this list.
const QStringList administrative{u"super_admin"_s, u"fondateur gérant"_s,  u"fondateur"_s, u"gestionnaire mandataire"_s,
                                 u"gestionnaire"_s, u"directeur"_s,        u"directeur_adjoint"_s, u"secretaire"_s,
                                 u"educateur"_s};
// Only the teacher account whose JSON carries a profile id; the one without a profile is expected
// to be refused.
const QStringList linkedTeacher{u"enseignant"_s};
} // namespace

// Every route of the tables, opened as every demo role: who is let in, and where the others land.
class RouteAccessTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test slot, so every view the later tests build is created with the
    // theme fonts already loaded.
    void initTestCase() { Theme::loadFonts(); }

    // A route added to a table without its rows here fails this test.
    void everyRouteHasItsRows()
    {
        // Compared as sets, so the order of the table's patterns and any repeats in it do not
        // matter, only which patterns exist.
        QSet<QString> covered;
        for (const char* pattern : {"/sync-status", "/profil", "/parametres", "/appel", "/appel/feuille",
                                    "/appel-creneau", "/appel-creneau/liste", "/appel-creneau/feuille", "/finances"})
            covered.insert(QString::fromLatin1(pattern));
        const QStringList patterns = applicationRoutes().patterns();
        QCOMPARE(QSet<QString>(patterns.begin(), patterns.end()), covered);
        // The home path must come first in the application's path list, and the web page path must
        // be among them even though it has no access row.
        QCOMPARE(applicationPaths().first(), u"/"_s);
        QVERIFY(applicationPaths().contains(u"/page-web"_s));
    }

    // The refusal column is only read for roles missing from the admitted list. On rows admitting
    // everyone it is an empty string that no role ever reaches.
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
        QTest::newRow("/finances: left to the service's menu") << u"/finances"_s << everyone << u"/finances"_s
                                                               << QString();
        QTest::newRow("/appel: administrative staff") << u"/appel"_s << administrative << u"/appel"_s << u"/"_s;
        QTest::newRow("/appel/feuille with a class")
            << u"/appel/feuille?classe=c1"_s << administrative << u"/appel/feuille?classe=c1"_s << u"/"_s;
        // A date without a class is not enough for the sheet, so admitted roles are sent back to
        // the list route, while refused roles still go home.
        QTest::newRow("/appel/feuille without a class: back to the start")
            << u"/appel/feuille?date=2026-12-14"_s << administrative << u"/appel"_s << u"/"_s;
        QTest::newRow("/appel-creneau: linked teacher") << u"/appel-creneau"_s << linkedTeacher << u"/appel-creneau"_s
                                                        << u"/"_s;
        QTest::newRow("/appel-creneau/liste with a class")
            << u"/appel-creneau/liste?classe=c1"_s << linkedTeacher << u"/appel-creneau/liste?classe=c1"_s << u"/"_s;
        // Example: the "enseignant" account is admitted but lands on "/appel-creneau", because the
        // list needs a class. "enseignant sans profil" is refused and lands on "/".
        QTest::newRow("/appel-creneau/liste without a class")
            << u"/appel-creneau/liste"_s << linkedTeacher << u"/appel-creneau"_s << u"/"_s;
        QTest::newRow("/appel-creneau/feuille complete")
            << u"/appel-creneau/feuille?classe=c1&creneau=12"_s << linkedTeacher
            << u"/appel-creneau/feuille?classe=c1&creneau=12"_s << u"/"_s;
        QTest::newRow("/appel-creneau/feuille without a period")
            << u"/appel-creneau/feuille?classe=c1"_s << linkedTeacher << u"/appel-creneau"_s << u"/"_s;
    }
    void routeByRole()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, admitted);
        QFETCH(QString, landing);
        QFETCH(QString, refusedTo);
        ViewHarness h;
        QStringList wrong;
        // Every demo account is tried in turn on the same harness, each sign-in replacing the
        // previous session. Mismatches are collected instead of failing at once, so one run names
        // every role that went wrong.
        for (const auto& [role, json] : demoUsers()) {
            h.signInAs(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
            const bool in = admitted.contains(role);
            // Example: "caissier" opening "/appel" is not administrative, so it is expected on "/"
            // rather than on "/appel".
            const QString expected = in ? landing : refusedTo;
            auto view = h.open(address);
            if (h.landing != expected)
                wrong.append(u"%1 → %2 (attendu %3)"_s.arg(role, h.landing, expected));
            // Every landing other than the home shows the view of its route.
            if ((Router::pathOf(expected) != Router::homePath()) != (view != nullptr))
                wrong.append(u"%1: vue %2"_s.arg(role, view ? u"ouverte"_s : u"absente"_s));
        }
        // Comparing with an empty list prints every collected mismatch when the test fails.
        QCOMPARE(wrong, QStringList());
    }

    // Every route, opened with real rows: no control a keyboard reaches is left without a name.
    void everyFocusableControlHasAName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("role");
        // One role per route is enough here, picked from those the access rows admit to that
        // route.
        const QString secretary = u"secretaire"_s;
        const QString teacher = u"enseignant"_s;
        QTest::newRow("/sync-status") << u"/sync-status"_s << secretary;
        QTest::newRow("/profil") << u"/profil"_s << secretary;
        QTest::newRow("/parametres") << u"/parametres"_s << secretary;
        QTest::newRow("/finances") << u"/finances"_s << u"caissiere"_s;
        QTest::newRow("/appel") << u"/appel"_s << secretary;
        QTest::newRow("/appel/feuille") << u"/appel/feuille?classe=c1&date=2026-12-14"_s << secretary;
        QTest::newRow("/appel-creneau") << u"/appel-creneau"_s << teacher;
        QTest::newRow("/appel-creneau/liste") << u"/appel-creneau/liste?classe=c1&date=2026-12-14"_s << teacher;
        QTest::newRow("/appel-creneau/feuille")
            << u"/appel-creneau/feuille?classe=c1&date=2026-12-14&creneau=12"_s << teacher;
    }
    void everyFocusableControlHasAName()
    {
        QFETCH(QString, address);
        QFETCH(QString, role);
        ViewHarness h;
        // Rows are seeded before opening so that views render real content. The class id matches
        // the "classe" parameter of the addresses. The slot id matches "creneau". The schedule's
        // teacher id matches the profile id in the "enseignant" demo JSON.
        for (const char* sql :
             {"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', 'y')",
              "INSERT INTO students (id, first_name, last_name, class_id) VALUES ('p1', 'Awa', 'Koné', 'c1')",
              "INSERT INTO student_balances (student_id, balance) VALUES ('p1', -5000)",
              "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre) VALUES "
              "('12', 'M1', '08:00', '09:00', 'cours', 1)",
              "INSERT INTO schedules (id, class_id, enseignant_id, creneau_id, subject_name, day_of_week, start_time, "
              "end_time) VALUES ('s1', 'c1', '41', '12', 'Maths', 'lundi', '08:00', '09:00')"})
            QVERIFY(h.db().execute(QString::fromUtf8(sql)));
        // Signs in only with the JSON whose name matches the row's role. With no match, the view
        // is opened with no one signed in.
        for (const auto& [name, json] : demoUsers()) {
            if (name == role)
                h.signInAs(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        }
        auto view = h.open(address);
        // On failure, the message shows where the harness landed instead.
        QVERIFY2(view, qPrintable(h.landing));
        // The full address, query included, must be kept, which proves no redirect happened.
        QCOMPARE(h.landing, address);
        const QStringList unnamed = ViewHarness::unnamedControls(view.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    // Uses the same expected patterns as the first check, listed in this table's order, so a new
    // route also needs an accessibility row.
    void theAccessibilityTableCoversEveryRoute()
    {
        QSet<QString> covered;
        for (const char* pattern : {"/sync-status", "/profil", "/parametres", "/finances", "/appel", "/appel/feuille",
                                    "/appel-creneau", "/appel-creneau/liste", "/appel-creneau/feuille"})
            covered.insert(QString::fromLatin1(pattern));
        const QStringList patterns = applicationRoutes().patterns();
        QCOMPARE(QSet<QString>(patterns.begin(), patterns.end()), covered);
    }
};

// Uses the widget-capable test entry point, because the tests build and inspect real views.
QTEST_MAIN(RouteAccessTest)
#include "RouteAccessTest.moc"
