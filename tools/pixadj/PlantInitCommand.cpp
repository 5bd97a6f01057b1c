#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "PlantConnectionCheck.h"
#include "journal/JournalSchema.h"
#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PlantRoles.h"
#include "journal/postgres/PlantSchema.h"

namespace pixadj::tool {

namespace {

// A migration of a large plant may take long: its bound is a generous one.
constexpr uint32_t MIGRATION_TIMEOUT_MS = 3'600'000;
// The months made ahead each time it runs: a run of a month not made yet
// still has a home (the default partition), but a window over it reads
// that partition whole.
constexpr int MONTHS_AHEAD = 24;

struct PlantInitOptions {
    std::string plant;
    std::optional<std::string> syncRole;
    std::optional<std::string> readerRole;
};

CLI::Validator aRoleName()
{
    return CLI::Validator(
        [](std::string& name) {
            return PlantRoles::acceptable(name) ? std::string()
                                                : "takes a role name of lower-case letters, digits and '_'";
        },
        "");
}

int initialisePlant(const PlantInitOptions& options)
{
    std::string refusal;
    std::optional<PlantConnection> plant = PlantConnection::from(options.plant, refusal);
    if (!plant) {
        std::fprintf(stderr, "pixadj plant-init: %s\n", refusal.c_str());
        return EXIT_USAGE;
    }
    if (!plantSystemReady("plant-init"))
        return EXIT_USAGE;
    plant->statementTimeoutMs = MIGRATION_TIMEOUT_MS;
    plant->lockTimeoutMs = MIGRATION_TIMEOUT_MS;
    plant->applicationName = "pixadj plant-init";
    try {
        PgConnection connection(*plant);
        const int before = PlantSchema::version(connection);
        PlantSchema::migrate(connection);
        const int now = JournalSchema::currentVersion();
        if (before == now)
            std::printf("the plant's journal is at version %d\n", now);
        else if (before == 0)
            std::printf("the plant's journal is made, at version %d\n", now);
        else
            std::printf("the plant's journal is brought from version %d to %d\n", before, now);
        const std::string last = PlantSchema::makeMonths(connection, MONTHS_AHEAD);
        std::printf("the plant's journal has its months up to %s: run pixadj plant-init again before then\n",
                    last.c_str());
        if (options.syncRole) {
            PlantRoles::grant(connection, *options.syncRole, PlantRoles::Rights::InsertAndRead);
            std::printf("role %s may add runs to the journal and read it\n", options.syncRole->c_str());
        }
        if (options.readerRole) {
            PlantRoles::grant(connection, *options.readerRole, PlantRoles::Rights::Read);
            std::printf("role %s may read the journal\n", options.readerRole->c_str());
        }
    } catch (const JournalError& failure) {
        std::fprintf(stderr, "pixadj plant-init: %s\n", failure.what());
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

} // namespace

CommandAction addPlantInitCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<PlantInitOptions>();
    CLI::App* command = pixadj.add_subcommand("plant-init", "make the plant's journal, or bring it up to date");
    command
        ->add_option("CONNINFO", options->plant,
                     "the plant's PostgreSQL database, a libpq connection string without a password (it goes in "
                     "libpq's password file), for a role that may change its tables")
        ->required();
    command
        ->add_option("--sync-role", options->syncRole,
                     "make the role NAME (when missing) that may add runs and read them, for pixadj plant-sync")
        ->type_name("NAME")
        ->check(aRoleName());
    command
        ->add_option("--reader-role", options->readerRole,
                     "make the role NAME (when missing) that may only read the journal, for pixadj history --plant")
        ->type_name("NAME")
        ->check(aRoleName());
    command->footer("The journal's tables are made, or migrated to this pixadj's version, under the lock every "
                    "pixadj takes for it, while stations keep sending. Neither role needs any right to change the "
                    "tables; their passwords are the plant administrator's to set (ALTER ROLE ... PASSWORD). The "
                    "runs and defects are kept by month: each time it runs it makes the months of the next two "
                    "years, and moves into its month any run that arrived before its month was made.\n\n"
                    "Exit status: 0 done, 1 the plant refused or could not be reached, 2 usage.");
    return [options] { return initialisePlant(*options); };
}

} // namespace pixadj::tool
