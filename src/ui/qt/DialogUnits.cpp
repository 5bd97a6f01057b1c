/*
 * Measures a font into two base sizes, then converts positions and sizes through one shared
 * rounding helper.
 */
#include "ui/qt/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace pixadj {

namespace {

// value * numerator / denominator, rounded half away from zero.
int scaleRounded(int value, int numerator, int denominator)
{
    long long product = static_cast<long long>(value) * numerator;
    // Division truncates toward zero, so half the denominator, which must be positive, is added
    // with the product's sign: 7 * 6 / 4 gives 44 / 4 = 11, and -7 gives -11.
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

DialogUnits::DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight)
{
}

DialogUnits DialogUnits::ofFont(const QFont& font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QFontMetrics metrics(font);
    int averageWidth = scaleRounded(metrics.horizontalAdvance(letters), 1, static_cast<int>(letters.size()));
    return DialogUnits(averageWidth, metrics.height());
}

int DialogUnits::toPixelsX(int units) const
{
    return scaleRounded(units, baseWidth_, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scaleRounded(units, baseHeight_, 8);
}

QSize DialogUnits::toPixels(int width, int height) const
{
    return QSize(toPixelsX(width), toPixelsY(height));
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    // Position and size round separately, so the far edge can differ from a rounded sum: at base
    // width 6, x = 1 and width = 1 give 2 + 2 pixels, while 2 units give 3.
    return QRect(QPoint(toPixelsX(x), toPixelsY(y)), toPixels(width, height));
}

} // namespace pixadj
