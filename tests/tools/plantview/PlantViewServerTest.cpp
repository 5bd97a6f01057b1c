// The plant view's server on a throwaway PostgreSQL cluster: what it serves
// and refuses, what it answers from the plant, a plant that goes down and
// comes back, and a thousand connections from one address.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "HttpProbe.h"
#include "ViewPlant.h"
#include "journal/postgres/PgConnection.h"
#include "plantview/PlantQueries.h"
#include "plantview/PlantViewServer.h"

namespace pixadj {
namespace {

using test::HttpProbe;
using test::ViewPlant;

constexpr const char* WINDOW = "from=2024-03-01&to=2024-03-14&base_from=2024-03-01&base_to=2024-03-07";

class PlantViewServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!plant_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << plant_.reason();
        for (int day = 1; day <= 14; ++day) {
            const std::string date = "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
            for (uint32_t station = 1; station <= 2; ++station)
                plant_.add({.serial = "SN" + std::to_string(day * 10 + station),
                            .station = station,
                            .atMs = ViewPlant::at(date, 8),
                            .found = 40 + static_cast<uint32_t>(day % 3)});
        }
        plant_.add({.serial = "FAILED",
                    .station = 2,
                    .atMs = ViewPlant::at("2024-03-05", 9),
                    .result = 17002,
                    .message = "failed"});
        view::PlantViewServer::Settings settings;
        settings.plant = plant_.reader();
        settings.listen = {"127.0.0.1", 0, false};
        settings.pollInterval = std::chrono::milliseconds(20);
        settings.perAddress = 16;
        settings.mostChartBodies = 20;
        settings.serverNames = {"plant.example"};
        server_ = std::make_unique<view::PlantViewServer>(settings);
        probe_ = std::make_unique<HttpProbe>(server_->port());
    }

    // The generation the live stream tells once the feed has seen the plant.
    [[nodiscard]] int64_t seenGeneration() const
    {
        int64_t generation = -1;
        const bool told = probe_->awaitEvent([&](const std::string& data) {
            generation = nlohmann::json::parse(data)["generation"].get<int64_t>();
            return generation > 0;
        });
        return told ? generation : -1;
    }

    // True once the live stream tells a generation after before.
    [[nodiscard]] bool awaitGenerationAfter(int64_t before) const
    {
        return probe_->awaitEvent(
            [&](const std::string& data) { return nlohmann::json::parse(data)["generation"].get<int64_t>() > before; });
    }

    ViewPlant plant_;
    std::unique_ptr<view::PlantViewServer> server_;
    std::unique_ptr<HttpProbe> probe_;
};

struct ServedCase {
    const char* method;
    std::string target;
    const char* extra;
    int status;
    const char* body; // the reply's start
};

TEST_F(PlantViewServerTest, ServesThePageUnderItsPolicyAndRefusesTheRestWithOneLine)
{
    const std::string window = std::string("/api/summary?") + WINDOW;
    const ServedCase cases[] = {
        {"GET", "/", "", 200, "<!DOCTYPE html>"},
        {"GET", "/?from=2024-03-01&to=2024-03-14&serial=%3Cscript%3E", "", 200, "<!DOCTYPE html>"},
        {"GET", "/uPlot.iife.min.js", "", 200, ""},
        {"GET", window, "Host: plant.example\r\n", 200, "{"},
        {"GET", window, "Host: localhost:1\r\n", 200, "{"},
        {"GET", window, "Host: rebound.example:8080\r\n", 400, "the Host header names another server\n"},
        {"POST", "/", "", 405, "only GET is served\n"},
        {"DELETE", window, "", 405, "only GET is served\n"},
        {"GET", window, "Content-Length: 3\r\n", 400, "a request with a body is not served\n"},
        {"GET", window + "&colour=red", "", 400, "the parameter 'colour' is not taken here\n"},
        {"GET", "/api/summary?from=2024-03-01&to=5024-03-01", "", 400, "a window of 1095728 days is longer than 366\n"},
        {"GET", "/api/summary?station=x", "", 400, "station takes a station number from 0 to 255, or all\n"},
        {"GET", "/api/summary", "", 400, "from and to name the window's days\n"},
        {"GET", "/index.html", "", 404, "no such page\n"},
        {"GET", "/../../etc/passwd", "", 404, "no such page\n"},
    };
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.extra);
        HttpProbe::Reply reply = probe_->request(c.method, c.target, c.extra);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body.rfind(c.body, 0), 0u) << reply.body.substr(0, 200);
        const std::string policy = reply.headers["content-security-policy"];
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
        EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
        if (c.status == 405) {
            EXPECT_EQ(reply.headers["allow"], "GET");
        }
    }
}

TEST_F(PlantViewServerTest, AnswersFromThePlantAndTakesRequestsAsParametersOnly)
{
    const nlohmann::json summary = nlohmann::json::parse(probe_->get(std::string("/api/summary?") + WINDOW).body);
    ASSERT_EQ(summary["stations"].size(), 2u);
    EXPECT_EQ(summary["stations"][1]["runs"], 15);
    EXPECT_EQ(summary["stations"][1]["failures"], 1);
    EXPECT_EQ(summary["pareto"][0]["result"], 17002);
    EXPECT_EQ(summary["pareto"][0]["message"], "Defect Count Over Error") << "the code's message from the table";
    EXPECT_EQ(plant_.cluster().sql("SELECT count(*) FROM runs_2024_03"), "29")
        << "the reader read a month made after its rights";

    const char* hostile[] = {"x'; DROP TABLE runs; --", "\\' OR 1=1 --", "$1", "SN11' UNION SELECT 1 --"};
    for (const char* serial : hostile) {
        std::string escaped;
        for (const char c : std::string(serial)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            escaped += hex;
        }
        const HttpProbe::Reply reply = probe_->get("/api/body?serial=" + escaped);
        EXPECT_EQ(reply.status, 404) << serial;
        EXPECT_EQ(reply.body, "no run of that serial\n") << serial;
    }
    const int64_t before = seenGeneration();
    ASSERT_GT(before, 0);
    plant_.add({.serial = "it's <b>\"odd\"</b>", .atMs = ViewPlant::at("2024-03-02", 10), .found = 3});
    // The summary is kept per generation: it counts the new run once the
    // feed has seen it.
    ASSERT_TRUE(awaitGenerationAfter(before));
    const HttpProbe::Reply odd = probe_->get("/api/body?serial=it%27s%20%3Cb%3E%22odd%22%3C%2Fb%3E");
    ASSERT_EQ(odd.status, 200) << odd.body;
    EXPECT_EQ(nlohmann::json::parse(odd.body)["serial"], "it's <b>\"odd\"</b>");
    EXPECT_EQ(nlohmann::json::parse(probe_->get(std::string("/api/summary?") + WINDOW).body)["stations"][0]["runs"], 15)
        << "the runs are all there after the hostile serials";
}

TEST_F(PlantViewServerTest, TheSummaryAndTheChartsCountTheRunsOfTheStationAskedFor)
{
    // A code the message table lacks, on station 1: its message as journalled.
    plant_.add({.serial = "ODD",
                .station = 1,
                .atMs = ViewPlant::at("2024-03-09", 9),
                .result = 99999,
                .message = "odd failure",
                .found = 2});
    const struct {
        std::string target;
        const char* pareto; // result:runs:message, most first
        int64_t points;
        int64_t baselineBodies;
    } cases[] = {
        {"/api/summary?station=all", "17002:1:Defect Count Over Error 99999:1:odd failure", -1, -1},
        {"/api/summary?station=1", "99999:1:odd failure", -1, -1},
        {"/api/summary?station=2", "17002:1:Defect Count Over Error", -1, -1},
        {"/api/control?chart=u&station=all", nullptr, 14, 14},
        {"/api/control?chart=u&station=2", nullptr, 14, 7},
        {"/api/control?chart=c&station=1", nullptr, 15, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpProbe::Reply reply = probe_->get(c.target + "&" + WINDOW);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const nlohmann::json answer = nlohmann::json::parse(reply.body);
        if (c.pareto) {
            std::string pareto;
            for (const nlohmann::json& row : answer["pareto"])
                pareto += (pareto.empty() ? "" : " ") + std::to_string(row["result"].get<int>()) + ":" +
                          std::to_string(row["runs"].get<int>()) + ":" + row["message"].get<std::string>();
            EXPECT_EQ(pareto, c.pareto);
            EXPECT_EQ(answer["stations"].size(), 2u) << "the stations table has every station";
        } else {
            EXPECT_EQ(answer["total"], c.points);
            EXPECT_EQ(answer["baseline"]["bodies"], c.baselineBodies);
        }
    }
}

TEST_F(PlantViewServerTest, AChartOfMoreBodiesThanItTakesIsRefusedWithOneLine)
{
    // 29 bodies of both stations, 20 taken; the u chart counts them by day.
    const HttpProbe::Reply all = probe_->get(std::string("/api/control?chart=c&station=all&") + WINDOW);
    EXPECT_EQ(all.status, 400);
    EXPECT_EQ(all.body, "the window holds more than 20 bodies, more than a c chart draws: choose a station, fewer "
                        "days or the u chart\n");
    EXPECT_EQ(probe_->get(std::string("/api/control?chart=u&station=all&") + WINDOW).status, 200);
    EXPECT_EQ(probe_->get(std::string("/api/control?chart=c&station=2&") + WINDOW).status, 200);
}

TEST_F(PlantViewServerTest, APlantThatIsDownIsSaidWithoutItsReasonAndTheServerComesBackWithIt)
{
    const std::string target = std::string("/api/control?") + WINDOW + "&station=2";
    ASSERT_EQ(probe_->get(target).status, 200);
    plant_.cluster().stop();
    EXPECT_TRUE(
        probe_->awaitEvent([](const std::string& data) { return data.find("\"up\":false") != std::string::npos; }));
    // Another window, so that no kept reply answers.
    const HttpProbe::Reply down = probe_->get(std::string("/api/summary?") + WINDOW + "&station=1");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "the plant journal cannot answer now\n") << "no libpq reason, no connection string";
    EXPECT_EQ(probe_->get("/").status, 200) << "the page itself is still served";

    plant_.cluster().start();
    EXPECT_TRUE(
        probe_->awaitEvent([](const std::string& data) { return data.find("\"up\":true") != std::string::npos; }));
    const HttpProbe::Reply back = probe_->get(std::string("/api/summary?") + WINDOW + "&station=1");
    EXPECT_EQ(back.status, 200) << back.body;
}

TEST_F(PlantViewServerTest, ANewRunIsANewGenerationOnTheLiveStream)
{
    const int64_t before = seenGeneration();
    ASSERT_GT(before, 0);
    plant_.add({.serial = "LATE", .atMs = ViewPlant::at("2024-03-14", 20), .found = 41});
    EXPECT_TRUE(awaitGenerationAfter(before));
}

TEST_F(PlantViewServerTest, AThousandConnectionsFromOneAddressAreCappedAndOthersAreStillServed)
{
    std::vector<int> open;
    for (int i = 0; i < 1000; ++i) {
        const int fd = probe_->connect();
        if (fd >= 0)
            open.push_back(fd);
    }
    EXPECT_EQ(probe_->get("/").status, 0) << "a request beyond the cap of its address gets no reply";
    const HttpProbe other(server_->port(), "127.0.0.2");
    EXPECT_EQ(other.get("/").status, 200) << "another address is served";
    EXPECT_EQ(other.get(std::string("/api/summary?") + WINDOW).status, 200);
    for (const int fd : open)
        ::close(fd);
    open.clear();
    // The server sees the closed sockets at its next look at them.
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt)
        status = probe_->get("/").status;
    EXPECT_EQ(status, 200) << "the address is served again once its connections are gone";
}

TEST_F(PlantViewServerTest, ItsSessionsOnlyReadInUtcEvenAsARoleThatMayWrite)
{
    PlantConnection plant = view::PlantQueries::session(plant_.administrator());
    // A setting's blanks and backslashes reach the server as they are.
    plant.settings.emplace_back("search_path", "\"odd \\ name\", public");
    PgConnection session(plant);
    const struct {
        const char* setting;
        const char* value;
    } settings[] = {{"default_transaction_read_only", "on"},
                    {"TimeZone", "UTC"},
                    {"statement_timeout", "5s"},
                    {"search_path", "\"odd \\ name\", public"}};
    for (const auto& [setting, value] : settings)
        EXPECT_EQ(session.execute(std::string("SHOW ") + setting).text(0, 0), value) << setting;
    try {
        (void)session.execute("DELETE FROM runs");
        ADD_FAILURE() << "a write went through";
    } catch (const PlantError& refusal) {
        EXPECT_EQ(refusal.sqlState(), "25006") << refusal.what();
    }
}

} // namespace
} // namespace pixadj
