#include "support/LoadedModule.h"

#include <stdexcept>

#include "platform/NativeLibrary.h"
#include "support/LoadedLibraries.h"

namespace pixadj::test {

LoadedModule::LoadedModule(const std::string& path)
{
    if (LoadedLibraries::contains(path))
        throw std::runtime_error("the module is loaded already; its state would not start at zero");
    handle_ = NativeLibrary::open(path);
    if (!handle_)
        throw std::runtime_error("loading " + path + ": " + NativeLibrary::lastError());
    startAdj_ = reinterpret_cast<StartAdjFunction>(NativeLibrary::symbol(handle_, "StartAdj"));
    if (!startAdj_) {
        NativeLibrary::close(handle_);
        throw std::runtime_error("the module exports no StartAdj");
    }
}

LoadedModule::~LoadedModule()
{
    NativeLibrary::close(handle_);
}

} // namespace pixadj::test
