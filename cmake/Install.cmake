# What `cmake --install` puts where on Linux, by component (the Debian
# packages of cmake/Packaging.cmake):
#   Runtime      ${libdir}/libpixadj.so.1 and the driver pairs in
#                ${libdir}/pixadj/drivers/{sim,usb}/, the udev rule for the
#                USB driver
#   QtView       the Qt view plugin in ${libdir}/pixadj/plugins/
#   Development  the public headers, libpixadj.so, pixadj.pc, the CMake
#                package and the example host
#   Command      bin/pixadj and its manual page, the examples and the run
#                report's schema in ${datadir}/pixadj/, the README in
#                ${docdir}
# The module finds its folders from its own place (ModuleFolders), the
# command finds the module from its own (CommandLayout): an install into any
# prefix works without an environment setting.
include(CMakePackageConfigHelpers)

set(PIXADJ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pixadj)
# udev reads rules below /usr/lib (the prefix /usr of the Debian package).
set(PIXADJ_INSTALL_UDEVRULESDIR lib/udev/rules.d)
set(PIXADJ_UDEV_RULE_NAME 60-pixadj-still-image.rules)

# pixadj_gzip(TARGET INPUT OUTPUT): OUTPUT is INPUT compressed at build time
# as Debian's policy has documentation compressed (gzip -9n: no name or
# time in the header, so that a rebuild gives the same bytes).
function(pixadj_gzip target input output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${input} ${output}
    DEPENDS ${input} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

install(TARGETS pixadj EXPORT pixadjTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
foreach(kind sim usb)
  if(TARGET ${kind}_drivers)
    install(TARGETS ${kind}_OvxPTP ${kind}_OvxPTPDi
      LIBRARY DESTINATION ${PIXADJ_INSTALL_DRIVERDIR}/${kind} COMPONENT Runtime)
  endif()
endforeach()
if(TARGET usb_drivers)
  # Access to Still Image devices for the station's user.
  install(FILES drivers/usb/${PIXADJ_UDEV_RULE_NAME} DESTINATION ${PIXADJ_INSTALL_UDEVRULESDIR} COMPONENT Runtime)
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
# The schema of the run report (share/pixadj/schemas/).
install(DIRECTORY share/pixadj/schemas DESTINATION ${PIXADJ_INSTALL_SHAREDIR} COMPONENT Command)
pixadj_gzip(pixadj_readme ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/doc/README.md.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Command)
# The manual page, pixadj.1, written from the command's own help at build
# time (cmake/help-to-man.sh), so that the two never differ.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/pixadj.1
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    sh ${PROJECT_SOURCE_DIR}/cmake/help-to-man.sh $<TARGET_FILE:pixadj_command> ${PROJECT_VERSION}
    ${PIXADJ_INSTALL_FULL_SHAREDIR} ${CMAKE_INSTALL_FULL_DOCDIR} ${CMAKE_BINARY_DIR}/doc/pixadj.1
  DEPENDS pixadj_command ${PROJECT_SOURCE_DIR}/cmake/help-to-man.sh VERBATIM)
pixadj_gzip(pixadj_man_page ${CMAKE_BINARY_DIR}/doc/pixadj.1 ${CMAKE_BINARY_DIR}/doc/pixadj.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/pixadj.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Command)

# pixadj.pc, written when it is installed: its prefix is the one the tree is
# installed into (cmake --install --prefix; /usr for the Debian packages,
# which install with DESTDIR). driverdir is the directory of the driver
# pairs, as libgphoto2 publishes its camlibs directory.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "pixadj installs below its prefix: give CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR "
                      "relative to it")
endif()
set(PIXADJ_PC_PREFIX "@PIXADJ_PC_PREFIX@")
configure_file(cmake/pixadj.pc.in ${CMAKE_BINARY_DIR}/pixadj.pc.in @ONLY)
install(CODE "
  set(PIXADJ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/pixadj.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_BINARY_DIR}/pixadj.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
" COMPONENT Development)

# find_package(pixadj): pixadj::pixadj and pixadj_DRIVER_DIR.
install(EXPORT pixadjTargets NAMESPACE pixadj:: DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(cmake/pixadjConfig.cmake.in ${CMAKE_BINARY_DIR}/pixadjConfig.cmake
  INSTALL_DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} PATH_VARS PIXADJ_INSTALL_DRIVERDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/pixadjConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pixadjConfig.cmake ${CMAKE_BINARY_DIR}/pixadjConfigVersion.cmake
  DESTINATION ${PIXADJ_INSTALL_CMAKEDIR} COMPONENT Development)
