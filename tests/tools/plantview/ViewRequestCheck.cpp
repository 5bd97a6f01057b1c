#include "ViewRequestCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "plantview/ViewRequest.h"

namespace pixadj::test {

std::string checkViewRequest(std::span<const uint8_t> input)
{
    const std::string_view target(reinterpret_cast<const char*>(input.data()), input.size());
    const view::ParsedRequest parsed = view::parseViewRequest(target);
    if (const auto* refusal = std::get_if<view::ViewRefusal>(&parsed)) {
        if (refusal->status < 400 || refusal->status > 499)
            return "refused with status " + std::to_string(refusal->status);
        if (refusal->line.empty() || refusal->line.find_first_of("\r\n") != std::string::npos ||
            refusal->line.size() > 200)
            return "a refusal that is not one short line: " + refusal->line;
        return {};
    }
    const view::ViewRequest& request = std::get<view::ViewRequest>(parsed);
    const std::string canonical = request.canonical();
    const view::ParsedRequest again = view::parseViewRequest(canonical);
    if (!std::holds_alternative<view::ViewRequest>(again))
        return "its canonical form " + canonical + " is refused: " + std::get<view::ViewRefusal>(again).line;
    if (!(std::get<view::ViewRequest>(again) == request))
        return "its canonical form " + canonical + " reads as another request";
    if (request.window && request.window->length() > view::ViewRequest::LONGEST_WINDOW)
        return "a window of " + std::to_string(request.window->length()) + " days taken";
    return {};
}

std::vector<std::string> checkKeptViewRequests()
{
    std::vector<std::string> problems;
    std::size_t inputs = 0;
    for (const char* folder : {"tests/fuzz/corpus/view-request", "tests/regressions/view-request"}) {
        const std::filesystem::path dir = std::filesystem::path(PIXADJ_SOURCE_DIR) / folder;
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++inputs;
            const std::string problem = checkViewRequest(bytes);
            if (!problem.empty())
                problems.push_back(entry.path().string() + ": " + problem);
        }
    }
    if (inputs == 0)
        problems.emplace_back("no kept inputs in tests/fuzz/corpus/view-request");
    return problems;
}

} // namespace pixadj::test
