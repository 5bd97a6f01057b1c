#include "platform/FileOwnership.h"

namespace pixadj {

bool FileOwnership::sameOwnerAs(const std::string&)
{
    return true;
}

} // namespace pixadj
