#pragma once

#include <cstdint>

namespace ovxusb {

enum class ChannelStatus {
    Ok,
    Timeout,
    NoDevice,
    Failed, // a halted pipe, a transfer error, or containers that break the protocol
};

// Every wait of a transaction is bounded; a transaction as a whole is bounded
// by these times the number of its pieces, and its recovery by the polls of
// the device's status.
struct ChannelTimeouts {
    uint32_t sendMs = 5000;    // the command, and each piece of a data phase out
    uint32_t answerMs = 30000; // the first packet of each container in: the camera may work first
    uint32_t streamMs = 5000;  // each further piece of a container in
    uint32_t controlMs = 5000; // each class request on the control pipe
    uint32_t drainMs = 200;    // each read of the bulk-in pipe emptied after a Cancel
    uint32_t busyPollMs = 100; // between two status requests to a device that is busy
    uint32_t statusPolls = 50; // status requests before the device is taken as lost in its own state
};

} // namespace ovxusb
