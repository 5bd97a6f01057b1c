#include "support/LinkedCamera.h"

#include <memory>
#include <stdexcept>

#include "camera/CameraLink.h"
#include "support/ModuleState.h"

namespace pixadj::test {

LinkedCamera::LinkedCamera(const std::string& scenario) : rig(scenario)
{
    moduleState().cameraLink = std::make_unique<CameraLink>();
    if (SimDriverRig::openLink(*moduleState().cameraLink) != 1) {
        moduleState().cameraLink.reset();
        throw std::runtime_error("the simulated camera could not be opened");
    }
}

LinkedCamera::~LinkedCamera()
{
    (void)moduleState().cameraLink->closeLink();
    moduleState().cameraLink.reset();
}

std::vector<uint8_t> LinkedCamera::read(uint8_t area, uint32_t address, uint32_t length) const
{
    std::vector<uint8_t> bytes(length);
    if (!moduleState().cameraLink->transferCameraMemory(area, true, address, length, bytes.data()))
        throw std::runtime_error("camera memory could not be read");
    return bytes;
}

void LinkedCamera::write(uint8_t area, uint32_t address, const std::vector<uint8_t>& bytes) const
{
    std::vector<uint8_t> copy = bytes;
    if (!moduleState().cameraLink->transferCameraMemory(area, false, address, static_cast<uint32_t>(copy.size()),
                                                        copy.data()))
        throw std::runtime_error("camera memory could not be written");
}

} // namespace pixadj::test
