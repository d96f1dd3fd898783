// Tap-register benchmark, in a database of 20 000 pupils, 300 000 canteen and 300 000 bus rows:
// "/cantine" opened for an 80-pupil class and "/transport" opened over every pupil (model and view),
// a search keystroke, and a tap, each beside plain prepared statements of the same shape. Prints
// figures and ratios; never fails on time.
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "schoollife/TapRegisterView.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
using bench::check;
using bench::prepare;
using bench::bindText;
constexpr int kClasses = 250;
constexpr int kPupilsPerClass = 80; // 20 000 pupils
constexpr int kMealDays = 15;       // 300 000 canteen rows
constexpr int kBusDays = 15;        // 15 days × 2 trips × 10 000 riders = 300 000 bus rows
constexpr int kRuns = 9;
const QString kDay = QStringLiteral("2026-12-07");





void populate(sqlite3* db)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* meal = prepare(db, "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, "
                                     "is_synced) VALUES (?, ?, ?, 'Riz', ?, 1)");
    sqlite3_stmt* ride = prepare(db, "INSERT INTO offline_transport_pointages (id, student_id, ligne_bus, arret, "
                                     "type_trajet, date_trajet, est_present, is_synced) "
                                     "VALUES (?, ?, 'Ligne 1', 'Arrêt', ?, ?, ?, 1)");
    int serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        const QString classId = QStringLiteral("class-%1").arg(c);
        bindText(cls, 1, classId);
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c, 3, 10, QLatin1Char('0')));
        check(sqlite3_step(cls), db, "class");
        sqlite3_reset(cls);
        for (int p = 0; p < kPupilsPerClass; ++p) {
            const QString pupilId = QStringLiteral("pupil-%1-%2").arg(c).arg(p);
            bindText(pupil, 1, pupilId);
            bindText(pupil, 2, QStringLiteral("Prénom%1").arg(p));
            bindText(pupil, 3, QStringLiteral("Nom%1").arg((p * 37 + c) % 997));
            bindText(pupil, 4, classId);
            check(sqlite3_step(pupil), db, "pupil");
            sqlite3_reset(pupil);
            for (int d = 0; d < kMealDays; ++d) {
                bindText(meal, 1, QStringLiteral("meal-%1").arg(++serial));
                bindText(meal, 2, pupilId);
                bindText(meal, 3, QDate(2026, 11, 30).addDays(d).toString(Qt::ISODate));
                sqlite3_bind_int(meal, 4, (p + d) % 5 != 0);
                check(sqlite3_step(meal), db, "meal");
                sqlite3_reset(meal);
            }
            if (p % 2 == 0)
                continue; // one pupil in two takes the bus
            for (int d = 0; d < kBusDays; ++d) {
                for (const char* trip : {"matin", "soir"}) {
                    bindText(ride, 1, QStringLiteral("ride-%1").arg(++serial));
                    bindText(ride, 2, pupilId);
                    sqlite3_bind_text(ride, 3, trip, -1, SQLITE_STATIC);
                    bindText(ride, 4, QDate(2026, 11, 30).addDays(d).toString(Qt::ISODate));
                    sqlite3_bind_int(ride, 5, (p + d) % 7 != 0);
                    check(sqlite3_step(ride), db, "ride");
                    sqlite3_reset(ride);
                }
            }
        }
    }
    for (sqlite3_stmt* stmt : {cls, pupil, meal, ride})
        sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

double runPlain(sqlite3_stmt* stmt)
{
    QElapsedTimer timer;
    timer.start();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sqlite3_column_text(stmt, c);
    }
    sqlite3_reset(stmt);
    return timer.nsecsElapsed() / 1e6;
}

void line(const char* what, double ours, double plain)
{
    std::printf("%-46s ours %9.3f ms   plain %9.3f ms   ours/plain %6.2f\n", what, ours, plain,
                plain > 0 ? ours / plain : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    sqlite3_busy_timeout(plain, 5000);
    std::printf("Populating %d pupils, %d canteen rows and %d bus rows...\n", kClasses * kPupilsPerClass,
                kClasses * kPupilsPerClass * kMealDays, kClasses * kPupilsPerClass / 2 * kBusDays * 2);
    populate(plain);
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    SyncService sync(db, api, settings);

    // The plain shapes: the classes, one class's pupils (or all), the day's marks in insertion order.
    sqlite3_stmt* classes = prepare(plain, "SELECT id, name FROM classes ORDER BY name COLLATE NOCASE, rowid");
    sqlite3_stmt* classPupils = prepare(plain, "SELECT id, first_name, last_name FROM students WHERE class_id = ? "
                                               "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid");
    sqlite3_stmt* meals = prepare(plain, "SELECT student_id, a_mange FROM offline_cantine_pointages "
                                         "WHERE date_repas = ? ORDER BY rowid");
    sqlite3_stmt* allPupils = prepare(plain, "SELECT id, first_name, last_name FROM students "
                                             "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid");
    sqlite3_stmt* rides = prepare(plain, "SELECT student_id, est_present FROM offline_transport_pointages "
                                         "WHERE date_trajet = ? AND type_trajet = 'matin' ORDER BY rowid");
    sqlite3_stmt* search = prepare(plain, "SELECT id FROM students WHERE last_name LIKE '%nom12%' "
                                          "OR first_name LIKE '%nom12%' ORDER BY last_name COLLATE NOCASE, rowid");

    QList<double> modelCanteen, modelBus, oursCanteen, plainCanteen, oursBus, plainBus, oursSearch, plainSearch;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            TapRegister model(TapRegister::Kind::Canteen, db, sync);
            model.setDate(kDay);
            model.load();
            modelCanteen.append(timer.nsecsElapsed() / 1e6);
        }
        timer.restart();
        {
            TapRegister model(TapRegister::Kind::Bus, db, sync);
            model.setDate(kDay);
            model.load();
            modelBus.append(timer.nsecsElapsed() / 1e6);
        }
        timer.restart();
        {
            auto* model = new TapRegister(TapRegister::Kind::Canteen, db, sync);
            model->setDate(kDay);
            TapRegisterView view(model);
            view.resize(1200, 800);
            view.show();
            QCoreApplication::processEvents();
            oursCanteen.append(timer.nsecsElapsed() / 1e6);
        }
        double p = runPlain(classes);
        bindText(classPupils, 1, QStringLiteral("class-0"));
        p += runPlain(classPupils);
        bindText(meals, 1, kDay);
        p += runPlain(meals);
        plainCanteen.append(p);

        timer.restart();
        auto* bus = new TapRegister(TapRegister::Kind::Bus, db, sync);
        bus->setDate(kDay);
        TapRegisterView busView(bus);
        busView.resize(1200, 800);
        busView.show();
        QCoreApplication::processEvents();
        oursBus.append(timer.nsecsElapsed() / 1e6);
        bindText(rides, 1, kDay);
        plainBus.append(runPlain(allPupils) + runPlain(rides));

        timer.restart();
        bus->setSearch(QStringLiteral("nom12"));
        QCoreApplication::processEvents();
        oursSearch.append(timer.nsecsElapsed() / 1e6);
        plainSearch.append(runPlain(search));
    }
    {
        TapRegister probe(TapRegister::Kind::Canteen, db, sync);
        probe.load();
        QList<double> marksOnly, plainMarks;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            probe.setDate(run % 2 ? kDay : QStringLiteral("2026-12-08"));
            marksOnly.append(t.nsecsElapsed() / 1e6);
            bindText(meals, 1, kDay);
            plainMarks.append(runPlain(meals));
        }
        line("canteen marks of a day", median(marksOnly), median(plainMarks));
    }
    line("/cantine model read (80-pupil class)", median(modelCanteen), median(plainCanteen));
    line("/transport model read (20 000 pupils)", median(modelBus), median(plainBus));
    line("/cantine opened (80-pupil class)", median(oursCanteen), median(plainCanteen));
    line("/transport opened (20 000 pupils)", median(oursBus), median(plainBus));
    line("search keystroke over 20 000 pupils", median(oursSearch), median(plainSearch));

    // A tap beside a plain insert of the row and its outbox entry in one transaction.
    TapRegister canteen(TapRegister::Kind::Canteen, db, sync);
    canteen.load();
    canteen.setDate(kDay);
    sqlite3_stmt* row = prepare(plain, "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, "
                                       "a_mange, is_synced) VALUES (?, 'pupil-0-1', ?, 'Riz', 1, 0)");
    sqlite3_stmt* entry = prepare(plain, "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                         "action, payload, status) VALUES (?, 'cantine_pointage', ?, "
                                         "'RECORD_CANTINE_POINTAGE', '{}', 'PENDING')");
    QList<double> oursTap, plainTap, worstTap;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer timer;
        timer.start();
        canteen.tap(run % canteen.rowCount());
        oursTap.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        check(sqlite3_exec(plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), plain, "begin");
        bindText(row, 1, id);
        bindText(row, 2, kDay);
        check(sqlite3_step(row), plain, "row");
        sqlite3_reset(row);
        bindText(entry, 1, QUuid::createUuid().toString(QUuid::WithoutBraces));
        bindText(entry, 2, id);
        check(sqlite3_step(entry), plain, "entry");
        sqlite3_reset(entry);
        check(sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr), plain, "commit");
        plainTap.append(timer.nsecsElapsed() / 1e6);
    }
    line("a tap (row + outbox entry)", median(oursTap), median(plainTap));
    std::printf("%-46s %9.3f ms (a frame is 16 ms)\n", "slowest tap", *std::max_element(oursTap.begin(), oursTap.end()));

    for (sqlite3_stmt* stmt : {classes, classPupils, meals, allPupils, rides, search, row, entry})
        sqlite3_finalize(stmt);
    sqlite3_close(plain);
    return 0;
}
