#pragma once

#include <cstdint>
#include <string>

namespace pixadj::test {

// A plant that is there and never answers (a stalled server, a half-open
// network): a TCP listener on 127.0.0.1, on a port of its own, whose
// connections the system accepts and nobody ever reads or answers.
class HungListener {
public:
    HungListener();
    ~HungListener();
    HungListener(const HungListener&) = delete;
    HungListener& operator=(const HungListener&) = delete;

    // The connection string of a plant journal there.
    [[nodiscard]] std::string connection() const;

    // The connections made to it so far (each taken and held open).
    [[nodiscard]] int connections();

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    int taken_ = 0;
    int held_[64] = {};
};

} // namespace pixadj::test
