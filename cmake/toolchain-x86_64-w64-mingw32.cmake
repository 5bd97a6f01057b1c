# Cross-build for 64-bit Windows with Debian's mingw-w64 (win32 thread
# model). The line's host is 32-bit; this build checks that the sources
# stay clean for 64-bit Windows too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PIXADJ_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
