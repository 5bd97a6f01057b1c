#include "TransactionRecovery.h"

#include "ovx/ptp.h"

namespace ovxusb {

namespace {

constexpr std::size_t DRAIN_PIECE = std::size_t{64} * 1024;
// More than the largest object a camera sends in one data phase: a device
// that goes on sending past it after a Cancel has not cancelled anything.
constexpr uint64_t MAX_DRAIN = uint64_t{64} << 20;

} // namespace

TransactionRecovery::TransactionRecovery(UsbTransport& transport, const ChannelTimeouts& timeouts, WaitClock& clock)
    : transport_(transport), timeouts_(timeouts), clock_(clock), requests_(transport, timeouts.controlMs)
{
}

std::optional<Pipe> TransactionRecovery::pipeAt(uint8_t endpoint) const
{
    for (Pipe pipe : {Pipe::BulkIn, Pipe::BulkOut, Pipe::InterruptIn}) {
        if (endpoint != 0 && transport_.endpointAddress(pipe) == endpoint)
            return pipe;
    }
    return std::nullopt;
}

Recovery TransactionRecovery::afterStall(Pipe stalled)
{
    // The device tells which pipes it halted: the one the host saw halt need
    // not be the only one, and a pipe it did not halt is left alone (clearing
    // it would reset its data toggle for nothing).
    return awaitReady(stalled);
}

Recovery TransactionRecovery::afterAbandon(uint32_t transactionId)
{
    // A device that refuses the Cancel (it stalls the control pipe) is still
    // asked for its status: that tells whether the transaction went on.
    if (requests_.cancel(transactionId) == TransferStatus::NoDevice)
        return Recovery::Gone;
    if (Recovery drained = drainBulkIn(); drained != Recovery::Ready)
        return drained;
    return awaitReady(std::nullopt);
}

Recovery TransactionRecovery::reset()
{
    TransferStatus sent = requests_.reset();
    if (sent == TransferStatus::NoDevice)
        return Recovery::Gone;
    if (sent != TransferStatus::Ok)
        return Recovery::OutOfPhase;
    return awaitReady(std::nullopt);
}

// What the device had queued before it took the Cancel (a packet, a
// response) would otherwise open the next transaction's read. Open hosts
// read such leftovers until the pipe is quiet; the bound is ours.
Recovery TransactionRecovery::drainBulkIn()
{
    scratch_.resize(DRAIN_PIECE);
    for (uint64_t drained = 0; drained < MAX_DRAIN;) {
        TransferResult result = transport_.bulkIn(scratch_.data(), scratch_.size(), timeouts_.drainMs);
        if (result.status == TransferStatus::NoDevice)
            return Recovery::Gone;
        // Empty (the read timed out), or halted: the status tells the rest.
        if (result.status != TransferStatus::Ok)
            return Recovery::Ready;
        drained += result.transferred;
    }
    return Recovery::OutOfPhase;
}

Recovery TransactionRecovery::awaitReady(std::optional<Pipe> stalled)
{
    for (uint32_t poll = 0; poll < timeouts_.statusPolls; ++poll) {
        DeviceStatus status;
        TransferStatus asked = requests_.deviceStatus(status);
        if (asked == TransferStatus::NoDevice)
            return Recovery::Gone;
        if (asked != TransferStatus::Ok) {
            // A device without the request: as open PTP hosts of long
            // standing do, the pipe that halted is cleared and the device
            // taken as ready.
            if (stalled && transport_.clearHalt(*stalled) == TransferStatus::NoDevice)
                return Recovery::Gone;
            return Recovery::Ready;
        }
        for (uint8_t endpoint : status.haltedEndpoints) {
            std::optional<Pipe> pipe = pipeAt(endpoint);
            if (pipe && transport_.clearHalt(*pipe) == TransferStatus::NoDevice)
                return Recovery::Gone;
        }
        if (status.code == PTP_RC_OK)
            return Recovery::Ready;
        // Cleared endpoints change the status at once; a busy device, or
        // one that reports what ended its transaction, is asked again after
        // a pause. The class sets no bound on Device_Busy; ours is the
        // number of polls, after which the device is reset.
        if (status.haltedEndpoints.empty())
            clock_.sleep(timeouts_.busyPollMs);
    }
    return Recovery::OutOfPhase;
}

} // namespace ovxusb
