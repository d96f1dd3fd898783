#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

// Modal dialogs go through here so that tests can answer them.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual void notice(QWidget* parent, const QString& text) = 0;
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // A confirmation whose two buttons say what they do ("Annuler" / "Se déconnecter").
    virtual bool confirmAction(QWidget* parent, const QString& text, const QString& rejectLabel,
                               const QString& acceptLabel)
    {
        Q_UNUSED(rejectLabel);
        Q_UNUSED(acceptLabel);
        return confirm(parent, text);
    }
    // One-line input; nullopt when cancelled.
    virtual std::optional<QString> askText(QWidget* parent, const QString& label, const QString& initial) = 0;
    // An existing file chosen by the user, or an empty text when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;

    static Dialogs& instance();
    static void install(std::unique_ptr<Dialogs> dialogs);
};

class WidgetDialogs final : public Dialogs
{
public:
    void notice(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    bool confirmAction(QWidget* parent, const QString& text, const QString& rejectLabel,
                       const QString& acceptLabel) override;
    std::optional<QString> askText(QWidget* parent, const QString& label, const QString& initial) override;
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
};

// Test double: records what was asked and answers from queues (default: yes, cancel, none).
class ScriptedDialogs final : public Dialogs
{
public:
    void notice(QWidget*, const QString& text) override { notices.append(text); }
    bool confirm(QWidget*, const QString& text) override
    {
        confirmations.append(text);
        return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
    }
    bool confirmAction(QWidget* parent, const QString& text, const QString& rejectLabel,
                       const QString& acceptLabel) override
    {
        confirmationButtons.append(rejectLabel + QLatin1Char('/') + acceptLabel);
        return confirm(parent, text);
    }
    std::optional<QString> askText(QWidget*, const QString& label, const QString&) override
    {
        questions.append(label);
        return textAnswers.isEmpty() ? std::nullopt : textAnswers.dequeue();
    }
    QString openFile(QWidget*, const QString& title, const QString&) override
    {
        questions.append(title);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }

    QStringList notices;
    QStringList confirmations;
    QStringList confirmationButtons; // "Annuler/Se déconnecter"
    QStringList questions;
    QQueue<bool> confirmAnswers;
    QQueue<std::optional<QString>> textAnswers;
    QQueue<QString> fileAnswers;
};
