# What `cmake --install` puts where on Linux, by component (the Debian
# packages of cmake/Packaging.cmake):
#   Runtime      ${libdir}/libpixadj.so.1 and the driver pairs in
#                ${libdir}/pixadj/drivers/{sim,usb}/, the udev rule for the
#                USB driver
#   QtView       the Qt view plugin in ${libdir}/pixadj/plugins/
#   Development  the public headers, libpixadj.so, pixadj.pc, the CMake
#                package and the example host
#   Command      bin/pixadj and the examples in ${datadir}/pixadj/
# The module finds its folders from its own place (ModuleFolders), the
# command finds the module from its own (CommandLayout): an install into any
# prefix works without an environment setting.
include(CMakePackageConfigHelpers)

set(PIXADJ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pixadj)
set(PIXADJ_INSTALL_SHAREDIR ${CMAKE_INSTALL_DATADIR}/pixadj)

install(TARGETS pixadj EXPORT pixadjTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
foreach(kind sim usb)
  if(TARGET ${kind}_drivers)
    install(TARGETS ${kind}_OvxPTP ${kind}_OvxPTPDi
      LIBRARY DESTINATION ${PIXADJ_INSTALL_DRIVERDIR}/${kind} COMPONENT Runtime)
  endif()
endforeach()
if(TARGET usb_drivers)
  # Access to Still Image devices for the station's user, relative to the
  # prefix (/usr/lib/udev/rules.d in the Debian package).
  install(FILES drivers/usb/60-pixadj-still-image.rules DESTINATION lib/udev/rules.d COMPONENT Runtime)
endif()
if(TARGET pixadj_qt_plugin)
  install(TARGETS pixadj_qt_plugin LIBRARY DESTINATION ${PIXADJ_INSTALL_PLUGINDIR} COMPONENT QtView)
endif()

install(DIRECTORY include/pixadj include/ovx DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(FILES examples/host/host.c examples/host/CMakeLists.txt
  DESTINATION ${PIXADJ_INSTALL_SHAREDIR}/host COMPONENT Development)

install(TARGETS pixadj_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Command)
install(FILES examples/STD.DAT examples/station.toml DESTINATION ${PIXADJ_INSTALL_SHAREDIR} COMPONENT Command)
install(DIRECTORY examples/scenarios DESTINATION ${PIXADJ_INSTALL_SHAREDIR} COMPONENT Command)

# pixadj.pc finds its prefix from its own place (${pcfiledir}), so that it is
# right for whatever prefix the tree is installed into; driverdir is the
# directory of the driver pairs, as libgphoto2 publishes its camlibs.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "pixadj installs below its prefix: give CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR "
                      "relative to it")
endif()
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" pc_to_prefix ${pc_to_prefix})
set(PIXADJ_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
foreach(dir LIBDIR INCLUDEDIR)
  set(PIXADJ_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
endforeach()
foreach(dir DRIVERDIR PLUGINDIR)
  set(PIXADJ_PC_${dir} "\${prefix}/${PIXADJ_INSTALL_${dir}}")
endforeach()
configure_file(cmake/pixadj.pc.in ${CMAKE_BINARY_DIR}/pixadj.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pixadj.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# find_package(pixadj): pixadj::pixadj and pixadj_DRIVER_DIR.
install(EXPORT pixadjTargets NAMESPACE pixadj:: DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(cmake/pixadjConfig.cmake.in ${CMAKE_BINARY_DIR}/pixadjConfig.cmake
  INSTALL_DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} PATH_VARS PIXADJ_INSTALL_DRIVERDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/pixadjConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pixadjConfig.cmake ${CMAKE_BINARY_DIR}/pixadjConfigVersion.cmake
  DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} COMPONENT Development)
