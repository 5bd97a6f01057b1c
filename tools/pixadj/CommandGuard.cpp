#include "CommandGuard.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>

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

} // namespace

int runGuarded(const CLI::App& command, const std::string& name, const CommandAction& action)
{
    std::string fault;
    try {
        return action();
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
