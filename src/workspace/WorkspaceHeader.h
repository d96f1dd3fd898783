#pragma once

#include <QFrame>
#include <QTimer>

class Badge;
class Connectivity;
class ElidedLabel;
class QLabel;
class QPushButton;
class RefreshModel;
class SettingsStore;

// The header of the main area: welcome line, school and date, refresh message, connectivity, refresh.
class WorkspaceHeader final : public QFrame
{
    Q_OBJECT
public:
    WorkspaceHeader(Connectivity& connectivity, RefreshModel& refresh, const SettingsStore& settings,
                    QWidget* parent = nullptr);

    // Reads the user record again (each time the frame is drawn).
    void updateUser();
    // A line under the subtitle (the sync state), owned by the header.
    void addStatusLine(QWidget* line);
    // "lundi 14 décembre"
    static QString frenchDay(const QDate& date);

private:
    void showOnline(bool online);
    void showMessage(const QString& message);
    void showRunning(bool running);
    void tick();

    Connectivity& m_connectivity;
    RefreshModel& m_refresh;
    const SettingsStore& m_settings;
    ElidedLabel* m_welcome;
    ElidedLabel* m_subtitle;
    class QVBoxLayout* m_texts;
    QLabel* m_message;
    QPushButton* m_dismiss;
    QLabel* m_dot;
    Badge* m_badge;
    QPushButton* m_button;
    QTimer m_animation;
    int m_phase = 0;
};
