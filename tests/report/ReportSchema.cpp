#include "ReportSchema.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    const std::string output = reports.empty() ? std::string("validation.txt") : reports.front() + ".validation";
    std::string command = PYTHON + " " + quoted(std::string(PIXADJ_SOURCE_DIR) + "/tests/report/validate-report.py") +
                          " " + quoted(std::string(PIXADJ_SOURCE_DIR) + "/share/pixadj/schemas/run-report.schema.json");
    for (const std::string& report : reports)
        command += " " + quoted(report);
    command += " >" + quoted(output) + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(output.c_str());
    if (status == 0)
        return {};
    return text.str().empty() ? "the validator failed with status " + std::to_string(status) : text.str();
}

} // namespace pixadj::test
