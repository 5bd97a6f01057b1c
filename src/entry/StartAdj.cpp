#include "pixadj/StartAdj.h"

#include "entry/StartAdjustment.h"

extern "C" PIXADJ_EXPORT int32_t PIXADJ_CALL StartAdj(const AdjustmentParams* params, int32_t mode,
                                                      int32_t englishTexts, const char* /*referencePath*/)
{
    return pixadj::startAdjustment(params, mode, englishTexts);
}
