#pragma once

#include <cstdint>
#include <string>

#include "camera/AdjustmentState.h"

namespace pixadj {

// The module's application object: one static instance, constructed when the
// module is first called and destroyed when it is unloaded. It owns the state
// and the two module-wide values beside it, and lends them to each call's
// progress window.
class AdjustmentApp {
public:
    static AdjustmentApp& current();

    AdjustmentState state;

    // The title of the selected compensation, shown on the process line.
    std::string titleText;

    // Non-zero selects the English texts, 0 the Japanese ones.
    int32_t englishTexts = 0;

private:
    AdjustmentApp() = default;
};

} // namespace pixadj
