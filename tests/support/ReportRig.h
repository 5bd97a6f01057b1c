#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "pixadj/AdjustmentParams.h"
#include "platform/ResultCode.h"
#include "support/FakeClock.h"
#include "support/SimDriverRig.h"

namespace pixadj {
class ViewRecording;
}

namespace pixadj::test {

// Whole runs through StartAdj in-process on the simulated camera with a
// scenario, the recording view and PIXADJ_REPORT_DIR naming reports/ of the
// rig's working directory; what the runs left there read back.
class ReportRig {
public:
    explicit ReportRig(const std::string& scenario);
    ~ReportRig();
    ReportRig(const ReportRig&) = delete;
    ReportRig& operator=(const ReportRig&) = delete;

    // One call of StartAdj with the English texts.
    ResultCode run(int32_t mode);
    ResultCode run(int32_t mode, const AdjustmentParams& params);

    SimDriverRig& sim() { return sim_; }
    std::string reportDirectory() const;
    // Points the module at another report directory (empty: reports off).
    void setReportDirectory(const std::string& directory);

    // The report files in the directory, oldest first.
    std::vector<std::string> reports() const;
    // The newest report, parsed (a failure when there is none).
    nlohmann::json lastReport() const;
    const ViewRecording& lastWindow() const { return *windows_.back(); }

    // (x, y, flags) of every entry of the table the camera's flash holds in
    // area 3, as the camera's state file keeps it.
    using TableEntry = std::tuple<uint32_t, uint32_t, uint8_t>;
    std::set<TableEntry> flashedTable() const;

private:
    FakeClock clock_;
    SimDriverRig sim_;
    std::vector<std::shared_ptr<ViewRecording>> windows_;
};

// The entries of a report's last compensation as (x, y, flags).
std::set<ReportRig::TableEntry> reportedDefects(const nlohmann::json& report);

} // namespace pixadj::test
