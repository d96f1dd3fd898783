#pragma once

#include <QWidget>

#include <functional>

class Card;
class DbService;
class MessageBand;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SyncService;
class ViewHeader;

// "/emploi-du-temps/salles": the rooms; add one, activate or deactivate one.
class RoomsView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    RoomsView(DbService& db, SyncService& sync, Navigate navigate, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }

private:
    void reload();
    void openForm(bool open);
    void save();

    DbService& m_db;
    SyncService& m_sync;
    ViewHeader* m_header;
    MessageBand* m_message;
    QPushButton* m_add;
    Card* m_form;
    QLineEdit* m_name;
    QComboBox* m_type;
    QVBoxLayout* m_list;
};
