#pragma once

#include <cstdio>
#include <optional>
#include <vector>

namespace pixadj::tool {

// The command line of a subcommand that reads one FILE: switches such as
// --json, options followed by a value such as --pgm OUT, each at most once,
// and the file at most once. Any other argument that starts with '-' is a
// usage error.
class FileCommandLine {
public:
    using UsagePrinter = void (*)(std::FILE* out);

    explicit FileCommandLine(UsagePrinter printUsage) : printUsage_(printUsage) {}

    // set becomes true when the switch is given.
    FileCommandLine& withSwitch(const char* name, bool& set);
    // value becomes the argument after the option; it must start as nullptr.
    FileCommandLine& withValue(const char* name, const char*& value);

    // Reads argv[1..argc-1] into the bound switches, values and file.
    // nullopt to go on, else the subcommand's exit status: 0 after --help or
    // -h (usage on stdout), 2 for a usage error or, when fileRequired, no
    // file (usage on stderr).
    std::optional<int> parse(int argc, char** argv, const char*& file, bool fileRequired) const;

private:
    // How many arguments after argv[i] the option there takes (0 for a
    // switch), or -1 when argv[i] is no option of this command or one already
    // given.
    int takeOption(int i, int argc, char** argv) const;

    struct Switch {
        const char* name;
        bool* set;
    };
    struct Value {
        const char* name;
        const char** value;
    };

    UsagePrinter printUsage_;
    std::vector<Switch> switches_;
    std::vector<Value> values_;
};

} // namespace pixadj::tool
