#pragma once

#include <QWidget>

#include <functional>

class MessageBand;
class PlagesModel;
class QPushButton;
class QTableView;
class ViewHeader;

// "/emploi-du-temps/plages": the time range of each class, chosen in a list and saved at once.
class PlagesView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    // Takes the loaded model as its child.
    PlagesView(PlagesModel* model, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }
    QTableView* table() const { return m_table; }

private:
    void save();
    void showSaveState();

    PlagesModel* m_model;
    ViewHeader* m_header;
    MessageBand* m_message;
    QTableView* m_table;
    QPushButton* m_save;
};
