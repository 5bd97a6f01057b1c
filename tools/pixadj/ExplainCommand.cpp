#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "ui/ResultMessages.h"

namespace pixadj::tool {

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj explain CODE\n"
                      "\n"
                      "Prints the message of a result code as the progress window shows it\n"
                      "(1 = No Error). Exit status: 0 found, 1 not in the message table, 2 usage.\n");
}

std::optional<ResultCode> parseCode(const char* text)
{
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < std::numeric_limits<ResultCode>::min() ||
        value > std::numeric_limits<ResultCode>::max())
        return std::nullopt;
    return static_cast<ResultCode>(value);
}

} // namespace

int explainCommand(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    std::optional<ResultCode> code = argc == 2 ? parseCode(argv[1]) : std::nullopt;
    if (!code) {
        printUsage(stderr);
        return 2;
    }
    std::optional<std::string_view> message = findResultMessage(*code);
    if (!message) {
        std::printf("%d: not in the message table\n", *code);
        return 1;
    }
    std::printf("%d: %.*s\n", *code, static_cast<int>(message->size()), message->data());
    return 0;
}

} // namespace pixadj::tool
