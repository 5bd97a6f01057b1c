/*
 * Points standard output at a file and back again; in between the caller holds a duplicate of the
 * original descriptor.
 */
#include "support/StdoutFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pixadj::test {

int StdoutFile::redirect(const std::string& path)
{
    // Text still buffered belongs to the old output, so it must leave before the descriptor
    // changes.
    std::fflush(stdout);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        return -1;
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(file, STDOUT_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        close(file);
        return -1;
    }
    close(file);
    return saved;
}

void StdoutFile::restore(int saved)
{
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

} // namespace pixadj::test
