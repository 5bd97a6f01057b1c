#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "PlantConnectionCheck.h"
#include "journal/JournalSettings.h"
#include "journal/view/PlantSync.h"
#include "platform/StopRequest.h"

namespace pixadj::tool {

namespace {

struct PlantSyncOptions {
    std::string journal;
    std::string plant;
    bool watch = false;
    double interval = 2.0;
    double maxBackoff = 60.0;
    double connectTimeout = 5.0;
    double statementTimeout = 10.0;
};

uint32_t milliseconds(double seconds)
{
    return static_cast<uint32_t>(std::lround(seconds * 1000.0));
}

int syncToThePlant(const PlantSyncOptions& options)
{
    if (options.journal.empty() || options.plant.empty()) {
        std::fprintf(stderr,
                     "pixadj plant-sync: give the station's journal (--journal FILE or %s) and the plant's "
                     "(--plant-journal CONNINFO or %s)\n",
                     JournalSettings::VARIABLE, JournalSettings::PLANT_VARIABLE);
        return EXIT_USAGE;
    }
    std::string refusal;
    std::optional<PlantConnection> plant = PlantConnection::from(options.plant, refusal);
    if (!plant) {
        std::fprintf(stderr, "pixadj plant-sync: the plant journal: %s\n", refusal.c_str());
        return EXIT_USAGE;
    }
    if (!plantSystemReady("plant-sync"))
        return EXIT_USAGE;
    plant->connectTimeoutMs = milliseconds(options.connectTimeout);
    plant->statementTimeoutMs = milliseconds(options.statementTimeout);
    plant->lockTimeoutMs = std::min<uint32_t>(plant->lockTimeoutMs, plant->statementTimeoutMs);
    plant->applicationName = "pixadj plant-sync";
    PlantSync sync({options.journal, *plant});

    if (options.watch) {
        sync.watch({milliseconds(options.interval), milliseconds(options.maxBackoff)}, StopRequest::listen(),
                   [](const std::string& line) {
                       std::fprintf(stderr, "pixadj plant-sync: %s\n", line.c_str());
                       std::fflush(stderr);
                   });
        return EXIT_DONE;
    }

    const PlantSync::Pass pass = sync.pass();
    for (const std::string& note : pass.notes)
        std::fprintf(stderr, "pixadj plant-sync: %s\n", note.c_str());
    if (pass.noJournal) {
        std::fprintf(stderr, "pixadj plant-sync: %s: no such journal (yet)\n", options.journal.c_str());
        return EXIT_FAILED;
    }
    std::printf("%s\n", PlantSync::summary(pass).c_str());
    if (pass.problem) {
        std::fprintf(stderr, "pixadj plant-sync: %s; the runs not sent wait in the outbox\n", pass.problem->c_str());
        return EXIT_FAILED;
    }
    return pass.refused ? EXIT_FAILED : EXIT_DONE;
}

} // namespace

CommandAction addPlantSyncCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<PlantSyncOptions>();
    options->journal = JournalSettings::path();
    options->plant = JournalSettings::plant();
    CLI::App* command = pixadj.add_subcommand(
        "plant-sync", "send the runs waiting in a station journal's outbox to the plant's journal");
    command->add_option("--journal", options->journal, "the station's journal (default: PIXADJ_JOURNAL)")
        ->type_name("FILE");
    command
        ->add_option("--plant-journal", options->plant,
                     "the plant's PostgreSQL journal, a libpq connection string without a password, which goes in "
                     "libpq's password file (default: PIXADJ_PLANT_JOURNAL)")
        ->type_name("CONNINFO");
    command->add_flag("--watch", options->watch,
                      "keep sending until stopped (SIGTERM or SIGINT; on Windows Ctrl+C, Ctrl+Break, the console "
                      "closed, a logoff), a pass every --interval seconds, and after a "
                      "pass the plant could not take less and less often, up to every --max-backoff seconds; a "
                      "journal not there yet is waited for");
    command->add_option("--interval", options->interval, "seconds between passes with --watch (default 2)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    command
        ->add_option("--max-backoff", options->maxBackoff,
                     "the longest wait between passes while the plant is out of reach (default 60)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    command->add_option("--connect-timeout", options->connectTimeout, "the bound of a connection made (default 5)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 3600.0));
    command
        ->add_option("--statement-timeout", options->statementTimeout,
                     "the plant's bound of each statement, and of a lock it waits for (default 10)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 3600.0));
    command->footer("Each run goes whole, in one statement, and leaves the outbox once the plant has it; the plant "
                    "keeps a run once however often it comes. A run the plant refuses stays in the outbox, said "
                    "once with its run id, and the runs after it are sent. A plant of a newer schema gets nothing; "
                    "one behind is brought up to date when this role may (pixadj plant-init otherwise).\n\n"
                    "Exit status: 0 every run sent (or stopped, with --watch), 1 runs left in the outbox, 2 usage.");
    return [options] { return syncToThePlant(*options); };
}

} // namespace pixadj::tool
