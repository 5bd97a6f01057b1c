// A host with its own handler of SIGXFSZ: a file-size limit that the report
// reaches is one failed write, and the host's handler is its own again after
// the run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "LargeReportScenario.h"
#include "support/FileSizeLimit.h"
#include "support/ReportRig.h"

namespace pixadj {
namespace {

volatile std::sig_atomic_t fileSizeSignals = 0;

void countFileSizeSignal(int)
{
    fileSizeSignals = fileSizeSignals + 1;
}

// A host whose own handler of SIGXFSZ counts the signals, under a file-size
// limit that the report reaches: the module writes its records with the
// signal ignored, so that the limit is one failed write, and gives the host
// its handler back.
TEST(ReportSignalTest, AFileSizeLimitIsAFailedWriteNeverTheHostsSignal)
{
    test::ReportRig plain(test::MANY_HOT_PIXELS);
    plain.setReportDirectory("");
    const ResultCode expected = plain.run(1);

    test::ReportRig rig(test::MANY_HOT_PIXELS);
    struct sigaction host {};
    host.sa_handler = countFileSizeSignal;
    sigemptyset(&host.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGXFSZ, &host, &before), 0);
    fileSizeSignals = 0;
    ResultCode result;
    {
        const test::FileSizeLimit full(uint64_t{256} * 1024, test::FileSizeLimit::Signal::AsTheHostHasIt);
        result = rig.run(1);
    }
    struct sigaction after {};
    sigaction(SIGXFSZ, &before, &after);
    EXPECT_EQ(fileSizeSignals, 0);
    EXPECT_EQ(after.sa_handler, &countFileSizeSignal);
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(rig.reports().empty());
    std::ifstream errors(rig.reportDirectory() + "/report-errors.log");
    std::ostringstream read;
    read << errors.rdbuf();
    EXPECT_NE(read.str().find("pixadj: run report not written: cannot write"), std::string::npos) << read.str();
}

} // namespace
} // namespace pixadj
