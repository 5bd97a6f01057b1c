// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::sortDefectList(uint32_t&, DefectEntry*) { return 1; }
ResultCode DefectAdjuster::applyAdjacencyRule(uint32_t, DefectEntry*) { return 1; }
ResultCode DefectAdjuster::applyHv7Rule(uint32_t, DefectEntry*) { return 1; }

} // namespace pixadj
