/*
 * Drives the record form views through their widgets, with a seeded school, a signed-in user and a
 * manual clock installed before each test. Widgets are found by object name through the child
 * helper, and cell reads the text of the recent table's model. The tests check each route's title,
 * button and accessible inputs. They also cover a full infirmary visit entered by keyboard,
 * validation refusals shown on the message band, leave date limits and duration, and the
 * justification form with no absences. The last test checks a searchable picker holding twenty
 * thousand choices.
 */
#include "attendance/AttendanceFixture.h"
#include "support/ViewHarness.h"

#include "host/platform/Clock.h"
#include "ui/ChoiceModel.h"
#include "ui/ChoicePicker.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/RecordFormView.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Looks a child up by object name and logs the missing name before returning null.
template <typename T> T* child(QWidget* view, const QString& name)
{
    T* found = view->findChild<T*>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

QString cell(QWidget* view, int row, int column)
{
    auto* table = child<DataTable>(view, u"recentTable"_s);
    // An empty string is returned when the view has no recent table.
    return table ? table->rowsModel()->cellText(row, column) : QString();
}
} // namespace

class RecordFormsViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        // A fixed manual clock makes timestamps and date defaults repeatable; cleanup uninstalls
        // it by passing nullptr.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // One row per route: the expected header title, submit button text, and accessible name of the
    // spec's first field.
    void eachRouteShowsItsForm_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("firstField"); // its accessible name
        QTest::newRow("infirmerie") << u"/infirmerie"_s << u"🏥 Infirmerie Scolaire & Soins d'Urgence"_s
                                    << u"Enregistrer le Passage Infirmerie"_s << u"Élève ausculté"_s;
        QTest::newRow("sorties") << u"/sorties-anticipees"_s << u"🚪 Sorties Anticipées & Sécurité Portail"_s
                                 << u"Valider le Bon de Sortie"_s << u"Élève à libérer"_s;
        QTest::newRow("signalement") << u"/signalement"_s << u"🚨 Signalement Disciplinaire"_s
                                     << u"Enregistrer le signalement"_s << u"Élève concerné"_s;
        QTest::newRow("conges") << u"/conges"_s << u"📅 Demande de Congé / Permission"_s << u"Déposer la demande"_s
                                << u"Type de demande"_s;
        QTest::newRow("raf") << u"/demandes-raf"_s << u"📜 Demandes RAF & Statut Élève (SIGFNE)"_s
                             << u"Enregistrer la Demande RAF"_s << u"Élève concerné"_s;
        QTest::newRow("internat") << u"/internat"_s << u"🛏️ Internat & Dortoirs Scolaires"_s
                                  << u"Enregistrer le Pointage Nuitée"_s << u"Élève Interne"_s;
        QTest::newRow("justifications") << u"/justifications"_s << u"📋 Justification des Absences"_s
                                        << u"Valider la Justification"_s << u"Absence à régulariser"_s;
        QTest::newRow("billets") << u"/billets-reprise"_s << u"🎫 Billets d'Entrée & Reprise de Cours"_s
                                 << u"Délivrer le Billet d'Entrée"_s << u"Élève réadmis"_s;
    }
    void eachRouteShowsItsForm()
    {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, firstField);
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(route);
        QVERIFY(view);
        auto* form = qobject_cast<RecordFormView*>(view.get());
        QVERIFY(form);
        QCOMPARE(form->header()->title(), title);
        QVERIFY(!form->header()->line().isEmpty());
        QCOMPARE(child<QPushButton>(view.get(), u"submitButton"_s)->text(), button);
        QCOMPARE(form->fieldWidget(form->model()->spec().fields.first().key)->accessibleName(), firstField);
        // Every input can be reached by name from the keyboard and by assistive technologies.
        for (const RecordForm::Field& field : form->model()->spec().fields) {
            // Note fields carry no input and are skipped.
            if (field.kind == RecordForm::Field::Kind::Note)
                continue;
            QWidget* input = form->fieldWidget(field.key);
            QVERIFY(input);
            QVERIFY2(!input->accessibleName().isEmpty(), qPrintable(field.key));
            // The input must accept Tab focus, so the keyboard can reach it.
            QVERIFY2(input->focusPolicy() & Qt::TabFocus, qPrintable(field.key));
        }
        // Nothing recorded yet: no recent list.
        view->show();
        // The recent table stays hidden while it has no rows.
        QVERIFY(!child<DataTable>(view.get(), u"recentTable"_s)->isVisible());
    }

    void infirmaryVisitThroughTheWidgets()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/infirmerie"_s);
        view->show();
        auto* pupil = child<ChoicePicker>(view.get(), u"student_id"_s);
        QVERIFY(pupil->isSearchable());
        // With a seeded school, the searchable picker starts on the first pupil instead of an
        // empty entry.
        QCOMPARE(pupil->currentText(), u"Bamba Aya (6e A)"_s);

        // Typing filters the pupils, accent-blind; choosing one from the list sets the pupil.
        pupil->lineEdit()->selectAll();
        QTest::keyClicks(pupil->lineEdit(), u"kone"_s);
        // "kone" matches only "Koné Awa", because the filter ignores accents and case.
        QCOMPARE(pupil->filterModel()->rowCount(), 1);
        QVERIFY(pupil->completer()->popup()->isVisible());
        const QModelIndex match = pupil->completer()->popup()->model()->index(0, 0);
        pupil->completer()->popup()->setCurrentIndex(match);
        // Return in the completer popup commits the highlighted match, which sets the value to p1.
        QTest::keyClick(pupil->completer()->popup(), Qt::Key_Return);
        QCOMPARE(pupil->currentValue(), u"p1"_s);

        QTest::keyClicks(child<QLineEdit>(view.get(), u"temperature"_s), u"37,8"_s);
        QTest::keyClicks(child<QPlainTextEdit>(view.get(), u"symptomes"_s), u"Maux de tete"_s);
        QTest::keyClicks(child<QPlainTextEdit>(view.get(), u"soins_administres"_s), u"Paracetamol 500mg"_s);
        child<QCheckBox>(view.get(), u"contact_parent_appele"_s)->setChecked(true);
        // Enter in the temperature field submits the form.
        QTest::keyClick(child<QLineEdit>(view.get(), u"temperature"_s), Qt::Key_Return);

        auto* band = child<MessageBand>(view.get(), u"pageMessage"_s);
        QCOMPARE(band->text(), u"✅ Fiche de passage à l'infirmerie enregistrée."_s);
        QVERIFY(band->isVisible());
        // After a save, the inputs are cleared while the pupil is kept, so the next visit for the
        // same pupil needs no new choice.
        QCOMPARE(child<QLineEdit>(view.get(), u"temperature"_s)->text(), QString());
        QCOMPARE(child<QPlainTextEdit>(view.get(), u"symptomes"_s)->toPlainText(), QString());
        QVERIFY(!child<QCheckBox>(view.get(), u"contact_parent_appele"_s)->isChecked());
        QCOMPARE(pupil->currentValue(), u"p1"_s);
        QVERIFY(child<DataTable>(view.get(), u"recentTable"_s)->isVisible());
        QCOMPARE(child<QLabel>(view.get(), u"recentTitle"_s)->text(), u"Dernières visites à l'infirmerie"_s);
        QCOMPARE(cell(view.get(), 0, 0), u"Koné Awa"_s);
        // The second column carries the temperature in brackets after the other text, with its
        // decimal comma kept.
        QVERIFY(cell(view.get(), 0, 1).endsWith(u" (37,8°C)"_s));
        QCOMPARE(cell(view.get(), 0, 4), u"⏳"_s);

        // Two quick clicks on the button record once.
        static_cast<ManualClock&>(const_cast<Clock&>(Clock::instance())).advanceSecs(5);
        QTest::keyClicks(child<QPlainTextEdit>(view.get(), u"symptomes"_s), u"Toux"_s);
        QTest::keyClicks(child<QPlainTextEdit>(view.get(), u"soins_administres"_s), u"Sirop"_s);
        auto* submit = child<QPushButton>(view.get(), u"submitButton"_s);
        QTest::mouseClick(submit, Qt::LeftButton);
        // The second click comes 80 ms after the first; one table row from it plus the first visit
        // gives the count of two below.
        QTest::mouseClick(submit, Qt::LeftButton, {}, {}, 80);
        QCOMPARE(band->text(), u"✅ Fiche de passage à l'infirmerie enregistrée."_s);
        QCOMPARE(h.db().select(u"SELECT id FROM offline_infirmerie_visites"_s)->size(), 2);
    }

    void refusalsShowOnTheBand()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/signalement"_s);
        view->show();
        auto* description = child<QPlainTextEdit>(view.get(), u"description"_s);
        QTest::keyClicks(description, u"  Retard 3x  "_s);
        // The counter counts the raw text, spaces included: "  Retard 3x  " is 13 characters.
        QCOMPARE(child<QLabel>(view.get(), u"descriptionCounter"_s)->text(), u"13 / 10 min"_s);
        QTest::mouseClick(child<QPushButton>(view.get(), u"submitButton"_s), Qt::LeftButton);
        auto* band = child<MessageBand>(view.get(), u"pageMessage"_s);
        // The missing pupil is reported before the short description, so only one refusal shows at
        // a time.
        QCOMPARE(band->text(), u"Sélectionnez un élève."_s);
        child<ChoicePicker>(view.get(), u"student_id"_s)->setCurrentValue(u"p2"_s);
        QTest::mouseClick(child<QPushButton>(view.get(), u"submitButton"_s), Qt::LeftButton);
        // The rule checks the trimmed text: "Retard 3x" is only 9 characters, under the minimum of
        // 10 despite the counter showing 13.
        QCOMPARE(band->text(), u"Description trop courte (min 10 caractères)."_s);
        // A refused submission queues nothing.
        QCOMPARE(h.db().select(u"SELECT id FROM offline_mutations"_s)->size(), 0);

        // The typed words are added to the existing text, so the trimmed text now exceeds 10
        // characters and the save passes.
        QTest::keyClicks(description, u"en classe"_s);
        QTest::mouseClick(child<QPushButton>(view.get(), u"submitButton"_s), Qt::LeftButton);
        QCOMPARE(band->text(), u"✅ Signalement enregistré et mis en file de synchronisation."_s);
        // Back to the empty entry, the description emptied, the list shown.
        QCOMPARE(child<ChoicePicker>(view.get(), u"student_id"_s)->currentText(), u"-- Sélectionner un élève --"_s);
        QCOMPARE(description->toPlainText(), QString());
        QCOMPARE(cell(view.get(), 0, 1), u"Bamba Yao"_s);
        QCOMPARE(cell(view.get(), 0, 3), u"⏳ En attente"_s);
    }

    void leaveDatesAndDuration()
    {
        ViewHarness h;
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/conges"_s);
        view->show();
        auto* start = child<QDateEdit>(view.get(), u"date_debut"_s);
        auto* end = child<QDateEdit>(view.get(), u"date_fin"_s);
        // An unset date edit shows the placeholder instead of a date.
        QCOMPARE(start->text(), u"jj/mm/aaaa"_s);
        QCOMPARE(end->text(), u"jj/mm/aaaa"_s);
        auto* duration = child<QLabel>(view.get(), u"dureeNote"_s);
        QVERIFY(!duration->isVisible());
        start->setDate(QDate(2026, 3, 2));
        // The end picker refuses dates before the start.
        QCOMPARE(end->minimumDate(), QDate(2026, 3, 1));
        end->setDate(QDate(2026, 2, 20));
        QCOMPARE(end->text(), u"jj/mm/aaaa"_s);
        end->setDate(QDate(2026, 3, 4));
        // The duration counts both ends: days 2 to 4 give 3 days, and the note appears only once
        // both dates are set.
        QCOMPARE(duration->text(), u"Durée de l'absence : 3 jours"_s);
        QVERIFY(duration->isVisible());
        QTest::keyClicks(child<QPlainTextEdit>(view.get(), u"motif"_s), u"Seminaire regional"_s);
        QTest::mouseClick(child<QPushButton>(view.get(), u"submitButton"_s), Qt::LeftButton);
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(),
                 u"✅ Demande enregistrée. Elle sera transmise dès le retour du réseau."_s);
        // The start date goes back to the placeholder after a save, while the recent list shows
        // both dates as dd/MM/yyyy.
        QCOMPARE(start->text(), u"jj/mm/aaaa"_s);
        QCOMPARE(cell(view.get(), 0, 1), u"02/03/2026"_s);
        QCOMPARE(cell(view.get(), 0, 2), u"04/03/2026"_s);
    }

    void justificationWithoutAbsence()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/justifications"_s);
        view->show();
        auto* absence = child<ChoicePicker>(view.get(), u"absence"_s);
        // With no absences in the seed, the picker holds a single placeholder entry and the submit
        // button is disabled.
        QCOMPARE(absence->count(), 1);
        QCOMPARE(absence->currentText(), u"Aucune absence non justifiée trouvée dans la base locale"_s);
        QVERIFY(!child<QPushButton>(view.get(), u"submitButton"_s)->isEnabled());
    }

    void pickerWithThousandsOfPupils()
    {
        ChoicePicker picker;
        picker.setSearchable(true);
        ChoiceList pupils;
        // Each choice has a numeric value, an accented label and a class.
        for (int i = 0; i < 20000; ++i)
            pupils.append({QString::number(i), u"Élève%1 Nom"_s.arg(i), u"6e A"_s});
        picker.setChoices(pupils);
        QCOMPARE(picker.count(), 20000);
        QCOMPARE(picker.currentValue(), u"0"_s);
        // The search ignores accents and case; "eleve19999" is contained in a single label, since
        // 19999 is the highest index.
        picker.filterModel()->setSearchText(u"eleve19999"_s);
        QCOMPARE(picker.filterModel()->rowCount(), 1);
        // Choices replaced: the chosen pupil stays when still offered.
        picker.setCurrentValue(u"123"_s);
        // Dropping value "0" and setting the list again keeps "123", which is still offered.
        pupils.removeFirst();
        picker.setChoices(pupils);
        QCOMPARE(picker.currentValue(), u"123"_s);
    }
};

QTEST_MAIN(RecordFormsViewsTest)
#include "tst_record_forms_views.moc"
