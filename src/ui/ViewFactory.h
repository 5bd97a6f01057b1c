#pragma once

#include <functional>
#include <memory>

namespace pixadj {

class ProgressView;

// Makes the view backend for the next progress window, chosen by PIXADJ_UI:
// "console", "qt", "recording", or "auto" (the default: Qt when it is built
// and a display is available, else the console).
class ViewFactory {
public:
    using Maker = std::function<std::unique_ptr<ProgressView>()>;

    static std::unique_ptr<ProgressView> create();

    // Tests install a maker of their own; an empty one restores PIXADJ_UI.
    static void setMaker(Maker maker);
};

} // namespace pixadj
