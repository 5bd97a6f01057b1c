#include "pixadj/StartAdj.h"

#include <string_view>

#include "camera/CameraLink.h"
#include "entry/StartAdjustment.h"
#include "platform/ModuleIdent.h"

namespace {

// Kept in the file though nothing refers to it: pixadj --version reads it.
[[gnu::used]] constexpr char MODULE_IDENT[] = "@(#)pixadj module " PIXADJ_VERSION;
static_assert(std::string_view(MODULE_IDENT).starts_with(pixadj::MODULE_IDENT_PREFIX));

} // namespace

// The host's process is not ours to end: nothing thrown inside the module (an
// allocation that failed; the window's handlers catch what a run throws)
// crosses into it. Whatever of the driver session is still open is closed,
// and the call returns 17008, "Get PC Memory Error".
extern "C" PIXADJ_EXPORT int32_t PIXADJ_CALL StartAdj(const AdjustmentParams* params, int32_t mode,
                                                      int32_t englishTexts, const char* /*referencePath*/)
{
    try {
        return pixadj::startAdjustment(params, mode, englishTexts);
    } catch (...) {
        try {
            pixadj::CameraLink link;
            (void)link.closeLink();
        } catch (...) {
            // The driver's own firewall answers; nothing more can be done.
        }
        return pixadj::RESULT_PC_MEMORY_ERROR;
    }
}
