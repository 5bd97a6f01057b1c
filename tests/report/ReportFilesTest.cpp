// The files a run or a command makes beside other people's files cannot be
// redirected: a file or link already in the place of a partial file refuses
// the write and is left as it was, a link in the place of the file itself is
// replaced, and what any link points to is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>

#include "camera/RunRecord.h"
#include "platform/AtomicFile.h"
#include "report/ReportFiles.h"
#include "report/ReportWriter.h"
#include "report/RunReport.h"
#include "support/CaseName.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The directory of a case: the file written is out.dat, the file a link may
// point to victim.txt, which holds "victim".
struct Place {
    test::TemporaryDirectory dir{"pixadj-report-files-"};
    std::string out = dir.file("out.dat");
    std::string victim = dir.file("victim.txt");

    Place() { std::ofstream(victim, std::ios::binary) << "victim"; }

    // A symbolic link; false where the system makes none (Wine).
    bool link(const std::string& at, const std::string& to) const
    {
        std::error_code code;
        fs::create_symlink(to, at, code);
        return !code;
    }
};

struct PlantedCase {
    const char* name;
    // Plants what the case is about; false to skip it on this system.
    std::function<bool(const Place&)> plant;
    bool written;
    const char* out;   // what out.dat holds after (nullptr: nothing there)
    const char* error; // a part of the reason when not written
};

const PlantedCase CASES[] = {
    {"nothing in the way", [](const Place&) { return true; }, true, "new", ""},
    {"an older file in its place",
     [](const Place& p) {
         std::ofstream(p.out, std::ios::binary) << "older";
         return true;
     },
     true, "new", ""},
    {"a link in its place", [](const Place& p) { return p.link(p.out, p.victim); }, true, "new", ""},
    {"a link in the place of the partial file", [](const Place& p) { return p.link(p.out + ".partial", p.victim); },
     false, nullptr, "cannot create"},
    {"a dangling link in the place of the partial file",
     [](const Place& p) { return p.link(p.out + ".partial", p.dir.file("made-through-the-link")); }, false, nullptr,
     "cannot create"},
    {"a stale partial file",
     [](const Place& p) {
         std::ofstream(p.out + ".partial", std::ios::binary) << "stale";
         return true;
     },
     false, nullptr, "cannot create"},
};

class PlantedFile : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedFile, NeverRedirectsTheWrite)
{
    const PlantedCase& c = GetParam();
    const Place place;
    if (!c.plant(place))
        GTEST_SKIP() << "no symbolic links on this system";
    const std::string partialBefore = contentOf(place.out + ".partial");
    std::string error;
    EXPECT_EQ(AtomicFile::write(place.out, "new", error), c.written) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(contentOf(place.victim), "victim");
    EXPECT_FALSE(fs::exists(place.dir.file("made-through-the-link")));
    std::error_code code;
    if (c.out) {
        EXPECT_EQ(contentOf(place.out), c.out);
        EXPECT_FALSE(fs::is_symlink(place.out));
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(place.out, code)));
    }
    // What was in the partial file's place is still there, as it was.
    if (!c.written) {
        EXPECT_EQ(contentOf(place.out + ".partial"), partialBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedFile, ::testing::ValuesIn(CASES), test::CaseName());

TEST(ReportFilesTest, ARunsReportGoesPastALinkInThePlaceOfItsPartialFile)
{
    const Place place;
    RunRecord record;
    record.ran = true;
    record.startedAtMs = 1706688900123;
    record.device.chosen = true;
    record.device.serial = "SIM00001";
    const std::string stem = RunReport::fileStem(record);
    if (!place.link(place.dir.file(stem + ".json.partial"), place.victim))
        GTEST_SKIP() << "no symbolic links on this system";
    const std::string path = ReportWriter::write(record, place.dir.path());
    EXPECT_EQ(fs::path(path).filename(), stem + "-2.json");
    EXPECT_EQ(contentOf(place.victim), "victim");
    EXPECT_NE(contentOf(path).find("\"serial\": \"SIM00001\""), std::string::npos);
}

TEST(ReportFilesTest, TheErrorFileIsNeverWrittenThroughALink)
{
    const Place place;
    if (!place.link(place.dir.file(ReportFiles::ERROR_FILE), place.victim))
        GTEST_SKIP() << "no symbolic links on this system";
    ReportFiles::noteFailure(place.dir.path(), "a failure");
    EXPECT_EQ(contentOf(place.victim), "victim");
}

TEST(ReportFilesTest, TheErrorFileGrowsByALineEachFailure)
{
    const Place place;
    ReportFiles::noteFailure(place.dir.path(), "first");
    ReportFiles::noteFailure(place.dir.path(), "second");
    EXPECT_EQ(contentOf(place.dir.file(ReportFiles::ERROR_FILE)), "first\nsecond\n");
}

} // namespace
} // namespace pixadj
