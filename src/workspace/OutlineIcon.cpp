/*
 * Wraps the path data in a 24 × 24 SVG document and draws it into a transparent square pixmap.
 * Empty data, or an SVG the renderer rejects, returns the blank pixmap.
 */
#include "workspace/OutlineIcon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap OutlineIcon::pixmap(const QString& pathData, const QColor& color, int size, qreal ratio)
{
    // With size 20 and ratio 2.0, the pixmap has 40 × 40 device pixels but reports 20 × 20 logical
    // ones.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (pathData.isEmpty())
        return pixmap;
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                                       "stroke=\"%1\" stroke-width=\"2\" stroke-linecap=\"round\" "
                                       "stroke-linejoin=\"round\"><path d=\"%2\"/></svg>")
                            .arg(color.name(), pathData.toHtmlEscaped());
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}
