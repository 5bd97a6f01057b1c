#pragma once

#include <string>
#include <string_view>

namespace pixadj {

// Texts from outside (a camera's strings, a path in another encoding, a
// tampered report) as they may be written out: each byte that is not part of
// a well-formed UTF-8 sequence, and for printing each control character too,
// is written as the four characters \xHH, so that the bytes stay visible and
// the output stays what it must be.
class EscapedText {
public:
    // Valid UTF-8, for JSON: the stray bytes escaped, everything else as it is.
    static std::string utf8(std::string_view bytes);
    // Whether bytes are well-formed UTF-8 throughout, that is utf8() leaves
    // them as they are.
    [[nodiscard]] static bool isUtf8(std::string_view bytes);
    // For a terminal or a CSV field: as utf8(), and every control character
    // (C0 with tab, line feed and carriage return, DEL, C1) escaped byte by
    // byte, so that a text can neither move the cursor, recolour the screen
    // nor begin a line of its own.
    static std::string printable(std::string_view bytes);
};

} // namespace pixadj
