/*
 * Keeps a wizard draft as a compact JSON text under one key in the per-run store. Every merge
 * reads the stored text, patches it and writes it back.
 */
#include "enrolment/WizardDraft.h"

#include "session/SettingsStore.h"

#include <QJsonDocument>

WizardDraft::WizardDraft(QString key) : WizardDraft(std::move(key), RunStore::instance()) {}

WizardDraft::WizardDraft(QString key, RunStore& store) : m_key(std::move(key)), m_store(store) {}

QJsonObject WizardDraft::read() const
{
    const auto text = m_store.value(m_key);
    if (!text)
        return {};
    // Unparsable text gives a null document, whose object() is empty, so a corrupt draft reads as
    // no draft.
    return QJsonDocument::fromJson(text->toUtf8()).object();
}

void WizardDraft::merge(const QJsonObject& fields)
{
    QJsonObject draft = read();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Example: stored {a:1,b:2} merged with {b:null,c:3} becomes {a:1,c:3}.
        if (it->isNull() || it->isUndefined())
            draft.remove(it.key());
        else
            draft.insert(it.key(), *it);
    }
    m_store.setValue(m_key, QString::fromUtf8(QJsonDocument(draft).toJson(QJsonDocument::Compact)));
}

void WizardDraft::clear()
{
    m_store.remove(m_key);
}

QJsonValue WizardDraft::textOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Example: "  " gives null and "  Paul " gives "Paul".
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}
