#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "defect/DetectionHost.h"

namespace pixadj::test {

// A DetectionHost whose exposures are frames that a test paints: every
// capture paints the next exposure into `samples` (3904 x 2616), unless the
// test made that exposure fail. The log is kept as the window would show it.
class FrameHost : public DetectionHost {
public:
    using Painter = std::function<void(uint32_t exposure, uint16_t* samples)>;

    explicit FrameHost(Painter painter);

    ResultCode captureExposure() override;
    void stepProgress() override { ++progressSteps; }
    void setPendingLog(const std::string& text) override { pending = text; }
    void publishLog(const std::string& text) override;

    std::vector<uint16_t> samples;
    // Captures that fail, by exposure number, with their codes.
    std::map<uint32_t, ResultCode> failures;

    uint32_t captures = 0;
    uint32_t progressSteps = 0;
    uint32_t refreshes = 0;
    std::string pending;
    std::string log;

private:
    Painter painter_;
};

} // namespace pixadj::test
