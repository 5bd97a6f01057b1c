#pragma once

#include <string>

#include "pixadj/StartAdj.h"

namespace pixadj::test {

// The module (PIXADJ_MODULE_PATH: libpixadj.so.1, pixadj.dll; or a copy of
// it at path) loaded by the system's loader, as a host loads it, for the
// object's lifetime. Each object loads it afresh, so its
// state starts at zero; two may not be alive at once (throws if the module is
// loaded already). Throws std::runtime_error when loading fails.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path = PIXADJ_MODULE_PATH);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    int32_t startAdj(const AdjustmentParams& params, int32_t mode, int32_t englishTexts) const
    {
        return startAdj_(&params, mode, englishTexts, nullptr);
    }

private:
    void* handle_ = nullptr;
    StartAdjFunction startAdj_ = nullptr;
};

} // namespace pixadj::test
