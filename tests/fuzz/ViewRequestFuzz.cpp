// The libFuzzer target over the plant view's request targets
// (tests/tools/plantview/ViewRequestCheck.h): an unsound answer aborts with
// what was wrong, so that libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ViewRequestCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = pixadj::test::checkViewRequest({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "view-request: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
