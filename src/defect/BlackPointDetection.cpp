// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::detectBlackPoints(DefectEntry*, uint32_t&) { return 170; }

} // namespace pixadj
