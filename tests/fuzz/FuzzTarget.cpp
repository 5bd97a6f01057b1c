// One libFuzzer target: the kind of hostile input named by PIXADJ_FUZZ_KIND
// (support/HostileInput.h). An unsound answer aborts with what was wrong, so
// that libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/HostileInput.h"

#ifndef PIXADJ_FUZZ_KIND
#error "PIXADJ_FUZZ_KIND names the kind of input"
#endif

namespace {

const pixadj::test::HostileInput::Kind& fuzzedKind()
{
    static const pixadj::test::HostileInput::Kind& kind = pixadj::test::HostileInput::kind(PIXADJ_FUZZ_KIND);
    return kind;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = fuzzedKind().check({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", PIXADJ_FUZZ_KIND, problem.c_str());
        std::abort();
    }
    return 0;
}
