#pragma once

#include <cstdint>
#include <memory>

#include "EventReader.h"
#include "PtpChannel.h"
#include "UsbTransport.h"

namespace ovxusb {

// An open PTP session on a claimed interface, with the reading of its events.
// Once the camera is found gone, every further transaction fails at once.
class CameraSession {
public:
    explicit CameraSession(std::unique_ptr<UsbTransport> transport, ChannelTimeouts timeouts = {});
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // OpenSession with sessionId (non-zero). A camera that answers that a
    // session is open already is taken as open. Then the events of the
    // interrupt pipe go to callback (which may be null). The camera's answer
    // lands in response.
    [[nodiscard]] ChannelStatus open(uint32_t sessionId, EventReader::Callback callback, PtpResponse& response);

    [[nodiscard]] ChannelStatus transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                         PtpResponse& response, uint32_t* received = nullptr);

    // CloseSession when the session is open and the camera still there, then
    // the end of the event reading. The destructor closes too.
    void close();

    bool isOpen() const { return open_; }
    bool lost() const { return lost_; }

private:
    std::unique_ptr<UsbTransport> transport_;
    PtpChannel channel_;
    std::unique_ptr<EventReader> events_;
    bool open_ = false;
    bool lost_ = false;
};

} // namespace ovxusb
