// Placeholder until the camera link is built.
#include "camera/CameraLink.h"

namespace pixadj {

int CameraLink::resetLink() { return 1; }
int CameraLink::bindDriver() { return 0; }
int CameraLink::findCamera() { return 0; }
int CameraLink::openDevice() { return 0; }
int CameraLink::closeLink() { return 1; }
uint32_t CameraLink::runTransaction(const OperationBlock&, uint32_t, uint32_t, void*, ResponseBlock&) { return 1; }
int CameraLink::transact(const OperationBlock&, uint32_t, uint32_t, void*) { return 0; }
int CameraLink::captureMode(bool) { return 0; }
int CameraLink::readCameraMemory(uint8_t, uint32_t, uint32_t, void*) { return 0; }
int CameraLink::writeCameraMemory(uint8_t, uint32_t, uint32_t, const void*) { return 0; }
int CameraLink::setCcdPower(bool) { return 0; }
int CameraLink::flashUpdate(int) { return 0; }
int CameraLink::setProc(uint8_t) { return 0; }
int CameraLink::getDevicePropValue(uint16_t, uint32_t, void*) { return 0; }
int CameraLink::setDevicePropValue(uint16_t, uint32_t, const void*) { return 0; }
int CameraLink::startRelease() { return 0; }
int CameraLink::deviceReady() { return 0; }
int CameraLink::getEvents(uint8_t*) { return 0; }
int CameraLink::getObjectInfo(uint32_t, ObjectInfoRecord&) { return 0; }
int CameraLink::getObject(uint32_t, uint32_t, void*) { return 0; }
int CameraLink::transferCameraMemory(uint8_t, bool, uint32_t, uint32_t, void*) { return 0; }
int CameraLink::applyExposureSettings(uint32_t, uint16_t, uint16_t) { return 0; }
int CameraLink::releaseAndWait(ObjectInfoRecord&) { return 0; }
int CameraLink::captureObject(void*, std::size_t, ObjectInfoRecord&) { return 0; }

} // namespace pixadj
