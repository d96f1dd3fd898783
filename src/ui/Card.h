#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// A white panel with an optional small title; views add their content to body().
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(const QString& title = {}, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    void setTitle(const QString& title);
    QString title() const;

private:
    QLabel* m_title;
    QVBoxLayout* m_body;
};
