// Placeholder until the window is built.
#include "ui/ProgressDialog.h"

#include "ui/ProgressView.h"

namespace pixadj {

ProgressDialog::ProgressDialog(std::unique_ptr<ProgressView> view) : view_(std::move(view)) {}
ProgressDialog::~ProgressDialog() = default;
void ProgressDialog::runModal() {}
void ProgressDialog::runAdjustment() {}
ResultCode ProgressDialog::runSequence() { return 0; }
ResultCode ProgressDialog::openCameraLink() { return 0; }
ResultCode ProgressDialog::checkCameraBody() { return 0; }
void ProgressDialog::reportOutcome() {}
void ProgressDialog::releaseCameraLink() {}
void ProgressDialog::updateControls() {}
void ProgressDialog::refreshNow() {}
void ProgressDialog::onInitDialog() {}
void ProgressDialog::onTimer(int) {}
void ProgressDialog::onPaint() {}
void ProgressDialog::onCancel() {}
void ProgressDialog::onDefaultCommand() {}
void ProgressDialog::onCloseRequest() {}

} // namespace pixadj
