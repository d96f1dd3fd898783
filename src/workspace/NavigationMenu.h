#pragma once

#include "sync/SnapshotView.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One entry of the service's menu.
struct MenuEntry
{
    QString key;
    QString label;
    QString icon; // path data of a 24 × 24 outline icon, empty for none
    QString nativePath;
    QString webPath;

    bool isLink() const { return !nativePath.isEmpty(); }
    // A link is active on its own path and, except for "/", on the paths below it.
    bool isActiveOn(const QString& currentPath) const;
    // Buttons hand over to the portal: only online and only with a web path.
    bool isEnabled(bool online) const { return isLink() || (online && !webPath.isEmpty()); }
};

struct MenuGroup
{
    QString label;
    QList<MenuEntry> items;
};

struct MenuSection
{
    QString title;
    std::optional<MenuEntry> direct;
    QList<MenuGroup> groups;
    QList<MenuEntry> items;
};

// The navigation payload as the sidebar reads it.
struct NavigationMenu
{
    QList<MenuSection> sections;
    QString etablissementNom;
    QString anneeScolaire;

    static NavigationMenu fromPayload(const QJsonValue& payload);
};

// Loads the menu through the navigation snapshot and says what the sidebar shows.
class SidebarModel final : public QObject
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<SnapshotDisplay>(bool fetch)>;
    enum class State { Loading, Ready, Unavailable };

    explicit SidebarModel(Loader loader, QObject* parent = nullptr);

    // Starts a load; a load still running is superseded and its answer dropped.
    void load(bool online);

    State state() const { return m_state; }
    bool isLoading() const { return m_loading; }
    const NavigationMenu& menu() const { return m_menu; }
    bool hasPayload() const { return m_hasPayload; }
    // The text of the "Menu indisponible" box for the last load.
    QString unavailableText() const;
    // What the box says for a load without sections, by its outcome and the connectivity flag.
    static QString unavailableText(bool hadPayload, const std::optional<QString>& error, bool online);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(int generation, bool online);

    Loader m_loader;
    State m_state = State::Loading;
    bool m_loading = false;
    bool m_hasPayload = false;
    bool m_lastOnline = false;
    std::optional<QString> m_error;
    NavigationMenu m_menu;
    int m_generation = 0;
};
