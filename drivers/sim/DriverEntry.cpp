#include "ovx/driver.h"

extern "C" __attribute__((visibility("default"))) uint32_t OvDriverEntry(uint32_t, void*, uint32_t)
{
    return OVX_ERROR_BAD_COMMAND;
}
