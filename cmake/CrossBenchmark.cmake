# Google Benchmark for a cross-build: built for the target from Debian's
# source package of it (scripts/bench-windows.sh unpacks one and names it),
# giving the benchmark::benchmark target that find_package(benchmark) gives
# a native build. Its runner starts a std::thread for each extra thread of a
# benchmark, which the win32 thread model of the shipped DLLs lacks: the
# benchmarks' tree takes the posix model (PIXADJ_MINGW_THREADS, in the
# toolchain file), the same compiler and options otherwise.
if(NOT PIXADJ_MINGW_THREADS STREQUAL "posix")
  message(FATAL_ERROR "The Windows benchmarks need -DPIXADJ_MINGW_THREADS=posix (scripts/bench-windows.sh)")
endif()
set(PIXADJ_BENCHMARK_SOURCE "" CACHE PATH "Google Benchmark sources for a cross-build")
if(NOT EXISTS ${PIXADJ_BENCHMARK_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "Google Benchmark sources not found in \"${PIXADJ_BENCHMARK_SOURCE}\" (scripts/bench-windows.sh unpacks them)")
endif()
set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_LTO OFF CACHE BOOL "" FORCE)
# Its version from its project() rather than from Git, as Debian builds it.
set(GIT_VERSION "0.0.0" CACHE STRING "" FORCE)
# Not ours: built without our warnings-as-errors, and with the system's
# narrow texts (its Windows code is not built for UNICODE).
get_directory_property(pixadj_options COMPILE_OPTIONS)
get_directory_property(pixadj_definitions COMPILE_DEFINITIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "" COMPILE_DEFINITIONS "")
add_subdirectory(${PIXADJ_BENCHMARK_SOURCE} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${pixadj_options}" COMPILE_DEFINITIONS "${pixadj_definitions}")
set(benchmark_FOUND TRUE)
