#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoadedDriver.h"
#include "support/WorkDir.h"

namespace pixadj::test {

// Each test in a fresh directory with its own scenario, state and trace files.
class SimDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PIXADJ_SIM_SCENARIO", dir.file("scenario.toml").c_str(), 1);
        setenv("PIXADJ_SIM_STATE", dir.file("state.bin").c_str(), 1);
        setenv("PIXADJ_SIM_TRACE", dir.file("trace.txt").c_str(), 1);
        scenario("");
        doneEvents = 0;
        lastStatus = 0;
    }
    void TearDown() override
    {
        unsetenv("PIXADJ_SIM_SCENARIO");
        unsetenv("PIXADJ_SIM_STATE");
        unsetenv("PIXADJ_SIM_TRACE");
    }

    void scenario(const std::string& text) { dir.write("scenario.toml", text); }

    std::vector<std::string> trace() const
    {
        std::ifstream in(dir.file("trace.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    WorkDir dir;
};

} // namespace pixadj::test
