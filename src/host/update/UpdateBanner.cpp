/*
 * Builds the update panel as a child frame of the window, pins it to the bottom-right corner, and
 * redraws it whenever the attached UpdateBannerModel emits changed. installUpdateBanner creates
 * one Updater and one banner under the root and follows the root's state. Entering Starting
 * detaches the banner. Leaving Starting creates a fresh model parented to the updater, attaches it
 * and starts it. The banner only reads the model, except that the manual button calls
 * openManualDownload.
 */
#include "host/update/UpdateBanner.h"

#include "host/Root.h"
#include "host/update/UpdateBannerModel.h"
#include "host/update/Updater.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int bannerWidth = 360;
constexpr int margin = 16;
} // namespace

UpdateBanner::UpdateBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("updateBanner"));
    setFixedWidth(bannerWidth);
    setStyleSheet(QStringLiteral("#updateBanner { background: #ffffff; border: 1px solid %1; border-radius: 10px; }")
                      .arg(Theme::Color::paper4.name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(Theme::Color::inkDark.name()));
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("updateNotes"));
    m_notes->setWordWrap(true);
    m_notes->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::ink.name()));

    m_progressRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_indicator = new Spinner(16, m_progressRow);
    m_indicator->setObjectName(QStringLiteral("updateIndicator"));
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setObjectName(QStringLiteral("updateProgressText"));
    m_progressText->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::forest.name()));
    row->addWidget(m_indicator);
    row->addWidget(m_progressText, 1);

    m_failure = new QLabel(UpdateBannerModel::failureText(), this);
    m_failure->setObjectName(QStringLiteral("updateFailure"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::Color::coral.name()));
    m_manualButton = new QPushButton(UpdateBannerModel::manualButtonText(), this);
    m_manualButton->setObjectName(QStringLiteral("updateManualButton"));
    // m_model is a QPointer, so a click after the model has been deleted does nothing.
    connect(m_manualButton, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->openManualDownload();
    });

    layout->addWidget(m_title);
    layout->addWidget(m_notes);
    layout->addWidget(m_progressRow);
    layout->addWidget(m_failure);
    layout->addWidget(m_manualButton, 0, Qt::AlignLeft);

    if (parent)
        parent->installEventFilter(this);
    refresh();
}

void UpdateBanner::attach(UpdateBannerModel* model)
{
    // Dropping the old connection stops a previous model's signals from refilling the banner with
    // stale text.
    disconnect(m_connection);
    m_model = model;
    if (model)
        m_connection = connect(model, &UpdateBannerModel::changed, this, &UpdateBanner::refresh);
    refresh();
}

void UpdateBanner::refresh()
{
    const bool visible = m_model && m_model->isVisible();
    if (!visible) {
        hide();
        return;
    }
    // A failure hides the progress row and shows the failure text and manual-download button;
    // otherwise it is the reverse.
    const bool failed = m_model->stage() == UpdateBannerModel::Stage::Failed;
    m_title->setText(m_model->title());
    m_notes->setText(m_model->notes());
    m_progressText->setText(m_model->progressText());
    m_progressRow->setVisible(!failed);
    m_failure->setVisible(failed);
    m_manualButton->setVisible(failed);
    // The size is adjusted before place(), which reads width() to align the right edge. Example:
    // in a 1000×700 parent, the 360-wide banner lands at x = 1000 − 360 − 16 = 624.
    adjustSize();
    place();
    show();
    if (parentWidget())
        raise();
}

void UpdateBanner::place()
{
    if (!parentWidget())
        return;
    const QSize area = parentWidget()->size();
    move(area.width() - width() - margin, area.height() - sizeHint().height() - margin);
}

bool UpdateBanner::eventFilter(QObject* watched, QEvent* event)
{
    // ChildAdded matters because a widget added to the parent later would otherwise be stacked
    // over the banner.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        place();
        if (isVisible())
            raise();
    }
    return QFrame::eventFilter(watched, event);
}

UpdateBanner* installUpdateBanner(Root& root)
{
    // The updater and every banner state live as long as the root: a run continues after an
    // interface restart, unseen.
    auto* updater = new Updater(UpdaterSettings::fromConfig(root.config()), root.app().network(), &root);
    auto* banner = new UpdateBanner(&root);
    const QString siteRoot = siteRootOf(root.config().apiBase);
    // The last seen state is shared by every copy of the lambda, so it can tell a move out of
    // Starting from other changes.
    auto previous = std::make_shared<Root::State>(root.state());
    QObject::connect(&root, &Root::stateChanged, banner, [banner, updater, siteRoot, previous](Root::State state) {
        const Root::State before = *previous;
        *previous = state;
        if (state == Root::State::Starting) {
            banner->attach(nullptr);
            return;
        }
        banner->raise();
        // Only a move out of Starting starts a new check; changes between other states just raise
        // the banner.
        if (before != Root::State::Starting)
            return;
        // The model is parented to the updater rather than the banner, so it lives as long as the
        // updater does.
        auto* model = new UpdateBannerModel(*updater, siteRoot, updater);
        banner->attach(model);
        model->start();
    });
    // Installed after the root became ready: this start counts too.
    if (root.state() != Root::State::Starting && root.currentView()) {
        auto* model = new UpdateBannerModel(*updater, siteRoot, updater);
        banner->attach(model);
        model->start();
    }
    return banner;
}
