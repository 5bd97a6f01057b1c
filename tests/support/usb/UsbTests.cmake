# What the USB driver's test programs (tests/drivers/usb) share: the driver's
# core library and the tests' own emulation of a PTP camera on USB. umockdev,
# when it is installed, lets the libusb test run the real libusb against an
# emulated device.
add_library(ovxusb_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ClassRequestText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmulatedBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmulatedPtpDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeardEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtpDataset.cpp)
target_link_libraries(ovxusb_test_support PUBLIC ovxusb_core pixadj_test_support)

pkg_check_modules(UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)
