/*
 * Searches each line of the process's maps list for a plain substring; a list that cannot be
 * opened yields no lines and so gives false.
 */
#include "support/ProcessMaps.h"

#include <fstream>

namespace pixadj::test {

bool hasMapped(const std::string& part, const std::string& process)
{
    std::ifstream maps("/proc/" + process + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace pixadj::test
