# The libraries of the Windows build, cross-built from Debian's sources by
# scripts/windows-deps.sh (scripts/build-windows.sh runs it), as imported
# targets under the names that find_package gives the Linux build:
#   SQLite::SQLite3  PNG::PNG (with ZLIB::ZLIB)  ZLIB::ZLIB  PostgreSQL::PostgreSQL
# All static: nothing but Windows' own DLLs is needed beside what links them.
set(PIXADJ_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "The libraries for the target, made by scripts/windows-deps.sh")
foreach(file README.txt include/sqlite3.h include/png.h include/zlib.h include/libpq-fe.h)
  if(NOT EXISTS ${PIXADJ_WINDOWS_DEPS}/${file})
    message(FATAL_ERROR "${PIXADJ_WINDOWS_DEPS}/${file} not found: scripts/windows-deps.sh ${PIXADJ_WINDOWS_DEPS} makes it")
  endif()
endforeach()
# A new build of the libraries configures the tree anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PIXADJ_WINDOWS_DEPS}/README.txt)

# pixadj_windows_dep(TARGET ARCHIVE [LINK libraries...])
function(pixadj_windows_dep target archive)
  cmake_parse_arguments(DEP "" "" "LINK" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${PIXADJ_WINDOWS_DEPS}/lib/${archive}
    INTERFACE_INCLUDE_DIRECTORIES ${PIXADJ_WINDOWS_DEPS}/include
    INTERFACE_LINK_LIBRARIES "${DEP_LINK}")
endfunction()

pixadj_windows_dep(SQLite::SQLite3 libsqlite3.a)
pixadj_windows_dep(ZLIB::ZLIB libz.a)
pixadj_windows_dep(PNG::PNG libpng16.a LINK ZLIB::ZLIB)
# libpq's Windows layer: sockets, the SSPI of its authentication, the user's
# folders (its password file in %APPDATA%) and the system's random numbers.
pixadj_windows_dep(PostgreSQL::PostgreSQL libpq.a LINK ws2_32 secur32 shell32 advapi32)
