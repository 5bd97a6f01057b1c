/*
 * Points descriptor 1 at the target of descriptor 2 and later restores it, flushing stdio first so
 * buffered text lands where intended.
 */
#include "StandardOutputDiversion.h"

#include <cstdio>
#include <unistd.h>

namespace pixadj::tool {

StandardOutputDiversion::StandardOutputDiversion()
{
    std::fflush(stdout);
    saved_ = dup(1);
    if (saved_ >= 0 && dup2(2, 1) < 0) {
        close(saved_);
        saved_ = -1;
    }
}

StandardOutputDiversion::~StandardOutputDiversion()
{
    std::fflush(stdout);
    if (saved_ < 0)
        return;
    dup2(saved_, 1);
    close(saved_);
}

} // namespace pixadj::tool
