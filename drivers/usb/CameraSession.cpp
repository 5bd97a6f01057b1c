#include "CameraSession.h"

#include "ovx/ptp.h"

namespace ovxusb {

CameraSession::CameraSession(std::unique_ptr<UsbTransport> transport, ChannelTimeouts timeouts)
    : transport_(std::move(transport)), channel_(*transport_, timeouts)
{
}

CameraSession::~CameraSession()
{
    close();
}

ChannelStatus CameraSession::open(uint32_t sessionId, EventReader::Callback callback, PtpResponse& response)
{
    PtpOperation operation;
    operation.code = PTP_OP_OPEN_SESSION;
    operation.parameterCount = 1;
    operation.parameters[0] = sessionId;
    ChannelStatus status = transact(operation, DataPhase::None, nullptr, 0, response);
    if (status != ChannelStatus::Ok)
        return status;
    if (response.code != PTP_RC_OK && response.code != PTP_RC_SESSION_ALREADY_OPEN)
        return ChannelStatus::Ok;
    open_ = true;
    channel_.sessionOpened();
    if (transport_->packetSize(Pipe::InterruptIn) > 0)
        events_ = std::make_unique<EventReader>(*transport_, callback);
    return ChannelStatus::Ok;
}

ChannelStatus CameraSession::transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                      PtpResponse& response, uint32_t* received)
{
    if (lost_)
        return ChannelStatus::NoDevice;
    ChannelStatus status = channel_.transact(operation, phase, data, length, response, received);
    if (status == ChannelStatus::NoDevice)
        lost_ = true;
    return status;
}

void CameraSession::close()
{
    if (open_ && !lost_) {
        PtpOperation operation;
        operation.code = PTP_OP_CLOSE_SESSION;
        PtpResponse response;
        // The session ends here whatever the camera answers, or whether it answers.
        (void)transact(operation, DataPhase::None, nullptr, 0, response);
        channel_.sessionClosed();
    }
    open_ = false;
    events_.reset();
}

} // namespace ovxusb
