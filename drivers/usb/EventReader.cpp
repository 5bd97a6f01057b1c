#include "EventReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "ContainerHeader.h"

namespace ovxusb {

namespace {

// An event container: the header and up to three parameters.
constexpr std::size_t MAX_EVENT = ContainerHeader::SIZE + 3 * sizeof(uint32_t);

} // namespace

EventReader::EventReader(UsbTransport& transport, Callback callback)
    : transport_(transport), callback_(callback), thread_([this] { run(); })
{
}

EventReader::~EventReader()
{
    transport_.cancelInterrupt();
    thread_.join();
}

void EventReader::run()
{
    // One packet per read, so that two events never merge in one transfer.
    std::size_t packet = transport_.packetSize(Pipe::InterruptIn);
    if (packet == 0)
        packet = MAX_EVENT;
    std::vector<uint8_t> buffer(packet);
    std::array<uint8_t, MAX_EVENT> event{};
    std::size_t filled = 0;
    bool stalled = false;

    for (;;) {
        TransferResult result = transport_.interruptIn(buffer.data(), buffer.size());
        if (result.status == TransferStatus::Stall) {
            // One clear per stall; a pipe that halts again at once is given up.
            if (stalled || transport_.clearHalt(Pipe::InterruptIn) != TransferStatus::Ok)
                return;
            stalled = true;
            filled = 0;
            continue;
        }
        if (result.status == TransferStatus::Timeout)
            continue;
        if (result.status != TransferStatus::Ok)
            return;
        stalled = false;

        // A container longer than the pipe's packet comes in several packets;
        // a short packet ends it.
        std::size_t take = std::min(result.transferred, event.size() - filled);
        std::memcpy(event.data() + filled, buffer.data(), take);
        filled += take;
        if (filled < ContainerHeader::SIZE && result.transferred == packet)
            continue;
        if (filled >= ContainerHeader::SIZE) {
            ContainerHeader header = ContainerHeader::decode(event.data());
            std::size_t length = std::min<std::size_t>(header.length, event.size());
            if (filled < length && result.transferred == packet)
                continue;
            if (header.is(ContainerType::Event) && callback_) {
                bool hasParameter = length >= ContainerHeader::SIZE + 4 && filled >= ContainerHeader::SIZE + 4;
                uint32_t parameter = hasParameter ? readLe32(event.data() + ContainerHeader::SIZE) : 0;
                callback_(header.code, parameter);
            }
        }
        filled = 0;
    }
}

} // namespace ovxusb
