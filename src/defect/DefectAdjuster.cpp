// Placeholder until the engine is built.
#include "defect/DefectAdjuster.h"

#include "defect/WindowRefresher.h"

namespace pixadj {

DefectAdjuster::DefectAdjuster(WindowRefresher& window) : window_(window) { lastResult = 0; }
DefectAdjuster::~DefectAdjuster() = default;
int DefectAdjuster::readAreaStandard() { return 0; }
ResultCode DefectAdjuster::advanceProgress() { return lastResult; }
void DefectAdjuster::publishLog(const std::string&) {}
void DefectAdjuster::stepProgress() {}

} // namespace pixadj
