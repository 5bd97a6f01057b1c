#include "CameraSession.h"

#include "ovx/ptp.h"

namespace ovxusb {

CameraSession::CameraSession(std::unique_ptr<UsbTransport> transport, ChannelTimeouts timeouts, WaitClock& clock)
    : transport_(std::move(transport)), channel_(*transport_, timeouts, clock)
{
}

CameraSession::~CameraSession()
{
    close();
}

ChannelStatus CameraSession::openSession(PtpResponse& response)
{
    PtpOperation operation;
    operation.code = PTP_OP_OPEN_SESSION;
    operation.parameterCount = 1;
    operation.parameters[0] = sessionId_;
    ChannelStatus status = channel_.transact(operation, DataPhase::None, nullptr, 0, response);
    if (status == ChannelStatus::NoDevice)
        lost_ = true;
    if (status == ChannelStatus::Ok && (response.code == PTP_RC_OK || response.code == PTP_RC_SESSION_ALREADY_OPEN))
        channel_.sessionOpened();
    return status;
}

ChannelStatus CameraSession::open(uint32_t sessionId, EventReader::Callback callback, PtpResponse& response)
{
    if (lost_)
        return ChannelStatus::NoDevice;
    sessionId_ = sessionId;
    const uint32_t resets = channel_.resets();
    ChannelStatus status = openSession(response);
    // No answer, or answers out of step: the camera is still in a transaction
    // that an earlier host left (a station that crashed). Open PTP hosts of
    // long standing reset such a camera and open the session once more; so
    // do we, unless the recovery of the first attempt has reset it already.
    if (status == ChannelStatus::Timeout || status == ChannelStatus::Failed) {
        if (channel_.resets() == resets)
            status = channel_.resetDevice();
        if (status != ChannelStatus::NoDevice)
            status = openSession(response);
    }
    if (status != ChannelStatus::Ok)
        return status;
    if (response.code != PTP_RC_OK && response.code != PTP_RC_SESSION_ALREADY_OPEN)
        return ChannelStatus::Ok;
    open_ = true;
    if (transport_->packetSize(Pipe::InterruptIn) > 0)
        events_ = std::make_unique<EventReader>(*transport_, callback);
    return ChannelStatus::Ok;
}

ChannelStatus CameraSession::transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                      PtpResponse& response, uint32_t* received)
{
    if (lost_)
        return ChannelStatus::NoDevice;
    const uint32_t resets = channel_.resets();
    ChannelStatus status = channel_.transact(operation, phase, data, length, response, received);
    if (status == ChannelStatus::NoDevice)
        lost_ = true;
    // The transaction failed; the reset that brought the camera back took
    // its session, which the next transactions need. Open hosts open it
    // again after a reset, as we do, under the same id.
    if (open_ && !lost_ && channel_.resets() != resets) {
        PtpResponse reopened;
        (void)openSession(reopened);
    }
    return status;
}

void CameraSession::close()
{
    if (open_ && !lost_) {
        PtpOperation operation;
        operation.code = PTP_OP_CLOSE_SESSION;
        PtpResponse response;
        // The session ends here whatever the camera answers, or whether it answers.
        (void)channel_.transact(operation, DataPhase::None, nullptr, 0, response);
        channel_.sessionClosed();
    }
    open_ = false;
    events_.reset();
}

} // namespace ovxusb
