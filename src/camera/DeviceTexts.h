#pragma once

#include <string>

#include "ovx/driver.h"

namespace pixadj {

// The texts of a device's information block (command 3) as they are shown
// to a person: printable ASCII only, each up to its first NUL or the field's
// end.
struct DeviceTexts {
    std::string maker; // the five bytes the module compares
    std::string model;
    std::string serial;

    static DeviceTexts of(const DeviceInformationBlock& information);
};

} // namespace pixadj
