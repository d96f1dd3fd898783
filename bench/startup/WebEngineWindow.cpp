// The reference for the start-up benchmark: a bare browser-engine window loading a one-line page.
#include <QApplication>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 800);
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&view](bool) {
        // The page is loaded; wait for the compositor's next frame to reach the window.
        QTimer::singleShot(16, [] {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(500, qApp, &QCoreApplication::quit);
        });
        view.update();
    });
    view.setHtml(QStringLiteral("<p>Korvane</p>"));
    view.show();
    return app.exec();
}
