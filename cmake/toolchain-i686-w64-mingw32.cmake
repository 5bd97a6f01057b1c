# Cross-build for the line's Windows host: 32-bit, Debian's mingw-w64 with
# the win32 thread model (no winpthread, so the DLLs import only what
# Windows XP's system DLLs export).
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# PIXADJ_MINGW_THREADS=posix selects the posix thread model instead, with
# winpthreads: only for the benchmarks' tree, whose Google Benchmark starts
# threads (scripts/bench-windows.sh); nothing built with it is shipped.
if(NOT PIXADJ_MINGW_THREADS)
  set(PIXADJ_MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIXADJ_MINGW_THREADS)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${PIXADJ_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${PIXADJ_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under Wine (a 32-bit prefix: scripts/wine-prefix.sh),
# their output through a file (cmake/wine-run.sh says why).
find_program(PIXADJ_WINE wine)
if(PIXADJ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${PIXADJ_WINE})
endif()
