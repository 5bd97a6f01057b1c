#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
#include "report/JsonText.h"
#include "report/PngEncoder.h"
#include "report/view/CsvField.h"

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
    if (!writeFileBytes(path, png, error)) {
        std::fprintf(stderr, "pixadj history: %s: cannot be written (%s)\n", path.c_str(), error.c_str());
        return false;
    }
    const std::string grouping = HistoryPlot::grouping(stats);
    if (!grouping.empty())
        std::fprintf(stderr, "pixadj history: %s: %s\n", path.c_str(), grouping.c_str());
    return true;
}

void printOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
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
    // The runs are printed as they are read, one at a time; statistics take
    // the memory of their days.
    const bool wantStats = options.stats || options.plot;
    const bool listRuns = !options.stats && (options.json || options.csv || !options.plot);
    HistoryStats stats;
    HistoryOutput list(options.json  ? HistoryOutput::Form::Json
                       : options.csv ? HistoryOutput::Form::Csv
                                     : HistoryOutput::Form::Table,
                       printOut);
    const auto visit = [&](const JournalEntry& run) {
        if (wantStats)
            stats.add(run);
        if (listRuns)
            list.add(run);
    };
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
            plant.each(filter, visit);
        } else {
            StationHistory(options.journal).each(filter, visit);
        }
    } catch (const JournalError& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "pixadj history: %s\n", failure.what());
        return EXIT_FAILED;
    }
    if (listRuns)
        list.finish();
    if (options.plot && !writePlot(stats, *options.plot))
        return EXIT_FAILED;
    if (options.stats)
        printOut(options.json ? JsonText::dump(HistoryOutput::statsJson(stats), 2) + "\n"
                              : HistoryOutput::statsText(stats));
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
                    "Times are UTC: 2024-01-31 (its midnight) or 2024-01-31T08:15:00Z. The runs are printed as "
                    "they are read, so that a journal of any length takes the memory of one run; a journal that "
                    "fails part way ends the list where it failed.\n\n"
                    "The table shows control characters and bytes that are not UTF-8 of the journal's texts as "
                    "\\xHH; --json carries such bytes as \\xHH in its texts. The CSV is safe to open in a "
                    "spreadsheet: its numbers are written as they are (-12.5 stays a number); " +
                    std::string(CsvField::HELP) +
                    ".\n\n"
                    "--plot draws a bar for each day that has runs; more such days than the " +
                    std::to_string(HistoryPlot::MOST_BARS) +
                    " bars of a panel are drawn as weeks (or as many weeks a bar as it takes), which the picture "
                    "and a line on standard error say. FILE.png " +
                    WRITTEN_WHOLE +
                    ".\n\n"
                    "Exit status: 0 printed, 1 no readable journal, FILE.png or standard output not written, "
                    "2 usage.");
    return [options] { return showHistory(*options); };
}

} // namespace pixadj::tool
