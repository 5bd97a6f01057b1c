#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PostgresCluster.h"
#include "camera/RunRecord.h"
#include "journal/JournalEntry.h"
#include "journal/postgres/PlantConnection.h"

namespace pixadj::test {

// A station's nth run as its record holds it after the outcome: its serial,
// result and defects (defects of them, n % 9 unless given) follow from n.
RunRecord stationRun(uint8_t station, int n, int defects = -1);

// Runs by their run ids; a test failure for a run id twice.
std::map<std::string, JournalEntry> byRunId(const std::vector<JournalEntry>& runs);

// The cluster's database as a plant journal, for a role.
PlantConnection plantOf(const PostgresCluster& cluster, const std::string& role = "pixadj");

// What a plant and a station journal hold, and the runs in its outbox.
std::vector<JournalEntry> plantRuns(const PostgresCluster& cluster);
std::vector<JournalEntry> stationRuns(const std::string& journal);
int64_t waitingIn(const std::string& journal);

// Whether the condition, which other processes make true, holds before a
// generous bound of real time (a minute), which only keeps a failure from
// hanging the suite.
bool eventually(const std::function<bool()>& condition);

// A month from now (UTC), "2029-01", or with another separator "2029_01"
// as the plant's partitions are named.
std::string monthFromNow(int months, char separator = '-');

// Makes (or migrates) the plant's journal as plant-init does.
void initialisePlant(const PostgresCluster& cluster);

} // namespace pixadj::test
