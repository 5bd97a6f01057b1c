#pragma once

#include <string>

#include "support/SimDriverRig.h"

namespace pixadj::test {

// StartAdj's surroundings for runs of the module against a small simulated
// camera: the recording view, free waits, a pending transaction given up
// after two polls, the example "STD.DAT" in the rig's working directory, and
// a camera without busy answers whose capture event comes at the first
// fetch (so that each release polls and fetches once), with two defects, one
// for each compensation, on exact frames; or, with CameraDefects::Many, with
// 700 dark and 20 hot pixels, whose tables take more than one piece of
// camera memory. Every variable is restored at the end.
enum class CameraDefects {
    Two,
    Many
};

class SmallCameraRig {
public:
    explicit SmallCameraRig(CameraDefects defects = CameraDefects::Two);

    // The small camera's scenario followed by the given [[faults]] tables.
    void useFaults(const std::string& faults) const;

    std::string file(const std::string& name) const { return rig.dir().file(name); }

    SimDriverRig rig;

private:
    CameraDefects defects_;
};

} // namespace pixadj::test
