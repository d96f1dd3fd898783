#pragma once

#include <QJsonObject>
#include <QString>

class RunStore;

// A wizard's draft: one JSON record in the per-run store under its key. Each step merges its
// fields; a field given as null (left empty or hidden) is removed, so it never keeps an old value.
class WizardDraft final
{
public:
    explicit WizardDraft(QString key);
    WizardDraft(QString key, RunStore& store);

    const QString& key() const { return m_key; }
    // The stored record; empty when absent or unreadable.
    QJsonObject read() const;
    void merge(const QJsonObject& fields);
    void clear();

    // A trimmed text, or null (removed by merge) when nothing is left.
    static QJsonValue textOrNull(const QString& text);

private:
    QString m_key;
    RunStore& m_store;
};
