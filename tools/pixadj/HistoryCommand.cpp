#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "FileBytes.h"
#include "PlantConnectionCheck.h"
#include "journal/JournalError.h"
#include "journal/JournalSettings.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/view/HistoryOutput.h"
#include "journal/view/HistoryPlot.h"
#include "journal/view/HistoryStats.h"
#include "journal/view/HistoryTime.h"
#include "journal/view/StationHistory.h"
#include "report/PngEncoder.h"

namespace pixadj::tool {

namespace {

// The bound of a statement that reads the plant's history.
constexpr uint32_t PLANT_READ_TIMEOUT_MS = 300'000;

struct HistoryOptions {
    std::string journal;
    std::optional<std::string> plant;
    std::optional<std::string> serial;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<uint32_t> station;
    bool failures = false;
    bool csv = false;
    bool json = false;
    bool stats = false;
    std::optional<std::string> plot;
};

CLI::Validator aTime()
{
    return CLI::Validator(
        [](std::string& value) {
            return HistoryTime::parse(value) ? std::string()
                                             : "takes a UTC date or time: 2024-01-31 or 2024-01-31T08:15:00Z";
        },
        "");
}

bool writePlot(const HistoryStats& stats, const std::string& path)
{
    std::string png;
    std::string error;
    if (!PngEncoder::encode(HistoryPlot::draw(stats), png, error)) {
        std::fprintf(stderr, "pixadj history: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (!writeFileBytes(path, png)) {
        std::fprintf(stderr, "pixadj history: %s: cannot be written\n", path.c_str());
        return false;
    }
    return true;
}

int showHistory(const HistoryOptions& options)
{
    if (options.journal.empty() && !options.plant) {
        std::fprintf(stderr, "pixadj history: no journal: give --journal FILE, --plant CONNINFO or set %s\n",
                     JournalSettings::VARIABLE);
        return EXIT_USAGE;
    }
    HistoryFilter filter;
    filter.serial = options.serial;
    if (options.since)
        filter.sinceMs = HistoryTime::parse(*options.since);
    if (options.until)
        filter.untilMs = HistoryTime::parse(*options.until);
    filter.station = options.station;
    filter.failuresOnly = options.failures;
    // Statistics and plain lists need no defect lists.
    filter.withDefects = options.json && !options.stats;
    std::vector<JournalEntry> runs;
    const auto keep = [&](const JournalEntry& run) { runs.push_back(run); };
    try {
        if (options.plant) {
            std::string refusal;
            std::optional<PlantConnection> connection = PlantConnection::from(*options.plant, refusal);
            if (!connection) {
                std::fprintf(stderr, "pixadj history: --plant: %s\n", refusal.c_str());
                return EXIT_USAGE;
            }
            if (!plantSystemReady("history"))
                return EXIT_USAGE;
            // A long history is read row by row for as long as it takes.
            connection->statementTimeoutMs = PLANT_READ_TIMEOUT_MS;
            PlantJournal plant(*connection);
            if (plant.version() == 0) {
                std::fprintf(stderr, "pixadj history: the plant has no journal yet (pixadj plant-init makes it)\n");
                return EXIT_FAILED;
            }
            plant.each(filter, keep);
        } else {
            StationHistory(options.journal).each(filter, keep);
        }
    } catch (const JournalError& failure) {
        std::fprintf(stderr, "pixadj history: %s\n", failure.what());
        return EXIT_FAILED;
    }
    const bool wantStats = options.stats || options.plot;
    const HistoryStats stats = wantStats ? HistoryStats::of(runs) : HistoryStats{};
    if (options.plot && !writePlot(stats, *options.plot))
        return EXIT_FAILED;
    if (options.stats)
        std::fputs(options.json ? (HistoryOutput::statsJson(stats).dump(2) + "\n").c_str()
                                : HistoryOutput::statsText(stats).c_str(),
                   stdout);
    else if (options.json)
        std::fputs((HistoryOutput::json(runs).dump(2) + "\n").c_str(), stdout);
    else if (options.csv)
        std::fputs(HistoryOutput::csv(runs).c_str(), stdout);
    else if (!options.plot)
        std::fputs(HistoryOutput::table(runs).c_str(), stdout);
    return EXIT_DONE;
}

} // namespace

CommandAction addHistoryCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<HistoryOptions>();
    options->journal = JournalSettings::path();
    CLI::App* command = pixadj.add_subcommand("history", "list or count the runs of a station's journal");
    command->add_option("--journal", options->journal, "the station's journal (default: PIXADJ_JOURNAL)")
        ->type_name("FILE");
    command
        ->add_option("--plant", options->plant,
                     "read the plant's PostgreSQL journal instead, every station's runs (a libpq connection "
                     "string without a password, which goes in libpq's password file); a role that may only "
                     "read the journal will do")
        ->type_name("CONNINFO");
    command->add_option("--serial", options->serial, "the runs of one body")->type_name("SERIAL");
    command->add_option("--since", options->since, "runs started at or after TIME (UTC)")
        ->type_name("TIME")
        ->check(aTime());
    command->add_option("--until", options->until, "runs started before TIME (UTC)")->type_name("TIME")->check(aTime());
    command->add_option("--station", options->station, "the runs of one station (its machine number)")
        ->type_name("N")
        ->check(CLI::Range(0, 255));
    command->add_flag("--failures", options->failures, "failed runs only (a result other than 1)");
    auto* csv = command->add_flag("--csv", options->csv, "the runs as CSV");
    command->add_flag("--json", options->json, "the runs, with their defects, or the statistics as JSON")
        ->excludes(csv);
    command
        ->add_flag("--stats", options->stats,
                   "per-day runs, failures and defects, runs by result code, and runs by defects found")
        ->excludes(csv);
    command->add_option("--plot", options->plot, "draw the daily defects per run and failure rate into FILE.png")
        ->type_name("FILE.png");
    command->footer("Reads the journal that runs append to (pixadj run --journal FILE or PIXADJ_JOURNAL): the runs "
                    "the filters take, oldest first, as a table (default), --csv or --json; --stats counts them. "
                    "Times are UTC: 2024-01-31 (its midnight) or 2024-01-31T08:15:00Z.\n\n"
                    "Exit status: 0 printed, 1 no readable journal or FILE.png not written, 2 usage.");
    return [options] { return showHistory(*options); };
}

} // namespace pixadj::tool
