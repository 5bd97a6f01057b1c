#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "CommandLayout.h"
#include "Commands.h"
#include "DriverChoice.h"
#include "StationSettings.h"
#include "pixadj/StartAdj.h"
#include "platform/Environment.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "ui/ResultMessages.h"
#include "ui/SystemViews.h"

namespace pixadj::tool {

namespace {

constexpr int EXIT_USAGE = 2;

const std::string MODULE_FILE = CommandLayout::moduleFile();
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

void printUsage(std::FILE* out)
{
    const std::string kinds = viewKinds("|", "|");
    std::fprintf(out,
                 "usage: pixadj run [--settings FILE] [--mode N] [--lang en|ja] [--ui %s]\n"
                 "                  [--driver sim|usb|DIR] [--report DIR]\n"
                 "\n"
                 "Adjusts the connected camera once through the module %s (beside this\n"
                 "command in a build tree, in the library directory when installed), as the\n"
                 "line's host does: builds the settings record, calls StartAdj, and prints the\n"
                 "result code and its message.\n"
                 "\n"
                 "  --settings FILE  station settings (TOML; examples/station.toml explains every key).\n"
                 "                   Default: ./station.toml when it exists, else the built-in values,\n"
                 "                   which are those of examples/station.toml.\n"
                 "  --mode N         0 compensation 1, black points (default); 1 compensation 2, white\n"
                 "                   points; any other value: the settings' adjustKind and stepMask decide.\n"
                 "  --lang en|ja     English (default) or Japanese texts.\n"
                 "  --ui %s\n"
                 "                   the progress window (default: PIXADJ_UI, else auto:\n"
                 "                   %s).\n"
                 "  --driver sim|usb|DIR\n"
                 "                   the driver library: the simulated camera (default,\n"
                 "                   drivers/sim), a real camera over USB (drivers/usb), or a\n"
                 "                   directory holding %s / %s; drivers/ is beside\n"
                 "                   the command in a build tree, <libdir>/pixadj/drivers when\n"
                 "                   installed.\n"
                 "  --report DIR     leave the run's report in DIR (made when missing): the JSON\n"
                 "                   report and its defect map, for pixadj report, map and export\n"
                 "                   (default: PIXADJ_REPORT_DIR; no report when neither is set).\n"
                 "\n"
                 "Exit status: 0 result 1 (no error), 1 any other result, 2 a usage or settings\n"
                 "error or a module that cannot be loaded (nothing ran).\n",
                 kinds.c_str(), MODULE_FILE.c_str(), kinds.c_str(), SystemViews::automaticChoice(),
                 PRIMARY_DRIVER_FILE.c_str(), DEVICE_INTERFACE_DRIVER_FILE.c_str());
}

struct RunOptions {
    std::optional<std::string> settingsPath;
    int32_t mode = 0;
    bool english = true;
    std::optional<std::string> ui;
    std::string driver = "sim";
    std::optional<std::string> reportDirectory;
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

// Reads the options; false (with the reason on standard error) for a usage
// error. help is set for --help.
bool parseOptions(int argc, char** argv, RunOptions& options, bool& help)
{
    static const std::string known[] = {"--settings", "--mode", "--lang", "--ui", "--driver", "--report"};
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            help = true;
            return true;
        }
        std::string value;
        std::string::size_type equals = option.find('=');
        bool inlineValue = option.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = option.substr(equals + 1);
            option.erase(equals);
        }
        if (std::find(std::begin(known), std::end(known), option) == std::end(known)) {
            std::fprintf(stderr, "pixadj run: unknown %s '%s'\n", option.rfind('-', 0) == 0 ? "option" : "argument",
                         option.c_str());
            return false;
        }
        if (!inlineValue) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "pixadj run: %s needs a value\n", option.c_str());
                return false;
            }
            value = argv[++i];
        }

        if (option == "--settings") {
            options.settingsPath = value;
        } else if (option == "--mode") {
            std::optional<int32_t> mode = parseMode(value);
            if (!mode) {
                std::fprintf(stderr, "pixadj run: --mode takes a 32-bit integer, not '%s'\n", value.c_str());
                return false;
            }
            options.mode = *mode;
        } else if (option == "--lang") {
            if (value != "en" && value != "ja") {
                std::fprintf(stderr, "pixadj run: --lang takes en or ja, not '%s'\n", value.c_str());
                return false;
            }
            options.english = value == "en";
        } else if (option == "--ui") {
            if (!SystemViews::knows(value)) {
                std::fprintf(stderr, "pixadj run: --ui takes %s, not '%s'\n", viewKinds(", ", " or ").c_str(),
                             value.c_str());
                return false;
            }
            options.ui = value;
        } else if (option == "--report") {
            if (value.empty()) {
                std::fprintf(stderr, "pixadj run: --report takes a directory\n");
                return false;
            }
            options.reportDirectory = value;
        } else if (value.empty()) {
            std::fprintf(stderr, "pixadj run: --driver takes sim, usb or a directory\n");
            return false;
        } else {
            options.driver = value;
        }
    }
    return true;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

// Resolves --driver into an absolute directory and says which driver the
// run binds, so that a simulated run is never taken for a real camera.
std::optional<std::string> resolveDriver(const std::string& driver)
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
    std::printf("Driver: %s%s%s\n", kind, directory.c_str(),
                present ? "" : " (no driver library there: the run cannot bind one)");
    return directory;
}

std::optional<AdjustmentParams> loadSettings(const std::optional<std::string>& path)
{
    std::string error;
    std::optional<AdjustmentParams> params;
    if (path) {
        params = StationSettings::load(*path, error);
        if (params)
            std::printf("Settings: %s\n", path->c_str());
    } else if (fileExists("station.toml")) {
        params = StationSettings::load("station.toml", error);
        if (params)
            std::printf("Settings: ./station.toml\n");
    } else {
        params = StationSettings::defaults();
        std::printf("Settings: built-in (no ./station.toml)\n");
    }
    if (!params)
        std::fprintf(stderr, "pixadj run: %s\n", error.c_str());
    return params;
}

} // namespace

int runCommand(int argc, char** argv)
{
    RunOptions options;
    bool help = false;
    if (!parseOptions(argc, argv, options, help)) {
        printUsage(stderr);
        return EXIT_USAGE;
    }
    if (help) {
        printUsage(stdout);
        return 0;
    }

    std::optional<AdjustmentParams> params = loadSettings(options.settingsPath);
    if (!params)
        return EXIT_USAGE;

    std::optional<CommandLayout> layout = CommandLayout::find("pixadj run");
    if (!layout)
        return EXIT_USAGE;
    std::optional<std::string> driverDirectory = resolveDriver(options.driver);
    if (!driverDirectory)
        return EXIT_USAGE;
    Environment::set("PIXADJ_DRIVER_DIR", *driverDirectory);
    if (options.ui)
        Environment::set("PIXADJ_UI", *options.ui);
    // The module reads the report directory from the environment, as any
    // host's module does.
    if (options.reportDirectory)
        Environment::set("PIXADJ_REPORT_DIR", *options.reportDirectory);
    std::fflush(stdout);

    // The module of this command's build tree or installation, as the
    // line's host loads it.
    const std::string& here = layout->moduleDirectory;
    const std::string modulePath = NativeLibrary::join(here, MODULE_FILE);
    LibraryLoader::Handle module = LibraryLoader::openFrom(here, MODULE_FILE);
    if (!module) {
        std::fprintf(stderr, "pixadj run: cannot load the module %s: %s\n", modulePath.c_str(),
                     NativeLibrary::lastError().c_str());
        return EXIT_USAGE;
    }
    auto startAdj = reinterpret_cast<StartAdjFunction>(LibraryLoader::symbol(module, "StartAdj"));
    if (!startAdj) {
        std::fprintf(stderr, "pixadj run: %s exports no StartAdj\n", modulePath.c_str());
        LibraryLoader::close(module);
        return EXIT_USAGE;
    }

    ResultCode result = startAdj(&*params, options.mode, options.english ? 1 : 0, nullptr);
    LibraryLoader::close(module);

    if (std::optional<std::string_view> message = findResultMessage(result))
        std::printf("Result: %d %.*s\n", result, static_cast<int>(message->size()), message->data());
    else
        std::printf("Result: %d (not in the message table)\n", result);
    return result == 1 ? 0 : 1;
}

} // namespace pixadj::tool
