#include "plantview/ViewService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "plantview/ControlChart.h"
#include "plantview/DayRange.h"
#include "plantview/PlantConnections.h"
#include "plantview/PlantQueries.h"
#include "report/JsonText.h"
#include "ui/ResultMessages.h"

namespace pixadj::view {

namespace {

using nlohmann::json;

constexpr std::size_t CACHE_ENTRIES = 256;
constexpr std::size_t CACHE_BYTES = std::size_t{128} << 20;

// Texts from the plant are UTF-8 in a UTF-8 database; in any other, a byte
// that is not is written as \xHH, as in every JSON output of pixadj, rather
// than failing the reply.
std::string text(const json& document)
{
    return JsonText::dump(document);
}

// A window's days in its time zone; a window not given is refused before.
struct Days {
    std::vector<int64_t> starts; // one more than the days
    [[nodiscard]] int64_t from() const { return starts.front(); }
    [[nodiscard]] int64_t until() const { return starts.back(); }
};

// The days of a request's window and of its baseline (the window itself
// when it names none).
struct WindowDays {
    Days window;
    Days baseline;
    DayRange baselineRange;
};

WindowDays daysOf(PlantQueries& queries, const ViewRequest& request, const std::string& zone)
{
    const DayRange& window = *request.window;
    const DayRange baseline = request.baseline.value_or(window);
    PlantQueries::DayStarts starts =
        queries.dayStarts(window.from.text(), window.length(), baseline.from.text(), baseline.length(), zone);
    for (const auto& [range, got] :
         {std::pair(window, starts.window.size()), std::pair(baseline, starts.baseline.size())}) {
        if (got != static_cast<std::size_t>(range.length()) + 1)
            throw JournalError("the plant gave " + std::to_string(got) + " day starts for " +
                               std::to_string(range.length()) + " days");
    }
    return {{std::move(starts.window)}, {std::move(starts.baseline)}, baseline};
}

// The bodies a control chart counts in a baseline, of one station or all.
PlantQueries::StationTotals totalsOf(const std::vector<PlantQueries::StationTotals>& stations,
                                     const std::optional<uint32_t>& station)
{
    PlantQueries::StationTotals totals;
    for (const PlantQueries::StationTotals& row : stations) {
        if (!station || row.station == *station) {
            totals.bodies += row.bodies;
            totals.defects += row.defects;
        }
    }
    return totals;
}

json dayTexts(const DayRange& range)
{
    json days = json::array();
    for (int32_t d = 0; d < range.length(); ++d)
        days.push_back(range.from.plus(d).text());
    return days;
}

json stationOrAll(const std::optional<uint32_t>& station)
{
    return station ? json(*station) : json(nullptr);
}

} // namespace

ViewService::ViewService(PlantConnections& plant, std::string zone, std::size_t mostChartBodies)
    : plant_(plant), zone_(std::move(zone)), mostChartBodies_(mostChartBodies), cache_(CACHE_ENTRIES, CACHE_BYTES)
{
}

ReplyCache::Reply ViewService::answer(const ViewRequest& request, uint64_t generation)
{
    return cache_.get(request.canonical(), generation, [&] { return make(request); });
}

ViewAnswer ViewService::make(const ViewRequest& request)
{
    // A session the plant dropped (a restart) is tried once more on a new one.
    for (int attempt = 0;; ++attempt) {
        try {
            switch (request.kind) {
            case ViewRequest::Kind::Summary:
            case ViewRequest::Kind::Control:
                if (!request.window)
                    return ViewAnswer::line(400, "from and to name the window's days");
                if (request.kind == ViewRequest::Kind::Control)
                    return control(request);
                return {200, "application/json", summary(request)};
            case ViewRequest::Kind::Body:
                return body(request);
            default:
                return ViewAnswer::line(404, "no such data");
            }
        } catch (const JournalError& failure) {
            const auto* lost = dynamic_cast<const PlantError*>(&failure);
            if (attempt == 0 && lost && lost->kind() == PlantError::Kind::Unreachable)
                continue;
            std::fprintf(stderr, "pixadj plant-view: %s: %s\n", request.canonical().c_str(), failure.what());
        }
        return ViewAnswer::line(503, "the plant journal cannot answer now");
    }
}

std::string ViewService::summary(const ViewRequest& request)
{
    const std::string zone = request.times == ViewRequest::Times::Utc ? "UTC" : zone_;
    const PlantConnections::Lease lease = plant_.lease();
    PlantQueries queries(*lease);
    const WindowDays days = daysOf(queries, request, zone);
    const PlantQueries::Summary plant =
        queries.summary(days.window.starts, days.baseline.from(), days.baseline.until());

    const auto dayCount = static_cast<std::size_t>(request.window->length());
    struct Station {
        int64_t runs = 0;
        int64_t failures = 0;
        int64_t lastMs = 0;
        std::vector<int64_t> dailyRuns;
        std::vector<int64_t> dailyFailures;
        std::vector<int64_t> dailyBodies;
        std::vector<int64_t> dailyDefects;
    };
    std::map<uint32_t, Station> stations;
    std::map<int32_t, int64_t> failures; // runs by result, of the station asked for or all
    for (const PlantQueries::StationDay& row : plant.days) {
        Station& s = stations[row.station];
        if (s.dailyRuns.empty()) {
            for (std::vector<int64_t>* daily : {&s.dailyRuns, &s.dailyFailures, &s.dailyBodies, &s.dailyDefects})
                daily->assign(dayCount, 0);
        }
        if (row.day < 0 || static_cast<std::size_t>(row.day) >= dayCount)
            continue;
        const auto day = static_cast<std::size_t>(row.day);
        const int64_t failed = row.result != RESULT_OK ? row.runs : 0;
        s.runs += row.runs;
        s.failures += failed;
        s.lastMs = std::max(s.lastMs, row.lastMs);
        s.dailyRuns[day] += row.runs;
        s.dailyFailures[day] += failed;
        s.dailyBodies[day] += row.bodies;
        s.dailyDefects[day] += row.defects;
        if (failed > 0 && (!request.station || *request.station == row.station))
            failures[row.result] += failed;
    }

    // A station is out of control on a day whose defects per body lie beyond
    // the limits of its own u chart (rule 1), from its baseline: a day's mean
    // of many bodies shows a drift that single bodies hide in their spread,
    // and raises few false alarms.
    json table = json::array();
    json daily = json::array();
    for (const auto& [station, s] : stations) {
        const PlantQueries::StationTotals own = totalsOf(plant.baseline, station);
        const ControlChart chart(static_cast<double>(own.defects), static_cast<uint64_t>(own.bodies));
        std::vector<ControlChart::Sample> samples; // the days with bodies
        for (std::size_t day = 0; day < dayCount; ++day) {
            if (s.dailyBodies[day] > 0)
                samples.push_back({days.window.starts[day], static_cast<double>(s.dailyDefects[day]),
                                   static_cast<uint32_t>(s.dailyBodies[day])});
        }
        const std::vector<ControlChart::Point> points = chart.points(samples, 1);
        const auto beyond =
            std::count_if(points.begin(), points.end(), [](const ControlChart::Point& p) { return p.broken != 0; });
        table.push_back({{"station", station},
                         {"runs", s.runs},
                         {"failures", s.failures},
                         {"lastMs", s.lastMs},
                         {"baselineBodies", own.bodies},
                         {"baselineMean", chart.hasBaseline() ? json(chart.centre()) : json(nullptr)},
                         {"beyondDays", beyond}});
        daily.push_back({{"station", station}, {"runs", s.dailyRuns}, {"failures", s.dailyFailures}});
    }

    // The most frequent first; a code's message from the table, else as a
    // run of it journalled it.
    std::vector<std::pair<int32_t, int64_t>> byCount(failures.begin(), failures.end());
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<int32_t> unknown;
    for (const auto& [result, runs] : byCount) {
        if (!findResultMessage(result))
            unknown.push_back(result);
    }
    std::map<int32_t, std::string> journalled;
    if (!unknown.empty()) {
        for (auto& [result, message] : queries.messages(days.window.from(), days.window.until(), unknown))
            journalled[result] = std::move(message);
    }
    json pareto = json::array();
    for (const auto& [result, runs] : byCount) {
        const std::optional<std::string_view> known = findResultMessage(result);
        pareto.push_back({{"result", result},
                          {"runs", runs},
                          {"message", known ? std::string(*known) : journalled[result]},
                          {"known", known.has_value()}});
    }
    return text({{"from", request.window->from.text()},
                 {"to", request.window->to.text()},
                 {"zone", zone},
                 {"station", stationOrAll(request.station)},
                 {"days", dayTexts(*request.window)},
                 {"dayStarts", days.window.starts},
                 {"stations", table},
                 {"daily", daily},
                 {"pareto", pareto},
                 {"plantZone", zone_}});
}

ViewAnswer ViewService::control(const ViewRequest& request)
{
    const std::string zone = request.times == ViewRequest::Times::Utc ? "UTC" : zone_;
    const PlantConnections::Lease lease = plant_.lease();
    PlantQueries queries(*lease);
    const WindowDays days = daysOf(queries, request, zone);
    const bool perBody = request.chart == ViewRequest::Chart::C;
    std::vector<ControlChart::Sample> samples;
    std::vector<int64_t> runs;
    PlantQueries::StationTotals totals;
    if (perBody) {
        totals = totalsOf(queries.stationTotals(days.baseline.from(), days.baseline.until()), request.station);
        const std::vector<PlantQueries::BodyPoint> bodies =
            queries.bodyPoints(days.window.from(), days.window.until(), request.station, mostChartBodies_ + 1);
        if (bodies.size() > mostChartBodies_)
            return ViewAnswer::line(400, "the window holds more than " + std::to_string(mostChartBodies_) +
                                             " bodies, more than a c chart draws: choose a station, fewer days or "
                                             "the u chart");
        samples.reserve(bodies.size());
        runs.reserve(bodies.size());
        for (const PlantQueries::BodyPoint& b : bodies) {
            samples.push_back({b.atMs, static_cast<double>(b.found), 1});
            runs.push_back(b.run);
        }
    } else {
        // A day's bodies of the station asked for, or of all.
        const PlantQueries::Summary plant =
            queries.summary(days.window.starts, days.baseline.from(), days.baseline.until());
        totals = totalsOf(plant.baseline, request.station);
        std::vector<PlantQueries::StationTotals> byDay(static_cast<std::size_t>(request.window->length()));
        for (const PlantQueries::StationDay& row : plant.days) {
            if ((!request.station || row.station == *request.station) && row.day >= 0 &&
                static_cast<std::size_t>(row.day) < byDay.size()) {
                byDay[static_cast<std::size_t>(row.day)].bodies += row.bodies;
                byDay[static_cast<std::size_t>(row.day)].defects += row.defects;
            }
        }
        for (std::size_t day = 0; day < byDay.size(); ++day) {
            if (byDay[day].bodies > 0)
                samples.push_back({days.window.starts[day], static_cast<double>(byDay[day].defects),
                                   static_cast<uint32_t>(byDay[day].bodies)});
        }
    }
    const ControlChart chart(static_cast<double>(totals.defects), static_cast<uint64_t>(totals.bodies));
    const std::vector<ControlChart::Point> points = chart.points(samples, request.rules);
    const std::vector<std::size_t> shown = ControlChart::thinned(points, CHART_BUDGET);

    int64_t beyond = 0;
    std::array<int64_t, 4> byRule{};
    json first = nullptr;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (chart.hasBaseline() && std::fabs(points[i].z) > 3)
            ++beyond;
        for (int rule = 0; rule < 4; ++rule) {
            if ((points[i].broken & (1u << rule)) != 0)
                ++byRule[static_cast<std::size_t>(rule)];
        }
        if (points[i].broken != 0 && first.is_null()) {
            first = {{"atMs", samples[i].atMs}, {"rules", points[i].broken}};
            if (perBody)
                first["run"] = runs[i];
        }
    }
    json t = json::array(), v = json::array(), broken = json::array(), keys = json::array();
    json lower = json::array(), upper = json::array();
    for (const std::size_t i : shown) {
        t.push_back(samples[i].atMs);
        v.push_back(points[i].value);
        broken.push_back(points[i].broken);
        if (perBody) {
            keys.push_back(runs[i]);
        } else {
            keys.push_back(samples[i].bodies);
            lower.push_back(points[i].lower);
            upper.push_back(points[i].upper);
        }
    }
    json reply = {
        {"chart", perBody ? "c" : "u"},
        {"zone", zone},
        {"station", stationOrAll(request.station)},
        {"baseline",
         {{"from", days.baselineRange.from.text()}, {"to", days.baselineRange.to.text()}, {"bodies", totals.bodies}}},
        {"hasBaseline", chart.hasBaseline()},
        {"centre", chart.centre()},
        {"rules", request.rules},
        {"total", points.size()},
        {"shown", shown.size()},
        {"beyond", beyond},
        {"byRule", byRule},
        {"firstBreak", first},
        {"t", t},
        {"v", v},
        {"broken", broken},
        {perBody ? "run" : "bodies", keys}};
    if (perBody) {
        const double sigma = std::sqrt(chart.centre());
        reply["lower"] = std::max(0.0, chart.centre() - 3 * sigma);
        reply["upper"] = chart.centre() + 3 * sigma;
    } else {
        reply["lower"] = lower;
        reply["upper"] = upper;
    }
    return {200, "application/json", text(reply)};
}

ViewAnswer ViewService::body(const ViewRequest& request)
{
    const PlantConnections::Lease lease = plant_.lease();
    PlantQueries queries(*lease);
    const std::optional<std::string> serial = request.serial ? request.serial : queries.serialOf(*request.run);
    if (!serial)
        return ViewAnswer::line(404, "no run of that number");
    const std::vector<PlantQueries::Run> runs = queries.bodyRuns(*serial);
    if (runs.empty())
        return ViewAnswer::line(404, "no run of that serial");
    std::vector<int64_t> ids;
    ids.reserve(runs.size());
    for (const PlantQueries::Run& r : runs)
        ids.push_back(r.id);
    std::vector<PlantQueries::Defect> defects = queries.defects(ids);
    const bool truncated = defects.size() > PlantQueries::MOST_BODY_DEFECTS;
    if (truncated)
        defects.resize(PlantQueries::MOST_BODY_DEFECTS);

    json list = json::array();
    for (const PlantQueries::Run& r : runs) {
        // The defects come by run number, the runs by time.
        std::size_t next =
            static_cast<std::size_t>(std::partition_point(defects.begin(), defects.end(),
                                                          [&](const PlantQueries::Defect& d) { return d.run < r.id; }) -
                                     defects.begin());
        json x = json::array(), y = json::array(), compensation = json::array(), fromCamera = json::array(),
             level = json::array();
        for (; next < defects.size() && defects[next].run == r.id; ++next) {
            const PlantQueries::Defect& d = defects[next];
            x.push_back(d.x);
            y.push_back(d.y);
            compensation.push_back(d.compensation);
            fromCamera.push_back(d.fromCamera ? 1 : 0);
            level.push_back(d.level);
        }
        list.push_back(
            {{"id", r.id},
             {"runId", r.runId},
             {"atMs", r.atMs},
             {"station", r.station},
             {"maker", r.maker},
             {"model", r.model},
             {"mode", r.mode},
             {"result", r.result},
             {"message", r.message},
             {"found", r.found},
             {"readBack", r.readBack},
             {"newCount", r.newCount},
             {"checked", r.checked},
             {"durationMs", r.durationMs},
             {"defects",
              {{"x", x}, {"y", y}, {"compensation", compensation}, {"fromCamera", fromCamera}, {"level", level}}}});
    }
    return {200, "application/json", text({{"serial", *serial}, {"runs", list}, {"truncated", truncated}})};
}

} // namespace pixadj::view
