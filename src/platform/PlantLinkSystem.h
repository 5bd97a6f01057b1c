#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pixadj {

// What the plant's link (libpq, linked into the commands) needs of the
// system beyond what the program's imports already ensure, so that a
// command says what is missing rather than fail later for no clear reason.
class PlantLinkSystem {
public:
    struct Call {
        std::string library;
        std::string name;
    };

    // The calls libpq looks up at run time with no way round them: on
    // Windows ntdll.dll's RtlGetLastNtStatus, without which every file libpq
    // opens fails, its password file among them (its other look-ups, such
    // as getaddrinfo, have a fallback). None on Linux.
    [[nodiscard]] static std::vector<Call> needed();

    // Those of calls that this system does not have (their libraries are
    // ones the process has loaded: nothing is loaded to ask).
    [[nodiscard]] static std::vector<Call> lacking(const std::vector<Call>& calls);

    // Why the PostgreSQL project does not support its client on this system
    // (Windows before Vista: XP, Server 2003), nothing where it does.
    [[nodiscard]] static std::optional<std::string> unsupported();
};

} // namespace pixadj
