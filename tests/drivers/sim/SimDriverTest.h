/*
 * Gives a driver test its own working directory and points the simulator's three environment
 * variables into it, so scenario, state and trace do not carry over between tests; a test writes
 * its scenario before it opens a LoadedDriver.
 */
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoadedDriver.h"
#include "platform/Environment.h"
#include "support/WorkDir.h"

namespace pixadj::test {

// Each test in a fresh directory with its own scenario, state and trace files.
class SimDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Environment::set("PIXADJ_SIM_SCENARIO", dir.file("scenario.toml"));
        Environment::set("PIXADJ_SIM_STATE", dir.file("state.bin"));
        Environment::set("PIXADJ_SIM_TRACE", dir.file("trace.txt"));
        scenario("");
        // These two live outside the fixture and would otherwise keep the previous test's values.
        doneEvents = 0;
        lastStatus = 0;
    }
    void TearDown() override
    {
        Environment::unset("PIXADJ_SIM_SCENARIO");
        Environment::unset("PIXADJ_SIM_STATE");
        Environment::unset("PIXADJ_SIM_TRACE");
    }

    void scenario(const std::string& text) { dir.write("scenario.toml", text); }

    // Returns the trace so far, or an empty list when no trace file exists.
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
