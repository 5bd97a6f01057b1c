#include "ui/win32/Win32ViewMaker.h"

#include "ui/win32/Win32ProgressView.h"

namespace pixadj {

std::unique_ptr<ProgressView> makeWin32ProgressView()
{
    return std::make_unique<Win32ProgressView>();
}

} // namespace pixadj
