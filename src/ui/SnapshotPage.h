#pragma once

#include <QJsonValue>
#include <QWidget>

#include <functional>

class Badge;
class Connectivity;
class MessageBand;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SnapshotPageModel;

// One page over a snapshot-backed server view: the loading text, the error with "Réessayer", or
// the header (title, lines, the data badge, "Actualiser", extra links) above the content that the
// page's builder makes from the payload. It loads when shown and again on each change of the
// connectivity flag. The dashboards, the cash home and the expenses list are made of it.
class SnapshotPage final : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString title;
        QStringList lines; // under the title: a date, a subtitle, the question…
        QString loading;
    };
    using Builder = std::function<QWidget*(const QJsonValue& payload, QWidget* parent)>;

    SnapshotPage(Texts texts, SnapshotPageModel* model, Connectivity& connectivity, Builder builder,
                 QWidget* parent = nullptr);

    SnapshotPageModel& model() const { return *m_model; }
    // Widgets placed beside "Actualiser" (links of the page).
    void addHeaderWidget(QWidget* widget);
    // Rebuilds the content from the payload shown (after the builder's inputs changed).
    void rebuildContent();

private:
    void show();
    void reload();

    Texts m_texts;
    SnapshotPageModel* m_model;
    Connectivity& m_connectivity;
    Builder m_builder;

    QLabel* m_loading;
    QWidget* m_failure;
    MessageBand* m_error;
    QPushButton* m_retry;
    QWidget* m_page;
    Badge* m_badge;
    QPushButton* m_refresh;
    QHBoxLayout* m_actions;
    QVBoxLayout* m_contentSlot;
    QWidget* m_content = nullptr;
    quint64 m_builtVersion = 0;
};
