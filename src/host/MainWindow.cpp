/*
 * Configures the single main window from the build-time identity values and shows the root as its
 * content.
 */
#include "host/MainWindow.h"

#include "host/AppInfo.h"
#include "host/Root.h"

#include <QIcon>

MainWindow::MainWindow(Root* root, QWidget* parent) : QMainWindow(parent), m_root(root)
{
    setObjectName(QString::fromLatin1(AppInfo::windowLabel));
    setWindowTitle(QString::fromLatin1(AppInfo::windowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    setMinimumSize(AppInfo::minimumWindowSize);
    resize(AppInfo::initialWindowSize);
    // QMainWindow takes ownership of the central widget, so the root is deleted with the window.
    setCentralWidget(root);
}
