#pragma once

#include "ui/Page.h"

#include <QJsonValue>

#include <functional>

class Badge;
class Connectivity;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SnapshotPageModel;

// One page over a snapshot-backed server view, on the page scaffold: the loading text alone, the
// title with the error and "Réessayer", or the title and its lines, the data badge, "Actualiser"
// and the page's links above the content its builder makes from the payload. It loads when opened
// and again on each change of the connectivity flag. The dashboards, the cash home and the
// expenses list are made of it.
class SnapshotPage final : public Page
{
    Q_OBJECT
public:
    struct Texts
    {
        QString title;
        QStringList lines; // the first under the title, the others below it (date, question…)
        QString loading;
    };
    using Builder = std::function<QWidget*(const QJsonValue& payload, QWidget* parent)>;

    SnapshotPage(Texts texts, SnapshotPageModel* model, Connectivity& connectivity, Builder builder,
                 QWidget* parent = nullptr);

    SnapshotPageModel& model() const { return *m_model; }
    // Widgets placed beside "Actualiser" (links of the page).
    void addHeaderWidget(QWidget* widget);
    // Rebuilds the content from the payload shown (after the builder's other inputs changed).
    void rebuildContent();

private:
    void show();
    void reload();

    SnapshotPageModel* m_model;
    Connectivity& m_connectivity;
    Builder m_builder;

    QLabel* m_loading;
    QPushButton* m_retry;
    QWidget* m_page;
    Badge* m_badge;
    QPushButton* m_refresh;
    QHBoxLayout* m_actions;
    QVBoxLayout* m_contentSlot;
    QWidget* m_content = nullptr;
    quint64 m_builtVersion = 0;
};
