#include "ViewPlant.h"

#include <optional>

#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/postgres/PlantRoles.h"
#include "journal/postgres/PlantSchema.h"
#include "plantview/ViewDay.h"

namespace pixadj::test {

ViewPlant::ViewPlant()
{
    if (!cluster_.available())
        return;
    try {
        // The tables and the reader role as plant-init makes them.
        PgConnection made(administrator());
        PlantSchema::migrate(made);
        PlantRoles::grant(made, READER, PlantRoles::Rights::Read);
        // The months of the tests' runs, made after the reader's rights.
        (void)made.execute("SELECT plant_month_partitions('2024-01-01', '2024-12-01')");
    } catch (const JournalError& failure) {
        reason_ = std::string("the plant's journal: ") + failure.what();
    }
}

PlantConnection ViewPlant::plantAs(const std::string& role) const
{
    std::string refusal;
    const std::optional<PlantConnection> plant = PlantConnection::from(cluster_.connection(role), refusal);
    if (!plant)
        throw JournalError("the plant's connection string: " + refusal);
    return *plant;
}

void ViewPlant::add(const Run& run)
{
    JournalEntry entry;
    entry.runId = "run" + std::to_string(++runs_);
    entry.startedAtMs = run.atMs;
    entry.station = run.station;
    entry.maker = "OVXIM";
    entry.model = run.model;
    entry.serial = run.serial;
    entry.adjustKind = 1;
    entry.result = run.result;
    entry.message = run.message;
    entry.found = run.found > 0 || run.pixels.empty() ? run.found : static_cast<uint32_t>(run.pixels.size());
    entry.newCount = entry.found;
    entry.durationMs = 8000;
    for (const Pixel& pixel : run.pixels)
        entry.defects.push_back({1, pixel.x, pixel.y, 400, 1200, 0, false});
    PlantJournal plant(administrator());
    if (!plant.append(entry))
        throw JournalError("the plant holds run " + entry.runId + " already");
}

int64_t ViewPlant::at(const std::string& day, int hour, int minute)
{
    return int64_t{view::ViewDay::parse(day)->days()} * 86'400'000 + (int64_t{hour} * 60 + minute) * 60'000;
}

} // namespace pixadj::test
