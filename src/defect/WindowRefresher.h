#pragma once

namespace pixadj {

// "Refresh at once": the progress window updates its controls from its data
// and repaints itself before the call returns, which moves the pending log
// text into its log and shows progressPercent. Implemented by the window.
class WindowRefresher {
public:
    virtual ~WindowRefresher() = default;
    virtual void refreshNow() = 0;
};

} // namespace pixadj
