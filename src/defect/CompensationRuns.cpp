// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::runCompensation1() { return 17008; }
ResultCode DefectAdjuster::runCompensation2() { return 17008; }

} // namespace pixadj
