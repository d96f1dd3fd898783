/*
 * Builds, reads and rewrites the signed-in user's JSON record. The record can come from a sign-in
 * answer and take later profile fields on top. The code derives a display name and the active
 * establishment id from it, and loads or saves it under its settings key as compact JSON.
 */
#include "session/SessionUser.h"

#include "session/SettingsStore.h"

#include <QJsonDocument>

namespace {
// Identifiers arrive as JSON numbers, sometimes as digit strings; 0 means "none".
qint64 idOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toInteger();
    if (value.isString())
        return value.toString().trimmed().toLongLong();
    return 0;
}
} // namespace

SessionUser SessionUser::fromSignIn(const QJsonObject& user, const QJsonObject& data)
{
    QJsonObject merged = user;
    // A member the answer's `data` leaves out keeps the user's own value rather than erasing it.
    for (const char* key : {"role", "etablissement", "profiles", "ecoles_enseignant"}) {
        const QLatin1String name(key);
        if (data.contains(name))
            merged.insert(name, data.value(name));
    }
    return SessionUser(merged);
}

SessionUser SessionUser::mergedWith(const QJsonObject& fields) const
{
    QJsonObject merged = m_json;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    return SessionUser(merged);
}

QString SessionUser::toJsonText() const
{
    return QString::fromUtf8(QJsonDocument(m_json).toJson(QJsonDocument::Compact));
}

QString SessionUser::displayName() const
{
    if (prenom().trimmed().isEmpty())
        return name().trimmed();
    // With prenom "Anne" and an empty nom, the result "Anne " is trimmed to "Anne".
    return QStringLiteral("%1 %2").arg(prenom(), nom()).trimmed();
}

qint64 SessionUser::activeEtablissementId() const
{
    // Each id falls through when it reads as 0, so a 0 active id still falls back to the user's
    // own establishment.
    if (const qint64 active = idOf(m_json.value(QLatin1String("active_etablissement_id"))))
        return active;
    if (const qint64 own = idOf(m_json.value(QLatin1String("etablissement_id"))))
        return own;
    return idOf(etablissement().value(QLatin1String("id")));
}

std::optional<SessionUser> currentUser(const SettingsStore& settings)
{
    const auto text = settings.value(SessionUser::settingsKey());
    // A missing key and a non-string value both arrive here as none from SettingsStore::value.
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return SessionUser(document.object());
}

bool storeCurrentUser(SettingsStore& settings, const SessionUser& user)
{
    return settings.setValue(SessionUser::settingsKey(), user.toJsonText());
}
