#include "defect/StandardFile.h"

#include <cstdint>
#include <limits>

#include "defect/DefectEntry.h"

namespace pixadj {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberChar(char c)
{
    return isDigit(c) || c == '.' || c == '-';
}

// Characters that end the search for a number before one has begun.
bool endsSearch(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '\r' || c == '\n';
}

// A key followed by one value: missing key or number keep the field as it is.
// A value outside 0..2^32-1 does not fit the grid and refuses the file.
bool readSingleValue(const std::string& text, const char* key, std::size_t& position, uint32_t& field)
{
    std::string number;
    if (!StandardFile::findKey(text, key, position) || !StandardFile::readNumber(text, number, position))
        return true;
    int64_t value = StandardFile::convert(number);
    if (value < 0 || value > std::numeric_limits<uint32_t>::max())
        return false;
    field = static_cast<uint32_t>(value);
    return true;
}

// A key followed by division sizes; every size must be there and not 0, and
// together they must cover expectedSum. Returns "" or the refusing message.
std::string readSizeList(const std::string& text, const char* key, uint32_t division, uint16_t* sizes,
                         uint32_t expectedSum, std::size_t& position)
{
    uint32_t sum = 0;
    if (StandardFile::findKey(text, key, position) && division != 0) {
        for (uint32_t i = 0; i < division; ++i) {
            std::string number;
            if (StandardFile::readNumber(text, number, position)) {
                int64_t value = StandardFile::convert(number);
                if (value < 0)
                    return MESSAGE_VALUE_NOT_SUITED;
                // Size entries keep the low 16 bits of the number.
                sizes[i] = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
            }
            sum += sizes[i];
            if (sizes[i] == 0)
                return MESSAGE_VALUE_LACKING;
        }
    }
    if (sum != expectedSum)
        return MESSAGE_VALUE_NOT_SUITED;
    return "";
}

// The area must lie inside the sample frame with each start at or before its end.
bool areaInFrame(const AreaGrid& grid)
{
    return grid.xStart <= grid.xEnd && grid.xEnd < PIXELS_PER_LINE && grid.yStart <= grid.yEnd &&
           grid.yEnd < SENSOR_LINES;
}

} // namespace

std::string StandardFile::read(const std::string& fileBytes, AreaGrid& grid)
{
    grid = AreaGrid{};
    // The file must fit the reader's 5,000-byte buffer; a longer one is
    // refused before any of it is read.
    if (fileBytes.size() > STANDARD_FILE_MAX_BYTES)
        return MESSAGE_VALUE_NOT_SUITED;
    const std::string text = fileBytes.substr(0, fileBytes.find('\0'));
    std::size_t position = 0;
    struct SingleKey {
        const char* key;
        uint32_t AreaGrid::*field;
    };
    static constexpr SingleKey singleKeys[] = {
        {"X_START ", &AreaGrid::xStart}, {"X_END ", &AreaGrid::xEnd},           {"Y_START ", &AreaGrid::yStart},
        {"Y_END ", &AreaGrid::yEnd},     {"X_DEVISION ", &AreaGrid::xDivision},
    };
    for (const SingleKey& single : singleKeys) {
        if (!readSingleValue(text, single.key, position, grid.*single.field))
            return MESSAGE_VALUE_NOT_SUITED;
    }
    // Beyond the block tables (10 x 10) or the sample frame the grid cannot
    // be used: refused before its sizes are read.
    if (grid.xDivision > AREA_MAX_DIVISION || !areaInFrame(grid))
        return MESSAGE_VALUE_NOT_SUITED;

    std::string message =
        readSizeList(text, "X_SIZE ", grid.xDivision, grid.xSize, grid.xEnd - grid.xStart + 1, position);
    if (!message.empty())
        return message;

    if (!readSingleValue(text, "Y_DEVISION ", position, grid.yDivision) || grid.yDivision > AREA_MAX_DIVISION)
        return MESSAGE_VALUE_NOT_SUITED;
    return readSizeList(text, "Y_SIZE ", grid.yDivision, grid.ySize, grid.yEnd - grid.yStart + 1, position);
}

bool StandardFile::findKey(const std::string& text, const std::string& key, std::size_t& position)
{
    if (position > text.size())
        return false;
    std::size_t found = text.find(key, position);
    if (found == std::string::npos || found + key.size() >= text.size())
        return false;
    position = found + key.size();
    return true;
}

bool StandardFile::readNumber(const std::string& text, std::string& number, std::size_t& position)
{
    number.clear();
    if (text.empty() || position >= text.size())
        return false;
    std::size_t start = position;
    while (start < text.size() && !isNumberChar(text[start])) {
        if (endsSearch(text[start]))
            return false;
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && isNumberChar(text[end]))
        ++end;
    // No number, or one that reaches the end of the text without a character after it.
    if (end >= text.size())
        return false;
    number.assign(text, start, end - start);
    position = end + 1;
    return true;
}

int64_t StandardFile::convert(const std::string& number)
{
    constexpr int64_t maximum = std::numeric_limits<int64_t>::max();
    std::size_t i = 0;
    bool negative = false;
    if (i < number.size() && number[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t whole = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < number.size(); ++i) {
        char c = number[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (!point) {
                int digit = c - '0';
                whole = whole > (maximum - digit) / 10 ? maximum : whole * 10 + digit;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return 0;
    return negative ? -whole : whole;
}

} // namespace pixadj
