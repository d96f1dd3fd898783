/*
 * Tests the registration wizard model, the student list, the student file actions and class labels
 * against a real database opened by SyncHarness, without any window. RegistrationModel works in
 * steps: saveIdentity, then saveClassAndContact, each merging into the WizardDraft kept in
 * RunStore. save() then writes the pupil row and its CREATE_STUDENT outbox entry as one unit and
 * clears the draft. StudentFileModel takes payments and contact changes for the selected pupil,
 * numbering receipts from the book in sync_metadata, and PaymentDeskModel draws from that same
 * book. RunStore is cleared before and after each slot so that drafts never cross slots.
 */
#include "support/SyncHarness.h"

#include "cash/PaymentDeskModel.h"
#include "enrolment/Registration.h"
#include "enrolment/StudentFiles.h"
#include "enrolment/WizardDraft.h"
#include "session/SettingsStore.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Base URL given to every harness here; no slot expects an answer from it, and the 360 load ends
// Failed in paymentsShareTheBook.
const QString kNowhere = u"http://127.0.0.1:9/api/v1"_s;

// Parses JSON text into an object; malformed or non-object text gives an empty object, which then
// fails the comparison it feeds.
QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Three classes inserted out of name order, "6e B" before "6e A", so that loadClasses has to sort
// them by name; "c9" is absent, and the unknown-class cases rely on that.
void seedClasses(SyncHarness& h)
{
    h.exec(u"INSERT INTO classes (id, name, school_year) VALUES ('c2', '6e B', '2026-2027'), "
           "('c1', '6e A', '2026-2027'), ('c3', 'CM2', '2026-2027')"_s);
}

// Seeds the receipt book: current is the next number handed out and end is the book's upper bound,
// with a signature row; INSERT OR REPLACE lets the keys be set again without a clash.
void seedBook(SyncHarness& h, qint64 current, qint64 end)
{
    h.exec(u"INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ('receipt_current', $1), ('receipt_end', $2), "
           "('receipt_signature', 'sig-1')"_s,
           {QString::number(current), QString::number(end)});
}
} // namespace

// The registration wizard's rules and local save, and the student files' list and actions, on a
// real offline.db without a window.
class RegistrationCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RunStore::instance().clear(); }
    void cleanup() { RunStore::instance().clear(); }

    // Each row runs the identity step and then the class-and-contact step, and checks one draft
    // member; an empty expected value means the member must be absent, not an empty string.
    void draftFields_data()
    {
        QTest::addColumn<QString>("statut");
        QTest::addColumn<QString>("desps");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("expected"); // empty: absent from the draft
        QTest::newRow("surname trimmed, in capitals") << u"NAFF"_s << QString() << u"last_name"_s << u"KONÉ"_s;
        QTest::newRow("first names keep their case") << u"NAFF"_s << QString() << u"first_name"_s << u"awa Marie"_s;
        QTest::newRow("no date: absent") << u"NAFF"_s << QString() << u"date_naissance"_s << QString();
        // DESPS is trimmed but keeps its case, unlike the surname.
        QTest::newRow("DESPS keeps its case") << u"AFF"_s << u" ab12c "_s << u"matricule_desps"_s << u"ab12c"_s;
        // For a NAFF pupil the DESPS number is left out of the draft even when one was typed.
        QTest::newRow("DESPS dropped for a NAFF pupil") << u"NAFF"_s << u"AB12"_s << u"matricule_desps"_s << QString();
        QTest::newRow("empty phone: absent") << u"NAFF"_s << QString() << u"telephone_parent"_s << QString();
        // A status that is not recognised is stored as NAFF.
        QTest::newRow("unknown status reads NAFF") << u"XYZ"_s << QString() << u"statut_eleve"_s << u"NAFF"_s;
    }
    void draftFields()
    {
        QFETCH(QString, statut);
        QFETCH(QString, desps);
        QFETCH(QString, member);
        QFETCH(QString, expected);
        // A fresh harness for each row; the draft itself lives in RunStore, which init() clears.
        SyncHarness h(kNowhere, false);
        RegistrationModel model(h.db(), h.sync());
        // An earlier pass left a phone and a date: going through again without them removes them.
        WizardDraft(Registration::draftKey()).merge({{u"telephone_parent"_s, u"0701"_s}, {u"date_naissance"_s, u"2014-01-01"_s}});
        // Padded names check trimming, and an invalid QDate means no birth date, which must remove
        // the date merged above.
        QVERIFY(model.saveIdentity(u"  awa Marie "_s, u" koné "_s, QDate(), statut).accepted);
        // No class and a blank phone: the phone is removed from the draft rather than kept as
        // spaces.
        QVERIFY(model.saveClassAndContact({}, u"   "_s, desps).accepted);
        // value() on a missing key gives an undefined QJsonValue, which is how absence is told
        // apart from an empty string.
        const QJsonValue value = model.draft().value(member);
        if (expected.isEmpty())
            QVERIFY2(value.isUndefined(), qPrintable(member));
        else
            QCOMPARE(value.toString(), expected);
    }

    // A refused step leaves the draft as it was: the missing first name writes nothing, and the
    // missing DESPS adds no class_id.
    void stepChecks()
    {
        SyncHarness h(kNowhere, false);
        RegistrationModel model(h.db(), h.sync());
        // The model's identity check covers the names only, since saveIdentity is accepted
        // elsewhere with QDate(); a blank first name gives the names error.
        const auto missing = model.saveIdentity(u" "_s, u"Koné"_s, QDate(), u"NAFF"_s);
        QCOMPARE(missing.error, u"Nom et prénom sont obligatoires."_s);
        QVERIFY(model.draft().isEmpty());
        // currentDraftHasNames reads the stored draft directly rather than asking the model.
        QVERIFY(!Registration::currentDraftHasNames());
        QVERIFY(model.saveIdentity(u"Awa"_s, u"Koné"_s, QDate(2014, 3, 2), u"AFF"_s).accepted);
        QVERIFY(Registration::currentDraftHasNames());
        // The AFF status from step 1 makes the DESPS number mandatory at step 2, and spaces alone
        // count as empty.
        const auto noDesps = model.saveClassAndContact({}, {}, u"  "_s);
        QCOMPARE(noDesps.error, u"Matricule DESPS obligatoire pour un élève affecté."_s);
        QVERIFY(!model.draft().contains(u"class_id"_s));
    }

    // Classes load sorted by label, and the summary lists the draft as label and value pairs in a
    // fixed order, with the class shown by its label.
    void classesByNameAndSummary()
    {
        SyncHarness h(kNowhere, false);
        seedClasses(h);
        RegistrationModel model(h.db(), h.sync());
        model.loadClasses();
        // All three seeded classes load, and "6e A" comes first although it was inserted second.
        QCOMPARE(model.classes().size(), 3);
        QCOMPARE(model.classes().first().label, u"6e A"_s);
        QVERIFY(model.saveIdentity(u"Awa"_s, u"koné"_s, QDate(2014, 3, 2), u"AFF"_s).accepted);
        QVERIFY(model.saveClassAndContact(u"c1"_s, u" 0708091011 "_s, u"Ab12"_s).accepted);
        // Surname in capitals before the first name, the birth date in ISO form, the class by
        // label, the phone trimmed, and DESPS as typed.
        const QList<std::pair<QString, QString>> expected{{u"Nom :"_s, u"KONÉ Awa"_s},
                                                          {u"Naissance :"_s, u"2014-03-02"_s},
                                                          {u"Statut :"_s, u"AFF"_s},
                                                          {u"Classe :"_s, u"6e A"_s},
                                                          {u"Téléphone parent :"_s, u"0708091011"_s},
                                                          {u"DESPS :"_s, u"Ab12"_s}};
        QCOMPARE(model.summary(), expected);
        // A class id missing from the table reads "Classe #" followed by the id, and an empty id
        // reads as pre-registered without a class.
        QCOMPARE(Registration::classText(h.db(), u"c9"_s), u"Classe #c9"_s);
        QCOMPARE(Registration::classText(h.db(), QString()), u"Pré-inscrit (sans classe)"_s);
    }

    // The pupil row and one CREATE_STUDENT entry carrying only the draft's fields; the draft gone,
    // the summary kept, a second click making nothing.
    void saveWritesPupilAndEntryOnce()
    {
        SyncHarness h(kNowhere, false);
        seedClasses(h);
        RegistrationModel model(h.db(), h.sync());
        QVERIFY(model.saveIdentity(u"Awa"_s, u"koné"_s, QDate(), u"NAFF"_s).accepted);
        QVERIFY(model.saveClassAndContact({}, u"0708091011"_s, {}).accepted);
        // save() inserts the pupil under an id it generates, with revision 0 and is_local_only 1,
        // plus one PENDING outbox entry keyed by that id.
        const RegistrationSaveOutcome saved = model.save();
        QVERIFY(saved.saved);
        QCOMPARE(saved.message, u"Élève KONÉ Awa enregistré en local. Synchronisation à la reconnexion."_s);
        // class_id is NULL because no class was chosen; COALESCE makes it visible, since a NULL
        // would turn the whole concatenation into NULL.
        QCOMPARE(h.texts(u"SELECT id || '|' || first_name || '|' || last_name || '|' || COALESCE(class_id, 'null') || "
                         "'|' || revision_id || '|' || is_local_only FROM students"_s),
                 QStringList{saved.pupilId + u"|Awa|KONÉ|null|0|1"_s});
        QCOMPARE(h.texts(u"SELECT entity_type || '/' || action || '/' || entity_id || '/' || status FROM offline_mutations"_s),
                 QStringList{u"student/CREATE_STUDENT/"_s + saved.pupilId + u"/PENDING"_s});
        // The payload carries only the four fields the draft holds, with no class, date or DESPS
        // key.
        const QJsonObject payload = json(h.scalar(u"SELECT payload FROM offline_mutations"_s).toString());
        QCOMPARE(payload, (QJsonObject{{u"first_name"_s, u"Awa"_s}, {u"last_name"_s, u"KONÉ"_s},
                                       {u"statut_eleve"_s, u"NAFF"_s}, {u"telephone_parent"_s, u"0708091011"_s}}));
        // After a successful save the draft key is gone from RunStore.
        QVERIFY(!RunStore::instance().value(Registration::draftKey()));
        // The summary survives the save. With no birth date the Naissance row is left out, so
        // index 2 is the class row: Nom, Statut, Classe.
        QCOMPARE(model.summary().at(2), (std::pair{u"Classe :"_s, u"Pré-inscrit (sans classe)"_s}));
        QVERIFY(model.isSaved());

        // Once saved, a second save is refused and adds neither a pupil nor an outbox entry.
        const RegistrationSaveOutcome again = model.save();
        QVERIFY(!again.saved);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM students"_s).toInt(), 1);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 1);
    }

    // The outbox fails while the pupil is written: the pupil insert must not stay, and the draft
    // must be kept.
    void failingOutboxLeavesNoPupil()
    {
        SyncHarness h(kNowhere, false);
        // The trigger aborts every insert into the outbox, which makes the second write of save()
        // fail.
        h.exec(u"CREATE TRIGGER refuse_outbox BEFORE INSERT ON offline_mutations "
               "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"_s);
        RegistrationModel model(h.db(), h.sync());
        QVERIFY(model.saveIdentity(u"Awa"_s, u"Koné"_s, QDate(), u"NAFF"_s).accepted);
        QVERIFY(model.saveClassAndContact({}, {}, {}).accepted);
        const RegistrationSaveOutcome failed = model.save();
        QVERIFY(!failed.saved);
        QCOMPARE(failed.message, u"Erreur lors de l'enregistrement local."_s);
        // No pupil row is left behind by the failed save.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM students"_s).toInt(), 0);
        QVERIFY(Registration::currentDraftHasNames());
        // The draft stayed: once the disk is back the same save goes through.
        h.exec(u"DROP TRIGGER refuse_outbox"_s);
        // Same model and unchanged draft: once the trigger is dropped, the save succeeds.
        QVERIFY(model.save().saved);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM students"_s).toInt(), 1);
    }

    // Step 3 is reachable by its address: an assigned pupil without a DESPS number is refused there too.
    void saveRechecksDesps()
    {
        SyncHarness h(kNowhere, false);
        WizardDraft(Registration::draftKey())
            .merge({{u"first_name"_s, u"Awa"_s}, {u"last_name"_s, u"KONÉ"_s}, {u"statut_eleve"_s, u"AFF"_s}});
        // The model reads a draft written straight into RunStore with no step run, so save() has
        // to apply the AFF and DESPS rule itself.
        RegistrationModel model(h.db(), h.sync());
        const RegistrationSaveOutcome refused = model.save();
        QVERIFY(!refused.saved);
        QCOMPARE(refused.message, u"Matricule DESPS obligatoire pour un élève affecté."_s);
        // The refusal comes before any write, so both tables stay empty.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM students"_s).toInt(), 0);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    // Labels read the name, a dash separator, then count over capacity.
    void classLabels_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        QTest::newRow("full figures") << uR"({"nom":"6e A","effectif":30,"capacite":40})"_s << u"6e A — 30/40"_s;
        QTest::newRow("no count reads 0") << uR"({"nom":"6e B","capacite":40})"_s << u"6e B — 0/40"_s;
        // A null capacity prints ∞, and a missing count prints 0.
        QTest::newRow("no capacity reads ∞") << uR"({"nom":"6e C","effectif":12,"capacite":null})"_s << u"6e C — 12/∞"_s;
    }
    void classLabels()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QCOMPARE(ClassConfirmationModel::classLabel(json(entry)), label);
    }

    // Pupils are Koné (class c1), BAMBA (no class) and TRAORÉ (unknown class c9). Matching ignores
    // case and accents on first and last names, and results come in surname order: BAMBA, Koné,
    // TRAORÉ.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty: everyone, surname order") << QString() << QStringList{u"s2"_s, u"s1"_s, u"s3"_s};
        QTest::newRow("lower case finds a capitalised surname") << u"kon"_s << QStringList{u"s1"_s};
        // "AWA" matches the first name of both s1 and s2, listed in surname order.
        QTest::newRow("upper case finds a first name") << u"AWA"_s << QStringList{u"s2"_s, u"s1"_s};
        QTest::newRow("KONÉ finds Koné") << u"KONÉ"_s << QStringList{u"s1"_s};
        // "kone" without its accent still finds Koné.
        QTest::newRow("accent-blind: kone finds Koné") << u"kone"_s << QStringList{u"s1"_s};
        QTest::newRow("no match") << u"zzz"_s << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        SyncHarness h(kNowhere, false);
        seedClasses(h);
        h.exec(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s1', 'Awa', 'Koné', 'c1'), "
               "('s2', 'Awa', 'BAMBA', NULL), ('s3', 'Jean', 'TRAORÉ', 'c9')"_s);
        // load() reads the students from the given database, and setFilter narrows what rowCount
        // and data expose.
        StudentListModel list;
        list.load(h.db());
        list.setFilter(typed);
        QStringList ids;
        for (int row = 0; row < list.rowCount(); ++row)
            ids.append(list.data(list.index(row), StudentListModel::IdRole).toString());
        QCOMPARE(ids, found);
        // Class text for each entry: a NULL class reads as pre-registered, a known id gives its
        // name, and an unknown id gives "Classe #c9".
        if (typed.isEmpty()) {
            QCOMPARE(list.entryAt(0).classText, u"Pré-inscrit (sans classe)"_s);
            QCOMPARE(list.entryAt(1).classText, u"6e A"_s);
            QCOMPARE(list.entryAt(2).classText, u"Classe #c9"_s);
        }
    }

    // parseAmount accepts whole positive francs, optionally grouped in threes by spaces; a refusal
    // gives nullopt.
    void amounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("amount"); // 0: refused
        QTest::newRow("whole") << u"15000"_s << qint64(15000);
        QTest::newRow("grouped") << u"15 000"_s << qint64(15000);
        // Outer spaces are trimmed and the groups read in threes: 1 250 000 gives 1250000.
        QTest::newRow("grouped millions") << u" 1 250 000 "_s << qint64(1250000);
        QTest::newRow("letters") << u"abc"_s << qint64(0);
        QTest::newRow("zero") << u"0"_s << qint64(0);
        QTest::newRow("negative") << u"-500"_s << qint64(0);
        QTest::newRow("decimal comma") << u"12,5"_s << qint64(0);
        // The last group has two digits, so "15 00" is not a grouped number and is refused.
        QTest::newRow("badly grouped") << u"15 00"_s << qint64(0);
        QTest::newRow("over 100 000 000") << u"100 000 001"_s << qint64(0);
        // No-break spaces, as pasted from formatted figures, group like plain spaces.
        QTest::newRow("pasted no-break spaces") << u"15\u00A0000"_s << qint64(15000);
    }
    void amounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, amount);
        // value_or(0) turns a refusal into 0, which is why no accepted row can expect 0.
        QCOMPARE(StudentFileModel::parseAmount(typed).value_or(0), amount);
    }

    // A payment from the file then one at the cash desk take consecutive numbers of the one book.
    void paymentsShareTheBook()
    {
        SyncHarness h(kNowhere, false);
        h.exec(u"INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'KONÉ')"_s);
        // Starting balance of -50000, so a payment of 15000 should bring it to -35000.
        h.exec(u"INSERT INTO student_balances (student_id, balance) VALUES ('s1', -50000)"_s);
        // The book's next number is 41, up to 60.
        seedBook(h, 41, 60);
        // The lambda reports offline, so the payment goes to the local book and the outbox.
        StudentFileModel file(h.db(), h.sync(), h.api(), [] { return false; });
        // Right after select the 360 state is already Failed, with its error text and "—" for the
        // parent phone.
        file.select({u"s1"_s, u"Awa"_s, u"KONÉ"_s, {}, {}});
        QCOMPARE(file.relationsState(), StudentFileModel::RelationsState::Failed);
        QCOMPARE(file.relationsError(), u"Impossible de charger la vue 360."_s);
        QCOMPARE(file.parentPhone(), u"—"_s);

        // QCoro::waitFor runs the coroutine to its end; "15 000" parses to 15000 and takes receipt
        // 41.
        const FileActionOutcome paid = QCoro::waitFor(file.takePayment(u"15 000"_s));
        QCOMPARE(paid.kind, FileActionOutcome::Kind::Done);
        QCOMPARE(paid.message,
                 u"Paiement enregistré ! Reçu généré : #41. La caisse sera synchronisée au retour du réseau."_s);
        // Payment row: receipt 41, amount stored as a real number (15000.0), cash method, PENDING.
        QCOMPARE(h.texts(u"SELECT receipt_number || '|' || student_id || '|' || amount || '|' || method || '|' || status "
                         "FROM offline_payments"_s),
                 QStringList{u"41|s1|15000.0|ESPECES|PENDING"_s});
        QCOMPARE(h.scalar(u"SELECT balance FROM student_balances WHERE student_id = 's1'"_s).toDouble(), -35000.0);
        // The outbox payload carries only the amount and the receipt number, and the single entry
        // is filed under finance for the pupil.
        QCOMPARE(json(h.scalar(u"SELECT payload FROM offline_mutations WHERE action = 'OFFLINE_PAYMENT'"_s).toString()),
                 (QJsonObject{{u"amount"_s, 15000}, {u"receipt_number"_s, 41}}));
        QCOMPARE(h.texts(u"SELECT entity_type || '/' || entity_id FROM offline_mutations"_s), QStringList{u"finance/s1"_s});

        // A cash desk on the same database takes the next number, 42, after loading, and moves
        // receipt_current on to 43.
        PaymentDeskModel desk(h.db(), h.sync(), [] { return false; }, true);
        QCoro::waitFor(desk.loadCashDesk());
        const PaymentResult next = QCoro::waitFor(desk.recordOfflinePayment(u"s1"_s, u"5000"_s, u"ESPECES"_s));
        QCOMPARE(next.receiptNumber, qint64(42));
        QCOMPARE(h.scalar(u"SELECT value FROM sync_metadata WHERE key = 'receipt_current'"_s).toString(), u"43"_s);
    }

    // Cancel and blank input end in Nothing with no message, a bad amount is Refused, and a valid
    // amount with no book while offline is Blocked with the desk's message.
    void paymentRefusals_data()
    {
        QTest::addColumn<bool>("withBook");
        QTest::addColumn<QVariant>("answer"); // invalid: cancelled
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << true << QVariant() << int(FileActionOutcome::Kind::Nothing) << QString();
        QTest::newRow("empty") << true << QVariant(u"  "_s) << int(FileActionOutcome::Kind::Nothing) << QString();
        for (const QString& bad : {u"abc"_s, u"0"_s, u"-500"_s, u"12,5"_s})
            QTest::addRow("bad amount %s", qPrintable(bad))
                << true << QVariant(bad) << int(FileActionOutcome::Kind::Refused)
                << u"Montant invalide : saisissez un nombre entier de francs CFA."_s;
        // No book is seeded and the file reports offline, so a valid amount has no number to take.
        QTest::newRow("no book, offline") << false << QVariant(u"5000"_s) << int(FileActionOutcome::Kind::Blocked)
                                          << PaymentDeskModel::blockedMessage();
    }
    void paymentRefusals()
    {
        QFETCH(bool, withBook);
        QFETCH(QVariant, answer);
        QFETCH(int, kind);
        QFETCH(QString, message);
        SyncHarness h(kNowhere, false);
        h.exec(u"INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'KONÉ')"_s);
        if (withBook)
            seedBook(h, 1, 50);
        StudentFileModel file(h.db(), h.sync(), h.api(), [] { return false; });
        file.select({u"s1"_s, u"Awa"_s, u"KONÉ"_s, {}, {}});
        // An invalid QVariant becomes nullopt, the cancelled prompt; otherwise its text is passed.
        const std::optional<QString> typed = answer.isValid() ? std::optional(answer.toString()) : std::nullopt;
        const FileActionOutcome outcome = QCoro::waitFor(file.takePayment(typed));
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.message, message);
        // Whatever the outcome, nothing reaches the outbox or the payments table.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_payments"_s).toInt(), 0);
    }

    // A valid phone queues one UPDATE_CONTACT for s1, while cancel and empty input queue nothing
    // and show no message.
    void contactChange_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid") << QVariant(u" 07 08 09 10 11 "_s) << 1
                               << u"Brouillon enregistré hors-ligne ! (Vérifiez la console)"_s;
        QTest::newRow("cancelled") << QVariant() << 0 << QString();
        QTest::newRow("empty") << QVariant(u""_s) << 0 << QString();
        // Seven digits are refused.
        QTest::newRow("seven digits") << QVariant(u"0708091"_s) << 0 << u"Numéro de téléphone invalide."_s;
        // A capital letter O in place of a zero makes the number invalid.
        QTest::newRow("letters") << QVariant(u"0708O9101"_s) << 0 << u"Numéro de téléphone invalide."_s;
    }
    void contactChange()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, queued);
        QFETCH(QString, message);
        SyncHarness h(kNowhere, false);
        h.exec(u"INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'KONÉ')"_s);
        StudentFileModel file(h.db(), h.sync(), h.api(), [] { return false; });
        file.select({u"s1"_s, u"Awa"_s, u"KONÉ"_s, {}, {}});
        // updateContact returns its outcome directly, unlike takePayment, which is awaited.
        const FileActionOutcome outcome =
            file.updateContact(answer.isValid() ? std::optional(answer.toString()) : std::nullopt);
        QCOMPARE(outcome.message, message);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE entity_type = 'student' AND "
                          "action = 'UPDATE_CONTACT' AND entity_id = 's1'"_s)
                     .toInt(),
                 queued);
        // The payload keeps the inner spaces and drops the outer ones.
        if (queued)
            QCOMPARE(json(h.scalar(u"SELECT payload FROM offline_mutations"_s).toString()),
                     (QJsonObject{{u"new_phone"_s, u"07 08 09 10 11"_s}}));
        // No local table changes.
        QCOMPARE(h.texts(u"SELECT first_name || last_name FROM students"_s), QStringList{u"AwaKONÉ"_s});
    }
};

// GUI-less main: no widgets here, but the coroutines still need the core event loop.
QTEST_GUILESS_MAIN(RegistrationCoreTest)
#include "tst_registration_core.moc"
