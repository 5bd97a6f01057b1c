#include "platform/PlantLinkSystem.h"

#include <string>

#include <windows.h>

#include "platform/OsVersion.h"
#include "platform/windows/Utf16.h"

namespace pixadj {

std::vector<PlantLinkSystem::Call> PlantLinkSystem::needed()
{
    return {{"ntdll.dll", "RtlGetLastNtStatus"}};
}

std::vector<PlantLinkSystem::Call> PlantLinkSystem::lacking(const std::vector<Call>& calls)
{
    std::vector<Call> missing;
    for (const Call& call : calls) {
        // Libraries every process has loaded (ntdll) or the program imports:
        // nothing is loaded for the question.
        const HMODULE library = GetModuleHandleW(toUtf16(call.library).c_str());
        if (!library || !GetProcAddress(library, call.name.c_str()))
            missing.push_back(call);
    }
    return missing;
}

// PostgreSQL's Windows client is built and tested for Vista (6.0) and later.
std::optional<std::string> PlantLinkSystem::unsupported()
{
    OsVersion version;
    if (!OsVersion::query(version) || version.major >= 6)
        return std::nullopt;
    const char* name = version.major != 5   ? ""
                       : version.minor == 1 ? " (XP)"
                       : version.minor == 2 ? " (Server 2003)"
                                            : "";
    return "PostgreSQL does not support Windows before Vista, and this PC runs version " +
           std::to_string(version.major) + "." + std::to_string(version.minor) + name;
}

} // namespace pixadj
