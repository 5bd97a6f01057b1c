#include "report/view/CsvField.h"

#include "report/EscapedText.h"

namespace pixadj {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -?[0-9]+(\.[0-9]+)?
bool isPlainNumber(std::string_view text)
{
    std::size_t at = text.rfind('-', 0) == 0 ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

bool readAsFormula(std::string_view text)
{
    if (text.empty() || isPlainNumber(text))
        return false;
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@';
}

} // namespace

std::string CsvField::of(std::string_view text)
{
    std::string field = EscapedText::printable(text);
    const bool neutralised = readAsFormula(field);
    if (neutralised)
        field.insert(0, 1, '\'');
    if (!neutralised && field.find_first_of(",;\"") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

} // namespace pixadj
