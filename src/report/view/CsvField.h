#pragma once

#include <string>
#include <string_view>

namespace pixadj {

// One text field of a CSV line, written for a file that is opened in a
// spreadsheet: quoted as RFC 4180 has it, and never a live formula.
//   - Control characters and bytes that are not UTF-8 are written as \xHH
//     (EscapedText::printable): a field never holds a line break, so that
//     every line of the file is one row, and a tab or carriage return at its
//     start is neutralised by that too.
//   - A text that a spreadsheet would read as a formula, one that begins
//     with =, +, - or @, gets a leading apostrophe (OWASP's guidance on CSV
//     injection), which spreadsheets take as "this is text" and do not
//     show. A plain decimal number (-12.5) is left as it is: a number stays
//     a number.
//   - A field that holds a comma, a semicolon (the separator spreadsheets
//     take in some languages) or a quote, or was neutralised, is put in
//     quotes, each of its quotes doubled.
// Numbers that the code formats itself are written as they are and do not
// pass through here.
class CsvField {
public:
    // The above in the words of the commands' help.
    static constexpr const char* HELP =
        "in its texts, control characters and bytes that are not UTF-8 are written as \\xHH, a text that a "
        "spreadsheet would take for a formula (one that begins with =, +, - or @) gets a leading apostrophe, and a "
        "text with a comma, a semicolon or a quote, or one so neutralised, is quoted (RFC 4180, its quotes doubled)";

    static std::string of(std::string_view text);
};

} // namespace pixadj
