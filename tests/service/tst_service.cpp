// korvane-service, the stand-in, started for real and spoken to over HTTP on loopback.
#include "support/ServiceProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// Passed to the service with --today and used as the date in pushed marks, so the service and the
// test agree on which day counts as today.
const QString kToday = QStringLiteral("2026-12-15");

// Serializes a JSON array or object to a single compact line. Any value that is not an array is
// read as an object, so a scalar or null comes out as an empty object.
QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// One outbox row as the client pushes it: payload as JSON text.
QJsonObject mutation(const QString& clientMutationId, const QString& entityType, const QJsonValue& entityId,
                     const QString& action, const QJsonObject& payload)
{
    // The counter is static, so it is shared by every call in the process and gives each row a
    // distinct id across all tests, starting at 1. created_at and status are the same fixed values
    // on every row.
    static int localId = 0;
    return QJsonObject{{QStringLiteral("id"), ++localId},
                       {QStringLiteral("client_mutation_id"), clientMutationId},
                       {QStringLiteral("entity_type"), entityType},
                       {QStringLiteral("entity_id"), entityId},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("payload"), QString::fromUtf8(compact(payload))},
                       {QStringLiteral("created_at"), QStringLiteral("2026-12-15 09:30:00")},
                       {QStringLiteral("status"), QStringLiteral("PENDING")}};
}

// Rejects blank text and anything starting with the generic HTTP Error prefix, then accepts the
// message if it contains any of the listed marks. For example, "Identifiants incorrects." passes
// on "Identifiants", while "Not found" matches nothing and fails.
bool isFrenchMessage(const QString& message)
{
    // Every refusal of the stand-in is a sentence in French; these marks tell it from "HTTP Error 400".
    static const QStringList words = {
        QStringLiteral("é"),       QStringLiteral("è"),           QStringLiteral("à"),
        QStringLiteral("ê"),       QStringLiteral("ç"),           QStringLiteral("«"),
        QStringLiteral(" le "),    QStringLiteral(" la "),        QStringLiteral(" pas "),
        QStringLiteral(" de "),    QStringLiteral("introuvable"), QStringLiteral("Identifiants"),
        QStringLiteral("invalide")};
    if (message.trimmed().isEmpty() || message.startsWith(QLatin1String("HTTP Error")))
        return false;
    // Matching is by substring and case-sensitive, so " de " needs a space on each side and
    // "Identifiants" needs its capital letter.
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return message.contains(w); });
}

} // namespace

// Runs the service as a child process for the whole suite. initTestCase starts it and keeps one
// pull taken as the director, and most tests read that pull as the seeded reference while they
// change state through their own sign-ins and device names. QTest runs the slots in declaration
// order and state builds up from test to test, so the last test relies on mutations stored by
// earlier pushes.
class ServiceTest final : public QObject
{
    Q_OBJECT

private:
    // A single service process is shared by all tests; stateSurvivesARestart stops and restarts
    // this same object.
    ServiceProcess m_service;
    // The director's pull taken in initTestCase, before any test pushes, so it holds only seeded
    // data; later tests take student ids and reference rows from it.
    QJsonObject m_firstPull;

    // Sends a request under /api/v1. Accept asks for JSON on every call, while the bearer token
    // and X-Device-ID are added only when they are non-empty.
    ServiceReply call(const QByteArray& verb, const QString& path, const QJsonValue& body = {},
                      const QString& token = {}, const QString& device = {})
    {
        QList<QPair<QByteArray, QByteArray>> headers{
            {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
        if (!token.isEmpty())
            headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
        if (!device.isEmpty())
            headers.append({QByteArrayLiteral("X-Device-ID"), device.toUtf8()});
        // A default (undefined) or null body sends no bytes. An empty QJsonObject is neither, so
        // it goes out as "{}", which is what allocate sends.
        const QByteArray bytes = body.isUndefined() || body.isNull() ? QByteArray() : compact(body);
        return m_service.send(verb, QStringLiteral("/api/v1") + path, bytes, headers);
    }

    // Returns the token from ServiceProcess::login. On failure it logs a warning and returns an
    // empty string; requests made through call then carry no Authorization header, so the failure
    // shows up later as a refusal.
    QString signIn(const QString& login, const QString& device)
    {
        const QString token = m_service.login(login, device);
        if (token.isEmpty())
            qWarning() << "sign-in failed for" << login;
        return token;
    }

    QJsonObject pull(const QString& token, const QString& device)
    {
        // A pull has no body; both the token and the device header are sent, because the answer
        // depends on the device's status.
        const ServiceReply reply = call("GET", QStringLiteral("/desktop/sync/pull"), {}, token, device);
        // Any status other than 200 is logged with the first 200 bytes of the body. The reply's
        // object is returned anyway, so the calling test fails on the fields it looks for.
        if (reply.status != 200)
            qWarning() << "pull:" << reply.status << reply.body.left(200);
        return reply.object();
    }

    // The rows array is the whole body. The reply reports each row under mutation_results, keyed
    // by its client_mutation_id, as the tests below read it.
    ServiceReply push(const QString& token, const QString& device, const QJsonArray& rows)
    {
        return call("POST", QStringLiteral("/desktop/sync/push"), rows, token, device);
    }

    // Requests a receipt book for the device, with an empty JSON object as the body.
    QJsonObject allocate(const QString& token, const QString& device)
    {
        const ServiceReply reply =
            call("POST", QStringLiteral("/desktop/finance/receipt-book/allocate"), QJsonObject{}, token, device);
        // Returns only the data member; if the reply has none, an empty object comes back and its
        // numbers read as 0.
        return reply.object().value(QStringLiteral("data")).toObject();
    }

    // Scans the balances set of a pull and returns the first balance whose student_id matches. It
    // returns LLONG_MIN when no row matches.
    static qint64 balanceOf(const QJsonObject& pulled, const QString& studentId)
    {
        for (const QJsonValue& v :
             pulled.value(QStringLiteral("data")).toObject().value(QStringLiteral("balances")).toArray())
            if (v.toObject().value(QStringLiteral("student_id")).toString() == studentId)
                return v.toObject().value(QStringLiteral("balance")).toInteger();
        return LLONG_MIN;
    }

private Q_SLOTS:
    // Starting with --today makes the service work on kToday. If start fails, the service's output
    // becomes the failure message. The output must also name the cashier's login and the shared
    // sign-in password, and the director's first pull is kept for the tests that follow.
    void initTestCase()
    {
        QVERIFY2(m_service.start({QStringLiteral("--today"), kToday}), qPrintable(m_service.output()));
        QVERIFY(m_service.port() > 0);
        // The base URL must be on loopback, at the port the process reported, under /api/v1, which
        // is the same prefix call puts before each path.
        QCOMPARE(m_service.baseUrl(), QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_service.port()));
        QVERIFY(m_service.output().contains(QStringLiteral("caissiere@demo.korvane.ci")));
        QVERIFY(m_service.output().contains(QStringLiteral("korvane2026")));
        const QString token = signIn(QStringLiteral("directeur@demo.korvane.ci"), QStringLiteral("poste-lecture"));
        m_firstPull = pull(token, QStringLiteral("poste-lecture"));
        QVERIFY(m_firstPull.contains(QStringLiteral("data")));
    }

    // The login has a capital letter and spaces at both ends, so a 200 shows the service trims it
    // and ignores case before matching. The device name travels in the body and the device id in
    // the header.
    void signInGivesTokenAndUser()
    {
        const ServiceReply reply =
            call("POST", QStringLiteral("/auth/login"),
                 QJsonObject{{QStringLiteral("login"), QStringLiteral("  Enseignant@demo.korvane.ci ")},
                             {QStringLiteral("password"), m_service.demoPassword()},
                             {QStringLiteral("device_name"), QStringLiteral("Orsel Desktop Client")}},
                 {}, QStringLiteral("poste-enseignant"));
        QCOMPARE(reply.status, 200);
        const QJsonObject data = reply.object().value(QStringLiteral("data")).toObject();
        QCOMPARE(reply.object().value(QStringLiteral("success")).toBool(), true);
        // Only a minimum length of 32 characters is required; the token's format is not checked.
        QVERIFY(data.value(QStringLiteral("token")).toString().size() >= 32);
        QCOMPARE(data.value(QStringLiteral("role")).toString(), QStringLiteral("enseignant"));
        const QJsonObject user = data.value(QStringLiteral("user")).toObject();
        QVERIFY(!user.value(QStringLiteral("prenom")).toString().isEmpty());
        QVERIFY(!user.value(QStringLiteral("nom")).toString().isEmpty());
        // The establishment id must be a JSON number (QJsonValue reports every number as a
        // double), while identifiers in pulled sets travel as text.
        QVERIFY(user.value(QStringLiteral("etablissement_id")).isDouble());
        QCOMPARE(data.value(QStringLiteral("etablissement")).toObject().value(QStringLiteral("id")).toInt(), 1);
        QVERIFY(
            !data.value(QStringLiteral("etablissement")).toObject().value(QStringLiteral("nom")).toString().isEmpty());
        const QString profile = data.value(QStringLiteral("profiles"))
                                    .toObject()
                                    .value(QStringLiteral("enseignant"))
                                    .toObject()
                                    .value(QStringLiteral("id"))
                                    .toString();
        QVERIFY(!profile.isEmpty());

        // The teacher's profile identifier is the one the pulled timetable uses.
        bool teaches = false;
        // Reads the schedules of the director's first pull; one row naming this profile as teacher
        // is enough.
        for (const QJsonValue& v : m_firstPull[QStringLiteral("data")][QStringLiteral("schedules")].toArray())
            teaches = teaches || v[QStringLiteral("enseignant_id")].toString() == profile;
        QVERIFY(teaches);
    }

    // Each row gives a login, a password, and the exact status and message expected. The first
    // three rows share one 401 message, so a wrong password and an unknown login look the same
    // from outside. A password with a trailing space is refused even though logins are trimmed.
    void signInRefusals_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password: 401, service's own message") << "caissiere@demo.korvane.ci"
                                                                    << "mauvais" << 401 << "Identifiants incorrects.";
        QTest::newRow("unknown login: same answer") << "personne@demo.korvane.ci"
                                                    << "korvane2026" << 401 << "Identifiants incorrects.";
        QTest::newRow("password with a trailing space is another password")
            << "caissiere@demo.korvane.ci"
            << "korvane2026 " << 401 << "Identifiants incorrects.";
        // An empty login is a validation error, 422, not a failed credential check, and the
        // message names the field in guillemets.
        QTest::newRow("empty login: 422") << ""
                                          << "korvane2026" << 422 << "Le champ « Email ou Téléphone » est obligatoire.";
    }

    void signInRefusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        // No token and no device are sent.
        const ServiceReply reply =
            call("POST", QStringLiteral("/auth/login"),
                 QJsonObject{{QStringLiteral("login"), login}, {QStringLiteral("password"), password}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value(QStringLiteral("message")).toString(), message);
        // Even on refusal, the reply's data must not carry a token.
        QVERIFY(!reply.object().value(QStringLiteral("data")).toObject().contains(QStringLiteral("token")));
    }

    void callsWithoutValidTokenAreRefused()
    {
        // Tries two tokens: none at all, which sends no Authorization header, and a well-formed
        // but unknown one. Both must get 401 with a French message.
        for (const QString& token : {QString(), QStringLiteral("0123456789abcdef")}) {
            const ServiceReply reply = call("GET", QStringLiteral("/me"), {}, token);
            QCOMPARE(reply.status, 401);
            QVERIFY(isFrenchMessage(reply.object().value(QStringLiteral("message")).toString()));
        }
    }

    // Each row is a request sent as raw bytes, so malformed JSON reaches the service exactly as
    // written. Rows marked authenticated sign in as the secretary. Unparsable or wrongly shaped
    // bodies expect 400, well-formed bodies with bad or missing fields expect 422, and an unknown
    // path expects 404.
    void badInputGetsFrenchMessage_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<int>("status");
        QTest::newRow("login, not JSON") << QByteArray("POST") << "/auth/login" << QByteArray("{login: oops") << false
                                         << 400;
        QTest::newRow("login, a list") << QByteArray("POST") << "/auth/login" << QByteArray("[1,2]") << false << 400;
        // A single space is not an empty body, so the service has to try to parse it, and it must
        // answer 400.
        QTest::newRow("login, empty body") << QByteArray("POST") << "/auth/login" << QByteArray(" ") << false << 400;
        QTest::newRow("login, password a number")
            << QByteArray("POST") << "/auth/login" << QByteArray(R"({"login":"a@b.ci","password":12})") << false << 422;
        QTest::newRow("push, an object instead of a list")
            << QByteArray("POST") << "/desktop/sync/push" << QByteArray(R"({"rows":[]})") << true << 400;
        QTest::newRow("push, row without client_mutation_id")
            << QByteArray("POST") << "/desktop/sync/push"
            << QByteArray(R"([{"entity_type":"grade","action":"UPDATE_GRADE","payload":"{}"}])") << true << 422;
        QTest::newRow("push, truncated JSON")
            << QByteArray("POST") << "/desktop/sync/push" << QByteArray("[{") << true << 400;
        // A search without q, and a search with a one-letter q, are both validation errors.
        QTest::newRow("search without q") << QByteArray("GET") << "/search" << QByteArray() << true << 422;
        QTest::newRow("search of one letter") << QByteArray("GET") << "/search?q=a" << QByteArray() << true << 422;
        QTest::newRow("profile, e-mail without @")
            << QByteArray("PATCH") << "/me" << QByteArray(R"({"email":"pas-un-email"})") << true << 422;
        QTest::newRow("assistant, no question")
            << QByteArray("POST") << "/assistant/chat" << QByteArray("{}") << true << 422;
        QTest::newRow("avatar, JSON instead of a form")
            << QByteArray("POST") << "/me/avatar" << QByteArray("{}") << true << 422;
        QTest::newRow("unknown path") << QByteArray("GET") << "/nulle-part" << QByteArray() << true << 404;
    }

    // The body goes through ServiceProcess::send directly rather than through call, because call
    // re-serializes a QJsonValue and so could never carry broken JSON.
    void badInputGetsFrenchMessage()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, authenticated);
        QFETCH(int, status);
        QList<QPair<QByteArray, QByteArray>> headers{
            {QByteArrayLiteral("X-Device-ID"), QByteArrayLiteral("poste-saisie")}};
        // Authenticated rows sign in fresh on the same device named in the header. Unauthenticated
        // rows still send the device header but no token.
        if (authenticated)
            headers.append(
                {QByteArrayLiteral("Authorization"),
                 "Bearer " +
                     signIn(QStringLiteral("secretaire@demo.korvane.ci"), QStringLiteral("poste-saisie")).toUtf8()});
        const ServiceReply reply = m_service.send(verb, QStringLiteral("/api/v1") + path, body, headers);
        QCOMPARE(reply.status, status);
        const QString message = reply.object().value(QStringLiteral("message")).toString();
        // The message is put into the failure text, so a failing row shows what the service
        // actually answered.
        QVERIFY2(isFrenchMessage(message), qPrintable(message));
        // After each bad request the process must still be running.
        QVERIFY(m_service.isRunning());
    }

    // Checks which screens each role can reach, using the navigation the service returns for that
    // role.
    void navigationFollowsRole()
    {
        // Signs a user in and collects native and web paths from every place an entry can appear:
        // a section's direct entry, the items inside its groups, and the section's own items. An
        // entry with an empty path adds nothing to that set.
        auto pathsFor = [&](const QString& login) {
            const QString token = signIn(login, QStringLiteral("poste-menu"));
            const ServiceReply reply = call("GET", QStringLiteral("/desktop/navigation"), {}, token);
            const QJsonObject data = reply.object().value(QStringLiteral("data")).toObject();
            QSet<QString> native;
            QSet<QString> web;
            bool iconsPresent = true;
            auto take = [&](const QJsonObject& entry) {
                if (!entry.value(QStringLiteral("native_path")).toString().isEmpty())
                    native.insert(entry.value(QStringLiteral("native_path")).toString());
                if (!entry.value(QStringLiteral("web_path")).toString().isEmpty())
                    web.insert(entry.value(QStringLiteral("web_path")).toString());
                // Starts true and stays true only while every entry has an icon beginning with
                // 'M', a key and a label; a single bad entry makes it false for that user.
                iconsPresent = iconsPresent &&
                               entry.value(QStringLiteral("icon")).toString().startsWith(QLatin1Char('M')) &&
                               !entry.value(QStringLiteral("key")).toString().isEmpty() &&
                               !entry.value(QStringLiteral("label")).toString().isEmpty();
            };
            for (const QJsonValue& s : data.value(QStringLiteral("sections")).toArray()) {
                const QJsonObject section = s.toObject();
                if (section.contains(QStringLiteral("direct")))
                    take(section.value(QStringLiteral("direct")).toObject());
                for (const QJsonValue& g : section.value(QStringLiteral("groups")).toArray())
                    for (const QJsonValue& e : g.toObject().value(QStringLiteral("items")).toArray())
                        take(e.toObject());
                for (const QJsonValue& e : section.value(QStringLiteral("items")).toArray())
                    take(e.toObject());
            }
            // QVERIFY and QCOMPARE return from the enclosing function when they fail, and pathsFor
            // has to return a pair. The checks therefore run inside a void lambda that is called
            // at once: a failure leaves only that lambda, and the test is still marked failed.
            [&] {
                QVERIFY(iconsPresent);
                QVERIFY(!data.value(QStringLiteral("etablissement"))
                             .toObject()
                             .value(QStringLiteral("nom"))
                             .toString()
                             .isEmpty());
                QCOMPARE(data.value(QStringLiteral("annee_scolaire")).toString(), QStringLiteral("2026-2027"));
            }();
            return std::pair{native, web};
        };
        // The cashier must see /finances and /caissiere but not /appel.
        const auto [cashier, cashierWeb] = pathsFor(QStringLiteral("caissiere@demo.korvane.ci"));
        QVERIFY(cashier.contains(QStringLiteral("/finances")));
        QVERIFY(cashier.contains(QStringLiteral("/caissiere")));
        QVERIFY(!cashier.contains(QStringLiteral("/appel")));
        // The teacher must see /appel-creneau and /cahier-texte but neither /finances nor the slot
        // editor.
        const auto [teacher, teacherWeb] = pathsFor(QStringLiteral("enseignant@demo.korvane.ci"));
        QVERIFY(teacher.contains(QStringLiteral("/appel-creneau")));
        QVERIFY(teacher.contains(QStringLiteral("/cahier-texte")));
        QVERIFY(!teacher.contains(QStringLiteral("/finances")));
        QVERIFY(!teacher.contains(QStringLiteral("/emploi-du-temps/creneaux")));
        // The director must see the slot editor, /suivi-pedagogique and the home path, plus a
        // report page listed among the web paths, not the native ones.
        const auto [director, directorWeb] = pathsFor(QStringLiteral("directeur@demo.korvane.ci"));
        QVERIFY(director.contains(QStringLiteral("/emploi-du-temps/creneaux")));
        QVERIFY(director.contains(QStringLiteral("/suivi-pedagogique")));
        QVERIFY(directorWeb.contains(QStringLiteral("/portail/rapports")));
        QVERIFY(director.contains(QStringLiteral("/")));
    }

    // One row per data set of the pull, listing the members that every row of that set must carry.
    // The set is looked up by name under data.
    void pullCarriesEverySet_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("classes") << "classes"
                                 << QStringList{
                                        "id",         "name", "school_year", "frais_inscription", "scolarite_annuelle",
                                        "revision_id"};
        QTest::newRow("students") << "students"
                                  << QStringList{"id", "first_name", "last_name", "class_id", "revision_id"};
        QTest::newRow("attendances") << "attendances" << QStringList{"student_id", "class_id", "creneau_id",
                                                                     "date",       "statut",   "revision_id"};
        QTest::newRow("employees") << "employees"
                                   << QStringList{"id", "first_name", "last_name", "role", "kind", "revision_id"};
        QTest::newRow("balances") << "balances" << QStringList{"student_id", "balance"};
        QTest::newRow("schedules") << "schedules"
                                   << QStringList{"id",           "class_id",   "matiere_id",        "enseignant_id",
                                                  "creneau_id",   "salle_id",   "annee_scolaire_id", "teacher_name",
                                                  "subject_name", "room_name",  "day_of_week",       "start_time",
                                                  "end_time",     "revision_id"};
        QTest::newRow("schedule_creneaux")
            << "schedule_creneaux"
            << QStringList{"id", "libelle", "heure_debut", "heure_fin", "type", "ordre", "revision_id"};
        QTest::newRow("schedule_salles") << "schedule_salles"
                                         << QStringList{"id", "nom", "type", "active", "revision_id"};
        QTest::newRow("schedule_matieres") << "schedule_matieres" << QStringList{"id", "nom", "code", "revision_id"};
        QTest::newRow("schedule_enseignants")
            << "schedule_enseignants" << QStringList{"id", "nom", "prenom", "revision_id"};
        QTest::newRow("schedule_plages") << "schedule_plages"
                                         << QStringList{"classe_id", "classe", "mode", "revision_id"};
        QTest::newRow("events") << "events" << QStringList{"id",       "title",       "type", "date_start",
                                                           "date_end", "description", "lieu", "revision_id"};
        QTest::newRow("deadlines") << "deadlines" << QStringList{"id",          "student_id", "libelle", "amount",
                                                                 "paid_amount", "due_date",   "status",  "revision_id"};
        QTest::newRow("supplies") << "supplies"
                                  << QStringList{
                                         "id",         "class_id", "libelle", "quantite_recommandee", "est_obligatoire",
                                         "revision_id"};
        QTest::newRow("preinscription_niveaux")
            << "preinscription_niveaux" << QStringList{"id", "code", "libelle", "revision_id"};
        QTest::newRow("offline_records") << "offline_records"
                                         << QStringList{"id", "record_type", "student_id", "payload"};
        QTest::newRow("class_seating") << "class_seating"
                                       << QStringList{"class_id", "student_id", "row_num", "col_num"};
    }

    void pullCarriesEverySet()
    {
        QFETCH(QString, set);
        QFETCH(QStringList, members);
        // The pull's envelope is checked again for each row: terminal_status must be active, and
        // server_time must end in Z.
        QCOMPARE(m_firstPull.value(QStringLiteral("terminal_status")).toString(), QStringLiteral("active"));
        QVERIFY(m_firstPull.value(QStringLiteral("server_time")).toString().endsWith(QLatin1Char('Z')));
        const QJsonArray rows = m_firstPull.value(QStringLiteral("data")).toObject().value(set).toArray();
        // A missing or empty set fails with the set's name, so each listed set must have seeded
        // rows.
        QVERIFY2(!rows.isEmpty(), qPrintable(set));
        // Every row, not only the first, must carry every listed member; a failure names it as
        // set.member.
        for (const QJsonValue& row : rows)
            for (const QString& member : members)
                QVERIFY2(row.toObject().contains(member), qPrintable(set + QLatin1Char('.') + member));
        // Identifiers in TEXT columns travel as text, so the client stores "12", never "12.0".
        const QJsonObject first = rows.first().toObject();
        // Types are checked on the first row only. A member counts as an identifier when it is id,
        // except in preinscription_niveaux, or when it ends in _id. revision_id is left out and
        // null values pass. For example, schedules.class_id must be a string, while
        // classes.revision_id may be a number.
        for (const QString& member : members)
            if ((member == QLatin1String("id") && set != QLatin1String("preinscription_niveaux")) ||
                member.endsWith(QLatin1String("_id")))
                if (member != QLatin1String("revision_id") && !first.value(member).isNull())
                    QVERIFY2(first.value(member).isString(), qPrintable(set + QLatin1Char('.') + member));
    }

    // Cross-checks the seeded pull as a whole. Sizes must fall within ranges, and every student_id
    // and class_id in the dependent sets must point to a pulled student or class. Balances,
    // deadline statuses, weekdays and canteen records must show the expected mix.
    void pullDataHoldsTogether()
    {
        const QJsonObject data = m_firstPull.value(QStringLiteral("data")).toObject();
        QSet<QString> students;
        QSet<QString> classes;
        for (const QJsonValue& v : data.value(QStringLiteral("students")).toArray())
            students.insert(v[QStringLiteral("id")].toString());
        for (const QJsonValue& v : data.value(QStringLiteral("classes")).toArray())
            classes.insert(v[QStringLiteral("id")].toString());
        // Exact counts are not required: any number of classes from 18 to 22 passes, and any
        // number of students from 700 to 900.
        QVERIFY(classes.size() >= 18 && classes.size() <= 22);
        QVERIFY(students.size() >= 700 && students.size() <= 900);
        // class_seating appears in both loops because its rows carry both a student id and a class
        // id.
        for (const char* set : {"balances", "attendances", "deadlines", "class_seating"})
            for (const QJsonValue& v : data.value(QLatin1String(set)).toArray())
                QVERIFY2(students.contains(v[QStringLiteral("student_id")].toString()), set);
        for (const char* set : {"schedules", "supplies", "class_seating"})
            for (const QJsonValue& v : data.value(QLatin1String(set)).toArray())
                QVERIFY2(classes.contains(v[QStringLiteral("class_id")].toString()), set);

        int debtors = 0, settled = 0, overpaid = 0;
        // Each balance is counted in one of three groups: negative is a debtor, zero is settled,
        // positive is overpaid. For example, -15000 counts as a debtor.
        for (const QJsonValue& v : data.value(QStringLiteral("balances")).toArray()) {
            const qint64 balance = v[QStringLiteral("balance")].toInteger();
            (balance < 0 ? debtors : balance == 0 ? settled : overpaid)++;
        }
        QVERIFY(debtors > 100 && settled > 100 && overpaid > 5);
        QSet<QString> statuses;
        for (const QJsonValue& v : data.value(QStringLiteral("deadlines")).toArray())
            statuses.insert(v[QStringLiteral("status")].toString());
        // Comparing sets requires all three statuses to appear and no other status.
        QCOMPARE(statuses, (QSet<QString>{"en_retard", "en_attente", "soldee"}));
        QSet<QString> days;
        for (const QJsonValue& v : data.value(QStringLiteral("schedules")).toArray())
            days.insert(v[QStringLiteral("day_of_week")].toString());
        // Weekdays are French strings, and both the first and last day of the school week must
        // appear.
        QVERIFY(days.contains(QStringLiteral("lundi")) && days.contains(QStringLiteral("vendredi")));
        // The timetable context must name a school year id.
        QVERIFY(!data.value(QStringLiteral("edt_context"))[QStringLiteral("annee_scolaire_id")].toString().isEmpty());
        bool canteen = false;
        // Only canteen records have their payload checked: it must contain date_repas, and a_mange
        // must be a JSON boolean. At least one such record must exist.
        for (const QJsonValue& v : data.value(QStringLiteral("offline_records")).toArray())
            if (v[QStringLiteral("record_type")].toString() == QLatin1String("cantine_pointage")) {
                canteen = true;
                QVERIFY(v[QStringLiteral("payload")].toObject().contains(QStringLiteral("date_repas")));
                QVERIFY(v[QStringLiteral("payload")][QStringLiteral("a_mange")].isBool());
            }
        QVERIFY(canteen);
    }

    // Pushes the same two rows twice under the same client_mutation_ids. The first push must apply
    // them and the resend must flag the first row as a duplicate. The admin endpoint must count
    // one stored mutation per id, and the next pull must hold the mark once.
    void pushIsIdempotentOnClientMutationId()
    {
        const QString device = QStringLiteral("poste-idempotence");
        const QString token = signIn(QStringLiteral("educateur@demo.korvane.ci"), device);
        // Uses the first pulled student; the mark is for kToday in class 1 with statut retard.
        const QString student =
            m_firstPull[QStringLiteral("data")][QStringLiteral("students")][0][QStringLiteral("id")].toString();
        const QJsonArray rows{
            mutation(QStringLiteral("idem-1"), QStringLiteral("attendance"), student, QStringLiteral("MARK_ATTENDANCE"),
                     {{QStringLiteral("date"), kToday},
                      {QStringLiteral("classe_id"), QStringLiteral("1")},
                      {QStringLiteral("statut"), QStringLiteral("retard")}}),
            mutation(QStringLiteral("idem-2"), QStringLiteral("annonce"), QJsonValue::Null,
                     QStringLiteral("CREATE_ANNONCE"), {{QStringLiteral("titre"), QStringLiteral("Réunion")}})};
        const ServiceReply first = push(token, device, rows);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object()[QStringLiteral("mutation_results")][QStringLiteral("idem-1")][QStringLiteral("status")]
                     .toString(),
                 QStringLiteral("applied"));
        // The same rows again, as a client whose acknowledgement was lost resends them.
        const ServiceReply again = push(token, device, rows);
        QCOMPARE(again.status, 200);
        QVERIFY(
            again.object()[QStringLiteral("mutation_results")][QStringLiteral("idem-1")][QStringLiteral("duplicate")]
                .toBool());
        for (const QString& id : {QStringLiteral("idem-1"), QStringLiteral("idem-2")}) {
            // The /__admin endpoints are called through ServiceProcess::send without any token or
            // device header.
            const ServiceReply stored =
                m_service.send("GET", QStringLiteral("/__admin/mutations?client_mutation_id=") + id);
            QCOMPARE(stored.object()[QStringLiteral("count")].toInt(), 1);
        }
        // The mark is in the next pull, once.
        int marks = 0;
        // The pushed payload gave no creneau_id, and the mark is expected under "journee"; exactly
        // one match is allowed.
        for (const QJsonValue& v : pull(token, device)[QStringLiteral("data")][QStringLiteral("attendances")].toArray())
            if (v[QStringLiteral("student_id")].toString() == student &&
                v[QStringLiteral("date")].toString() == kToday &&
                v[QStringLiteral("creneau_id")].toString() == QLatin1String("journee")) {
                ++marks;
                QCOMPARE(v[QStringLiteral("statut")].toString(), QStringLiteral("retard"));
            }
        QCOMPARE(marks, 1);
    }

    // Pushes three rows together. The first creates a pupil under an id made on the client, the
    // second is a mark that uses that local id, and the third is a CREATE_STUDENT with only a
    // first name. The service must return its own id for the first row, apply the mark, and reject
    // the third without giving it an id. A later push must map the same local id to the same
    // server id.
    void createStudentAnswersServerId()
    {
        const QString device = QStringLiteral("poste-inscriptions");
        const QString token = signIn(QStringLiteral("secretaire@demo.korvane.ci"), device);
        const QString localId = QStringLiteral("3b0c1a2e-5d6f-4a7b-8c9d-0e1f2a3b4c5d");
        const QJsonArray rows{
            mutation(QStringLiteral("inscription-1"), QStringLiteral("student"), localId,
                     QStringLiteral("CREATE_STUDENT"),
                     {{QStringLiteral("first_name"), QStringLiteral("Akissi Grâce")},
                      {QStringLiteral("last_name"), QStringLiteral("Yao")},
                      {QStringLiteral("class_id"), QStringLiteral("3")},
                      {QStringLiteral("statut_eleve"), QStringLiteral("non_affecte")}}),
            // A roll-call mark made on the same workstation before the service knew the pupil.
            mutation(QStringLiteral("inscription-2"), QStringLiteral("attendance"), localId,
                     QStringLiteral("MARK_ATTENDANCE"),
                     {{QStringLiteral("date"), kToday},
                      {QStringLiteral("classe_id"), QStringLiteral("3")},
                      {QStringLiteral("statut"), QStringLiteral("present")}}),
            mutation(QStringLiteral("inscription-3"), QStringLiteral("student"), QStringLiteral("autre-uuid"),
                     QStringLiteral("CREATE_STUDENT"), {{QStringLiteral("first_name"), QStringLiteral("Sans")}}),
        };
        const ServiceReply reply = push(token, device, rows);
        QCOMPARE(reply.status, 200);
        const QJsonObject results = reply.object()[QStringLiteral("mutation_results")].toObject();
        // The service's id for the new pupil is read from the row's result under server_eleve_id.
        const QString serverId = results[QStringLiteral("inscription-1")][QStringLiteral("server_eleve_id")].toString();
        QVERIFY(!serverId.isEmpty());
        // The server id must differ from the local one, so the client has to replace its local id
        // with it.
        QVERIFY(serverId != localId);
        QCOMPARE(results[QStringLiteral("inscription-2")][QStringLiteral("status")].toString(),
                 QStringLiteral("applied"));
        // A row rejected inside the same push does not stop the rows around it from applying.
        QCOMPARE(results[QStringLiteral("inscription-3")][QStringLiteral("status")].toString(),
                 QStringLiteral("rejected"));
        QVERIFY(!results[QStringLiteral("inscription-3")].toObject().contains(QStringLiteral("server_eleve_id")));

        // The new pupil must appear in the next pull under the server id, with the last name and
        // class that were pushed.
        const QJsonObject pulled = pull(token, device);
        bool found = false;
        for (const QJsonValue& v : pulled[QStringLiteral("data")][QStringLiteral("students")].toArray())
            if (v[QStringLiteral("id")].toString() == serverId) {
                found = true;
                QCOMPARE(v[QStringLiteral("last_name")].toString(), QStringLiteral("Yao"));
                QCOMPARE(v[QStringLiteral("class_id")].toString(), QStringLiteral("3"));
            }
        QVERIFY(found);
        QVERIFY(balanceOf(pulled, serverId) < 0); // a new pupil owes the class's fees
        bool marked = false;
        // The mark was pushed under the local id, so finding it under the server id shows that ids
        // pushed together are linked.
        for (const QJsonValue& v : pulled[QStringLiteral("data")][QStringLiteral("attendances")].toArray())
            marked = marked || (v[QStringLiteral("student_id")].toString() == serverId &&
                                v[QStringLiteral("date")].toString() == kToday);
        QVERIFY(marked);

        // Sent again under a new client_mutation_id, the same local pupil keeps its server identifier.
        const ServiceReply retry = push(token, device,
                                        {mutation(QStringLiteral("inscription-4"), QStringLiteral("student"), localId,
                                                  QStringLiteral("CREATE_STUDENT"),
                                                  {{QStringLiteral("first_name"), QStringLiteral("Akissi Grâce")},
                                                   {QStringLiteral("last_name"), QStringLiteral("Yao")}})});
        // The retry leaves out class_id; only the returned server id is compared.
        QCOMPARE(retry
                     .object()[QStringLiteral("mutation_results")][QStringLiteral("inscription-4")]
                              [QStringLiteral("server_eleve_id")]
                     .toString(),
                 serverId);
    }

    // Two cashiers on two devices allocate three books each, taking turns. Every book must hold
    // exactly 50 numbers, start above 0 and carry its own signature. Once sorted by start, each
    // range must begin after the previous one ends.
    void receiptBooksAreContiguousAndDisjoint()
    {
        const QString tokenA = signIn(QStringLiteral("caissiere@demo.korvane.ci"), QStringLiteral("poste-caisse-a"));
        const QString tokenB = signIn(QStringLiteral("caissier@demo.korvane.ci"), QStringLiteral("poste-caisse-b"));
        QList<std::pair<qint64, qint64>> ranges;
        QSet<QString> signatures;
        for (int round = 0; round < 3; ++round)
            for (const auto& [token, device] : {std::pair{tokenA, QStringLiteral("poste-caisse-a")},
                                                std::pair{tokenB, QStringLiteral("poste-caisse-b")}}) {
                const QJsonObject book = allocate(token, device);
                const qint64 start = book[QStringLiteral("start_number")].toInteger();
                const qint64 end = book[QStringLiteral("end_number")].toInteger();
                QVERIFY(start > 0);
                // end - start + 1 counts both ends: a book from 101 to 150 holds 50 numbers.
                QCOMPARE(end - start + 1, 50);
                QVERIFY(!book[QStringLiteral("signature")].toString().isEmpty());
                signatures.insert(book[QStringLiteral("signature")].toString());
                ranges.append({start, end});
            }
        // Six allocations must give six distinct signatures.
        QCOMPARE(signatures.size(), ranges.size());
        // Pairs sort by start number first. With books (1,50) and (51,100), 51 > 50 passes; two
        // books sharing any number fail.
        std::sort(ranges.begin(), ranges.end());
        for (int i = 1; i < ranges.size(); ++i)
            QVERIFY2(ranges[i].first > ranges[i - 1].second, "receipt books overlap");

        // Every book the service holds for a device is the device's own, and none overlaps another.
        const QJsonArray books = m_service.send("GET", QStringLiteral("/__admin/receipt-books"))
                                     .object()[QStringLiteral("receipt_books")]
                                     .toArray();
        // Repeats the ordering check on the full admin list, which also holds books that other
        // tests allocated.
        QList<std::pair<qint64, qint64>> all;
        for (const QJsonValue& v : books)
            all.append({v[QStringLiteral("start_number")].toInteger(), v[QStringLiteral("end_number")].toInteger()});
        std::sort(all.begin(), all.end());
        for (int i = 1; i < all.size(); ++i)
            QVERIFY(all[i].first > all[i - 1].second);

        // A token alone is not enough: without X-Device-ID the allocation must be refused with 400
        // and a French message.
        const ServiceReply noDevice =
            call("POST", QStringLiteral("/desktop/finance/receipt-book/allocate"), QJsonObject{}, tokenA);
        QCOMPARE(noDevice.status, 400);
        QVERIFY(isFrenchMessage(noDevice.object()[QStringLiteral("message")].toString()));
    }

    // Allocates one book per device, picks a student owing more than 50000, and pushes five
    // payments of 25000 from device A. The rows are: one valid, one numbered past device B's book,
    // one with device B's own number and signature, one with a forged signature, and one reusing
    // the valid number. Only the first may apply, and the balance must rise by 25000 once.
    void paymentsOutsideTheBookAreRefusedPerRow()
    {
        const QString deviceA = QStringLiteral("poste-encaissement-a");
        const QString deviceB = QStringLiteral("poste-encaissement-b");
        const QString tokenA = signIn(QStringLiteral("caissiere@demo.korvane.ci"), deviceA);
        const QString tokenB = signIn(QStringLiteral("comptable@demo.korvane.ci"), deviceB);
        const QJsonObject bookA = allocate(tokenA, deviceA);
        const QJsonObject bookB = allocate(tokenB, deviceB);
        const qint64 start = bookA[QStringLiteral("start_number")].toInteger();
        const QString signature = bookA[QStringLiteral("signature")].toString();

        QString debtor;
        qint64 before = 0;
        // Takes the first balance below -50000; break keeps that first match.
        for (const QJsonValue& v : pull(tokenA, deviceA)[QStringLiteral("data")][QStringLiteral("balances")].toArray())
            if (v[QStringLiteral("balance")].toInteger() < -50000) {
                debtor = v[QStringLiteral("student_id")].toString();
                before = v[QStringLiteral("balance")].toInteger();
                break;
            }
        QVERIFY(!debtor.isEmpty());
        auto payment = [&](const QString& id, qint64 number, const QString& sig) {
            return mutation(id, QStringLiteral("payment"), debtor, QStringLiteral("CREATE_PAYMENT"),
                            {{QStringLiteral("receipt_number"), number},
                             {QStringLiteral("signature"), sig},
                             {QStringLiteral("amount"), 25000},
                             {QStringLiteral("method"), QStringLiteral("ESPECES")},
                             {QStringLiteral("created_at"), QStringLiteral("2026-12-15T09:30:00.000Z")}});
        };
        // pay-outside is numbered 5000 past device B's last number. pay-reused-number repeats
        // pay-ok's number and signature under a new client_mutation_id, so it is checked as a new
        // payment, and it is refused.
        const QJsonArray rows{
            payment(QStringLiteral("pay-ok"), start, signature),
            payment(QStringLiteral("pay-outside"), bookB[QStringLiteral("end_number")].toInteger() + 5000, signature),
            payment(QStringLiteral("pay-other-device"), bookB[QStringLiteral("start_number")].toInteger(),
                    bookB[QStringLiteral("signature")].toString()),
            payment(QStringLiteral("pay-forged"), start + 1, QStringLiteral("krb1.contrefait")),
            payment(QStringLiteral("pay-reused-number"), start, signature),
        };
        const ServiceReply reply = push(tokenA, deviceA, rows);
        // Every refused payment needs its own French message in the row's result.
        QCOMPARE(reply.status, 200); // refusals are per row, the push itself succeeds
        const QJsonObject results = reply.object()[QStringLiteral("mutation_results")].toObject();
        QCOMPARE(results[QStringLiteral("pay-ok")][QStringLiteral("status")].toString(), QStringLiteral("applied"));
        for (const QString& refused : {QStringLiteral("pay-outside"), QStringLiteral("pay-other-device"),
                                       QStringLiteral("pay-forged"), QStringLiteral("pay-reused-number")}) {
            QCOMPARE(results[refused][QStringLiteral("status")].toString(), QStringLiteral("rejected"));
            QVERIFY2(isFrenchMessage(results[refused][QStringLiteral("message")].toString()), qPrintable(refused));
        }
        // Only pay-ok counts: a balance of -80000 before the push must read -55000 after it.
        QCOMPARE(balanceOf(pull(tokenA, deviceA), debtor), before + 25000);

        // The accepted payment counts once, however often it is pushed.
        QCOMPARE(push(tokenA, deviceA, {rows.first()}).status, 200);
        // After pay-ok alone is pushed again, the balance must be unchanged, and the admin count
        // for device A must stay at one payment.
        QCOMPARE(balanceOf(pull(tokenA, deviceA), debtor), before + 25000);
        const QJsonObject payments =
            m_service.send("GET", QStringLiteral("/__admin/payments?device_id=") + deviceA).object();
        QCOMPARE(payments[QStringLiteral("count")].toInt(), 1);
    }

    // After one device is revoked, its token is refused with 403 on push and on allocation. A pull
    // still answers 200, but reports terminal_status revoked and carries no data. Another device's
    // session is unaffected, and once the device is restored the same token can push again.
    void revokedWorkstation()
    {
        const QString device = QStringLiteral("poste-vole");
        const QString token = signIn(QStringLiteral("caissier@demo.korvane.ci"), device);
        const QString otherToken = signIn(QStringLiteral("caissiere@demo.korvane.ci"), QStringLiteral("poste-sain"));
        QVERIFY(m_service.revokeDevice(device));

        // An empty rows array is enough to test access, since there is nothing to apply.
        const ServiceReply pushed = push(token, device, {});
        QCOMPARE(pushed.status, 403);
        QVERIFY(pushed.object()[QStringLiteral("message")].toString().contains(QStringLiteral("révoqué")));
        const ServiceReply pulled = call("GET", QStringLiteral("/desktop/sync/pull"), {}, token, device);
        QCOMPARE(pulled.status, 200);
        QCOMPARE(pulled.object()[QStringLiteral("terminal_status")].toString(), QStringLiteral("revoked"));
        QVERIFY(!pulled.object().contains(QStringLiteral("data")));
        QCOMPARE(
            call("POST", QStringLiteral("/desktop/finance/receipt-book/allocate"), QJsonObject{}, token, device).status,
            403);
        QCOMPARE(push(otherToken, QStringLiteral("poste-sain"), {}).status, 200);

        QVERIFY(m_service.restoreDevice(device));
        QCOMPARE(push(token, device, {}).status, 200);
    }

    // Exercises the service's fault switches. First comes a 503 with its own body, limited to one
    // reply by times. Then a delay on /me, then a dropped connection on search, and finally a
    // reset.
    void faultSwitches()
    {
        const QString token = signIn(QStringLiteral("directeur@demo.korvane.ci"), QStringLiteral("poste-pannes"));
        // Fault paths carry the /api/v1 prefix, unlike the paths given to call.
        QVERIFY(m_service.addFault(
            {{QStringLiteral("path"), QStringLiteral("/api/v1/desktop/navigation")},
             {QStringLiteral("status"), 503},
             {QStringLiteral("body"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Maintenance en cours")}}},
             {QStringLiteral("times"), 1}}));
        const ServiceReply failed = call("GET", QStringLiteral("/desktop/navigation"), {}, token);
        QCOMPARE(failed.status, 503);
        QCOMPARE(failed.object()[QStringLiteral("message")].toString(), QStringLiteral("Maintenance en cours"));
        // With times set to 1, the very next request answers normally again.
        QCOMPARE(call("GET", QStringLiteral("/desktop/navigation"), {}, token).status, 200);

        QVERIFY(m_service.addFault(
            {{QStringLiteral("path"), QStringLiteral("/api/v1/me")}, {QStringLiteral("delay_ms"), 400}}));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(call("GET", QStringLiteral("/me"), {}, token).status, 200);
        // elapsed covers the whole round trip, so it can be longer than the added delay but never
        // shorter.
        QVERIFY(timer.elapsed() >= 400);

        QVERIFY(m_service.addFault(
            {{QStringLiteral("path"), QStringLiteral("/api/v1/search")}, {QStringLiteral("drop"), true}}));
        const ServiceReply dropped = call("GET", QStringLiteral("/search?q=kone"), {}, token);
        // A dropped request yields a transport error instead of a status; the body goes into the
        // failure text.
        QVERIFY2(!dropped.transportError.isEmpty(), dropped.body.constData());

        QVERIFY(m_service.resetFaults());
        // After resetFaults, search answers 200 again.
        QCOMPARE(call("GET", QStringLiteral("/search?q=kone"), {}, token).status, 200);
    }

    // Takes one account through a profile edit read back by GET /me, then an avatar upload fetched
    // back byte for byte. Next come a refused and an accepted password change, then a refused and
    // an accepted deactivation. It ends with a 401 on the old token and a 403 on a fresh sign-in.
    // The account stays deactivated, and no other test signs in with it.
    void profilePhotoPasswordAndDeactivation()
    {
        const QString login = QStringLiteral("gestionnaire.adjointe@demo.korvane.ci");
        const QString token = signIn(login, QStringLiteral("poste-profil"));
        const ServiceReply patched =
            call("PATCH", QStringLiteral("/me"),
                 QJsonObject{{QStringLiteral("prenom"), QStringLiteral("Solange Marie")},
                             {QStringLiteral("nom"), QStringLiteral("Yapo")},
                             {QStringLiteral("email"), login},
                             {QStringLiteral("telephone"), QStringLiteral("+225 05 44 33 22 11")}},
                 token);
        QCOMPARE(patched.status, 200);
        QCOMPARE(patched.object()[QStringLiteral("data")][QStringLiteral("prenom")].toString(),
                 QStringLiteral("Solange Marie"));
        QCOMPARE(call("GET", QStringLiteral("/me"), {}, token)
                     .object()[QStringLiteral("data")][QStringLiteral("prenom")]
                     .toString(),
                 QStringLiteral("Solange Marie"));

        const QByteArray boundary = "korvaneBoundary";
        // A fixed 8-byte header followed by 64 zero bytes; the download must return exactly these
        // bytes.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0');
        // The multipart body is built by hand: one part named avatar, with a file name and an
        // image type, framed by the boundary that the Content-Type header declares.
        const QByteArray form = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"avatar\"; filename=\"photo.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" +
                                png + "\r\n--" + boundary + "--\r\n";
        // Sent through send with the full /api/v1 path, because call only sends JSON bodies and
        // cannot set a multipart Content-Type.
        const ServiceReply photo = m_service.send("POST", QStringLiteral("/api/v1/me/avatar"), form,
                                                  {{"Authorization", "Bearer " + token.toUtf8()},
                                                   {"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(photo.status, 200);
        const QString avatarUrl = photo.object()[QStringLiteral("data")][QStringLiteral("avatar_url")].toString();
        QVERIFY(avatarUrl.startsWith(m_service.siteRoot()));
        // The avatar URL is absolute under the site root; removing that root leaves the path that
        // send expects.
        const ServiceReply image = m_service.send("GET", avatarUrl.mid(m_service.siteRoot().size()));
        QCOMPARE(image.status, 200);
        QCOMPARE(image.body, png);

        const ServiceReply wrong =
            call("POST", QStringLiteral("/auth/change-password"),
                 QJsonObject{{QStringLiteral("current_password"), QStringLiteral("pas-le-bon")},
                             {QStringLiteral("password"), QStringLiteral("nouveau-2027")},
                             {QStringLiteral("password_confirmation"), QStringLiteral("nouveau-2027")}},
                 token);
        // A wrong current password is a 422 with the service's exact message, and the password
        // stays unchanged.
        QCOMPARE(wrong.status, 422);
        QCOMPARE(wrong.object()[QStringLiteral("message")].toString(),
                 QStringLiteral("Le mot de passe actuel est incorrect."));
        const ServiceReply changed =
            call("POST", QStringLiteral("/auth/change-password"),
                 QJsonObject{{QStringLiteral("current_password"), m_service.demoPassword()},
                             {QStringLiteral("password"), QStringLiteral("nouveau-2027")},
                             {QStringLiteral("password_confirmation"), QStringLiteral("nouveau-2027")}},
                 token);
        QCOMPARE(changed.status, 200);
        QCOMPARE(call("GET", QStringLiteral("/me"), {}, token).status, 200); // this session goes on

        // Deactivation requires the current password: a wrong one gets 422, and the new one gets
        // 200.
        QCOMPARE(call("POST", QStringLiteral("/me/desactiver"),
                      QJsonObject{{QStringLiteral("password"), QStringLiteral("faux")}}, token)
                     .status,
                 422);
        QCOMPARE(call("POST", QStringLiteral("/me/desactiver"),
                      QJsonObject{{QStringLiteral("password"), QStringLiteral("nouveau-2027")}}, token)
                     .status,
                 200);
        // After deactivation the existing token is refused with 401. Signing in with the right
        // password gets 403 rather than 401, so a disabled account is told apart from wrong
        // credentials.
        QCOMPARE(call("GET", QStringLiteral("/me"), {}, token).status, 401);
        const ServiceReply again = call("POST", QStringLiteral("/auth/login"),
                                        QJsonObject{{QStringLiteral("login"), login},
                                                    {QStringLiteral("password"), QStringLiteral("nouveau-2027")}});
        QCOMPARE(again.status, 403);
        QVERIFY(isFrenchMessage(again.object()[QStringLiteral("message")].toString()));
    }

    // Searches for the first pulled student's last name and expects, among results that all have
    // titles, a student result with that student's id. Then it asks the assistant a question and
    // expects an answer that mentions debtors, a request id, and at least one citation.
    void searchAndAssistantAnswerFromTheSchool()
    {
        const QString token = signIn(QStringLiteral("fondateur@demo.korvane.ci"), QStringLiteral("poste-direction"));
        const QJsonObject firstStudent = m_firstPull[QStringLiteral("data")][QStringLiteral("students")][0].toObject();
        // Last names can contain spaces or accents, so the name is percent-encoded before it goes
        // into the query.
        const ServiceReply found =
            call("GET",
                 QStringLiteral("/search?q=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(firstStudent[QStringLiteral("last_name")].toString())),
                 {}, token);
        QCOMPARE(found.status, 200);
        bool hit = false;
        for (const QJsonValue& v : found.object()[QStringLiteral("results")].toArray()) {
            QVERIFY(!v[QStringLiteral("title")].toString().isEmpty());
            hit = hit || (v[QStringLiteral("type")].toString() == QLatin1String("student") &&
                          v[QStringLiteral("id")].toString() == firstStudent[QStringLiteral("id")].toString());
        }
        QVERIFY(hit);

        const ServiceReply reply =
            call("POST", QStringLiteral("/assistant/chat"),
                 QJsonObject{{QStringLiteral("message"), QStringLiteral("Combien d'élèves sont débiteurs ?")}}, token);
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        QVERIFY(answer[QStringLiteral("answer")].toString().contains(QStringLiteral("débiteur")));
        QVERIFY(!answer[QStringLiteral("request_id")].toString().isEmpty());
        const QJsonArray citations = answer[QStringLiteral("citations")].toArray();
        QVERIFY(!citations.isEmpty());
        // Each citation needs a provider, a description and an id, all non-empty.
        for (const QJsonValue& c : citations)
            QVERIFY(!c[QStringLiteral("provider")].toString().isEmpty() &&
                    !c[QStringLiteral("description")].toString().isEmpty() &&
                    !c[QStringLiteral("id")].toString().isEmpty());
    }

    // Public site pages must answer 200 with HTML declared as French. A desktop session is then
    // marked as a client with its return URL and exchanged at /desktop-bridge for a redirect that
    // sets cookies. Those cookies open the portal page, which must link back to the return URL,
    // and an unknown token at the bridge gets 401.
    void sitePagesAndPortalHandOver()
    {
        for (const QString& page : {QStringLiteral("/confidentialite"), QStringLiteral("/conditions-utilisation"),
                                    QStringLiteral("/supprimer-compte"), QStringLiteral("/telecharger/windows"),
                                    QStringLiteral("/telecharger/mac")}) {
            // These pages are fetched without any token.
            const ServiceReply reply = m_service.send("GET", page);
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.header("Content-Type").startsWith("text/html"));
            QVERIFY(reply.body.contains("lang=\"fr\""));
        }
        const QString token = signIn(QStringLiteral("comptable@demo.korvane.ci"), QStringLiteral("poste-portail"));
        QCOMPARE(call("POST", QStringLiteral("/desktop/mark-client"),
                      QJsonObject{{QStringLiteral("return_url"), QStringLiteral("http://localhost/finances")}}, token)
                     .status,
                 200);
        // The return URL and the target are percent-encoded, because each one sits inside another
        // URL's query.
        const ServiceReply bridge = m_service.send(
            "GET",
            QStringLiteral("/desktop-bridge?token=%1&return_url=%2&target=%3")
                .arg(token, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://localhost/finances"))),
                     QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/portail/finances/rapprochement")))));
        // The bridge answers with a redirect to the target, which is not followed here.
        QCOMPARE(bridge.status, 302);
        QCOMPARE(bridge.header("Location"), QByteArray("/portail/finances/rapprochement"));
        QByteArray cookies;
        // Keeps only the name=value part of each Set-Cookie line, drops the attributes, and joins
        // the results into a single Cookie header.
        for (const auto& [name, value] : bridge.headers)
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                for (const QByteArray& line : value.split('\n')) // Qt joins repeated Set-Cookie headers
                    cookies += line.split(';').first() + "; ";
        const ServiceReply page =
            m_service.send("GET", QStringLiteral("/portail/finances/rapprochement"), {}, {{"Cookie", cookies}});
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("href=\"http://localhost/finances\"")); // the way back to the client
        QCOMPARE(m_service.send("GET", QStringLiteral("/desktop-bridge?token=perime&return_url=x")).status, 401);
    }

    // A second process started with the same --today must produce sets identical to the first
    // pull, which was taken before any test pushed.
    void sameOptionsSeedTheSameSchool()
    {
        ServiceProcess second;
        QVERIFY(second.start({QStringLiteral("--today"), kToday}));
        const QString token =
            second.login(QStringLiteral("directeur@demo.korvane.ci"), QStringLiteral("poste-lecture"));
        // The full path and the headers are written by hand, because call always goes to
        // m_service.
        const ServiceReply reply =
            second.send("GET", QStringLiteral("/api/v1/desktop/sync/pull"), {},
                        {{"Authorization", "Bearer " + token.toUtf8()}, {"X-Device-ID", "poste-lecture"}});
        const QJsonObject data = reply.object()[QStringLiteral("data")].toObject();
        const QJsonObject first = m_firstPull[QStringLiteral("data")].toObject();
        for (const char* set :
             {"classes", "students", "employees", "schedules", "events", "supplies", "balances", "deadlines"})
            QVERIFY2(data.value(QLatin1String(set)) == first.value(QLatin1String(set)), set);
    }

    // Counts the stored mutations, restarts the same process with the same options, and requires
    // the same count afterwards, plus the "Données reprises" line in the output.
    void stateSurvivesARestart()
    {
        const qint64 mutations = m_service.send("GET", QStringLiteral("/__admin/state-summary"))
                                     .object()[QStringLiteral("counts")][QStringLiteral("mutations")]
                                     .toInteger();
        // Runs last, after earlier tests have pushed, so a count of zero would mean nothing was
        // stored.
        QVERIFY(mutations > 0);
        m_service.stop();
        QVERIFY(m_service.start({QStringLiteral("--today"), kToday}));
        QCOMPARE(m_service.send("GET", QStringLiteral("/__admin/state-summary"))
                     .object()[QStringLiteral("counts")][QStringLiteral("mutations")]
                     .toInteger(),
                 mutations);
        QVERIFY(m_service.output().contains(QStringLiteral("Données reprises")));
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_service.moc"
