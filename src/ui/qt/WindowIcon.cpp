#include "ui/qt/WindowIcon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace pixadj {

namespace {

// One image of the icon, drawn on a 32 x 32 grid scaled to size pixels.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    // Body and viewfinder hump.
    painter.setPen(QPen(QColor(20, 24, 32), 1.0));
    painter.setBrush(QColor(58, 66, 82));
    painter.drawRoundedRect(QRectF(2.5, 9.5, 27, 19), 3, 3);
    painter.drawRect(QRectF(10.5, 5.5, 11, 4));

    // Lens, and inside it a 4 x 4 patch of sensor pixels.
    painter.setBrush(QColor(24, 28, 36));
    painter.drawEllipse(QPointF(16, 19), 8, 8);
    const QRectF patch(11, 14, 10, 10);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            bool green = (row + column) % 2 == 0;
            QColor colour = green ? QColor(70, 170, 90) : (row % 2 ? QColor(70, 110, 200) : QColor(200, 80, 70));
            painter.setBrush(colour);
            painter.drawRect(QRectF(patch.x() + column * 2.5, patch.y() + row * 2.5, 2.2, 2.2));
        }
    }
    // The defective pixel, ringed.
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(patch.x() + 2 * 2.5, patch.y() + 1 * 2.5, 2.2, 2.2));
    painter.setPen(QPen(QColor(255, 210, 40), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(patch.x() + 2 * 2.5 + 1.1, patch.y() + 2.5 + 1.1), 2.6, 2.6);

    // Shutter button.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 50));
    painter.drawRect(QRectF(24, 7, 4, 2.5));
    return pixmap;
}

} // namespace

QIcon WindowIcon::make()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace pixadj
