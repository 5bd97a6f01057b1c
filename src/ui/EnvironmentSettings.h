#pragma once

#include <optional>
#include <string>

namespace pixadj {

// Every PIXADJ_* setting the module reads from the environment, checked in
// one place before a run starts: StartAdj refuses to run and the pixadj
// command stops before it loads the module while one is malformed or out of
// range, rather than let the setting's reader fall back to its default. An
// unset or empty setting takes its default. The accepted values:
//
//   PIXADJ_UI                  auto, console, qt, recording (on Windows auto,
//                              win32, recording)
//   PIXADJ_UI_SCRIPT           a recording script's name
//   PIXADJ_TIME_SCALE          a decimal number from 0 to 100
//   PIXADJ_PENDING_TIMEOUT_MS  a decimal number of milliseconds, 32 bits
//   PIXADJ_MAKER_NAME          exactly 5 printable ASCII characters
//   PIXADJ_OS_VERSION          platform.major.minor (read on Linux only)
//   PIXADJ_DRIVER_DIR          an existing directory
//
// PIXADJ_REPORT_DIR and PIXADJ_JOURNAL take any path: a report or journal
// that cannot be written is one line on standard error after the outcome.
// PIXADJ_PLANT_JOURNAL takes any connection string: set, each journalled run
// also waits in the journal's outbox for pixadj plant-sync; the module itself
// never connects to the plant.
// PIXADJ_UI_RECORD takes any path; a file that cannot be opened is reported
// on standard error by the recording view. The simulated driver's own
// settings (PIXADJ_SIM_*) are the driver's to judge.
class EnvironmentSettings {
public:
    // The first setting that is set but not accepted, as one line naming it,
    // its value and what it takes:
    //   PIXADJ_TIME_SCALE="fast" is not accepted: it takes a decimal number
    //   from 0 to 100 (0 makes the waits free; default 1)
    // nothing when every setting is sound.
    [[nodiscard]] static std::optional<std::string> problem();
};

} // namespace pixadj
