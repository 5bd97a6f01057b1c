#include "support/NetworkShareFolder.h"

#include <windows.h>

namespace pixadj::test {

std::optional<std::string> networkShareFolder()
{
    if (GetDriveTypeW(L"N:\\") != DRIVE_REMOTE)
        return std::nullopt;
    return "N:\\";
}

} // namespace pixadj::test
