#include "report/ReportSettings.h"

#include "platform/Environment.h"

namespace pixadj {

std::string ReportSettings::directory()
{
    return Environment::value(VARIABLE);
}

} // namespace pixadj
