#include "entry/AdjustmentApp.h"

#include "camera/CameraLink.h"

namespace pixadj {

AdjustmentState::AdjustmentState() = default;
AdjustmentState::~AdjustmentState() = default;

AdjustmentApp& AdjustmentApp::current()
{
    static AdjustmentApp app;
    return app;
}

AdjustmentState& adjustmentState()
{
    return AdjustmentApp::current().state;
}

const std::string& adjustmentTitle()
{
    return AdjustmentApp::current().titleText;
}

int32_t adjustmentEnglishTexts()
{
    return AdjustmentApp::current().englishTexts;
}

} // namespace pixadj
