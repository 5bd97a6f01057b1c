#pragma once

#include <string>

namespace pixadj {

// The driver library a run bound and the device it chose, as the device's
// information block (command 3) describes it. Empty texts where the run did
// not get that far.
struct RecordedDevice {
    std::string driverLibrary; // the library's absolute path
    bool primaryLibrary = false;
    bool chosen = false; // a device was chosen
    std::string maker;
    std::string model;
    std::string serial;
};

} // namespace pixadj
