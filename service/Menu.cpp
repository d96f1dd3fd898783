/*
 * Holds the fixed catalogue of sidebar entries and filters it by the user's role. roleBit maps an
 * account to one bit, and each entry carries a mask of the bits allowed to see it. sectionsFor,
 * allows and allNativePaths all walk the same catalogue, so adding or moving an entry changes the
 * menu JSON, the route check and the path list together. A role text not listed in roleBit yields
 * 0, which matches no mask, not even ALL, so such a user gets an empty menu and every route is
 * refused.
 */
#include "Menu.h"

#include <QJsonObject>

#include <vector>

namespace menu {

namespace {

// One bit per role, bits 0 to 11. fondateur and gestionnaire are each split in two by a flag of
// the account, so one role text can map to either of two bits.
enum Role : unsigned {
    SA = 1u << 0,   // super_admin
    FG = 1u << 1,   // fondateur gérant
    FN = 1u << 2,   // fondateur non gérant
    GM = 1u << 3,   // gestionnaire mandataire
    GN = 1u << 4,   // gestionnaire sans mandat
    DIR = 1u << 5,  // directeur
    DA = 1u << 6,   // directeur_adjoint
    SEC = 1u << 7,  // secretaire
    CAI = 1u << 8,  // caissier, caissiere
    CPT = 1u << 9,  // comptable
    ENS = 1u << 10, // enseignant
    EDU = 1u << 11, // educateur
};
// Bits 0 to 6, or 0x7F: both kinds of fondateur, both kinds of gestionnaire, the super_admin and
// the two director roles.
constexpr unsigned DIRECTION = SA | FG | FN | GM | GN | DIR | DA;
// DIRECTION without FN and GN, or 0x6B. A non-gérant founder therefore sees strategie but not
// parametres-etablissement.
constexpr unsigned EDITORS = SA | FG | GM | DIR | DA; // hasDirectionRole
// 0x300, the cashier and accountant bits. Most Caisse entries add only SA, FG and GM to it, while
// the Recouvrement entries add all of DIRECTION.
constexpr unsigned CASH = CAI | CPT;
// 0x8FF: DIRECTION plus the secretary and educator bits. Teachers and cash roles are not included
// and are added entry by entry.
constexpr unsigned OFFICE = DIRECTION | SEC | EDU;
// 0xFFFF sets bits 0 to 15 while roles use 0 to 11, so any nonzero bit from roleBit matches it.
constexpr unsigned ALL = 0xFFFFu;

// Comparisons are exact and case-sensitive, so "Directeur" or a trailing space falls through to 0.
unsigned roleBit(const Account& account)
{
    const QString& r = account.role;
    if (r == QLatin1String("super_admin"))
        return SA;
    if (r == QLatin1String("fondateur"))
        return account.isGerant ? FG : FN;
    if (r == QLatin1String("gestionnaire"))
        return account.isMandataire ? GM : GN;
    if (r == QLatin1String("directeur"))
        return DIR;
    if (r == QLatin1String("directeur_adjoint"))
        return DA;
    if (r == QLatin1String("secretaire"))
        return SEC;
    // Both spellings give the same bit, so either form of cashier sees the same menu.
    if (r == QLatin1String("caissier") || r == QLatin1String("caissiere"))
        return CAI;
    if (r == QLatin1String("comptable"))
        return CPT;
    if (r == QLatin1String("enseignant"))
        return ENS;
    if (r == QLatin1String("educateur"))
        return EDU;
    return 0;
}

// Outline icons, 24 by 24, drawn with a stroke of 2.
namespace icon {
// Each string is sent unchanged as an entry's icon member. Several entries share one, such as
// chart for both Pilotage and Rapports détaillés.
const char* home = "M3 11.5 12 4l9 7.5M5 10v10h5v-6h4v6h5V10";
const char* chart = "M4 20V10M10 20V4M16 20v-7M22 20H2";
const char* compass = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zm4 5-2.5 5.5L8 16l2.5-5.5z";
const char* book = "M4 5a2 2 0 0 1 2-2h13v16H6a2 2 0 0 0-2 2zM4 21V5M8 7h7";
const char* users = "M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 21a7 7 0 0 1 14 0M17 11a3 3 0 1 0 0-6M22 21a6 6 0 0 0-4-5.6";
const char* userPlus = "M10 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM3 21a7 7 0 0 1 14 0M19 8v6M16 11h6";
const char* folder = "M3 6a2 2 0 0 1 2-2h5l2 2h7a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z";
const char* wallet = "M3 7a2 2 0 0 1 2-2h13v4M3 7v11a2 2 0 0 0 2 2h15V9H5a2 2 0 0 1-2-2zM16 14h2";
const char* receipt = "M6 3h12v18l-3-2-3 2-3-2-3 2zM9 8h6M9 12h6";
const char* alert = "M12 3 2 20h20zM12 10v4M12 17h.01";
const char* check = "M4 4h16v16H4zM8 12l3 3 5-6";
const char* calendar = "M4 6h16v14H4zM4 10h16M8 3v4M16 3v4";
const char* clock = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7v5l3 2";
const char* heart = "M12 20s-7-4.5-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.5-7 10-7 10z";
const char* bus = "M5 4h14v12H5zM5 10h14M7 19v-3M17 19v-3M8 13.5h.01M16 13.5h.01";
const char* utensils = "M7 3v8M5 3v5a2 2 0 0 0 4 0V3M7 11v10M17 3c-2 2-2 6 0 8v10";
const char* megaphone = "M3 10v4l12 5V5zM15 9h3a3 3 0 0 1 0 6h-3M6 15l1 5h3l-1-4";
const char* message = "M4 4h16v12H8l-4 4z";
const char* globe = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18";
const char* settings = "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 "
                       "19.1 7 17M17 7l2.1-2.1";
const char* sparkles =
    "M12 3l1.8 4.2L18 9l-4.2 1.8L12 15l-1.8-4.2L6 9l4.2-1.8zM19 15l.9 2.1L22 18l-2.1.9L19 21l-.9-2.1L16 18l2.1-.9z";
const char* briefcase = "M3 8h18v12H3zM8 8V5h8v3M3 13h18";
const char* library = "M4 4h4v16H4zM10 4h4v16h-4zM16 5l4 1-3 14-4-1z";
const char* box = "M3 7l9-4 9 4v10l-9 4-9-4zM3 7l9 4 9-4M12 11v10";
const char* shield = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z";
const char* video = "M3 6h12v12H3zM15 10l6-3v10l-6-3";
const char* door = "M6 3h10v18H6zM13 12h.01M16 21h4";
const char* bed = "M3 18V8M3 14h18v4M21 14v-2a3 3 0 0 0-3-3h-7v5M7 11a1.5 1.5 0 1 0 0-3";
const char* flag = "M5 21V4M5 4h11l-2 4 2 4H5";
const char* grid = "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z";
const char* pen = "M4 20h4L19 9l-4-4L4 16zM13 7l4 4";
const char* award = "M12 3a6 6 0 1 0 0 12 6 6 0 0 0 0-12zM8.5 13.5 7 21l5-3 5 3-1.5-7.5";
const char* bank = "M3 10h18M5 10v8M9 10v8M15 10v8M19 10v8M3 21h18M12 3l9 5H3z";
const char* idCard = "M3 5h18v14H3zM7 10a2 2 0 1 0 4 0 2 2 0 0 0-4 0M6 16a3 3 0 0 1 6 0M14 9h4M14 13h4";
const char* swap = "M4 8h13l-3-3M20 16H7l3 3";
} // namespace icon

// One menu line: key and label are sent as given, and roles is the mask of bits allowed to see the
// entry. An entry with both paths null, like visioconference, is still listed, but it opens
// nothing and allows never matches it.
struct Entry
{
    const char* key;
    const char* label;
    const char* icon;
    const char* nativePath; // nullptr: none
    const char* webPath;    // nullptr: none
    unsigned roles;
};

// A labelled block of entries inside a section. It is dropped from the output when none of its
// entries is visible.
struct Group
{
    const char* label;
    std::vector<Entry> entries;
};

// A sidebar heading holding groups and loose items, and sectionsFor emits the groups before the
// items. With direct set, sectionsFor reads only items[0] and ignores groups, so such a section
// needs at least one item.
struct Section
{
    const char* title;
    std::vector<Group> groups;
    std::vector<Entry> items;
    bool direct = false; // one entry (items[0]) shown alone
};

// Built once, on the first call, and never changed. The vector order is the order of sections,
// groups and entries in the menu, and also the scan order of allows.
const std::vector<Section>& catalogue()
{
    static const std::vector<Section> sections = {
        {"Accueil", {}, {{"accueil", "Accueil", icon::home, "/", nullptr, ALL}}, true},
        {"Pilotage",
         {{"Tableaux de bord",
           {{"pilotage", "Pilotage", icon::chart, "/pilotage", nullptr, EDITORS},
            {"strategie", "Vue stratégique", icon::compass, "/strategie", nullptr, SA | FG | FN | GM | GN},
            {"suivi-pedagogique", "Suivi pédagogique", icon::book, "/suivi-pedagogique", nullptr, DIRECTION}}}},
         {{"rapports", "Rapports détaillés", icon::chart, nullptr, "/portail/rapports", DIRECTION},
          {"parametres-etablissement", "Paramètres de l'établissement", icon::settings, nullptr,
           "/portail/parametres-etablissement", EDITORS},
          {"agence-ia", "Agence IA", icon::sparkles, "/agence-ia", nullptr, SA | FG | FN | GM | GN},
          {"portefeuille", "Portefeuille", icon::briefcase, "/portefeuille", nullptr, SA | FG | FN}}},
        {"Scolarité",
         {{"Inscriptions",
           {{"preinscriptions", "Préinscriptions", icon::userPlus, "/preinscriptions", nullptr, OFFICE},
            {"inscriptions", "Inscriptions", icon::userPlus, "/inscriptions", nullptr, OFFICE},
            {"classes-a-confirmer", "Classes à confirmer", icon::check, "/director/classes-a-confirmer", nullptr,
             EDITORS},
            {"rentree", "Préinscriptions à traiter", icon::folder, "/educateur/rentree", nullptr,
             SA | DIR | DA | SEC | EDU}}},
          {"Élèves",
           {{"dossiers", "Dossiers élèves", icon::folder, "/dossiers", nullptr, OFFICE | CASH},
            {"annuaire", "Annuaire", icon::users, "/annuaire", nullptr, ALL},
            {"cartes-scolaires", "Cartes scolaires", icon::idCard, "/cartes-scolaires", nullptr, OFFICE}}}},
         {{"dossiers-portail", "Dossiers complets (portail)", icon::globe, nullptr, "/portail/eleves", OFFICE}}},
        {"Caisse",
         {{"Encaissements",
           {{"finances", "Caisse & encaissements", icon::wallet, "/finances", nullptr, CASH | SA | FG | GM},
            {"caissiere", "Accueil caisse", icon::wallet, "/caissiere", nullptr, CASH | SA | FG | GM},
            {"inscriptions-a-encaisser", "Inscriptions à encaisser", icon::userPlus, "/caissiere/inscriptions", nullptr,
             CASH},
            {"debiteurs-absents", "Débiteurs absents", icon::alert, "/caissiere/debiteurs", nullptr, CASH},
            {"depots-wave-caisse", "Bordereaux Wave", icon::receipt, "/caissiere/depots-wave", nullptr, CASH}}},
          {"Journal",
           {{"journal-caisse", "Journal de caisse", icon::receipt, "/journal-caisse", nullptr, CASH | SA | FG | GM},
            {"mouvements-caisse", "Petite caisse", icon::wallet, "/mouvements-caisse", nullptr, CASH | SA | FG | GM},
            {"cloture-caisse", "Clôture de caisse", icon::check, "/cloture-caisse", nullptr, CASH | SA | FG | GM},
            {"tresorerie-locale", "Trésorerie locale", icon::bank, "/tresorerie-locale", nullptr,
             CASH | SA | FG | GM}}},
          {"Recouvrement",
           {{"debiteurs", "Débiteurs", icon::alert, "/debiteurs", nullptr, CASH | DIRECTION},
            {"echeanciers", "Échéanciers", icon::calendar, "/echeanciers", nullptr, CASH | DIRECTION},
            {"releves-compte", "Relevés de compte", icon::receipt, "/releves-compte", nullptr, CASH | DIRECTION | SEC},
            {"trop-percus", "Trop-perçus", icon::wallet, "/trop-percus", nullptr, CASH | SA | FG | GM}}},
          {"Comptabilité",
           {{"depenses", "Dépenses", icon::receipt, "/depenses", nullptr, CPT | SA | FG | GM | GN},
            {"depots-wave", "Dépôts Wave", icon::wallet, "/depots-wave", nullptr, CASH | SA | FG | GM},
            {"duplicatas", "Duplicatas de reçus", icon::receipt, "/duplicatas", nullptr, CASH},
            {"grand-livre", "Grand livre", icon::bank, "/grand-livre", nullptr, CPT | SA | FG | GM}}}},
         {{"rapprochement", "Rapprochement bancaire", icon::bank, nullptr, "/portail/finances/rapprochement",
           CPT | SA | FG | GM}}},
        {"Vie scolaire",
         {{"Présences",
           {{"appel", "Appel journalier", icon::check, "/appel", nullptr, OFFICE},
            {"appel-creneau", "Appel par créneau", icon::check, "/appel-creneau", nullptr, ENS},
            {"justifications", "Justifications d'absence", icon::pen, "/justifications", nullptr, OFFICE},
            {"billets-reprise", "Billets de reprise", icon::door, "/billets-reprise", nullptr, OFFICE},
            {"pointage", "Pointage du personnel", icon::clock, "/pointage", nullptr, EDITORS | SEC | EDU}}},
          {"Emploi du temps",
           {{"emploi-du-temps", "Emploi du temps", icon::calendar, "/emploi-du-temps", nullptr, ALL},
            {"grille", "Grille hebdomadaire", icon::grid, "/emploi-du-temps/grille", nullptr, ALL},
            {"creneaux", "Créneaux horaires", icon::clock, "/emploi-du-temps/creneaux", nullptr, EDITORS},
            {"salles", "Salles", icon::door, "/emploi-du-temps/salles", nullptr, EDITORS},
            {"plages", "Plages par classe", icon::calendar, "/emploi-du-temps/plages", nullptr, EDITORS}}},
          {"Suivi des élèves",
           {{"infirmerie", "Infirmerie", icon::heart, "/infirmerie", nullptr, OFFICE},
            {"internat", "Internat", icon::bed, "/internat", nullptr, OFFICE},
            {"sorties-anticipees", "Sorties anticipées", icon::door, "/sorties-anticipees", nullptr, OFFICE},
            {"signalement", "Signalements", icon::flag, "/signalement", nullptr, OFFICE | ENS},
            {"demandes-raf", "Renonciations au statut d'affecté", icon::pen, "/demandes-raf", nullptr, OFFICE},
            {"conges", "Congés et permissions", icon::calendar, "/conges", nullptr, ALL}}},
          {"Services",
           {{"cantine", "Cantine", icon::utensils, "/cantine", nullptr, OFFICE},
            {"transport", "Transport scolaire", icon::bus, "/transport", nullptr, OFFICE},
            {"bibliotheque", "Bibliothèque", icon::library, "/bibliotheque", nullptr, OFFICE | ENS},
            {"fournitures", "Fournitures", icon::box, "/fournitures", nullptr, OFFICE}}}},
         {}},
        {"Pédagogie",
         {{"Évaluations",
           {{"pedagogie", "Grille de notes", icon::book, "/pedagogie", nullptr, DIRECTION | ENS},
            {"examens", "Examens", icon::award, "/examens", nullptr, DIRECTION | SEC | ENS},
            {"bulletins", "Bulletins", icon::award, "/bulletins", nullptr, DIRECTION | SEC | ENS},
            {"certificats", "Certificats de scolarité", icon::receipt, "/certificats", nullptr, DIRECTION | SEC}}},
          {"Classe",
           {{"conseils-classe", "Conseils de classe", icon::users, "/conseils-classe", nullptr, DIRECTION | ENS | EDU},
            {"cahier-texte", "Cahier de textes", icon::pen, "/cahier-texte", nullptr, DIRECTION | ENS},
            {"plan-classe", "Plan de classe", icon::grid, "/plan-classe", nullptr, DIRECTION | ENS | EDU},
            {"emargement", "Feuille d'émargement", icon::pen, "/emargement", nullptr, OFFICE | ENS},
            {"fiche-classe", "Fiche de classe", icon::folder, "/fiche-classe", nullptr, OFFICE | ENS}}}},
         {{"ressources", "Ressources pédagogiques", icon::globe, nullptr, "/portail/pedagogie/ressources",
           DIRECTION | ENS}}},
        {"Communication",
         {},
         {{"agenda", "Agenda", icon::calendar, "/agenda", nullptr, ALL},
          {"annonces", "Annonces", icon::megaphone, "/annonces", nullptr, ALL},
          {"suppleances", "Suppléances", icon::swap, "/suppleances", nullptr, OFFICE},
          {"gouvernance", "Gouvernance et délégations", icon::shield, "/gouvernance", nullptr, DIRECTION},
          {"messagerie", "Messagerie parents", icon::message, nullptr, "/portail/messagerie", OFFICE | ENS},
          {"site-web", "Site de l'établissement", icon::globe, nullptr, "/portail/site-web", EDITORS | FN},
          {"visioconference", "Visioconférences (bientôt)", icon::video, nullptr, nullptr, DIRECTION | ENS}}},
    };
    return sections;
}

// A null pointer becomes JSON null, so the member is present with the value null rather than
// absent.
QJsonValue optionalText(const char* text)
{
    return text ? QJsonValue(QString::fromUtf8(text)) : QJsonValue(QJsonValue::Null);
}

// The roles mask is not sent; the client receives only what to show and where it leads.
QJsonObject entryJson(const Entry& entry)
{
    return QJsonObject{{QStringLiteral("key"), QString::fromUtf8(entry.key)},
                       {QStringLiteral("label"), QString::fromUtf8(entry.label)},
                       {QStringLiteral("icon"), QString::fromUtf8(entry.icon)},
                       {QStringLiteral("native_path"), optionalText(entry.nativePath)},
                       {QStringLiteral("web_path"), optionalText(entry.webPath)}};
}

// Keeps catalogue order. An entry is kept when its mask shares the user's bit.
QJsonArray entriesFor(const std::vector<Entry>& entries, unsigned role)
{
    QJsonArray list;
    for (const Entry& entry : entries)
        if (entry.roles & role)
            list.append(entryJson(entry));
    return list;
}

} // namespace

QJsonArray sectionsFor(const Account& account)
{
    // An enseignant (ENS) gets no Pilotage section, since no entry there includes ENS. The same
    // user gets Accueil through ALL and Pédagogie through DIRECTION | ENS.
    const unsigned role = roleBit(account);
    QJsonArray sections;
    for (const Section& section : catalogue()) {
        const QString title = QString::fromUtf8(section.title);
        // A direct section is emitted as {section, direct: entry}. It is skipped entirely when its
        // single entry is hidden.
        if (section.direct) {
            if (section.items.front().roles & role)
                sections.append(QJsonObject{{QStringLiteral("section"), title},
                                            {QStringLiteral("direct"), entryJson(section.items.front())}});
            continue;
        }
        QJsonArray groups;
        for (const Group& group : section.groups) {
            const QJsonArray items = entriesFor(group.entries, role);
            if (!items.isEmpty())
                groups.append(QJsonObject{{QStringLiteral("label"), QString::fromUtf8(group.label)},
                                          {QStringLiteral("items"), items}});
        }
        const QJsonArray items = entriesFor(section.items, role);
        // Sections with nothing visible are left out. Otherwise both groups and items are present,
        // possibly as empty arrays.
        if (groups.isEmpty() && items.isEmpty())
            continue;
        sections.append(QJsonObject{
            {QStringLiteral("section"), title}, {QStringLiteral("groups"), groups}, {QStringLiteral("items"), items}});
    }
    return sections;
}

// Only an exact path matches: "/emploi-du-temps" does not cover "/emploi-du-temps/grille", which
// is allowed through its own entry. Web-only entries never grant anything, since their nativePath
// is null.
bool allows(const Account& account, const QString& nativePath)
{
    const unsigned role = roleBit(account);
    // Any single entry with the path and the user's bit is enough, so a path listed twice is
    // allowed if either entry admits the role.
    auto holds = [&](const std::vector<Entry>& entries) {
        for (const Entry& entry : entries)
            if ((entry.roles & role) && entry.nativePath && nativePath == QLatin1String(entry.nativePath))
                return true;
        return false;
    };
    // Scans the groups and then the items of every section and returns at the first match. With a
    // role bit of 0 nothing can match, so the loop ends with false.
    for (const Section& section : catalogue()) {
        for (const Group& group : section.groups)
            if (holds(group.entries))
                return true;
        if (holds(section.items))
            return true;
    }
    return false;
}

QStringList allNativePaths()
{
    // Lists paths in catalogue order, with group entries before a section's items. Duplicates are
    // kept, and roles are not checked.
    QStringList paths;
    auto add = [&](const std::vector<Entry>& entries) {
        for (const Entry& entry : entries)
            if (entry.nativePath)
                paths.append(QString::fromUtf8(entry.nativePath));
    };
    for (const Section& section : catalogue()) {
        for (const Group& group : section.groups)
            add(group.entries);
        add(section.items);
    }
    return paths;
}

} // namespace menu
