#include "report/ReportWriter.h"

#include <cstdio>
#include <exception>

#include "camera/RunRecord.h"
#include "report/DefectMap.h"
#include "report/PngEncoder.h"
#include "report/ReportFiles.h"
#include "report/RunReport.h"

namespace pixadj {

namespace {

void reportFailure(const std::string& directory, const std::string& reason) noexcept
{
    try {
        const std::string line = "pixadj: run report not written: " + reason;
        std::fprintf(stderr, "%s\n", line.c_str());
        ReportFiles::noteFailure(directory, RunReport::isoTime(RecordedStep::wallClockMs()) + " " + line);
    } catch (...) {
        std::fprintf(stderr, "pixadj: run report not written\n");
    }
}

std::string writeFiles(const RunRecord& record, const std::string& directory)
{
    std::string error;
    if (!ReportFiles::makeDirectory(directory, error)) {
        reportFailure(directory, error);
        return {};
    }
    const nlohmann::json report = RunReport::toJson(record);
    const std::string stem = RunReport::fileStem(record);
    std::string path = ReportFiles::freeName(directory, stem, ".json");
    if (!ReportFiles::writeAtomically(path, RunReport::toText(report), error)) {
        reportFailure(directory, error);
        return {};
    }
    const std::string mapPath = path.substr(0, path.size() - 5) + ".png";
    std::string png;
    if (!PngEncoder::encode(DefectMap::render(report, DefectMap::View{}), png, error) ||
        !ReportFiles::writeAtomically(mapPath, png, error))
        reportFailure(directory, "defect map: " + error);
    return path;
}

} // namespace

std::string ReportWriter::write(const RunRecord& record, const std::string& directory)
{
    try {
        return writeFiles(record, directory);
    } catch (const std::exception& failure) {
        reportFailure(directory, failure.what());
    } catch (...) {
        reportFailure(directory, "unknown failure");
    }
    return {};
}

} // namespace pixadj
