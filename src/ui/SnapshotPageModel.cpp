/*
 * Runs a loader and keeps the latest result for display, emitting changed both when a load starts
 * and when it ends. Each load takes a new generation number, and finish applies a result only if
 * its generation is still the newest. payloadVersion grows whenever the held payload is replaced
 * or dropped, which tells views to rebuild.
 */
#include "ui/SnapshotPageModel.h"

#include "ui/Format.h"


#include <memory>

SnapshotPageModel::SnapshotPageModel(Loader loader, QObject* parent) : QObject(parent), m_loader(std::move(loader))
{
}

namespace {
QCoro::Task<std::expected<SnapshotDisplay, QString>> runLoad(std::shared_ptr<const SnapshotView> view, bool steering,
                                                             bool online)
{
    if (steering)
        co_return co_await view->loadSteeringForDisplay(online);
    co_return co_await view->loadForDisplay(online);
}
} // namespace

SnapshotPageModel::Loader SnapshotPageModel::loaderFor(SnapshotView view, bool steering)
{
    // The rules are set on the copy before it is shared, because the shared view is const.
    view.setRules(SnapshotView::figureRules());
    // The view is shared by the loads: a load may outlive the page that started it.
    auto shared = std::make_shared<const SnapshotView>(std::move(view));
    return [shared, steering](bool online) { return runLoad(shared, steering, online); };
}

void SnapshotPageModel::load(bool online)
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    // The callback is tied to this object, so a result arriving after the model is destroyed is
    // dropped.
    QCoro::connect(m_loader(online), this,
                   [this, generation](const std::expected<SnapshotDisplay, QString>& result) {
                       finish(generation, result);
                   });
}

void SnapshotPageModel::finish(quint64 generation, const std::expected<SnapshotDisplay, QString>& result)
{
    // If load 1 and then load 2 start, load 1 finishing with generation 1 is ignored, and
    // m_loading stays true until load 2 ends.
    if (generation != m_generation)
        return;
    m_loading = false;
    // When the loader itself fails, the previous payload, time and origin are kept and only the
    // error is set.
    if (!result) {
        m_error = result.error().isEmpty() ? unexpectedFailure() : result.error();
    } else if (result->payload) {
        m_payload = result->payload;
        ++m_payloadVersion;
        m_fetchedAt = result->fetchedAt.value_or(QString());
        m_fromCache = result->fromCache;
        m_error.clear();
    } else {
        m_error = result->error.value_or(unexpectedFailure());
        // A refusal is not an outage: what was shown before is not this user's to see.
        if (result->refused) {
            m_payload.reset();
            ++m_payloadVersion;
            m_fetchedAt.clear();
            m_fromCache = false;
        }
    }
    Q_EMIT changed();
}

QString SnapshotPageModel::badgeText(bool online) const
{
    // Offline, any payload gets a badge. Online, only a payload that came from the cache gets one.
    if (!m_payload || (online && !m_fromCache))
        return {};
    const QString when = Format::formatSnapshotTime(m_fetchedAt);
    // A time that does not format becomes "—".
    return QStringLiteral("Données du ") + (when.isEmpty() ? QStringLiteral("—") : when) +
           (online ? QStringLiteral(" · cache") : QStringLiteral(" · hors ligne"));
}
