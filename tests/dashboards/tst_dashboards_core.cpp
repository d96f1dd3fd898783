/*
 * Checks the pure functions that turn dashboard, cash-home and cashier-desk payloads into Figures
 * sections and lines, the number and name formatters they share, and SnapshotPageModel's handling
 * of overlapping loads. Most tests build a QJsonObject, call Dashboards::pilotageSections,
 * strategieSections or suiviSections, CashHome::sections or CashierDesk::content, and then look
 * lines up by section id and label through the local helpers. Data-driven tests cover thresholds,
 * link targets and error texts row by row. The page model test uses a loader coroutine whose
 * results the test completes by hand, in any order.
 */
#include "cash/CashHomeModel.h"
#include "cash/CashierDeskModels.h"
#include "dashboards/DashboardModels.h"
#include "sync/AsyncResult.h"
#include "ui/FigureSections.h"
#include "ui/SnapshotPageModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using Figures::Kind;
using Figures::Line;
using Figures::Section;
using Figures::Tone;

namespace {
const QString nnbsp(QChar(0x202F));

// Unlike a silent empty object, a malformed fixture stops the run with the parser's message.
QJsonObject parse(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

// Returns a pointer into the list, valid only while that list lives, or nullptr when no section
// has the id.
const Section* sectionOf(const QList<Section>& sections, const QString& id)
{
    for (const Section& section : sections)
        if (section.id == id)
            return &section;
    return nullptr;
}

// Returns the first line with that label in the section, or nullptr when the section or the line
// is missing.
const Line* lineOf(const QList<Section>& sections, const QString& id, const QString& label)
{
    if (const Section* section = sectionOf(sections, id))
        for (const Line& line : section->lines)
            if (line.label == label)
                return &line;
    return nullptr;
}

// Labels of one kind only, in their order, so notes and links do not inflate row counts.
QStringList labels(const Section& section, Kind kind)
{
    QStringList list;
    for (const Line& line : section.lines)
        if (line.kind == kind)
            list.append(line.label);
    return list;
}

// Numbered from 1, so "Classe 12" is the twelfth row; each row has 40 pupils and an average of 11.
QJsonArray classRows(int count)
{
    QJsonArray rows;
    for (int i = 1; i <= count; ++i)
        rows.append(QJsonObject{{"classe", QStringLiteral("Classe %1").arg(i)}, {"effectif", 40}, {"moyenne", 11}});
    return rows;
}
} // namespace

// Registers Tone so it can be a data column and a QFETCH type.
Q_DECLARE_METATYPE(Tone)

class DashboardsCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smsBalanceThreshold_data()
    {
        QTest::addColumn<QJsonValue>("balance");
        QTest::addColumn<Tone>("tone");
        // The alarm threshold sits at 50: 49 is an alarm and 50 is not.
        QTest::newRow("49 is below 50: alarm") << QJsonValue(49) << Tone::Alarm;
        QTest::newRow("50 is not") << QJsonValue(50) << Tone::Ink;
        QTest::newRow("numeric text reads as a number") << QJsonValue("120") << Tone::Ink;
        QTest::newRow("missing counts as 0: alarm") << QJsonValue() << Tone::Alarm;
        QTest::newRow("words count as missing") << QJsonValue("beaucoup") << Tone::Alarm;
    }

    void smsBalanceThreshold()
    {
        QFETCH(QJsonValue, balance);
        QFETCH(Tone, tone);
        QJsonObject communication;
        // An undefined value leaves solde_sms out entirely, which is the "missing" row.
        if (!balance.isUndefined())
            communication.insert("solde_sms", balance);
        const auto sections = Dashboards::pilotageSections(QJsonObject{{"communication", communication}});
        const Line* line = lineOf(sections, "vie-scolaire", "Solde SMS");
        QVERIFY(line);
        QCOMPARE(line->tone, tone);
    }

    void actionLinks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("screen");
        QTest::addColumn<QString>("link");
        QTest::newRow("signalements") << "x" << QJsonValue("signalements") << "/signalement";
        QTest::newRow("cloture-caisse") << "x" << QJsonValue("cloture-caisse") << "/cloture-caisse";
        QTest::newRow("impayes") << "x" << QJsonValue("impayes") << "/debiteurs";
        QTest::newRow("wave") << "x" << QJsonValue("wave") << "/depots-wave";
        QTest::newRow("presences-eleves") << "x" << QJsonValue("presences-eleves") << "/justifications";
        QTest::newRow("depenses") << "x" << QJsonValue("depenses") << "/depenses";
        // With the instructions key and no screen, the link opens a web page. path=/today and the
        // action's label are percent-encoded: "&" becomes %26 and "â" becomes its two UTF-8 bytes.
        QTest::newRow("office instructions: the portal's page of the day, label encoded")
            << "instructions_bureaux" << QJsonValue(QJsonValue::Null)
            << "/page-web?path=%2Ftoday&label=Instructions%20%26%20t%C3%A2ches";
        QTest::newRow("a known screen wins over the instructions key")
            << "instructions_bureaux" << QJsonValue("wave") << "/depots-wave";
        // A screen not in the map gives no link, even if it equals the key.
        QTest::newRow("unknown screen: no link") << "conseils" << QJsonValue("conseils") << "";
        QTest::newRow("no screen: no link") << "paie" << QJsonValue() << "";
    }

    void actionLinks()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, screen);
        QFETCH(QString, link);
        // Every row uses the same count and label; only key and mobile_screen vary.
        QJsonObject action{{"key", key}, {"count", 3}, {"label", "Instructions & tâches"}};
        if (!screen.isUndefined())
            action.insert("mobile_screen", screen);
        const auto sections = Dashboards::pilotageSections(QJsonObject{{"actions_a_traiter", QJsonArray{action}}});
        const Line line = sectionOf(sections, "actions")->lines.first();
        QCOMPARE(line.kind, Kind::Action);
        QCOMPARE(line.count, QStringLiteral("3"));
        QCOMPARE(line.link, link);
        // Without a link, the line shows the "Bientôt" value and a tooltip instead of link text.
        if (link.isEmpty()) {
            QCOMPARE(line.value, QStringLiteral("Bientôt"));
            QCOMPARE(line.tooltip, QStringLiteral("Écran pas encore disponible hors ligne sur Desktop"));
        } else {
            QCOMPARE(line.linkText, QStringLiteral("Ouvrir →"));
        }
    }

    void steeringDashboardLaysOutTheService()
    {
        const QJsonObject payload = parse(R"({
          "alertes": [{"key": "a", "niveau": "danger", "message": "Retards"}, {"key": "b", "niveau": "warning", "message": "Budget"},
                      {"key": "c", "niveau": "info", "message": "Info"}],
          "tresorerie": {"paiements_jour": 12500, "paiements_mois": "250000", "caisse": 1000, "banque": 2000.4,
                         "mobile_money": 3000.2, "paiements_annules_mois": 2},
          "recouvrement": {"total_en_retard": 90000, "echeances_en_retard": [
              {"prenom": "Awa", "nom": "Koné", "classe": "6ème A", "reste": 1000},
              {"prenom": "Yao", "nom": "Bamba", "classe": null, "reste": 2000},
              {"prenom": "A", "nom": "c", "classe": {"nom": "5ème B"}, "reste": 3},
              {"prenom": "B", "nom": "d", "reste": 4}, {"prenom": "C", "nom": "e", "reste": 5},
              {"prenom": "Sixième", "nom": "f", "reste": 6}]},
          "fiches_paie": {"en_attente": 0, "primes_mois": 10000, "avances_mois": 0, "retenues_mois": 500}
        })");
        const auto sections = Dashboards::pilotageSections(payload);
        QStringList ids;
        for (const Section& s : sections)
            ids.append(s.id);
        // The order of sections is fixed. There is no budget section because the payload has no
        // budget.
        QCOMPARE(ids, (QStringList{"alertes", "actions", "tresorerie", "recouvrement", "depenses", "personnel",
                                   "vie-scolaire"}));
        const Section& alerts = *sectionOf(sections, "alertes");
        // danger maps to Alarm, warning to Caution and info to Good.
        QCOMPARE(alerts.lines.at(0).tone, Tone::Alarm);
        QCOMPARE(alerts.lines.at(1).tone, Tone::Caution);
        QCOMPARE(alerts.lines.at(2).tone, Tone::Good);
        // With no actions_a_traiter, the section holds a single placeholder line.
        QCOMPARE(sectionOf(sections, "actions")->lines.first().label, QStringLiteral("Rien à traiter pour le moment."));

        QCOMPARE(lineOf(sections, "tresorerie", "Encaissé aujourd'hui")->value, "12" + nnbsp + "500 F");
        QCOMPARE(lineOf(sections, "tresorerie", "Encaissé aujourd'hui")->tone, Tone::Caution);
        // The text "250000" is read as a number.
        QCOMPARE(lineOf(sections, "tresorerie", "Encaissé ce mois")->value, "250" + nnbsp + "000 F");
        // 2000.4 + 3000.2 = 5000.6, which rounds to 5001.
        QCOMPARE(lineOf(sections, "tresorerie", "Banque + Mobile")->value, "5" + nnbsp + "001 F");
        // The cancellation count becomes the label of its own line.
        QVERIFY(lineOf(sections, "tresorerie", "2 paiement(s) annulé(s) ce mois — à vérifier."));

        const Section& recovery = *sectionOf(sections, "recouvrement");
        const QStringList pupils = [&] {
            QStringList list;
            for (const Line& line : recovery.lines)
                if (line.kind == Kind::Row && line.tone == Tone::Alarm && line.label != "Total en retard")
                    list.append(line.label);
            return list;
        }();
        // Six pupils are overdue but only five are listed, with surnames upper-cased. A classe
        // given as a string, as null, as an object with nom or not at all gives the class, "—",
        // the nom, and "—".
        QCOMPARE(pupils, (QStringList{"Awa KONÉ (6ème A)", "Yao BAMBA (—)", "A C (5ème B)", "B D (—)", "C E (—)"}));
        // The list ends with a link to the full debtors screen.
        QCOMPARE(recovery.lines.last().link, QStringLiteral("/debiteurs"));
        QCOMPARE(recovery.lines.last().linkText, QStringLiteral("Voir tout →"));

        // No pending payslips gives the muted tone.
        QCOMPARE(lineOf(sections, "personnel", "Fiches en attente")->tone, Tone::Muted);
        // Bonuses, advances and deductions are joined by " / ", each formatted on its own.
        QCOMPARE(lineOf(sections, "personnel", "Primes/Avances/Retenues")->value,
                 "10" + nnbsp + "000 F / 0 F / 500 F");
        QVERIFY(!sectionOf(sections, "budget"));
    }

    void emptyListsAndNoOverdueLink()
    {
        // An empty payload still yields every fixed section, each with its placeholder line.
        const auto sections = Dashboards::pilotageSections(QJsonObject{});
        QCOMPARE(sectionOf(sections, "alertes")->lines.first().label,
                 QStringLiteral("Aucune alerte prioritaire pour aujourd'hui."));
        const Section& recovery = *sectionOf(sections, "recouvrement");
        QCOMPARE(recovery.lines.last().label, QStringLiteral("Aucune échéance en retard."));
        // The debtors link is left out when nothing is overdue.
        QVERIFY(labels(recovery, Kind::Link).isEmpty());
        for (const Line& line : recovery.lines)
            QVERIFY(line.kind != Kind::Link);
        // A missing amount shows as 0 F.
        QCOMPARE(lineOf(sections, "tresorerie", "Caisse")->value, QStringLiteral("0 F"));
    }

    void budgetOnlyWhenPresent()
    {
        // The same budget object feeds both dashboards. Its libelle goes into the strategy title,
        // and lignes_en_depassement 1 raises an alarm.
        const QJsonObject budget{{"prevu", 100}, {"reel", 150}, {"lignes_en_depassement", 1}, {"libelle", "Décembre 2026"},
                                 {"consomme_pourcent", 87.456}, {"ecart", -50}};
        const auto withBudget = Dashboards::pilotageSections(QJsonObject{{"budget", budget}});
        QCOMPARE(lineOf(withBudget, "budget", "Lignes en dépassement")->tone, Tone::Alarm);
        const auto strategy = Dashboards::strategieSections(QJsonObject{{"budget", budget}});
        QCOMPARE(sectionOf(strategy, "budget")->title, QStringLiteral("Budget Décembre 2026"));
        // 87.456 is shown with two decimals and a comma.
        QCOMPARE(lineOf(strategy, "budget", "Consommé")->value, QStringLiteral("87,46%"));
        // A null budget, like an absent one, gives no budget section.
        QVERIFY(!sectionOf(Dashboards::pilotageSections(QJsonObject{{"budget", QJsonValue::Null}}), "budget"));
        QVERIFY(!sectionOf(Dashboards::strategieSections(QJsonObject{}), "budget"));
    }

    void strategyResult_data()
    {
        QTest::addColumn<QJsonValue>("resultat");
        QTest::addColumn<bool>("beneficiaire");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Tone>("tone");
        // A profit gets an explicit plus sign.
        QTest::newRow("profit: plus sign, good colour") << QJsonValue(150000) << true << "+150" + nnbsp + "000 F"
                                                         << Tone::Good;
        // A loss keeps only the minus of the number itself.
        QTest::newRow("loss: the number's own minus, alarm colour")
            << QJsonValue(-42000) << false << "-42" + nnbsp + "000 F" << Tone::Alarm;
        // Without beneficiaire, even a positive result has no plus sign and takes the alarm tone.
        QTest::newRow("flag absent counts as no profit") << QJsonValue(1000) << false << "1" + nnbsp + "000 F"
                                                         << Tone::Alarm;
    }

    void strategyResult()
    {
        QFETCH(QJsonValue, resultat);
        QFETCH(bool, beneficiaire);
        QFETCH(QString, value);
        QFETCH(Tone, tone);
        // revenus and depenses feed the hint line that every row checks.
        QJsonObject month{{"resultat", resultat}, {"revenus", 100}, {"depenses", 200}};
        if (beneficiaire)
            month.insert("beneficiaire", true);
        const auto sections =
            Dashboards::strategieSections(QJsonObject{{"finances", QJsonObject{{"mois_en_cours", month}}}});
        const Line* line = lineOf(sections, "finances", "Résultat du mois");
        QCOMPARE(line->value, value);
        QCOMPARE(line->tone, tone);
        QCOMPARE(line->hint, QStringLiteral("100 F encaissés · 200 F dépensés"));
    }

    void strategyPayrollAndRecovery()
    {
        const QJsonObject payload = parse(R"({
          "finances": {"masse_salariale": {"total": 5000000, "ratio_revenus": 42.5, "sain": true},
                       "tresorerie": {"total": 10, "caisse": 1, "banque": 2, "mobile_money": 7}},
          "recouvrement": {"taux": "87.5", "echeances_en_retard": {"nombre": 3, "montant": 45000},
                           "top_debiteurs": [{"prenom": "Awa", "nom": "Koné", "classe": "3ème B", "reste": 10}]},
          "gouvernance_alertes": {"alertes_financieres": [{"id": 1, "titre": "Dépassement", "message": "Électricité"}]},
          "pedagogie": {"moyenne_generale": 11.456, "moyennes_par_classe": []}
        })");
        const auto sections = Dashboards::strategieSections(payload);
        // ratio_revenus 42.5 is printed with a comma, and sain true appends "(sain)" and gives
        // Good.
        QCOMPARE(lineOf(sections, "finances", "Masse salariale")->hint, QStringLiteral("42,5% des revenus (sain)"));
        QCOMPARE(lineOf(sections, "finances", "Masse salariale")->tone, Tone::Good);
        QCOMPARE(lineOf(sections, "finances", "Trésorerie totale")->hint,
                 QStringLiteral("Caisse 1 F · Banque 2 F · MM 7 F"));
        // The rate arrives as the text "87.5" and is still read as a number.
        QCOMPARE(lineOf(sections, "recouvrement", "Taux")->value, QStringLiteral("87,5%"));
        // The count goes into the label and the amount into the value, with a link to debtors.
        const Line* band = lineOf(sections, "recouvrement", "3 échéance(s) en retard");
        QVERIFY(band);
        QCOMPARE(band->value, "45" + nnbsp + "000 F");
        QCOMPARE(band->link, QStringLiteral("/debiteurs"));
        QCOMPARE(band->linkText, QStringLiteral("Voir →"));
        QVERIFY(lineOf(sections, "recouvrement", "Awa KONÉ (3ème B)"));
        // No score in the payload shows "—".
        QCOMPARE(lineOf(sections, "gouvernance", "Score financier")->value, QStringLiteral("—"));
        // An alert line joins the titre and the message with an em dash.
        QVERIFY(lineOf(sections, "gouvernance", "Dépassement — Électricité"));
        // 11.456 rounds to two decimals, as a mark out of 20.
        QCOMPARE(lineOf(sections, "pedagogie", "Moyenne générale")->value, QStringLiteral("11,46/20"));

        // An empty masse_salariale reads as a 0% ratio, not healthy, which gives Caution.
        const auto unhealthy = Dashboards::strategieSections(parse(R"({"finances": {"masse_salariale": {}}})"));
        QCOMPARE(lineOf(unhealthy, "finances", "Masse salariale")->hint, QStringLiteral("0% des revenus (à surveiller)"));
        QCOMPARE(lineOf(unhealthy, "finances", "Masse salariale")->tone, Tone::Caution);
        QCOMPARE(lineOf(unhealthy, "gouvernance", "Aucune alerte financière ouverte.")->kind, Kind::Note);
    }

    void followUpCutsAndOptionalSections()
    {
        QJsonArray subjects;
        // Thirteen classes, thirteen subjects and nine struggling pupils each go one past the
        // limits checked below.
        for (int i = 0; i < 13; ++i)
            subjects.append(QJsonObject{{"matiere", QJsonObject{{"nom", QStringLiteral("Matière %1").arg(i + 1)}}},
                                        {"moyenne", 9.5},
                                        {"en_difficulte", true}});
        QJsonArray struggling;
        for (int i = 0; i < 9; ++i)
            struggling.append(QJsonObject{{"prenom", "P"}, {"nom", QStringLiteral("n%1").arg(i)}, {"moyenne", 7}});
        const QJsonObject payload{{"resultats_par_classe", classRows(13)},
                                  {"resultats_par_matiere", subjects},
                                  {"eleves_en_difficulte", QJsonObject{{"liste", struggling}, {"moins_de_8", 9}}}};
        const auto sections = Dashboards::suiviSections(payload, std::nullopt);
        const QStringList classes = labels(*sectionOf(sections, "resultats-classes"), Kind::Row);
        // Class rows are cut to 12, so "Classe 13" is dropped.
        QCOMPARE(classes.size(), 12);
        QCOMPARE(classes.last(), QStringLiteral("Classe 12 (40 élèves)"));
        QVERIFY(!classes.contains(QStringLiteral("Classe 13 (40 élèves)")));
        const Section& bySubject = *sectionOf(sections, "resultats-matieres");
        QCOMPARE(bySubject.lines.size(), 12);
        // 9.5 with en_difficulte set gives Alarm.
        QCOMPARE(bySubject.lines.first().tone, Tone::Alarm);
        QCOMPARE(bySubject.lines.first().value, QStringLiteral("9,5/20"));
        // Struggling pupils are cut to 8 rows.
        QCOMPARE(labels(*sectionOf(sections, "difficulte"), Kind::Row).size(), 8);
        // moins_de_8 at 9 gives Alarm; moins_de_10 is absent, so the line keeps Ink.
        QCOMPARE(lineOf(sections, "difficulte", "Moyenne < 8 (urgent)")->tone, Tone::Alarm);
        QCOMPARE(lineOf(sections, "difficulte", "Moyenne < 10")->tone, Tone::Ink);
        // A nullopt task count leaves out the instructions card, and sections without their keys
        // are left out too.
        QVERIFY(!sectionOf(sections, "instructions"));
        QVERIFY(!sectionOf(sections, "situation"));
        QVERIFY(!sectionOf(sections, "classes-examen"));

        const auto empty = Dashboards::suiviSections(QJsonObject{}, std::nullopt);
        QCOMPARE(sectionOf(empty, "resultats-classes")->lines.first().label, QStringLiteral("Aucune moyenne calculée."));
        // With no general average, the value is "—".
        QCOMPARE(lineOf(empty, "vue-generale", "Moyenne générale")->value, QStringLiteral("—"));

        const auto exams = Dashboards::suiviSections(
            parse(R"({"classes_examen": {"classes": [{"classe": "3ème A", "niveau": "3ème", "effectif": 41}]},
                      "situation_administrative_scolarite": {"eleves_non_a_jour": 4, "parents_a_orienter": 0}})"),
            std::nullopt);
        // The exam-class label joins the class, the level and the head count. The value is "—"
        // because no rate is given.
        QVERIFY(lineOf(exams, "classes-examen", "3ème A (3ème, 41 élèves)"));
        QCOMPARE(lineOf(exams, "classes-examen", "3ème A (3ème, 41 élèves)")->value, QStringLiteral("—"));
        // Four pupils not up to date gives Alarm; zero parents to guide gives Ink.
        QCOMPARE(lineOf(exams, "situation", "Non à jour")->tone, Tone::Alarm);
        QCOMPARE(lineOf(exams, "situation", "Parents à orienter")->tone, Tone::Ink);
    }

    void officeInstructions()
    {
        const QJsonObject answer = parse(R"({"data": {"items": [{"item_key": "notes"}, {"item_key": "notes"},
            {"item_key": "conseil"}, {"item_key": ""}, {"item_key": null}, {"titre": "sans clé"}]}})");
        // Only distinct, non-empty item_key values count: notes and conseil make 2. Duplicates,
        // empty strings, null and missing keys are skipped.
        QCOMPARE(Dashboards::countTaskKeys(answer), 2);
        // Items are found both under data and at the top level; a non-array gives 0.
        QCOMPARE(Dashboards::countTaskKeys(parse(R"({"items": [{"item_key": "a"}]})")), 1);
        QCOMPARE(Dashboards::countTaskKeys(parse(R"({"items": "none"})")), 0);
        QVERIFY(Dashboards::showsOfficeInstructions("directeur"));
        QVERIFY(!Dashboards::showsOfficeInstructions("directeur_adjoint"));
        // The role must match "directeur" exactly, case included.
        QVERIFY(!Dashboards::showsOfficeInstructions("Directeur"));

        const auto withTasks = Dashboards::suiviSections(QJsonObject{}, 2);
        const Section& card = *sectionOf(withTasks, "instructions");
        // Any pending tasks turn the card to Caution; a count of zero keeps it Ink.
        QCOMPARE(card.tone, Tone::Caution);
        QCOMPARE(card.lines.first().value, QStringLiteral("2"));
        // The tasks link uses the same page as the instructions action, with its own encoded
        // label.
        QCOMPARE(card.lines.last().link, QStringLiteral("/page-web?path=%2Ftoday&label=Mes%20t%C3%A2ches"));
        QCOMPARE(card.lines.last().linkText, QStringLiteral("Mes tâches →"));
        QCOMPARE(sectionOf(Dashboards::suiviSections(QJsonObject{}, 0), "instructions")->tone, Tone::Ink);
    }

    void numbersAndNames()
    {
        // A mark drops trailing zeros: 12.5 gives "12,5" and the text "14" gives "14". Non-numeric
        // text and an absent value give "—".
        QCOMPARE(Figures::mark(12.5), QStringLiteral("12,5/20"));
        QCOMPARE(Figures::mark(QJsonValue("14")), QStringLiteral("14/20"));
        QCOMPARE(Figures::mark(QJsonValue("n/a")), QStringLiteral("—"));
        QCOMPARE(Figures::mark(QJsonValue()), QStringLiteral("—"));
        QCOMPARE(Figures::decimal(12.345), QStringLiteral("12,35"));
        // A value that rounds to zero shows as "0", with no minus sign.
        QCOMPARE(Figures::decimal(-0.001), QStringLiteral("0"));
        QCOMPARE(Figures::francs(1234567.5), "1" + nnbsp + "234" + nnbsp + "568 F");
        QCOMPARE(Figures::fullNameCapitals("Awa", "Koné"), QStringLiteral("Awa KONÉ"));
        // The weekday and the month are French and capitalised.
        QCOMPARE(Dashboards::headerDate(QDate(2026, 12, 15)), QStringLiteral("Mardi 15 Décembre 2026"));
    }

    void cashHomeAlerts_data()
    {
        QTest::addColumn<QJsonArray>("alerts");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<Tone>("tone");
        // A single alert gives a singular heading and Caution.
        QTest::newRow("one alert, singular")
            << QJsonArray{QJsonObject{{"niveau", "normal"}, {"message", "Un"}}} << "1 alerte à traiter" << Tone::Caution;
        // One urgent alert makes the whole section an alarm, with a plural heading and the last
        // line in that tone too.
        QTest::newRow("two alerts of which one urgent: plural, alarm")
            << QJsonArray{QJsonObject{{"niveau", "normal"}, {"message", "Un"}},
                          QJsonObject{{"niveau", "urgent"}, {"message", "Deux"}}}
            << "2 alertes à traiter" << Tone::Alarm;
    }

    void cashHomeAlerts()
    {
        QFETCH(QJsonArray, alerts);
        QFETCH(QString, heading);
        QFETCH(Tone, tone);
        const auto sections = CashHome::sections(QJsonObject{{"alertes", alerts}});
        QCOMPARE(sections.first().title, heading);
        QCOMPARE(sections.first().tone, tone);
        QCOMPARE(sections.first().lines.size(), alerts.size());
        QCOMPARE(sections.first().lines.last().tone, tone);
        // With no alerts, the section is left out.
        QVERIFY(!sectionOf(CashHome::sections(QJsonObject{}), "alertes"));
    }

    void cashHomeTiles()
    {
        const auto sections = CashHome::sections(parse(R"({"kpis": {"encaissements_jour": 1234567.5,
            "nb_paiements_jour": "7", "reste_a_recouvrer": 0, "eleves_non_soldes": 3, "wave_en_attente": "x"}})"));
        QCOMPARE(lineOf(sections, "activite", "Encaissé aujourd'hui")->value, "1" + nnbsp + "234" + nnbsp + "568 F");
        // The cash amount of the day is absent, so it shows 0 F.
        QCOMPARE(lineOf(sections, "activite", "Espèces du jour")->value, QStringLiteral("0 F"));
        QCOMPARE(lineOf(sections, "activite", "Paiements du jour")->value, QStringLiteral("7"));
        // A zero remainder keeps Ink, while 3 unpaid pupils give Caution.
        QCOMPARE(lineOf(sections, "recouvrement", "Reste à recouvrer")->tone, Tone::Ink);
        QCOMPARE(lineOf(sections, "recouvrement", "Élèves non soldés")->tone, Tone::Caution);
        // The text "x" reads as 0, with the Ink tone.
        QCOMPARE(lineOf(sections, "wave", "Wave en attente")->value, QStringLiteral("0"));
        QCOMPARE(lineOf(sections, "wave", "Wave en attente")->tone, Tone::Ink);
        QCOMPARE(lineOf(sections, "wave", "Dépôt Wave attente")->value, QStringLiteral("0 F"));
        // A payload that is an array is accepted and yields no alertes section.
        QVERIFY(!sectionOf(CashHome::sections(QJsonArray{}), "alertes"));
    }

    void deskLists()
    {
        using CashierDesk::ListKind;
        const auto pending = CashierDesk::content(ListKind::Pending, parse(R"({"data": [
            {"id": 7, "eleve": {"id": 1001, "prenom": "Awa", "nom": "Koné"}, "classe": {"nom": "6ème A"}, "statut_inscription": "partiel"},
            {"id": 8, "eleve": {"id": 1002, "prenom": "Yao", "nom": "Bamba"}, "statut_inscription": "en_cours"}]})"));
        QCOMPARE(pending.rows.size(), 2);
        // Name with the surname upper-cased, the class name, an empty value, the badge for
        // "partiel", a true flag, and a link built from the enrolment id and then the pupil id.
        QCOMPARE(pending.rows.at(0), (CashierDesk::Row{"Awa KONÉ", "6ème A", "", "Inscrit partiellement", true,
                                                       "/caissiere/inscriptions/7/eleve/1001"}));
        // A status with no mapping is shown as it came.
        QCOMPARE(pending.rows.at(1).badge, QStringLiteral("en_cours"));
        QCOMPARE(pending.rows.at(1).subtitle, QStringLiteral("—"));
        // When data is not an array, there are no pending rows.
        QVERIFY(CashierDesk::content(ListKind::Pending, parse(R"({"data": {"rows": []}})")).rows.isEmpty());

        const auto debtors = CashierDesk::content(ListKind::Debtors, parse(R"({"data": {"total_reste": 51500,
            "rows": [{"eleve_id": 1, "prenom": "Awa", "nom": "Koné", "classe": "6ème A", "reste": 50000}, {"prenom": "Yao", "nom": "Bamba"}]}})"));
        // total_reste goes into the summary, grouped.
        QCOMPARE(debtors.summary, "Total restant dû : 51" + nnbsp + "500 F");
        // A debtor without reste shows 0 F.
        QCOMPARE(debtors.rows.at(1).value, QStringLiteral("0 F"));
        const auto noDebtors = CashierDesk::content(ListKind::Debtors, parse(R"({"data": {"rows": "aucun"}})"));
        QVERIFY(noDebtors.rows.isEmpty());
        // A rows value that is not an array leaves both the rows and the summary empty, and the
        // empty text appears.
        QVERIFY(noDebtors.summary.isEmpty());
        QCOMPARE(noDebtors.emptyText, QStringLiteral("Aucun débiteur à signaler pour le moment."));

        const auto slips = CashierDesk::content(ListKind::WaveSlips, parse(R"({"data": {"montant_total": 27500,
            "depots_recents": [{"reference": "WV-1", "date_depot": "2026-12-10", "nombre_paiements": 3, "montant_total": 45000,
                                "valide_par": {"prenom": "Marc", "nom": "Yao"}},
                               {"reference": "WV-2", "date_depot": "2026-12-14", "nombre_paiements": 1, "valide_par": null}]}})"));
        QCOMPARE(slips.summary, "Montant en attente de dépôt : 27" + nnbsp + "500 F");
        // The validator is appended only when valide_par is an object; the null in the second slip
        // leaves it out.
        QCOMPARE(slips.rows.at(0).subtitle, QStringLiteral("2026-12-10 · 3 paiement(s) · validé par Marc Yao"));
        QCOMPARE(slips.rows.at(1).subtitle, QStringLiteral("2026-12-14 · 1 paiement(s)"));
        // A slip without montant_total shows 0 F.
        QCOMPARE(slips.rows.at(1).value, QStringLiteral("0 F"));
        const auto noSlips = CashierDesk::content(ListKind::WaveSlips, parse(R"({"data": {}})"));
        // Unlike the debtors list, the slips summary is still shown at 0 F when the data is empty.
        QCOMPARE(noSlips.summary, QStringLiteral("Montant en attente de dépôt : 0 F"));
        QCOMPARE(noSlips.emptyText, QStringLiteral("Aucun bordereau de dépôt Wave pour le moment."));
    }

    void deskFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        using K = CashierDesk::ListKind;
        const int http = int(ApiError::Kind::Http);
        const int transport = int(ApiError::Kind::Transport);
        // A 403 gets a fixed delegation text only on debtors and Wave slips; the pending list
        // shows the service's own message.
        QTest::newRow("debtors 403: the delegation text")
            << int(K::Debtors) << http << 403 << "Interdit"
            << "Délégation « recouvrement » requise pour cet écran — demandez-la à la direction.";
        QTest::newRow("Wave 403: the delegation text") << int(K::WaveSlips) << http << 403 << "Interdit"
                                                       << "Délégation « Wave » requise pour cet écran — demandez-la à la direction.";
        QTest::newRow("pending 403: the service's message") << int(K::Pending) << http << 403 << "Interdit"
                                                            << "Interdit";
        QTest::newRow("debtors 500: the service's message") << int(K::Debtors) << http << 500 << "Panne" << "Panne";
        // A transport failure never shows the network layer's text; it gets a fixed French one.
        QTest::newRow("no answer: the fixed text, not the network layer's English")
            << int(K::Debtors) << transport << 0 << "Connection refused" << "Chargement impossible.";
    }

    void deskFailures()
    {
        QFETCH(int, kind);
        QFETCH(int, errorKind);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The columns are ints, so the enums are rebuilt by cast.
        const ApiError error{ApiError::Kind(errorKind), status, message};
        QCOMPARE(CashierDesk::loadFailure(CashierDesk::ListKind(kind), error), shown);
    }

    void paymentInput()
    {
        // Only an all-digit string is a pupil id: letters, a minus sign and empty text are
        // refused.
        QCOMPARE(CashierDesk::pupilId("1001"), std::optional<qint64>(1001));
        QVERIFY(!CashierDesk::pupilId("12a"));
        QVERIFY(!CashierDesk::pupilId("-3"));
        QVERIFY(!CashierDesk::pupilId(""));
        // The desk reads amounts with the one shared parser: grouped digits, whole francs, the maximum.
        QCOMPARE(CashierDesk::amountOf(" 12500 ").value_or(0), 12500);
        QCOMPARE(CashierDesk::amountOf("12 500").value_or(0), 12500);
        // A decimal comma is refused as not whole before the sign matters.
        QCOMPARE(CashierDesk::amountOf("-5,5").error(), Amount::Problem::NotWhole);
        QVERIFY(!CashierDesk::amountOf("douze"));
        QVERIFY(!CashierDesk::amountOf("+"));
        // 150 000 000 is past the allowed maximum.
        QCOMPARE(CashierDesk::amountOf("150 000 000").error(), Amount::Problem::TooLarge);
        // A transport failure gets a fixed text, while an HTTP refusal shows the service's
        // message.
        QCOMPARE(CashierDesk::paymentFailure({ApiError::Kind::Transport, 0, "Host unreachable"}),
                 QStringLiteral("Impossible d'enregistrer le paiement."));
        QCOMPARE(CashierDesk::paymentFailure({ApiError::Kind::Http, 422, "Montant refusé."}),
                 QStringLiteral("Montant refusé."));
    }

    // A scripted loader: each load waits for the test to answer it.
    void pageModelKeepsPayloadAndDropsSupersededLoads()
    {
        using Result = std::expected<SnapshotDisplay, QString>;
        // Each call to load appends one AsyncResult, so its index is the order of the load calls.
        QList<AsyncResult<Result>> pending;
        QObject context;
        auto loader = [&pending, &context](bool) -> QCoro::Task<Result> {
            // Parented to context, which outlives every load in the test.
            AsyncResult<Result> result(&context);
            pending.append(result);
            co_return co_await result;
        };
        SnapshotPageModel model(loader);
        QSignalSpy changed(&model, &SnapshotPageModel::changed);

        model.load(true);
        QVERIFY(model.isLoading());
        // The third field says whether the data came from cache; false here gives the offline
        // badge.
        pending.at(0).set(SnapshotDisplay{QJsonObject{{"n", 1}}, "2026-12-15T10:00:00.000Z", false, std::nullopt});
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.payload()->toObject().value("n").toInt(), 1);
        // Online with fresh data, there is no badge.
        QVERIFY(model.badgeText(true).isEmpty());
        QCOMPARE(model.badgeText(false), QStringLiteral("Données du 15 déc. 10:00 · hors ligne"));

        // A reload that fails keeps what is shown.
        model.load(true);
        // A failed reload carries an error and no payload, so the first payload stays.
        pending.at(1).set(SnapshotDisplay{std::nullopt, std::nullopt, false, QString("Panne")});
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.payload()->toObject().value("n").toInt(), 1);

        // Two loads: the first to answer is the older one, which is superseded.
        model.load(true);
        model.load(false);
        // The later load, at index 3, answers first and is shown.
        pending.at(3).set(SnapshotDisplay{QJsonObject{{"n", 3}}, "2026-12-15T11:00:00.000Z", true, std::nullopt});
        QTRY_COMPARE(model.payload()->toObject().value("n").toInt(), 3);
        // The older load, at index 2, answers afterwards and is dropped, even though it carries
        // data.
        pending.at(2).set(SnapshotDisplay{QJsonObject{{"n", 2}}, "x", false, std::nullopt});
        // The wait lets a wrongly applied late result reach the model before the check.
        QTest::qWait(20);
        QCOMPARE(model.payload()->toObject().value("n").toInt(), 3);
        // A cache flag of true gives " · cache" in the badge even online.
        QCOMPARE(model.badgeText(true), QStringLiteral("Données du 15 déc. 11:00 · cache"));

        // An unexpected failure of the load itself, then a refusal: the refusal clears the page.
        model.load(true);
        // An unexpected empty failure becomes the fixed text, and the previous payload is kept.
        pending.at(4).set(Result(std::unexpected(QString())));
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.error(), QStringLiteral("Chargement impossible."));
        QVERIFY(model.payload());
        model.load(true);
        SnapshotDisplay refused{std::nullopt, std::nullopt, false, QString("Accès refusé.")};
        // Only a result marked refused clears the payload, and it shows the service's text.
        refused.refused = true;
        pending.at(5).set(refused);
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(!model.payload());
        QCOMPARE(model.error(), QStringLiteral("Accès refusé."));
    }
};

QTEST_GUILESS_MAIN(DashboardsCoreTest)
#include "tst_dashboards_core.moc"
