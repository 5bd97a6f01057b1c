#pragma once

#include <optional>
#include <string>

#include "CameraMemory.h"

namespace ovxsim {

// The camera's flash as a file: areas 3 and 5 as the last flash update left
// them. Binary, little-endian: the 8 characters "OVXSTATE", u32 version (1),
// u32 number of areas, then for each area u32 area number, u32 size and the
// area's bytes.
class StateFile {
public:
    // Reads a state file; nothing (and error filled) when it cannot be read
    // or is not a state file with both areas at their full size.
    [[nodiscard]] static std::optional<CameraMemory> read(const std::string& path, std::string& error);

    // Writes the areas to a temporary file beside path and renames it over
    // path, so that a reader never sees half a state file; a symbolic link
    // at path stays, and the file it points to is written. The temporary
    // files of writers that died before their rename are removed then: a
    // camera's state has one writer at a time, the process whose session
    // holds the camera's lock (SimDriver).
    [[nodiscard]] static bool write(const std::string& path, const CameraMemory& memory, std::string& error);
};

} // namespace ovxsim
