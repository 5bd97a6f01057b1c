#include "support/LoadedModule.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace pixadj::test {

LoadedModule::LoadedModule()
{
    if (void* loaded = dlopen(PIXADJ_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        throw std::runtime_error("the module is loaded already; its state would not start at zero");
    }
    handle_ = dlopen(PIXADJ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    startAdj_ = reinterpret_cast<StartAdjFunction>(dlsym(handle_, "StartAdj"));
    if (!startAdj_) {
        dlclose(handle_);
        throw std::runtime_error("the module exports no StartAdj");
    }
}

LoadedModule::~LoadedModule()
{
    dlclose(handle_);
}

} // namespace pixadj::test
