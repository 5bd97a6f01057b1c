# GoogleTest for a cross-build: built for the target from the sources that
# Debian's googletest package installs (/usr/src/googletest), giving the
# same GTest:: targets that find_package(GTest) gives a native build.
set(PIXADJ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross-build")
if(NOT EXISTS ${PIXADJ_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${PIXADJ_GOOGLETEST_SOURCE} (Debian: apt-get install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest is not ours: built without our warnings-as-errors.
get_directory_property(pixadj_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${PIXADJ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${pixadj_options}")
# The win32 thread model of the toolchain has no std::mutex (GCC 12), which
# GoogleTest's Windows port names: the header forced in gives it, GoogleTest
# carries its code.
target_sources(gtest PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows/StdMutexForGoogleTest.cpp)
foreach(name gtest gtest_main gmock gmock_main)
  target_compile_options(${name} PUBLIC -include ${PROJECT_SOURCE_DIR}/tests/windows/StdMutexForGoogleTest.h)
  if(NOT TARGET GTest::${name})
    add_library(GTest::${name} ALIAS ${name})
  endif()
endforeach()
