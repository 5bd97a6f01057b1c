#pragma once

#include <cstddef>
#include <cstdint>

namespace ovxusb {

// The kinds of container of the Still Image bulk-only transport.
enum class ContainerType : uint16_t {
    Command = 1,
    Data = 2,
    Response = 3,
    Event = 4,
};

// The 12 bytes that open every container: its whole length (header
// included), its type, the operation, response or event code, and the
// transaction it belongs to.
struct ContainerHeader {
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t MAX_PARAMETERS = 5;

    uint32_t length = 0;
    uint16_t type = 0;
    uint16_t code = 0;
    uint32_t transactionId = 0;

    static ContainerHeader decode(const uint8_t* bytes);
    void encode(uint8_t* bytes) const;

    bool is(ContainerType kind) const { return type == static_cast<uint16_t>(kind); }
};

} // namespace ovxusb
