#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixadj::test {

// Another process for a test: the test program started again to run one
// helper test of its own (support/<os>/HelperProcess.cpp: posix_spawn on
// Linux, CreateProcessW on Windows, where there is no fork). The helper gets
// its argument through PIXADJ_TEST_HELPER, reads what the test gives on its
// standard input and says what it has done in lines on its standard output.
// A helper test that is not started so skips: ctest does not list helpers.
class HelperProcess {
public:
    // Starts the helper test ("Suite.Name") with its argument.
    HelperProcess(const std::string& test, const std::string& argument);
    // Kills a helper that still runs.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line the helper said (without the rest of its output),
    // nothing once its output has ended.
    [[nodiscard]] std::optional<std::string> heard();

    // Ends the helper's standard input: its waitForInputEnd() returns.
    void closeInput();

    // Kills the helper at once (SIGKILL; TerminateProcess) and waits for
    // its end: true when it was still running.
    [[nodiscard]] bool kill();

    // Waits for the helper's end: true when it ended with status 0.
    [[nodiscard]] bool endedWell();

    // In the helper: its argument, nothing when the test runs as a test of
    // its own.
    [[nodiscard]] static std::optional<std::string> argument();
    // In the helper: says a line to the test.
    static void say(const std::string& line);
    // In the helper: waits until the test closes its input.
    static void waitForInputEnd();

private:
    // Reads what the helper wrote next into buffered_; false at its end.
    [[nodiscard]] bool readMore();

    intptr_t process_ = -1; // the process id, or its HANDLE on Windows
    intptr_t input_ = -1;   // the write end of its standard input
    intptr_t output_ = -1;  // the read end of its standard output
    std::string buffered_;
    bool ended_ = false;
    int status_ = 0;
};

} // namespace pixadj::test
