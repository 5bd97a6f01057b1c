// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::readCameraDefectTable(uint32_t&, DefectEntry*) { return 135; }

} // namespace pixadj
