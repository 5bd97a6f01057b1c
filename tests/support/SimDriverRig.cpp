/*
 * Directs the simulated driver through environment variables and parses the trace it writes. The
 * scenario, trace and state files share one working directory. Nothing of the trace is cached:
 * each query parses the file anew and so sees the lines written up to then.
 */
#include "support/SimDriverRig.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "camera/CameraLink.h"

namespace pixadj::test {

std::string TraceLine::field(const std::string& key) const
{
    auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

uint64_t TraceLine::number(const std::string& key) const
{
    const std::string value = field(key);
    if (value.empty())
        return 0;
    // The base depends on the key: op=10 reads as 16, cmd=10 as 10.
    return std::strtoull(value.c_str(), nullptr, key == "op" || key == "rc" ? 16 : 10);
}

SimDriverRig::SimDriverRig(const std::string& scenario)
{
    setEnvironment("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
    setEnvironment("PIXADJ_SIM_SCENARIO", dir_.file("scenario.toml"));
    setEnvironment("PIXADJ_SIM_TRACE", dir_.file("trace.txt"));
    setEnvironment("PIXADJ_SIM_STATE", dir_.file("state.bin"));
    writeScenario(scenario);
}

SimDriverRig::~SimDriverRig()
{
    // The order in which a vector destroys its elements is not specified, so they are popped by
    // hand. For a variable set twice, undoing the later setting first brings back the earlier
    // value, and undoing that one the original.
    while (!settings_.empty())
        settings_.pop_back();
}

void SimDriverRig::setEnvironment(const std::string& name, const std::string& value)
{
    settings_.push_back(std::make_unique<EnvironmentValue>(name, value));
}

void SimDriverRig::writeScenario(const std::string& scenario) const
{
    dir_.write("scenario.toml", scenario);
}

int SimDriverRig::openLink(CameraLink& link)
{
    (void)link.resetLink();
    // The reset's result does not count; the first of the other steps to fail keeps the later ones
    // from running.
    return link.bindDriver() && link.findCamera() && link.openDevice() ? 1 : 0;
}

std::vector<TraceLine> SimDriverRig::trace() const
{
    std::vector<TraceLine> lines;
    // A trace file that does not exist yet gives an empty list.
    std::ifstream in(dir_.file("trace.txt"));
    std::string text;
    while (std::getline(in, text)) {
        TraceLine line;
        line.text = text;
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            auto equals = word.find('=');
            // A word without "=" survives only in the line's text. The split is at the first "=",
            // so a=b=c stores b=c under a; a repeated key keeps its last value.
            if (equals == std::string::npos)
                continue;
            line.fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
        line.command = static_cast<int>(line.number("cmd"));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<TraceLine> SimDriverRig::transactions() const
{
    std::vector<TraceLine> lines;
    // The loop keeps the temporary list alive, so its lines can be moved out.
    for (TraceLine& line : trace()) {
        if (line.command == 5)
            lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<TraceLine> SimDriverRig::traceAfter(std::size_t skip) const
{
    std::vector<TraceLine> lines = trace();
    // The limit keeps the erase in range: skipping 5 of 3 lines leaves none.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
    return lines;
}

} // namespace pixadj::test
