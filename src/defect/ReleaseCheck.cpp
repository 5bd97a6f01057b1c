// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::runReleaseCheck() { return 170; }
ResultCode DefectAdjuster::checkBlackRelease(uint32_t&) { return 170; }
ResultCode DefectAdjuster::checkWhiteRelease(uint32_t&) { return 170; }

} // namespace pixadj
