#pragma once

#include <QMainWindow>

class Root;

// The one window of the program.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Root* root, QWidget* parent = nullptr);
    Root* root() const { return m_root; }

private:
    Root* m_root;
};
