/*
 * Checks the role helpers against session users built from small JSON objects. It covers role
 * labels and known codes, the direction, administrative and linked-teacher predicates, and the
 * teacher profile id. It also covers the home kind chosen for a user and the French weekday of a
 * date string. A private helper builds each user with both flags always present and a teacher
 * profile only when an id is given, so the tables change one input at a time. Each _data slot
 * fills the columns that its matching slot fetches and compares.
 */
#include "workspace/Roles.h"

#include <QJsonObject>
#include <QTest>

// Role labels, predicates, home choice and weekday names, over every role and flag.
class RolesTest final : public QObject
{
    Q_OBJECT

    static OptionalUser user(const QString& role, bool gerant = false, bool mandataire = false,
                             const QJsonValue& teacherId = QJsonValue::Undefined)
    {
        // Both flags are always written as booleans. The "profiles" object is added only when an
        // id is given, so the Undefined default yields a user with no teacher profile at all.
        QJsonObject json{{"role", role}, {"is_gerant", gerant}, {"is_mandataire", mandataire}};
        if (!teacherId.isUndefined())
            json.insert("profiles", QJsonObject{{"enseignant", QJsonObject{{"id", teacherId}}}});
        return SessionUser(json);
    }

private Q_SLOTS:
    void labels_data()
    {
        // Roles missing from the table are expected to get an empty label.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("super_admin") << "super_admin" << "Administration plateforme";
        QTest::newRow("fondateur") << "fondateur" << "Fondateur";
        QTest::newRow("gestionnaire") << "gestionnaire" << "Gestionnaire";
        QTest::newRow("directeur") << "directeur" << "Directeur des études";
        QTest::newRow("directeur_adjoint") << "directeur_adjoint" << "Directeur adjoint";
        QTest::newRow("secretaire") << "secretaire" << "Secrétariat";
        QTest::newRow("caissier") << "caissier" << "Caisse";
        QTest::newRow("caissiere") << "caissiere" << "Caisse";
        QTest::newRow("comptable") << "comptable" << "Comptabilité";
        QTest::newRow("enseignant") << "enseignant" << "Enseignant";
        QTest::newRow("educateur") << "educateur" << "Vie scolaire";
        QTest::newRow("unknown code: no label") << "parent" << "";
        // Codes are matched exactly, so a capitalised code is treated like an unknown one.
        QTest::newRow("case matters") << "Directeur" << "";
    }
    void labels()
    {
        QFETCH(QString, role);
        QFETCH(QString, label);
        QCOMPARE(Roles::label(role), label);
        // Ties the two functions together: a code is known exactly when it has a non-empty label.
        // This rules out, for example, "parent" being known while unlabelled.
        QCOMPARE(Roles::knownCodes().contains(role), !label.isEmpty());
    }

    void predicates_data()
    {
        QTest::addColumn<OptionalUser>("who");
        QTest::addColumn<bool>("direction");
        QTest::addColumn<bool>("administrative");
        QTest::addColumn<bool>("linkedTeacher");
        // Without a user, and for a user whose JSON lacks a role, every predicate is false even
        // when a flag is set.
        QTest::newRow("no user") << OptionalUser() << false << false << false;
        QTest::newRow("user without role") << OptionalUser(SessionUser(QJsonObject{{"is_gerant", true}})) << false
                                           << false << false;
        QTest::newRow("super_admin") << user("super_admin") << true << true << false;
        QTest::newRow("fondateur") << user("fondateur") << false << true << false;
        QTest::newRow("fondateur gerant") << user("fondateur", true) << true << true << false;
        // Each flag counts only for its own role: "is_gerant" lifts "fondateur" to direction and
        // "is_mandataire" lifts "gestionnaire". Swapping them leaves both administrative but not
        // direction.
        QTest::newRow("fondateur mandataire only") << user("fondateur", false, true) << false << true << false;
        QTest::newRow("gestionnaire") << user("gestionnaire") << false << true << false;
        QTest::newRow("gestionnaire mandataire") << user("gestionnaire", false, true) << true << true << false;
        QTest::newRow("gestionnaire gerant only") << user("gestionnaire", true) << false << true << false;
        QTest::newRow("directeur") << user("directeur") << true << true << false;
        QTest::newRow("directeur_adjoint") << user("directeur_adjoint") << true << true << false;
        QTest::newRow("secretaire") << user("secretaire") << false << true << false;
        QTest::newRow("educateur") << user("educateur") << false << true << false;
        // A teacher profile does not make a non-teacher a linked teacher; "educateur" stays
        // administrative only.
        QTest::newRow("educateur with teacher profile") << user("educateur", false, false, 12) << false << true
                                                        << false;
        // Both flags set still give nothing to a cash role, so the flags never widen a role that
        // is outside the administrative group.
        QTest::newRow("caissier") << user("caissier", true, true) << false << false << false;
        QTest::newRow("caissiere") << user("caissiere") << false << false << false;
        QTest::newRow("comptable") << user("comptable") << false << false << false;
        QTest::newRow("enseignant without profile") << user("enseignant") << false << false << false;
        QTest::newRow("enseignant numeric profile") << user("enseignant", false, false, 42) << false << false << true;
        QTest::newRow("enseignant text profile") << user("enseignant", false, false, "T-9") << false << false << true;
        // An empty id string counts as no profile, while any non-empty text or number links the
        // teacher.
        QTest::newRow("enseignant empty profile id") << user("enseignant", false, false, "") << false << false
                                                     << false;
        QTest::newRow("unknown role") << user("parent", true, true) << false << false << false;
    }
    void predicates()
    {
        QFETCH(OptionalUser, who);
        QFETCH(bool, direction);
        QFETCH(bool, administrative);
        QFETCH(bool, linkedTeacher);
        QCOMPARE(hasDirectionRole(who), direction);
        QCOMPARE(isAdministrativeStaff(who), administrative);
        QCOMPARE(isLinkedTeacher(who), linkedTeacher);
    }

    void teacherProfileIdIsText()
    {
        // Numeric ids come back as their decimal text. An "educateur" with a profile still yields
        // an id, so extracting the id does not depend on the role.
        QCOMPARE(teacherProfileId(user("enseignant", false, false, 42)), std::optional<QString>("42"));
        QCOMPARE(teacherProfileId(user("educateur", false, false, "abc")), std::optional<QString>("abc"));
        QCOMPARE(teacherProfileId(user("enseignant")), std::nullopt);
        QCOMPARE(teacherProfileId(user("enseignant", false, false, "")), std::nullopt);
        QCOMPARE(teacherProfileId(OptionalUser()), std::nullopt);
    }

    void homeKind_data()
    {
        QTest::addColumn<OptionalUser>("who");
        QTest::addColumn<QString>("offline");
        const QStringList roles = Roles::knownCodes();
        // Missing users, users without a role and unknown roles all fall back to "dossiers" when
        // the native home is preferred.
        QTest::newRow("no user") << OptionalUser() << "dossiers";
        QTest::newRow("no role") << OptionalUser(SessionUser(QJsonObject{})) << "dossiers";
        QTest::newRow("super_admin") << user("super_admin") << "dossiers";
        QTest::newRow("caissier") << user("caissier") << "caissiere_accueil";
        QTest::newRow("caissiere") << user("caissiere") << "caissiere_accueil";
        QTest::newRow("comptable") << user("comptable") << "caissiere_accueil";
        QTest::newRow("fondateur gerant") << user("fondateur", true) << "pilotage_gerant";
        QTest::newRow("gestionnaire mandataire") << user("gestionnaire", false, true) << "pilotage_gerant";
        QTest::newRow("directeur") << user("directeur") << "suivi_pedagogique";
        QTest::newRow("directeur_adjoint") << user("directeur_adjoint") << "suivi_pedagogique";
        QTest::newRow("enseignant") << user("enseignant", false, false, 3) << "enseignant";
        QTest::newRow("educateur gets the teacher home") << user("educateur") << "enseignant";
        QTest::newRow("secretaire gets the school-life home") << user("secretaire") << "vie_scolaire";
        QTest::newRow("fondateur") << user("fondateur") << "strategie_fondateur";
        QTest::newRow("gestionnaire") << user("gestionnaire") << "strategie_fondateur";
        // The gerant flag on a "gestionnaire" does not pick the pilot home; only the mandataire
        // flag does, matching the direction predicate above.
        QTest::newRow("gestionnaire gerant is not mandataire") << user("gestionnaire", true) << "strategie_fondateur";
        QTest::newRow("unknown role") << user("parent") << "dossiers";
    }
    void homeKind()
    {
        QFETCH(OptionalUser, who);
        QFETCH(QString, offline);
        // As the workspace calls it: force portal = online, prefer native = offline.
        QCOMPARE(homeKindFor(who, true, false), QStringLiteral("web_portal"));
        QCOMPARE(homeKindFor(who, false, true), offline);
    }

    void superAdminWithoutPreferNativeGetsThePortal()
    {
        // With neither flag set, "super_admin" still gets the portal, while "directeur" gets the
        // same kind it gets when the native home is preferred.
        QCOMPARE(homeKindFor(user("super_admin"), false, false), QStringLiteral("web_portal"));
        QCOMPARE(homeKindFor(user("directeur"), false, false), QStringLiteral("suivi_pedagogique"));
    }

    void weekdays_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("weekday");
        QTest::newRow("sunday") << "2026-12-13" << "dimanche";
        QTest::newRow("monday") << "2026-12-14" << "lundi";
        QTest::newRow("tuesday") << "2026-12-15" << "mardi";
        QTest::newRow("wednesday") << "2026-12-16" << "mercredi";
        QTest::newRow("thursday") << "2026-12-17" << "jeudi";
        QTest::newRow("friday") << "2026-12-18" << "vendredi";
        QTest::newRow("saturday") << "2026-12-19" << "samedi";
        // A leap day is accepted as a real date, while a day that does not exist in its month, and
        // an empty string, both give an empty weekday.
        QTest::newRow("leap day") << "2028-02-29" << "mardi";
        QTest::newRow("not a date") << "2026-02-30" << "";
        QTest::newRow("empty") << "" << "";
    }
    void weekdays()
    {
        QFETCH(QString, date);
        QFETCH(QString, weekday);
        QCOMPARE(frenchWeekday(date), weekday);
    }
};

// Uses the GUI-less entry point, since these checks only call functions and never build widgets.
QTEST_GUILESS_MAIN(RolesTest)
#include "tst_roles.moc"
