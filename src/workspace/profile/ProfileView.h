#pragma once

#include "workspace/RouteTable.h"

#include "ui/Page.h"

#include <functional>

class ApiClient;
class MessageBand;
class ProfileModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SettingsStore;

// "/profil": the user's own account: details and photo, password, the service's rules, deactivation.
class ProfileView final : public Page
{
    Q_OBJECT
public:
    // restartInterface: reloads the whole interface after a deactivation (back to the sign-in view).
    ProfileView(ApiClient& api, SettingsStore& settings, std::function<void()> restartInterface,
                QWidget* parent = nullptr);
    ProfileModel& model() const { return *m_model; }

private:
    QWidget* buildProfile();
    void showState();
    void showRecord();
    void showMessages();
    void setBusy(bool busy);
    void deactivate();

    ProfileModel* m_model;
    std::function<void()> m_restartInterface;
    QStackedWidget* m_pages;
    QLabel* m_stateText;
    QLabel* m_photo;
    QLabel* m_name;
    QLabel* m_role;
    QLabel* m_school;
    MessageBand* m_success;
    MessageBand* m_error;
    QLineEdit* m_prenom;
    QLineEdit* m_nom;
    QLineEdit* m_email;
    QLineEdit* m_telephone;
    QLineEdit* m_currentPassword;
    QLineEdit* m_newPassword;
    QLineEdit* m_confirmation;
    QLineEdit* m_deactivationPassword;
    QPushButton* m_saveButton;
    QPushButton* m_photoButton;
    QPushButton* m_passwordButton;
    QPushButton* m_deactivateButton;
    bool m_fieldsFilled = false;
};

// The route table of "/profil".
QList<Route> profileRoutes();
