/*
 * Keeps the settings as one JSON object in memory. The constructor loads it once, and each
 * setValue or effective remove writes it back whole through QSaveFile. RunStore is a separate
 * in-memory map, one per process, that is never written to disk.
 */
#include "session/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcSettings, "korvane.settings")

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
    QFile file(m_filePath);
    // With no file yet, the store starts empty and the first change creates the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings).noquote() << "[Settings] Lecture impossible de" << m_filePath;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the unreadable file aside rather than overwrite it at the next change.
        qCWarning(lcSettings).noquote() << "[Settings] Fichier de réglages illisible, mis de côté.";
        file.close();
        QFile::rename(m_filePath, m_filePath + ".corrompu");
        return;
    }
    m_values = doc.object();
}

std::optional<QString> SettingsStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    // Non-string values, such as a hand-edited number, read as absent.
    if (it == m_values.constEnd() || !it->isString())
        return std::nullopt;
    return it->toString();
}

bool SettingsStore::setValue(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    return save();
}

bool SettingsStore::remove(const QString& key)
{
    // Removing an absent key writes nothing and reports success.
    if (!m_values.contains(key))
        return true;
    m_values.remove(key);
    return save();
}

bool SettingsStore::save() const
{
    // The folder is created first, so a first save into a new data directory can open its file.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings).noquote() << "[Settings] Écriture impossible de" << m_filePath;
        return false;
    }
    // Restrict before any secret is written into the temporary file.
    file.setPermissions(kOwnerOnly);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    // commit replaces the target only when all bytes were written; on failure the previous file
    // stays as it was.
    if (!file.commit()) {
        qCWarning(lcSettings).noquote() << "[Settings] Écriture impossible de" << m_filePath;
        return false;
    }
    // Set again on the final path so the committed file carries owner-only rights too.
    QFile::setPermissions(m_filePath, kOwnerOnly);
    return true;
}

RunStore& RunStore::instance()
{
    // Built on first use and kept until the program ends, so drafts are shared by every caller
    // during this run.
    static RunStore store;
    return store;
}

std::optional<QString> RunStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}
