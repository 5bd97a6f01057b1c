// pixadj sim: looks into the simulated camera's state file, which holds
// camera memory areas 3 and 5 as the last flash update left them.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Commands.h"
#include "FileBytes.h"
#include "defect/DefectTableCodec.h"
#include "ovx/ptp.h"
#include "platform/BinaryStandardOutput.h"
#include "sim/CameraMemory.h"
#include "sim/Scenario.h"
#include "sim/StateFile.h"

namespace pixadj::tool {

namespace {

struct Options {
    std::string command;
    std::string statePath;
    std::string scenarioPath;
    std::string outPath;
    std::optional<uint32_t> area;
    std::optional<uint32_t> address;
    std::optional<uint32_t> length;
};

bool parseNumber(const char* text, uint32_t& out)
{
    if (!*text || *text == '-' || *text == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// The number an option gives: decimal or 0x hexadecimal, 32 bits.
CLI::Option* addNumberOption(CLI::App& command, const std::string& name, std::optional<uint32_t>& value,
                             const std::string& description)
{
    return command
        .add_option_function<std::string>(
            name,
            [&value, name](const std::string& text) {
                uint32_t parsed = 0;
                if (!parseNumber(text.c_str(), parsed))
                    throw CLI::ValidationError(name, "'" + text + "': give one number");
                value = parsed;
            },
            description)
        ->type_name("N");
}

// What the command line leaves to the environment and to the area's size;
// prints the problem and returns false on a usage error.
bool completeOptions(Options& options)
{
    const auto fail = [&options](const std::string& what) {
        std::fprintf(stderr, "pixadj sim %s: %s\n'pixadj sim %s --help' tells more.\n", options.command.c_str(),
                     what.c_str(), options.command.c_str());
        return false;
    };
    if (options.statePath.empty()) {
        const char* fromEnvironment = std::getenv("PIXADJ_SIM_STATE");
        if (!fromEnvironment || !*fromEnvironment)
            return fail("no state file: give --state FILE or set PIXADJ_SIM_STATE");
        options.statePath = fromEnvironment;
    }
    if (options.command == "show") {
        const char* scenario = std::getenv("PIXADJ_SIM_SCENARIO");
        if (options.scenarioPath.empty() && scenario)
            options.scenarioPath = scenario;
        return true;
    }
    if (!options.area || !ovxsim::CameraMemory::isArea(*options.area))
        return fail("--area 3 or --area 5");
    const uint32_t address = options.address.value_or(0);
    if (address > ovxsim::CameraMemory::AREA_SIZE)
        return fail("--address beyond the area's " + std::to_string(ovxsim::CameraMemory::AREA_SIZE) + " bytes");
    if (!options.length)
        options.length = ovxsim::CameraMemory::AREA_SIZE - address;
    if (!ovxsim::CameraMemory::fits(address, *options.length))
        return fail("--address and --length reach past the area's " + std::to_string(ovxsim::CameraMemory::AREA_SIZE) +
                    " bytes");
    return true;
}

void showTable(const ovxsim::CameraMemory& memory)
{
    const std::vector<uint8_t>& table = memory.area(AREA_DEFECT_TABLE);
    const DefectTableCodec::Header header = DefectTableCodec::decodeHeader(table.data());
    std::printf("\ndefect table (area 3, address 0):\n");
    std::printf("section  offset  words\n");
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k)
        std::printf("%7u  %6u  %5u\n", k, header.offset[k], header.words[k]);
    const bool marked = table[16] == DefectTableCodec::MARKER_BYTE && table[17] == DefectTableCodec::MARKER_BYTE;
    std::printf("marker   %02X %02X%s\n", table[16], table[17], marked ? "" : " (not \"00\": no table written)");
    if (!marked)
        return;
    const uint32_t extent = DefectTableCodec::extentBytes(header);
    std::printf("extent   %u bytes (the entries: pixadj sim dump --area 3 --out FILE, then pixadj table FILE)\n",
                extent);
    // The table goes to area 5 as well; the two copies should agree.
    const std::vector<uint8_t>& config = memory.area(AREA_RAM_CONFIG);
    if (!ovxsim::CameraMemory::fits(RAM_CONFIG_DEFECT_TABLE_ADDRESS, extent)) {
        std::printf("copy in area 5 (address %u): not compared, the extent reaches past the area\n",
                    RAM_CONFIG_DEFECT_TABLE_ADDRESS);
        return;
    }
    const bool same = std::memcmp(table.data(), config.data() + RAM_CONFIG_DEFECT_TABLE_ADDRESS, extent) == 0;
    std::printf("copy in area 5 (address %u): %s\n", RAM_CONFIG_DEFECT_TABLE_ADDRESS, same ? "the same" : "differs");
}

void showScenario(const ovxsim::Scenario& scenario)
{
    std::printf("devices: %zu\n", scenario.devices.size());
    for (size_t i = 0; i < scenario.devices.size(); ++i) {
        const ovxsim::DeviceSpec& device = scenario.devices[i];
        std::printf("%7zu  %s  %s%s\n", i + 1, device.maker.c_str(), device.model.c_str(),
                    device.failInfo ? "  (its information cannot be read)" : "");
    }
    std::printf("body flag written when the driver opens: 0x%02X\n", scenario.bodyFlag);
}

int show(const Options& options, const ovxsim::CameraMemory& memory)
{
    std::optional<ovxsim::Scenario> scenario;
    if (!options.scenarioPath.empty()) {
        std::string error;
        scenario = ovxsim::Scenario::fromFile(options.scenarioPath, error);
        if (!scenario) {
            std::fprintf(stderr, "pixadj sim: scenario %s: %s\n", options.scenarioPath.c_str(), error.c_str());
            return 1;
        }
    }
    std::printf("state file: %s\n", options.statePath.c_str());
    for (uint8_t area : ovxsim::CameraMemory::AREAS)
        std::printf("area %u: %zu bytes\n", area, memory.area(area).size());
    const uint8_t flag = memory.area(AREA_RAM_CONFIG)[RAM_CONFIG_BODY_FLAG_ADDRESS];
    std::printf("body flag (area 5, address %u): 0x%02X, %s\n", RAM_CONFIG_BODY_FLAG_ADDRESS, flag,
                flag & 0x80 ? "bit 7 set: the body may not be adjusted" : "the body may be adjusted");
    showTable(memory);
    if (scenario) {
        std::printf("\nscenario: %s\n", options.scenarioPath.c_str());
        showScenario(*scenario);
    }
    return 0;
}

int dump(const Options& options, const ovxsim::CameraMemory& memory)
{
    const uint32_t address = options.address.value_or(0);
    const char* bytes = reinterpret_cast<const char*>(memory.area(*options.area).data() + address);
    if (options.outPath.empty()) {
        if (!useBinaryStandardOutput() || std::fwrite(bytes, 1, *options.length, stdout) != *options.length ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "pixadj sim: cannot write standard output\n");
            return 1;
        }
        return 0;
    }
    if (!writeFileBytes(options.outPath, std::string_view(bytes, *options.length))) {
        std::fprintf(stderr, "pixadj sim: cannot write %s\n", options.outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

CommandAction addSimCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<Options>();
    CLI::App* sim = pixadj.add_subcommand("sim", "inspect the simulated camera's state file");
    sim->require_subcommand(1);
    // Each option at most once.
    sim->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    sim->footer("Looks into the simulated camera's state file, which holds camera memory areas 3 and 5 as "
                "the last flash update left them.\n\n"
                "The state file defaults to PIXADJ_SIM_STATE. Exit status: 0 done, 1 the state file or the scenario "
                "cannot be read, or the output written, 2 usage.");
    const std::string stateHelp = "the simulated camera's state file (default: PIXADJ_SIM_STATE)";

    CLI::App* showCommand = sim->add_subcommand("show", "print what the state file holds");
    showCommand->footer("Prints the sizes of memory areas 3 and 5, the body flag (area 5, address 445) and the header "
                        "of the defect table in area 3, with its copy in area 5; with a scenario file, also the "
                        "devices it attaches and the body flag it sets when the driver opens.");
    showCommand->add_option("--state", options->statePath, stateHelp)->type_name("FILE");
    showCommand
        ->add_option("--scenario", options->scenarioPath,
                     "a scenario file (default: PIXADJ_SIM_SCENARIO, none when "
                     "unset)")
        ->type_name("FILE");

    CLI::App* dumpCommand = sim->add_subcommand("dump", "write bytes of a memory area");
    dumpCommand->footer("Writes --length bytes of area --area from --address on to standard output, or to FILE with "
                        "--out. Numbers may be decimal or 0x hexadecimal.");
    addNumberOption(*dumpCommand, "--area", options->area, "the memory area, 3 or 5");
    addNumberOption(*dumpCommand, "--address", options->address, "the first byte (default 0)");
    addNumberOption(*dumpCommand, "--length", options->length, "how many bytes (default: to the end of the area)");
    dumpCommand->add_option("--state", options->statePath, stateHelp)->type_name("FILE");
    dumpCommand->add_option("--out", options->outPath, "the file to write instead of standard output")
        ->type_name("FILE");

    return [options, showCommand] {
        options->command = showCommand->parsed() ? "show" : "dump";
        if (!completeOptions(*options))
            return EXIT_USAGE;
        std::string error;
        const std::optional<ovxsim::CameraMemory> memory = ovxsim::StateFile::read(options->statePath, error);
        if (!memory) {
            std::fprintf(stderr, "pixadj sim: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        return options->command == "show" ? show(*options, *memory) : dump(*options, *memory);
    };
}

} // namespace pixadj::tool
