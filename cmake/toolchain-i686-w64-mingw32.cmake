# Cross-build for the line's Windows host: 32-bit, Debian's mingw-w64 with
# the win32 thread model (no winpthread, so the DLLs import only what
# Windows XP's system DLLs export).
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PIXADJ_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
