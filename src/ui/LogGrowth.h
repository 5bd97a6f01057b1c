#pragma once

#include <string>

namespace pixadj {

// How a log control's text changes from one update to the next. The log
// mostly grows, and a view adds only the new part to its control, so that a
// long run does not lay out its whole log at every repaint.
class LogGrowth {
public:
    // True when next is shown text followed by more, split between whole
    // UTF-8 characters and not inside a CR LF line end: then the view may
    // append next.substr(shown.size()); otherwise it replaces the text.
    static bool extends(const std::string& shown, const std::string& next)
    {
        return next.size() > shown.size() && next.starts_with(shown) && !shown.ends_with('\r') &&
               (static_cast<unsigned char>(next[shown.size()]) & 0xC0) != 0x80;
    }
};

} // namespace pixadj
