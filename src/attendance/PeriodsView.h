#pragma once

#include <QWidget>

#include <functional>

class Card;
class DbService;
class MessageBand;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;
class SyncService;
class ViewHeader;

// "/emploi-du-temps/creneaux": the school's periods; add one, delete one.
class PeriodsView final : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& path, bool replace)>;
    PeriodsView(DbService& db, SyncService& sync, Navigate navigate, QWidget* parent = nullptr);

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
    QLineEdit* m_label;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QComboBox* m_type;
    QVBoxLayout* m_list;
    int m_listed = 0;
};
