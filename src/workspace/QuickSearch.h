#pragma once

#include <QWidget>

class ApiClient;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SearchModel;

// The search palette: a dimmed overlay over its parent, opened with Ctrl+K (Cmd+K), closed with Escape.
class QuickSearch final : public QWidget
{
    Q_OBJECT
public:
    QuickSearch(ApiClient& api, QWidget* overParent);

    void open();
    void close();
    SearchModel& model() const { return *m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showModel();

    SearchModel* m_model;
    QWidget* m_panel;
    QLineEdit* m_input;
    QLabel* m_status;
    QWidget* m_results;
    QVBoxLayout* m_resultsLayout;
};
