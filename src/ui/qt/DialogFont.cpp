#include "ui/qt/DialogFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace pixadj {

namespace {

// The window's own font under its Japanese and English names, then the
// Japanese gothic fonts whose every character has the same width (half width
// for Latin, full width for kana and kanji) as that font's.
const QStringList& preferredFamilies()
{
    static const QStringList names = {
        QStringLiteral("ＭＳ ゴシック"),         QStringLiteral("MS Gothic"),          QStringLiteral("IPAGothic"),
        QStringLiteral("IPAゴシック"),           QStringLiteral("TakaoGothic"),        QStringLiteral("VL Gothic"),
        QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Source Han Code JP"), QStringLiteral("IPAexGothic"),
    };
    return names;
}

} // namespace

QString DialogFont::chooseFamily(const QList<Family>& installed)
{
    for (const QString& name : preferredFamilies()) {
        for (const Family& family : installed) {
            if (family.name.compare(name, Qt::CaseInsensitive) == 0)
                return family.name;
        }
    }
    for (const Family& family : installed) {
        if (family.japanese && family.fixedPitch)
            return family.name;
    }
    for (const Family& family : installed) {
        if (family.japanese)
            return family.name;
    }
    return {};
}

QList<DialogFont::Family> DialogFont::installedFamilies()
{
    QList<Family> families;
    for (const QString& name : QFontDatabase::families()) {
        families.append({name, QFontDatabase::writingSystems(name).contains(QFontDatabase::Japanese),
                         QFontDatabase::isFixedPitch(name)});
    }
    return families;
}

QFont DialogFont::make()
{
    QString family = chooseFamily(installedFamilies());
    // Without any Japanese font the texts still show in the fixed font of
    // the system, Japanese characters through Qt's fallbacks.
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(family);
    font.setPointSize(POINT_SIZE);
    return font;
}

} // namespace pixadj
