#pragma once

#include <cstdint>

#include "pixadj/AdjustmentParams.h"
#include "platform/ResultCode.h"

namespace pixadj {

// One call of StartAdj: copies the record into the state, decides the
// compensation from mode, runs the progress window modally and returns the
// window's result. A null record runs nothing and gives RESULT_NOT_RUN; so
// does a malformed PIXADJ_* setting (EnvironmentSettings), after a message
// box that names it.
[[nodiscard]] ResultCode startAdjustment(const AdjustmentParams* params, int32_t mode, int32_t englishTexts);

} // namespace pixadj
