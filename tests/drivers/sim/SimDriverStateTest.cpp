// The simulated camera's state across sessions and processes: one session
// at a time holds a camera, as one process claims a USB device; a holder that
// is killed frees it; a state file that is a link is written where it
// points; what killed writers left beside it goes at the next write.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SimDriverTest.h"

extern char** environ;

namespace pixadj::test {
namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CommandResult {
    int exitStatus = -1;
    std::string output;
};

class SimDriverState : public SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        dir.copyExample("STD.DAT");
    }

    // pixadj run in the work directory on the simulated camera of this test
    // (its scenario and state file), the waits free, the window on the
    // terminal; standard error joined to the output.
    CommandResult runPixadj() const
    {
        const std::string command = "cd '" + dir.path() +
                                    "' && exec env PIXADJ_TIME_SCALE=0 '" PIXADJ_BUILD_DIR
                                    "/pixadj' run --ui console </dev/null 2>&1";
        CommandResult result;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return result;
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.output.append(buffer, count);
        const int status = pclose(pipe);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // A flashed table of this test's own: the end words of four empty
    // sections, and a mark after them that no run writes.
    void flashOwnTable(LoadedDriver& driver)
    {
        std::vector<uint8_t> table(64, 0);
        table[24] = 0xE0;
        table[60] = 0x5A;
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, table), PTP_RC_OK);
        ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
    }
};

// Both driver files of one process are two drivers: the second cannot open
// the camera the first holds, until the first's session ends.
TEST_F(SimDriverState, ASecondSessionCannotOpenTheCameraUntilTheFirstCloses)
{
    LoadedDriver first(libraryPath("libOvxPTP.so"));
    LoadedDriver second(libraryPath("libOvxPTPDi.so"));
    first.start();
    ASSERT_EQ(second.open(), OVX_OK) << "the driver opens; the camera is what is taken";
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.openDevice(), OVX_ERROR_IO);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ovxsim: the camera of " + dir.file("state.bin") + " is in a session of another process"),
              std::string::npos)
        << said;
    ASSERT_EQ(first.closeDevice(), OVX_OK);
    EXPECT_EQ(second.openDevice(), OVX_OK);
    EXPECT_EQ(first.openDevice(), OVX_ERROR_IO);
    ASSERT_EQ(second.close(), OVX_OK) << "command 7 ends the session too";
    EXPECT_EQ(first.openDevice(), OVX_OK);
}

// The camera a session opens has the flash as it is then, whatever another
// session flashed since this driver was opened.
TEST_F(SimDriverState, ASessionOpensOnTheFlashAsItIsThen)
{
    LoadedDriver first(libraryPath("libOvxPTP.so"));
    LoadedDriver second(libraryPath("libOvxPTPDi.so"));
    ASSERT_EQ(second.open(), OVX_OK);
    first.start();
    flashOwnTable(first);
    ASSERT_EQ(first.closeDevice(), OVX_OK);
    ASSERT_EQ(second.openDevice(), OVX_OK);
    std::vector<uint8_t> mark(1);
    ASSERT_EQ(second.read(VENDOR_OP_READ_DEFECT_TABLE, 60, mark), PTP_RC_OK);
    EXPECT_EQ(mark[0], 0x5A);
}

// Two processes: while this one holds the camera, pixadj run on it ends with
// 103 (the device cannot be opened) and leaves the flashed table as it was;
// once this session ends, the run adjusts the camera.
TEST_F(SimDriverState, TwoProcessesOnOneCamera)
{
    LoadedDriver holder;
    holder.start();
    flashOwnTable(holder);
    const std::string flashed = fileText(dir.file("state.bin"));

    const CommandResult refused = runPixadj();
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_NE(refused.output.find("is in a session of another process"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("Result: 103 USB Comm. OpenSession command Error\n"), std::string::npos)
        << refused.output;
    EXPECT_EQ(fileText(dir.file("state.bin")), flashed);

    ASSERT_EQ(holder.closeDevice(), OVX_OK);
    const CommandResult adjusted = runPixadj();
    EXPECT_EQ(adjusted.exitStatus, 0) << adjusted.output;
    EXPECT_NE(fileText(dir.file("state.bin")), flashed);
}

// A holder killed with SIGKILL, in the middle of its session: the system
// drops its lock, and the next session opens the camera. The holder is a
// pixadj run whose GetDeviceInfo never ends (it waits for as long as the
// module's bound allows); its trace, a pipe, tells when it holds the camera.
TEST_F(SimDriverState, AHolderKilledWithSigkillFreesTheCamera)
{
    scenario("[[faults]]\noperation = 0x1001\npending = \"never\"\n");
    const std::string trace = dir.file("trace.fifo");
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    // Read and write: the holder's opens never wait for a reader.
    const int traceFd = open(trace.c_str(), O_RDWR);
    ASSERT_GE(traceFd, 0);

    std::vector<std::string> settings = {"PIXADJ_SIM_TRACE=" + trace, "PIXADJ_TIME_SCALE=1",
                                         "PIXADJ_PENDING_TIMEOUT_MS=4294967295"};
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("PIXADJ_SIM_TRACE=", 0) && text.rfind("PIXADJ_TIME_SCALE=", 0))
            settings.push_back(text);
    }
    std::vector<char*> envp;
    envp.reserve(settings.size() + 1);
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = PIXADJ_BUILD_DIR "/pixadj";
    std::string run = "run", ui = "--ui", console = "console";
    char* argv[] = {program.data(), run.data(), ui.data(), console.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t holder = 0;
    ASSERT_EQ(posix_spawn(&holder, program.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);

    // Its trace up to its GetDeviceInfo, or its end should it end first.
    const int holderFd = pidfd_open(holder, 0);
    ASSERT_GE(holderFd, 0);
    std::string lines;
    char buffer[512];
    while (lines.find("op=1001") == std::string::npos) {
        pollfd waits[] = {{traceFd, POLLIN, 0}, {holderFd, POLLIN, 0}};
        ASSERT_GT(poll(waits, 2, -1), 0);
        ASSERT_FALSE(waits[1].revents & POLLIN) << "the holder ended before it held the camera:\n" << lines;
        const ssize_t count = read(traceFd, buffer, sizeof buffer);
        ASSERT_GT(count, 0);
        lines.append(buffer, static_cast<std::size_t>(count));
    }
    close(holderFd);
    EXPECT_NE(lines.find("cmd=4 dev=1 status=0"), std::string::npos) << lines;
    LoadedDriver next;
    ASSERT_EQ(next.open(), OVX_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(next.openDevice(), OVX_ERROR_IO) << "the holder has the camera";
    (void)testing::internal::GetCapturedStderr();

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    close(traceFd);

    EXPECT_EQ(next.openDevice(), OVX_OK);
}

// The state file named through a link: the file it points to, in its own
// directory, is what a flash writes (and whose lock a session takes); the
// link stays a link.
TEST_F(SimDriverState, AStateFileThatIsALinkIsWrittenWhereItPoints)
{
    const std::filesystem::path elsewhere = std::filesystem::path(dir.path()) / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const std::string target = (elsewhere / "camera.state").string();
    {
        LoadedDriver driver;
        driver.start();
        ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
        driver.close();
    }
    std::filesystem::rename(dir.file("state.bin"), target);
    std::filesystem::remove(dir.file("state.bin.lock"));
    std::filesystem::create_symlink("elsewhere/camera.state", dir.file("state.bin"));

    LoadedDriver driver;
    driver.start();
    flashOwnTable(driver);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("state.bin")));
    EXPECT_EQ(fileText(target)[16 + 8 + 60], 0x5A) << "the flash is in the file the link names";
    EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("state.bin.lock")));

    // A second name for the same camera is the same camera.
    LoadedDriver other(libraryPath("libOvxPTPDi.so"));
    setenv("PIXADJ_SIM_STATE", target.c_str(), 1);
    ASSERT_EQ(other.open(), OVX_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(other.openDevice(), OVX_ERROR_IO);
    (void)testing::internal::GetCapturedStderr();
}

// What a writer killed before its rename left (state.bin.tmp.<its pid>) is
// removed at the next write; other files stay.
TEST_F(SimDriverState, TemporaryFilesOfKilledWritersGoAtTheNextWrite)
{
    const char* const leftovers[] = {"state.bin.tmp.1", "state.bin.tmp.4194303"};
    const char* const others[] = {"state.bin.tmp.", "state.bin.tmp.12x", "other.bin.tmp.7", "state.bin.old"};
    for (const char* name : leftovers)
        dir.write(name, "half a state file");
    for (const char* name : others)
        dir.write(name, "not ours");

    LoadedDriver driver;
    driver.start();
    for (const char* name : leftovers)
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << "nothing goes before a write: " << name;
    ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
    for (const char* name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const char* name : others)
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
}

} // namespace
} // namespace pixadj::test
