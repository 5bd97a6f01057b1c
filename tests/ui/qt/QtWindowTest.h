#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "entry/StartAdjustment.h"
#include "platform/Environment.h"
#include "support/ModuleState.h"
#include "support/WorkDir.h"
#include "tool/StationSettings.h"
#include "ui/ViewFactory.h"

#include "ObservedQtView.h"
#include "Operator.h"

namespace pixadj::test {

// Set in the copy of the Xvfb program (QtXvfbTest) that runs under Xvfb.
constexpr const char* UNDER_XVFB = "PIXADJ_QT_TEST_UNDER_XVFB";

inline bool underXvfb()
{
    return std::getenv(UNDER_XVFB) != nullptr;
}

// Whole windows in-process: StartAdj's steps with the Qt view on the
// offscreen platform (or Xvfb's display) against the simulated camera.
class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!underXvfb())
            Environment::set("QT_QPA_PLATFORM", "offscreen");
        Environment::set("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
        Environment::set("PIXADJ_SIM_STATE", dir.file("camera.state"));
        Environment::set("PIXADJ_SIM_TRACE", dir.file("trace.txt"));
        Environment::unset("PIXADJ_SIM_SCENARIO");
        moduleState().progressPercent = 0;
        moduleState().pendingLogText.clear();
        dir.copyExample("STD.DAT");
        params.blackExposureCount = 1;
    }
    void TearDown() override
    {
        ViewFactory::setMaker({});
        Environment::unset("PIXADJ_SIM_TRACE");
        Environment::unset("PIXADJ_SIM_STATE");
        Environment::unset("PIXADJ_DRIVER_DIR");
    }

    // Runs StartAdj's steps with an observed Qt view and the operator.
    ResultCode run(Operator& person, int32_t mode = 0, int32_t englishTexts = 1)
    {
        ViewFactory::setMaker([this, &person] {
            auto made = std::make_unique<ObservedQtView>();
            made->onRepaint = onRepaint;
            runningView = made.get();
            applicationDuringTheRun = QCoreApplication::instance();
            person.watch(made->window());
            return made;
        });
        ResultCode result = startAdjustment(&params, mode, englishTexts);
        runningView = nullptr;
        return result;
    }

    bool cameraTraffic() const { return std::ifstream(dir.file("trace.txt")).good(); }

    WorkDir dir;
    AdjustmentParams params = tool::StationSettings::defaults();
    // Valid during the run only.
    ObservedQtView* runningView = nullptr;
    // Given to the view of the next run.
    std::function<void(ObservedQtView&)> onRepaint;
    QCoreApplication* applicationDuringTheRun = nullptr;
};

} // namespace pixadj::test
