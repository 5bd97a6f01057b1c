#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixadj::view {

// Where the server listens: "127.0.0.1:8080", "[::1]:8080"; port 0 lets the
// system pick one.
struct ListenAddress {
    std::string host; // the address, without brackets
    uint16_t port = 0;
    bool v6 = false;

    // An IPv4 address or a bracketed IPv6 address, a colon and a port.
    [[nodiscard]] static std::optional<ListenAddress> parse(std::string_view text);
};

} // namespace pixadj::view
