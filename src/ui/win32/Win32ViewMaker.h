#pragma once

#include <memory>

namespace pixadj {

class ProgressView;

// The native Windows backend (Win32ProgressView), for the view factory of
// the Windows build: this header keeps <windows.h> out of its includers.
std::unique_ptr<ProgressView> makeWin32ProgressView();

} // namespace pixadj
