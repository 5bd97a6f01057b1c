#pragma once

#include <QIcon>

namespace pixadj {

// Icon 128 of the progress window, drawn in code: a camera body whose lens
// shows a patch of sensor pixels with one defective pixel marked.
class WindowIcon {
public:
    static QIcon make();
};

} // namespace pixadj
