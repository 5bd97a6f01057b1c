#include "platform/AtomicFile.h"

#include "platform/NewFile.h"

namespace pixadj {

bool AtomicFile::write(const std::string& path, std::string_view bytes, std::string& error)
{
    NewFile partial(path + PARTIAL_SUFFIX, error);
    return partial.created() && partial.write(bytes, error) && partial.renameOnto(path, error);
}

} // namespace pixadj
