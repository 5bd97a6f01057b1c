#include "platform/DefaultDriverDirectory.h"

#include "platform/NativeLibrary.h"

namespace pixadj {

// The camera maker's DLLs go beside pixadj.dll.
std::string defaultDriverDirectory()
{
    return NativeLibrary::moduleDirectory();
}

} // namespace pixadj
