#include "CommandGuard.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>

#include "platform/FileSizeSignal.h"
#include "report/EscapedText.h"

namespace pixadj::tool {

namespace {

// The value of the command's first positional argument, else of the first
// option given whose value is a file ("FILE", "FILE.png").
std::string inputOf(const CLI::App& command)
{
    const std::vector<const CLI::Option*> options = command.get_options();
    for (const bool positional : {true, false}) {
        for (const CLI::Option* option : options) {
            const bool file = positional || option->get_type_name().rfind("FILE", 0) == 0;
            if (option->get_positional() == positional && file && option->count() > 0 && !option->results().empty())
                return option->results().front();
        }
    }
    return {};
}

// Output that did not reach standard output (a full disk, the file-size
// limit) is a failure of the command, said in one line.
int withStandardOutputChecked(const std::string& name, int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "%s: standard output: cannot be written\n", name.c_str());
    return status == EXIT_DONE ? EXIT_FAILED : status;
}

} // namespace

int runGuarded(const CLI::App& command, const std::string& name, const CommandAction& action)
{
    // The command's own files, and its standard output, beyond the
    // file-size limit fail as on a full disk, with their line.
    const FileSizeSignalIgnored fileSizeLimitIsAnError;
    std::string fault;
    try {
        return withStandardOutputChecked(name, action());
    } catch (const std::bad_alloc&) {
        fault = "not enough memory";
    } catch (const std::exception& failure) {
        fault = failure.what();
    } catch (...) {
        fault = "an unknown failure";
    }
    try {
        const std::string input = inputOf(command);
        const std::string line = name + ": " + (input.empty() ? "" : input + ": ") + fault;
        std::fprintf(stderr, "%s\n", EscapedText::printable(line).c_str());
    } catch (...) {
        std::fprintf(stderr, "%s: a failure, and no memory to say which\n", name.c_str());
    }
    return EXIT_FAILED;
}

} // namespace pixadj::tool
