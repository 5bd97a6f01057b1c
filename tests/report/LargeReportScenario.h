#pragma once

namespace pixadj::test {

// Many hot pixels, so that the report (about 400 kB) is far larger than the
// camera's state file (128 kB).
inline constexpr const char* MANY_HOT_PIXELS = R"(
[sensor]
seed = 11
exposure = [[8000, 2000.0], [1000000, 8.0]]
random = [{ kind = "hot", count = 1500, strength = 600 }]
)";

} // namespace pixadj::test
