#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace pixadj {

// Dialog units of a window template, converted to pixels through the base
// units of the dialog's font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its character height.
class DialogUnits {
public:
    DialogUnits(int baseWidth, int baseHeight);

    // The average width is that of the 52 Latin letters, rounded; the height
    // is the font's ascent plus descent.
    static DialogUnits ofFont(const QFont& font);

    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QSize toPixels(int width, int height) const;
    QRect toPixels(int x, int y, int width, int height) const;

private:
    int baseWidth_;
    int baseHeight_;
};

} // namespace pixadj
