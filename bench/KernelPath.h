// The forms of the sample kernels (defect/SampleKernels.h) as an argument of
// a benchmark: /kernels:0 runs the plain form of a processor without MMX,
// /kernels:1 the MMX form, /kernels:2 the SSE2 form; each where the
// processor has it.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "defect/KernelPaths.h"
#include "defect/SampleKernels.h"

namespace pixadj::bench {

// The widest form first: a program runs one form only, and the figures of
// the SSE2 form come out lower before the MMX form has run in the process.
inline void allKernelPaths(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("kernels");
    const std::vector<SampleKernels::Path> paths = test::kernelPaths();
    for (auto path = paths.rbegin(); path != paths.rend(); ++path)
        benchmark->Arg(static_cast<int64_t>(*path));
}

// The form of a benchmark's argument, for the benchmark's lifetime.
class KernelPathScope : public test::UsingKernelPath {
public:
    explicit KernelPathScope(const benchmark::State& state)
        : UsingKernelPath(static_cast<SampleKernels::Path>(state.range(0)))
    {
    }
};

} // namespace pixadj::bench
