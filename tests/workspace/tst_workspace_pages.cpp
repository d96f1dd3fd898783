/*
 * Drives the workspace pages through their widgets and checks what each one shows, sends and
 * stores. The pages covered are local settings, profile and the assistant panel. Most tests build
 * a scripted workstation or app services in a temporary directory. They script the HTTP answers
 * and dialog replies, click named child widgets, then check labels, dialog texts, database counts,
 * the request bodies the server received and the stored session. QTRY_* waits cover the
 * asynchronous network round trips. Each test builds its own state, so the tests do not depend on
 * one another.
 */
#include "host/AppServices.h"
#include "host/Root.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "host/platform/Platform.h"
#include "session/SessionUser.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "support/ScriptedServer.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "sync/status/SyncStatusModel.h"
#include "sync/status/SyncStatusView.h"
#include "ui/Badge.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "workspace/RouteViews.h"
#include "workspace/WorkspaceSetup.h"
#include "workspace/assistant/AssistantModel.h"
#include "workspace/assistant/AssistantPanel.h"
#include "workspace/profile/ProfileModel.h"
#include "workspace/profile/ProfileView.h"
#include "workspace/settings/LocalSettingsModel.h"
#include "workspace/settings/LocalSettingsView.h"
#include "support/ScriptedWorkstation.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

namespace {
// Serialises an object into the compact JSON text that the scripted server takes as a response
// body.
std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Baseline profile payload shared by the profile tests. Each test copies it and overrides fields
// such as the role or avatar URL. The null avatar and nested establishment name exercise the paths
// the profile view reads.
const QJsonObject profileRecord{{"prenom", "Awa"},
                                {"nom", "Koné"},
                                {"email", "awa@ecole.ci"},
                                {"telephone", "0700000000"},
                                {"avatar_url", QJsonValue::Null},
                                {"role", "comptable"},
                                {"etablissement", QJsonObject{{"nom", "Collège Les Palmiers"}}}};
} // namespace

// Each private slot is one Qt Test case, and every `_data` slot feeds rows to the slot of the same
// name without the suffix. Slots are grouped by page, in the order settings, profile, assistant.
class WorkspacePagesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- /parametres ---------------------------------------------------------------------------

    void settingsCountersAndNetworkBadge()
    {
        ScriptedWorkstation w;
        w.exec(
            "INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré'), ('s2', 'Ina', 'Bamba')");
        w.exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Moussa', 'Diallo')");
        w.exec("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-01', 'present')");
        // One outbox entry is queued with only a timestamp. The page reports it as one pending
        // change, in the "caution" tone.
        w.queue("2026-12-01 08:00:00");
        LocalSettingsView view(*w.services);
        view.show();
        QCOMPARE(namedChild<QLabel>(view, "pendingValue")->text(), QStringLiteral("1"));
        QCOMPARE(namedChild<QLabel>(view, "pendingValue")->property("tone").toString(), QStringLiteral("caution"));
        // Each counter tile shows the row count of its table: 2 pupils, 1 employee, no payments
        // and 1 attendance, as inserted above.
        QCOMPARE(namedChild<CounterTile>(view, "studentsCounter")->value(), QStringLiteral("2"));
        QCOMPARE(namedChild<CounterTile>(view, "employeesCounter")->value(), QStringLiteral("1"));
        QCOMPARE(namedChild<CounterTile>(view, "paymentsCounter")->value(), QStringLiteral("0"));
        QCOMPARE(namedChild<CounterTile>(view, "attendancesCounter")->value(), QStringLiteral("1"));
        QCOMPARE(namedChild<Badge>(view, "networkBadge")->text(), QStringLiteral("DÉCONNECTÉ"));
        QVERIFY(!namedChild<QPushButton>(view, "forceSyncButton")->isEnabled());
        // The badge and the force-sync button follow connectivity changes asynchronously, so the
        // badge is polled with QTRY_COMPARE. The button is then expected to be enabled.
        w.network->setOnline(true);
        QTRY_COMPARE(namedChild<Badge>(view, "networkBadge")->text(), QStringLiteral("CONNECTÉ"));
        QVERIFY(namedChild<QPushButton>(view, "forceSyncButton")->isEnabled());
    }

    // Both rows must end in the same refusal. The second row proves the check does not rely on the
    // counter read when the view was built.
    void emptyingIsRefusedWhileAChangeWaits_data()
    {
        QTest::addColumn<bool>("queuedAfterOpening");
        QTest::newRow("pending entry shown") << false;
        // The shown count is stale: the outbox itself is asked before anything is deleted.
        QTest::newRow("pending entry queued after the counters were read") << true;
    }

    void emptyingIsRefusedWhileAChangeWaits()
    {
        QFETCH(bool, queuedAfterOpening);
        ScriptedWorkstation w;
        w.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Ali', 'Touré')");
        // This branch queues before the view is built, so the pending counter already shows the
        // entry.
        if (!queuedAfterOpening)
            w.queue("2026-12-01 08:00:00");
        LocalSettingsView view(*w.services);
        // This branch queues after construction, so the counters read by the view still show zero
        // pending.
        if (queuedAfterOpening)
            w.queue("2026-12-01 08:00:00");
        // When anything is pending, emptying stops at a notice before any confirmation. Both the
        // pupil row and the outbox row must survive.
        namedChild<QPushButton>(view, "emptyCacheButton")->click();
        QCOMPARE(w.dialogs->notices,
                 QStringList{"Attention : Vous avez des données non synchronisées ! Veuillez d'abord vous connecter "
                             "pour les pousser vers le serveur."});
        QVERIFY(w.dialogs->confirmations.isEmpty());
        QCOMPARE(w.count("students"), 1);
        QCOMPARE(w.count("offline_mutations"), 1);
    }

    // Emptying needs a confirmation. It then clears exactly the tables listed by
    // LocalSettingsModel::emptiedTables(), and leaves other tables alone even when they reference
    // deleted rows.
    void emptyingAsksThenEmptiesTheEightTables()
    {
        ScriptedWorkstation w;
        w.exec("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')");
        w.exec("INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s1', 'Ali', 'Touré', 'c1')");
        w.exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Moussa', 'Diallo')");
        w.exec(
            "INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 's1', 5000, 'cash')");
        w.exec("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-01', 'present')");
        w.exec(
            "INSERT INTO employee_attendances (id, employee_id, date, time, type) VALUES ('ea1', 'e1', '2026-12-01', "
            "'07:30', 'arrivee')");
        w.exec(
            "INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 's1', 'Maths', 14, '2026-12-01')");
        w.exec("INSERT INTO school_events (id, title, type, date_start, date_end) VALUES ('ev1', 'Conseil', 'reunion', "
               "'2026-12-10', '2026-12-10')");
        // What a pull also leaves: kept tables that point at the emptied pupils and classes.
        w.exec("INSERT INTO student_balances (student_id, balance) VALUES ('s1', -15000)");
        w.exec("INSERT INTO offline_conseils_classe (id, class_id, date_conseil, lieu, ordre_du_jour) VALUES ('cc1', 'c1', "
               "'2026-12-05', 'Salle 3', 'Bilan')");
        // This outbox row is marked SYNCED, so it does not count as waiting and must not block
        // emptying.
        w.queue("2026-12-01 08:00:00", "CREATE_PAYMENT", "SYNCED");
        LocalSettingsView view(*w.services);

        // The first confirmation is answered no. The question is asked, but nothing is deleted and
        // no notice appears.
        w.dialogs->confirmAnswers.enqueue(false);
        namedChild<QPushButton>(view, "emptyCacheButton")->click();
        QCOMPARE(w.dialogs->confirmations,
                 QStringList{"Voulez-vous vraiment vider la base de données locale (cache) ? Cela vous obligera à "
                             "refaire un Pull complet."});
        QCOMPARE(w.count("students"), 1);
        QVERIFY(w.dialogs->notices.isEmpty());

        // No answer is queued for this second click, so the scripted dialog's default applies. The
        // assertions below expect that default to confirm.
        namedChild<QPushButton>(view, "emptyCacheButton")->click();
        // Every listed table must be empty. The size check pins the list to eight entries, so a
        // table added to or dropped from it is noticed here.
        for (const QString& table : LocalSettingsModel::emptiedTables())
            QCOMPARE(w.count(table), 0);
        QCOMPARE(LocalSettingsModel::emptiedTables().size(), 8);
        // These three tables are outside the emptied list. Their rows stay, including rows that
        // still point at the deleted pupil and class.
        QCOMPARE(w.count("school_events"), 1);
        QCOMPARE(w.count("student_balances"), 1);
        QCOMPARE(w.count("offline_conseils_classe"), 1);
        QCOMPARE(w.dialogs->notices, QStringList{"Base de données locale vidée."});
        // The keys are enforced again afterwards.
        QCOMPARE(w.db().select("PRAGMA foreign_keys")->constFirst().value("foreign_keys").toLongLong(), 1);
        // With enforcement active, an attendance that refers to a pupil that does not exist must
        // be rejected.
        QVERIFY(!w.db().execute("INSERT INTO attendances (id, student_id, date, status) VALUES ('a2', 'absent-pupil', "
                                "'2026-12-02', 'present')"));
        // After emptying, the view rereads its counters, so the pupil tile drops from 1 to 0.
        QCOMPARE(namedChild<CounterTile>(view, "studentsCounter")->value(), QStringLiteral("0"));
    }

    // Two different causes must produce the same single error notice: a server refusal while
    // signed in, and a push attempted with no session token.
    void forcedSyncThatDoesNotSucceedSaysSo_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("failed: the service refuses the push") << true;
        QTest::newRow("unauthenticated: no session token") << false;
    }

    void forcedSyncThatDoesNotSucceedSaysSo()
    {
        QFETCH(bool, signedIn);
        // The button must be enabled here, so this constructor argument leaves the workstation
        // able to attempt a sync.
        ScriptedWorkstation w(true);
        if (signedIn)
            w.signIn();
        // Any push is answered with HTTP 500, which covers the signed-in row. The unsigned row is
        // expected to fail without a valid session whatever the server returns.
        w.server.answer("POST", "/api/v1/desktop/sync/push", {500, R"({"message":"Erreur"})"});
        LocalSettingsView view(*w.services);
        view.show();
        auto* button = namedChild<QPushButton>(view, "forceSyncButton");
        QVERIFY(button->isEnabled());
        button->click();
        // Once the attempt ends, the original label comes back and the button is enabled again, so
        // the user can retry.
        QTRY_COMPARE(w.dialogs->notices, QStringList{"Erreur lors de la synchronisation."});
        QCOMPARE(button->text(), QStringLiteral("Forcer la Synchronisation Maintenant"));
        QVERIFY(button->isEnabled());
    }

    // --- /profil -------------------------------------------------------------------------------

    void profileRoleLabels_data()
    {
        // Maps each role code the profile may carry to the label shown under the name.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("super_admin") << "super_admin"
                                     << "Administration plateforme";
        QTest::newRow("fondateur") << "fondateur"
                                   << "Fondateur";
        QTest::newRow("directeur") << "directeur"
                                   << "Directeur";
        QTest::newRow("directeur_adjoint") << "directeur_adjoint"
                                           << "Directeur adjoint";
        QTest::newRow("gestionnaire") << "gestionnaire"
                                      << "Gestionnaire";
        QTest::newRow("secretaire") << "secretaire"
                                    << "Secrétariat";
        QTest::newRow("comptable") << "comptable"
                                   << "Comptable";
        QTest::newRow("caissiere") << "caissiere"
                                   << "Caissière";
        QTest::newRow("educateur") << "educateur"
                                   << "Vie scolaire";
        QTest::newRow("enseignant") << "enseignant"
                                    << "Enseignant";
        // A code that is not in the table is shown as it is, unchanged.
        QTest::newRow("unknown code shown as itself") << "caissier"
                                                      << "caissier";
        QTest::newRow("no role") << ""
                                 << "Utilisateur";
    }

    void profileRoleLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        ScriptedWorkstation w(true);
        w.signIn();
        QJsonObject record = profileRecord;
        if (code.isEmpty())
            record.remove("role");
        else
            record["role"] = code;
        // The GET /me answer wraps the record in a "data" object, the shape the profile model
        // reads.
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", record}})});
        // The empty third argument is the restart callback. Only the deactivation test passes a
        // real one.
        ProfileView view(w.app->api(), w.app->settings(), {});
        view.show();
        // The role label becomes visible only once the profile has loaded, so waiting for
        // visibility also waits for the reply.
        QTRY_VERIFY(namedChild<QLabel>(view, "profileRole")->isVisible());
        QCOMPARE(namedChild<QLabel>(view, "profileRole")->text(), label);
    }

    void profileShowsTheRecordAndInitials()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        ProfileView view(w.app->api(), w.app->settings(), {});
        view.show();
        // Checked right after show(), before the event loop runs, so the loading text is still
        // displayed.
        QCOMPARE(namedChild<QLabel>(view, "profileStateText")->text(), QStringLiteral("Chargement du profil..."));
        QTRY_VERIFY(namedChild<QLabel>(view, "profileName")->isVisible());
        QCOMPARE(namedChild<QLabel>(view, "profileName")->text(), QStringLiteral("Awa Koné"));
        QCOMPARE(namedChild<QLabel>(view, "profileSchool")->text(), QStringLiteral("Collège Les Palmiers"));
        // The photo placeholder holds initials, one from the first name and one from the last
        // name, because the record's avatar URL is null.
        QCOMPARE(namedChild<QLabel>(view, "profilePhoto")->text(), QStringLiteral("AK"));
        QCOMPARE(namedChild<QLineEdit>(view, "emailField")->text(), QStringLiteral("awa@ecole.ci"));
        // An empty first name gives "U", and the last name's initial is upper-cased, so ("",
        // "koné") gives "UK".
        QCOMPARE(ProfileModel::initials("", "koné"), QStringLiteral("UK"));
        // An empty last name adds no letter, so only the first name's upper-cased initial remains.
        QCOMPARE(ProfileModel::initials("awa", ""), QStringLiteral("A"));

        namedChild<QPushButton>(view, "linkconditions-utilisation")->click();
        // chopped(7) removes the seven characters "/api/v1" from the API base. The terms link
        // opens on the site root, not under the API path.
        QCOMPARE(w.links->opened, QList<QUrl>{QUrl(w.server.apiBase().chopped(7) + "/conditions-utilisation")});
    }

    // Points the API at a loopback port with no listener, so the GET fails at the transport level
    // instead of with an HTTP status.
    void offlineProfileShowsTheTransportMessageAlone()
    {
        QTemporaryDir dir;
        AppServices app(AppConfig{
            dir.path(), QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort()), "offline", {}, {}});
        ProfileView view(app.api(), app.settings(), {});
        view.show();
        // Waits for the Failed state. The label must then show exactly the model's load error,
        // non-empty and with nothing added, and the profile heading stays hidden.
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Failed);
        const QString shown = namedChild<QLabel>(view, "profileStateText")->text();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, view.model().loadError());
        QVERIFY(!namedChild<QLabel>(view, "profileHeading")->isVisible());
    }

    void savingMergesTheStoredUser()
    {
        ScriptedWorkstation w(true);
        // The stored user carries is_gerant, which the profile payload lacks. This lets the test
        // check that saving merges into the stored user instead of replacing it.
        w.signIn({{"prenom", "Awa"}, {"nom", "Koné"}, {"role", "comptable"}, {"is_gerant", true}});
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        QJsonObject updated = profileRecord;
        updated["prenom"] = "Aïcha";
        updated["nom"] = "Traoré";
        w.server.answer("PATCH", "/api/v1/me", {200, json({{"data", updated}})});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        namedChild<QLineEdit>(view, "prenomField")->setText("Aïcha");
        namedChild<QLineEdit>(view, "nomField")->setText("Traoré");
        namedChild<QPushButton>(view, "saveProfileButton")->click();
        // The save button is disabled synchronously on click and stays disabled until the PATCH
        // answer arrives. This blocks a second save while one is in flight.
        QVERIFY(!namedChild<QPushButton>(view, "saveProfileButton")->isEnabled());
        QTRY_COMPARE(namedChild<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Informations personnelles mises à jour."));
        // Reads the last body sent to /me. The edited first name goes out together with unchanged
        // fields such as the email.
        const auto sent =
            QJsonDocument::fromJson(QByteArray::fromStdString(w.server.receivedFor("/api/v1/me").last().body)).object();
        QCOMPARE(sent.value("prenom").toString(), QStringLiteral("Aïcha"));
        QCOMPARE(sent.value("email").toString(), QStringLiteral("awa@ecole.ci"));
        // The session user in settings now shows the new name but keeps is_gerant. The header
        // label is refreshed from the answer as well.
        const auto stored = currentUser(w.app->settings());
        QVERIFY(stored);
        QCOMPARE(stored->displayName(), QStringLiteral("Aïcha Traoré"));
        QVERIFY(stored->isGerant()); // fields the profile does not carry stay
        QCOMPARE(namedChild<QLabel>(view, "profileName")->text(), QStringLiteral("Aïcha Traoré"));
        QVERIFY(namedChild<QPushButton>(view, "saveProfileButton")->isEnabled());
    }

    // Covers the client-side required-field check, a server rejection whose message is shown, then
    // a success that clears the form.
    void passwordChangeAndFailures()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/auth/change-password",
                        {422, R"({"message":"Le mot de passe actuel est incorrect."})"});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        auto* button = namedChild<QPushButton>(view, "changePasswordButton");
        // All three fields are required: nothing is sent while one is empty.
        namedChild<QLineEdit>(view, "currentPasswordField")->setText("ancien");
        namedChild<QLineEdit>(view, "newPasswordField")->setText("nouveau-123");
        button->click();
        // Only two of the three fields are filled, so the click sends no request at all.
        QVERIFY(w.server.receivedFor("/api/v1/auth/change-password").isEmpty());
        // The confirmation differs from the new password. It is still sent, so the match is left
        // for the server to judge.
        namedChild<QLineEdit>(view, "confirmationField")->setText("autre-456");
        button->click();
        QTRY_COMPARE(namedChild<MessageBand>(view, "profileError")->text(),
                     QStringLiteral("Le mot de passe actuel est incorrect."));
        const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                      w.server.receivedFor("/api/v1/auth/change-password").last().body))
                              .object();
        // The request body uses the three snake_case keys, with the values exactly as typed.
        QCOMPARE(body, (QJsonObject{{"current_password", "ancien"},
                                    {"password", "nouveau-123"},
                                    {"password_confirmation", "autre-456"}}));
        // After a rejection the typed current password is kept, so the user can correct it without
        // retyping everything.
        QCOMPARE(namedChild<QLineEdit>(view, "currentPasswordField")->text(), QStringLiteral("ancien"));

        // The same route is now answered with success, and the click resends the fields that are
        // still filled in.
        w.server.answer("POST", "/api/v1/auth/change-password", {200, R"({"message":"ok"})"});
        button->click();
        QTRY_COMPARE(namedChild<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Mot de passe mis à jour. Reconnectez-vous sur vos appareils."));
        QVERIFY(namedChild<MessageBand>(view, "profileError")->text().isEmpty());
        // Success clears the password fields and the earlier error. The session token in settings
        // is left as it was.
        QVERIFY(namedChild<QLineEdit>(view, "currentPasswordField")->text().isEmpty());
        QVERIFY(namedChild<QLineEdit>(view, "confirmationField")->text().isEmpty());
        QCOMPARE(w.app->settings().text(SyncService::tokenKey()), QStringLiteral("t0k3n"));
    }

    // Writes a small file into the harness data directory to act as the picked image. Its bytes
    // come back in the multipart field checked below.
    void avatarUploadSendsTheChosenFile()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/me/avatar", {422, R"({"message":"Image trop lourde"})"});
        ProfileView view(w.app->api(), w.app->settings(), {});
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        const QString image = QDir(w.harness.dataDir()).filePath("photo.png");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNGDATA");
        file.close();
        // Cancelling the picker sends nothing.
        namedChild<QPushButton>(view, "changePhotoButton")->click();
        QVERIFY(w.server.receivedFor("/api/v1/me/avatar").isEmpty());

        // Each file-picker call takes one queued path. Before this, the queue was empty and the
        // first click sent nothing.
        w.dialogs->fileAnswers.enqueue(image);
        namedChild<QPushButton>(view, "changePhotoButton")->click();
        QTRY_COMPARE(namedChild<MessageBand>(view, "profileError")->text(), QStringLiteral("Image trop lourde"));
        const auto sent = w.server.receivedFor("/api/v1/me/avatar");
        QCOMPARE(sent.size(), 1);
        // The upload goes out as a single multipart field named "avatar" that holds the file's
        // bytes.
        QCOMPARE(sent.first().formFields, std::vector<std::string>{"avatar=PNGDATA"});

        QJsonObject withPhoto = profileRecord;
        // The success answer carries a new avatar URL. It must reach both the model and the stored
        // session user.
        withPhoto["avatar_url"] = w.server.apiBase() + "/avatars/awa.png";
        w.server.answer("POST", "/api/v1/me/avatar", {200, json({{"data", withPhoto}})});
        w.dialogs->fileAnswers.enqueue(image);
        namedChild<QPushButton>(view, "changePhotoButton")->click();
        QTRY_COMPARE(namedChild<MessageBand>(view, "profileSuccess")->text(),
                     QStringLiteral("Photo de profil mise à jour."));
        QVERIFY(namedChild<MessageBand>(view, "profileError")->text().isEmpty());
        QCOMPARE(view.model().avatarUrl(), withPhoto["avatar_url"].toString());
        QCOMPARE(currentUser(w.app->settings())->avatarUrl(), withPhoto["avatar_url"].toString());
    }

    // Confirmation gates the request, the password goes in the body, and success clears the
    // session and calls the restart callback once.
    void deactivationEndsTheSession()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("GET", "/api/v1/me", {200, json({{"data", profileRecord}})});
        w.server.answer("POST", "/api/v1/me/desactiver", {200, R"({"message":"ok"})"});
        int restarts = 0;
        ProfileView view(w.app->api(), w.app->settings(), [&restarts] { ++restarts; });
        QTRY_VERIFY(view.model().loadState() == ProfileModel::LoadState::Ready);
        namedChild<QLineEdit>(view, "deactivationPasswordField")->setText("secret");
        // The queued "no" refuses the first confirmation, so no deactivation request is sent.
        w.dialogs->confirmAnswers.enqueue(false);
        namedChild<QPushButton>(view, "deactivateButton")->click();
        QCOMPARE(w.dialogs->confirmations, QStringList{"Désactiver votre compte maintenant ?"});
        QVERIFY(w.server.receivedFor("/api/v1/me/desactiver").isEmpty());

        // No answer is queued this time, so the scripted dialog's default applies. The restart
        // counter reaching 1 shows that it confirmed.
        namedChild<QPushButton>(view, "deactivateButton")->click();
        QTRY_COMPARE(restarts, 1);
        QCOMPARE(QJsonDocument::fromJson(
                     QByteArray::fromStdString(w.server.receivedFor("/api/v1/me/desactiver").last().body))
                     .object(),
                 (QJsonObject{{"password", "secret"}}));
        // Both the token and the stored session user are removed from settings after deactivation.
        QVERIFY(!w.app->settings().contains(SyncService::tokenKey()));
        QVERIFY(!w.app->settings().contains(SessionUser::settingsKey()));
    }

    // --- assistant -----------------------------------------------------------------------------

    void assistantConversation()
    {
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer(
            "POST", "/api/v1/assistant/chat",
            {200, json({{"answer", "Il reste 3 élèves.\nVoir la liste."},
                        {"request_id", "req-9"},
                        {"citations",
                         QJsonArray{QJsonObject{
                             {"id", "c1"}, {"provider", "Scolarité"}, {"description", "Registre des paiements"}}}}})});
        // The panel is a child of a 1200×800 window and takes its height from that parent, with a
        // fixed width.
        AssistantModel model(w.app->api());
        QWidget window;
        window.resize(1200, 800);
        AssistantPanel panel(model, &window);
        window.show();
        panel.setOpen(true);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.width(), AssistantPanel::panelWidth);
        QCOMPARE(panel.height(), 800);
        // A freshly shown conversation holds only the greeting, with id "1".
        QCOMPARE(panel.bubbleCount(), 1);
        QCOMPARE(model.messages().first().id, QStringLiteral("1"));
        QCOMPARE(model.messages().first().content, AssistantModel::greeting());

        auto* input = namedChild<QLineEdit>(panel, "assistantInput");
        auto* send = namedChild<QPushButton>(panel, "assistantSend");
        // The send button stays disabled for empty or whitespace-only input, and pressing Return
        // does not send either.
        QVERIFY(!send->isEnabled());
        input->setText("   ");
        QVERIFY(!send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(model.messages().size(), 1);
        QVERIFY(w.server.receivedFor("/api/v1/assistant/chat").isEmpty());

        input->setText("  Qui doit encore payer ?  ");
        QVERIFY(send->isEnabled());
        send->click();
        QCOMPARE(model.messages().at(1).content, QStringLiteral("  Qui doit encore payer ?  "));
        // On send, the input is cleared and a waiting indicator appears until the reply arrives.
        QVERIFY(input->text().isEmpty());
        QVERIFY(namedChild<QFrame>(panel, "assistantWaiting")->isVisible());
        input->setText("suite");
        QVERIFY(!send->isEnabled()); // one question awaited at a time
        QTRY_COMPARE(model.messages().size(), 3);
        QVERIFY(!namedChild<QFrame>(panel, "assistantWaiting")->isVisible());
        QVERIFY(send->isEnabled());
        const auto& reply = model.messages().at(2);
        // The reply's id is the server's request_id, and its content is the "answer" text with the
        // newline kept.
        QCOMPARE(reply.id, QStringLiteral("req-9"));
        QCOMPARE(reply.role, QStringLiteral("assistant"));
        QCOMPARE(reply.content, QStringLiteral("Il reste 3 élèves.\nVoir la liste."));
        const auto body = QJsonDocument::fromJson(
                              QByteArray::fromStdString(w.server.receivedFor("/api/v1/assistant/chat").last().body))
                              .object();
        QCOMPARE(body, (QJsonObject{{"message", "  Qui doit encore payer ?  "}}));
        // Each citation becomes a label showing its provider, with its description as the tooltip.
        const auto tags = panel.findChildren<QLabel*>("assistantCitation");
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags.first()->text(), QStringLiteral("Scolarité"));
        QCOMPARE(tags.first()->toolTip(), QStringLiteral("Registre des paiements"));

        // Closing and reopening shows the same conversation, even in a new panel.
        QSignalSpy closed(&panel, &AssistantPanel::closeRequested);
        // The close button only emits closeRequested. The test then hides the panel itself with
        // setOpen(false).
        namedChild<QPushButton>(panel, "assistantClose")->click();
        QCOMPARE(closed.size(), 1);
        panel.setOpen(false);
        QVERIFY(!panel.isVisible());
        panel.setOpen(true);
        QCOMPARE(panel.bubbleCount(), 3);
        // A second panel over the same model builds its bubbles from the model's messages, so the
        // three messages show again.
        AssistantPanel again(model, &window);
        QCOMPARE(again.bubbleCount(), 3);
    }

    // Each row gives the HTTP status and body the server returns, the text expected as the reply,
    // and whether the "Sources vérifiées :" label should appear.
    void assistantAnswersAndFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sourcesLine");
        QTest::newRow("message instead of answer") << 200 << QByteArray(R"({"message":"Voici."})") << "Voici." << false;
        QTest::newRow("neither answer nor message")
            << 200 << QByteArray(R"({"citations":[]})") << "Je n'ai pas pu générer de réponse." << false;
        QTest::newRow("empty citations: no sources line")
            << 200 << QByteArray(R"({"answer":"Oui.","citations":[]})") << "Oui." << false;
        QTest::newRow("refused: the service's message")
            << 403 << QByteArray(R"({"message":"Accès refusé"})") << "Erreur : Accès refusé" << false;
    }

    void assistantAnswersAndFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QFETCH(bool, sourcesLine);
        ScriptedWorkstation w(true);
        w.signIn();
        w.server.answer("POST", "/api/v1/assistant/chat", {status, answer.toStdString()});
        // Fixes the clock so that message ids are predictable. The question gets the epoch
        // milliseconds of that instant, and the reply, which has no request_id here, gets that
        // value plus 1.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC)));
        AssistantModel model(w.app->api());
        AssistantPanel panel(model);
        QVERIFY(model.send("Bonjour"));
        QTRY_COMPARE(model.messages().size(), 3);
        // The clock is reset before the comparisons, so a failing QCOMPARE does not leave the
        // fixed clock installed for later tests.
        Clock::install(nullptr);
        QCOMPARE(model.messages().at(2).content, shown);
        const qint64 at = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(model.messages().at(1).id, QString::number(at));
        QCOMPARE(model.messages().at(2).id, QString::number(at + 1));
        bool hasSources = false;
        // Searches every label in the panel for the sources heading. None of the rows has a
        // non-empty citation list, so it is expected to be absent in each one.
        for (QLabel* label : panel.findChildren<QLabel*>())
            hasSources = hasSources || label->text() == QStringLiteral("Sources vérifiées :");
        QCOMPARE(hasSources, sourcesLine);
    }

    // Builds the full Root with the workspace installed. A stored token and user make start() go
    // directly to the workspace, where the assistant floats over the page and its conversation is
    // reset at sign-out.
    void assistantOpensOverTheWorkspaceAndIsForgottenAtSignOut()
    {
        ScriptedServer server;
        server.answer("POST", "/api/v1/assistant/chat", {200, json({{"answer", "Trois élèves."}})});
        QTemporaryDir dir;
        AppConfig config;
        config.dataDir = dir.path();
        config.apiBase = server.apiBase();
        AppServices app(config);
        // Process-wide database state and the network monitor are set here, before Root is
        // constructed.
        DbService::resetProcessState();
        Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
        app.settings().setValue(SyncService::tokenKey(), "t0k3n");
        storeCurrentUser(app.settings(), SessionUser(QJsonObject{{"prenom", "Awa"}, {"role", "directeur"}}));

        Root root(app);
        installWorkspace(root);
        root.resize(1280, 800);
        root.show();
        root.start();
        QTRY_COMPARE(root.state(), Root::State::Workspace);
        auto* panel = root.findChild<AssistantPanel*>();
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        auto* button = namedChild<QPushButton>(*root.currentView(), "assistantButton");
        // Floating in the bottom-right corner of the frame.
        QTRY_COMPARE(button->mapTo(&root, QPoint(0, 0)), QPoint(1280 - 56 - 24, 800 - 56 - 24));
        button->click();
        QVERIFY(panel->isVisible());
        // When open, the panel covers the full height along the right edge: x = 1280 - panelWidth,
        // height 800.
        QCOMPARE(panel->geometry(), QRect(1280 - AssistantPanel::panelWidth, 0, AssistantPanel::panelWidth, 800));
        AssistantModel& model = panel->model();
        // The panel uses the shared conversation obtained through AssistantModel::conversation,
        // the same object the test would get for this API client.
        QCOMPARE(&model, &AssistantModel::conversation(app.api()));
        QVERIFY(model.send("Qui doit payer ?"));
        QTRY_COMPARE(model.messages().size(), 3);
        namedChild<QPushButton>(*panel, "assistantClose")->click();
        QVERIFY(!panel->isVisible());

        // A question still awaited when the user leaves: neither it nor its answer reaches the next user.
        QSignalSpy finished(&app.network(), &QNetworkAccessManager::finished);
        QVERIFY(model.send("Et en 3ème B ?"));
        // Signs out while the second question is still awaited.
        root.signOut();
        QTRY_COMPARE(root.state(), Root::State::SignIn);
        QTRY_VERIFY(!finished.isEmpty());
        // The short wait gives a late reply time to be handled. The server did receive both
        // questions, yet the conversation is back to the greeting alone, with no waiting state and
        // one bubble.
        QTest::qWait(50);
        QCOMPARE(server.receivedFor("/api/v1/assistant/chat").size(), 2);
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.messages().first().content, AssistantModel::greeting());
        QVERIFY(!model.isWaiting());
        QCOMPARE(panel->bubbleCount(), 1);
    }

    void assistantWithoutNetworkShowsTheTransportError()
    {
        QTemporaryDir dir;
        // No server listens on this loopback port, so the chat request fails at the transport
        // level.
        AppConfig config{
            dir.path(), QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedLoopbackPort()), "offline", {}, {}};
        AppServices app(config);
        AssistantModel model(app.api());
        QVERIFY(model.send("Bonjour"));
        QTRY_COMPARE(model.messages().size(), 3);
        // The reply is the "Erreur : " prefix followed by a non-empty transport message, not the
        // prefix alone.
        QVERIFY(model.messages().at(2).content.startsWith(QStringLiteral("Erreur : ")));
        QVERIFY(model.messages().at(2).content.size() > QStringLiteral("Erreur : ").size());
    }
};

// QTEST_MAIN supplies the application object that the widget tests need. The moc include provides
// the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(WorkspacePagesTest)
#include "tst_workspace_pages.moc"
