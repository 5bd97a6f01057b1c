/* The host's 80-byte settings record, as it crosses the module boundary. */
#ifndef PIXADJ_ADJUSTMENT_PARAMS_H
#define PIXADJ_ADJUSTMENT_PARAMS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Little-endian, naturally aligned: every field already sits on its own
 * alignment, so no packing is needed on 32-bit or 64-bit hosts. */
typedef struct AdjustmentParams {
    uint8_t machineNumber;        /* 0x00 station number; not used */
    uint8_t reserved01;           /* 0x01 */
    uint16_t stepMask;            /* 0x02 bit 3: compensation 1, bit 4: compensation 2 */
    uint8_t optionMask;           /* 0x04 not used */
    uint8_t adjustKind;           /* 0x05 0 black points, 1 white points */
    uint8_t reserved06[2];        /* 0x06 */
    uint32_t hostTexts[6];        /* 0x08 the host's six text objects, opaque */
    double blackThresholdPercent; /* 0x20 */
    double blackCheckPercent;     /* 0x28 */
    uint32_t detectMaxCount;      /* 0x30 */
    uint16_t grLevelMax;          /* 0x34 */
    uint16_t grLevelMin;          /* 0x36 */
    uint8_t blackExposureCount;   /* 0x38 */
    uint8_t blackCheckEnable;     /* 0x39 */
    uint8_t reserved3a[2];        /* 0x3a */
    uint32_t blackShutter;        /* 0x3c */
    uint16_t whiteAdjustLevel;    /* 0x40 */
    uint16_t whiteCheckLevel;     /* 0x42 */
    uint32_t reserved44;          /* 0x44 accepted, not used */
    uint16_t darkLevelLimit;      /* 0x48 */
    uint8_t whiteExposureCount;   /* 0x4a */
    uint8_t whiteCheckEnable;     /* 0x4b */
    uint32_t whiteShutter;        /* 0x4c */
} AdjustmentParams;

#ifdef __cplusplus
#define PIXADJ_STATIC_ASSERT static_assert
#else
#define PIXADJ_STATIC_ASSERT _Static_assert
#endif

PIXADJ_STATIC_ASSERT(sizeof(AdjustmentParams) == 80, "AdjustmentParams is 80 bytes");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, stepMask) == 0x02, "stepMask");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, optionMask) == 0x04, "optionMask");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, adjustKind) == 0x05, "adjustKind");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, hostTexts) == 0x08, "hostTexts");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, blackThresholdPercent) == 0x20, "blackThresholdPercent");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, blackCheckPercent) == 0x28, "blackCheckPercent");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, detectMaxCount) == 0x30, "detectMaxCount");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, grLevelMax) == 0x34, "grLevelMax");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, grLevelMin) == 0x36, "grLevelMin");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, blackExposureCount) == 0x38, "blackExposureCount");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, blackCheckEnable) == 0x39, "blackCheckEnable");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, blackShutter) == 0x3c, "blackShutter");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, whiteAdjustLevel) == 0x40, "whiteAdjustLevel");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, whiteCheckLevel) == 0x42, "whiteCheckLevel");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, reserved44) == 0x44, "reserved44");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, darkLevelLimit) == 0x48, "darkLevelLimit");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, whiteExposureCount) == 0x4a, "whiteExposureCount");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, whiteCheckEnable) == 0x4b, "whiteCheckEnable");
PIXADJ_STATIC_ASSERT(offsetof(AdjustmentParams, whiteShutter) == 0x4c, "whiteShutter");

#ifdef __cplusplus
}
#endif

#endif
