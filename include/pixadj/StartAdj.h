/* The module's one exported function. */
#ifndef PIXADJ_START_ADJ_H
#define PIXADJ_START_ADJ_H

#include <stdint.h>

#include "pixadj/AdjustmentParams.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The standard Windows calling convention (the callee removes its 16 bytes
 * of arguments); on Windows the DLL's export table names it StartAdj. */
#if defined(_WIN32)
#define PIXADJ_CALL __stdcall
#define PIXADJ_EXPORT
#elif defined(__i386__)
#define PIXADJ_CALL __attribute__((stdcall))
#define PIXADJ_EXPORT __attribute__((visibility("default")))
#else
#define PIXADJ_CALL
#define PIXADJ_EXPORT __attribute__((visibility("default")))
#endif

/* Adjusts the connected camera once: shows the progress window, runs the
 * compensation that mode selects (0 black points, 1 white points, other:
 * the record's stepMask), and returns the run's result code (1 = success)
 * when the operator closes the window. referencePath is accepted and unused. */
PIXADJ_EXPORT int32_t PIXADJ_CALL StartAdj(const AdjustmentParams* params, int32_t mode, int32_t englishTexts,
                                           const char* referencePath);

typedef int32_t(PIXADJ_CALL* StartAdjFunction)(const AdjustmentParams*, int32_t, int32_t, const char*);

#ifdef __cplusplus
}
#endif

#endif
