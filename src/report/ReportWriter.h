#pragma once

#include <string>

namespace pixadj {

struct RunRecord;

// Writes the report of a run into a directory, after its outcome: the JSON
// report and, where the build has PNG, the defect map beside it, each
// atomically. Nothing here can change the run: every failure (a directory
// that cannot be made or written, a full disk, no memory) becomes one line
// on standard error and in the directory's error file.
class ReportWriter {
public:
    // The path of the report written, or empty when it could not be.
    static std::string write(const RunRecord& record, const std::string& directory);
};

} // namespace pixadj
