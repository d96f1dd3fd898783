#pragma once

#include <QLabel>

#include <functional>

class SyncStateLine;

// The frame's sync line; when rows were refused it is a link to the diagnostics (mouse or keyboard).
class SyncStateLabel final : public QLabel
{
    Q_OBJECT
public:
    SyncStateLabel(SyncStateLine& line, std::function<void(const QString& path)> navigate, QWidget* parent = nullptr);

private:
    void show(const QString& text, bool refused);
};
