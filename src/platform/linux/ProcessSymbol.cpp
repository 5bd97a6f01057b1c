/*
 * Searches with dlsym; libraries NativeLibrary::open() loads are RTLD_LOCAL and add nothing to
 * this scope.
 */
#include "platform/linux/ProcessSymbol.h"

#include <dlfcn.h>

namespace pixadj {

void* processSymbol(const char* name)
{
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace pixadj
