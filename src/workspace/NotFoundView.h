#pragma once

#include <QWidget>

#include <functional>

// The view of any path without a registered view.
class NotFoundView final : public QWidget
{
    Q_OBJECT
public:
    NotFoundView(const QString& path, std::function<void(const QString&)> navigate, QWidget* parent = nullptr);
};
