#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "defect/AreaGrid.h"

namespace pixadj {

inline constexpr std::size_t STANDARD_FILE_MAX_BYTES = 5000;

inline constexpr const char* STANDARD_FILE_NAME = "STD.DAT";
inline constexpr const char* MESSAGE_STANDARD_NOT_FOUND = "STD.DAT file not found.";
inline constexpr const char* MESSAGE_VALUE_LACKING = "A value is lacking.";
inline constexpr const char* MESSAGE_VALUE_NOT_SUITED = "A value does not suit.";

// The reader of the area standard file: eight keys, each followed by its
// number (or, for the two size lists, by its numbers) somewhere in plain
// text. Holds no state beyond a call.
class StandardFile {
public:
    // Reads the file's bytes into grid, which starts from its defaults and
    // keeps whatever was read before a failure. Returns "" when the grid was
    // read and covers the area exactly, otherwise the message that refuses
    // the file: "A value is lacking." or "A value does not suit.".
    static std::string read(const std::string& fileBytes, AreaGrid& grid);

    // Looks for key from position on; the first occurrence counts when at
    // least one character follows it. On success position moves behind it.
    [[nodiscard]] static bool findKey(const std::string& text, const std::string& key, std::size_t& position);

    // Collects the next number run (digits, ".", "-") into number and moves
    // position behind the character that ends it. An upper-case letter or a
    // line break before the number, or a run that reaches the end of the
    // text, gives no number and leaves position alone.
    [[nodiscard]] static bool readNumber(const std::string& text, std::string& number, std::size_t& position);

    // The value of a number run: its longest leading decimal number (an
    // optional minus, digits with at most one point), truncated toward zero;
    // 0 when there is none. Saturates beyond the range of int64_t.
    static int64_t convert(const std::string& number);
};

} // namespace pixadj
