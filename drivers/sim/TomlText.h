#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovxsim {

// What a TOML text must be before toml11 3.7 parses it, for the two TOML
// files the station reads: the simulator's scenario and the station settings
// of the pixadj command. toml11 recurses once per level of nesting (a few
// kilobytes of stack each, far more under the sanitizers), so a few
// kilobytes of "[[[[" overflow any thread's stack; its time grows with the
// square of a line's length (every failed alternative copies the line into a
// message), so a megabyte on one line takes minutes. Real files are a few
// kilobytes, with lines of at most a hundred characters and four levels.
class TomlText {
public:
    // The most a file may hold; readers read no more than one byte beyond.
    static constexpr std::size_t MAX_BYTES = std::size_t{256} * 1024;
    // The most one line may hold, its line end not counted.
    static constexpr std::size_t MAX_LINE_BYTES = 8192;
    // The deepest nesting: every part of a table header or dotted key, every
    // array and every inline table counts one level ([sensor] with
    // defects = [{ x = 1 }] is four).
    static constexpr unsigned MAX_DEPTH = 32;

    struct Problem {
        std::size_t line; // 1-based; 0 when the whole text is meant
        std::string what; // "nested deeper than 32 levels"
    };

    // The first reason toml11 must not see the text, nothing when it may.
    // Besides the limits above, a text that is not UTF-8 is refused: a TOML
    // file is UTF-8, and toml11 reads past its buffer on other bytes inside
    // a literal string (its issue 199).
    [[nodiscard]] static std::optional<Problem> check(std::string_view text);
};

} // namespace ovxsim
