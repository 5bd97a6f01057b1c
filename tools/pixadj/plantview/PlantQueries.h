#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/postgres/PgConnection.h"

namespace pixadj::view {

// Every statement the view sends to the plant, over its tables runs and
// defects, each with bound parameters only. A window is a span of started_at_ms
// [from, until); days are given by their starts, so that a day of the plant's
// time zone keeps its own length across a change of the clocks.
class PlantQueries {
public:
    // The runs of a station with one result on one day of the window, and
    // the bodies a control chart counts among them.
    struct StationDay {
        uint32_t station = 0;
        int32_t day = 0; // 0 the window's first day
        int32_t result = 0;
        int64_t runs = 0;
        int64_t lastMs = 0;
        int64_t bodies = 0;
        int64_t defects = 0;
    };
    // The bodies a station's control chart counts in a span.
    struct StationTotals {
        uint32_t station = 0;
        int64_t bodies = 0;
        int64_t defects = 0;
    };
    // A window's runs by day and the bodies of its baseline, in one statement.
    struct Summary {
        std::vector<StationDay> days;
        std::vector<StationTotals> baseline;
    };
    // The starts of a window's days and of its baseline's (one more than the
    // days each, the last the end of the last day).
    struct DayStarts {
        std::vector<int64_t> window;
        std::vector<int64_t> baseline;
    };
    // A body on the control chart: one run and its defects found.
    struct BodyPoint {
        int64_t atMs = 0;
        int64_t run = 0;
        uint32_t found = 0;
    };
    struct Defect {
        int64_t run = 0;
        uint32_t compensation = 0;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t level = 0;
        uint32_t reference = 0;
        uint32_t flags = 0;
        bool fromCamera = false;
    };
    struct Run {
        int64_t id = 0;
        std::string runId;
        int64_t atMs = 0;
        uint32_t station = 0;
        std::string maker;
        std::string model;
        std::string serial;
        int32_t mode = 0;
        int32_t result = 0;
        std::string message;
        uint32_t found = 0;
        uint32_t readBack = 0;
        uint32_t newCount = 0;
        uint32_t checked = 0;
        double durationMs = 0;
    };
    // What changes when a run arrives, in any order of commits.
    struct ChangeMark {
        int64_t lastId = 0;
        int64_t recent = 0; // runs of the last ids
        bool operator==(const ChangeMark&) const = default;
    };

    // The bodies a control chart counts (Summary's, bodyPoints) are the runs
    // that passed and the failed runs that had found defects: a run that
    // failed before its detection found nothing to count.
    static constexpr int MOST_BODY_RUNS = 200;
    static constexpr int MOST_BODY_DEFECTS = 200000;

    explicit PlantQueries(PgConnection& connection) : connection_(connection) {}

    // The session the queries are for: read-only transactions, a short
    // statement timeout, times in UTC.
    [[nodiscard]] static PlantConnection session(PlantConnection plant);

    // The starts of the days of a window and of its baseline in a time
    // zone, in milliseconds since 1970.
    [[nodiscard]] DayStarts dayStarts(const std::string& firstDay, int32_t count, const std::string& baseFirstDay,
                                      int32_t baseCount, const std::string& zone);

    // The window's runs by day (days: the window's day starts) and the
    // baseline's bodies by station; the baseline's alone.
    [[nodiscard]] Summary summary(const std::vector<int64_t>& days, int64_t baseFromMs, int64_t baseUntilMs);
    [[nodiscard]] std::vector<StationTotals> stationTotals(int64_t fromMs, int64_t untilMs);
    // One run's message of each result code in a span.
    [[nodiscard]] std::vector<std::pair<int32_t, std::string>> messages(int64_t fromMs, int64_t untilMs,
                                                                        const std::vector<int32_t>& results);
    // The bodies of a span in time order, at most the first most of them.
    [[nodiscard]] std::vector<BodyPoint> bodyPoints(int64_t fromMs, int64_t untilMs, std::optional<uint32_t> station,
                                                    std::size_t most);

    // A body's runs, oldest first (its latest MOST_BODY_RUNS), and their
    // defects; the serial of a run.
    [[nodiscard]] std::vector<Run> bodyRuns(const std::string& serial);
    [[nodiscard]] std::optional<std::string> serialOf(int64_t run);
    [[nodiscard]] std::vector<Defect> defects(const std::vector<int64_t>& runs);

    [[nodiscard]] ChangeMark changeMark();

private:
    PgConnection& connection_;
};

} // namespace pixadj::view
