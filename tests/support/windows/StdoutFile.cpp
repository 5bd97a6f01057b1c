#include "support/StdoutFile.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/windows/Utf16.h"

namespace pixadj::test {

// The C runtime's descriptors. The runtime keeps text or binary mode with
// the descriptor, and _dup2 hands it on: the file is opened in the mode that
// descriptor 1 has, so that it receives what a file the shell had given
// the program would.
int StdoutFile::redirect(const std::string& path)
{
    std::fflush(stdout);
    const int mode = _setmode(1, _O_BINARY);
    if (mode == -1)
        return -1;
    _setmode(1, mode);
    const int file = _wopen(toUtf16(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | mode, _S_IREAD | _S_IWRITE);
    if (file < 0)
        return -1;
    const int saved = _dup(1);
    if (saved < 0 || _dup2(file, 1) < 0) {
        if (saved >= 0)
            _close(saved);
        _close(file);
        return -1;
    }
    _close(file);
    return saved;
}

void StdoutFile::restore(int saved)
{
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
}

} // namespace pixadj::test
