/*
 * Puts the scenario together from fixed pieces of TOML: the camera and sensor, one of two defect
 * lists, then the caller's faults.
 */
#include "support/SmallCameraRig.h"

namespace pixadj::test {

namespace {

// Ends inside [sensor], so the defects or random key appended next belongs to that table.
const char* const SMALL_CAMERA = R"([camera]
busyCount = 0
eventFetches = 0

[sensor]
noise = 0.0
)";

const char* const TWO_DEFECTS = R"(defects = [
  { x = 1000, y = 500, kind = "dark", strength = 0.6 },
  { x = 800, y = 2200, kind = "hot", strength = 900 },
]
)";

const char* const MANY_DEFECTS = R"(random = [
  { kind = "dark", count = 700 },
  { kind = "hot", count = 20, strength = 900 },
]
)";

} // namespace

SmallCameraRig::SmallCameraRig(CameraDefects defects) : defects_(defects)
{
    rig.setEnvironment("PIXADJ_TIME_SCALE", "0");
    rig.setEnvironment("PIXADJ_UI", "recording");
    rig.setEnvironment("PIXADJ_UI_SCRIPT", "");
    rig.setEnvironment("PIXADJ_OS_VERSION", "");
    rig.setEnvironment("PIXADJ_PENDING_TIMEOUT_MS", "20");
    rig.dir().copyExample("STD.DAT");
    useFaults("");
}

void SmallCameraRig::useFaults(const std::string& faults) const
{
    // Replaces the whole scenario, so earlier faults do not add up. The faults come last because
    // their table header ends [sensor].
    rig.writeScenario(std::string(SMALL_CAMERA) + (defects_ == CameraDefects::Two ? TWO_DEFECTS : MANY_DEFECTS) +
                      faults);
}

} // namespace pixadj::test
