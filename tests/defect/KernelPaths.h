// The forms of the sample kernels (defect/SampleKernels.h) that this
// processor runs, for tests that compare each with the literal procedures:
// the plain form always, the MMX and the SSE2 form where the processor has
// them.
#pragma once

#include <string>
#include <vector>

#include "defect/SampleKernels.h"

namespace pixadj::test {

inline std::vector<SampleKernels::Path> kernelPaths()
{
    std::vector<SampleKernels::Path> paths{SampleKernels::Path::Plain};
    if (SampleKernels::haveMmx())
        paths.push_back(SampleKernels::Path::Mmx);
    if (SampleKernels::haveSse2())
        paths.push_back(SampleKernels::Path::Sse2);
    return paths;
}

inline std::string kernelPathName(SampleKernels::Path path)
{
    switch (path) {
    case SampleKernels::Path::Sse2:
        return "SSE2 kernels";
    case SampleKernels::Path::Mmx:
        return "MMX kernels";
    case SampleKernels::Path::Plain:
        break;
    }
    return "plain kernels";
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
