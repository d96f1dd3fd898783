/*
 * Turns the service's navigation JSON into a NavigationMenu and loads it asynchronously for the
 * sidebar. load() bumps a generation number, marks the model as loading and emits changed, then
 * starts run(). run() awaits the loader and keeps the answer only if the model still exists and no
 * newer load has begun. Parsing is lenient: wrong-typed fields read as empty and non-object
 * entries are skipped, so a malformed payload gives fewer sections, not an error.
 */
#include "workspace/NavigationMenu.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {
// A missing key or a non-string value (a number, null, an object) gives an empty QString, so every
// field of an entry is at worst empty.
QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

MenuEntry entryFrom(const QJsonObject& object)
{
    return {textOf(object, "key"), textOf(object, "label"), textOf(object, "icon"), textOf(object, "native_path"),
            textOf(object, "web_path")};
}

// A value that is not an array gives an empty list, and items that are not objects are dropped.
QList<MenuEntry> entriesFrom(const QJsonValue& list)
{
    QList<MenuEntry> entries;
    for (const QJsonValue& item : list.toArray())
        if (item.isObject())
            entries.append(entryFrom(item.toObject()));
    return entries;
}
} // namespace

// With nativePath "/eleves", both "/eleves" and "/eleves/12" match but "/elevesX" does not,
// because the prefix test appends a slash. "/" matches only itself; otherwise it would be active
// on every path.
bool MenuEntry::isActiveOn(const QString& currentPath) const
{
    if (nativePath.isEmpty())
        return false;
    if (currentPath == nativePath)
        return true;
    return nativePath != QLatin1String("/") && currentPath.startsWith(nativePath + QLatin1Char('/'));
}

NavigationMenu NavigationMenu::fromPayload(const QJsonValue& payload)
{
    NavigationMenu menu;
    const QJsonObject root = payload.toObject();
    menu.etablissementNom = textOf(root.value(QLatin1String("etablissement")).toObject(), "nom");
    menu.anneeScolaire = textOf(root, "annee_scolaire");
    for (const QJsonValue& value : root.value(QLatin1String("sections")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        MenuSection section;
        section.title = textOf(object, "section");
        if (const QJsonValue direct = object.value(QLatin1String("direct")); direct.isObject())
            section.direct = entryFrom(direct.toObject());
        for (const QJsonValue& group : object.value(QLatin1String("groups")).toArray()) {
            if (group.isObject())
                section.groups.append({textOf(group.toObject(), "label"),
                                       entriesFrom(group.toObject().value(QLatin1String("items")))});
        }
        section.items = entriesFrom(object.value(QLatin1String("items")));
        menu.sections.append(section);
    }
    return menu;
}

SidebarModel::SidebarModel(Loader loader, QObject* parent) : QObject(parent), m_loader(std::move(loader))
{
}

void SidebarModel::load(bool online)
{
    const int generation = ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    QCoro::connect(run(generation, online), this, [] {});
}

QCoro::Task<void> SidebarModel::run(int generation, bool online)
{
    QPointer<SidebarModel> self(this);
    const SnapshotDisplay display = co_await m_loader(online);
    // The sidebar may be gone, or a newer load may have started meanwhile.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_lastOnline = online;
    m_error = display.error;
    m_hasPayload = display.payload.has_value();
    m_menu = m_hasPayload ? NavigationMenu::fromPayload(*display.payload) : NavigationMenu{};
    // A payload that parses to no sections ends in Unavailable, just as a missing payload does.
    m_state = m_menu.sections.isEmpty() ? State::Unavailable : State::Ready;
    Q_EMIT changed();
}

QString SidebarModel::unavailableText() const
{
    return unavailableText(m_hasPayload, m_error, m_lastOnline);
}

QString SidebarModel::unavailableText(bool hadPayload, const std::optional<QString>& error, bool online)
{
    QString text;
    // With a payload but no sections, the not-yet-downloaded text is used whatever the error. For
    // example, no payload, no error and offline gives "Menu indisponible. Reconnectez-vous une
    // fois en ligne pour le télécharger."
    if (hadPayload)
        text = QStringLiteral("Le menu n’a pas encore été téléchargé sur ce poste.");
    else
        text = error && !error->isEmpty() ? *error : QStringLiteral("Menu indisponible.");
    text += online ? QStringLiteral(" Réessayez, ou reconnectez-vous si le problème persiste.")
                   : QStringLiteral(" Reconnectez-vous une fois en ligne pour le télécharger.");
    return text;
}
