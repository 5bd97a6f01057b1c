// The USB driver library's entry point with one of the process's allocations
// failing (tests/support/AllocationFailure): the command that meets it
// answers OVX_ERROR_INTERNAL instead of throwing into the host, and the
// driver serves the next calls as before. Whatever USB devices the machine
// has (none, usually): only the driver's own bookkeeping is exercised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "ovx/driver.h"
#include "support/AllocationFailure.h"

namespace pixadj::test {
namespace {

class UsbDriverLibrary {
public:
    UsbDriverLibrary() : handle_(dlopen(PIXADJ_USB_DRIVER_DIR "/libOvxPTPDi.so", RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_)
            entry_ = reinterpret_cast<OvDriverEntryFunction>(dlsym(handle_, "OvDriverEntry"));
    }
    ~UsbDriverLibrary()
    {
        if (handle_)
            dlclose(handle_);
    }
    UsbDriverLibrary(const UsbDriverLibrary&) = delete;
    UsbDriverLibrary& operator=(const UsbDriverLibrary&) = delete;

    bool loaded() const { return entry_ != nullptr; }

    // Open, count the devices, list them, close: the statuses, into an array
    // made beforehand (nothing but the driver allocates meanwhile).
    void session(std::vector<uint32_t>& statuses)
    {
        OvxOpenDriverBlock open{};
        std::memcpy(open.tag, OVX_DRIVER_TAG, sizeof open.tag);
        statuses[0] = entry_(CMD_OPEN_DRIVER, &open, 0);
        OvxEnumDevicesBlock count{OVX_ENUM_SELECTOR, 0, nullptr};
        statuses[1] = entry_(CMD_ENUM_DEVICES, &count, open.driverRef);
        uint32_t devices[OVX_MAX_DEVICES] = {};
        OvxEnumDevicesBlock list{OVX_ENUM_SELECTOR, OVX_MAX_DEVICES, devices};
        statuses[2] = entry_(CMD_ENUM_DEVICES, &list, open.driverRef);
        OvxCloseDriverBlock close{};
        statuses[3] = entry_(CMD_CLOSE_DRIVER, &close, open.driverRef);
    }

private:
    void* handle_;
    OvDriverEntryFunction entry_ = nullptr;
};

TEST(UsbDriverFirewall, EveryAllocationOfASessionMayFail)
{
    UsbDriverLibrary driver;
    ASSERT_TRUE(driver.loaded()) << dlerror();
    std::vector<uint32_t> clean(4);
    AllocationFailure::arm(UINT64_MAX);
    driver.session(clean);
    AllocationFailure::disarm();
    const uint64_t total = AllocationFailure::counted();
    ASSERT_GT(total, 0u);

    for (uint64_t nth = 1; nth <= total; ++nth) {
        std::vector<uint32_t> statuses(4);
        AllocationFailure::arm(nth);
        driver.session(statuses);
        AllocationFailure::disarm();
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), OVX_ERROR_INTERNAL), statuses.end())
            << "allocation " << nth;
        driver.session(statuses);
        EXPECT_EQ(statuses, clean) << "the calls after allocation " << nth;
    }
}

} // namespace
} // namespace pixadj::test
