#pragma once

#include "workspace/NavigationMenu.h"

#include <QFrame>
#include <QSet>

class Connectivity;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsStore;

// The left column: logo, school card, the service's menu, diagnostics, settings and the user row.
class Sidebar final : public QFrame
{
    Q_OBJECT
public:
    Sidebar(SidebarModel::Loader loader, Connectivity& connectivity, const SettingsStore& settings,
            QWidget* parent = nullptr);

    static constexpr int fixedWidth = 264;

    void setCurrentPath(const QString& path);
    // Loads the payload again (first show, connectivity change, " Réessayer").
    void reload();
    SidebarModel& model() const { return *m_model; }
    // Draws an outline icon from 24 × 24 path data.
    static QPixmap iconPixmap(const QString& pathData, const QColor& color, int size, qreal ratio = 1.0);

Q_SIGNALS:
    void navigateRequested(const QString& path);
    void webPortalRequested(const QString& webPath);
    void signOutRequested();

private:
    void rebuildMenu();
    void rebuildSchoolCard();
    void rebuildFooter();
    QPushButton* entryButton(const MenuEntry& entry, QWidget* parent);
    QPushButton* linkButton(const QString& name, const QString& text, const QString& path, const QString& icon,
                            QWidget* parent);

    SidebarModel* m_model;
    Connectivity& m_connectivity;
    const SettingsStore& m_settings;
    QString m_currentPath = QStringLiteral("/");
    QSet<QString> m_collapsed;
    QLabel* m_schoolName;
    QLabel* m_roleLabel;
    QLabel* m_year;
    QWidget* m_menu;
    QVBoxLayout* m_menuLayout;
    QPushButton* m_syncLink;
    QPushButton* m_settingsLink;
    QLabel* m_initials;
    QLabel* m_userName;
};
