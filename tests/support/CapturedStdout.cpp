#include "support/CapturedStdout.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/StdoutFile.h"

namespace pixadj::test {

CapturedStdout::CapturedStdout()
    : directory_("pixadj-stdout-"), path_(directory_.file("stdout.bin")), saved_(StdoutFile::redirect(path_))
{
    if (saved_ < 0)
        throw std::runtime_error("standard output cannot be sent to " + path_);
}

CapturedStdout::~CapturedStdout()
{
    restore();
}

std::string CapturedStdout::bytes()
{
    restore();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CapturedStdout::restore()
{
    if (saved_ >= 0)
        StdoutFile::restore(saved_);
    saved_ = -1;
}

} // namespace pixadj::test
