#include "entry/StartAdjustment.h"

#include <optional>
#include <string>

#include "camera/RunRecord.h"
#include "entry/AdjustmentApp.h"
#include "journal/JournalSettings.h"
#include "journal/JournalWriter.h"
#include "platform/FileSizeSignal.h"
#include "platform/MessageBox.h"
#include "report/ReportSettings.h"
#include "report/ReportWriter.h"
#include "ui/EnvironmentSettings.h"
#include "ui/ProcessLineTexts.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressView.h"
#include "ui/ViewFactory.h"

namespace pixadj {

namespace {

void copySettings(const AdjustmentParams& params, AdjustmentState& state)
{
    state.stepMask = params.stepMask;
    state.adjustKind = params.adjustKind;
    state.blackThresholdPercent = params.blackThresholdPercent;
    state.blackCheckPercent = params.blackCheckPercent;
    state.detectMaxCount = params.detectMaxCount;
    state.grLevelMin = params.grLevelMin;
    state.grLevelMax = params.grLevelMax;
    state.blackExposureCount = params.blackExposureCount;
    state.blackCheckEnable = params.blackCheckEnable;
    state.blackShutter = params.blackShutter;
    state.whiteAdjustLevel = params.whiteAdjustLevel;
    state.whiteCheckLevel = params.whiteCheckLevel;
    state.darkLevelLimit = params.darkLevelLimit;
    state.whiteExposureCount = params.whiteExposureCount;
    state.whiteCheckEnable = params.whiteCheckEnable;
    state.whiteShutter = params.whiteShutter;
}

} // namespace

ResultCode startAdjustment(const AdjustmentParams* params, int32_t mode, int32_t englishTexts)
{
    if (!params)
        return RESULT_NOT_RUN;

    // A malformed setting stops the call before anything is copied or shown
    // and before the camera is spoken to: the operator is told which one in
    // a message box of the view the settings choose (the automatic one when
    // PIXADJ_UI itself is the bad one).
    if (const std::optional<std::string> problem = EnvironmentSettings::problem()) {
        ViewFactory::create()->showMessageBox(*problem + ".\r\nThe adjustment does not start.", MessageIcon::Stop);
        return RESULT_NOT_RUN;
    }

    // The module's resources are its own on this platform: there is no
    // framework state of the caller's to switch away from and back.
    AdjustmentApp& app = AdjustmentApp::current();
    copySettings(*params, app.state);
    switch (mode) {
    case 0:
        app.state.adjustKind = 0;
        app.state.stepMask = 0x0008;
        break;
    case 1:
        app.state.adjustKind = 1;
        app.state.stepMask = 0x0010;
        break;
    default:
        // adjustKind as copied; titleText as the previous call left it.
        app.state.stepMask &= static_cast<uint16_t>(~0x0007u);
        break;
    }
    if (std::optional<std::string> title = compensationTitle(mode, englishTexts != 0))
        app.titleText = *title;
    app.englishTexts = englishTexts;

    RunRecord record;
    record.params = *params;
    record.mode = mode;
    record.englishTexts = englishTexts;
    record.adjustKind = app.state.adjustKind;
    record.stepMask = app.state.stepMask;

    // The window is made once the title is decided, which it shows.
    auto dialog =
        std::make_unique<ProgressDialog>(ViewFactory::create(), app.state, record, app.titleText, app.englishTexts);
    dialog->runModal();
    ResultCode result = dialog->result;
    dialog.reset();

    // After the outcome, and never changing it: the report of a run that
    // started and its entry in the journal, when the station asks for them.
    // A file-size limit that they reach is then a failed write, one line
    // each, never a signal that ends the host.
    if (!record.ran)
        return result;
    const FileSizeSignalIgnored fileSizeLimitIsAnError;
    std::string reportPath;
    if (const std::string directory = ReportSettings::directory(); !directory.empty())
        reportPath = ReportWriter::write(record, directory);
    if (const std::string journal = JournalSettings::path(); !journal.empty())
        (void)JournalWriter::write(record, reportPath, journal, !JournalSettings::plant().empty());
    return result;
}

} // namespace pixadj
