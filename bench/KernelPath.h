// The two forms of the sample kernels (defect/SampleKernels.h) as an
// argument of a benchmark: /sse2:0 runs the plain form that a processor
// without SSE2 runs, /sse2:1 the SSE2 form.
#pragma once

#include <benchmark/benchmark.h>

#include "defect/KernelPaths.h"
#include "defect/SampleKernels.h"

namespace pixadj::bench {

inline void bothKernelPaths(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("sse2")->Arg(0);
    if (SampleKernels::haveSse2())
        benchmark->Arg(1);
}

// The form of a benchmark's argument, for the benchmark's lifetime.
class KernelPathScope : public test::UsingKernelPath {
public:
    explicit KernelPathScope(const benchmark::State& state)
        : UsingKernelPath(state.range(0) ? SampleKernels::Path::Sse2 : SampleKernels::Path::Plain)
    {
    }
};

} // namespace pixadj::bench
