#include "FileCommandLine.h"

#include <cstring>

namespace pixadj::tool {

FileCommandLine& FileCommandLine::withSwitch(const char* name, bool& set)
{
    switches_.push_back({name, &set});
    return *this;
}

FileCommandLine& FileCommandLine::withValue(const char* name, const char*& value)
{
    values_.push_back({name, &value});
    return *this;
}

int FileCommandLine::takeOption(int i, int argc, char** argv) const
{
    for (const Switch& option : switches_) {
        if (!std::strcmp(argv[i], option.name) && !*option.set) {
            *option.set = true;
            return 0;
        }
    }
    for (const Value& option : values_) {
        if (!std::strcmp(argv[i], option.name) && !*option.value && i + 1 < argc) {
            *option.value = argv[i + 1];
            return 1;
        }
    }
    return -1;
}

std::optional<int> FileCommandLine::parse(int argc, char** argv, const char*& file, bool fileRequired) const
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            printUsage_(stdout);
            return 0;
        }
        if (const int taken = takeOption(i, argc, argv); taken >= 0) {
            i += taken;
            continue;
        }
        if (file || argv[i][0] == '-') {
            printUsage_(stderr);
            return 2;
        }
        file = argv[i];
    }
    if (!file && fileRequired) {
        printUsage_(stderr);
        return 2;
    }
    return std::nullopt;
}

} // namespace pixadj::tool
