#include "TomlText.h"

#include <algorithm>
#include <vector>

#include <toml.hpp>

namespace ovxsim {

namespace {

// Walks the text as TOML's grammar nests it, without parsing values: strings
// and comments are skipped, brackets and braces counted, and the dots of
// keys and table headers. The first line that nests too deep or runs too
// long is the problem.
class NestingScan {
public:
    explicit NestingScan(std::string_view text) : text_(text) {}

    std::optional<TomlText::Problem> run()
    {
        while (at_ < text_.size() && !problem_) {
            const char c = text_[at_];
            if (c == '\n') {
                newLine();
                continue;
            }
            switch (mode_) {
            case Mode::lineStart:
                lineStart(c);
                break;
            case Mode::key:
                key(c);
                break;
            case Mode::value:
                value(c);
                break;
            }
        }
        if (!problem_)
            checkLineLength();
        return problem_;
    }

private:
    enum class Mode {
        lineStart, // where a key or a table header may begin
        key,       // a key before its '=': at the start of a line or in an inline table
        value,
    };

    struct Open {
        bool table;        // an inline table, else an array
        unsigned keyParts; // of the key being read or valued inside the table
    };

    unsigned depth() const
    {
        unsigned levels = headerParts_ + lineKeyParts_;
        for (const Open& open : opened_)
            levels += 1 + open.keyParts;
        return levels;
    }

    void checkDepth()
    {
        if (!problem_ && depth() > TomlText::MAX_DEPTH)
            problem_ = TomlText::Problem{line_, "nested deeper than " + std::to_string(TomlText::MAX_DEPTH) +
                                                    " levels (table headers, dotted keys, arrays, inline tables)"};
    }

    void checkLineLength()
    {
        if (problem_)
            return;
        const std::size_t end = std::min(text_.find('\n', lineBegin_), text_.size());
        std::size_t length = end - lineBegin_;
        if (length > 0 && text_[lineBegin_ + length - 1] == '\r')
            --length;
        if (length > TomlText::MAX_LINE_BYTES)
            problem_ =
                TomlText::Problem{line_, "a line longer than " + std::to_string(TomlText::MAX_LINE_BYTES) + " bytes"};
    }

    void newLine()
    {
        checkLineLength();
        ++at_;
        ++line_;
        lineBegin_ = at_;
        if (opened_.empty()) {
            mode_ = Mode::lineStart;
            lineKeyParts_ = 0;
        }
    }

    void skipComment() { at_ = std::min(text_.find('\n', at_), text_.size()); }

    // A string from its opening quote to just past its end; multi-line
    // strings may hold line ends, which count.
    void skipString()
    {
        const char quote = text_[at_];
        const bool escapes = quote == '"';
        const std::string triple(3, quote);
        if (text_.compare(at_, 3, triple) == 0) {
            at_ += 3;
            while (at_ < text_.size() && text_.compare(at_, 3, triple) != 0) {
                if (text_[at_] == '\n') {
                    checkLineLength();
                    ++line_;
                    lineBegin_ = at_ + 1;
                } else if (escapes && text_[at_] == '\\') {
                    ++at_;
                    continue;
                }
                ++at_;
            }
            // Up to two quotes may close the text just before the end.
            at_ = std::min(at_ + 3, text_.size());
            for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra)
                ++at_;
            return;
        }
        for (++at_; at_ < text_.size() && text_[at_] != '\n'; ++at_) {
            if (escapes && text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n')
                ++at_;
            else if (text_[at_] == quote) {
                ++at_;
                return;
            }
        }
    }

    void lineStart(char c)
    {
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at_;
        } else if (c == '#') {
            skipComment();
        } else if (c == '[') {
            tableHeader();
        } else {
            mode_ = Mode::key;
            lineKeyParts_ = 1;
            checkDepth();
        }
    }

    // [a.b] or [[a.b]]: its parts (and one more for an array of tables) are
    // the depth of every key below it.
    void tableHeader()
    {
        ++at_;
        const bool arrayOfTables = at_ < text_.size() && text_[at_] == '[';
        if (arrayOfTables)
            ++at_;
        headerParts_ = arrayOfTables ? 2 : 1;
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != ']') {
            if (text_[at_] == '"' || text_[at_] == '\'') {
                skipString();
                continue;
            }
            if (text_[at_] == '.')
                ++headerParts_;
            ++at_;
        }
        checkDepth();
        while (at_ < text_.size() && text_[at_] == ']')
            ++at_;
        mode_ = Mode::value; // nothing but a comment may follow
    }

    unsigned& keyParts() { return opened_.empty() ? lineKeyParts_ : opened_.back().keyParts; }

    void key(char c)
    {
        if (c == '"' || c == '\'') {
            skipString();
            return;
        }
        if (c == '.') {
            ++keyParts();
            checkDepth();
        } else if (c == '=') {
            mode_ = Mode::value;
        } else if (c == '}' && !opened_.empty() && opened_.back().table) {
            opened_.pop_back(); // {} or a trailing comma
            mode_ = Mode::value;
        } else if (c == '#') {
            skipComment();
            return;
        }
        ++at_;
    }

    void value(char c)
    {
        switch (c) {
        case '"':
        case '\'':
            skipString();
            return;
        case '#':
            skipComment();
            return;
        case '[':
            opened_.push_back({false, 0});
            checkDepth();
            break;
        case '{':
            opened_.push_back({true, 1});
            mode_ = Mode::key;
            checkDepth();
            break;
        case ']':
            if (!opened_.empty() && !opened_.back().table)
                opened_.pop_back();
            break;
        case '}':
            if (!opened_.empty() && opened_.back().table)
                opened_.pop_back();
            break;
        case ',':
            if (!opened_.empty() && opened_.back().table) {
                opened_.back().keyParts = 1;
                mode_ = Mode::key;
            }
            break;
        default:
            break;
        }
        ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t lineBegin_ = 0;
    Mode mode_ = Mode::lineStart;
    unsigned headerParts_ = 0;
    unsigned lineKeyParts_ = 0;
    std::vector<Open> opened_;
    std::optional<TomlText::Problem> problem_;
};

} // namespace

std::optional<TomlText::Problem> TomlText::check(std::string_view text)
{
    if (text.size() > MAX_BYTES)
        return Problem{0, "larger than " + std::to_string(MAX_BYTES) + " bytes"};
    if (const std::ptrdiff_t bad = toml::detail::check_utf8_validity(std::string(text)); bad >= 0)
        return Problem{static_cast<std::size_t>(1 + std::count(text.begin(), text.begin() + bad, '\n')),
                       "not UTF-8 text"};
    return NestingScan(text).run();
}

} // namespace ovxsim
