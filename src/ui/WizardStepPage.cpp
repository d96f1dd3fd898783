/*
 * Lays out one wizard step under a heading and its "Étape n/N — subtitle" line: a form layout, a
 * default submit button, then stretch. A click on the button and an Enter key reaching the page
 * both emit submitted, and only while the button is enabled.
 */
#include "ui/WizardStepPage.h"

#include "ui/MessageBand.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

WizardStepPage::WizardStepPage(const QString& heading, int step, int stepCount, const QString& subtitle,
                               QWidget* parent)
    : Page(heading, stepLine(step, stepCount, subtitle), parent)
{
    m_form = new QFormLayout();
    body()->addLayout(m_form);
    m_submit = new QPushButton(QStringLiteral("Continuer →"), this);
    m_submit->setObjectName(QStringLiteral("stepSubmit"));
    m_submit->setAccessibleName(QStringLiteral("Continuer"));
    m_submit->setDefault(true);
    body()->addWidget(m_submit, 0, Qt::AlignLeft);
    body()->addStretch(1);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_submit->isEnabled())
            Q_EMIT submitted();
    });
}

QString WizardStepPage::stepLine(int step, int stepCount, const QString& subtitle)
{
    // stepLine(2, 3, "Identité") gives "Étape 2/3 — Identité".
    return QStringLiteral("Étape %1/%2 — %3").arg(step).arg(stepCount).arg(subtitle);
}

void WizardStepPage::showError(const QString& text)
{
    if (text.isEmpty())
        messages()->clearMessage();
    else
        messages()->showError(text);
}

void WizardStepPage::keyPressEvent(QKeyEvent* event)
{
    // Key_Enter is the keypad key; the press is consumed here, and every other key goes on to
    // Page.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_submit->isEnabled()) {
        Q_EMIT submitted();
        return;
    }
    Page::keyPressEvent(event);
}
