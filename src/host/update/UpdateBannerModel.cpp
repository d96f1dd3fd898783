/*
 * Drives the update banner from a single asynchronous run. start() launches run(), which awaits
 * Updater::check() and takes at most one offered update per process. offer() then sets the
 * Downloading stage, and run() awaits downloadAndInstall() while applyEvent() turns download
 * events into a percentage. On success the stage becomes Restarting and the platform installer is
 * asked to restart; any failure goes through fail() to the Failed stage. Every state change passes
 * through setStage(), and the text getters derive their strings from the current stage.
 */
#include "host/update/UpdateBannerModel.h"

#include "host/AppInfo.h"
#include "host/platform/OutsideLinks.h"
#include "host/platform/Platform.h"

#include <QLoggingCategory>
#include <QSysInfo>

#include <cmath>

Q_LOGGING_CATEGORY(lcUpdate, "korvane.update")

namespace {
// Shared by every instance in the process. It is set only once a check has produced an update, so
// a failed or empty check leaves later runs free to try again.
bool s_handledThisRun = false;
}

UpdateBannerModel::UpdateBannerModel(Updater& updater, QString siteRoot, QObject* parent)
    : QObject(parent), m_updater(updater), m_siteRoot(std::move(siteRoot))
{
}

void UpdateBannerModel::resetRunState()
{
    s_handledThisRun = false;
}

void UpdateBannerModel::start()
{
    // Attaches an empty continuation so start() returns at once while the coroutine goes on from
    // the event loop; the task's result is dropped.
    QCoro::connect(run(), this, [] {});
}

QCoro::Task<void> UpdateBannerModel::run()
{
    auto checked = co_await m_updater.check();
    // A failed check is not the user's concern: nothing shown, nothing logged.
    if (!checked || !checked->has_value() || s_handledThisRun)
        co_return;
    s_handledThisRun = true;

    // Copied because the update is passed by value to downloadAndInstall() below.
    const OfferedUpdate update = **checked;
    offer(update);

    auto installed =
        co_await m_updater.downloadAndInstall(update, [this](const UpdateEvent& event) { applyEvent(event); });
    if (!installed) {
        fail(installed.error());
        co_return;
    }
    setStage(Stage::Restarting, 100);
    if (auto restarted = Platform::installer().restart(); !restarted)
        fail(restarted.error());
}

void UpdateBannerModel::offer(const OfferedUpdate& update)
{
    m_version = update.version;
    // An answer without notes shows defaultNotes() instead.
    m_notes = update.body.isEmpty() ? defaultNotes() : update.body;
    // Byte counters from an earlier offer are cleared before the new download reports progress.
    m_total = 0;
    m_received = 0;
    setStage(Stage::Downloading, 0);
}

void UpdateBannerModel::applyEvent(const UpdateEvent& event)
{
    switch (event.kind) {
    case UpdateEvent::Kind::Started:
        m_total = event.contentLength.value_or(0);
        m_received = 0;
        return;
    case UpdateEvent::Kind::Progress:
        m_received += event.chunkLength;
        // Example: 1,250,000 of 4,000,000 bytes gives 31.25, rounded to 31. When no size was
        // announced the percent stays where it is and the text shows no number.
        if (m_total > 0)
            setStage(m_stage, int(std::min<double>(100.0, std::round(double(m_received) / double(m_total) * 100.0))));
        return;
    case UpdateEvent::Kind::Finished:
        setStage(Stage::Installing, 100);
        return;
    }
}

void UpdateBannerModel::setStage(Stage stage, int percent)
{
    // Many chunks that round to the same percent therefore emit changed() only once.
    if (stage == m_stage && percent == m_percent)
        return;
    m_stage = stage;
    m_percent = percent;
    Q_EMIT changed();
}

void UpdateBannerModel::fail(const QString& why)
{
    qCCritical(lcUpdate).noquote() << "[Update] Échec de la mise à jour silencieuse :" << why;
    // The last percent is kept, so the banner stays where the download stopped.
    setStage(Stage::Failed, m_percent);
}

QString UpdateBannerModel::stageName() const
{
    switch (m_stage) {
    case Stage::Idle:
        return QStringLiteral("idle");
    case Stage::Downloading:
        return QStringLiteral("downloading");
    case Stage::Installing:
        return QStringLiteral("installing");
    case Stage::Restarting:
        return QStringLiteral("restarting");
    case Stage::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString UpdateBannerModel::title() const
{
    if (m_stage == Stage::Idle)
        return {};
    // A failed run titles the update as available rather than automatic, matching the manual
    // download offered with it.
    if (m_stage == Stage::Failed)
        return QStringLiteral("Mise à jour disponible (v") + m_version + QLatin1Char(')');
    return QStringLiteral("Mise à jour automatique (v") + m_version + QLatin1Char(')');
}

QString UpdateBannerModel::progressText() const
{
    switch (m_stage) {
    case Stage::Downloading:
        // At 0 % only the words are shown; e.g. 42 gives the words followed by "42%".
        return QStringLiteral("Téléchargement et installation… ") +
               (m_percent > 0 ? QString::number(m_percent) + QLatin1Char('%') : QString());
    case Stage::Installing:
        return QStringLiteral("Installation en cours…");
    case Stage::Restarting:
        return QStringLiteral("Redémarrage de l'application…");
    case Stage::Idle:
    case Stage::Failed:
        break;
    }
    return {};
}

QString UpdateBannerModel::manualDownloadUrl(const QString& siteRoot, const QString& platformName,
                                             const QString& userAgent)
{
    const QString source = platformName.isEmpty() ? userAgent : platformName;
    bool apple = false;
    for (const char* name : {"Mac", "iPhone", "iPad", "iPod"})
        apple = apple || source.contains(QLatin1String(name), Qt::CaseInsensitive);
    // For example, a platform name of "windows" matches none of the four names and gives siteRoot
    // + "/telecharger/windows".
    return siteRoot + (apple ? QStringLiteral("/telecharger/mac") : QStringLiteral("/telecharger/windows"));
}

QString UpdateBannerModel::manualDownloadUrl() const
{
    // productType is the platform name; the user agent is read only when that name is empty.
    return manualDownloadUrl(m_siteRoot, QSysInfo::productType(), QString::fromLatin1(AppInfo::userAgent));
}

bool UpdateBannerModel::openManualDownload() const
{
    return OutsideLinks::open(QUrl(manualDownloadUrl()));
}
