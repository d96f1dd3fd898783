// Tap-register benchmark, in a database of 20 000 pupils, 300 000 canteen and 300 000 bus rows:
// "/cantine" opened for an 80-pupil class and "/transport" opened over every pupil (model and view),
// a search keystroke, and a tap, each beside plain prepared statements of the same shape, the pages
// in the program's theme. Prints the median and worst wall time of each and the median CPU time of the
// thread (a wall time far above it is the machine's load), and the ratios; never fails on time.
// --profile: where the opens' event handling goes; --grab=DIR: the pages as painted; --bare: no theme.
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "schoollife/TapRegisterView.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QListView>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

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
constexpr int kRuns = 15;
constexpr int kTaps = 41;
// Enough taps through the view for the log to reach SQLite's automatic checkpoint (1000 pages) at least once.
constexpr int kViewTaps = 200;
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

// Wall time beside the thread's CPU time: on the shared machine a slow wall with a normal CPU time is
// the load (or the disk), not the code.
struct Sample
{
    double wall = 0;
    double cpu = 0;
    Sample& operator+=(const Sample& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

Sample timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    const double cpu = threadCpuMs();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

struct Series
{
    QList<double> wall;
    QList<double> cpu;
    void add(const Sample& s)
    {
        wall.append(s.wall);
        cpu.append(s.cpu);
    }
    double worst() const { return wall.isEmpty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
};

Sample runPlain(sqlite3_stmt* stmt)
{
    return timed([stmt] {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                sqlite3_column_text(stmt, c);
        }
        sqlite3_reset(stmt);
    });
}

// Bytes this process handed to write() so far: a tap that checkpoints the log writes its pages back.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& row : io.readAll().split('\n'))
        if (row.startsWith("wchar:"))
            return row.mid(6).trimmed().toLongLong();
    return -1;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

void line(const char* what, const Series& ours, const Series& plain)
{
    const double wall = median(ours.wall), plainWall = median(plain.wall);
    const double cpu = median(ours.cpu), plainCpu = median(plain.cpu);
    std::printf("%-40s ours %8.2f (worst %8.2f, cpu %8.2f) ms   plain %8.2f (worst %8.2f, cpu %8.2f) ms   "
                "ours/plain %5.2f (cpu %5.2f)\n",
                what, wall, ours.worst(), cpu, plainWall, plain.worst(), plainCpu, plainWall > 0 ? wall / plainWall : 0.0,
                plainCpu > 0 ? cpu / plainCpu : 0.0);
}

void alone(const char* what, const Series& ours)
{
    std::printf("%-40s ours %8.2f (worst %8.2f, cpu %8.2f) ms\n", what, median(ours.wall), ours.worst(),
                median(ours.cpu));
}

// With --profile: where the event loop's time goes, by receiver class and event type, each event's own
// time without the events it sent in turn (a parent's paint sends its children's).
class ProfilingApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool profiling = false;
    QString prefix;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!profiling)
            return QApplication::notify(receiver, event);
        const QString key = prefix + QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') +
                            QString::number(int(event->type()));
        const double start = threadCpuMs();
        m_nested.append(0);
        const bool done = QApplication::notify(receiver, event);
        const double children = m_nested.takeLast();
        const double total = threadCpuMs() - start;
        m_own[key] += total - children;
        ++m_count[key];
        if (!m_nested.isEmpty())
            m_nested.last() += total;
        return done;
    }
    void report(int runs, const char* what)
    {
        QList<std::pair<double, QString>> rows;
        for (auto it = m_own.cbegin(); it != m_own.cend(); ++it)
            rows.append({it.value(), it.key()});
        std::sort(rows.begin(), rows.end(), std::greater<>());
        std::printf("event handling per %s, own CPU time (class/event type):\n", what);
        for (int i = 0; i < std::min<qsizetype>(20, rows.size()); ++i)
            std::printf("  %-40s %8.3f ms  %6.1f events\n", qPrintable(rows.at(i).second),
                        rows.at(i).first / runs, double(m_count.value(rows.at(i).second)) / runs);
        m_own.clear();
        m_count.clear();
    }

private:
    QList<double> m_nested;
    QHash<QString, double> m_own;
    QHash<QString, int> m_count;
};

// Counts the paints of a widget: the open is timed until the tiles are on screen.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Shows the view and runs the event loop until its tiles have been painted (bounded).
void showAndPaint(TapRegisterView& view)
{
    auto* tiles = view.findChild<QListView*>(QStringLiteral("tiles"));
    auto* counter = new PaintCounter(tiles->viewport());
    view.resize(1200, 800);
    view.show();
    for (int i = 0; i < 50 && counter->paints == 0; ++i)
        QCoreApplication::processEvents();
    if (counter->paints == 0)
        std::fprintf(stderr, "the tiles were never painted\n");
    delete counter;
}

// Runs the event loop until the tiles' viewport has painted again (a tap's repaint), bounded.
void processUntilPainted(QWidget* viewport)
{
    PaintCounter counter(viewport);
    for (int i = 0; i < 50 && counter.paints == 0; ++i)
        QCoreApplication::processEvents();
    viewport->removeEventFilter(&counter);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ProfilingApplication app(argc, argv);
    const bool profile = app.arguments().contains(QStringLiteral("--profile"));
    // The program's typefaces, palette and style sheet, as a user sees the pages; --bare leaves Qt's own.
    const bool bare = app.arguments().contains(QStringLiteral("--bare"));
    if (!bare)
        Theme::apply(app);
    // --grab=DIR saves both views as painted in the last run, to check what was timed.
    QString grabDir;
    for (const QString& arg : app.arguments())
        if (arg.startsWith(QStringLiteral("--grab=")))
            grabDir = arg.mid(7);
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

    std::printf("load average at start: %s\n", qPrintable(loadAverage()));
    Series modelCanteen, modelBus, builtCanteen, builtBus, oursCanteen, plainCanteen, oursBus, plainBus, oursSearch,
        plainSearch;
    for (int run = 0; run < kRuns; ++run) {
        modelCanteen.add(timed([&] {
            TapRegister model(TapRegister::Kind::Canteen, db, sync);
            model.setDate(kDay);
            model.load();
        }));
        modelBus.add(timed([&] {
            TapRegister model(TapRegister::Kind::Bus, db, sync);
            model.setDate(kDay);
            model.load();
        }));
        {
            std::optional<TapRegisterView> view;
            const Sample built = timed([&] {
                auto* model = new TapRegister(TapRegister::Kind::Canteen, db, sync);
                model->setDate(kDay);
                view.emplace(model);
            });
            Sample open = built;
            app.profiling = profile;
            app.prefix = QStringLiteral("cantine ");
            open += timed([&] { showAndPaint(*view); });
            app.profiling = false;
            if (run == kRuns - 1 && !grabDir.isEmpty())
                view->grab().save(QDir(grabDir).filePath(QStringLiteral("cantine.png")));
            builtCanteen.add(built);
            oursCanteen.add(open);
        }
        Sample p = runPlain(classes);
        bindText(classPupils, 1, QStringLiteral("class-0"));
        p += runPlain(classPupils);
        bindText(meals, 1, kDay);
        p += runPlain(meals);
        plainCanteen.add(p);

        std::optional<TapRegisterView> busView;
        const Sample built = timed([&] {
            auto* bus = new TapRegister(TapRegister::Kind::Bus, db, sync);
            bus->setDate(kDay);
            busView.emplace(bus);
        });
        Sample open = built;
        app.profiling = profile;
        app.prefix = QStringLiteral("transport ");
        open += timed([&] { showAndPaint(*busView); });
        app.profiling = false;
        if (run == kRuns - 1 && !grabDir.isEmpty())
            busView->grab().save(QDir(grabDir).filePath(QStringLiteral("transport.png")));
        builtBus.add(built);
        oursBus.add(open);
        bindText(rides, 1, kDay);
        Sample plainRead = runPlain(allPupils);
        plainRead += runPlain(rides);
        plainBus.add(plainRead);

        oursSearch.add(timed([&] {
            busView->model()->setSearch(QStringLiteral("nom12"));
            QCoreApplication::processEvents();
        }));
        plainSearch.add(runPlain(search));
    }
    {
        TapRegister probe(TapRegister::Kind::Canteen, db, sync);
        probe.load();
        Series marksOnly, plainMarks;
        for (int run = 0; run < kRuns; ++run) {
            marksOnly.add(timed([&] { probe.setDate(run % 2 ? kDay : QStringLiteral("2026-12-08")); }));
            bindText(meals, 1, kDay);
            plainMarks.add(runPlain(meals));
        }
        line("canteen marks of a day", marksOnly, plainMarks);
    }
    {
        // The bus register's two reads apart: the marks (the trip switched) and the pupils (what is left).
        TapRegister probe(TapRegister::Kind::Bus, db, sync);
        probe.setDate(kDay);
        probe.load();
        Series marksOnly, plainMarks, plainPupils;
        for (int run = 0; run < kRuns; ++run) {
            marksOnly.add(timed([&] { probe.setTrip(run % 2 ? QStringLiteral("soir") : QStringLiteral("matin")); }));
            bindText(rides, 1, kDay);
            plainMarks.add(runPlain(rides));
            plainPupils.add(runPlain(allPupils));
        }
        line("bus marks of a day and trip", marksOnly, plainMarks);
        alone("plain: all pupils in order", plainPupils);
    }
    if (profile)
        app.report(kRuns, "open");
    line("/cantine model read (80-pupil class)", modelCanteen, plainCanteen);
    line("/transport model read (20 000 pupils)", modelBus, plainBus);
    line("/cantine view built (read included)", builtCanteen, plainCanteen);
    line("/transport view built (read included)", builtBus, plainBus);
    line("/cantine opened and painted", oursCanteen, plainCanteen);
    line("/transport opened and painted", oursBus, plainBus);
    line("search keystroke over 20 000 pupils", oursSearch, plainSearch);

    // A tap beside a plain insert of the row and its outbox entry in one transaction.
    TapRegister canteen(TapRegister::Kind::Canteen, db, sync);
    canteen.load();
    canteen.setDate(kDay);
    sqlite3_stmt* row = prepare(plain, "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, "
                                       "a_mange, is_synced) VALUES (?, 'pupil-0-1', ?, 'Riz', 1, 0)");
    sqlite3_stmt* entry = prepare(plain, "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                         "action, payload, status) VALUES (?, 'cantine_pointage', ?, "
                                         "'RECORD_CANTINE_POINTAGE', '{}', 'PENDING')");
    const auto plainInsert = [&] {
        return timed([&] {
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
        });
    };
    Series oursTap, plainTap;
    for (int run = 0; run < kTaps; ++run) {
        oursTap.add(timed([&] { canteen.tap(run % canteen.rowCount()); }));
        plainTap.add(plainInsert());
    }
    line("a tap, model (row + outbox entry)", oursTap, plainTap);

    // The window's side: a tap on "/transport" until the tiles are painted again, and the band
    // emptied (its timer, here at once) every few taps. The slowest of these is the stall a user sees.
    {
        auto* bus = new TapRegister(TapRegister::Kind::Bus, db, sync);
        bus->setDate(kDay);
        TapRegisterView busView(bus);
        showAndPaint(busView);
        // Only the program's connection checkpoints the log from here on, so that the taps meet it.
        sqlite3_exec(plain, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
        QWidget* viewport = busView.findChild<QListView*>(QStringLiteral("tiles"))->viewport();
        Series shown, cleared, plainAgain;
        Sample slowestSample;
        qint64 slowestBytes = 0;
        QList<double> bytes;
        int overFrame = 0;
        Sample checkpointed; // the slowest tap whose commit also wrote the log back into the file
        int checkpoints = 0;
        for (int run = 0; run < kViewTaps; ++run) {
            const qint64 before = bytesWritten();
            const Sample s = timed([&] {
                busView.tapRow(run % 30);
                app.profiling = profile;
                app.prefix = QStringLiteral("tap ");
                processUntilPainted(viewport);
                app.profiling = false;
            });
            const qint64 written = bytesWritten() - before;
            shown.add(s);
            bytes.append(double(written));
            overFrame += s.wall > 16;
            if (s.wall > slowestSample.wall) {
                slowestSample = s;
                slowestBytes = written;
            }
            // A commit that checkpoints writes the log's distinct pages back too: several times a tap's bytes.
            if (run > 0 && written > 4 * qint64(median(bytes))) {
                ++checkpoints;
                if (s.wall > checkpointed.wall)
                    checkpointed = s;
            }
            plainAgain.add(plainInsert());
            if (run % 5 == 4)
                cleared.add(timed([&] {
                    busView.messages()->clearMessage();
                    processUntilPainted(viewport);
                }));
        }
        if (profile)
            app.report(kViewTaps, "tap");
        line("a tap on /transport, until painted", shown, plainAgain);
        alone("the band emptied, until painted", cleared);
        std::printf("%-40s %8.2f ms wall, %8.2f ms cpu, %lld bytes written (median tap %.0f bytes); "
                    "%d of %d taps over 16 ms\n",
                    "slowest tap (a frame is 16 ms)", slowestSample.wall, slowestSample.cpu,
                    static_cast<long long>(slowestBytes), median(bytes), overFrame, kViewTaps);
        if (checkpointed.wall > 0)
            std::printf("%-40s %8.2f ms wall, %8.2f ms cpu (%d such taps)\n", "slowest tap that checkpointed the log",
                        checkpointed.wall, checkpointed.cpu, checkpoints);
        else
            std::printf("no tap checkpointed the log\n");
    }
    std::printf("load average at end: %s\n", qPrintable(loadAverage()));

    for (sqlite3_stmt* stmt : {classes, classPupils, meals, allPupils, rides, search, row, entry})
        sqlite3_finalize(stmt);
    sqlite3_close(plain);
    return 0;
}
