// Placeholder until this stage is built.
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode DefectAdjuster::splitDefectList(uint32_t, const DefectEntry*, uint32_t&, DefectEntry*, uint32_t&, DefectEntry*, uint32_t&, DefectEntry*, uint32_t&, DefectEntry*) { return 1; }
ResultCode DefectAdjuster::writeDefectTable(uint32_t, const DefectEntry*, uint32_t, const DefectEntry*, uint32_t, const DefectEntry*, uint32_t, const DefectEntry*, uint8_t*) { return 142; }

} // namespace pixadj
