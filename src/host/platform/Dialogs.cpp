/*
 * Keeps one Dialogs object for the process. It is created lazily as the widget version unless
 * another has been installed. The widget version uses Qt's standard modal dialogs, each blocking
 * until the user answers.
 */
#include "host/platform/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
std::unique_ptr<Dialogs>& installed()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

Dialogs& Dialogs::instance()
{
    auto& dialogs = installed();
    // install() replaces the object, so a reference obtained here before an install refers to the
    // destroyed one.
    if (!dialogs)
        dialogs = std::make_unique<WidgetDialogs>();
    return *dialogs;
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    installed() = std::move(dialogs);
}

void WidgetDialogs::notice(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QStringLiteral("Korvane"), text);
}

bool WidgetDialogs::confirm(QWidget* parent, const QString& text)
{
    // No is the default button, so pressing Enter alone declines.
    return QMessageBox::question(parent, QStringLiteral("Korvane"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetDialogs::confirmAction(QWidget* parent, const QString& text, const QString& rejectLabel,
                                  const QString& acceptLabel)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvane"), text, QMessageBox::NoButton, parent);
    QPushButton* reject = box.addButton(rejectLabel, QMessageBox::RejectRole);
    QPushButton* accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    // The reject button is both default and escape. Enter, Escape and closing the box all decline;
    // only a click on the accept button returns true.
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}

std::optional<QString> WidgetDialogs::askText(QWidget* parent, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QStringLiteral("Korvane"), label, QLineEdit::Normal, initial, &ok);
    // ok separates a cancel from an accepted empty text, which is returned as an empty string
    // rather than nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetDialogs::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}
