# The Debian packages (scripts/package.sh), one for each install component
# of cmake/Install.cmake:
#   libpixadj1      the module and its two driver pairs, the udev rule
#   libpixadj1-qt   the Qt view plugin, so that the module does not bring Qt
#   libpixadj-dev   headers, libpixadj.so, pixadj.pc, the CMake package, the
#                   example host
#   pixadj          the command and the examples
# Their library needs come from dpkg-shlibdeps; each depends on libpixadj1
# of the same version. The first line of each description is its synopsis.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixadj)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pixadj developers <pixadj@example.invalid>")
set(CPACK_STRIP_FILES ON)
# Installed into /usr with DESTDIR, so that what is written at install time
# (pixadj.pc) names /usr.
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Command)
if(TARGET pixadj_qt_plugin)
  list(APPEND CPACK_COMPONENTS_ALL QtView)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libpixadj1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "the pixadj module (StartAdj) and its drivers
libpixadj.so.1 adjusts the pixel defects of a camera body through its one
function StartAdj. Its driver libraries are in
/usr/lib/<triplet>/pixadj/drivers: usb/ for a real camera over USB, which
the module binds by default, and sim/ for the simulated camera.")

set(CPACK_DEBIAN_QTVIEW_PACKAGE_NAME libpixadj1-qt)
set(CPACK_DEBIAN_QTVIEW_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_QTVIEW_DEPENDS Runtime)
set(CPACK_COMPONENT_QTVIEW_DESCRIPTION "the Qt 6 progress window of the pixadj module
The module loads this plugin when the Qt window is chosen and a display is
available; without it the module shows its progress in the terminal.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpixadj-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "development files of the pixadj module
The headers of StartAdj and of the driver interface, pixadj.pc (with the
driver directory as driverdir), the CMake package (pixadj::pixadj) and an
example host in C.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME pixadj)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_COMMAND_DEPENDS Runtime)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SUGGESTS libpixadj1-qt)
set(CPACK_COMPONENT_COMMAND_DESCRIPTION "station command of the pixadj module
pixadj run adjusts the connected camera through the module as the line's
host does; explain, check-std, raw-info, table, sim and devices are the
operator's tools. The example station settings, STD.DAT and the simulated
camera's scenarios are in /usr/share/pixadj.")

include(CPack)
