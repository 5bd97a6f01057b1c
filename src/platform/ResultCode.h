#pragma once

#include <cstdint>

namespace pixadj {

// Signed 32-bit status of every step: 1 is success, any other value the code
// of the first failure. Every code the module returns is named here, once;
// its message is the row of the same code in the message table (ui/).
using ResultCode = int32_t;

inline constexpr ResultCode RESULT_OK = 1;

// Opening the camera link and checking the body.
inline constexpr ResultCode RESULT_DLL_LOAD_ERROR = 100;
inline constexpr ResultCode RESULT_GET_DEVICE_INFO_ERROR = 102;
inline constexpr ResultCode RESULT_OPEN_SESSION_ERROR = 103;
inline constexpr ResultCode RESULT_SYSTEM_IN_ERROR = 131;
inline constexpr ResultCode RESULT_RAM_CONFIG_READ_ERROR = 143;
inline constexpr ResultCode RESULT_GOD_BODY_ERROR = 11007;

// The defect table in the camera.
inline constexpr ResultCode RESULT_DEFECT_PIXEL_WRITE_ERROR = 134;
inline constexpr ResultCode RESULT_DEFECT_PIXEL_READ_ERROR = 135;
inline constexpr ResultCode RESULT_RAM_CONFIG_WRITE_ERROR = 142;
inline constexpr ResultCode RESULT_FLASH_UPDATE_ERROR = 145;
inline constexpr ResultCode RESULT_CCD_POWER_ON_ERROR = 149;
inline constexpr ResultCode RESULT_CCD_POWER_OFF_ERROR = 150;

// An exposure: the settings before the release, then the release and the
// RAW file.
inline constexpr ResultCode RESULT_SET_PROC_ERROR = 169;
inline constexpr ResultCode RESULT_RELEASE_ERROR = 170;

// Compensation 1 (black points), and the stages both compensations share.
inline constexpr ResultCode RESULT_GR_LEVEL_ERROR = 17001;
inline constexpr ResultCode RESULT_COUNT_OVER_ERROR = 17002;
inline constexpr ResultCode RESULT_DOUBLE_DATA_ERROR = 17003;
inline constexpr ResultCode RESULT_HV7_DATA_ERROR = 17004;
inline constexpr ResultCode RESULT_CHECK_ERROR = 17006;
// Also the result of a run, or a call of StartAdj, in which an allocation of
// the module failed: the exception is caught before it reaches the host.
inline constexpr ResultCode RESULT_PC_MEMORY_ERROR = 17008;

// Compensation 2 (white points).
inline constexpr ResultCode RESULT_DARK_LEVEL_ERROR = 18001;
inline constexpr ResultCode RESULT_DARK_COUNT_OVER_ERROR = 18002;

// The result of a progress window that ends before its run has started (the
// camera link object could not be created, or the window was closed within
// the first 200 ms), of a call without a settings record, and of a call
// refused for a malformed PIXADJ_* setting (a message box names it): no
// run's outcome and nothing sent to the camera, so it has no message. The
// table's codes each name a step or a camera fault that did not happen.
inline constexpr ResultCode RESULT_NOT_RUN = 0;

// Every code a run can end with, for the check that each has its message.
inline constexpr ResultCode MODULE_RESULT_CODES[] = {
    RESULT_OK,
    RESULT_DLL_LOAD_ERROR,
    RESULT_GET_DEVICE_INFO_ERROR,
    RESULT_OPEN_SESSION_ERROR,
    RESULT_SYSTEM_IN_ERROR,
    RESULT_RAM_CONFIG_READ_ERROR,
    RESULT_GOD_BODY_ERROR,
    RESULT_DEFECT_PIXEL_WRITE_ERROR,
    RESULT_DEFECT_PIXEL_READ_ERROR,
    RESULT_RAM_CONFIG_WRITE_ERROR,
    RESULT_FLASH_UPDATE_ERROR,
    RESULT_CCD_POWER_ON_ERROR,
    RESULT_CCD_POWER_OFF_ERROR,
    RESULT_SET_PROC_ERROR,
    RESULT_RELEASE_ERROR,
    RESULT_GR_LEVEL_ERROR,
    RESULT_COUNT_OVER_ERROR,
    RESULT_DOUBLE_DATA_ERROR,
    RESULT_HV7_DATA_ERROR,
    RESULT_CHECK_ERROR,
    RESULT_PC_MEMORY_ERROR,
    RESULT_DARK_LEVEL_ERROR,
    RESULT_DARK_COUNT_OVER_ERROR,
};

} // namespace pixadj
