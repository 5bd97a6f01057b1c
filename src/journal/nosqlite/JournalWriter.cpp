#include "journal/JournalWriter.h"

#include <cstdio>

namespace pixadj {

bool JournalWriter::write(const RunRecord&, const std::string&, const std::string& journalPath, bool)
{
    std::fprintf(stderr, "pixadj: run not journalled: %s: this build of the module has no journal\n",
                 journalPath.c_str());
    return false;
}

} // namespace pixadj
