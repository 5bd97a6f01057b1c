// The simulated camera's state across processes, through the system's own
// calls: a second process cannot open a camera one holds, a holder killed
// with SIGKILL frees it, a state file that is a link is written where it
// points.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SimDriverStateTest.h"

extern char** environ;

namespace pixadj::test {
namespace {

struct CommandResult {
    int exitStatus = -1;
    std::string output;
};

class SimDriverProcesses : public SimDriverState {
protected:
    void SetUp() override
    {
        SimDriverState::SetUp();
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
};

// Two processes: while this one holds the camera, pixadj run on it ends with
// 103 (the device cannot be opened) and leaves the flashed table as it was;
// once this session ends, the run adjusts the camera.
TEST_F(SimDriverProcesses, TwoProcessesOnOneCamera)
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
TEST_F(SimDriverProcesses, AHolderKilledWithSigkillFreesTheCamera)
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
    // Through the system call itself: the C library's declaration of
    // pidfd_open has had C linkage only since a point release.
    const int holderFd = static_cast<int>(syscall(SYS_pidfd_open, holder, 0U));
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
TEST_F(SimDriverProcesses, AStateFileThatIsALinkIsWrittenWhereItPoints)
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
    EXPECT_EQ(fileText(target)[MARK_IN_STATE_FILE], 0x5A) << "the flash is in the file the link names";
    EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("state.bin.lock")));

    // A second name for the same camera is the same camera.
    LoadedDriver other(libraryPath("OvxPTPDi"));
    Environment::set("PIXADJ_SIM_STATE", target);
    ASSERT_EQ(other.open(), OVX_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(other.openDevice(), OVX_ERROR_IO);
    (void)testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace pixadj::test
