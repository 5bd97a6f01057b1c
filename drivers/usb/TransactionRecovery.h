#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ChannelTimeouts.h"
#include "ClassRequests.h"
#include "UsbTransport.h"
#include "WaitClock.h"

namespace ovxusb {

enum class Recovery {
    Ready,      // the device reported itself ready for the next transaction
    Gone,       // it was unplugged on the way
    OutOfPhase, // it stayed busy or in an error state past every bound
};

// Brings a device back in step after a transaction that failed, in the order
// of the Still Image class: the device is asked what it holds (Get Device
// Status), exactly the endpoints it reports halted are cleared, and a busy
// device is asked again after a wait, up to a bound. A transaction the host
// gives up on is first cancelled on the device (Cancel with its transaction
// id) and what it still sent on the bulk-in pipe read and dropped. A device
// that stays out of phase gets a Device Reset.
class TransactionRecovery {
public:
    TransactionRecovery(UsbTransport& transport, const ChannelTimeouts& timeouts, WaitClock& clock);

    // A pipe halted: the device has ended the transaction itself.
    [[nodiscard]] Recovery afterStall(Pipe stalled);
    // The host timed out or found the containers out of step.
    [[nodiscard]] Recovery afterAbandon(uint32_t transactionId);
    // Device Reset, and the wait until the device is ready.
    [[nodiscard]] Recovery reset();

private:
    // Asks the device's status until it is ready. stalled: the pipe seen
    // halted, for a device that does not answer the request.
    [[nodiscard]] Recovery awaitReady(std::optional<Pipe> stalled);
    [[nodiscard]] Recovery drainBulkIn();
    std::optional<Pipe> pipeAt(uint8_t endpoint) const;

    UsbTransport& transport_;
    ChannelTimeouts timeouts_;
    WaitClock& clock_;
    ClassRequests requests_;
    std::vector<uint8_t> scratch_;
};

} // namespace ovxusb
