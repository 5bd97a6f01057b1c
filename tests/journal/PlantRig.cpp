#include "PlantRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <sched.h>

#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/postgres/PlantSchema.h"
#include "journal/view/StationHistory.h"
#include "journal/view/StationOutbox.h"

namespace pixadj::test {

RunRecord stationRun(uint8_t station, int n, int defects)
{
    RunRecord record;
    record.ran = true;
    record.startedAtMs = 1'704'067'200'000 + int64_t{n} * 1000 + station;
    record.params.machineNumber = station;
    record.device = {"/drivers/libOvxPTPDi.so", false, true, "OVXIM", "T740", "SIM" + std::to_string(n % 7)};
    record.result = n % 5 == 0 ? 17002 : RESULT_OK;
    record.resultMessage = record.result == RESULT_OK ? "No Error" : "failed";
    record.steps.push_back({"compensation 1", record.startedAtMs, 1500.25 + n, record.result});
    RecordedCompensation& compensation = record.compensations.emplace_back();
    compensation.kind = 1;
    const int count = defects >= 0 ? defects : n % 9;
    for (int i = 0; i < count; ++i)
        compensation.defects.push_back({static_cast<uint32_t>(100 + i % 3000),
                                        static_cast<uint32_t>(station * 10 + i / 3000), 300, 1200, 0, 0, i % 2 == 0});
    return record;
}

std::map<std::string, JournalEntry> byRunId(const std::vector<JournalEntry>& runs)
{
    std::map<std::string, JournalEntry> map;
    for (const JournalEntry& run : runs)
        EXPECT_TRUE(map.emplace(run.runId, run).second) << "run " << run.runId << " twice";
    return map;
}

PlantConnection plantOf(const PostgresCluster& cluster, const std::string& role)
{
    std::string refusal;
    const std::optional<PlantConnection> plant = PlantConnection::from(cluster.connection(role), refusal);
    EXPECT_TRUE(plant) << refusal;
    return plant.value_or(PlantConnection{});
}

std::vector<JournalEntry> plantRuns(const PostgresCluster& cluster)
{
    std::vector<JournalEntry> runs;
    PlantJournal plant(plantOf(cluster));
    plant.each({}, [&](const JournalEntry& run) { runs.push_back(run); });
    return runs;
}

std::vector<JournalEntry> stationRuns(const std::string& journal)
{
    return StationHistory(journal).runs({});
}

int64_t waitingIn(const std::string& journal)
{
    return StationOutbox(journal).count();
}

bool eventually(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        sched_yield();
    }
    return true;
}

std::string monthFromNow(int months, char separator)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const int month = utc.tm_year * 12 + utc.tm_mon + months;
    char text[16];
    std::snprintf(text, sizeof text, "%04d%c%02d", 1900 + month / 12, separator, month % 12 + 1);
    return text;
}

void initialisePlant(const PostgresCluster& cluster)
{
    PgConnection connection(plantOf(cluster));
    PlantSchema::migrate(connection);
}

} // namespace pixadj::test
