#pragma once

#include <QWidget>

// Shown while the local database opens: warm radial background, logo, turning ring, waiting line.
class StartupScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit StartupScreen(QWidget* parent = nullptr);
    static QString waitingText() { return QStringLiteral("Votre connexion va se faire bientôt..."); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};
