/*
 * Drives the enrolment desk end to end against a service process started locally. The first test
 * builds a file through NewDeskFile with one injected server failure, then reopens it as a
 * DeskFile to complete its documents and propose a class, reading the stored record back through
 * admin endpoints after each step. The second test sends raw requests to check role access, the
 * photo endpoint and the creation rules. Both tests share one ServiceProcess, which initTestCase
 * must start first. The first test also relies on the service's seeded files, since it predicts
 * the next id from the existing ones.
 */
#include "support/ServiceProcess.h"

#include "enrolment/PreinscriptionDesk.h"
#include "session/SettingsStore.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The desk against the stand-in: a file made at the desk (category, a toggle, a PDF) through a
// forced failure and a retry, the last document completed, the class proposed.
class DeskEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test uses the shared service. If it fails to start, its captured output becomes the
    // failure message so the cause is visible.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void educatorMakesAFileAndProposesAClass()
    {
        // The temporary directory holds both the settings file and the PDF written below, and is
        // removed when the test ends.
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        QNetworkAccessManager network;
        // login is given this client's deviceId, and the token it returns is stored under
        // ApiClient::tokenKey() in the same settings store the client was built with.
        ApiClient api(settings, m_service.baseUrl(), &network);
        const QString token = m_service.login(u"educateur@demo.korvane.ci"_s, api.deviceId());
        QVERIFY(!token.isEmpty());
        settings.setValue(ApiClient::tokenKey(), token);

        // The id the service assigns next is predicted as one more than the highest existing id.
        // The fault must target that exact path before the file exists. For example, if the
        // highest seeded id is 40, next becomes 41, which passes the check that it exceeds 40.
        const QJsonObject before = m_service.send("GET", u"/__admin/preinscriptions"_s).object();
        qint64 next = 0;
        for (const QJsonValue& file : before.value("preinscriptions").toArray())
            next = std::max<qint64>(next, file.toObject().value("id").toInteger());
        ++next;
        QVERIFY(next > 40);
        // A single 500 (times 1) is armed on the category step of the file not yet created. The
        // first create() therefore makes the file but stops at its category, and the retry must
        // get through.
        QVERIFY(m_service.addFault({{"path", u"/api/v1/educateur/preinscriptions/%1/categorie"_s.arg(next)},
                                    {"method", "POST"},
                                    {"status", 500},
                                    {"body", QJsonObject{{"message", "Panne simulée."}}},
                                    {"times", 1}}));

        NewDeskFile form(api);
        form.loadChoices();
        // loadChoices is asynchronous, so levels and categories are read only once the loading
        // flag drops, with 15 s allowed for the real service.
        QTRY_VERIFY_WITH_TIMEOUT(!form.isLoadingChoices(), 15000);
        QVERIFY2(form.notice().isEmpty(), qPrintable(form.notice()));
        QCOMPARE(form.levels().size(), 7);
        QCOMPARE(form.categories().size(), 3);
        form.setField(u"nom"_s, u"Zadi"_s);
        form.setField(u"prenom"_s, u"Grâce"_s);
        form.setField(u"sexe"_s, u"F"_s);
        // The level is taken from the first loaded level, so this must come after loadChoices has
        // finished.
        form.setField(u"niveau_id"_s, form.levels().first().value);
        form.setField(u"statut_eleve"_s, u"NAFF"_s);
        form.setField(u"nom_parent"_s, u"Zadi Paul"_s);
        form.setField(u"telephone_parent"_s, u"07 08 09 10 11"_s);
        form.setCategory(u"sixieme"_s);
        QFile pdf(dir.filePath("cepe.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        // The size of these bytes is later compared with the size the service stores for the
        // piece.
        pdf.write("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
        pdf.close();
        // The attached document is set before the toggled one, and the stored pieces are expected
        // in that same order.
        QVERIFY(form.chooseDocumentFile(u"releve_cepe"_s, pdf.fileName()));
        form.toggleDocument(u"extrait_naissance"_s);

        QSignalSpy created(&form, &NewDeskFile::created);
        form.create();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isCreating(), 15000);
        // After the injected failure, the service's message is shown as the notice, yet createdId
        // already holds the new id. The file exists, and the retry must resume on it rather than
        // create another.
        QCOMPARE(form.notice(), u"Panne simulée."_s);
        QCOMPARE(form.createdId(), QString::number(next));
        // The second create() meets no fault and completes the remaining steps. It emits created
        // once, carrying the same id.
        form.create();
        QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 15000);
        QCOMPARE(created.first().first().toString(), QString::number(next));

        // One file for the family, with its documents in the order received.
        int mine = 0;
        // Counting files by family name proves the retry reused the file: a duplicate would make
        // the count 2.
        for (const QJsonValue& file :
             m_service.send("GET", u"/__admin/preinscriptions"_s).object().value("preinscriptions").toArray())
            mine += file.toObject().value("nom").toString() == u"Zadi"_s ? 1 : 0;
        QCOMPARE(mine, 1);
        QJsonObject stored = m_service.send("GET", u"/__admin/preinscriptions/%1"_s.arg(next)).object();
        QCOMPARE(stored.value("categorie_dossier").toString(), u"sixieme"_s);
        QCOMPARE(stored.value("canal").toString(), u"desktop"_s);
        const QJsonArray pieces = stored.value("pieces").toArray();
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces.at(0).toObject().value("code_piece").toString(), u"releve_cepe"_s);
        QCOMPARE(pieces.at(0).toObject().value("type").toString(), u"application/pdf"_s);
        // The stored size of the attached PDF equals the bytes written. The toggled document has a
        // null type because no file was sent for it.
        QCOMPARE(pieces.at(0).toObject().value("taille").toInt(), int(pdf.size()));
        QCOMPARE(pieces.at(1).toObject().value("code_piece").toString(), u"extrait_naissance"_s);
        QVERIFY(pieces.at(1).toObject().value("type").isNull());
        // The file is still not in order here, because one required document is not yet marked.
        QCOMPARE(stored.value("dossier_conforme").toBool(), false);

        // The file: not in order (the online form missing), so no classes asked.
        DeskFile file(api, QString::number(next), [&settings] { return settings.text(ApiClient::tokenKey()); });
        file.load();
        QTRY_VERIFY_WITH_TIMEOUT(file.hasData() && !file.isLoading(), 15000);
        QVERIFY(!file.inOrder());
        QVERIFY(file.classes().isEmpty());
        // The required documents come in the order the service lists them, not in the order they
        // were sent.
        QCOMPARE(file.requiredDocuments(),
                 (QStringList{u"extrait_naissance"_s, u"releve_cepe"_s, u"fiche_inscription_ligne"_s}));
        QVERIFY(file.documentHasFile(u"releve_cepe"_s));

        // Completing the last document shows the classes.
        file.toggleDocument(u"fiche_inscription_ligne"_s);
        QTRY_VERIFY_WITH_TIMEOUT(file.inOrder() && !file.isLoading(), 15000);
        QVERIFY(!file.classes().isEmpty());
        // As in the view test, a class whose reply has no capacity shows its headcount over ∞.
        QVERIFY(file.classes().first().label.contains(u"/∞ · "_s));
        file.proposeClass(file.classes().first().id);
        QTRY_COMPARE_WITH_TIMEOUT(file.classResult(), u"Classe proposée. Autorisation d'inscription prête."_s, 15000);
        stored = m_service.send("GET", u"/__admin/preinscriptions/%1"_s.arg(next)).object();
        // The service returns the proposed class id as a JSON string, so both sides are compared
        // as text.
        QCOMPARE(stored.value("classe_proposee_id").toString(), file.classes().first().id.toVariant().toString());

        // Refusals come back in French and change nothing.
        file.setCategory(u"code_inconnu"_s);
        QTRY_COMPARE_WITH_TIMEOUT(file.categoryError(), u"Catégorie de dossier inconnue : « code_inconnu »."_s, 15000);
        file.toggleDocument(u"livret_scolaire"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!file.documentError(u"livret_scolaire"_s).isEmpty(), 15000);
        QCOMPARE(file.documentError(u"livret_scolaire"_s),
                 u"La pièce « livret_scolaire » n'est pas demandée pour la catégorie de ce dossier."_s);

        // An id that tries to climb out of its segment reaches no other endpoint.
        DeskFile climbing(api, u"1/../../me"_s, {});
        climbing.load();
        QTRY_VERIFY_WITH_TIMEOUT(!climbing.isLoading(), 15000);
        QVERIFY(!climbing.hasData());
        QVERIFY(!climbing.loadError().isEmpty());
    }

    // These checks bypass the desk classes and send raw requests with bearer tokens, testing the
    // service's rules directly.
    void deskIsForSchoolLifeAndDirection()
    {
        const QString token = m_service.login(u"comptable@demo.korvane.ci"_s);
        const ServiceReply refused = m_service.send("GET", u"/api/v1/educateur/preinscriptions"_s, {},
                                                    {{"Authorization", "Bearer " + token.toUtf8()}});
        // An accountant's token is refused with 403, while a director's is accepted. The list is
        // nested under data.data.
        QCOMPARE(refused.status, 403);
        const QString director = m_service.login(u"directeur@demo.korvane.ci"_s);
        const ServiceReply list = m_service.send("GET", u"/api/v1/educateur/preinscriptions"_s, {},
                                                 {{"Authorization", "Bearer " + director.toUtf8()}});
        QCOMPARE(list.status, 200);
        const QJsonArray files = list.object().value("data").toObject().value("data").toArray();
        QVERIFY(files.size() >= 40);
        // File 1 is in order for the tour.
        const ServiceReply one = m_service.send("GET", u"/api/v1/educateur/preinscriptions/1"_s, {},
                                                {{"Authorization", "Bearer " + director.toUtf8()}});
        // The seeded file 1 is expected to be in order already.
        QCOMPARE(one.object().value("data").toObject().value("dossier_conforme").toBool(), true);
        // The photo needs no device.
        const ServiceReply photo = m_service.send("GET", u"/api/v1/educateur/preinscriptions/1/photo"_s, {},
                                                  {{"Authorization", "Bearer " + director.toUtf8()}});
        QCOMPARE(photo.status, 200);
        // Only the PNG signature at the start of the body is checked, not a full decode.
        QVERIFY(photo.body.startsWith("\x89PNG"));
        // Creation rules.
        const ServiceReply badLevel =
            m_service.send("POST", u"/api/v1/educateur/preinscriptions"_s,
                           R"({"niveau_id": 99, "nom": "A", "prenom": "B", "sexe": "M", "statut_eleve": "NAFF",
                               "nom_parent": "C", "telephone_parent": "0701020304"})",
                           {{"Authorization", "Bearer " + director.toUtf8()}, {"Content-Type", "application/json"}});
        // Level 99 does not exist, and the 422 message quotes the rejected id.
        QCOMPARE(badLevel.status, 422);
        QCOMPARE(badLevel.object().value("message").toString(), u"Niveau inconnu : « 99 »."_s);
        // Status AFF with no DESPS number is refused, even though every other field is valid.
        const ServiceReply noDesps =
            m_service.send("POST", u"/api/v1/educateur/preinscriptions"_s,
                           R"({"niveau_id": 1, "nom": "A", "prenom": "B", "sexe": "M", "statut_eleve": "AFF",
                               "nom_parent": "C", "telephone_parent": "0701020304"})",
                           {{"Authorization", "Bearer " + director.toUtf8()}, {"Content-Type", "application/json"}});
        QCOMPARE(noDesps.status, 422);
        const ServiceReply shortPhone =
            m_service.send("POST", u"/api/v1/educateur/preinscriptions"_s,
                           R"({"niveau_id": 1, "nom": "A", "prenom": "B", "sexe": "M", "statut_eleve": "NAFF",
                               "nom_parent": "C", "telephone_parent": "0701 02"})",
                           {{"Authorization", "Bearer " + director.toUtf8()}, {"Content-Type", "application/json"}});
        // The parent phone here has only six digits once the space is dropped.
        QCOMPARE(shortPhone.status, 422);
    }

private:
    // One service process serves the whole class, so data left by the first test is still visible
    // to the second.
    ServiceProcess m_service;
};

// The GUI-less main is enough because this test creates no widgets.
QTEST_GUILESS_MAIN(DeskEndToEndTest)
#include "tst_desk_e2e.moc"
