#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace pixadj {

// The font of the progress window: "ＭＳ ゴシック" at 12 points when it is
// installed, else the closest installed Japanese gothic monospace font.
class DialogFont {
public:
    static constexpr int POINT_SIZE = 12;

    // What the font choice knows of an installed family.
    struct Family {
        QString name;
        bool japanese = false;
        bool fixedPitch = false;
    };

    // The font to use, from the families installed here.
    static QFont make();

    // The family to use among the installed ones: the first of the preferred
    // names that is installed, else a Japanese fixed-pitch family, else any
    // Japanese family; empty when none is installed.
    static QString chooseFamily(const QList<Family>& installed);

    static QList<Family> installedFamilies();
};

} // namespace pixadj
