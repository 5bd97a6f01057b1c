// The files a run or a command makes beside other people's files cannot be
// redirected nor blocked: a file or link already in the place of a partial
// file is left as it was and another name is tried, a link in the place of
// the file itself is replaced, and what any link points to is never touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// The names of the partial files AtomicFile tries, made known: out.dat's
// first try is out.dat.partial-try00001, its second ...-try00002.
class KnownLetters {
public:
    KnownLetters() { AtomicFile::setLetters(&letters_); }
    ~KnownLetters() { AtomicFile::setLetters(nullptr); }
    KnownLetters(const KnownLetters&) = delete;
    KnownLetters& operator=(const KnownLetters&) = delete;

    static std::string tried(const std::string& path, int n)
    {
        char letters[16];
        std::snprintf(letters, sizeof letters, "try%05d", n);
        return path + AtomicFile::PARTIAL_SUFFIX + letters;
    }
    int tries() const { return tries_; }

private:
    int tries_ = 0;
    AtomicFile::Letters letters_ = [this] {
        const std::string name = tried("", ++tries_);
        return name.substr(name.size() - AtomicFile::RANDOM_LETTERS);
    };
};

struct PlantedCase {
    const char* name;
    // Plants what the case is about; false to skip it on this system.
    std::function<bool(const Place&)> plant;
    const char* out; // what out.dat holds after
    int tries;       // the partial names tried
};

std::string firstTry(const Place& p)
{
    return KnownLetters::tried(p.out, 1);
}

const PlantedCase CASES[] = {
    {"nothing in the way", [](const Place&) { return true; }, "new", 1},
    {"an older file in its place",
     [](const Place& p) {
         std::ofstream(p.out, std::ios::binary) << "older";
         return true;
     },
     "new", 1},
    {"a link in its place", [](const Place& p) { return p.link(p.out, p.victim); }, "new", 1},
    {"a partial file of a writer that was killed",
     [](const Place& p) {
         std::ofstream(firstTry(p), std::ios::binary) << "stale";
         std::ofstream(p.out + ".partial", std::ios::binary) << "stale";
         return true;
     },
     "new", 2},
    {"a link in the place of the first partial file", [](const Place& p) { return p.link(firstTry(p), p.victim); },
     "new", 2},
    {"dangling links in the place of the first three",
     [](const Place& p) {
         for (int n = 1; n <= 3; ++n) {
             if (!p.link(KnownLetters::tried(p.out, n), p.dir.file("made-through-the-link")))
                 return false;
         }
         return true;
     },
     "new", 4},
};

class PlantedFile : public ::testing::TestWithParam<PlantedCase> {};

// What is in the directory, but out.dat: each name and what it holds or
// where it links.
std::map<std::string, std::string> othersIn(const Place& place)
{
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(place.dir.path())) {
        if (entry.path() == fs::path(place.out))
            continue;
        found[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : contentOf(entry.path().string());
    }
    return found;
}

TEST_P(PlantedFile, NeverRedirectsTheWriteNorWaitsForIt)
{
    const PlantedCase& c = GetParam();
    const Place place;
    const KnownLetters letters;
    if (!c.plant(place))
        GTEST_SKIP() << "no symbolic links on this system";
    const std::map<std::string, std::string> before = othersIn(place);
    std::string error;
    EXPECT_TRUE(AtomicFile::write(place.out, "new", error)) << error;
    EXPECT_EQ(letters.tries(), c.tries);
    EXPECT_EQ(contentOf(place.out), c.out);
    EXPECT_FALSE(fs::is_symlink(place.out));
    // Whatever was planted is there as it was, the victim among it, and the
    // partial file is gone.
    EXPECT_EQ(othersIn(place), before);
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedFile, ::testing::ValuesIn(CASES), test::CaseName());

TEST(ReportFilesTest, AWriteWhoseEveryPartialNameIsTakenIsRefusedAndTouchesNothing)
{
    const Place place;
    const KnownLetters letters;
    for (int n = 1; n <= AtomicFile::TRIES; ++n)
        std::ofstream(KnownLetters::tried(place.out, n), std::ios::binary) << "stale";
    std::string error;
    EXPECT_FALSE(AtomicFile::write(place.out, "new", error));
    EXPECT_EQ(error, "cannot create " + KnownLetters::tried(place.out, AtomicFile::TRIES) + ": File exists");
    EXPECT_EQ(letters.tries(), AtomicFile::TRIES);
    EXPECT_FALSE(fs::exists(place.out));
    EXPECT_EQ(contentOf(KnownLetters::tried(place.out, 1)), "stale");
}

TEST(ReportFilesTest, WritesOneAfterAnotherLeaveNoPartialFileBehind)
{
    const Place place;
    std::string error;
    ASSERT_TRUE(AtomicFile::write(place.out, "one", error)) << error;
    ASSERT_TRUE(AtomicFile::write(place.out, "two", error)) << error;
    EXPECT_EQ(contentOf(place.out), "two");
    EXPECT_EQ(othersIn(place), (std::map<std::string, std::string>{{"victim.txt", "victim"}}));
}

TEST(ReportFilesTest, ARunsReportGoesPastALinkInThePlaceOfItsPartialFile)
{
    const Place place;
    const KnownLetters letters;
    RunRecord record;
    record.ran = true;
    record.startedAtMs = 1706688900123;
    record.device.chosen = true;
    record.device.serial = "SIM00001";
    const std::string stem = RunReport::fileStem(record);
    if (!place.link(KnownLetters::tried(place.dir.file(stem + ".json"), 1), place.victim) ||
        !place.link(place.dir.file(stem + ".json.partial"), place.victim))
        GTEST_SKIP() << "no symbolic links on this system";
    const std::string path = ReportWriter::write(record, place.dir.path());
    EXPECT_EQ(fs::path(path).filename(), stem + ".json");
    EXPECT_EQ(contentOf(place.victim), "victim");
    EXPECT_NE(contentOf(path).find("\"serial\": \"SIM00001\""), std::string::npos);
}

TEST(ReportFilesTest, ARunsReportTakesTheNextNameWhenItsOwnIsTaken)
{
    const Place place;
    RunRecord record;
    record.ran = true;
    record.startedAtMs = 1706688900123;
    const std::string stem = RunReport::fileStem(record);
    std::ofstream(place.dir.file(stem + ".json"), std::ios::binary) << "another report";
    const std::string path = ReportWriter::write(record, place.dir.path());
    EXPECT_EQ(fs::path(path).filename(), stem + "-2.json");
    EXPECT_EQ(contentOf(place.dir.file(stem + ".json")), "another report");
    EXPECT_TRUE(fs::exists(place.dir.file(stem + "-2.png")));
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
