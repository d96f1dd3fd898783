/*
 * Builds the sections of the cash home screen from one JSON payload. An alert box comes first,
 * only when "alertes" holds entries, then three sections of tiles read from the "kpis" object,
 * always in the same order. Some tiles switch to the caution tone when their figure is non-zero,
 * and two links lead to the debtors and Wave deposit pages.
 */
#include "cash/CashHomeModel.h"

using namespace Figures;

namespace CashHome {

QString alertHeading(int count)
{
    // Singular for 0 or 1: 1 gives "1 alerte à traiter", 3 gives "3 alertes à traiter".
    return QStringLiteral("%1 %2 à traiter").arg(count).arg(count > 1 ? QStringLiteral("alertes")
                                                                       : QStringLiteral("alerte"));
}

QList<Section> sections(const QJsonValue& payload)
{
    const QJsonObject data = payload.toObject();
    const QJsonObject kpis = object(data, "kpis");
    // A key missing from kpis yields an undefined JSON value rather than failing.
    auto value = [&kpis](const char* key) { return kpis.value(QLatin1StringView(key)); };
    // Highlighted when non-zero: the value in the caution colour.
    auto highlighted = [&](const char* key) { return numberOr0(value(key)) != 0 ? Tone::Caution : Tone::Ink; };

    QList<Section> result;
    const QJsonArray alerts = list(data, "alertes");
    if (!alerts.isEmpty()) {
        // The box starts in the caution tone. One urgent alert raises the whole box to alarm,
        // while each line keeps its own tone.
        Section box{QStringLiteral("alertes"), alertHeading(int(alerts.size())), Tone::Caution};
        for (const QJsonValue& entry : alerts) {
            const QJsonObject alert = entry.toObject();
            // Any niveau other than exactly "urgent", a missing one included, is treated as
            // caution.
            const bool urgent = text(alert, "niveau") == QLatin1String("urgent");
            if (urgent)
                box.tone = Tone::Alarm;
            Line line = note(text(alert, "message"), urgent ? Tone::Alarm : Tone::Caution);
            line.bullet = true;
            box.lines.append(line);
        }
        result.append(box);
    }
    // No highlight tone is passed to the activity tiles, so their figures never turn to caution.
    result.append(Section{QStringLiteral("activite"),
                          QStringLiteral("Activité du jour"),
                          Tone::Ink,
                          {tile(QStringLiteral("Encaissé aujourd'hui"), francs(value("encaissements_jour"))),
                           tile(QStringLiteral("Paiements du jour"), count(value("nb_paiements_jour"))),
                           tile(QStringLiteral("Espèces du jour"), francs(value("especes_jour"))),
                           tile(QStringLiteral("Wave du jour"), francs(value("wave_jour")))}});
    // Outstanding amounts and open counts are highlighted when non-zero; the two links follow the
    // tiles.
    result.append(Section{
        QStringLiteral("recouvrement"),
        QStringLiteral("Global & recouvrement"),
        Tone::Ink,
        {tile(QStringLiteral("Reste à recouvrer"), francs(value("reste_a_recouvrer")), highlighted("reste_a_recouvrer")),
         tile(QStringLiteral("Élèves non soldés"), count(value("eleves_non_soldes")), highlighted("eleves_non_soldes")),
         tile(QStringLiteral("Absents débiteurs"), count(value("absents_debiteurs")), highlighted("absents_debiteurs")),
         tile(QStringLiteral("Signalements"), count(value("signalements_ouverts")),
              highlighted("signalements_ouverts")),
         link(QStringLiteral("Débiteurs →"), QStringLiteral("/caissiere/debiteurs")),
         link(QStringLiteral("Dépôts Wave →"), QStringLiteral("/caissiere/depots-wave"))}});
    result.append(Section{
        QStringLiteral("wave"),
        QStringLiteral("Suivi Wave & relances"),
        Tone::Ink,
        {tile(QStringLiteral("Wave en attente"), count(value("wave_en_attente")), highlighted("wave_en_attente")),
         tile(QStringLiteral("Relances du jour"), count(value("relances_jour"))),
         tile(QStringLiteral("Reliquats à faire"), count(value("reliquats_a_completer")),
              highlighted("reliquats_a_completer")),
         tile(QStringLiteral("Dépôt Wave attente"), francs(value("montant_depot_wave_attente")))}});
    return result;
}

} // namespace CashHome
