/*
 * Drives the pre-registration wizard's pages through ViewHarness as a signed-in secretary. Each
 * slot opens pages by route, finds widgets by object name with child(), acts on them, then
 * compares the message band or the navigations the harness recorded. init() clears RunStore before
 * every slot, so a draft typed in one slot never reaches the next. Within a slot the draft does
 * persist across opens, and stepsFollowOneAnother relies on that. The offline cases depend on the
 * harness's own network state, since no slot here changes it.
 */
#include "support/ViewHarness.h"

#include "session/SettingsStore.h"
#include "ui/MessageBand.h"
#include "ui/Page.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Signed-in user for every slot: a secretary with establishment 1 active, given as JSON to
// ViewHarness::signInAs.
const QString kSecretary = uR"({"id":8,"role":"secretaire","active_etablissement_id":1})"_s;

// Finds a child widget by object name and aborts the whole run with qFatal when it is missing, so
// a renamed widget fails loudly instead of crashing later on a null pointer.
template <typename T> T* child(QWidget* view, const QString& name)
{
    auto* found = view->findChild<T*>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Reads the text of the page's message band, where step validation errors appear; the cast assumes
// the opened view is a Page.
QString band(QWidget* view)
{
    return static_cast<Page*>(view)->messages()->text();
}
} // namespace

class PreinscriptionViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Loads the theme fonts once, before any slot builds widgets.
    void initTestCase() { Theme::loadFonts(); }
    // Empties RunStore before each slot, because the wizard draft and the follow-up record kept
    // there would otherwise carry over between slots.
    void init() { RunStore::instance().clear(); }

    // Step 1 then step 2: the frame's texts, Enter submits, the next step starts from the draft.
    void stepsFollowOneAnother()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        // QVERIFY on the result stops the slot if the route opens nothing.
        auto view = h.open(u"/preinscriptions"_s);
        QVERIFY(view);
        auto* page = static_cast<Page*>(view.get());
        QCOMPARE(page->header()->title(), u"Préinscription famille"_s);
        QCOMPARE(page->header()->line(), u"Étape 1/7 — Qui est l'élève ?"_s);
        // Step 1 is the first page, so it has no back link and backLink() gives null.
        QVERIFY(!page->backLink());
        QCOMPARE(child<QPushButton>(view.get(), u"stepSubmit"_s)->text(), u"Continuer →"_s);

        // Submitting an empty step 1 keeps the page: the band shows the error and no navigation is
        // recorded.
        child<QPushButton>(view.get(), u"stepSubmit"_s)->click();
        QCOMPARE(band(view.get()), u"Nom, prénom et date de naissance sont obligatoires."_s);
        QVERIFY(h.navigations.isEmpty());

        child<QLineEdit>(view.get(), u"prenom"_s)->setText(u"Awa"_s);
        // The leading space and lower case are deliberate: step 1 trims the surname and stores it
        // in capitals, as the reopened page shows with "KONÉ".
        child<QLineEdit>(view.get(), u"nom"_s)->setText(u" koné"_s);
        child<QDateEdit>(view.get(), u"dateNaissance"_s)->setDate(QDate(2014, 3, 2));
        // Return in a line edit submits the step just as the button does; the only navigation
        // recorded is step 2's route.
        QTest::keyClick(child<QLineEdit>(view.get(), u"nom"_s), Qt::Key_Return);
        QCOMPARE(h.navigations, QStringList{u"/preinscriptions/origine"_s});

        // Reopened, step 1 shows what was typed; step 2 links back to it.
        auto again = h.open(u"/preinscriptions"_s);
        // The reopened step reads the stored draft back: surname trimmed and upper-cased, date
        // unchanged.
        QCOMPARE(child<QLineEdit>(again.get(), u"nom"_s)->text(), u"KONÉ"_s);
        QCOMPARE(child<QDateEdit>(again.get(), u"dateNaissance"_s)->date(), QDate(2014, 3, 2));
        auto origin = h.open(u"/preinscriptions/origine"_s);
        QCOMPARE(static_cast<Page*>(origin.get())->backLink()->text(), u"← Identité"_s);
        QCOMPARE(static_cast<Page*>(origin.get())->header()->line(), u"Étape 2/7 — D'où vient l'élève ?"_s);
    }

    // Fields tied to a checkbox: the DESPS number hides once sansMatricule is ticked and no longer
    // blocks the step, while the state reference appears once etatFaite is ticked and then becomes
    // required.
    void hiddenFieldsFollowTheirBox()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        auto status = h.open(u"/preinscriptions/statut"_s);
        auto* matricule = child<QLineEdit>(status.get(), u"matriculeDesps"_s);
        QVERIFY(!matricule->isHidden());
        // Status index 1 with a typed number; after sansMatricule is ticked, the submit goes
        // straight to the guardian step.
        child<QComboBox>(status.get(), u"statut"_s)->setCurrentIndex(1);
        matricule->setText(u"ab123"_s);
        child<QCheckBox>(status.get(), u"sansMatricule"_s)->setChecked(true);
        QVERIFY(matricule->isHidden());
        child<QPushButton>(status.get(), u"stepSubmit"_s)->click();
        QCOMPARE(h.navigations, QStringList{u"/preinscriptions/tuteur"_s});

        auto complements = h.open(u"/preinscriptions/complements"_s);
        auto* reference = child<QLineEdit>(complements.get(), u"referenceEtat"_s);
        // The reference starts hidden and only shows after etatFaite is ticked; submitting it
        // empty then gives the required-reference error.
        QVERIFY(reference->isHidden());
        child<QCheckBox>(complements.get(), u"etatFaite"_s)->setChecked(true);
        QVERIFY(!reference->isHidden());
        child<QPushButton>(complements.get(), u"stepSubmit"_s)->click();
        QCOMPARE(band(complements.get()), u"Référence pré-inscription État requise."_s);
    }

    // With no levels loaded, the combo holds only its placeholder, a hint asks for a sync, and
    // submitting keeps the page with an error.
    void noLevelOfflineShowsTheHint()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        auto view = h.open(u"/preinscriptions/niveau"_s);
        auto* levels = child<QComboBox>(view.get(), u"niveau"_s);
        // A count of 1 means the placeholder is the only item, so no real level can be chosen.
        QCOMPARE(levels->count(), 1);
        QCOMPARE(levels->itemText(0), u"Choisir un niveau"_s);
        QCOMPARE(child<QLabel>(view.get(), u"levelsHint"_s)->text(), u"Synchronisez pour charger les niveaux hors-ligne."_s);
        QVERIFY(!child<QLabel>(view.get(), u"levelsHint"_s)->isHidden());
        child<QPushButton>(view.get(), u"stepSubmit"_s)->click();
        QCOMPARE(band(view.get()), u"Sélectionnez un niveau."_s);
        QVERIFY(h.navigations.isEmpty());
    }

    // Offline, step 7 with an empty draft: the notice, the offline label, and the way back to step 1.
    void familyAccessOfflineWithAnIncompleteDraft()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        auto view = h.open(u"/preinscriptions/acces"_s);
        // Step 7's back link leads to step 6, the complements page.
        QCOMPARE(static_cast<Page*>(view.get())->backLink()->text(), u"← Compléments"_s);
        QVERIFY(!child<QLabel>(view.get(), u"offlineNotice"_s)->isHidden());
        QCOMPARE(child<QLabel>(view.get(), u"accountText"_s)->text(), u"Créez le mot de passe du compte parent."_s);
        auto* submit = child<QPushButton>(view.get(), u"stepSubmit"_s);
        QCOMPARE(submit->text(), u"Enregistrer hors-ligne"_s);
        // Both password fields are shown, and the first one masks its input.
        QCOMPARE(child<QLineEdit>(view.get(), u"password"_s)->echoMode(), QLineEdit::Password);
        QVERIFY(!child<QLineEdit>(view.get(), u"passwordConfirmation"_s)->isHidden());
        child<QLineEdit>(view.get(), u"password"_s)->setText(u"secret123"_s);
        child<QLineEdit>(view.get(), u"passwordConfirmation"_s)->setText(u"secret123"_s);
        submit->click();
        // QTRY polls the band, which leaves room for a save that finishes after click() returns;
        // the draft has no names, so the page sends the user back to step 1.
        QTRY_COMPARE(band(view.get()), u"Dossier incomplet : reprenez l'étape 1."_s);
        // resumeStep shows together with that error and leads to step 1's route.
        auto* resume = child<QPushButton>(view.get(), u"resumeStep"_s);
        QVERIFY(!resume->isHidden());
        resume->click();
        QCOMPARE(h.navigations, QStringList{u"/preinscriptions"_s});
    }

    // Follow-up page in three states: nothing stored, a submission still queued (pending=1), and a
    // numbered file stored in RunStore.
    void followUpViews()
    {
        ViewHarness h;
        h.signInAs(kSecretary);
        auto nothing = h.open(u"/preinscriptions/suivi"_s);
        // With nothing stored and no pending flag, the page sends the user back to step 1 with a
        // replace navigation, which the harness records with a "(replace)" suffix.
        QTRY_COMPARE(h.navigations, QStringList{u"/preinscriptions (replace)"_s});

        h.navigations.clear();
        // pending=1 shows the queued notice and its text, and keeps the pay button hidden.
        auto queued = h.open(u"/preinscriptions/suivi?pending=1"_s);
        QVERIFY(queued->findChild<QWidget*>(u"queuedNotice"_s));
        QCOMPARE(child<QLabel>(queued.get(), u"queuedText"_s)->text(),
                 u"Reconnectez-vous et synchronisez pour obtenir le numéro de dossier et le lien Wave."_s);
        QVERIFY(child<QPushButton>(queued.get(), u"payWave"_s)->isHidden());
        // The short wait gives a deferred redirect the chance to fire; none must fire, since the
        // queued page stays.
        QTest::qWait(10);
        QVERIFY(h.navigations.isEmpty());

        // Follow-up record under the key the page reads: a file number, a registration fee of
        // 30000, online payment enabled, and a school relation still pending.
        RunStore::instance().setValue(
            u"preinscription_suivi_v1"_s,
            u"{\"preinscription_id\":3,\"numero_dossier\":\"PRE-2026-0003\",\"school_relation\":\"pending\","
            "\"facturation\":{\"montant_inscription\":30000},\"options_paiement\":{\"wave_actif\":true}}"_s);
        auto numbered = h.open(u"/preinscriptions/suivi"_s);
        QCOMPARE(child<QLabel>(numbered.get(), u"fileNumber"_s)->text(), u"PRE-2026-0003"_s);
        // The fee is written with a narrow no-break space between thousands and F after it.
        QCOMPARE(child<QLabel>(numbered.get(), u"feeLine0"_s)->text(), u"Inscription : 30\u202F000 F"_s);
        QCOMPARE(child<QLabel>(numbered.get(), u"schoolPending"_s)->text(),
                 u"L'école doit confirmer le rattachement avant tout paiement en ligne."_s);
        // The pay button stays hidden even though the record enables payment; the pending-school
        // text and the offline label show instead.
        QVERIFY(child<QPushButton>(numbered.get(), u"payWave"_s)->isHidden());
        // Offline, for a numbered file.
        QVERIFY(!child<QLabel>(numbered.get(), u"waveOffline"_s)->isHidden());
        // Starting a new pre-registration leads back to step 1's route.
        child<QPushButton>(numbered.get(), u"newPreinscription"_s)->click();
        QCOMPARE(h.navigations, QStringList{u"/preinscriptions"_s});
    }
};

// QTEST_MAIN rather than the GUI-less variant, as these slots build widgets.
QTEST_MAIN(PreinscriptionViewsTest)
#include "tst_preinscription_views.moc"
