#pragma once

#include "host/update/UpdateBannerModel.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;
class Spinner;
class Root;

// The small update panel in the bottom-right corner of the window; hidden while the stage is idle.
// It has no close button: a failure stays on screen until the interface restarts.
class UpdateBanner final : public QFrame
{
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    // Shows this model from now on (null: shows nothing). The model may outlive the banner's interest.
    void attach(UpdateBannerModel* model);
    UpdateBannerModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    QPointer<UpdateBannerModel> m_model;
    QMetaObject::Connection m_connection;
    QLabel* m_title;
    QLabel* m_notes;
    QWidget* m_progressRow;
    Spinner* m_indicator;
    QLabel* m_progressText;
    QLabel* m_failure;
    QPushButton* m_manualButton;
};

// Installs the update banner over the root for the whole life of the interface: each time the root
// becomes ready after a start (or restart), a fresh banner state checks once for an update.
// Returns the banner (owned by the root).
UpdateBanner* installUpdateBanner(Root& root);
