#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

// Where a path of the interface leads: the web portal hand-over, or a view inside the frame.
struct PortalPlacement
{
    std::optional<QString> target; // web portal target path, none for the portal's own home
};

// The navigation history of the workspace. Views are looked up by the frame; this model only
// decides which path is current.
class Router final : public QObject
{
    Q_OBJECT
public:
    // Where an address really leads (the route table's access rules and required query members);
    // empty: everywhere is open.
    using Guard = std::function<QString(const QString& target)>;
    explicit Router(Guard guard = {}, QObject* parent = nullptr);

    static QString homePath() { return QStringLiteral("/"); }
    static QString guardFallback() { return QStringLiteral("/emploi-du-temps/grille"); }

    // Goes to a path with optional query ("/page-web?path=/x"); replace drops the current entry.
    // A guarded address is replaced by its landing: the refused one never enters the history.
    void navigate(const QString& target, bool replace = false);
    // Back one entry; false at the start of the history.
    bool back();
    bool canGoBack() const { return m_index > 0; }

    QString current() const { return m_history.at(m_index); }
    QString currentPath() const;
    QUrlQuery currentQuery() const;
    QStringList history() const { return m_history.mid(0, m_index + 1); }

    // The portal placement of a path, none for a path shown in the frame. "/" is decided by the home kind.
    static std::optional<PortalPlacement> portalPlacement(const QString& path, const QUrlQuery& query);
    // The parameters captured when the path matches the pattern (":id" segments), none otherwise.
    static std::optional<QHash<QString, QString>> match(const QString& pattern, const QString& path);
    // The paths that hand over to the web portal.
    static QStringList portalPaths();

    static QString pathOf(const QString& target);
    static QUrlQuery queryOf(const QString& target);

Q_SIGNALS:
    void currentChanged(const QString& target);

private:
    Guard m_guard;
    QStringList m_history{homePath()};
    int m_index = 0;
};
