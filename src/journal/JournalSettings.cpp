#include "journal/JournalSettings.h"

#include "platform/Environment.h"

namespace pixadj {

std::string JournalSettings::path()
{
    return Environment::value(VARIABLE);
}

} // namespace pixadj
