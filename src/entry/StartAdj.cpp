#include "pixadj/StartAdj.h"

#include <string_view>

#include "entry/StartAdjustment.h"
#include "platform/ModuleIdent.h"

namespace {

// Kept in the file though nothing refers to it: pixadj --version reads it.
[[gnu::used]] constexpr char MODULE_IDENT[] = "@(#)pixadj module " PIXADJ_VERSION;
static_assert(std::string_view(MODULE_IDENT).starts_with(pixadj::MODULE_IDENT_PREFIX));

} // namespace

extern "C" PIXADJ_EXPORT int32_t PIXADJ_CALL StartAdj(const AdjustmentParams* params, int32_t mode,
                                                      int32_t englishTexts, const char* /*referencePath*/)
{
    return pixadj::startAdjustment(params, mode, englishTexts);
}
