// The pixadj command line: one CLI11 parser for every command, with help
// texts generated from the options' descriptions.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CommandGuard.h"
#include "CommandLayout.h"
#include "Commands.h"
#include "ModuleVersion.h"
#include "platform/NativeLibrary.h"

namespace pixadj::tool {

namespace {

constexpr std::size_t HELP_WIDTH = 80;
constexpr std::size_t NAME_COLUMN = 24;

// text broken into lines of at most width characters at its blanks (a word
// longer than that keeps its own line).
std::string wrapped(const std::string& text, std::size_t width)
{
    std::string out;
    std::size_t lineLength = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
    }
    return out;
}

// Help as "usage: ..." first, then what the command does, its options, and
// the footer that tells more and gives the exit statuses, in 80 columns.
class UsageFirstFormatter : public CLI::Formatter {
public:
    UsageFirstFormatter()
    {
        label("Usage", "usage");
        column_width(NAME_COLUMN);
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        return make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) + make_groups(app, mode) +
               make_subcommands(app, mode) + "\n" + make_footer(app);
    }

    std::string make_description(const CLI::App* app) const override
    {
        return wrapped(app->get_description(), HELP_WIDTH) + "\n";
    }

    std::string make_footer(const CLI::App* app) const override
    {
        std::string footer;
        std::istringstream paragraphs(app->get_footer());
        for (std::string paragraph; std::getline(paragraphs, paragraph);)
            footer += paragraph.empty() ? "\n" : wrapped(paragraph, HELP_WIDTH) + "\n";
        return footer;
    }

    // The descriptions continue below each other; CLI11 indents the lines.
    std::string make_option_desc(const CLI::Option* option) const override
    {
        return wrapped(option->get_description(), HELP_WIDTH - NAME_COLUMN);
    }
};

// "pixadj 1.0.0", then the version of the module this command loads.
std::string versionText()
{
    std::string text = "pixadj " PIXADJ_VERSION "\n";
    const std::optional<CommandLayout> layout = CommandLayout::find("pixadj");
    const std::string modulePath = layout ? NativeLibrary::join(layout->moduleDirectory, CommandLayout::moduleFile())
                                          : CommandLayout::moduleFile();
    const std::optional<std::string> module = moduleVersion(modulePath);
    text += module ? "module " + *module + " (" + modulePath + ")"
                   : std::string("module: no version found in ") + modulePath;
    return text;
}

// The command the parse reached: "pixadj", "pixadj sim dump", ...
const CLI::App* reachedCommand(const CLI::App& app, std::string& name)
{
    const CLI::App* reached = &app;
    name = app.get_name();
    for (std::vector<CLI::App*> parsed = reached->get_subcommands(); !parsed.empty();
         parsed = reached->get_subcommands()) {
        reached = parsed.front();
        name += " " + reached->get_name();
    }
    return reached;
}

// A usage error: what is wrong and how the command is used, on standard
// error; the whole help when no command was named.
int usageError(const CLI::App& app, const UsageFirstFormatter& formatter, const CLI::ParseError& error)
{
    std::string name;
    const CLI::App* reached = reachedCommand(app, name);
    // A word where a command was expected is named as such.
    const std::vector<std::string> left = reached->remaining();
    const bool expectsCommand = !reached->get_subcommands({}).empty();
    const std::string what = expectsCommand && !left.empty() ? "unknown command '" + left.front() + "'" : error.what();
    if (reached == &app) {
        std::fprintf(stderr, "pixadj: %s\n\n%s", what.c_str(), app.help().c_str());
        return EXIT_USAGE;
    }
    const std::string usage = formatter.make_usage(reached, name);
    std::fprintf(stderr, "%s: %s\n%s'%s --help' tells more.\n", name.c_str(), what.c_str(), usage.c_str(),
                 name.c_str());
    return EXIT_USAGE;
}

} // namespace

int pixadjCommand(int argc, char** argv)
{
    CLI::App app("Adjusts the pixel defects of a camera body through the module, as the line's host does, and "
                 "looks into the files of a station.",
                 "pixadj");
    const auto formatter = std::make_shared<UsageFirstFormatter>();
    app.formatter(formatter);
    app.set_version_flag("--version", versionText, "print the version of this command and of its module");
    app.require_subcommand(1);
    app.footer("'pixadj COMMAND --help' tells more. Exit status: 0 done, 1 a failed outcome, 2 a usage or "
               "setup error.");

    std::vector<std::pair<const CLI::App*, CommandAction>> actions;
    for (auto add : {addRunCommand, addExplainCommand, addCheckStdCommand, addRawInfoCommand, addTableCommand,
                     addSimCommand, addDevicesCommand, addReportCommand, addMapCommand, addExportCommand,
                     addHistoryCommand, addPlantSyncCommand, addPlantInitCommand, addPlantViewCommand}) {
        CommandAction action = add(app);
        actions.emplace_back(app.get_subcommands({}).back(), std::move(action));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return EXIT_DONE;
    } catch (const CLI::CallForAllHelp&) {
        std::printf("%s", app.help("", CLI::AppFormatMode::All).c_str());
        return EXIT_DONE;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return EXIT_DONE;
    } catch (const CLI::ParseError& error) {
        return usageError(app, *formatter, error);
    }
    for (const auto& [command, action] : actions) {
        if (command->parsed()) {
            std::string name;
            return runGuarded(*reachedCommand(app, name), name, action);
        }
    }
    return EXIT_USAGE;
}

} // namespace pixadj::tool
