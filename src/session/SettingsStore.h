#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// Persistent per-user key/value store: one JSON file readable by its owner only,
// rewritten atomically on each change. Values are never logged.
class SettingsStore final
{
public:
    explicit SettingsStore(QString filePath);

    static QString defaultFileName() { return QStringLiteral("settings.json"); }

    std::optional<QString> value(const QString& key) const;
    // The value, or an empty text when absent.
    QString text(const QString& key) const { return value(key).value_or(QString()); }
    bool setValue(const QString& key, const QString& value);
    bool remove(const QString& key);
    bool contains(const QString& key) const { return m_values.contains(key); }
    QString filePath() const { return m_filePath; }

private:
    bool save() const;

    QString m_filePath;
    QJsonObject m_values;
};

// Per-run key/value store, empty at each program start (wizard drafts).
class RunStore final
{
public:
    static RunStore& instance();
    std::optional<QString> value(const QString& key) const;
    void setValue(const QString& key, const QString& value) { m_values.insert(key, value); }
    void remove(const QString& key) { m_values.remove(key); }
    void clear() { m_values.clear(); }

private:
    QHash<QString, QString> m_values;
};
