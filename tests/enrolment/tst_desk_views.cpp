/*
 * Exercises the desk widgets against a scripted HTTP server, through a harness that opens views by
 * route, records navigations and answers file dialogs from a queue. Each test builds a Desk,
 * scripts the server's replies before or during the flow, opens a route and finds widgets by
 * object name. shown() filters out hidden widgets, so stale or replaced parts are ignored. The
 * tests cover the list, the new-file form with its validation and attachments, a file's category,
 * documents and class proposal, a failed first load, and the photo decoder's refusals.
 */
#include "host/platform/NetworkMonitor.h"
#include "session/SettingsStore.h"
#include "support/ViewHarness.h"
#include "support/ScriptedServer.h"
#include "sync/SyncService.h"

#include "enrolment/PreinscriptionDeskViews.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shown, or about to be: no widget up to the view is hidden (a rebuilt part is shown by the next
// event loop turn, a replaced one is hidden at once).
bool shown(QWidget* widget, QWidget* view)
{
    // Walks up the parents to the view. Only a widget hidden explicitly counts, so a part created
    // but not yet shown by the event loop still passes. The walk returns true when it reaches the
    // view or a null parent.
    for (QWidget* w = widget; w && w != view; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

// Valid PNG bytes: decodePhoto accepts them, and garbagePhotoShowsNothing patches their header to
// build its oversized case.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
// Minimal PDF bytes, written to disk as the answer to the document chooser.
const QByteArray kPdf = "%PDF-1.4\n%%EOF\n";

// The server member is declared before the harness, so it already exists when the harness is built
// with its API base.
struct Desk
{
    ScriptedServer server;
    ViewHarness harness;

    explicit Desk(bool online) : harness(online, server.apiBase())
    {
        // A token and a signed-in educator are set up, so the views act for an authenticated desk
        // user.
        harness.settings().setValue(SyncService::tokenKey(), "t0k3n");
        harness.signInAs(uR"({"prenom": "Awa", "nom": "Koné", "role": "educateur", "etablissement_id": 1})"_s);
    }
    // A route with no view aborts at once, because no later step could run without it.
    std::unique_ptr<QWidget> open(const QString& path)
    {
        auto view = harness.open(path);
        if (!view)
            qFatal("no view for %s", qPrintable(path));
        view->resize(1000, 900);
        view->show();
        return view;
    }
    // Writes into the harness's data directory and aborts on a short write. It returns the path,
    // ready to be queued as a dialog answer.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(harness.dataDir() + u"/"_s + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("write");
        return file.fileName();
    }
};

QStringList shownTexts(QWidget& view)
{
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (shown(label, &view) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Returns the text of the first shown label with that object name, or an empty string. A hidden
// stale copy is therefore skipped, and an absent label reads as empty.
QString textOf(QWidget& view, const char* name)
{
    for (QLabel* label : view.findChildren<QLabel*>(QString::fromLatin1(name)))
        if (shown(label, &view))
            return label->text();
    return {};
}

// An empty code matches every shown button with that name. Otherwise the button's "code" property
// must equal it, which picks out one document's buttons.
QList<QPushButton*> buttons(QWidget& view, const char* name, const QString& code = {})
{
    QList<QPushButton*> found;
    for (QPushButton* b : view.findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (shown(b, &view) && (code.isEmpty() || b->property("code").toString() == code))
            found.append(b);
    return found;
}

// Builds a detail reply for file 5: one document in order with a stored file, two required
// documents (one unknown to the client), a nullable category and dossier_conforme set from
// inOrder. For example, detail("sixieme", false) yields "categorie_dossier": "sixieme" and
// "dossier_conforme": false.
std::string detail(const char* category, bool inOrder)
{
    return QStringLiteral(R"({"data": {"preinscription": {"id": 5, "nom": "Koné", "prenom": "Awa",
        "niveau": {"libelle": "6ème"}, "montant_du": 30000, "categorie_dossier": %1, "photo_chemin": "p.png",
        "pieces": [{"code_piece": "extrait_naissance", "conforme": true, "chemin_stockage": "x.pdf"}]},
        "categories": ["sixieme", "ancien_eleve", "code_inconnu"],
        "pieces_requises": ["extrait_naissance", "piece_inconnue"], "dossier_conforme": %2}})")
        .arg(category ? u"\""_s + QString::fromLatin1(category) + u"\""_s : u"null"_s)
        .arg(inOrder ? u"true"_s : u"false"_s)
        .toStdString();
}

} // namespace

class DeskViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void list()
    {
        Desk desk(false);
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions",
                           {200, R"({"data": {"data": [{"id": 3, "prenom": "Awa", "nom": "Koné",
                                     "niveau": {"libelle": "6ème"}, "statut": "en_attente"}]}})"});
        auto view = desk.open(u"/educateur/rentree"_s);
        // The offline notice is present as soon as the view opens, while the rows need QTRY to
        // wait for the scripted list.
        QCOMPARE(textOf(*view, "deskOffline"), u"Vous êtes hors ligne. Les actions reprendront à la reconnexion."_s);
        QTRY_VERIFY(shownTexts(*view).contains(u"Awa KONÉ"_s));
        QVERIFY(shownTexts(*view).contains(u"6ème · À vérifier"_s));
        QVERIFY(shownTexts(*view).contains(u"Préinscription"_s));
        // Rows are found through their deskRow property. Clicking each row and then the create
        // button must record both routes, in that order.
        for (QPushButton* row : view->findChildren<QPushButton*>())
            if (row->property("deskRow").toBool())
                row->click();
        buttons(*view, "deskCreate").first()->click();
        QCOMPARE(desk.harness.navigations, (QStringList{u"/educateur/rentree/3"_s, u"/educateur/rentree/nouveau"_s}));

        // The second view gets an empty list and must show the empty-state label instead of rows.
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions", {200, R"({"data": {"data": []}})"});
        auto empty = desk.open(u"/educateur/rentree"_s);
        QTRY_COMPARE(textOf(*empty, "deskEmpty"),
                     u"Aucun dossier de préinscription en attente pour votre établissement."_s);
    }

    void newFile()
    {
        Desk desk(true);
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/niveaux",
                           {200, R"({"data": [{"id": 1, "libelle": "6ème"}]})"});
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/categories",
                           {200, R"({"data": [{"code": "sixieme", "libelle": "Inscription en 6ème", "pieces": [
                                     {"code": "releve_cepe", "libelle": "Relevé du CEPE"}]}]})"});
        desk.server.answer("POST", "/api/v1/educateur/preinscriptions", {201, R"({"data": {"id": 41}})"});
        desk.server.answer("POST", "/api/v1/educateur/preinscriptions/41/categorie", {200, "{}"});
        desk.server.answer("POST", "/api/v1/educateur/preinscriptions/41/pieces/releve_cepe", {200, "{}"});
        auto view = desk.open(u"/educateur/rentree/nouveau"_s);
        // Levels load asynchronously, and a count of 2 means a placeholder entry plus the single
        // scripted level.
        QTRY_VERIFY(view->findChild<QComboBox*>(u"newDesk_niveau"_s)->count() == 2);
        auto* matricule = view->findChild<QLineEdit*>(u"newDesk_matricule_desps"_s);
        // The DESPS field stays hidden until status AFF is chosen.
        QVERIFY(!matricule->isVisibleTo(view.get()));
        auto* create = buttons(*view, "newDeskCreate").first();
        QVERIFY(!create->isEnabled());

        // Appends to the field's current text, so repeated calls build the value up piece by
        // piece.
        auto type = [&](const char* name, const QString& text) {
            auto* line = view->findChild<QLineEdit*>(u"newDesk_"_s + QString::fromLatin1(name));
            line->setText(line->text() + text);
        };
        type("nom", u"Koné"_s);
        type("prenom", u"Awa"_s);
        type("nom_parent", u"Ibrahim Koné"_s);
        type("telephone_parent", u"0701020"_s);
        // Index 0 of these combos is a placeholder, so the real choices start at 1. The matricule
        // check below shows that status index 2 is AFF.
        view->findChild<QComboBox*>(u"newDesk_sexe"_s)->setCurrentIndex(2);
        view->findChild<QComboBox*>(u"newDesk_niveau"_s)->setCurrentIndex(1);
        view->findChild<QComboBox*>(u"newDesk_statut"_s)->setCurrentIndex(2);
        QVERIFY(matricule->isVisibleTo(view.get())); // AFF asks for the DESPS number
        QVERIFY(!create->isEnabled());               // 7 characters
        // One more digit makes ten, which enables create even though AFF is chosen and the DESPS
        // field is still empty.
        type("telephone_parent", u"3"_s);
        QVERIFY(create->isEnabled());

        // Index 1 is the only scripted category, and its label becomes part of the documents
        // heading.
        view->findChild<QComboBox*>(u"newDesk_categorie"_s)->setCurrentIndex(1);
        QCOMPARE(textOf(*view, "newDeskDocumentsHeading"), u"Documents à vérifier — Inscription en 6ème"_s);
        QCOMPARE(buttons(*view, "documentToggle", u"releve_cepe"_s).first()->text(), u"Conforme, dossier reçu"_s);
        // The chooser is answered by the test: the file switches its document on.
        desk.harness.dialogs().fileAnswers.enqueue(desk.write(u"cepe.pdf"_s, kPdf));
        // The click takes the queued path instead of opening a dialog. The toggle gains its ✓, and
        // the file button offers to take the file again.
        buttons(*view, "documentFile", u"releve_cepe"_s).first()->click();
        QCOMPARE(buttons(*view, "documentToggle", u"releve_cepe"_s).first()->text(), u"✓ Conforme, dossier reçu"_s);
        QCOMPARE(buttons(*view, "documentFile", u"releve_cepe"_s).first()->text(), u"Fichier joint — reprendre"_s);

        // A photo that is not an image: the notice, nothing sent.
        desk.harness.dialogs().fileAnswers.enqueue(desk.write(u"photo.png"_s, "texte"));
        buttons(*view, "newDeskPhoto").first()->click();
        // A file that fails to decode as an image gives the size/readability notice.
        QCOMPARE(textOf(*view, "newDeskNotice"), u"Fichier illisible ou trop volumineux (10 Mo au plus)."_s);
        // A real PNG then fills the preview.
        desk.harness.dialogs().fileAnswers.enqueue(desk.write(u"vraie.png"_s, kPng));
        buttons(*view, "newDeskPhoto").first()->click();
        QVERIFY(!view->findChild<QLabel*>(u"newDeskPreview"_s)->pixmap().isNull());

        // Enter submits.
        QTest::keyClick(view->findChild<QLineEdit*>(u"newDesk_nom"_s), Qt::Key_Return);
        // Navigation goes to the new file's route only after creation. Exactly one upload reached
        // the document's path.
        QTRY_COMPARE(desk.harness.navigations, QStringList{u"/educateur/rentree/41"_s});
        QCOMPARE(desk.server.receivedFor("/api/v1/educateur/preinscriptions/41/pieces/releve_cepe").size(), 1);
    }

    void fileWithoutCategory()
    {
        Desk desk(true);
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, detail(nullptr, false)});
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/5/photo", {200, kPng.toStdString(), "image/png"});
        auto view = desk.open(u"/educateur/rentree/5"_s);
        // With no category, the heading asks for one, and each category code becomes a choice.
        // Known codes show their label, and an unknown code shows as raw text.
        QTRY_COMPARE(textOf(*view, "categoryHeading"), u"Catégorie de l'élève"_s);
        QStringList choices;
        for (QPushButton* b : buttons(*view, "categoryChoice"))
            choices.append(b->text());
        QCOMPARE(choices, (QStringList{u"Inscription en 6ème"_s, u"Ancien élève de l'école"_s, u"code_inconnu"_s}));
        const auto boxes = view->findChildren<QWidget*>(u"classBox"_s);
        // Without a category, no class box is shown and no pending text appears.
        QVERIFY(std::none_of(boxes.begin(), boxes.end(), [&view](QWidget* box) { return shown(box, view.get()); }));
        QVERIFY(textOf(*view, "classPending").isEmpty());
        QCOMPARE(textOf(*view, "deskFileName"), u"Awa KONÉ"_s);
        // Amounts group thousands with a narrow no-break space (U+202F): 30000 becomes "30 000 F".
        QCOMPARE(textOf(*view, "deskFileAmount"), u"30"_s + QChar(0x202F) + u"000 F"_s);
        // The photo arrives through its own request after the detail, so it needs QTRY.
        QTRY_VERIFY(!view->findChild<QLabel*>(u"deskFilePhoto"_s)->pixmap().isNull());
        QVERIFY(textOf(*view, "deskFileOffline").isEmpty());
    }

    void fileNotInOrderThenInOrder()
    {
        Desk desk(true);
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, detail("sixieme", false)});
        auto view = desk.open(u"/educateur/rentree/5"_s);
        QTRY_COMPARE(textOf(*view, "categoryHeading"), u"Inscription en 6ème"_s);
        QCOMPARE(textOf(*view, "categoryBadge"), u"Fiche d'inscription en ligne requise"_s);
        QCOMPARE(textOf(*view, "classPending"),
                 u"Fiche d'inscription en ligne à valider — le passage à la caisse n'est pas encore autorisé."_s);
        QStringList documents;
        for (QLabel* label : view->findChildren<QLabel*>(u"documentLabel"_s))
            if (shown(label, view.get()))
                documents.append(label->text());
        // Document labels use the client's name for a known code and fall back to the raw code for
        // an unknown one.
        QCOMPARE(documents, (QStringList{u"Extrait de naissance"_s, u"piece_inconnue"_s}));
        // extrait_naissance is in order and has a stored path, so its toggle is ticked and its
        // file button offers replacement. The unknown piece has neither.
        QCOMPARE(buttons(*view, "documentToggle", u"extrait_naissance"_s).first()->text(),
                 u"✓ Conforme, dossier reçu"_s);
        QCOMPARE(buttons(*view, "documentFile", u"extrait_naissance"_s).first()->text(),
                 u"Fichier joint — remplacer"_s);
        QCOMPARE(buttons(*view, "documentFile", u"piece_inconnue"_s).first()->text(), u"+ Photo ou fichier"_s);

        // "Changer" lists the other categories.
        buttons(*view, "categoryChange").first()->click();
        // The list leaves out the current category: three codes minus sixieme leaves two.
        QCOMPARE(buttons(*view, "categoryChoice").size(), 2);

        // The last document in order: the reload shows the classes.
        desk.server.answer("POST", "/api/v1/educateur/preinscriptions/5/pieces/piece_inconnue", {200, "{}"});
        desk.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, detail("sixieme", true)});
        desk.server.answer(
            "GET", "/api/v1/educateur/preinscriptions/5/classes-disponibles",
            {200, R"({"data": [{"id": "3", "nom": "6ème C", "effectif": 40, "frais_inscription": 30000}]})"});
        buttons(*view, "documentToggle", u"piece_inconnue"_s).first()->click();
        auto classBox = [&view]() -> QWidget* {
            for (QWidget* box : view->findChildren<QWidget*>(u"classBox"_s))
                if (shown(box, view.get()))
                    return box;
            return nullptr;
        };
        QTRY_VERIFY(classBox());
        QCOMPARE(textOf(*view, "categoryBadge"), u"Autorisé pour la caisse"_s);
        auto* choice = classBox()->findChild<QComboBox*>(u"classChoice"_s);
        // Index 0 is a placeholder. The class entry shows headcount over ∞ (the reply has no
        // capacity) and the fee, formatted like other amounts.
        QCOMPARE(choice->itemText(1), u"6ème C — 40/∞ · 30"_s + QChar(0x202F) + u"000 F inscription"_s);
        auto* propose = buttons(*view, "classPropose").first();
        // Propose stays disabled until a real class is selected.
        QVERIFY(!propose->isEnabled());
        choice->setCurrentIndex(1);
        QVERIFY(propose->isEnabled());
        // A 422 refusal's message is shown as the class result.
        desk.server.answer("POST", "/api/v1/educateur/preinscriptions/5/proposer-classe",
                           {422, R"({"message": "La classe 6ème C est complète."})"});
        propose->click();
        QTRY_COMPARE(textOf(*view, "classResult"), u"La classe 6ème C est complète."_s);
    }

    void firstLoadFailureReplacesTheView()
    {
        Desk desk(false);
        auto view = desk.open(u"/educateur/rentree/9"_s);
        // Offline with nothing scripted, the first load fails and the error text appears.
        QTRY_VERIFY(!textOf(*view, "deskFileError").isEmpty());
        // The identity box stays hidden because the error replaced the file's content.
        QVERIFY(!view->findChild<QWidget*>(u"identityBox"_s)->isVisibleTo(view.get()));
    }

    void garbagePhotoShowsNothing()
    {
        QVERIFY(PreinscriptionDesk::decodePhoto("pas une image").isNull());
        // Random bytes decode to a null image, while the valid PNG decodes.
        QVERIFY(!PreinscriptionDesk::decodePhoto(kPng).isNull());
        // A PNG header announcing 100 000 × 100 000 pixels is refused before decoding.
        QByteArray huge = kPng;
        huge.replace(16, 17, QByteArray::fromHex("000186a0000186a00806000000a8520bc8")); // header and its CRC
        QVERIFY(PreinscriptionDesk::decodePhoto(huge).isNull());
    }
};

// Unlike the end-to-end test, this main creates an application that can host widgets.
QTEST_MAIN(DeskViewsTest)
#include "tst_desk_views.moc"
