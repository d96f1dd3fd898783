#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class SettingsStore;

// The signed-in user's record as the service sent it, kept whole so that fields this client
// does not read survive every rewrite; the accessors give the fields it does read.
class SessionUser final
{
public:
    SessionUser() = default;
    explicit SessionUser(QJsonObject json) : m_json(std::move(json)) {}

    static QString settingsKey() { return QStringLiteral("orsel_user"); }

    // The sign-in answer's `user`, with `role`, `etablissement`, `profiles` and
    // `ecoles_enseignant` of its `data` written over it when `data` carries them.
    static SessionUser fromSignIn(const QJsonObject& user, const QJsonObject& data);
    // This record with every member of `fields` written over it (profile answers).
    SessionUser mergedWith(const QJsonObject& fields) const;

    const QJsonObject& json() const { return m_json; }
    QString toJsonText() const;

    QString role() const { return text(QStringLiteral("role")); }
    QString prenom() const { return text(QStringLiteral("prenom")); }
    QString nom() const { return text(QStringLiteral("nom")); }
    QString name() const { return text(QStringLiteral("name")); }
    // "prenom nom", or `name` when `prenom` is empty.
    QString displayName() const;
    QString email() const { return text(QStringLiteral("email")); }
    QString telephone() const { return text(QStringLiteral("telephone")); }
    QString avatarUrl() const { return text(QStringLiteral("avatar_url")); }

    QJsonObject etablissement() const { return m_json.value(QLatin1String("etablissement")).toObject(); }
    QString etablissementNom() const { return etablissement().value(QLatin1String("nom")).toString(); }
    // `active_etablissement_id`, else `etablissement_id`, else the `id` of `etablissement`, else 0.
    qint64 activeEtablissementId() const;

    bool isGerant() const { return m_json.value(QLatin1String("is_gerant")).toBool(); }
    bool isMandataire() const { return m_json.value(QLatin1String("is_mandataire")).toBool(); }
    QJsonObject profiles() const { return m_json.value(QLatin1String("profiles")).toObject(); }
    QJsonValue ecolesEnseignant() const { return m_json.value(QLatin1String("ecoles_enseignant")); }

private:
    QString text(const QString& key) const { return m_json.value(key).toString(); }

    QJsonObject m_json;
};

// The stored user, or none when the key is missing or does not hold a JSON object.
std::optional<SessionUser> currentUser(const SettingsStore& settings);
bool storeCurrentUser(SettingsStore& settings, const SessionUser& user);
