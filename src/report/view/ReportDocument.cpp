#include "report/view/ReportDocument.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "report/RunReport.h"

namespace pixadj {

namespace {

// What the parser would build of a JSON text, measured without building it:
// its deepest nesting of arrays and objects, and about how many values it
// holds (one for each array and object and for each comma, which is the
// most a text can hold; a value costs the parser up to a hundred bytes).
// Strings are skipped; brackets that do not match are left to the parser.
struct Shape {
    std::size_t depth = 0;
    std::size_t values = 0;
};

Shape shapeOf(std::string_view text)
{
    Shape shape;
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            shape.depth = std::max(shape.depth, ++depth);
            ++shape.values;
        } else if (c == ']' || c == '}') {
            depth -= depth > 0 ? 1 : 0;
        } else if (c == ',') {
            ++shape.values;
        }
    }
    return shape;
}

std::string tooLarge()
{
    return "is larger than " + std::to_string(ReportDocument::MAX_BYTES) + " bytes, more than any run report";
}

std::optional<nlohmann::json> refused(std::string& error, std::string reason)
{
    error = std::move(reason);
    return std::nullopt;
}

} // namespace

std::optional<nlohmann::json> ReportDocument::load(const std::string& path, std::string& error)
{
    const std::filesystem::path file = std::filesystem::u8path(path);
    // A file's size refuses it before a byte is read.
    std::error_code code;
    if (std::filesystem::is_regular_file(file, code) && std::filesystem::file_size(file, code) > MAX_BYTES && !code)
        return refused(error, tooLarge());
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return refused(error, "cannot be read");
    // Read in pieces up to one byte beyond the limit, which tells a file
    // that is too large.
    constexpr std::size_t PIECE = std::size_t{64} * 1024;
    std::string text;
    while (in && text.size() <= MAX_BYTES) {
        const std::size_t before = text.size();
        text.resize(before + PIECE);
        in.read(text.data() + before, static_cast<std::streamsize>(PIECE));
        text.resize(before + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        return refused(error, "cannot be read");
    return parse(text, error);
}

std::optional<nlohmann::json> ReportDocument::parse(std::string_view text, std::string& error)
{
    if (text.size() > MAX_BYTES)
        return refused(error, tooLarge());
    const Shape shape = shapeOf(text);
    if (shape.depth > MAX_DEPTH)
        return refused(error,
                       "is nested deeper than " + std::to_string(MAX_DEPTH) + " levels, more than any run report");
    if (shape.values > MAX_VALUES)
        return refused(error, "holds more than " + std::to_string(MAX_VALUES) + " values, more than any run report");
    nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
    if (report.is_discarded())
        return refused(error, "is not JSON");
    const auto format = report.is_object() ? report.find("format") : report.end();
    if (format == report.end() || !format->is_string() || format->get<std::string>() != RunReport::FORMAT)
        return refused(error, std::string("is no run report (its \"format\" is not \"") + RunReport::FORMAT + "\")");
    return report;
}

} // namespace pixadj
