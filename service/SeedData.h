#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Fixed data of the demo school: names, classes, subjects, periods, rooms, staff, calendar.
namespace seeddata {

extern const QStringList kLastNames;
extern const QStringList kBoyNames;
extern const QStringList kGirlNames;
extern const QStringList kCanteenMenus;

struct Level
{
    int id;
    QString code;
    QString libelle;
};
const std::vector<Level>& levels();

struct ClassSpec
{
    QString id;
    QString name;
    int levelId;
    QString track;          // "" for collège, "A", "C" or "D" for lycée
    QString secondLanguage; // "ESP" or "ALL" where a second language is taught
    int fraisInscription;
    int scolariteAnnuelle;
};
const std::vector<ClassSpec>& classes();

struct Subject
{
    QString id;
    QString nom;
    QString code;
};
const std::vector<Subject>& subjects();

// Weekly hours of each subject code for a class.
std::vector<std::pair<QString, int>> weeklyHours(const ClassSpec& spec);

struct Period
{
    QString id;
    QString libelle;
    QString start;
    QString end;
    QString type;
    int ordre;
};
const std::vector<Period>& periods();

struct Room
{
    QString id;
    QString nom;
    QString type;
    bool active;
};
const std::vector<Room>& rooms();

// Staff who are not teachers, and the demo accounts.
struct StaffMember
{
    QString firstName;
    QString lastName;
    QString role; // role code (accounts) or job code
    QString kind; // "administratif", "personnel"
};
const std::vector<StaffMember>& staff();

struct DemoAccount
{
    QString login; // e-mail
    QString telephone;
    QString role;
    QString prenom;
    QString nom;
    bool isGerant;
    bool isMandataire;
    int staffIndex;      // index in staff(), -1 for none; -2 the first teacher; -3 another teacher
    bool teacherProfile; // gets profiles.enseignant
    QString note;        // what the account shows, printed at start
};
const std::vector<DemoAccount>& demoAccounts();

struct SupplyItem
{
    QString libelle;
    int quantite;
    bool obligatoire;
};
// Supplies recommended for a class of that level and track.
std::vector<SupplyItem> suppliesFor(const ClassSpec& spec);

} // namespace seeddata
