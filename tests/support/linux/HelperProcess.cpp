#include "support/HelperProcess.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pixadj::test {

HelperProcess::HelperProcess(const std::string& test, const std::string& argument)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for a helper process");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* arguments[] = {program.data(), filter.data(), nullptr};
    std::vector<std::string> settings;
    for (char** entry = environ; *entry; ++entry)
        settings.emplace_back(*entry);
    settings.push_back("PIXADJ_TEST_HELPER=" + argument);
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    if (status != 0) {
        close(input[1]);
        close(output[0]);
        throw std::runtime_error("the helper process could not be started");
    }
    process_ = pid;
    input_ = input[1];
    output_ = output[0];
}

HelperProcess::~HelperProcess()
{
    if (!ended_)
        (void)kill();
    closeInput();
    if (output_ >= 0)
        close(static_cast<int>(output_));
}

bool HelperProcess::readMore()
{
    char buffer[4096];
    ssize_t count = 0;
    do {
        count = read(static_cast<int>(output_), buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0)
        return false;
    buffered_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

void HelperProcess::closeInput()
{
    if (input_ >= 0)
        close(static_cast<int>(input_));
    input_ = -1;
}

bool HelperProcess::kill()
{
    if (ended_)
        return false;
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    waitpid(static_cast<pid_t>(process_), &status_, 0);
    ended_ = true;
    return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
}

bool HelperProcess::endedWell()
{
    if (!ended_) {
        while (waitpid(static_cast<pid_t>(process_), &status_, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

} // namespace pixadj::test
