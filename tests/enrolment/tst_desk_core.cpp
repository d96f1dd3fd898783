/*
 * Checks the pre-enrolment desk logic without any widget: the static PreinscriptionDesk helpers
 * that turn service JSON into rows, labels and paths; NewDeskFile, which loads choices and then
 * creates a file in steps; and DeskFile, which loads one existing file and saves its parts. Both
 * classes talk through an ApiClient to a ScriptedServer held by Client. Each test scripts the
 * answers it needs, then checks which requests left, in what order and with what bodies.
 * NewDeskFile creation posts the file, then its category, then each chosen document, and resumes
 * from the failed step on the next create. DeskFile reloads after each successful save, keeping
 * fields typed since the first load.
 */
#include "support/ScriptedServer.h"

#include "enrolment/PreinscriptionDesk.h"
#include "session/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Image bytes held as base64 that the photo check accepts by their content; they also serve as the
// photo body the server returns.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
// A minimal PDF: accepted as a document file but refused as a photo.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

// Two levels, so levels() is expected to hold two entries after loadChoices.
const std::string kChoices = R"({"data": [{"id": 1, "libelle": "6ème"}, {"id": 2, "libelle": "5ème"}]})";
// Plain strings: an apostrophe inside a raw string confuses the meta-object compiler.
const std::string kCategories =
    "{\"data\": [{\"code\": \"sixieme\", \"libelle\": \"Inscription en 6ème\", \"pieces\": ["
    "{\"code\": \"extrait_naissance\", \"libelle\": \"Extrait de naissance\"},"
    "{\"code\": \"releve_cepe\", \"libelle\": \"Relevé du CEPE\"},"
    "{\"code\": \"fiche_inscription_ligne\", \"libelle\": \"Fiche d'inscription en ligne\"}]},"
    "{\"code\": \"ancien_eleve\", \"libelle\": \"Ancien élève de l'école\", \"pieces\": ["
    "{\"code\": \"dernier_bulletin\", \"libelle\": \"Dernier bulletin\"}]}]}";

// Builds the answer for GET of file 5. QString::arg fills the lowest-numbered remaining marker on
// each call, so the four calls fill %1 to %4 in turn even though %4 comes first in the text. %1 is
// the category, quoted or JSON null; %2 is dossier_conforme; %3 is raw JSON appended inside
// preinscription, so it must begin with a comma; %4 is nom. The unknown codes test how unlisted
// codes are handled.
std::string fileAnswer(const char* category, bool inOrder, const char* extra = "", const char* nom = "Koné")
{
    return QStringLiteral(R"({"data": {"preinscription": {"id": 5, "nom": "%4", "prenom": "Awa", "sexe": "F",
        "statut_eleve": "NAFF", "nationalite": "Ivoirienne", "niveau": {"libelle": "6ème"}, "montant_du": 30000,
        "montant_paye": 10000, "categorie_dossier": %1, "pieces": [{"code_piece": "extrait_naissance",
        "conforme": true, "chemin_stockage": "x.pdf"}] %3},
        "categories": ["sixieme", "ancien_eleve", "code_inconnu"],
        "pieces_requises": ["extrait_naissance", "piece_inconnue"], "dossier_conforme": %2}})")
        .arg(category ? u"\""_s + QString::fromLatin1(category) + u"\""_s : u"null"_s)
        .arg(inOrder ? u"true"_s : u"false"_s)
        .arg(QString::fromLatin1(extra))
        .arg(QString::fromUtf8(nom))
        .toStdString();
}

// Member order matters: the settings file lives in dir, and api is built from settings, server and
// network, which must all exist first. Destruction runs in reverse, so api goes before what it
// uses.
struct Client
{
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    ScriptedServer server;
    QNetworkAccessManager network;
    ApiClient api{settings, server.apiBase(), &network};

    // Writes bytes into the temporary dir and returns the full path, aborting the run if the file
    // cannot be opened or is written short.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("write");
        return file.fileName();
    }
    // Each received request as "METHOD path", in arrival order, for comparing whole request
    // sequences.
    QStringList paths() const
    {
        QStringList list;
        for (const auto& r : server.received())
            list.append(QString::fromStdString(r.method + " " + r.path));
        return list;
    }
};

// The seven fields canCreate needs, all valid; the phone has ten characters, above the
// eight-character minimum the enabling rows probe.
void fillValid(NewDeskFile& form)
{
    form.setField(u"nom"_s, u"Koné"_s);
    form.setField(u"prenom"_s, u"Awa"_s);
    form.setField(u"sexe"_s, u"F"_s);
    form.setField(u"niveau_id"_s, u"1"_s);
    form.setField(u"statut_eleve"_s, u"NAFF"_s);
    form.setField(u"nom_parent"_s, u"Koné Ibrahim"_s);
    form.setField(u"telephone_parent"_s, u"0701020304"_s);
}

} // namespace

class DeskCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows come from data.data, and an id given as number or text becomes text. The name is the
    // first names, then the surname in capitals. detail joins the level label and the status label
    // with " · ", showing an unknown status as its raw code. A row without an id gets an empty
    // link.
    void listRows()
    {
        const auto rows = PreinscriptionDesk::listRows(QJsonDocument::fromJson(R"({"data": {"data": [
            {"id": 3, "prenom": "Awa Mariam", "nom": "Koné", "niveau": {"libelle": "6ème"}, "statut": "en_attente"},
            {"id": "4", "prenom": "Yao", "nom": "Bamba", "statut": "payee"},
            {"id": 6, "prenom": "Ali", "nom": "Touré", "niveau": {"libelle": "3ème"}, "statut": "code_neuf"},
            {"prenom": "Sans", "nom": "id", "niveau": {"libelle": "Tle"}}]}})")
                                                           .object());
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), (PreinscriptionDesk::ListRow{u"3"_s, u"Awa Mariam KONÉ"_s, u"6ème · À vérifier"_s,
                                                          u"/educateur/rentree/3"_s}));
        QCOMPARE(rows.at(1).detail, u"Payée"_s); // no level: no empty part
        QCOMPARE(rows.at(2).detail, u"3ème · code_neuf"_s);
        QCOMPARE(rows.at(3).detail, u"Tle"_s);
        QVERIFY(rows.at(3).link.isEmpty());
        // The list lies under data.data; a list elsewhere, or a text, is no list.
        QVERIFY(PreinscriptionDesk::listRows(QJsonDocument::fromJson(R"({"data": [{"id": 1}]})").object()).isEmpty());
        QVERIFY(PreinscriptionDesk::listRows(QJsonDocument::fromJson(R"({"data": {"data": "x"}})").object()).isEmpty());
    }

    // Known codes map to display labels; an unknown code comes back unchanged.
    void labels()
    {
        QCOMPARE(PreinscriptionDesk::categoryLabel(u"nouvel_eleve_hors_sixieme"_s), u"Nouvel élève, hors 6ème"_s);
        QCOMPARE(PreinscriptionDesk::categoryLabel(u"code_inconnu"_s), u"code_inconnu"_s);
        QCOMPARE(PreinscriptionDesk::documentLabel(u"releve_cepe"_s), u"Relevé du CEPE"_s);
        QCOMPARE(PreinscriptionDesk::documentLabel(u"piece_inconnue"_s), u"piece_inconnue"_s);
        QCOMPARE(PreinscriptionDesk::statusLabel(u"annulee"_s), u"Annulée"_s);
    }

    // Each row changes one field of an otherwise valid form. Phone length is counted after
    // trimming: " 123456 " is eight characters long but six once trimmed, so it fails like seven
    // digits, while "12345678" passes. AFF with no DESPS number still enables creation.
    void enablingRule_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all filled") << u"nom"_s << u"Koné"_s << true;
        QTest::newRow("phone of 7") << u"telephone_parent"_s << u"1234567"_s << false;
        QTest::newRow("8 with spaces around 6") << u"telephone_parent"_s << u" 123456 "_s << false;
        QTest::newRow("spaces around 6, ten long") << u"telephone_parent"_s << u"  123456  "_s << false;
        QTest::newRow("phone of 8") << u"telephone_parent"_s << u"12345678"_s << true;
        QTest::newRow("surname of spaces") << u"nom"_s << u"   "_s << false;
        QTest::newRow("first names empty") << u"prenom"_s << QString() << false;
        QTest::newRow("parent of spaces") << u"nom_parent"_s << u" "_s << false;
        QTest::newRow("no sex") << u"sexe"_s << QString() << false;
        QTest::newRow("no level") << u"niveau_id"_s << QString() << false;
        QTest::newRow("no status") << u"statut_eleve"_s << QString() << false;
        QTest::newRow("AFF without DESPS number") << u"statut_eleve"_s << u"AFF"_s << true;
    }
    // A fresh Client and form per row, so no row sees another row's edits.
    void enablingRule()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        Client client;
        NewDeskFile form(client.api);
        fillValid(form);
        form.setField(field, value);
        QCOMPARE(form.canCreate(), enabled);
    }

    // Every rejected file leaves the form unchanged and sends nothing; the notice names the 10 Mo
    // limit.
    void badFilesSendNothing()
    {
        Client client;
        NewDeskFile form(client.api);
        fillValid(form);
        const QString text = client.write(u"notes.png"_s, "pas une image du tout");
        QVERIFY(!form.setPhoto(text));
        QCOMPARE(form.notice(), u"Fichier illisible ou trop volumineux (10 Mo au plus)."_s);
        QVERIFY(!form.hasPhoto());
        // A PDF is a document, never a photo.
        QVERIFY(!form.setPhoto(client.write(u"scan.pdf"_s, kPdf)));
        QVERIFY(!form.setPhoto(client.dir.filePath(u"absent.png"_s)));
        // The PDF padded with 10 × 1024 × 1024 bytes exceeds the limit by the PDF's own length, so
        // it is refused as a document and its line stays off.
        QVERIFY(!form.chooseDocumentFile(u"releve_cepe"_s,
                                         client.write(u"big.pdf"_s, kPdf + QByteArray(10 * 1024 * 1024, 'x'))));
        QVERIFY(!form.isDocumentOn(u"releve_cepe"_s));
        QVERIFY(form.setPhoto(client.write(u"photo.bin"_s, kPng))); // the content decides, not the name
        // The short wait lets any request that did leave reach the server before checking that the
        // list is empty.
        QTest::qWait(50);
        QVERIFY(client.server.received().isEmpty());
    }

    // Walks a full creation: choices load, the form is filled, a category and documents are
    // chosen, and create() must post the file, its category, then each document in the order first
    // touched.
    void creationStepsInOrder()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/niveaux", {200, kChoices});
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/categories", {200, kCategories});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions", {201, R"({"data": {"id": 41}})"});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/41/categorie", {200, "{}"});
        for (const char* code : {"extrait_naissance", "releve_cepe", "fiche_inscription_ligne"})
            client.server.answer("POST", std::string("/api/v1/educateur/preinscriptions/41/pieces/") + code,
                                 {200, "{}"});
        NewDeskFile form(client.api);
        form.loadChoices();
        // The loading flag is set as soon as loadChoices returns, before either answer arrives.
        QVERIFY(form.isLoadingChoices());
        QTRY_VERIFY(!form.isLoadingChoices());
        QCOMPARE(form.levels().size(), 2);
        QCOMPARE(form.categories().size(), 2);
        fillValid(form);
        form.setField(u"nom"_s, u" Koné "_s); // sent as typed
        form.setPhoto(client.write(u"photo.png"_s, kPng));
        form.setCategory(u"sixieme"_s);
        // First touched: the CEPE (a file, then switched off), the birth certificate (on), the online
        // form (on then off: not sent).
        QVERIFY(form.chooseDocumentFile(u"releve_cepe"_s, client.write(u"cepe.pdf"_s, kPdf)));
        QVERIFY(form.isDocumentOn(u"releve_cepe"_s));
        form.toggleDocument(u"releve_cepe"_s);
        QVERIFY(!form.isDocumentOn(u"releve_cepe"_s));
        form.toggleDocument(u"extrait_naissance"_s);
        form.toggleDocument(u"fiche_inscription_ligne"_s);
        form.toggleDocument(u"fiche_inscription_ligne"_s);
        // The list keeps first-touch order: the CEPE, touched first, comes before the birth
        // certificate even though its switch is off.
        QCOMPARE(form.documentsToSend(), (QStringList{u"releve_cepe"_s, u"extrait_naissance"_s}));

        QSignalSpy created(&form, &NewDeskFile::created);
        form.create();
        QVERIFY(form.isCreating());
        QVERIFY(!form.canCreate());
        // Four steps here: the file, its category and two documents; the counter names the current
        // step.
        QCOMPARE(form.createButtonText(), u"Création… (étape 1/4)"_s);
        form.create(); // a second press while creating sends nothing more
        QTRY_COMPARE(created.size(), 1);
        QCOMPARE(created.first().first().toString(), u"41"_s);
        // mid(2) skips the two choice requests at the start.
        QCOMPARE(client.paths().mid(2),
                 (QStringList{u"POST /api/v1/educateur/preinscriptions"_s,
                              u"POST /api/v1/educateur/preinscriptions/41/categorie"_s,
                              u"POST /api/v1/educateur/preinscriptions/41/pieces/releve_cepe"_s,
                              u"POST /api/v1/educateur/preinscriptions/41/pieces/extrait_naissance"_s}));
        // Requests 0 and 1 are the choice loads, 2 is the creation, 3 the category, and 4 and 5
        // the documents.
        const auto sent = client.server.received();
        const auto& creation = sent.at(2).formFields;
        auto has = [](const std::vector<std::string>& fields, const std::string& field) {
            return std::find(fields.begin(), fields.end(), field) != fields.end();
        };
        QVERIFY(has(creation, "nom= Koné "));
        QVERIFY(has(creation, "canal=desktop"));
        QVERIFY(has(creation, "photo=" + kPng.toStdString()));
        // Status NAFF sends no matricule_desps field at all.
        QVERIFY(!std::any_of(creation.begin(), creation.end(),
                             [](const std::string& f) { return f.starts_with("matricule_desps="); }));
        QCOMPARE(
            QJsonDocument::fromJson(QByteArray::fromStdString(sent.at(3).body)).object().value("categorie").toString(),
            u"sixieme"_s);
        // The file chosen then switched off still goes, as in order.
        QVERIFY(has(sent.at(4).formFields, "conforme=1"));
        QVERIFY(has(sent.at(4).formFields, "fichier=" + kPdf.toStdString()));
        // A document with a file goes as form fields with conforme=1; one without a file goes as a
        // JSON body with conforme true.
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent.at(5).body)).object().value("conforme"),
                 QJsonValue(true));
        QVERIFY(!form.isCreating());
    }

    // The category step fails with 500: the notice shows the service message, the created id 41 is
    // kept, no created signal fires and create is enabled again.
    void creationResumesAfterAFailure()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/niveaux", {200, kChoices});
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/categories", {200, kCategories});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions", {201, R"({"data": {"id": 41}})"});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/41/categorie",
                             {500, R"({"message": "Panne."})"});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/41/pieces/extrait_naissance", {200, "{}"});
        NewDeskFile form(client.api);
        form.loadChoices();
        QTRY_VERIFY(!form.isLoadingChoices());
        fillValid(form);
        form.setCategory(u"sixieme"_s);
        form.toggleDocument(u"extrait_naissance"_s);
        QSignalSpy created(&form, &NewDeskFile::created);
        form.create();
        QTRY_VERIFY(!form.isCreating());
        QCOMPARE(form.notice(), u"Panne."_s);
        QCOMPARE(form.createdId(), u"41"_s);
        QCOMPARE(created.size(), 0);
        QVERIFY(form.canCreate());

        client.server.answer("POST", "/api/v1/educateur/preinscriptions/41/categorie", {200, "{}"});
        // The retry skips the creation POST: only the category and the one document remain, hence
        // step 1/2.
        form.create();
        QCOMPARE(form.createButtonText(), u"Création… (étape 1/2)"_s);
        QTRY_COMPARE(created.size(), 1);
        QCOMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions").size(), 1); // one file only
        QCOMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/41/categorie").size(), 2);
        QCOMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/41/pieces/extrait_naissance").size(), 1);
    }

    // A 201 whose data has no id is treated as a failure with its own notice.
    void creationWithoutIdFails()
    {
        Client client;
        client.server.answer("POST", "/api/v1/educateur/preinscriptions", {201, R"({"data": {}})"});
        NewDeskFile form(client.api);
        fillValid(form);
        form.create();
        QTRY_VERIFY(!form.isCreating());
        QCOMPARE(form.notice(), u"Dossier non créé."_s);
    }

    // One choice list failing sets the notice from its message, while the other list still loads
    // its two levels.
    void choicesFailure()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/niveaux", {200, kChoices});
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/categories",
                             {403, R"({"message": "Accès refusé."})"});
        NewDeskFile form(client.api);
        form.loadChoices();
        QTRY_VERIFY(!form.isLoadingChoices());
        QCOMPARE(form.notice(), u"Accès refusé."_s);
        QCOMPARE(form.levels().size(), 2);
    }

    // With no category the file asks for no classes, so only the file GET leaves. The amount line
    // shows due, then paid, with narrow spaces between thousands: 30000 and 10000. Category codes
    // are kept as sent, unknown ones included.
    void fileWithoutCategoryAsksNoClasses()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer(nullptr, false)});
        DeskFile file(client.api, u"5"_s, [] { return u"t0k3n"_s; });
        file.load();
        QTRY_VERIFY(file.hasData());
        QVERIFY(file.category().isEmpty());
        QCOMPARE(file.heading(), u"Awa KONÉ"_s);
        QCOMPARE(file.amountLine(), u"30"_s + QChar(0x202F) + u"000 F (payé : 10"_s + QChar(0x202F) + u"000 F)"_s);
        QCOMPARE(file.categoryCodes(), (QStringList{u"sixieme"_s, u"ancien_eleve"_s, u"code_inconnu"_s}));
        QCOMPARE(client.paths(), QStringList{u"GET /api/v1/educateur/preinscriptions/5"_s});
    }

    // An in-order file with a category asks for classes. Entries without an id are dropped, so
    // three give two. A label reads name — effectif/capacite · fees, where a missing effectif is
    // 0, a missing capacite is ∞ and non-numeric fees are 0 F.
    void fileInOrderAsksClasses()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer("sixieme", true)});
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5/classes-disponibles",
                             {200, R"({"data": [{"id": 1, "nom": "6ème A", "effectif": 12, "capacite": 40,
                                       "frais_inscription": 30000},
                                      {"id": "c-2", "nom": "6ème B", "frais_inscription": "abc"},
                                      {"nom": "sans id"}]})"});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/5/proposer-classe", {200, "{}"});
        DeskFile file(client.api, u"5"_s, {});
        file.load();
        QTRY_VERIFY(file.hasData() && !file.isLoading());
        QCOMPARE(file.classes().size(), 2);
        QCOMPARE(file.classes().at(0).label, u"6ème A — 12/40 · 30"_s + QChar(0x202F) + u"000 F inscription"_s);
        QCOMPARE(file.classes().at(1).label, u"6ème B — 0/∞ · 0 F inscription"_s);
        QVERIFY(file.documentInOrder(u"extrait_naissance"_s));
        QVERIFY(file.documentHasFile(u"extrait_naissance"_s));
        QVERIFY(!file.documentInOrder(u"piece_inconnue"_s));

        // The class id goes back as it came in the list, a number here, and a success triggers a
        // reload of the file.
        file.proposeClass(file.classes().at(0).id);
        QTRY_COMPARE(file.classResult(), u"Classe proposée. Autorisation d'inscription prête."_s);
        const auto proposal = client.server.receivedFor("/api/v1/educateur/preinscriptions/5/proposer-classe");
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(proposal.first().body)).object().value("classe_id"),
                 QJsonValue(1));
        // Every success reloads.
        QTRY_COMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/5").size(), 2);
        // classIdValue turns a numeric string into a number and leaves any other string or number
        // as it is.
        QCOMPARE(DeskFile::classIdValue(QJsonValue(u"12"_s)), QJsonValue(12));
        QCOMPARE(DeskFile::classIdValue(QJsonValue(u"c-2"_s)), QJsonValue(u"c-2"_s));
        QCOMPARE(DeskFile::classIdValue(QJsonValue(7)), QJsonValue(7));
    }

    // A category without dossier_conforme true asks for no classes; the wait gives a stray request
    // time to show.
    void categoryNotInOrderAsksNoClasses()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer("sixieme", false)});
        DeskFile file(client.api, u"5"_s, {});
        file.load();
        QTRY_VERIFY(file.hasData());
        QTest::qWait(50);
        QVERIFY(file.classes().isEmpty());
        QCOMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/5/classes-disponibles").size(), 0);
    }

    // firstLoaded fires on the first successful load only. After a save the file reloads: data
    // such as the heading follow the service, while fields typed since the first load stay.
    void reloadKeepsTypedFields()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer("sixieme", false)});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/5/identite", {200, "{}"});
        DeskFile file(client.api, u"5"_s, {});
        QSignalSpy first(&file, &DeskFile::firstLoaded);
        file.load();
        QTRY_COMPARE(first.size(), 1);
        QCOMPARE(file.field(u"nationalite"_s), u"Ivoirienne"_s);
        file.setField(u"nationalite"_s, u"Burkinabè"_s);
        file.setField(u"adresse_eleve"_s, u"Cocody"_s);
        file.setField(u"date_naissance"_s, QString());
        // The service now has another name: the typed fields stay as they are.
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5",
                             {200, fileAnswer("sixieme", false, "", "Traoré")});
        // Saves identity, then reloads; the second answer carries a different surname.
        file.saveIdentity();
        QVERIFY(file.isSavingIdentity());
        QTRY_COMPARE(file.identityResult(), u"Identité mise à jour."_s);
        QTRY_COMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/5").size(), 2);
        QTRY_VERIFY(!file.isLoading());
        QCOMPARE(first.size(), 1);
        QCOMPARE(file.field(u"nationalite"_s), u"Burkinabè"_s);
        QCOMPARE(file.field(u"adresse_eleve"_s), u"Cocody"_s);
        const QJsonObject sent =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(
                    client.server.receivedFor("/api/v1/educateur/preinscriptions/5/identite").first().body))
                .object();
        QVERIFY(!sent.contains("date_naissance")); // empty optional fields are left out
        QVERIFY(sent.contains("nom_parent"));
        // redoublant was never set, and it goes as false.
        QCOMPARE(sent.value("redoublant"), QJsonValue(false));

        // A failed reload keeps what is shown.
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {500, R"({"message": "Panne."})"});
        // The reload after this save fails with 500, yet the data from the previous load stays
        // shown and no load error is set.
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/5/completer", {200, "{}"});
        file.saveCompletion();
        QTRY_COMPARE(file.completionResult(), u"Informations complétées."_s);
        QTRY_COMPARE(client.server.receivedFor("/api/v1/educateur/preinscriptions/5").size(), 3);
        QTRY_VERIFY(!file.isLoading());
        QVERIFY(file.hasData());
        QVERIFY(file.loadError().isEmpty());
        // The heading still shows the surname from the second answer, since the failed third load
        // changed nothing.
        QCOMPARE(file.heading(), u"Awa TRAORÉ"_s);
        const QJsonObject completion =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(
                    client.server.receivedFor("/api/v1/educateur/preinscriptions/5/completer").first().body))
                .object();
        QCOMPARE(completion.value("email_parent"), QJsonValue(u""_s)); // empty texts sent as empty
        // The completion body holds nine keys, unlike the identity body, which omits empty
        // optional ones.
        QCOMPARE(completion.size(), 9);
    }

    // The file's extrait_naissance is conforme, so toggling it sends conforme false; the 422
    // message lands on that document's line once its busy flag clears.
    void documentFailuresShowOnTheirLine()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer("sixieme", false)});
        client.server.answer("POST", "/api/v1/educateur/preinscriptions/5/pieces/extrait_naissance",
                             {422, R"({"message": "Le fichier doit être une image ou un PDF de 10 Mo au plus."})"});
        DeskFile file(client.api, u"5"_s, {});
        file.load();
        QTRY_VERIFY(file.hasData());
        file.toggleDocument(u"extrait_naissance"_s);
        QTRY_VERIFY(!file.isDocumentBusy(u"extrait_naissance"_s));
        QCOMPARE(file.documentError(u"extrait_naissance"_s),
                 u"Le fichier doit être une image ou un PDF de 10 Mo au plus."_s);
        // The toggle sends the opposite of what the document holds.
        QCOMPARE(
            QJsonDocument::fromJson(QByteArray::fromStdString(client.server.last().body)).object().value("conforme"),
            QJsonValue(false));
        // A file that cannot be sent: its line says so, and nothing leaves.
        const qsizetype before = client.server.received().size();
        // A text file is refused locally for this document, with the error on its line.
        file.sendDocumentFile(u"piece_inconnue"_s, client.write(u"x.txt"_s, "texte"));
        QCOMPARE(file.documentError(u"piece_inconnue"_s), u"Fichier illisible ou trop volumineux (10 Mo au plus)."_s);
        QTest::qWait(50);
        QCOMPARE(client.server.received().size(), before);
    }

    // A 404 on the first load leaves no data and shows the service's message as the load error.
    void firstLoadFailure()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5",
                             {404, R"({"message": "Dossier introuvable."})"});
        DeskFile file(client.api, u"5"_s, {});
        file.load();
        QTRY_VERIFY(!file.isLoading());
        QVERIFY(!file.hasData());
        QCOMPARE(file.loadError(), u"Dossier introuvable."_s);
    }

    // photo_chemin in the file makes DeskFile fetch the photo with the token provider's value in a
    // Bearer header, without the device header and without asking for JSON.
    void photoWithOnlyAuthorization()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5",
                             {200, fileAnswer(nullptr, false, R"(, "photo_chemin": "p/5.png")")});
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5/photo",
                             {200, kPng.toStdString(), "image/png"});
        DeskFile file(client.api, u"5"_s, [] { return u"t0k3n"_s; });
        file.load();
        QTRY_COMPARE(file.photoBytes(), kPng);
        const auto photo = client.server.receivedFor("/api/v1/educateur/preinscriptions/5/photo");
        QCOMPARE(photo.size(), 1);
        QCOMPARE(photo.first().header("Authorization"), QByteArray("Bearer t0k3n"));
        QVERIFY(!photo.first().hasHeader("X-Device-ID"));
        QVERIFY(photo.first().header("Accept") != QByteArray("application/json"));
        // The photo gone from the file: the image is released.
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer(nullptr, false)});
        // Reloading a file with no photo_chemin clears the stored bytes.
        file.load();
        QTRY_VERIFY(file.photoBytes().isEmpty());
    }

    // The file is deleted while its load is out; the test waits for the request, then lets the
    // answer arrive with no object to receive it.
    void lateAnswerAfterLeavingIsDropped()
    {
        Client client;
        client.server.answer("GET", "/api/v1/educateur/preinscriptions/5", {200, fileAnswer("sixieme", true)});
        auto* file = new DeskFile(client.api, u"5"_s, {});
        file->load();
        delete file; // the view was left before the answer
        QTRY_COMPARE(client.server.received().size(), 1);
        QTest::qWait(100); // nothing touches the gone object
    }

    // An id containing slashes is percent-encoded into a single path segment, so it stays inside
    // the file's path; pathSegment encodes / and ? the same way.
    void idsAreOneSegment()
    {
        Client client;
        DeskFile file(client.api, u"1/../../me"_s, {});
        file.load();
        QTRY_COMPARE(client.server.received().size(), 1);
        QCOMPARE(client.server.received().first().target,
                 std::string("/api/v1/educateur/preinscriptions/1%2F..%2F..%2Fme"));
        QCOMPARE(PreinscriptionDesk::servicePath(u"5"_s, u"/pieces/"_s + ApiClient::pathSegment(u"a/b?c"_s)),
                 u"/educateur/preinscriptions/5/pieces/a%2Fb%3Fc"_s);
    }
};

// GUI-less main, since these classes need no widgets.
QTEST_GUILESS_MAIN(DeskCoreTest)
#include "tst_desk_core.moc"
