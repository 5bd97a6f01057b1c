#pragma once

#include <cstdint>
#include <memory>

#include "EventReader.h"
#include "PtpChannel.h"
#include "UsbTransport.h"

namespace ovxusb {

// An open PTP session on a claimed interface, with the reading of its events.
// Once the camera is found gone, every further transaction fails at once. A
// camera that had to be reset to come back in step is given its session
// again, under the same id.
class CameraSession {
public:
    explicit CameraSession(std::unique_ptr<UsbTransport> transport, ChannelTimeouts timeouts = {},
                           WaitClock& clock = WaitClock::system());
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // OpenSession with sessionId (non-zero). A camera that answers that a
    // session is open already is taken as open; one that does not answer in
    // step is reset and asked once more. Then the events of the interrupt
    // pipe go to callback (which may be null). The camera's answer lands in
    // response.
    [[nodiscard]] ChannelStatus open(uint32_t sessionId, EventReader::Callback callback, PtpResponse& response);

    [[nodiscard]] ChannelStatus transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                         PtpResponse& response, uint32_t* received = nullptr);

    // CloseSession when the session is open and the camera still there, then
    // the end of the event reading. The destructor closes too.
    void close();

    bool isOpen() const { return open_; }
    bool lost() const { return lost_; }

private:
    [[nodiscard]] ChannelStatus openSession(PtpResponse& response);

    std::unique_ptr<UsbTransport> transport_;
    PtpChannel channel_;
    std::unique_ptr<EventReader> events_;
    uint32_t sessionId_ = 0;
    bool open_ = false;
    bool lost_ = false;
};

} // namespace ovxusb
