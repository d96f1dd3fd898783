#pragma once

#include <QList>
#include <QString>

class QPainter;
class QRectF;

// A QR code (libqrencode, error correction M) as a square of dark and light modules.
class QrCode final
{
public:
    static QrCode encode(const QString& text);

    bool isNull() const { return m_size == 0; }
    int size() const { return m_size; }
    bool dark(int x, int y) const { return m_modules.at(y * m_size + x); }
    // Draws the modules with their quiet zone inside the square.
    void paint(QPainter& painter, const QRectF& square) const;

private:
    int m_size = 0;
    QList<bool> m_modules;
};
