/*
 * Encodes text as a QR code with libqrencode and keeps its modules as a row-major list of
 * booleans. It draws them scaled into a square with a four-module quiet zone. A failed encode
 * leaves a null code that paints nothing.
 */
#include "ui/QrCode.h"

#include <QPainter>

#include <qrencode.h>

QrCode QrCode::encode(const QString& text)
{
    QrCode code;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest size that fits the UTF-8 bytes.
    QRcode* encoded = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!encoded)
        return code;
    code.m_size = encoded->width;
    code.m_modules.reserve(code.m_size * code.m_size);
    for (int i = 0; i < code.m_size * code.m_size; ++i)
        code.m_modules.append((encoded->data[i] & 1) != 0);
    QRcode_free(encoded);
    return code;
}

void QrCode::paint(QPainter& painter, const QRectF& square) const
{
    if (isNull())
        return;
    constexpr int quiet = 4;
    // The module side fits the code plus both quiet zones: a 21-module code in a 290-pixel square
    // gives 290 / 29 = 10 pixels.
    const double module = std::min(square.width(), square.height()) / (m_size + 2 * quiet);
    painter.fillRect(square, Qt::white);
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
            if (dark(x, y))
                painter.fillRect(QRectF(square.left() + (x + quiet) * module, square.top() + (y + quiet) * module,
                                        module, module),
                                 Qt::black);
}
