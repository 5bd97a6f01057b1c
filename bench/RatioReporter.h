// The console report of a benchmark program, followed by each benchmark's
// time against a copy of the frame measured in the same run (the median of
// the repetitions when there are some, else the run), one line each:
//   BM_DeviationScan/kernels:2     1.23 x BM_FrameCopy
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pixadj::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string copyName) : copyName_(std::move(copyName)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto copy = times_.find(copyName_);
        if (copy == times_.end() || copy->second <= 0)
            return;
        for (const auto& [name, time] : times_) {
            if (name != copy->first)
                std::printf("%-34s %6.2f x %s\n", name.c_str(), time / copy->second, copyName_.c_str());
        }
    }

private:
    std::string copyName_;
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

} // namespace pixadj::bench

// A main() that reports with the ratios to the benchmark named copy.
#define PIXADJ_BENCHMARK_MAIN_WITH_RATIOS(copy)                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        pixadj::bench::RatioReporter reporter(copy);                                                                   \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                                  \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
