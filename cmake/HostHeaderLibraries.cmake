# Header-only libraries of the build machine used by a cross-build. Their
# headers are reached through a folder that holds links to them alone, never
# through the machine's whole /usr/include, whose C library headers are not
# the target's.
set(PIXADJ_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${PIXADJ_HOST_HEADERS})

# toml11: toml.hpp and its folder toml/.
find_file(PIXADJ_TOML11_HEADER toml.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(PIXADJ_TOML11_HEADER)
  get_filename_component(toml_dir ${PIXADJ_TOML11_HEADER} DIRECTORY)
  foreach(entry toml.hpp toml)
    if(NOT EXISTS ${PIXADJ_HOST_HEADERS}/${entry})
      file(CREATE_LINK ${toml_dir}/${entry} ${PIXADJ_HOST_HEADERS}/${entry} SYMBOLIC)
    endif()
  endforeach()
  add_library(toml11::toml11 INTERFACE IMPORTED)
  set_target_properties(toml11::toml11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${PIXADJ_HOST_HEADERS})
endif()
