#include "ReportSchema.h"

#include <array>
#include <cstdio>

namespace pixadj::test {

namespace {

const std::string PYTHON = "/usr/bin/python3";

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

bool ReportSchema::available()
{
    return std::system((PYTHON + " -c 'import jsonschema' 2>/dev/null").c_str()) == 0;
}

std::string ReportSchema::errors(const std::vector<std::string>& reports)
{
    std::string command = PYTHON + " " + quoted(std::string(PIXADJ_SOURCE_DIR) + "/tests/report/validate-report.py") +
                          " " + quoted(std::string(PIXADJ_SOURCE_DIR) + "/share/pixadj/schemas/run-report.schema.json");
    for (const std::string& report : reports)
        command += " " + quoted(report);
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "cannot start " + PYTHON;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (status != 0 && output.empty())
        output = "the validator failed with status " + std::to_string(status);
    return status == 0 ? std::string() : output;
}

} // namespace pixadj::test
