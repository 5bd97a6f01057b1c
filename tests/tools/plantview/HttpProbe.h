#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace pixadj::test {

// A plain HTTP/1.1 client for the tests of a server on loopback: one
// request a connection, its whole reply read. Every read has a bound
// (SO_RCVTIMEO), so that a server that never answers fails the test.
class HttpProbe {
public:
    struct Reply {
        int status = 0;                             // 0: closed without a reply
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    explicit HttpProbe(uint16_t port, std::string source = "127.0.0.1") : port_(port), source_(std::move(source)) {}

    // extra: header lines, each ending in CRLF. Host is 127.0.0.1:port
    // unless extra names another.
    [[nodiscard]] Reply request(const std::string& method, const std::string& target,
                                const std::string& extra = "") const;
    [[nodiscard]] Reply get(const std::string& target) const { return request("GET", target); }

    // A connection that stays open; -1 when it could not be made.
    [[nodiscard]] int connect() const;

    // Reads the live stream until an event's data satisfies wanted; false
    // when the stream ended or stayed silent for the bound.
    [[nodiscard]] bool awaitEvent(const std::function<bool(const std::string& data)>& wanted) const;

private:
    uint16_t port_;
    std::string source_;
};

} // namespace pixadj::test
