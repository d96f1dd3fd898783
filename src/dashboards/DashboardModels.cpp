/*
 * Turns the service's dashboard payloads into lists of Figures sections for three steering
 * screens: pilotage, strategie and suivi. Each builder reads named JSON objects off the payload
 * and appends one Section per block in a fixed order, filling it with rows, tiles, notes and links
 * made by the Figures helpers. The client itself only picks tones by thresholds, cuts long lists,
 * adds a placeholder note when a list is empty, and adds optional sections only when their key
 * holds a JSON object. The helpers in the anonymous namespace share these tone and label rules
 * across the builders. countTaskKeys and showsOfficeInstructions decide the optional task count
 * passed to suiviSections, and the header functions return fixed text.
 */
#include "dashboards/DashboardModels.h"

#include "ui/Format.h"

#include <QLocale>
#include <QSet>
#include <QStringList>

using namespace Figures;

namespace Dashboards {

namespace {

// QJsonValue::toObject gives an empty object for any non-object payload (null, array, string).
// Every lookup below then reads from an empty object instead of failing, so a bad payload still
// produces the full set of non-optional sections.
QJsonObject payloadObject(const QJsonValue& payload)
{
    return payload.toObject();
}

// "danger" alarm, "warning" caution, anything else good.
Tone alertTone(const QString& niveau)
{
    // The comparison is exact and case-sensitive, so "Danger", "WARNING" or any unknown level all
    // fall through to Good.
    if (niveau == QLatin1String("danger"))
        return Tone::Alarm;
    if (niveau == QLatin1String("warning"))
        return Tone::Caution;
    return Tone::Good;
}

// Strictly greater than zero: 0 and negative values give false, as does anything numberOr0 turns
// into 0. Every "highlight only when non-zero" choice in this file goes through this test.
bool above0(const QJsonValue& value)
{
    return numberOr0(value) > 0;
}

// For example, absences_eleves_jour of 3 gives the `above` tone (Alarm in Vie scolaire), and 0
// gives `otherwise` (Muted).
Tone ifAbove0(const QJsonValue& value, Tone above, Tone otherwise)
{
    return above0(value) ? above : otherwise;
}

// Only kind and label are set; every other Line field keeps its default. It is used as a
// sub-heading ("Communication") inside another section, not as a section title.
Line heading(const QString& text)
{
    Line line;
    line.kind = Kind::Heading;
    line.label = text;
    return line;
}

// The first `limit` pupils of a list: name, class between brackets, amount owed.
void appendDebtors(QList<Line>& lines, const QJsonArray& rows, int limit)
{
    // The order is the service's, and the cut stops at whichever comes first. For example, 12
    // debtors with limit 5 give 5 lines, and 3 debtors give 3. Each line is Alarm, with the amount
    // taken from the pupil's `reste`.
    for (int i = 0; i < rows.size() && i < limit; ++i) {
        const QJsonObject pupil = rows.at(i).toObject();
        lines.append(row(pupilLabel(pupil), francs(pupil.value(QLatin1StringView("reste"))), Tone::Alarm));
    }
}

// An empty class name is shown as an em dash, so a row label never starts with nothing before "
// (".
QString classOrDash(const QJsonObject& row)
{
    const QString name = className(row);
    return name.isEmpty() ? QStringLiteral("—") : name;
}

// Builds the class label, then the headcount from `effectif` in brackets with the word "élèves".
// The same pattern is used for class rows in both strategie and suivi.
QString withHeadcount(const QJsonObject& row)
{
    return classOrDash(row) + QStringLiteral(" (") + count(row.value(QLatin1StringView("effectif"))) +
           QStringLiteral(" élèves)");
}

// QJsonValue::toBool returns the default for anything that is not a JSON boolean. A missing key,
// 1, or the string "true" therefore all read as false.
bool isTrue(const QJsonObject& parent, const char* key)
{
    return parent.value(QLatin1StringView(key)).toBool(false);
}

} // namespace

QString headerDate(const QDate& day)
{
    // SkipEmptyParts drops the empty pieces that doubled spaces would leave, and the join below
    // puts back single spaces. The output therefore never has runs of spaces.
    const QStringList words = Format::longDate(day).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList capitalised;
    for (const QString& word : words)
        capitalised.append(word.left(1).toUpper() + word.mid(1));
    return capitalised.join(QLatin1Char(' '));
}

QString actionLink(const QJsonObject& action)
{
    // Built once, on the first call, and shared by every later call. It maps the service's mobile
    // screen names to this desktop application's routes.
    static const QHash<QString, QString> screens = {
        {QStringLiteral("signalements"), QStringLiteral("/signalement")},
        {QStringLiteral("cloture-caisse"), QStringLiteral("/cloture-caisse")},
        {QStringLiteral("impayes"), QStringLiteral("/debiteurs")},
        {QStringLiteral("wave"), QStringLiteral("/depots-wave")},
        {QStringLiteral("presences-eleves"), QStringLiteral("/justifications")},
        {QStringLiteral("depenses"), QStringLiteral("/depenses")},
    };
    // A missing `mobile_screen` yields an empty string, which is not a key in the table, so the
    // lookup falls through to the checks below.
    const QString screen = action.value(QLatin1StringView("mobile_screen")).toString();
    if (const auto it = screens.constFind(screen); it != screens.constEnd())
        return *it;
    // This is checked only when the screen had no route. The portal link is built from the
    // action's own label.
    if (action.value(QLatin1StringView("key")).toString() == QLatin1String("instructions_bureaux"))
        return portalTodayLink(text(action, "label"));
    // An empty route tells pilotageSections to show the action as not yet available.
    return {};
}

// Sections come in this order: alerts, actions, treasury, recovery, expenses, the budget only when
// present, staff, then school life. Each list-based section gets a placeholder note when its list
// is empty, so no section is drawn without lines.
QList<Section> pilotageSections(const QJsonValue& payload)
{
    const QJsonObject data = payloadObject(payload);
    QList<Section> sections;

    Section alerts{QStringLiteral("alertes"), QStringLiteral("Alertes prioritaires")};
    for (const QJsonValue& value : list(data, "alertes")) {
        const QJsonObject alert = value.toObject();
        // Each alert is shown as a note whose tone comes from its `niveau` through alertTone.
        alerts.lines.append(note(text(alert, "message"), alertTone(text(alert, "niveau"))));
    }
    if (alerts.lines.isEmpty())
        alerts.lines.append(note(QStringLiteral("Aucune alerte prioritaire pour aujourd'hui."), Tone::Muted));
    sections.append(alerts);

    Section actions{QStringLiteral("actions"), QStringLiteral("Actions à traiter")};
    for (const QJsonValue& value : list(data, "actions_a_traiter")) {
        const QJsonObject action = value.toObject();
        Line line;
        line.kind = Kind::Action;
        line.count = count(action.value(QLatin1StringView("count")));
        line.label = text(action, "label");
        // A route from actionLink turns the line into a clickable "Ouvrir →". With no route, the
        // line stays unclickable, shows "Bientôt" with its tooltip and is muted.
        line.link = actionLink(action);
        if (line.link.isEmpty()) {
            line.value = soonText();
            line.tooltip = soonTooltip();
            line.tone = Tone::Muted;
        } else {
            line.linkText = QStringLiteral("Ouvrir →");
        }
        actions.lines.append(line);
    }
    if (actions.lines.isEmpty())
        actions.lines.append(note(QStringLiteral("Rien à traiter pour le moment."), Tone::Muted));
    sections.append(actions);

    const QJsonObject tresorerie = object(data, "tresorerie");
    Section treasury{QStringLiteral("tresorerie"), QStringLiteral("Trésorerie")};
    // All four figures are the service's own, except "Banque + Mobile". For example, banque 120000
    // plus mobile_money 30000 is formatted as 150000, and a missing part counts as whatever
    // numberOr0 reads (0 for a missing key).
    treasury.lines = {
        row(QStringLiteral("Encaissé aujourd'hui"), francs(tresorerie.value(QLatin1StringView("paiements_jour"))),
            Tone::Caution),
        row(QStringLiteral("Encaissé ce mois"), francs(tresorerie.value(QLatin1StringView("paiements_mois")))),
        row(QStringLiteral("Caisse"), francs(tresorerie.value(QLatin1StringView("caisse"))), Tone::Muted),
        row(QStringLiteral("Banque + Mobile"),
            Format::formatFrancs(numberOr0(tresorerie.value(QLatin1StringView("banque"))) +
                                 numberOr0(tresorerie.value(QLatin1StringView("mobile_money")))),
            Tone::Muted),
    };
    // The note about cancelled payments appears only when the month's count is above zero. It uses
    // the same count value as its number.
    if (const QJsonValue cancelled = tresorerie.value(QLatin1StringView("paiements_annules_mois")); above0(cancelled))
        treasury.lines.append(
            note(count(cancelled) + QStringLiteral(" paiement(s) annulé(s) ce mois — à vérifier."), Tone::Caution));
    sections.append(treasury);

    const QJsonObject recouvrement = object(data, "recouvrement");
    Section recovery{QStringLiteral("recouvrement"), QStringLiteral("Recouvrement")};
    const QJsonValue late = recouvrement.value(QLatin1StringView("total_en_retard"));
    recovery.lines = {
        row(QStringLiteral("Total en retard"), francs(late), Tone::Alarm),
        row(QStringLiteral("Relancés aujourd'hui"), count(recouvrement.value(QLatin1StringView("relancees_aujourdhui"))),
            Tone::Muted),
    };
    // Unlike strategie, `echeances_en_retard` is a list of pupils here, and only the first 5 are
    // shown.
    const QJsonArray overdue = list(recouvrement, "echeances_en_retard");
    appendDebtors(recovery.lines, overdue, 5);
    if (overdue.isEmpty())
        recovery.lines.append(note(QStringLiteral("Aucune échéance en retard."), Tone::Muted));
    // This depends on the total, not on the list. A positive total with an empty list therefore
    // shows both the "Aucune échéance" note and the "Voir tout →" link.
    if (above0(late))
        recovery.lines.append(link(QStringLiteral("Voir tout →"), QStringLiteral("/debiteurs")));
    sections.append(recovery);

    const QJsonObject depenses = object(data, "depenses");
    Section expenses{QStringLiteral("depenses"), QStringLiteral("Dépenses")};
    expenses.lines = {
        row(QStringLiteral("En attente"), count(depenses.value(QLatin1StringView("en_attente"))), Tone::Caution),
        row(QStringLiteral("Approuvées"), count(depenses.value(QLatin1StringView("approuvees_mois")))),
        row(QStringLiteral("Rejetées"), count(depenses.value(QLatin1StringView("rejetees_mois"))), Tone::Muted),
    };
    // Every category is listed, with no cut. The lines appear in the service's order after the
    // three counters.
    for (const QJsonValue& value : list(depenses, "par_categorie_mois")) {
        const QJsonObject category = value.toObject();
        expenses.lines.append(row(text(category, "categorie"), francs(category.value(QLatin1StringView("total")))));
    }
    sections.append(expenses);

    // The isObject check leaves out the whole budget section when the service sends no budget,
    // rather than showing empty figures.
    if (data.value(QLatin1StringView("budget")).isObject()) {
        const QJsonObject budget = object(data, "budget");
        const QJsonValue over = budget.value(QLatin1StringView("lignes_en_depassement"));
        // "Lignes en dépassement" is Alarm when above zero and Good at zero. Prévu and Réel keep
        // the default row tone.
        sections.append(Section{QStringLiteral("budget"),
                                QStringLiteral("Budget du mois"),
                                Tone::Ink,
                                {row(QStringLiteral("Prévu"), francs(budget.value(QLatin1StringView("prevu")))),
                                 row(QStringLiteral("Réel"), francs(budget.value(QLatin1StringView("reel")))),
                                 row(QStringLiteral("Lignes en dépassement"), count(over),
                                     ifAbove0(over, Tone::Alarm, Tone::Good))}});
    }

    const QJsonObject personnel = object(data, "personnel");
    const QJsonObject fiches = object(data, "fiches_paie");
    Section staff{QStringLiteral("personnel"), QStringLiteral("Personnel")};
    // Staff counts come from `personnel` and payslip figures from the separate `fiches_paie`
    // object. The three tiles precede the rows.
    staff.lines = {
        tile(QStringLiteral("actifs"), count(personnel.value(QLatin1StringView("total_actif")))),
        tile(QStringLiteral("titulaires"), count(personnel.value(QLatin1StringView("titulaires")))),
        tile(QStringLiteral("vacataires"), count(personnel.value(QLatin1StringView("vacataires")))),
        tile(QStringLiteral("contractuels"), count(personnel.value(QLatin1StringView("contractuels")))),
        row(QStringLiteral("Fiches en attente"), count(fiches.value(QLatin1StringView("en_attente"))),
            ifAbove0(fiches.value(QLatin1StringView("en_attente")), Tone::Caution, Tone::Muted)),
        row(QStringLiteral("Payées"), count(fiches.value(QLatin1StringView("payees"))), Tone::Good),
        row(QStringLiteral("Masse salariale"), francs(fiches.value(QLatin1StringView("masse_salariale_nette")))),
        row(QStringLiteral("Primes/Avances/Retenues"),
            QStringList{francs(fiches.value(QLatin1StringView("primes_mois"))),
                        francs(fiches.value(QLatin1StringView("avances_mois"))),
                        francs(fiches.value(QLatin1StringView("retenues_mois")))}
                .join(QStringLiteral(" / "))),
    };
    sections.append(staff);

    const QJsonObject discipline = object(data, "discipline");
    const QJsonObject communication = object(data, "communication");
    const QJsonValue absences = discipline.value(QLatin1StringView("absences_eleves_jour"));
    const QJsonValue tickets = discipline.value(QLatin1StringView("billets_absence_non_traites"));
    // School life reads from two objects: `discipline` for pupils and `communication` for SMS.
    const QJsonValue sms = communication.value(QLatin1StringView("solde_sms"));
    Section schoolLife{QStringLiteral("vie-scolaire"), QStringLiteral("Vie scolaire — aujourd'hui")};
    schoolLife.lines = {
        row(QStringLiteral("Absences"), count(absences), ifAbove0(absences, Tone::Alarm, Tone::Muted)),
        row(QStringLiteral("Retards"), count(discipline.value(QLatin1StringView("retards_eleves_jour"))), Tone::Muted),
        row(QStringLiteral("Billets à traiter"), count(tickets), ifAbove0(tickets, Tone::Caution, Tone::Muted)),
        heading(QStringLiteral("Communication")),
        row(QStringLiteral("Solde SMS"), count(sms), numberOr0(sms) < 50 ? Tone::Alarm : Tone::Ink),
        row(QStringLiteral("Envoyés"), count(communication.value(QLatin1StringView("sms_envoyes_jour"))), Tone::Muted),
        row(QStringLiteral("Relances"), count(communication.value(QLatin1StringView("relances_envoyees_jour"))),
            Tone::Muted),
    };
    sections.append(schoolLife);
    return sections;
}

// Sections come in this order: finances, recovery, expenses, the budget only when present,
// teaching, then governance. Most figures are tiles rather than rows.
QList<Section> strategieSections(const QJsonValue& payload)
{
    const QJsonObject data = payloadObject(payload);
    QList<Section> sections;

    const QJsonObject finances = object(data, "finances");
    const QJsonObject month = object(finances, "mois_en_cours");
    const QJsonObject treasury = object(finances, "tresorerie");
    const QJsonObject payroll = object(finances, "masse_salariale");
    // Profit is the service's `beneficiaire` flag, not the sign of `resultat`. When it is true the
    // result gets a "+" prefix and the Good tone; a false or missing flag gives no sign and Alarm.
    const bool profit = isTrue(month, "beneficiaire");
    const bool healthy = isTrue(payroll, "sain");
    sections.append(Section{
        QStringLiteral("finances"),
        QStringLiteral("Finances — résultat & trésorerie"),
        Tone::Ink,
        {tile(QStringLiteral("Résultat du mois"),
              (profit ? QStringLiteral("+") : QString()) + francs(month.value(QLatin1StringView("resultat"))),
              profit ? Tone::Good : Tone::Alarm,
              francs(month.value(QLatin1StringView("revenus"))) + QStringLiteral(" encaissés · ") +
                  francs(month.value(QLatin1StringView("depenses"))) + QStringLiteral(" dépensés")),
         tile(QStringLiteral("Trésorerie totale"), francs(treasury.value(QLatin1StringView("total"))), Tone::Good,
              QStringLiteral("Caisse ") + francs(treasury.value(QLatin1StringView("caisse"))) +
                  QStringLiteral(" · Banque ") + francs(treasury.value(QLatin1StringView("banque"))) +
                  QStringLiteral(" · MM ") + francs(treasury.value(QLatin1StringView("mobile_money")))),
         tile(QStringLiteral("Masse salariale"), francs(payroll.value(QLatin1StringView("total"))),
              healthy ? Tone::Good : Tone::Caution,
              count(payroll.value(QLatin1StringView("ratio_revenus"))) + QStringLiteral("% des revenus ") +
                  (healthy ? QStringLiteral("(sain)") : QStringLiteral("(à surveiller)")))}});

    const QJsonObject recouvrement = object(data, "recouvrement");
    Section recovery{QStringLiteral("recouvrement"), QStringLiteral("Recouvrement")};
    recovery.lines = {
        tile(QStringLiteral("Attendu"), francs(recouvrement.value(QLatin1StringView("total_attendu")))),
        tile(QStringLiteral("Encaissé"), francs(recouvrement.value(QLatin1StringView("total_paye"))), Tone::Good),
        tile(QStringLiteral("Reste dû"), francs(recouvrement.value(QLatin1StringView("reste"))), Tone::Alarm),
        tile(QStringLiteral("Taux"), percent(recouvrement.value(QLatin1StringView("taux")))),
    };
    // Here `echeances_en_retard` is an object holding `nombre` and `montant`, not the pupil list
    // used by pilotage.
    const QJsonObject overdue = object(recouvrement, "echeances_en_retard");
    // The clickable band leading to /debiteurs is added only when the overdue count is above zero.
    if (const QJsonValue number = overdue.value(QLatin1StringView("nombre")); above0(number)) {
        Line band = row(count(number) + QStringLiteral(" échéance(s) en retard"),
                        francs(overdue.value(QLatin1StringView("montant"))), Tone::Alarm);
        band.link = QStringLiteral("/debiteurs");
        band.linkText = QStringLiteral("Voir →");
        recovery.lines.append(band);
    }
    // The top debtors follow the band (or the four tiles when there is no band), cut to 5.
    appendDebtors(recovery.lines, list(recouvrement, "top_debiteurs"), 5);
    sections.append(recovery);

    const QJsonObject depenses = object(data, "depenses");
    const QJsonValue over = depenses.value(QLatin1StringView("lignes_en_depassement"));
    sections.append(Section{
        QStringLiteral("depenses"),
        QStringLiteral("Dépenses"),
        Tone::Ink,
        {tile(QStringLiteral("En attente"), count(depenses.value(QLatin1StringView("en_attente"))), Tone::Caution),
         tile(QStringLiteral("Validées ce mois"), count(depenses.value(QLatin1StringView("validees_ce_mois"))),
              Tone::Good),
         tile(QStringLiteral("Rejetées ce mois"), count(depenses.value(QLatin1StringView("rejetees_ce_mois")))),
         tile(QStringLiteral("Lignes en dépassement"), count(over), ifAbove0(over, Tone::Alarm, Tone::Good))}});

    if (data.value(QLatin1StringView("budget")).isObject()) {
        const QJsonObject budget = object(data, "budget");
        sections.append(Section{QStringLiteral("budget"),
                                QStringLiteral("Budget ") + text(budget, "libelle"),
                                Tone::Ink,
                                {tile(QStringLiteral("Consommé"),
                                      percent(budget.value(QLatin1StringView("consomme_pourcent")))),
                                 tile(QStringLiteral("Écart"), francs(budget.value(QLatin1StringView("ecart"))))}});
    }

    const QJsonObject pedagogie = object(data, "pedagogie");
    Section teaching{QStringLiteral("pedagogie"), QStringLiteral("Pédagogie")};
    teaching.lines = {
        tile(QStringLiteral("Moyenne générale"), mark(pedagogie.value(QLatin1StringView("moyenne_generale")))),
        tile(QStringLiteral("Élèves en difficulté"), count(pedagogie.value(QLatin1StringView("eleves_en_difficulte"))),
             Tone::Caution),
    };
    const QJsonArray classes = list(pedagogie, "moyennes_par_classe");
    // Class averages are cut to the first 8, in the service's order, each labelled with its
    // headcount.
    for (int i = 0; i < classes.size() && i < 8; ++i) {
        const QJsonObject classRow = classes.at(i).toObject();
        teaching.lines.append(row(withHeadcount(classRow), mark(classRow.value(QLatin1StringView("moyenne")))));
    }
    sections.append(teaching);

    const QJsonObject governance = object(data, "gouvernance_alertes");
    Section governanceSection{QStringLiteral("gouvernance"), QStringLiteral("Gouvernance & alertes")};
    // The score is nested one level deeper, as `score_financier.score`. Anything that is not an
    // object is shown as an em dash.
    const QJsonValue score = governance.value(QLatin1StringView("score_financier"));
    governanceSection.lines = {
        tile(QStringLiteral("Score financier"),
             score.isObject() ? count(score.toObject().value(QLatin1StringView("score"))) : QStringLiteral("—")),
        tile(QStringLiteral("Alertes critiques"),
             count(governance.value(QLatin1StringView("alertes_financieres_critiques")))),
        tile(QStringLiteral("Pointages non traités"),
             count(governance.value(QLatin1StringView("alertes_pointage_non_traitees")))),
    };
    const QJsonArray financial = list(governance, "alertes_financieres");
    // Every financial alert is listed, with no cut, as "titre — message" in the Caution tone. The
    // placeholder follows only when there is none.
    for (const QJsonValue& value : financial) {
        const QJsonObject alert = value.toObject();
        governanceSection.lines.append(
            note(text(alert, "titre") + QStringLiteral(" — ") + text(alert, "message"), Tone::Caution));
    }
    if (financial.isEmpty())
        governanceSection.lines.append(note(QStringLiteral("Aucune alerte financière ouverte."), Tone::Muted));
    sections.append(governanceSection);
    return sections;
}

// Sections come in this order: instructions when a task count is given, the situation when
// present, the overview, class results, subject results, struggling pupils, teachers, then exam
// classes when present.
QList<Section> suiviSections(const QJsonValue& payload, std::optional<int> taskCount)
{
    const QJsonObject data = payloadObject(payload);
    QList<Section> sections;

    // An empty optional leaves out the instructions card entirely, while 0 still shows it. For
    // example, 0 gives Ink, and 3 gives Caution on both the section and its tile.
    if (taskCount) {
        Section instructions{QStringLiteral("instructions"), QStringLiteral("Instructions des bureaux"),
                             *taskCount > 0 ? Tone::Caution : Tone::Ink};
        instructions.lines = {tile(QStringLiteral("Instructions des bureaux"), QString::number(*taskCount),
                                   *taskCount > 0 ? Tone::Caution : Tone::Ink),
                              link(QStringLiteral("Mes tâches →"), portalTodayLink(QStringLiteral("Mes tâches")))};
        sections.append(instructions);
    }

    if (data.value(QLatin1StringView("situation_administrative_scolarite")).isObject()) {
        const QJsonObject s = object(data, "situation_administrative_scolarite");
        // The lambda reads keys from `s` by reference, so each ifAbove0 below tests the same value
        // its count shows.
        auto value = [&s](const char* key) { return s.value(QLatin1StringView(key)); };
        sections.append(Section{
            QStringLiteral("situation"),
            QStringLiteral("Situation administrative et scolarité"),
            Tone::Ink,
            {note(QStringLiteral("Lecture seule — pour organiser la pédagogie."), Tone::Muted),
             link(QStringLiteral("Voir les élèves non à jour →"), QStringLiteral("/debiteurs")),
             tile(QStringLiteral("Élèves inscrits"), count(value("eleves_inscrits"))),
             tile(QStringLiteral("Sans inscription"), count(value("eleves_sans_inscription")),
                  ifAbove0(value("eleves_sans_inscription"), Tone::Caution, Tone::Ink)),
             tile(QStringLiteral("À jour de scolarité"), count(value("eleves_a_jour")), Tone::Good),
             tile(QStringLiteral("Non à jour"), count(value("eleves_non_a_jour")),
                  ifAbove0(value("eleves_non_a_jour"), Tone::Alarm, Tone::Ink)),
             tile(QStringLiteral("Reste global (non à jour)"), francs(value("reste_global_non_a_jour"))),
             tile(QStringLiteral("Parents à orienter"), count(value("parents_a_orienter")),
                  ifAbove0(value("parents_a_orienter"), Tone::Caution, Tone::Ink))}});
    }

    const QJsonObject overview = object(data, "vue_generale");
    sections.append(Section{
        QStringLiteral("vue-generale"),
        QStringLiteral("Vue générale"),
        Tone::Ink,
        {tile(QStringLiteral("Classes actives"), count(overview.value(QLatin1StringView("nombre_classes")))),
         tile(QStringLiteral("Effectif total"), count(overview.value(QLatin1StringView("effectif_total")))),
         tile(QStringLiteral("Moyenne générale"), mark(overview.value(QLatin1StringView("moyenne_generale_ecole")))),
         tile(QStringLiteral("Professeurs actifs"), count(overview.value(QLatin1StringView("professeurs_actifs"))))}});

    // The service's `en_difficulte` flag decides the tone of both the class and the subject result
    // lines: Alarm when true, Good otherwise.
    auto resultTone = [](const QJsonObject& r) { return isTrue(r, "en_difficulte") ? Tone::Alarm : Tone::Good; };
    Section byClass{QStringLiteral("resultats-classes"), QStringLiteral("Résultats par classe")};
    const QJsonArray classes = list(data, "resultats_par_classe");
    // Class results are cut to 12 and keep the service's order.
    for (int i = 0; i < classes.size() && i < 12; ++i) {
        const QJsonObject r = classes.at(i).toObject();
        byClass.lines.append(row(withHeadcount(r), mark(r.value(QLatin1StringView("moyenne"))), resultTone(r)));
    }
    if (byClass.lines.isEmpty())
        byClass.lines.append(note(QStringLiteral("Aucune moyenne calculée."), Tone::Muted));
    sections.append(byClass);

    Section bySubject{QStringLiteral("resultats-matieres"), QStringLiteral("Résultats par matière")};
    const QJsonArray subjects = list(data, "resultats_par_matiere");
    for (int i = 0; i < subjects.size() && i < 12; ++i) {
        const QJsonObject r = subjects.at(i).toObject();
        // The subject name is read from the nested `matiere.nom` and trimmed. A blank name is
        // shown as an em dash.
        const QString name = text(object(r, "matiere"), "nom").trimmed();
        bySubject.lines.append(row(name.isEmpty() ? QStringLiteral("—") : name,
                                   mark(r.value(QLatin1StringView("moyenne"))), resultTone(r)));
    }
    if (bySubject.lines.isEmpty())
        bySubject.lines.append(note(QStringLiteral("Aucune moyenne calculée."), Tone::Muted));
    sections.append(bySubject);

    const QJsonObject struggling = object(data, "eleves_en_difficulte");
    const QJsonValue below10 = struggling.value(QLatin1StringView("moins_de_10"));
    const QJsonValue below8 = struggling.value(QLatin1StringView("moins_de_8"));
    Section difficulty{QStringLiteral("difficulte"), QStringLiteral("Élèves en difficulté")};
    difficulty.lines = {
        tile(QStringLiteral("Moyenne < 10"), count(below10), ifAbove0(below10, Tone::Caution, Tone::Ink)),
        tile(QStringLiteral("Moyenne < 8 (urgent)"), count(below8), ifAbove0(below8, Tone::Alarm, Tone::Ink)),
    };
    const QJsonArray pupils = list(struggling, "liste");
    // Struggling pupils are cut to the first 8. No placeholder is added, because the two tiles
    // always keep the section non-empty.
    for (int i = 0; i < pupils.size() && i < 8; ++i) {
        const QJsonObject pupil = pupils.at(i).toObject();
        difficulty.lines.append(row(pupilLabel(pupil), mark(pupil.value(QLatin1StringView("moyenne"))), Tone::Alarm));
    }
    sections.append(difficulty);

    const QJsonObject teachers = object(data, "professeurs");
    const QJsonValue lateMarks = teachers.value(QLatin1StringView("evaluations_notes_en_retard"));
    const QJsonValue absent = teachers.value(QLatin1StringView("absences_enseignants_jour"));
    // Late marks are Caution and absent teachers Alarm, each only when above zero. The third tile
    // keeps the default tone.
    sections.append(Section{
        QStringLiteral("professeurs"),
        QStringLiteral("Professeurs"),
        Tone::Ink,
        {tile(QStringLiteral("Notes en retard"), count(lateMarks), ifAbove0(lateMarks, Tone::Caution, Tone::Ink)),
         tile(QStringLiteral("Absents aujourd'hui"), count(absent), ifAbove0(absent, Tone::Alarm, Tone::Ink)),
         tile(QStringLiteral("Alertes non traitées"),
              count(teachers.value(QLatin1StringView("alertes_pointage_non_traitees"))))}});

    // The exam section is added only when `classes_examen` holds an object, and it lists every
    // class, with no cut.
    if (data.value(QLatin1StringView("classes_examen")).isObject()) {
        const QJsonObject exams = object(data, "classes_examen");
        Section examSection{QStringLiteral("classes-examen"), QStringLiteral("Classes d'examen")};
        examSection.lines = {
            tile(QStringLiteral("Effectif total"), count(exams.value(QLatin1StringView("effectif_total")))),
            tile(QStringLiteral("Moyenne générale"), mark(exams.value(QLatin1StringView("moyenne_generale")))),
        };
        const QJsonArray examClasses = list(exams, "classes");
        for (const QJsonValue& value : examClasses) {
            const QJsonObject r = value.toObject();
            // The label reads like "class (niveau, effectif élèves)", with an em dash when the
            // class has no name.
            examSection.lines.append(row(classOrDash(r) + QStringLiteral(" (") + text(r, "niveau") +
                                             QStringLiteral(", ") + count(r.value(QLatin1StringView("effectif"))) +
                                             QStringLiteral(" élèves)"),
                                         mark(r.value(QLatin1StringView("moyenne")))));
        }
        if (examClasses.isEmpty())
            examSection.lines.append(note(QStringLiteral("Aucune classe d'examen identifiée."), Tone::Muted));
        sections.append(examSection);
    }
    return sections;
}

int countTaskKeys(const QJsonValue& answer)
{
    // This accepts either the service's envelope with a `data` member or the bare payload. When
    // `data` is present it is used even if it is not an object, and toObject then makes it empty.
    QJsonValue data = answer;
    if (answer.isObject() && answer.toObject().contains(QLatin1StringView("data")))
        data = answer.toObject().value(QLatin1StringView("data"));
    QSet<QString> keys;
    for (const QJsonValue& item : list(data.toObject(), "items")) {
        // Keys are trimmed before the set check, so surrounding spaces do not create new keys, and
        // blank keys are skipped. For example, the keys "a", " a ", "" and "b" count as 2.
        const QString key = text(item.toObject(), "item_key").trimmed();
        if (!key.isEmpty())
            keys.insert(key);
    }
    // Converts the set's qsizetype size to int for the caller.
    return int(keys.size());
}

bool showsOfficeInstructions(const QString& role)
{
    // The comparison is exact and case-sensitive, so "Directeur" does not qualify.
    return role == QLatin1String("directeur");
}

Header pilotageHeader()
{
    // The fields are title, line, question and loading text. The empty second member leaves the
    // under-title line blank for this screen.
    return {QStringLiteral("Tableau de bord"), {}, QStringLiteral("Que devez-vous piloter aujourd'hui ?"),
            QStringLiteral("Chargement du tableau de bord…")};
}

Header strategieHeader()
{
    // As with pilotage, the under-title line is empty. Only the follow-up header fills it.
    return {QStringLiteral("Vue stratégique"), {},
            QStringLiteral("L'établissement est-il bien géré, rentable, et capable d'améliorer le niveau des élèves ?"),
            QStringLiteral("Chargement de la vue stratégique…")};
}

Header suiviHeader()
{
    return {QStringLiteral("Suivi pédagogique"), QStringLiteral("Tableau de bord du Directeur des Études"),
            QStringLiteral("Les élèves apprennent-ils réellement, les professeurs font-ils leur travail, les classes "
                           "progressent-elles ?"),
            QStringLiteral("Chargement du suivi pédagogique…")};
}

} // namespace Dashboards
