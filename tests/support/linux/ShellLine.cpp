#include "support/ShellLine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace pixadj::test {

ShellOutcome runShellLine(const std::string& directory, const std::string& line)
{
    const std::filesystem::path dir(directory);
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string lineFile = (dir / "line.sh").string();
    std::ofstream(lineFile, std::ios::binary) << line << "\n";
    const std::string command =
        "cd '" + directory +
        "' && PIXADJ_TIME_SCALE=0 PIXADJ='" PIXADJ_BUILD_DIR "/pixadj' bash line.sh </dev/null 2>'" + errFile + "'";
    ShellOutcome outcome{-1, {}, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            outcome.out.append(buffer, count);
        const int status = pclose(pipe);
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile, std::ios::binary);
        outcome.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(errFile);
    std::filesystem::remove(lineFile);
    return outcome;
}

} // namespace pixadj::test
