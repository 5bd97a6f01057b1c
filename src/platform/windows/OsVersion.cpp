#include "platform/OsVersion.h"

#include <windows.h>

namespace pixadj {

// The system's own answer, in the 148-byte version record.
bool OsVersion::query(OsVersion& version)
{
    OSVERSIONINFOA record{};
    static_assert(sizeof record == 148, "the version record is 148 bytes");
    record.dwOSVersionInfoSize = sizeof record;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL answered = GetVersionExA(&record);
#pragma GCC diagnostic pop
    if (!answered)
        return false;
    version = {record.dwPlatformId, record.dwMajorVersion, record.dwMinorVersion};
    return true;
}

const char* OsVersion::overridingSetting()
{
    return nullptr;
}

} // namespace pixadj
