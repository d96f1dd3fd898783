/*
 * Holds the fixed data used to seed a demonstration school: name pools, canteen menus, levels,
 * classes with fees, subjects, bell periods, rooms, staff and demo accounts. Each table accessor
 * returns a reference to a function-local static built on its first call, so every caller shares
 * one read-only copy, while the name and menu lists are namespace-scope objects built during
 * static initialization. weeklyHours and suppliesFor instead compute a new vector from one
 * ClassSpec. The tables refer to each other by value: a class's level number is the first field of
 * levels(), and the codes in weeklyHours and in the classes' language column are codes of
 * subjects().
 */
#include "SeedData.h"

namespace seeddata {

// Sixty-four surnames; some carry an apostrophe, an accent or a space, such as "N'Guessan" and
// "Tra Bi", so text built from them must escape quotes and keep non-ASCII letters. Four of them,
// "Kouadio", "Koffi", "Konan" and "Yao", also appear among the boy first names.
const QStringList kLastNames = {
    QStringLiteral("Kouassi"),   QStringLiteral("Koné"),      QStringLiteral("Traoré"),   QStringLiteral("Yao"),
    QStringLiteral("Kouamé"),    QStringLiteral("N'Guessan"), QStringLiteral("Ouattara"), QStringLiteral("Bamba"),
    QStringLiteral("Coulibaly"), QStringLiteral("Diabaté"),   QStringLiteral("Konan"),    QStringLiteral("Aka"),
    QStringLiteral("Assi"),      QStringLiteral("Brou"),      QStringLiteral("Kouadio"),  QStringLiteral("Touré"),
    QStringLiteral("Cissé"),     QStringLiteral("Diallo"),    QStringLiteral("Sanogo"),   QStringLiteral("Doumbia"),
    QStringLiteral("Fofana"),    QStringLiteral("Soro"),      QStringLiteral("Yéo"),      QStringLiteral("Tanoh"),
    QStringLiteral("Ehui"),      QStringLiteral("Amani"),     QStringLiteral("Kra"),      QStringLiteral("Loukou"),
    QStringLiteral("Djè"),       QStringLiteral("Gnahoré"),   QStringLiteral("Zadi"),     QStringLiteral("Séri"),
    QStringLiteral("Dago"),      QStringLiteral("Okou"),      QStringLiteral("Ahoua"),    QStringLiteral("Kacou"),
    QStringLiteral("Adou"),      QStringLiteral("Anoh"),      QStringLiteral("Boni"),     QStringLiteral("N'Dri"),
    QStringLiteral("Koffi"),     QStringLiteral("Tra Bi"),    QStringLiteral("Béda"),     QStringLiteral("Agnéro"),
    QStringLiteral("Aké"),       QStringLiteral("Essoh"),     QStringLiteral("Dosso"),    QStringLiteral("Kamagaté"),
    QStringLiteral("Bakayoko"),  QStringLiteral("Méité"),     QStringLiteral("Silué"),    QStringLiteral("Tuo"),
    QStringLiteral("Soumahoro"), QStringLiteral("Kéita"),     QStringLiteral("Yapi"),     QStringLiteral("Gbané"),
    QStringLiteral("Kassi"),     QStringLiteral("Amon"),      QStringLiteral("Atsé"),     QStringLiteral("Lago"),
    QStringLiteral("Zoro"),      QStringLiteral("Goli"),      QStringLiteral("Irié"),     QStringLiteral("Nanan"),
};

// Forty first names, as many as kGirlNames; hyphenated ones such as "Jean-Marc" are single
// entries, and none is repeated.
const QStringList kBoyNames = {
    QStringLiteral("Jean-Marc"),   QStringLiteral("Aboubakar"), QStringLiteral("Moussa"),
    QStringLiteral("Ismaël"),      QStringLiteral("Serge"),     QStringLiteral("Hervé"),
    QStringLiteral("Franck"),      QStringLiteral("Arnaud"),    QStringLiteral("Cédric"),
    QStringLiteral("Mamadou"),     QStringLiteral("Ibrahim"),   QStringLiteral("Souleymane"),
    QStringLiteral("Emmanuel"),    QStringLiteral("Christ"),    QStringLiteral("Wilfried"),
    QStringLiteral("Yannick"),     QStringLiteral("Éric"),      QStringLiteral("Fabrice"),
    QStringLiteral("Landry"),      QStringLiteral("Olivier"),   QStringLiteral("Stéphane"),
    QStringLiteral("Didier"),      QStringLiteral("Siaka"),     QStringLiteral("Lassina"),
    QStringLiteral("Brahima"),     QStringLiteral("Adama"),     QStringLiteral("Karim"),
    QStringLiteral("Désiré"),      QStringLiteral("Kouadio"),   QStringLiteral("Koffi"),
    QStringLiteral("Konan"),       QStringLiteral("Yao"),       QStringLiteral("Junior"),
    QStringLiteral("Axel"),        QStringLiteral("Samuel"),    QStringLiteral("David"),
    QStringLiteral("Ange-Michel"), QStringLiteral("Prince"),    QStringLiteral("Rodrigue"),
    QStringLiteral("Fousseni"),
};

// Forty entries, none repeated, several with accents such as "Grâce" and "Océane".
const QStringList kGirlNames = {
    QStringLiteral("Aya"),      QStringLiteral("Adjoua"),   QStringLiteral("Affoué"),      QStringLiteral("Amenan"),
    QStringLiteral("Akissi"),   QStringLiteral("Mariam"),   QStringLiteral("Fatou"),       QStringLiteral("Aminata"),
    QStringLiteral("Awa"),      QStringLiteral("Grâce"),    QStringLiteral("Marie-Laure"), QStringLiteral("Christelle"),
    QStringLiteral("Estelle"),  QStringLiteral("Prisca"),   QStringLiteral("Larissa"),     QStringLiteral("Nadège"),
    QStringLiteral("Sandrine"), QStringLiteral("Ange"),     QStringLiteral("Emmanuella"),  QStringLiteral("Kadiatou"),
    QStringLiteral("Salimata"), QStringLiteral("Rokia"),    QStringLiteral("Ruth"),        QStringLiteral("Inès"),
    QStringLiteral("Océane"),   QStringLiteral("Manuella"), QStringLiteral("Henriette"),   QStringLiteral("Bintou"),
    QStringLiteral("Assata"),   QStringLiteral("Ahou"),     QStringLiteral("Mireille"),    QStringLiteral("Josiane"),
    QStringLiteral("Reine"),    QStringLiteral("Esther"),   QStringLiteral("Djeneba"),     QStringLiteral("Naomie"),
    QStringLiteral("Flora"),    QStringLiteral("Yasmine"),  QStringLiteral("Audrey"),      QStringLiteral("Nathalie"),
};

// Ten dish names as display text; nothing here ties a menu to a day or a price.
const QStringList kCanteenMenus = {
    QStringLiteral("Riz sauce graine"),
    QStringLiteral("Attiéké poisson braisé"),
    QStringLiteral("Foutou sauce claire"),
    QStringLiteral("Placali sauce kplala"),
    QStringLiteral("Riz gras au poulet"),
    QStringLiteral("Alloco et poisson frit"),
    QStringLiteral("Spaghetti sauce tomate"),
    QStringLiteral("Riz sauce arachide"),
    QStringLiteral("Kedjenou de poulet et attiéké"),
    QStringLiteral("Haricots et riz blanc"),
};

// Seven levels as id, code and label, ids 1 to 7 in school order. weeklyHours groups them as 1–2,
// 3–4, 5, 6 and everything else, and suppliesFor splits after id 4, so renumbering a level changes
// both results. The static is initialised once, thread-safely under C++11 rules, and the reference
// stays valid for the rest of the program.
const std::vector<Level>& levels()
{
    static const std::vector<Level> list = {
        {1, QStringLiteral("6E"), QStringLiteral("6ème")},       {2, QStringLiteral("5E"), QStringLiteral("5ème")},
        {3, QStringLiteral("4E"), QStringLiteral("4ème")},       {4, QStringLiteral("3E"), QStringLiteral("3ème")},
        {5, QStringLiteral("2ND"), QStringLiteral("Seconde")},   {6, QStringLiteral("1RE"), QStringLiteral("Première")},
        {7, QStringLiteral("TLE"), QStringLiteral("Terminale")},
    };
    return list;
}

// Twenty classes, ids "1" to "20", fields in ClassSpec order: id, name, level id, track,
// second-language code, then two amounts. Track is empty below level 5; the language code is empty
// at levels 1–2 and for the C and D tracks of levels 6–7, and every level 3–4 class carries "ESP"
// or "ALL", which weeklyHours needs for its language slot. The first amount rises from 30000 to
// 45000 and the second from 180000 to 275000; "2nde C" costs 5000 more than "2nde A".
const std::vector<ClassSpec>& classes()
{
    // Fees of a private school in Cocody: whole francs CFA.
    static const std::vector<ClassSpec> list = {
        {QStringLiteral("1"), QStringLiteral("6ème A"), 1, {}, {}, 30000, 180000},
        {QStringLiteral("2"), QStringLiteral("6ème B"), 1, {}, {}, 30000, 180000},
        {QStringLiteral("3"), QStringLiteral("6ème C"), 1, {}, {}, 30000, 180000},
        {QStringLiteral("4"), QStringLiteral("5ème A"), 2, {}, {}, 30000, 185000},
        {QStringLiteral("5"), QStringLiteral("5ème B"), 2, {}, {}, 30000, 185000},
        {QStringLiteral("6"), QStringLiteral("5ème C"), 2, {}, {}, 30000, 185000},
        {QStringLiteral("7"), QStringLiteral("4ème A"), 3, {}, QStringLiteral("ESP"), 30000, 195000},
        {QStringLiteral("8"), QStringLiteral("4ème B"), 3, {}, QStringLiteral("ALL"), 30000, 195000},
        {QStringLiteral("9"), QStringLiteral("4ème C"), 3, {}, QStringLiteral("ESP"), 30000, 195000},
        {QStringLiteral("10"), QStringLiteral("3ème A"), 4, {}, QStringLiteral("ESP"), 35000, 210000},
        {QStringLiteral("11"), QStringLiteral("3ème B"), 4, {}, QStringLiteral("ALL"), 35000, 210000},
        {QStringLiteral("12"), QStringLiteral("3ème C"), 4, {}, QStringLiteral("ESP"), 35000, 210000},
        {QStringLiteral("13"), QStringLiteral("2nde A"), 5, QStringLiteral("A"), QStringLiteral("ESP"), 40000, 230000},
        {QStringLiteral("14"), QStringLiteral("2nde C"), 5, QStringLiteral("C"), QStringLiteral("ESP"), 40000, 235000},
        {QStringLiteral("15"), QStringLiteral("1ère A"), 6, QStringLiteral("A"), QStringLiteral("ESP"), 40000, 245000},
        {QStringLiteral("16"), QStringLiteral("1ère C"), 6, QStringLiteral("C"), {}, 40000, 250000},
        {QStringLiteral("17"), QStringLiteral("1ère D"), 6, QStringLiteral("D"), {}, 40000, 250000},
        {QStringLiteral("18"), QStringLiteral("Tle A"), 7, QStringLiteral("A"), QStringLiteral("ESP"), 45000, 265000},
        {QStringLiteral("19"), QStringLiteral("Tle C"), 7, QStringLiteral("C"), {}, 45000, 275000},
        {QStringLiteral("20"), QStringLiteral("Tle D"), 7, QStringLiteral("D"), {}, 45000, 275000},
    };
    return list;
}

// Thirteen subjects as id, display name and code. The code is the key the other tables use:
// weeklyHours lists codes, never ids, and the classes' language column holds "ESP" or "ALL". "AP"
// appears only in the level 1–2 schedule, "INFO" only at levels 1–4 and "PHILO" only from level 6.
const std::vector<Subject>& subjects()
{
    static const std::vector<Subject> list = {
        {QStringLiteral("1"), QStringLiteral("Français"), QStringLiteral("FR")},
        {QStringLiteral("2"), QStringLiteral("Mathématiques"), QStringLiteral("MATH")},
        {QStringLiteral("3"), QStringLiteral("Anglais"), QStringLiteral("ANG")},
        {QStringLiteral("4"), QStringLiteral("Histoire-Géographie"), QStringLiteral("HG")},
        {QStringLiteral("5"), QStringLiteral("Sciences de la vie et de la Terre"), QStringLiteral("SVT")},
        {QStringLiteral("6"), QStringLiteral("Physique-Chimie"), QStringLiteral("PC")},
        {QStringLiteral("7"), QStringLiteral("Éducation physique et sportive"), QStringLiteral("EPS")},
        {QStringLiteral("8"), QStringLiteral("Espagnol"), QStringLiteral("ESP")},
        {QStringLiteral("9"), QStringLiteral("Allemand"), QStringLiteral("ALL")},
        {QStringLiteral("10"), QStringLiteral("Philosophie"), QStringLiteral("PHILO")},
        {QStringLiteral("11"), QStringLiteral("Éducation aux droits de l'homme et à la citoyenneté"),
         QStringLiteral("EDHC")},
        {QStringLiteral("12"), QStringLiteral("Arts plastiques"), QStringLiteral("AP")},
        {QStringLiteral("13"), QStringLiteral("Informatique"), QStringLiteral("INFO")},
    };
    return list;
}

// Builds one class's weekly load as (subject code, hours) pairs in the order listed, choosing
// first by level id and then by track. Totals run from 25 to 30 hours: 25 at levels 1–2, 27 at
// levels 3–4, 25 or 26 at level 5, and up to 30 for a level 7 D class. Only the level 3–4 list
// reads secondLanguage; higher levels name "ESP" directly.
std::vector<std::pair<QString, int>> weeklyHours(const ClassSpec& spec)
{
    using H = std::vector<std::pair<QString, int>>;
    // Lets the level 3–4 list place the class's own language, e.g. "ALL" for "4ème B"; an empty
    // code there would yield a pair whose subject is empty.
    const QString lv2 = spec.secondLanguage;
    switch (spec.levelId) {
    // Sums to 25 hours: 6+5+4+3+2+2+1+1+1.
    case 1:
    case 2:
        return H{{"FR", 6},  {"MATH", 5}, {"ANG", 4}, {"HG", 3},  {"SVT", 2},
                 {"EPS", 2}, {"EDHC", 1}, {"AP", 1},  {"INFO", 1}};
    // Adds physics-chemistry and the second language to the lower levels' subjects, drops arts,
    // and trims French to 5, for 27 hours.
    case 3:
    case 4:
        return H{{"FR", 5}, {"MATH", 5}, {"ANG", 4},  {"HG", 3}, {"SVT", 2},
                 {"PC", 2}, {"EPS", 2},  {"EDHC", 1}, {lv2, 2},  {"INFO", 1}};
    // Track "A" gets 25 hours with more French and Spanish; any other track, "C" among the shown
    // classes, gets 26 with more mathematics and science.
    case 5:
        if (spec.track == QLatin1String("A"))
            return H{{"FR", 5}, {"MATH", 3}, {"ANG", 4},  {"HG", 3}, {"SVT", 2},
                     {"PC", 2}, {"EPS", 2},  {"EDHC", 1}, {"ESP", 3}};
        return H{{"FR", 4}, {"MATH", 5}, {"ANG", 3},  {"HG", 2}, {"SVT", 3},
                 {"PC", 4}, {"EPS", 2},  {"EDHC", 1}, {"ESP", 2}};
    // Level 6 separates track A (25 hours), track C (27) and every other track, which takes the
    // last list of 28 hours with 5 of SVT.
    case 6:
        if (spec.track == QLatin1String("A"))
            return H{{"FR", 5},  {"PHILO", 3}, {"MATH", 2}, {"ANG", 4}, {"HG", 4},
                     {"ESP", 3}, {"SVT", 1},   {"EPS", 2},  {"EDHC", 1}};
        if (spec.track == QLatin1String("C"))
            return H{{"MATH", 6}, {"PC", 5}, {"SVT", 2}, {"FR", 4},  {"PHILO", 2},
                     {"ANG", 3},  {"HG", 2}, {"EPS", 2}, {"EDHC", 1}};
        return H{{"MATH", 5}, {"PC", 4}, {"SVT", 5}, {"FR", 4},  {"PHILO", 2},
                 {"ANG", 3},  {"HG", 2}, {"EPS", 2}, {"EDHC", 1}};
    // Reached by level 7 and by any id outside 1 to 6, so an unknown level gets a final-year load:
    // 26 hours for A, 29 for C and 30 otherwise, e.g. "Tle D" sums 5+5+6+3+3+3+2+2+1.
    default:
        if (spec.track == QLatin1String("A"))
            return H{{"PHILO", 6}, {"FR", 4}, {"ANG", 4}, {"HG", 4}, {"ESP", 3}, {"MATH", 2}, {"EPS", 2}, {"EDHC", 1}};
        if (spec.track == QLatin1String("C"))
            return H{{"MATH", 7}, {"PC", 6}, {"SVT", 2}, {"PHILO", 3}, {"FR", 3},
                     {"ANG", 3},  {"HG", 2}, {"EPS", 2}, {"EDHC", 1}};
        return H{{"MATH", 5}, {"PC", 5}, {"SVT", 6}, {"PHILO", 3}, {"FR", 3},
                 {"ANG", 3},  {"HG", 2}, {"EPS", 2}, {"EDHC", 1}};
    }
}

// Ten bell periods as id, label, start, end, kind and rank. Each end equals the next start,
// covering 07:30 to 17:15; taught hours last 55 minutes, the morning break 15 and the lunch break
// 130 (12:20 to 14:30). Kinds are "cours" for the seven taught hours, "pause" for the two breaks
// and "etude" for supervised study, and the zero-padded "HH:MM" times sort correctly as text.
const std::vector<Period>& periods()
{
    static const std::vector<Period> list = {
        {QStringLiteral("1"), QStringLiteral("1re heure"), QStringLiteral("07:30"), QStringLiteral("08:25"),
         QStringLiteral("cours"), 1},
        {QStringLiteral("2"), QStringLiteral("2e heure"), QStringLiteral("08:25"), QStringLiteral("09:20"),
         QStringLiteral("cours"), 2},
        {QStringLiteral("3"), QStringLiteral("3e heure"), QStringLiteral("09:20"), QStringLiteral("10:15"),
         QStringLiteral("cours"), 3},
        {QStringLiteral("4"), QStringLiteral("Récréation"), QStringLiteral("10:15"), QStringLiteral("10:30"),
         QStringLiteral("pause"), 4},
        {QStringLiteral("5"), QStringLiteral("4e heure"), QStringLiteral("10:30"), QStringLiteral("11:25"),
         QStringLiteral("cours"), 5},
        {QStringLiteral("6"), QStringLiteral("5e heure"), QStringLiteral("11:25"), QStringLiteral("12:20"),
         QStringLiteral("cours"), 6},
        {QStringLiteral("7"), QStringLiteral("Pause déjeuner"), QStringLiteral("12:20"), QStringLiteral("14:30"),
         QStringLiteral("pause"), 7},
        {QStringLiteral("8"), QStringLiteral("6e heure"), QStringLiteral("14:30"), QStringLiteral("15:25"),
         QStringLiteral("cours"), 8},
        {QStringLiteral("9"), QStringLiteral("7e heure"), QStringLiteral("15:25"), QStringLiteral("16:20"),
         QStringLiteral("cours"), 9},
        {QStringLiteral("10"), QStringLiteral("Étude surveillée"), QStringLiteral("16:20"), QStringLiteral("17:15"),
         QStringLiteral("etude"), 10},
    };
    return list;
}

// Twenty-six rooms built once by the lambda: ids "1" to "20" are numbered classrooms, then two
// labs, a computer room, an amphitheatre, the sports ground and one room whose last flag is false.
// The type column uses only "classe", "laboratoire" and "amphitheatre", so the computer room and
// the sports ground count as "classe".
const std::vector<Room>& rooms()
{
    static const std::vector<Room> list = [] {
        std::vector<Room> r;
        // Id and name share the counter, e.g. i = 7 gives id "7" and "Salle 7".
        for (int i = 1; i <= 20; ++i)
            r.push_back({QString::number(i), QStringLiteral("Salle %1").arg(i), QStringLiteral("classe"), true});
        r.push_back({QStringLiteral("21"), QStringLiteral("Laboratoire de SVT"), QStringLiteral("laboratoire"), true});
        r.push_back({QStringLiteral("22"), QStringLiteral("Laboratoire de physique-chimie"),
                     QStringLiteral("laboratoire"), true});
        r.push_back({QStringLiteral("23"), QStringLiteral("Salle informatique"), QStringLiteral("classe"), true});
        r.push_back({QStringLiteral("24"), QStringLiteral("Amphithéâtre"), QStringLiteral("amphitheatre"), true});
        r.push_back({QStringLiteral("25"), QStringLiteral("Terrain de sport"), QStringLiteral("classe"), true});
        r.push_back({QStringLiteral("26"), QStringLiteral("Salle 21 (en travaux)"), QStringLiteral("classe"), false});
        return r;
    }();
    return list;
}

// Twenty-four staff as first name, last name, role code and category: thirteen "administratif"
// followed by eleven "personnel". Role codes are unaccented snake-case text such as
// "directeur_adjoint". The roles of the first eleven entries line up with demoAccounts(): each
// account with a non-negative number has the same role as the entry at that position here, e.g. 7
// and "caissier", so reordering this list breaks that match.
const std::vector<StaffMember>& staff()
{
    static const std::vector<StaffMember> list = {
        {QStringLiteral("Bernard"), QStringLiteral("Assi"), QStringLiteral("fondateur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Henriette"), QStringLiteral("Assi-Dago"), QStringLiteral("fondateur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Paul-Émile"), QStringLiteral("Kouadio"), QStringLiteral("gestionnaire"),
         QStringLiteral("administratif")},
        {QStringLiteral("Solange"), QStringLiteral("Yapo"), QStringLiteral("gestionnaire"),
         QStringLiteral("administratif")},
        {QStringLiteral("Mamadou"), QStringLiteral("Koné"), QStringLiteral("directeur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Clarisse"), QStringLiteral("N'Guessan"), QStringLiteral("directeur_adjoint"),
         QStringLiteral("administratif")},
        {QStringLiteral("Mariam"), QStringLiteral("Bamba"), QStringLiteral("secretaire"),
         QStringLiteral("administratif")},
        {QStringLiteral("Serge"), QStringLiteral("Yao"), QStringLiteral("caissier"), QStringLiteral("administratif")},
        {QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("caissiere"), QStringLiteral("administratif")},
        {QStringLiteral("Jean-Baptiste"), QStringLiteral("Aka"), QStringLiteral("comptable"),
         QStringLiteral("administratif")},
        {QStringLiteral("Ibrahim"), QStringLiteral("Ouattara"), QStringLiteral("educateur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Estelle"), QStringLiteral("Kouamé"), QStringLiteral("educateur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Lassina"), QStringLiteral("Coulibaly"), QStringLiteral("educateur"),
         QStringLiteral("administratif")},
        {QStringLiteral("Prisca"), QStringLiteral("Ehui"), QStringLiteral("infirmiere"), QStringLiteral("personnel")},
        {QStringLiteral("Rokia"), QStringLiteral("Diabaté"), QStringLiteral("bibliothecaire"),
         QStringLiteral("personnel")},
        {QStringLiteral("Siaka"), QStringLiteral("Soro"), QStringLiteral("gardien"), QStringLiteral("personnel")},
        {QStringLiteral("Brahima"), QStringLiteral("Silué"), QStringLiteral("gardien"), QStringLiteral("personnel")},
        {QStringLiteral("Adjoua"), QStringLiteral("Kouassi"), QStringLiteral("agent_entretien"),
         QStringLiteral("personnel")},
        {QStringLiteral("Rosine"), QStringLiteral("Brou"), QStringLiteral("agent_entretien"),
         QStringLiteral("personnel")},
        {QStringLiteral("Moussa"), QStringLiteral("Sanogo"), QStringLiteral("agent_entretien"),
         QStringLiteral("personnel")},
        {QStringLiteral("Akissi"), QStringLiteral("Konan"), QStringLiteral("cuisiniere"), QStringLiteral("personnel")},
        {QStringLiteral("Fatou"), QStringLiteral("Cissé"), QStringLiteral("cuisiniere"), QStringLiteral("personnel")},
        {QStringLiteral("Karim"), QStringLiteral("Doumbia"), QStringLiteral("chauffeur"), QStringLiteral("personnel")},
        {QStringLiteral("Désiré"), QStringLiteral("Gnahoré"), QStringLiteral("chauffeur"), QStringLiteral("personnel")},
    };
    return list;
}

// Fourteen demo logins as email, phone, role, first and last name, two flags, a number, a third
// flag and a description. Only the first account fills the names; the rest leave them empty.
// Exactly one account sets the first flag (described as "fondateur gérant"), one the second
// ("gestionnaire mandataire") and one the last ("enseignant avec profil"). Numbers 0 to 10 follow
// staff() positions; the super_admin account has -1 and the two enseignant accounts -2 and -3, and
// no staff() entry has either role.
const std::vector<DemoAccount>& demoAccounts()
{
    static const std::vector<DemoAccount> list = {
        {QStringLiteral("admin@demo.korvane.ci"), QStringLiteral("+2250700000001"), QStringLiteral("super_admin"),
         QStringLiteral("Équipe"), QStringLiteral("Korvane"), false, false, -1, false,
         QStringLiteral("administration plateforme")},
        {QStringLiteral("fondateur@demo.korvane.ci"),
         QStringLiteral("+2250700000002"),
         QStringLiteral("fondateur"),
         {},
         {},
         true,
         false,
         0,
         false,
         QStringLiteral("fondateur gérant")},
        {QStringLiteral("fondatrice.associee@demo.korvane.ci"),
         QStringLiteral("+2250700000003"),
         QStringLiteral("fondateur"),
         {},
         {},
         false,
         false,
         1,
         false,
         QStringLiteral("fondatrice non gérante")},
        {QStringLiteral("gestionnaire@demo.korvane.ci"),
         QStringLiteral("+2250700000004"),
         QStringLiteral("gestionnaire"),
         {},
         {},
         false,
         true,
         2,
         false,
         QStringLiteral("gestionnaire mandataire")},
        {QStringLiteral("gestionnaire.adjointe@demo.korvane.ci"),
         QStringLiteral("+2250700000005"),
         QStringLiteral("gestionnaire"),
         {},
         {},
         false,
         false,
         3,
         false,
         QStringLiteral("gestionnaire sans mandat")},
        {QStringLiteral("directeur@demo.korvane.ci"),
         QStringLiteral("+2250700000006"),
         QStringLiteral("directeur"),
         {},
         {},
         false,
         false,
         4,
         false,
         QStringLiteral("directeur des études")},
        {QStringLiteral("directrice.adjointe@demo.korvane.ci"),
         QStringLiteral("+2250700000007"),
         QStringLiteral("directeur_adjoint"),
         {},
         {},
         false,
         false,
         5,
         false,
         QStringLiteral("directrice adjointe")},
        {QStringLiteral("secretaire@demo.korvane.ci"),
         QStringLiteral("+2250700000008"),
         QStringLiteral("secretaire"),
         {},
         {},
         false,
         false,
         6,
         false,
         QStringLiteral("secrétariat")},
        {QStringLiteral("caissier@demo.korvane.ci"),
         QStringLiteral("+2250700000009"),
         QStringLiteral("caissier"),
         {},
         {},
         false,
         false,
         7,
         false,
         QStringLiteral("caisse")},
        {QStringLiteral("caissiere@demo.korvane.ci"),
         QStringLiteral("+2250700000010"),
         QStringLiteral("caissiere"),
         {},
         {},
         false,
         false,
         8,
         false,
         QStringLiteral("caisse")},
        {QStringLiteral("comptable@demo.korvane.ci"),
         QStringLiteral("+2250700000011"),
         QStringLiteral("comptable"),
         {},
         {},
         false,
         false,
         9,
         false,
         QStringLiteral("comptabilité")},
        {QStringLiteral("enseignant@demo.korvane.ci"),
         QStringLiteral("+2250700000012"),
         QStringLiteral("enseignant"),
         {},
         {},
         false,
         false,
         -2,
         true,
         QStringLiteral("enseignant avec profil (appel par créneau)")},
        {QStringLiteral("enseignante.sansprofil@demo.korvane.ci"),
         QStringLiteral("+2250700000013"),
         QStringLiteral("enseignant"),
         {},
         {},
         false,
         false,
         -3,
         false,
         QStringLiteral("enseignante sans profil enseignant")},
        {QStringLiteral("educateur@demo.korvane.ci"),
         QStringLiteral("+2250700000014"),
         QStringLiteral("educateur"),
         {},
         {},
         false,
         false,
         10,
         false,
         QStringLiteral("vie scolaire")},
    };
    return list;
}

// Builds a class's supply list as (label, quantity, flag) items: six shared by every class, then
// three chosen by level and track, so each class gets nine. Among the shared items only the
// dictionary has its flag false. The result is a new vector on each call.
std::vector<SupplyItem> suppliesFor(const ClassSpec& spec)
{
    std::vector<SupplyItem> items = {
        {QStringLiteral("Cahier 200 pages grand format"), 6, true},
        {QStringLiteral("Cahier 100 pages petit format"), 8, true},
        {QStringLiteral("Stylos à bille (bleu, rouge, vert, noir)"), 4, true},
        {QStringLiteral("Règle graduée 30 cm"), 1, true},
        {QStringLiteral("Tenue d'EPS aux couleurs de l'établissement"), 1, true},
        {QStringLiteral("Dictionnaire Le Petit Larousse illustré"), 1, false},
    };
    // Levels 1 to 4 take the geometry kit, a school calculator flagged only from level 3, and a
    // mathematics manual titled with the class's level word.
    if (spec.levelId <= 4) {
        items.push_back({QStringLiteral("Kit de géométrie (équerre, compas, rapporteur)"), 1, true});
        items.push_back({QStringLiteral("Calculatrice Casio fx-92 Collège"), 1, spec.levelId >= 3});
        // section(' ', 0, 0) keeps the text before the first space, e.g. "3ème B" gives "3ème"; a
        // name without a space is used whole.
        items.push_back({QStringLiteral("Manuel de mathématiques CIAM %1").arg(spec.name.section(QLatin1Char(' '), 0, 0)), 1, true});
    } else {
        // From level 5 the graphing calculator is flagged except on track "A"; e.g. "Tle C" gets
        // it flagged, two binders and a lab coat, while "Tle A" gets it unflagged plus the French
        // reading list.
        items.push_back({QStringLiteral("Calculatrice scientifique graphique"), 1, spec.track != QLatin1String("A")});
        items.push_back({QStringLiteral("Classeur à levier et intercalaires"), 2, true});
        if (spec.track != QLatin1String("A"))
            items.push_back({QStringLiteral("Blouse blanche de laboratoire"), 1, true});
        else
            items.push_back({QStringLiteral("Œuvres au programme de français (liste remise à la rentrée)"), 1, true});
    }
    return items;
}

} // namespace seeddata
