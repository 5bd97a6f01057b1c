// A whole compensation 1 at the real waits, through StartAdj in-process on
// the simulated camera with the recording view, once without defects and
// once with the main job's 42 (examples/scenarios/default.toml and
// defects.toml). Every wait the run asks for goes to the system's own sleep,
// whatever PIXADJ_TIME_SCALE says. Counters:
//   asked_ms  the waits the run asked for (the mandated waits)
//   slept_ms  how long those waits took
//   waits     slept_ms / asked_ms: what the system's timer adds to each wait
//             (a coarse tick lengthens a 10 ms wait to 15.6 ms)
//   run       the run's wall time / asked_ms
//   coarse    what waits would be at Windows' default timer tick of 15.625 ms,
//             each wait ending at the first tick after it: the sum of the
//             asked waits rounded up to ticks / asked_ms (the figure that the
//             finer timer the run asks for on Windows avoids; Wine sleeps to
//             the microsecond and cannot show the tick)
// Run a few repetitions (--benchmark_repetitions=3): each run takes seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "entry/StartAdjustment.h"
#include "platform/Clock.h"
#include "platform/SystemSleep.h"
#include "support/SimDriverRig.h"
#include "tool/StationSettings.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"

namespace {

using namespace pixadj;
using Steady = std::chrono::steady_clock;

// The real waits, each measured.
class MeasuringClock : public Clock {
public:
    MeasuringClock() { Clock::setCurrent(this); }
    ~MeasuringClock() override { Clock::setCurrent(nullptr); }
    MeasuringClock(const MeasuringClock&) = delete;
    MeasuringClock& operator=(const MeasuringClock&) = delete;

    void sleep(uint32_t milliseconds) override
    {
        const Steady::time_point start = Steady::now();
        systemSleep(milliseconds);
        sleptMs += std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        askedMs += milliseconds;
        coarseMs += std::ceil(milliseconds / COARSE_TICK_MS) * COARSE_TICK_MS;
    }
    uint32_t timerPeriod(uint32_t milliseconds) const override { return milliseconds; }
    bool waitsFree() const override { return false; }

    static constexpr double COARSE_TICK_MS = 15.625;
    double askedMs = 0;
    double sleptMs = 0;
    double coarseMs = 0;
};

std::string exampleScenario(const std::string& name)
{
    std::ifstream in(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_RunAtRealWaits(benchmark::State& state, const std::string& scenario)
{
    test::SimDriverRig sim(exampleScenario(scenario));
    sim.dir().copyExample("STD.DAT");
    sim.setEnvironment("PIXADJ_SIM_TRACE", "");
    ViewFactory::setMaker([] { return std::make_unique<RecordingProgressView>(std::make_shared<ViewRecording>()); });
    const AdjustmentParams params = tool::StationSettings::defaults();
    MeasuringClock clock;
    double wallMs = 0;
    for (auto _ : state) {
        // Each run on a camera whose table is still empty.
        std::filesystem::remove(sim.dir().file("state.bin"));
        const Steady::time_point start = Steady::now();
        const ResultCode result = startAdjustment(&params, 0, 1);
        wallMs += std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        if (result != 1)
            state.SkipWithError("the run did not end with 1");
    }
    ViewFactory::setMaker({});
    const auto runs = static_cast<double>(state.iterations());
    state.counters["asked_ms"] = clock.askedMs / runs;
    state.counters["slept_ms"] = clock.sleptMs / runs;
    state.counters["waits"] = clock.sleptMs / clock.askedMs;
    state.counters["run"] = wallMs / clock.askedMs;
    state.counters["coarse"] = clock.coarseMs / clock.askedMs;
}
BENCHMARK_CAPTURE(BM_RunAtRealWaits, no_defects, std::string("default.toml"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RunAtRealWaits, defects_42, std::string("defects.toml"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
