#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ResultCode.h"

namespace pixadj {

// One step of a run as the run report shows it: when it started (wall
// clock, milliseconds since 1970 UTC), how long it took and what it gave.
struct RecordedStep {
    std::string name;
    int64_t startedAtMs = 0;
    double durationMs = 0.0;
    ResultCode result = RESULT_OK;

    // The wall clock now, in milliseconds since 1970 UTC.
    static int64_t wallClockMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    // Runs step (which returns a ResultCode) and appends its record to steps.
    template <typename Step>
    static ResultCode timed(std::vector<RecordedStep>& steps, std::string name, Step&& step)
    {
        const int64_t startedAt = wallClockMs();
        const auto start = std::chrono::steady_clock::now();
        const ResultCode result = std::forward<Step>(step)();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        steps.push_back({std::move(name), startedAt, took.count(), result});
        return result;
    }
};

} // namespace pixadj
