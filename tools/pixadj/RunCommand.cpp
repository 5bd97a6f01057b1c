#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "CommandLayout.h"
#include "Commands.h"
#include "DriverChoice.h"
#include "InstallLayout.h"
#include "JsonOutput.h"
#include "OutcomeMessage.h"
#include "PlantConnectionCheck.h"
#include "StandardOutputDiversion.h"
#include "StationSettings.h"
#include "defect/StandardFile.h"
#include "pixadj/StartAdj.h"
#include "platform/Environment.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "ui/EnvironmentSettings.h"
#include "ui/ProcessLineTexts.h"
#include "ui/SystemViews.h"

namespace pixadj::tool {

namespace {

const std::string MODULE_FILE_NAME = CommandLayout::moduleFile();
const std::string PRIMARY_DRIVER_FILE = LibraryLoader::fileName("OvxPTP");
const std::string DEVICE_INTERFACE_DRIVER_FILE = LibraryLoader::fileName("OvxPTPDi");

// The window kinds this system offers: "auto, console, qt" read as
// "auto|console|qt" (alternatives) or "auto, console or qt" (prose).
std::string viewKinds(const char* separator, const char* last)
{
    std::string kinds = SystemViews::kinds();
    std::string joined;
    for (std::string::size_type at = 0;;) {
        const std::string::size_type comma = kinds.find(", ", at);
        if (comma == std::string::npos)
            return joined + kinds.substr(at);
        const bool final = kinds.find(", ", comma + 2) == std::string::npos;
        joined += kinds.substr(at, comma - at) + (final ? last : separator);
        at = comma + 2;
    }
}

struct RunOptions {
    std::optional<std::string> settingsPath;
    int32_t mode = 0;
    std::string lang = "en";
    std::optional<std::string> ui;
    std::string driver = "sim";
    bool json = false;
    std::optional<std::string> reportDirectory;
    std::optional<std::string> journal;
    std::optional<std::string> plantJournal;
};

std::optional<int32_t> parseMode(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A check of an option's value: empty when it is one, else what the option
// takes.
CLI::Validator takes(const std::string& what, bool (*accepts)(const std::string&))
{
    return CLI::Validator(
        [what, accepts](std::string& value) {
            return accepts(value) ? std::string() : "takes " + what + ", not '" + value + "'";
        },
        "");
}

void addRunOptions(CLI::App& run, RunOptions& options)
{
    const std::string kinds = viewKinds("|", "|");
    run.add_option("--settings", options.settingsPath,
                   std::string("station settings (TOML; the example station.toml, ") + EXAMPLES_WHERE +
                       ", explains every key). Default: ./station.toml when it exists, else the built-in values, "
                       "which are those of the example")
        ->type_name("FILE");
    run.add_option("--mode", options.mode,
                   "0 compensation 1, black points (default); 1 compensation 2, white points; any other value: the "
                   "settings' adjustKind and stepMask decide")
        ->type_name("N")
        ->check(takes("a 32-bit integer", [](const std::string& text) { return parseMode(text).has_value(); }));
    run.add_option("--lang", options.lang, "English (default) or Japanese texts")
        ->type_name("en|ja")
        ->check(takes("en or ja", [](const std::string& text) { return text == "en" || text == "ja"; }));
    run.add_option(
           "--ui", options.ui,
           "the progress window (default: PIXADJ_UI, else auto: " + std::string(SystemViews::automaticChoice()) + ")")
        ->type_name(kinds)
        ->check(takes(viewKinds(", ", " or "), [](const std::string& text) { return SystemViews::knows(text); }));
    run.add_option("--driver", options.driver,
                   "the driver library: the simulated camera (default, drivers/sim), a real camera over USB "
                   "(drivers/usb), or a directory holding " +
                       PRIMARY_DRIVER_FILE + " / " + DEVICE_INTERFACE_DRIVER_FILE + "; sim/ and usb/ are " +
                       DRIVERS_WHERE)
        ->type_name("sim|usb|DIR")
        ->check(takes("sim, usb or a directory", [](const std::string& text) { return !text.empty(); }));
    run.add_flag("--json", options.json,
                 "print the outcome on standard output as one object {\"result\", \"message\", \"processLine\", "
                 "\"durationSeconds\", \"driver\": {\"choice\", \"directory\"}}; everything else the command "
                 "and the terminal view print goes to standard error");
    run.add_option("--report", options.reportDirectory,
                   "leave the run's report in DIR (made when missing): the JSON report and its defect map, for "
                   "pixadj report, map and export (default: PIXADJ_REPORT_DIR; no report when neither is set)")
        ->type_name("DIR")
        ->check(takes("a directory", [](const std::string& text) { return !text.empty(); }));
    run.add_option("--journal", options.journal,
                   "append the run to the station's SQLite journal FILE (made when missing), for pixadj history "
                   "(default: PIXADJ_JOURNAL; no journal when neither is set)")
        ->type_name("FILE")
        ->check(takes("a file", [](const std::string& text) { return !text.empty(); }));
    run.add_option("--plant-journal", options.plantJournal,
                   "also put the run into the station journal's outbox, for pixadj plant-sync to send to the "
                   "plant's PostgreSQL journal (a libpq connection string without a password, which goes in "
                   "libpq's password file); the run itself never waits for the plant (default: "
                   "PIXADJ_PLANT_JOURNAL)")
        ->type_name("CONNINFO")
        ->check(takes("a connection string", [](const std::string& text) { return !text.empty(); }));
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

// Resolves --driver into an absolute directory and says (on info) which
// driver the run binds, so that a simulated run is never taken for a real
// camera.
std::optional<std::string> resolveDriver(const std::string& driver, std::FILE* info)
{
    std::optional<DriverChoice> choice = chooseDriver(driver, "pixadj run");
    if (!choice)
        return std::nullopt;
    const char* kind = driver == "sim"   ? "SIMULATED camera, drivers in "
                       : driver == "usb" ? "real camera over USB, drivers in "
                                         : "drivers in ";
    const std::string& directory = choice->directory;
    bool present = fileExists(NativeLibrary::join(directory, PRIMARY_DRIVER_FILE)) ||
                   fileExists(NativeLibrary::join(directory, DEVICE_INTERFACE_DRIVER_FILE));
    std::fprintf(info, "Driver: %s%s%s\n", kind, directory.c_str(),
                 present ? "" : " (no driver library there: the run cannot bind one)");
    return directory;
}

std::optional<AdjustmentParams> loadSettings(const std::optional<std::string>& path, std::FILE* info)
{
    std::string error;
    std::optional<AdjustmentParams> params;
    if (path) {
        params = StationSettings::load(*path, error);
        if (params)
            std::fprintf(info, "Settings: %s\n", path->c_str());
    } else if (fileExists("station.toml")) {
        params = StationSettings::load("station.toml", error);
        if (params)
            std::fprintf(info, "Settings: ./station.toml\n");
    } else {
        params = StationSettings::defaults();
        std::fprintf(info, "Settings: built-in (no ./station.toml)\n");
    }
    if (!params)
        std::fprintf(stderr, "pixadj run: %s\n", error.c_str());
    return params;
}

// Whether StartAdj with this mode and record runs a compensation, which
// reads STD.DAT: mode 0 and 1 always, any other mode when the record's
// stepMask selects one (bit 3 or 4).
bool runsACompensation(int32_t mode, uint16_t stepMask)
{
    return mode == 0 || mode == 1 || (stepMask & 0x0018) != 0;
}

// Nothing when STD.DAT is in the working directory and can be read, else
// why not, naming the directory; a missing one points at the examples' copy
// (empty examples: the command knows of none).
std::optional<std::string> standardFileProblem(const std::string& examples)
{
    std::error_code error;
    const std::string directory = std::filesystem::current_path(error).string();
    const std::filesystem::file_status status = std::filesystem::status(STANDARD_FILE_NAME, error);
    if (!std::filesystem::exists(status))
        return std::string(STANDARD_FILE_NAME) + ", the area standard file, is not in the working directory " +
               directory + " (" +
               (examples.empty() ? std::string("the examples' STD.DAT")
                                 : NativeLibrary::join(examples, STANDARD_FILE_NAME)) +
               " holds the standard grid)";
    std::ifstream file(STANDARD_FILE_NAME, std::ios::binary);
    char first = 0;
    if (std::filesystem::is_directory(status) || !file.is_open() || file.get(first).bad())
        return std::string(STANDARD_FILE_NAME) + " in the working directory " + directory + " cannot be read";
    return std::nullopt;
}

// The process line as the window shows it at the end of this command's one
// call of StartAdj: the title of the mode (none for another mode in a fresh
// module), then the outcome, which a window closed before its run never
// gets.
std::string finalProcessLine(int32_t mode, bool english, ResultCode result)
{
    std::string line = compensationTitle(mode, english).value_or("");
    if (result != RESULT_NOT_RUN)
        line += outcomeText(result, english);
    return line;
}

struct Outcome {
    ResultCode result;
    double seconds;
};

// Loads the module of this command's build tree or installation, as the
// line's host does, and calls StartAdj once; nothing, with the reason on
// standard error, when it cannot be loaded.
std::optional<Outcome> callStartAdj(const CommandLayout& layout, const AdjustmentParams& params, int32_t mode,
                                    bool english)
{
    const std::string& here = layout.moduleDirectory;
    const std::string modulePath = NativeLibrary::join(here, MODULE_FILE_NAME);
    LibraryLoader::Handle module = LibraryLoader::openFrom(here, MODULE_FILE_NAME);
    if (!module) {
        std::fprintf(stderr, "pixadj run: cannot load the module %s: %s\n", modulePath.c_str(),
                     NativeLibrary::lastError().c_str());
        return std::nullopt;
    }
    auto startAdj = reinterpret_cast<StartAdjFunction>(LibraryLoader::symbol(module, "StartAdj"));
    if (!startAdj) {
        std::fprintf(stderr, "pixadj run: %s exports no StartAdj\n", modulePath.c_str());
        LibraryLoader::close(module);
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const ResultCode result = startAdj(&params, mode, english ? 1 : 0, nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    LibraryLoader::close(module);
    return Outcome{result, took.count()};
}

int runAdjustment(const RunOptions& options)
{
    // With --json the outcome object is all that standard output carries.
    std::FILE* info = options.json ? stderr : stdout;
    std::optional<AdjustmentParams> params = loadSettings(options.settingsPath, info);
    if (!params)
        return EXIT_USAGE;

    std::optional<CommandLayout> layout = CommandLayout::find("pixadj run");
    if (!layout)
        return EXIT_USAGE;
    std::optional<std::string> driverDirectory = resolveDriver(options.driver, info);
    if (!driverDirectory)
        return EXIT_USAGE;
    Environment::set("PIXADJ_DRIVER_DIR", *driverDirectory);
    if (options.ui)
        Environment::set("PIXADJ_UI", *options.ui);
    // The module reads the report directory and the journal from the
    // environment, as any host's module does.
    if (options.reportDirectory)
        Environment::set("PIXADJ_REPORT_DIR", *options.reportDirectory);
    if (options.journal)
        Environment::set("PIXADJ_JOURNAL", *options.journal);
    if (options.plantJournal) {
        if (const std::optional<std::string> refusal = plantConnectionRefusal(*options.plantJournal)) {
            std::fprintf(stderr, "pixadj run: --plant-journal: %s\n", refusal->c_str());
            return EXIT_USAGE;
        }
        Environment::set("PIXADJ_PLANT_JOURNAL", *options.plantJournal);
    }
    std::fflush(info);
    // The module would refuse to run with it: say so before loading it.
    if (const std::optional<std::string> problem = EnvironmentSettings::problem()) {
        std::fprintf(stderr, "pixadj run: %s\n", problem->c_str());
        return EXIT_USAGE;
    }
    if (runsACompensation(options.mode, params->stepMask)) {
        if (std::optional<std::string> problem = standardFileProblem(layout->examplesDirectory)) {
            std::fprintf(stderr, "pixadj run: %s\n", problem->c_str());
            return EXIT_USAGE;
        }
    }

    const bool english = options.lang == "en";
    std::optional<Outcome> outcome;
    if (options.json) {
        const StandardOutputDiversion toStandardError;
        outcome = callStartAdj(*layout, *params, options.mode, english);
    } else {
        outcome = callStartAdj(*layout, *params, options.mode, english);
    }
    if (!outcome)
        return EXIT_USAGE;

    const ResultCode result = outcome->result;
    const std::optional<std::string> message = outcomeMessage(result);
    if (options.json) {
        printJson({{"result", result},
                   {"message", message ? nlohmann::ordered_json(*message) : nullptr},
                   {"processLine", finalProcessLine(options.mode, english, result)},
                   {"durationSeconds", std::round(outcome->seconds * 1000.0) / 1000.0},
                   {"driver", {{"choice", options.driver}, {"directory", *driverDirectory}}}});
    } else {
        std::printf("Result: %d %s\n", result, message ? message->c_str() : "(not in the message table)");
    }
    return result == RESULT_OK ? EXIT_DONE : EXIT_FAILED;
}

} // namespace

CommandAction addRunCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = pixadj.add_subcommand("run", "run an adjustment through the module (StartAdj)");
    // As the line's scripts give them: the last of a repeated option counts.
    command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    addRunOptions(*command, *options);
    command->footer("Adjusts the connected camera once through the module " + MODULE_FILE_NAME +
                    " (beside this command in a build tree, in the library directory when installed), as the "
                    "line's host does: builds the settings record, calls StartAdj, and prints the result code and "
                    "its message. A run that compensates needs STD.DAT, the area standard file, in the working "
                    "directory: without a readable one the command stops before it loads the module. The module's "
                    "PIXADJ_* environment settings are checked before it is loaded too (the README's Environment "
                    "settings, " +
                    README_WHERE +
                    ").\n\n"
                    "Exit status: 0 result 1 (no error), 1 any other result (0: the window was closed before its run "
                    "started), 2 a usage or settings error, a malformed PIXADJ_* setting, no readable STD.DAT in the "
                    "working directory for a run that compensates, or a module that cannot be loaded (nothing "
                    "ran).");
    return [options] { return runAdjustment(*options); };
}

} // namespace pixadj::tool
