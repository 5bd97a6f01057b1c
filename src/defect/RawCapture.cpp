#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "camera/AdjustmentState.h"
#include "camera/CameraLink.h"
#include "camera/ObjectInfoRecord.h"
#include "defect/DefectAdjuster.h"
#include "defect/RawImageReader.h"
#include "ovx/ptp.h"
#include "platform/Clock.h"

namespace pixadj {

namespace {

constexpr uint16_t CAPTURE_ISO = 100;
constexpr uint16_t CAPTURE_APERTURE_UNCHANGED = 0;
// CompressionSetting 3: the camera's uncompressed RAW file that decodeRaw reads.
constexpr uint8_t COMPRESSION_RAW = 3;

} // namespace

ResultCode DefectAdjuster::captureRaw()
{
    const AdjustmentState& state = state_;
    CameraLink* camera = state.cameraLink.get();
    if (!camera)
        return RESULT_SET_PROC_ERROR;

    const uint32_t shutter = state.adjustKind != 0 ? state.whiteShutter : state.blackShutter;
    if (!camera->applyExposureSettings(shutter, CAPTURE_APERTURE_UNCHANGED, CAPTURE_ISO))
        return RESULT_SET_PROC_ERROR;
    sleepMs(300);
    if (!camera->setProc(0))
        return RESULT_SET_PROC_ERROR;
    sleepMs(300);
    if (!camera->setDevicePropValue(PTP_PROP_COMPRESSION_SETTING, sizeof COMPRESSION_RAW, &COMPRESSION_RAW))
        return RESULT_SET_PROC_ERROR;
    sleepMs(100);

    ObjectInfoRecord info;
    if (!camera->captureObject(rawFile_.data(), rawFile_.size(), info))
        return RESULT_RELEASE_ERROR;

    // The file is as long as the object the camera reported (the transfer
    // refuses one larger than rawFile). A file whose structure decodeRaw
    // does not find, or whose picture is not the sensor's 3904 x 2616, is a
    // failed capture: judging the previous exposure's samples instead would
    // report a failure as success.
    const std::size_t fileSize = std::min<std::size_t>(info.objectCompressedSize, rawFile_.size());
    if (!RawImageReader().decodeExposure(rawFile_.data(), fileSize, samples_.data(), samples_.size()))
        return RESULT_RELEASE_ERROR;
    return RESULT_OK;
}

} // namespace pixadj
