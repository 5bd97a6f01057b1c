// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::captureRaw() { return 170; }

} // namespace pixadj
