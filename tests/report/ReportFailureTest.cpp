// A report directory that cannot be written changes nothing of the run: the
// result, the process line and the log are those of the same run without
// reports, and the failure is one line in the directory's error file where
// that can be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "LargeReportScenario.h"
#include "support/CaseName.h"
#include "support/FileSizeLimit.h"
#include "support/ReportRig.h"
#include "support/WithCase.h"
#include "support/WriteProtection.h"
#include "ui/ViewRecording.h"

namespace pixadj {
namespace {

struct Unwritable {
    const char* name;
    // Spoils the rig's report directory; returns why the case cannot be
    // made here, or empty.
    std::function<std::string(test::ReportRig&)> spoil;
    uint64_t fileSizeLimit; // a full disk: no file beyond it (0: none)
    bool errorFileWritten;  // the directory still takes its error file
};

const Unwritable CASES[] = {
    {"a file in place of the directory's parent",
     [](test::ReportRig& rig) {
         std::ofstream(rig.sim().dir().file("blocker")) << "not a directory";
         rig.setReportDirectory(rig.sim().dir().file("blocker") + "/reports");
         return std::string();
     },
     0, false},
    {"a read-only directory",
     [](test::ReportRig& rig) {
         std::filesystem::create_directory(rig.reportDirectory());
         std::filesystem::permissions(rig.reportDirectory(),
                                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return test::whyUnwritableDirectoriesTakeFiles();
     },
     0, false},
    {"a full disk", [](test::ReportRig&) { return std::string(); }, 256 * 1024, true},
};

using UnwritableReportDirectory = test::WithCase<::testing::Test, Unwritable>;

TEST_P(UnwritableReportDirectory, LeavesTheRunAsItWas)
{
    const Unwritable& unwritable = GetParam();
    test::ReportRig plain(test::MANY_HOT_PIXELS);
    plain.setReportDirectory("");
    const ResultCode expected = plain.run(1);
    const std::string log = plain.lastWindow().logText();
    const std::string processLine = plain.lastWindow().processLine();

    test::ReportRig rig(test::MANY_HOT_PIXELS);
    if (const std::string why = unwritable.spoil(rig); !why.empty())
        GTEST_SKIP() << why;
    ResultCode result;
    {
        std::unique_ptr<test::FileSizeLimit> full;
        if (unwritable.fileSizeLimit) {
            full = std::make_unique<test::FileSizeLimit>(unwritable.fileSizeLimit);
            if (!full->applied())
                GTEST_SKIP() << "no file size limit on this system";
        }
        result = rig.run(1);
    }
    EXPECT_EQ(result, expected);
    EXPECT_EQ(rig.lastWindow().logText(), log);
    EXPECT_EQ(rig.lastWindow().processLine(), processLine);
    EXPECT_EQ(rig.flashedTable(), plain.flashedTable());
    EXPECT_TRUE(rig.reports().empty());

    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(rig.reportDirectory(), error))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "report-errors.log" ? ".log" : "")
            << "left behind: " << entry.path();
    if (unwritable.errorFileWritten) {
        std::ifstream errors(rig.reportDirectory() + "/report-errors.log");
        std::ostringstream read;
        read << errors.rdbuf();
        const std::string text = read.str();
        EXPECT_NE(text.find("pixadj: run report not written: cannot write"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, UnwritableReportDirectory, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
