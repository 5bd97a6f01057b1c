# The Debian packages (scripts/package.sh), one for each install component
# of cmake/Install.cmake:
#   libpixadj1      the module and its two driver pairs, the udev rule
#   libpixadj1-qt   the Qt view plugin, so that the module does not bring Qt
#   libpixadj-dev   headers, libpixadj.so, pixadj.pc, the CMake package, the
#                   example host
#   pixadj          the command, its manual page, the examples
# Their library needs come from dpkg-shlibdeps; each depends on libpixadj1
# of the same version. Each has the copyright file and the changelog of
# cmake/debian/ in /usr/share/doc/<package>/, and lintian's overrides of
# cmake/debian/lintian-overrides.
#
# A package is described by one call of pixadj_debian_package below. To give
# a package more:
#   - files (a systemd unit, a file in /etc): an install() rule with the
#     package's component in cmake/Install.cmake;
#   - control files (postinst, prerm, postrm, conffiles, triggers, ...):
#     CONTROL name=template, the template in cmake/debian/; a file of /etc
#     the package installs is listed in its conffiles, and a unit is enabled
#     and started by its postinst (deb-systemd-helper, deb-systemd-invoke)
#     and stopped by its prerm, as dh_installsystemd writes them.
set(PIXADJ_PACKAGE_MAINTAINER "pixadj developers <pixadj@example.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages: Name <address>")
# The version of the module whose symbols a host built now needs at least:
# the first one with the newest symbol version node of src/entry/module.map
# (PIXADJ_1.0). It goes up when a node is added, not with every release.
set(PIXADJ_SHLIBS_MINIMUM 1.0.0)

# The package version: the newest entry of the changelog, whose upstream
# part must be the project's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^pixadj \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: the first line is not an entry 'pixadj (VERSION-RELEASE) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "cmake/debian/changelog: its newest entry is of ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixadj)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PIXADJ_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
# Installed into /usr with DESTDIR, so that what is written at install time
# (pixadj.pc) names /usr.
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Maintainer scripts 0755, the other control files 0644.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What every package's documentation directory holds: the copyright file and
# the changelog, compressed.
set(PIXADJ_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
pixadj_gzip(pixadj_debian_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PIXADJ_DEBIAN_CHANGELOG})

# pixadj_debian_package(COMPONENT NAME package SECTION section
#                       DESCRIPTION synopsis [line...]
#                       [DEPENDS component...] [REQUIRES package...]
#                       [RECOMMENDS package...] [SUGGESTS package...]
#                       [CONTROL name=template...])
# The package of an install component. DESCRIPTION: the synopsis (no
# article first), then the lines of the long description ("" between
# paragraphs). DEPENDS: the components whose packages, of the same version,
# it needs beside what dpkg-shlibdeps finds; REQUIRES: other packages it
# needs that way (what its maintainer scripts run). CONTROL: control files, each
# configured (@ONLY) from cmake/debian/<template> into
# debian/<package>/<name> of the build tree, with @package@ the package's
# name, @script@ the control file's and the variables of this directory.
function(pixadj_debian_package component)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SECTION" "DESCRIPTION;DEPENDS;REQUIRES;RECOMMENDS;SUGGESTS;CONTROL")
  string(TOUPPER ${component} upper)
  set(package ${arg_NAME})
  list(JOIN arg_DESCRIPTION "\n" description)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DEPENDS ${arg_DEPENDS} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  foreach(field REQUIRES RECOMMENDS SUGGESTS)
    if(arg_${field})
      list(JOIN arg_${field} ", " value)
      set(debian_field ${field})
      if(field STREQUAL "REQUIRES")
        set(debian_field DEPENDS)
      endif()
      set(CPACK_DEBIAN_${upper}_PACKAGE_${debian_field} "${value}" PARENT_SCOPE)
    endif()
  endforeach()

  set(control)
  foreach(entry ${arg_CONTROL})
    string(REGEX MATCH "^([a-z]+)=(.+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "pixadj_debian_package(${component}): CONTROL takes name=template, not '${entry}'")
    endif()
    set(script ${CMAKE_MATCH_1})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${CMAKE_MATCH_2} ${CMAKE_BINARY_DIR}/debian/${package}/${script}
      @ONLY)
    list(APPEND control ${CMAKE_BINARY_DIR}/debian/${package}/${script})
  endforeach()
  # Control files of its own also keep CPack from writing the postinst and
  # postrm that call ldconfig: the library package has the ldconfig trigger.
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${control}" PARENT_SCOPE)

  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PIXADJ_DEBIAN_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides ${CMAKE_BINARY_DIR}/debian/${package}.overrides
    @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/${package}.overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${package} COMPONENT ${component})
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
endfunction()

get_target_property(PIXADJ_SOVERSION pixadj SOVERSION)
set(PIXADJ_UDEV_RULE ${CMAKE_INSTALL_PREFIX}/${PIXADJ_INSTALL_UDEVRULESDIR}/${PIXADJ_UDEV_RULE_NAME})
set(runtime_control shlibs=libpixadj.shlibs triggers=ldconfig.triggers)
if(TARGET usb_drivers)
  list(APPEND runtime_control postinst=udev-rule.maintscript postrm=udev-rule.maintscript)
endif()
pixadj_debian_package(Runtime NAME libpixadj${PIXADJ_SOVERSION} SECTION libs
  DESCRIPTION
    "Pixel-defect adjustment module of a camera production line"
    "libpixadj.so.${PIXADJ_SOVERSION} is the module that a camera line's host program loads to"
    "adjust the pixel defects of one camera body: through its one function,"
    "StartAdj, it finds the dark, bright and hot pixels of the sensor on"
    "exposures it takes, and writes and flashes the camera's defect table."
    ""
    "It brings the two driver pairs it binds, in the directory"
    "${PIXADJ_INSTALL_FULL_DRIVERDIR}:"
    "usb/, a real camera over USB (the default), and sim/, a simulated camera;"
    "and the udev rule that lets the station's user open Still Image cameras"
    "without root."
  CONTROL ${runtime_control})

if(TARGET pixadj_qt_plugin)
  pixadj_debian_package(QtView NAME libpixadj${PIXADJ_SOVERSION}-qt SECTION libs
    DEPENDS Runtime
    RECOMMENDS fonts-ipafont-gothic
    DESCRIPTION
      "Qt 6 progress window of the pixadj module"
      "The pixel-defect adjustment module libpixadj.so.${PIXADJ_SOVERSION} shows its progress, its"
      "log and its outcome in this window when a display is available; without"
      "it the module shows them in the terminal. Its Japanese texts are drawn in"
      "IPAGothic (fonts-ipafont-gothic) where the line's own font is missing.")
endif()

pixadj_debian_package(Development NAME libpixadj-dev SECTION libdevel
  DEPENDS Runtime
  DESCRIPTION
    "Development files of the pixadj module, for line host programs"
    "What a host program of a camera line needs to call StartAdj of the"
    "pixel-defect adjustment module libpixadj.so.${PIXADJ_SOVERSION}: its headers and those of"
    "the driver interface, pixadj.pc (with the drivers' directory as"
    "driverdir), the CMake package (find_package(pixadj): pixadj::pixadj) and"
    "an example host in C.")

# The services of the command (tools/pixadj/systemd/, plantview/): never
# enabled by the package, each configured in /etc/pixadj first.
set(PIXADJ_SERVICES "pixadj-plant-sync.service pixadj-plant-view.service")
pixadj_debian_package(Command NAME pixadj SECTION misc
  DEPENDS Runtime
  REQUIRES adduser
  SUGGESTS libpixadj${PIXADJ_SOVERSION}-qt
  CONTROL conffiles=pixadj.conffiles postinst=services.maintscript prerm=services.maintscript
    postrm=services.maintscript
  DESCRIPTION
    "Station command and operator tools of the pixadj module"
    "The line station's command for the pixel-defect adjustment module:"
    "pixadj run adjusts the connected camera once through the module, as the"
    "line's host does, with a station settings file, and can leave a run"
    "report and append the run to the station's journal."
    ""
    "Its other commands look into what a station has: a run report as a"
    "summary (report), its defect map as a PNG (map) and its defects for"
    "dcraw, RawTherapee or a spreadsheet (export); the journalled runs and"
    "their statistics (history); an STD.DAT, a RAW file, a dumped defect"
    "table, a result code, the simulated camera and the attached devices."
    ""
    "For the plant: plant-init makes the plant's PostgreSQL journal and its"
    "roles, plant-sync sends each station's journalled runs to it (the"
    "service pixadj-plant-sync), and plant-view serves a read-only web page"
    "over it (the service pixadj-plant-view). Both services are configured in"
    "/etc/pixadj and enabled by the administrator, never by the package."
    ""
    "The example station settings, STD.DAT and the simulated camera's"
    "scenarios are in ${PIXADJ_INSTALL_FULL_SHAREDIR}.")

include(CPack)
