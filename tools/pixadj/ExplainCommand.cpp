#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "OutcomeMessage.h"

namespace pixadj::tool {

CommandAction addExplainCommand(CLI::App& pixadj)
{
    struct Options {
        ResultCode code = 0;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* explain = pixadj.add_subcommand("explain", "print the message of a result code");
    explain->add_option("CODE", options->code, "the result code")->required();
    explain->add_flag("--json", options->json, "print {\"result\": CODE, \"message\": MESSAGE or null}");
    explain->footer("Prints the message of a result code as the progress window shows it (1 = No Error); 0 "
                    "is the result of a window closed before its run started.\n\n"
                    "Exit status: 0 found, 1 not in the message table, 2 usage.");

    return [options] {
        const std::optional<std::string> message = outcomeMessage(options->code);
        if (options->json) {
            printJson({{"result", options->code}, {"message", message ? nlohmann::ordered_json(*message) : nullptr}});
        } else if (message) {
            std::printf("%d: %s\n", options->code, message->c_str());
        } else {
            std::printf("%d: not in the message table\n", options->code);
        }
        return message ? EXIT_DONE : EXIT_FAILED;
    };
}

} // namespace pixadj::tool
