// The plant view's page in Debian's chromium, headless, against the server
// and a throwaway PostgreSQL cluster: the table of checks in
// browser-checks.mjs (puppeteer-core from the page's lockfile), each a case
// reported here. The screenshot lands in build/test/artefacts/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "ViewPlant.h"
#include "plantview/PlantViewServer.h"

namespace pixadj {
namespace {

using test::ViewPlant;

const std::string WEB_DIR = std::string(PIXADJ_SOURCE_DIR) + "/tools/pixadj/plantview/web";

std::string chromium()
{
    const char* named = std::getenv("PIXADJ_CHROMIUM");
    return named && *named ? named : "/usr/bin/chromium";
}

// Why the browser cannot run here, or "".
std::string missing()
{
    if (access(chromium().c_str(), X_OK) != 0)
        return "no chromium at " + chromium() + " (Debian's chromium, or PIXADJ_CHROMIUM)";
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        return "no node on the PATH";
    if (!std::filesystem::exists(WEB_DIR + "/node_modules/puppeteer-core/package.json"))
        return "no puppeteer-core in " + WEB_DIR + "/node_modules (scripts/setup.sh runs npm ci)";
    return {};
}

std::string day(int d)
{
    return std::string("2024-03-") + (d < 10 ? "0" : "") + std::to_string(d);
}

void fill(ViewPlant& plant)
{
    for (int d = 1; d <= 14; ++d) {
        for (uint32_t station = 1; station <= 3; ++station) {
            for (int k = 0; k < 6; ++k)
                plant.add({.serial = "B" + std::to_string(station) + "-" + std::to_string(d) + "-" + std::to_string(k),
                           .station = station,
                           .atMs = ViewPlant::at(day(d), 6 + 2 * k),
                           .found = static_cast<uint32_t>(39 + k % 3)});
        }
        plant.add({.serial = "F-" + std::to_string(d),
                   .station = 1,
                   .atMs = ViewPlant::at(day(d), 19),
                   .result = 17002,
                   .message = "failed"});
    }
    plant.add({.serial = "OUTLIER-1", .station = 2, .atMs = ViewPlant::at("2024-03-10", 12), .found = 120});
    plant.add({.serial = "DIFF-1",
               .station = 1,
               .atMs = ViewPlant::at("2024-03-03", 10),
               .found = 40,
               .pixels = {{800, 400}, {1600, 800}, {2400, 1200}}});
    plant.add({.serial = "DIFF-1",
               .station = 1,
               .atMs = ViewPlant::at("2024-03-12", 10),
               .found = 40,
               .pixels = {{1600, 800}, {2400, 1200}, {3200, 1600}, {400, 2000}}});
    plant.add({.serial = "<script>window.__pwned=1</script>",
               .station = 3,
               .atMs = ViewPlant::at("2024-03-08", 9),
               .result = 99999,
               .message = "<img src=x onerror=\"window.__pwned=2\">",
               .found = 40,
               .model = "=SUM(1+1)*cmd|' /C calc'!A0"});
}

TEST(PlantViewBrowserTest, ThePageInChromiumPassesEveryCheck)
{
    const std::string reason = missing();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    ViewPlant plant;
    if (!plant.available())
        GTEST_SKIP() << "no throwaway PostgreSQL: " << plant.reason();
    fill(plant);
    view::PlantViewServer::Settings settings;
    settings.plant = plant.reader();
    settings.listen = {"127.0.0.1", 0, false};
    settings.pollInterval = std::chrono::milliseconds(200);
    const view::PlantViewServer server(settings);
    const std::string artefacts = std::string(PIXADJ_BUILD_DIR) + "/artefacts";
    std::filesystem::create_directories(artefacts);

    int toNode[2];
    int fromNode[2];
    ASSERT_EQ(pipe(toNode), 0);
    ASSERT_EQ(pipe(fromNode), 0);
    const std::string script = std::string(PIXADJ_SOURCE_DIR) + "/tests/tools/plantview/browser-checks.mjs";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string browser = chromium();
    const pid_t node = fork();
    ASSERT_GE(node, 0);
    if (node == 0) {
        dup2(toNode[0], 0);
        dup2(fromNode[1], 1);
        for (const int fd : {toNode[0], toNode[1], fromNode[0], fromNode[1]})
            close(fd);
        execlp("node", "node", script.c_str(), WEB_DIR.c_str(), browser.c_str(), base.c_str(), artefacts.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toNode[0]);
    close(fromNode[1]);
    FILE* out = fdopen(fromNode[0], "r");
    int planned = -1;
    int reported = 0;
    char line[65536];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text(line);
        if (text.rfind("plan ", 0) == 0) {
            planned = std::stoi(text.substr(5));
        } else if (text == "insert\n") {
            plant.add({.serial = "LATE-1", .station = 3, .atMs = ViewPlant::at("2024-03-13", 15), .found = 40});
            ASSERT_EQ(write(toNode[1], "inserted\n", 9), 9);
        } else if (!text.empty() && text[0] == '{') {
            const nlohmann::json result = nlohmann::json::parse(text);
            ++reported;
            EXPECT_TRUE(result["ok"].get<bool>())
                << result["check"].get<std::string>() << ": " << result["detail"].get<std::string>();
            std::printf("[ check    ] %s: %s\n", result["check"].get<std::string>().c_str(),
                        result["ok"].get<bool>() ? "ok" : "FAILED");
        } else {
            ADD_FAILURE() << "browser-checks.mjs: " << text;
        }
    }
    fclose(out);
    close(toNode[1]);
    int status = 0;
    waitpid(node, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node ended with " << status;
    EXPECT_GT(planned, 0);
    EXPECT_EQ(reported, planned) << "checks reported of those planned";
    EXPECT_TRUE(std::filesystem::exists(artefacts + "/plant-view.png"));
}

} // namespace
} // namespace pixadj
