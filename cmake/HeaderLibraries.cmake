# The header-only libraries pixadj uses, from Debian's packages: toml11
# (libtoml11-dev), CLI11 (libcli11-dev) and nlohmann-json
# (nlohmann-json3-dev). Each is reached through a folder of the build tree
# that links to its headers alone, never through the build machine's whole
# /usr/include, whose C library headers are not a cross-build's target's.
# A library that is missing gives no target; what needs it says so.
set(PIXADJ_HEADER_LIBRARIES ${CMAKE_BINARY_DIR}/header-libraries)

# pixadj_header_library(TARGET HEADER [MORE_ENTRIES...]): HEADER is looked
# for in /usr/include; it and the entries beside it are linked.
function(pixadj_header_library target header)
  string(MAKE_C_IDENTIFIER ${target} variable)
  find_file(PIXADJ_HEADER_${variable} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT PIXADJ_HEADER_${variable})
    return()
  endif()
  string(REGEX REPLACE "/[^/]+$" "" top ${header})
  if(top STREQUAL header)
    set(entries ${header} ${ARGN})
  else()
    set(entries ${top} ${ARGN})
  endif()
  set(root ${PIXADJ_HEADER_LIBRARIES}/${variable})
  file(MAKE_DIRECTORY ${root})
  foreach(entry ${entries})
    if(NOT EXISTS ${root}/${entry})
      file(CREATE_LINK /usr/include/${entry} ${root}/${entry} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
endfunction()

pixadj_header_library(toml11::toml11 toml.hpp toml)
pixadj_header_library(CLI11::CLI11 CLI/CLI.hpp)
pixadj_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp)
