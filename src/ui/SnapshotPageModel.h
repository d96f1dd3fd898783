#pragma once

#include "sync/SnapshotView.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>

#include <expected>
#include <functional>
#include <optional>

// The state of a page that shows one snapshot-backed server view (dashboards, the cash home, the
// expenses list): loading, the payload with its fetch time and origin, or the error. A reload that
// fails keeps the payload shown; a load superseded by a newer one, or ending after the page has
// gone, changes nothing.
class SnapshotPageModel final : public QObject
{
    Q_OBJECT
public:
    // Loads for display: a fetch when `online`, else the stored copy. An unexpected failure of the
    // load itself is the unexpected text (empty: "Chargement impossible.").
    using Loader = std::function<QCoro::Task<std::expected<SnapshotDisplay, QString>>(bool online)>;

    explicit SnapshotPageModel(Loader loader, QObject* parent = nullptr);

    // A loader over one SnapshotView (steering variant or generic), with the figure rules.
    static Loader loaderFor(SnapshotView view, bool steering);

    void load(bool online);

    bool isLoading() const { return m_loading; }
    const std::optional<QJsonValue>& payload() const { return m_payload; }
    // Grows each time a load brings a payload: views rebuild their content when it changes.
    quint64 payloadVersion() const { return m_payloadVersion; }
    QString fetchedAt() const { return m_fetchedAt; }
    bool fromCache() const { return m_fromCache; }
    // Why nothing can be shown; meaningful only without a payload.
    QString error() const { return m_error; }

    // "Données du 15 déc. 14:05 · cache" (online) or "… · hors ligne"; empty when the badge is not
    // shown (online with a fresh payload, or no payload).
    QString badgeText(bool online) const;

    static QString unexpectedFailure() { return QStringLiteral("Chargement impossible."); }

Q_SIGNALS:
    void changed();

private:
    void finish(quint64 generation, const std::expected<SnapshotDisplay, QString>& result);

    Loader m_loader;
    quint64 m_generation = 0;
    bool m_loading = false;
    quint64 m_payloadVersion = 0;
    std::optional<QJsonValue> m_payload;
    QString m_fetchedAt;
    bool m_fromCache = false;
    QString m_error;
};
