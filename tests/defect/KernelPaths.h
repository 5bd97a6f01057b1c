// The forms of the sample kernels (defect/SampleKernels.h) that this
// processor runs, for tests that compare each with the literal procedures:
// the plain form always, the SSE2 form where the processor has it.
#pragma once

#include <string>
#include <vector>

#include "defect/SampleKernels.h"

namespace pixadj::test {

inline std::vector<SampleKernels::Path> kernelPaths()
{
    std::vector<SampleKernels::Path> paths{SampleKernels::Path::Plain};
    if (SampleKernels::haveSse2())
        paths.push_back(SampleKernels::Path::Sse2);
    return paths;
}

inline std::string kernelPathName(SampleKernels::Path path)
{
    return path == SampleKernels::Path::Sse2 ? "SSE2 kernels" : "plain kernels";
}

// Makes a form the one in use for the scope's lifetime.
class UsingKernelPath {
public:
    explicit UsingKernelPath(SampleKernels::Path path) : before_(SampleKernels::usePath(path)) {}
    ~UsingKernelPath() { SampleKernels::usePath(before_); }
    UsingKernelPath(const UsingKernelPath&) = delete;
    UsingKernelPath& operator=(const UsingKernelPath&) = delete;

private:
    SampleKernels::Path before_;
};

} // namespace pixadj::test
