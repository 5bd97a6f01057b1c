/*
 * Runs the module in-process against the simulated camera and reads the outcome back. The
 * constructor prepares the files and environment and installs a view maker that keeps the
 * recording of each window; run then starts the adjustment. The reading methods take the reports
 * and the camera's state from disk, so they show what the runs before them left there.
 */
#include "support/ReportRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

#include "defect/DefectTableCodec.h"
#include "entry/StartAdjustment.h"
#include "sim/StateFile.h"
#include "tool/StationSettings.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"

namespace pixadj::test {

ReportRig::ReportRig(const std::string& scenario) : sim_(scenario)
{
    sim_.dir().copyExample("STD.DAT");
    setReportDirectory(reportDirectory());
    // The maker refers to this rig and appends to windows_. The recording is shared with the view,
    // so it can still be read once the view is gone.
    ViewFactory::setMaker([this] {
        windows_.push_back(std::make_shared<ViewRecording>());
        return std::make_unique<RecordingProgressView>(windows_.back());
    });
}

ReportRig::~ReportRig()
{
    // Takes out the maker that points at this rig; left in place, it would write to a destroyed
    // object when the next view is made.
    ViewFactory::setMaker({});
}

ResultCode ReportRig::run(int32_t mode)
{
    return run(mode, tool::StationSettings::defaults());
}

ResultCode ReportRig::run(int32_t mode, const AdjustmentParams& params)
{
    return startAdjustment(&params, mode, 1);
}

std::string ReportRig::reportDirectory() const
{
    return sim_.dir().file("reports");
}

void ReportRig::setReportDirectory(const std::string& directory)
{
    sim_.setEnvironment("PIXADJ_REPORT_DIR", directory);
}

std::vector<std::string> ReportRig::reports() const
{
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception, hence no reports.
    for (const auto& entry : std::filesystem::directory_iterator(reportDirectory(), error)) {
        if (entry.path().extension() == ".json")
            files.push_back(entry.path().string());
    }
    // Directory iteration has no set order; oldest first relies on file names that sort by time.
    std::sort(files.begin(), files.end());
    return files;
}

nlohmann::json ReportRig::lastReport() const
{
    const std::vector<std::string> files = reports();
    if (files.empty()) {
        // ADD_FAILURE marks the test failed but does not leave the function, so a value must still
        // be returned.
        ADD_FAILURE() << "no report in " << reportDirectory();
        return nlohmann::json::object();
    }
    std::ifstream in(files.back());
    return nlohmann::json::parse(in);
}

std::set<ReportRig::TableEntry> ReportRig::flashedTable() const
{
    std::string error;
    std::optional<ovxsim::CameraMemory> memory = ovxsim::StateFile::read(sim_.dir().file("state.bin"), error);
    if (!memory) {
        ADD_FAILURE() << error;
        return {};
    }
    const std::vector<uint8_t>& area3 = memory->area(3);
    const DefectTableCodec::Header header = DefectTableCodec::decodeHeader(area3.data());
    // Being a set, it holds an entry that occurs twice with the same flags only once, and its
    // order does not depend on the table's.
    std::set<TableEntry> entries;
    uint16_t row = 0;
    for (uint32_t section = 0; section < DefectTableCodec::SECTION_COUNT; ++section) {
        // The header counts 16-bit words, so 10 words make a span of 20 bytes. The span only
        // borrows from memory, which must outlive the loop.
        std::span<const uint8_t> words(area3.data() + DefectTableCodec::sectionStart(header, section),
                                       static_cast<std::size_t>(2u * header.words[section]));
        DefectTableCodec::decodeSection(section, words, row, [&](const DefectTableCodec::Entry& entry) {
            entries.insert({entry.column, entry.row, entry.flags});
            return true;
        });
    }
    return entries;
}

// Uses the same tuple order as flashedTable, so the two sets compare directly. A missing key makes
// at() throw, as it does for the empty object lastReport returns without a report.
std::set<ReportRig::TableEntry> reportedDefects(const nlohmann::json& report)
{
    std::set<ReportRig::TableEntry> entries;
    for (const nlohmann::json& defect : report.at("compensations").back().at("defects"))
        entries.insert(
            {defect.at("x").get<uint32_t>(), defect.at("y").get<uint32_t>(), defect.at("flags").get<uint8_t>()});
    return entries;
}

} // namespace pixadj::test
