#pragma once

#include <QWidget>

class AppServices;
class InterfaceServices;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class SignInModel;

// The sign-in card: offline notice, error line, the two fields, the button and the version.
class SignInView final : public QWidget
{
    Q_OBJECT
public:
    SignInView(AppServices& app, InterfaceServices& services, QWidget* parent = nullptr);

    SignInModel& model() const { return *m_model; }

Q_SIGNALS:
    void signedIn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();
    void showBusy(bool busy);
    void showOnline(bool online);

    SignInModel* m_model;
    QWidget* m_offlineNotice;
    QLabel* m_error;
    QLineEdit* m_login;
    QLineEdit* m_password;
    QToolButton* m_eye;
    QPushButton* m_submit;
};
