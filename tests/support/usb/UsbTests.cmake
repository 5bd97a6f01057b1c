# The USB driver's test programs (tests/Usb*Test.cpp): the driver's core
# library and the tests' own emulation of a PTP camera on USB; the libusb
# test also links umockdev when it is installed.
file(GLOB USB_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(ovxusb_test_support STATIC ${USB_TEST_SUPPORT_SOURCES})
target_link_libraries(ovxusb_test_support PUBLIC ovxusb_core pixadj_test_support)

pkg_check_modules(UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)

foreach(source ${TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  if(name MATCHES "^Usb")
    target_link_libraries(${name} PRIVATE ovxusb_test_support)
    add_dependencies(${name} usb_drivers)
  endif()
endforeach()

if(TARGET UsbLibusbTest AND UMOCKDEV_FOUND)
  target_link_libraries(UsbLibusbTest PRIVATE PkgConfig::UMOCKDEV)
  target_compile_definitions(UsbLibusbTest PRIVATE PIXADJ_HAVE_UMOCKDEV=1)
endif()
