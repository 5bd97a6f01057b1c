#include "support/FrameHost.h"

#include "defect/DefectEntry.h"

namespace pixadj::test {

FrameHost::FrameHost(Painter painter)
    : samples(static_cast<std::size_t>(PIXELS_PER_LINE) * SENSOR_LINES, 0), painter_(std::move(painter))
{
}

ResultCode FrameHost::captureExposure()
{
    uint32_t exposure = captures++;
    auto failure = failures.find(exposure);
    if (failure != failures.end())
        return failure->second;
    painter_(exposure, samples.data());
    return RESULT_OK;
}

void FrameHost::publishLog(const std::string& text)
{
    pending += text;
    log += pending;
    pending.clear();
    ++refreshes;
}

} // namespace pixadj::test
