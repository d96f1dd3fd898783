/*
 * Drives the enrolment views through a ViewHarness: the three-step registration wizard, the
 * student files list, and the head's class confirmation screens. Offline tests seed the harness
 * database directly and read back the students and offline_mutations rows. Online tests log in
 * through a ServiceProcess that initTestCase starts once, and they inject delays with addFault.
 * init clears RunStore before each test, so a wizard draft from one test cannot reach the next.
 * Tests that need a draft write it with WizardDraft under Registration::draftKey before opening a
 * view.
 */
#include "support/ServiceProcess.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include "enrolment/Registration.h"
#include "enrolment/StudentFiles.h"
#include "enrolment/WizardDraft.h"
#include "host/platform/Clock.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"
#include "ui/MessageBand.h"
#include "ui/Page.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Role payloads handed to signInAs. The redirects rows show the secretary reaching the wizard,
// while the cashier is always sent to "/".
const QString kSecretary = uR"({"id":8,"role":"secretaire","active_etablissement_id":1})"_s;
const QString kCashier = uR"({"id":9,"role":"caissier","active_etablissement_id":1})"_s;

// Looks up a descendant of type T by object name. qFatal stops the whole run rather than letting a
// missing widget become a null dereference further down the test.
template <typename T> T* child(QWidget* view, const QString& name)
{
    auto* found = view->findChild<T*>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Assumes the opened view is a Page. The static_cast is not checked.
MessageBand* band(QWidget* view)
{
    return static_cast<Page*>(view)->messages();
}

// Inserts c2 before c1, while the wizard test expects "6e A" (c1) as the preselected class.
void seedClasses(ViewHarness& h)
{
    QVERIFY(h.db().execute(u"INSERT INTO classes (id, name, school_year) VALUES ('c2', '6e B', '2026-2027'), "
                           "('c1', '6e A', '2026-2027')"_s));
}

// Collects summaryValue0, summaryValue1, … in index order and stops at the first missing index. A
// gap therefore ends the list early, and a view with no summary labels yields an empty list.
QStringList summaryTexts(QWidget* view)
{
    QStringList texts;
    // The loop condition declares label and turns false as soon as findChild returns null.
    for (int i = 0; auto* label = view->findChild<QLabel*>(u"summaryValue%1"_s.arg(i)); ++i)
        texts.append(label->text());
    return texts;
}
} // namespace

class RegistrationViewsTest final : public QObject
{
    Q_OBJECT

private:
    // One service process shared by every test of the class. It is started in initTestCase, and
    // the online tests reuse it.
    ServiceProcess m_service;

    // A harness online against the stand-in, signed in as the head.
    void signInAsHead(ViewHarness& h)
    {
        // The token is issued for the harness's own device id. QVERIFY in this void helper returns
        // from the helper only, not from the calling test.
        const QString token = m_service.login(u"directeur@demo.korvane.ci"_s, h.app().api().deviceId());
        QVERIFY(!token.isEmpty());
        // The token is put in settings under SyncService::tokenKey before the user is signed in.
        h.settings().setValue(SyncService::tokenKey(), token);
        h.signInAs(uR"({"id":6,"role":"directeur","active_etablissement_id":1})"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Theme::loadFonts();
        // If the service fails to start, its captured output becomes the failure message.
        QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    }
    // RunStore keeps the wizard draft for the run, so it is emptied before every test.
    void init() { RunStore::instance().clear(); }

    // Each row gives the signed-in user, whether a named draft exists, the address opened and
    // where the harness lands. The cashier lands on "/" even with a draft. Without a draft, the
    // secretary is sent back to step 1 from steps 2 and 3, and only a named draft lets step 3
    // open.
    void redirects_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("landing");
        QTest::newRow("cashier, step 1") << kCashier << false << u"/inscriptions"_s << u"/"_s;
        QTest::newRow("cashier with a draft, step 3") << kCashier << true << u"/inscriptions/confirmation"_s << u"/"_s;
        QTest::newRow("no draft, step 2") << kSecretary << false << u"/inscriptions/classe"_s << u"/inscriptions"_s;
        QTest::newRow("no draft, step 3") << kSecretary << false << u"/inscriptions/confirmation"_s
                                          << u"/inscriptions"_s;
        QTest::newRow("named draft, step 3") << kSecretary << true << u"/inscriptions/confirmation"_s
                                             << u"/inscriptions/confirmation"_s;
    }
    void redirects()
    {
        QFETCH(QString, user);
        QFETCH(bool, named);
        QFETCH(QString, address);
        QFETCH(QString, landing);
        ViewHarness h;
        h.signInAs(user);
        if (named)
            WizardDraft(Registration::draftKey()).merge({{u"first_name"_s, u"Awa"_s}, {u"last_name"_s, u"KONÉ"_s}});
        auto view = h.open(address);
        QCOMPARE(h.landing, landing);
        // A landing of "/" gives no view. Any other landing gives a view, even when it differs
        // from the address asked for.
        QCOMPARE(view != nullptr, landing != u"/"_s);
    }

    // Step 1 opens empty even with a draft; Enter submits; step 2 preselects the first class and
    // shows the DESPS field only for an assigned pupil; step 3 saves once and keeps its summary.
    void wizardFromStartToSave()
    {
        // The message's 6 s follow the test's clock.
        ManualClock& clock = ManualClock::install(QDateTime::currentDateTimeUtc());
        // Uninstalls the manual clock on every exit, including a failed QCOMPARE, so later tests
        // read real time.
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        ViewHarness h;
        h.signInAs(kSecretary);
        seedClasses(h);
        // A draft with other names exists, yet step 1 must still open with an empty first name.
        WizardDraft(Registration::draftKey()).merge({{u"first_name"_s, u"Ancien"_s}, {u"last_name"_s, u"NOM"_s}});
        auto first = h.open(u"/inscriptions"_s);
        QVERIFY(first);
        QCOMPARE(static_cast<Page*>(first.get())->header()->title(), u"Inscription élève"_s);
        QCOMPARE(static_cast<Page*>(first.get())->header()->line(), u"Étape 1/3 — Identité de l'élève"_s);
        auto* prenom = child<QLineEdit>(first.get(), u"prenom"_s);
        QCOMPARE(prenom->text(), QString());
        // Return in a line edit submits the step. With both names empty, the band shows the error
        // and nothing is navigated, as the navigations check below confirms.
        QTest::keyClick(prenom, Qt::Key_Return);
        QCOMPARE(band(first.get())->text(), u"Nom et prénom sont obligatoires."_s);
        prenom->setText(u"Awa"_s);
        child<QLineEdit>(first.get(), u"nom"_s)->setText(u"koné"_s);
        // Index 1 is the assigned status, shown as AFF in the summary. It is what makes the DESPS
        // row visible on step 2.
        child<QComboBox>(first.get(), u"statutEleve"_s)->setCurrentIndex(1);
        QTest::keyClick(prenom, Qt::Key_Return);
        QCOMPARE(h.navigations, QStringList{u"/inscriptions/classe"_s});

        auto second = h.open(u"/inscriptions/classe"_s);
        QVERIFY(second);
        auto* classe = child<QComboBox>(second.get(), u"classe"_s);
        QCOMPARE(classe->itemText(0), u"— Aucune classe —"_s);
        // Item 0 is the no-class entry, yet the first real class is the one preselected.
        QCOMPARE(classe->currentText(), u"6e A"_s);
        auto* desps = child<QLineEdit>(second.get(), u"matriculeDesps"_s);
        auto* form = second->findChild<QFormLayout*>();
        QVERIFY(form->isRowVisible(desps));
        QCOMPARE(child<QLineEdit>(second.get(), u"telephoneParent"_s)->placeholderText(), u"07XXXXXXXX"_s);
        // Submitting with a class but no DESPS number is refused for an assigned pupil.
        child<QPushButton>(second.get(), u"stepSubmit"_s)->click();
        QCOMPARE(band(second.get())->text(), u"Matricule DESPS obligatoire pour un élève affecté."_s);
        // Going back to no class is then allowed. The summary shows the pre-registered label, and
        // the saved row keeps class_id null.
        classe->setCurrentIndex(0);
        desps->setText(u"ab12"_s);
        child<QPushButton>(second.get(), u"stepSubmit"_s)->click();
        QCOMPARE(h.navigations.last(), u"/inscriptions/confirmation"_s);

        auto third = h.open(u"/inscriptions/confirmation"_s);
        QVERIFY(third);
        // Summary order is name, status code, class label and DESPS number. The typed "koné" is
        // shown uppercased as KONÉ, and "ab12" keeps its case.
        QCOMPARE(summaryTexts(third.get()),
                 (QStringList{u"KONÉ Awa"_s, u"AFF"_s, u"Pré-inscrit (sans classe)"_s, u"ab12"_s}));
        auto* save = child<QPushButton>(third.get(), u"saveLocal"_s);
        QCOMPARE(save->text(), u"Enregistrer en local"_s);
        save->click();
        QCOMPARE(band(third.get())->text(), u"Élève KONÉ Awa enregistré en local. Synchronisation à la reconnexion."_s);
        QVERIFY(!save->isEnabled());
        // 5900 ms leaves the message in place. The next 200 ms crosses the 6 s mark and clears it,
        // while the summary stays filled.
        clock.advanceMs(5900);
        QVERIFY(!band(third.get())->text().isEmpty());
        clock.advanceMs(200);
        QCOMPARE(band(third.get())->text(), QString());
        QCOMPARE(summaryTexts(third.get()).first(), u"KONÉ Awa"_s);
        // A click on the disabled button adds nothing, so the tables below hold exactly one
        // student and one pending mutation.
        save->click();
        QCOMPARE(columnTexts(h.db(), u"SELECT last_name || '|' || COALESCE(class_id, 'null') FROM students"_s),
                 QStringList{u"KONÉ|null"_s});
        QCOMPARE(columnTexts(h.db(), u"SELECT action || '|' || status FROM offline_mutations"_s),
                 QStringList{u"CREATE_STUDENT|PENDING"_s});
        // With no class chosen, the queued payload contains no class_id text at all.
        QVERIFY(!h.db().select(u"SELECT payload FROM offline_mutations WHERE payload LIKE '%class_id%'"_s)->size());
    }

    void naffPupilNeverSeesDesps()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        // The NAFF status comes from the draft alone. No classes are seeded here, so the class
        // list holds only the no-class entry.
        WizardDraft(Registration::draftKey())
            .merge({{u"first_name"_s, u"Awa"_s}, {u"last_name"_s, u"KONÉ"_s}, {u"statut_eleve"_s, u"NAFF"_s}});
        auto second = h.open(u"/inscriptions/classe"_s);
        QVERIFY(second);
        auto* form = second->findChild<QFormLayout*>();
        QVERIFY(!form->isRowVisible(child<QLineEdit>(second.get(), u"matriculeDesps"_s)));
        // No local class: only "no class".
        QCOMPARE(child<QComboBox>(second.get(), u"classe"_s)->count(), 1);
    }

    // A pupil saved by the wizard is listed at once; the search keeps the list a model; offline
    // the file shows the offline payment part and the 360° failure without a request.
    void studentFilesOffline()
    {
        ViewHarness h;
        h.signInAs(kCashier);
        seedClasses(h);
        QVERIFY(h.db().execute(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                               "('s1', 'Awa', 'Koné', 'c1'), ('s2', 'Jean', 'BAMBA', NULL)"_s));
        // Receipt counter metadata: current 7, range end 20. The offline payment notice later
        // quotes receipt #7.
        QVERIFY(h.db().execute(u"INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ('receipt_current', '7'), "
                               "('receipt_end', '20'), ('receipt_signature', 'sig')"_s));
        {
            // The model is driven directly and destroyed before the view opens, so the list has to
            // read the new pupil back from the database.
            RegistrationModel wizard(h.db(), h.services().sync());
            // An empty date, no class and no contact are all accepted for a NAFF pupil.
            QVERIFY(wizard.saveIdentity(u"Zoé"_s, u"yao"_s, QDate(), u"NAFF"_s).accepted);
            QVERIFY(wizard.saveClassAndContact({}, {}, {}).accepted);
            QVERIFY(wizard.save().saved);
        }
        auto view = h.open(u"/dossiers"_s);
        QVERIFY(view);
        auto* list = child<QListView>(view.get(), u"pupils"_s);
        // The two seeded pupils plus the one just saved.
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(child<QLineEdit>(view.get(), u"search"_s)->placeholderText(), u"Nom ou Prénom..."_s);
        // filePane shows page 0 until a pupil is selected and page 1 after.
        QCOMPARE(child<QStackedWidget>(view.get(), u"filePane"_s)->currentIndex(), 0);
        // Typing YAO leaves one row, the pupil entered as "yao", which is displayed as YAO Zoé.
        QTest::keyClicks(child<QLineEdit>(view.get(), u"search"_s), u"YAO"_s);
        QCOMPARE(list->model()->rowCount(), 1);
        list->setCurrentIndex(list->model()->index(0, 0));
        QCOMPARE(child<QStackedWidget>(view.get(), u"filePane"_s)->currentIndex(), 1);
        QCOMPARE(child<QLabel>(view.get(), u"fileName"_s)->text(), u"YAO Zoé"_s);
        QCOMPARE(child<QLabel>(view.get(), u"cardClass"_s)->text(), u"Classe: Pré-inscrit (sans classe)"_s);
        QCOMPARE(child<QLabel>(view.get(), u"box360Title"_s)->text(), u"🎯 Vue 360° : YAO Zoé"_s);
        // Without a network, the 360° box shows its failure text.
        QCOMPARE(child<QLabel>(view.get(), u"box360Message"_s)->text(), u"Impossible de charger la vue 360."_s);
        QCOMPARE(child<QLabel>(view.get(), u"parentPhone"_s)->text(), u"—"_s);
        // Only the offline payment button is visible, checked relative to the view rather than the
        // screen.
        QVERIFY(!child<QPushButton>(view.get(), u"payOnline"_s)->isVisibleTo(view.get()));
        QVERIFY(child<QPushButton>(view.get(), u"payOffline"_s)->isVisibleTo(view.get()));

        // The queued answer "2 500", written with a grouping space, is returned to the amount
        // prompt.
        h.dialogs().textAnswers.enqueue(u"2 500"_s);
        child<QPushButton>(view.get(), u"payOffline"_s)->click();
        // QTRY waits for the notice in case it arrives after the event loop runs.
        QTRY_COMPARE(h.dialogs().notices.size(), 1);
        QCOMPARE(h.dialogs().questions.last(), u"Montant à encaisser (FCFA) :"_s);
        QCOMPARE(h.dialogs().notices.last(),
                 u"Paiement enregistré ! Reçu généré : #7. La caisse sera synchronisée au retour du réseau."_s);
        // A null answer cancels the phone prompt. The notice count stays at 1 and no mutation is
        // queued.
        h.dialogs().textAnswers.enqueue(std::nullopt);
        child<QPushButton>(view.get(), u"updateContact"_s)->click();
        QCOMPARE(h.dialogs().questions.last(), u"Nouveau téléphone du contact d'urgence :"_s);
        QCOMPARE(h.dialogs().notices.size(), 1);
        // The expected mutations, in id order, are the wizard's creation followed by the offline
        // payment.
        QCOMPARE(columnTexts(h.db(), u"SELECT action FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"CREATE_STUDENT"_s, u"OFFLINE_PAYMENT"_s}));
    }

    // The list of registrations, then one registration's classes: the labels, the button only with
    // a class chosen, the return to the list once confirmed.
    void classConfirmationViews()
    {
        // The harness runs online against the service's base URL.
        ViewHarness h(true, m_service.baseUrl());
        signInAsHead(h);
        auto list = h.open(u"/director/classes-a-confirmer"_s);
        QVERIFY(list);
        QCOMPARE(static_cast<Page*>(list.get())->header()->title(), u"Classes à confirmer"_s);
        QCOMPARE(static_cast<Page*>(list.get())->header()->line(), u"Élèves inscrits dont la classe reste à confirmer"_s);
        // Before the reply arrives, the status label shows the loading text.
        QCOMPARE(child<QLabel>(list.get(), u"loadStatus"_s)->text(), u"Chargement…"_s);
        // Waits up to 10 s for the button built for registration 1.
        QTRY_VERIFY_WITH_TIMEOUT(list->findChild<QPushButton*>(u"registration_1"_s), 10000);
        auto* first = child<QPushButton>(list.get(), u"registration_1"_s);
        QVERIFY(first->text().contains(u" — Classe proposée : "_s));
        first->click();
        QCOMPARE(h.navigations.last(), u"/director/classes-a-confirmer/1"_s);

        auto detail = h.open(u"/director/classes-a-confirmer/1"_s);
        QVERIFY(detail);
        QCOMPARE(static_cast<Page*>(detail.get())->header()->title(), u"Confirmer la classe"_s);
        auto* choice = child<QComboBox>(detail.get(), u"classeChoice"_s);
        auto* confirm = child<QPushButton>(detail.get(), u"confirmClass"_s);
        // More than two items means the placeholder plus at least two classes.
        QTRY_VERIFY_WITH_TIMEOUT(choice->count() > 2, 10000);
        QCOMPARE(choice->itemText(0), u"Choisir une classe"_s);
        // With the placeholder selected, confirmation is disabled.
        QVERIFY(!confirm->isEnabled());
        int open = -1;
        // Keeps the last entry whose label ends in "/∞". Index 0 is skipped because it is the
        // placeholder.
        for (int i = 1; i < choice->count(); ++i)
            if (choice->itemText(i).endsWith(u"/∞"_s))
                open = i;
        QVERIFY(open > 0);
        choice->setCurrentIndex(open);
        QVERIFY(confirm->isEnabled());
        confirm->click();
        // While the request is pending, the button shows progress text and is disabled, so it
        // cannot be clicked again.
        QCOMPARE(confirm->text(), u"Confirmation…"_s);
        QVERIFY(!confirm->isEnabled());
        // After a successful confirmation, the view returns to the list.
        QTRY_COMPARE_WITH_TIMEOUT(h.navigations.last(), u"/director/classes-a-confirmer"_s, 10000);
    }

    // A view left while its load is still on the way: the late answer is dropped without harm.
    void leftViewDropsItsLoad()
    {
        ViewHarness h(true, m_service.baseUrl());
        signInAsHead(h);
        // Delays the next request on this path by 800 ms, for one request only.
        QVERIFY(m_service.addFault(QJsonObject{{u"path"_s, u"/api/v1/director/inscriptions-a-confirmer/2/classes-disponibles"_s},
                                               {u"delay_ms"_s, 800},
                                               {u"remaining"_s, 1}}));
        auto detail = h.open(u"/director/classes-a-confirmer/2"_s);
        QVERIFY(detail);
        // Destroys the view while its delayed request is still pending.
        detail.reset();
        // Waits past the 800 ms delay, so the reply arrives after its view is gone.
        QTest::qWait(1200);
        QVERIFY(m_service.resetFaults());
        // The late reply triggered no navigation. Faults were reset first, so later tests are not
        // delayed.
        QVERIFY(h.navigations.isEmpty());
    }
};

// QTEST_MAIN creates a full application object because these tests build widgets.
QTEST_MAIN(RegistrationViewsTest)
#include "tst_registration_views.moc"
