#include "journal/JournalSettings.h"

#include "platform/Environment.h"

namespace pixadj {

std::string JournalSettings::path()
{
    return Environment::value(VARIABLE);
}

std::string JournalSettings::plant()
{
    return Environment::value(PLANT_VARIABLE);
}

} // namespace pixadj
