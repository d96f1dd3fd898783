#pragma once

#include <QWidget>

class Badge;
class Connectivity;
class QLabel;

// A view's heading and the line under it, with the badge "Mode hors-ligne actif" at the top right
// while the connectivity flag it follows is offline.
class ViewHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit ViewHeader(const QString& title, const QString& line = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setLine(const QString& line);
    QString title() const;
    QString line() const;
    // Shows the offline badge whenever connectivity reports offline, from now on.
    void followConnectivity(Connectivity& connectivity);
    // The badge's text, "Mode hors-ligne actif" unless a view names it otherwise.
    void setOfflineText(const QString& text);
    Badge* offlineBadge() const { return m_offline; }
    QLabel* titleLabel() const { return m_title; }
    // A button at the right of the title ("🔄 Forcer la Synchronisation").
    void addAction(QWidget* action);

private:
    QLabel* m_title;
    QLabel* m_line;
    Badge* m_offline;
    class QHBoxLayout* m_row;
};
