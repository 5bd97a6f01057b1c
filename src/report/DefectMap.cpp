#include "report/DefectMap.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "defect/DefectEntry.h"
#include "report/MapFont.h"
#include "report/ReportValues.h"

namespace pixadj {

namespace {

using nlohmann::json;
using Colour = MapCanvas::Colour;

constexpr Colour BACKGROUND = {18, 18, 22};
constexpr Colour SENSOR = {34, 34, 40};
constexpr Colour AREA = {48, 48, 56};
constexpr Colour GRID = {80, 80, 92};
constexpr Colour OUTLINE = {220, 220, 220};
constexpr Colour TEXT = {235, 235, 235};
constexpr Colour DIM_TEXT = {150, 150, 160};

constexpr int64_t LEGEND_SCALE = 2;
constexpr int64_t LINE_HEIGHT = 9 * LEGEND_SCALE;
constexpr int64_t LEGEND_LINES = 4;
constexpr uint32_t CROP_TARGET_WIDTH = 1024;
constexpr uint32_t CROP_TARGET_HEIGHT = 768;
constexpr uint32_t CROP_MAX_CELL = 48;
constexpr uint32_t CROP_HEADER = 24;

struct Pixel {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t level = 0;
    std::string kind;
};

std::vector<Pixel> pixelsOf(const std::vector<ReportValues>& list)
{
    std::vector<Pixel> pixels;
    pixels.reserve(list.size());
    for (const ReportValues& entry : list)
        pixels.push_back({entry.count("x"), entry.count("y"), entry.count("level"), entry.text("kind", "bright")});
    return pixels;
}

// The adjustment area of a compensation and its blocks' sizes.
struct Area {
    uint32_t xStart = 0;
    uint32_t yStart = 0;
    uint32_t xEnd = 0;
    uint32_t yEnd = 0;
    std::vector<uint32_t> columnWidths;
    std::vector<uint32_t> rowHeights;
};

// What the map shows of a report: its last compensation, if any.
struct Shown {
    bool compensation = false;
    int32_t kind = 0;
    std::optional<Area> area;
    std::vector<Pixel> defects;
    std::vector<Pixel> failed;
};

Shown shownOf(const json& report)
{
    Shown shown;
    const std::vector<ReportValues> compensations = ReportValues(report, "the report").objects("compensations");
    if (compensations.empty())
        return shown;
    const ReportValues& last = compensations.back();
    shown.compensation = true;
    shown.kind = last.integer("kind");
    shown.defects = pixelsOf(last.objects("defects"));
    shown.failed = pixelsOf(last.object("releaseCheck").objects("failed"));
    if (last.has("area")) {
        const ReportValues area = last.object("area");
        shown.area = Area{area.count("xStart"), area.count("yStart"),        area.count("xEnd"),
                          area.count("yEnd"),   area.counts("columnWidths"), area.counts("rowHeights")};
    }
    return shown;
}

// The defects with another one within two pixels in both directions.
std::vector<bool> clustered(const std::vector<Pixel>& defects)
{
    std::map<std::pair<uint32_t, uint32_t>, std::size_t> at;
    for (std::size_t i = 0; i < defects.size(); ++i)
        at.emplace(std::make_pair(defects[i].y, defects[i].x), i);
    std::vector<bool> near(defects.size(), false);
    for (std::size_t i = 0; i < defects.size(); ++i) {
        for (int64_t dy = -2; dy <= 2 && !near[i]; ++dy) {
            for (int64_t dx = -2; dx <= 2; ++dx) {
                const int64_t y = int64_t{defects[i].y} + dy;
                const int64_t x = int64_t{defects[i].x} + dx;
                if ((dx || dy) && y >= 0 && x >= 0 && at.count({static_cast<uint32_t>(y), static_cast<uint32_t>(x)})) {
                    near[i] = true;
                    break;
                }
            }
        }
    }
    return near;
}

std::string textOf(const json& report, const char* group, const char* key)
{
    if (!report.contains(group) || !report[group].is_object())
        return "-";
    const json& value = report[group].value(key, json());
    if (value.is_string())
        return value.get<std::string>().empty() ? "-" : value.get<std::string>();
    return value.is_null() ? "-" : value.dump();
}

void drawLegend(MapCanvas& canvas, int64_t top, const json& report, const Shown& shown)
{
    std::map<std::string, uint32_t> counts;
    for (const Pixel& defect : shown.defects)
        ++counts[defect.kind];
    const int64_t left = DefectMap::MARGIN;
    const std::string kind = shown.compensation ? "COMPENSATION " + std::to_string(shown.kind) : "NO COMPENSATION";
    canvas.text(left, top,
                "SERIAL " + textOf(report, "device", "serial") + "   MODEL " + textOf(report, "device", "model") +
                    "   " + kind,
                TEXT, LEGEND_SCALE);
    canvas.text(left, top + LINE_HEIGHT,
                "RESULT " + textOf(report, "result", "code") + " " + textOf(report, "result", "message"), TEXT,
                LEGEND_SCALE);
    canvas.text(left, top + 2 * LINE_HEIGHT,
                "DEFECTS " + std::to_string(shown.defects.size()) + "   CHECK FAILED " +
                    std::to_string(shown.failed.size()),
                DIM_TEXT, LEGEND_SCALE);

    int64_t x = left;
    const int64_t y = top + 3 * LINE_HEIGHT;
    const int64_t box = 7 * LEGEND_SCALE;
    struct Key {
        const char* label;
        const char* kind;
    };
    for (const Key key :
         {Key{"DARK", "dark"}, Key{"BRIGHT", "bright"}, Key{"HOT", "hot"}, Key{"FROM CAMERA", "camera"}}) {
        if (std::string(key.kind) == "camera")
            canvas.frame(x, y, box, box, DefectMap::CAMERA, 2);
        else
            canvas.fill(x, y, box, box, DefectMap::colourOf(key.kind));
        x += box + 6;
        x += canvas.text(x, y, std::string(key.label) + " " + std::to_string(counts[key.kind]), TEXT, LEGEND_SCALE);
        x += 24;
    }
    canvas.cross(x + box / 2, y + box / 2, box / 2, DefectMap::CHECK);
    x += box + 6;
    x += canvas.text(x, y, "CHECK", TEXT, LEGEND_SCALE) + 24;
    canvas.frame(x, y, box, box, DefectMap::CLUSTER);
    x += box + 6;
    canvas.text(x, y, "PAIR/CLUSTER", TEXT, LEGEND_SCALE);
}

void drawArea(MapCanvas& canvas, const Area& area)
{
    const uint32_t scale = DefectMap::SCALE;
    const uint32_t x0 = area.xStart;
    const uint32_t y0 = area.yStart;
    const uint32_t x1 = std::min<uint32_t>(area.xEnd, PIXELS_PER_LINE - 1);
    const uint32_t y1 = std::min<uint32_t>(area.yEnd, SENSOR_LINES - 1);
    if (x1 < x0 || y1 < y0)
        return;
    const int64_t left = DefectMap::mapX(x0);
    const int64_t top = DefectMap::mapY(y0);
    const int64_t width = (x1 - x0) / scale + 1;
    const int64_t height = (y1 - y0) / scale + 1;
    canvas.fill(left, top, width, height, AREA);
    // Sums past the area end the lines: a block beyond it is not drawn.
    uint64_t x = x0;
    for (const uint32_t size : area.columnWidths) {
        x += size;
        if (x > x1)
            break;
        canvas.vertical(DefectMap::mapX(static_cast<uint32_t>(x)), top, height, GRID);
    }
    uint64_t y = y0;
    for (const uint32_t size : area.rowHeights) {
        y += size;
        if (y > y1)
            break;
        canvas.horizontal(left, DefectMap::mapY(static_cast<uint32_t>(y)), width, GRID);
    }
    canvas.frame(left, top, width, height, GRID);
}

MapCanvas renderFull(const json& report)
{
    const Shown shown = shownOf(report);
    const uint32_t sensorWidth = PIXELS_PER_LINE / DefectMap::SCALE;
    const uint32_t sensorHeight = SENSOR_LINES / DefectMap::SCALE;
    const uint32_t width = sensorWidth + 2 * DefectMap::MARGIN;
    const uint32_t legendTop = sensorHeight + 2 * DefectMap::MARGIN;
    const uint32_t height = legendTop + static_cast<uint32_t>(LEGEND_LINES * LINE_HEIGHT) + DefectMap::MARGIN;
    MapCanvas canvas(width, height, BACKGROUND);
    canvas.fill(DefectMap::MARGIN, DefectMap::MARGIN, sensorWidth, sensorHeight, SENSOR);
    if (shown.area)
        drawArea(canvas, *shown.area);
    canvas.frame(DefectMap::MARGIN - 1, DefectMap::MARGIN - 1, sensorWidth + 2, sensorHeight + 2, OUTLINE);

    const std::vector<bool> near = clustered(shown.defects);
    for (std::size_t i = 0; i < shown.defects.size(); ++i) {
        if (near[i])
            canvas.frame(int64_t{DefectMap::mapX(shown.defects[i].x)} - 5,
                         int64_t{DefectMap::mapY(shown.defects[i].y)} - 5, 11, 11, DefectMap::CLUSTER);
    }
    for (const Pixel& pixel : shown.failed)
        canvas.cross(DefectMap::mapX(pixel.x), DefectMap::mapY(pixel.y), 3, DefectMap::CHECK);
    for (const Pixel& defect : shown.defects) {
        const int64_t x = DefectMap::mapX(defect.x);
        const int64_t y = DefectMap::mapY(defect.y);
        const Colour colour = DefectMap::colourOf(defect.kind);
        if (defect.kind == "camera") {
            canvas.frame(x - 3, y - 3, 7, 7, colour, 2);
            canvas.set(x, y, colour);
        } else {
            canvas.fill(x - 2, y - 2, 5, 5, colour);
        }
    }
    drawLegend(canvas, legendTop, report, shown);
    return canvas;
}

// The tint of a colour plane by the pixel's parities: Gr and Gb green, R red,
// B blue.
Colour planeTint(uint32_t x, uint32_t y)
{
    if (y % 2 == x % 2)
        return {40, 64, 40};
    return y % 2 == 0 ? Colour{70, 36, 36} : Colour{36, 36, 76};
}

MapCanvas renderCrop(const json& report, const DefectMap::View& view)
{
    const Shown shown = shownOf(report);
    const uint32_t cell = DefectMap::cellOf(view);
    const uint32_t width = std::max<uint32_t>(view.width * cell, 32 * MapFont::ADVANCE);
    MapCanvas canvas(width, view.height * cell + CROP_HEADER, BACKGROUND);
    canvas.text(4, 8,
                "X " + std::to_string(view.x) + " Y " + std::to_string(view.y) + "  " + std::to_string(view.width) +
                    "X" + std::to_string(view.height) + "  SERIAL " + textOf(report, "device", "serial"),
                TEXT);
    const auto inside = [&](const Pixel& p) {
        return p.x >= view.x && p.y >= view.y && p.x - view.x < view.width && p.y - view.y < view.height;
    };
    for (uint32_t row = 0; row < view.height; ++row) {
        for (uint32_t column = 0; column < view.width; ++column) {
            const int64_t left = int64_t{column} * cell;
            const int64_t top = int64_t{row} * cell + CROP_HEADER;
            canvas.fill(left, top, cell, cell, planeTint(view.x + column, view.y + row));
            if (cell >= 4)
                canvas.frame(left, top, cell, cell, BACKGROUND);
        }
    }
    for (const Pixel& pixel : shown.failed) {
        if (inside(pixel))
            canvas.cross(int64_t{pixel.x - view.x} * cell + cell / 2,
                         int64_t{pixel.y - view.y} * cell + CROP_HEADER + cell / 2, cell / 2, DefectMap::CHECK);
    }
    for (const Pixel& defect : shown.defects) {
        if (!inside(defect))
            continue;
        const int64_t left = int64_t{defect.x - view.x} * cell;
        const int64_t top = int64_t{defect.y - view.y} * cell + CROP_HEADER;
        const Colour colour = DefectMap::colourOf(defect.kind);
        if (defect.kind == "camera")
            canvas.frame(left, top, cell, cell, colour, std::max<int64_t>(1, cell / 6));
        else
            canvas.fill(left, top, cell, cell, colour);
        const std::string level = std::to_string(defect.level);
        if (defect.kind != "camera" && int64_t{cell} >= int64_t(level.size()) * MapFont::ADVANCE + 2)
            canvas.text(left + 1, top + (cell - MapFont::HEIGHT) / 2, level, BACKGROUND);
    }
    return canvas;
}

} // namespace

MapCanvas::Colour DefectMap::colourOf(const std::string& kind)
{
    if (kind == "dark")
        return DARK;
    if (kind == "hot")
        return HOT;
    if (kind == "camera")
        return CAMERA;
    return BRIGHT;
}

uint32_t DefectMap::cellOf(const View& view)
{
    if (view.width == 0 || view.height == 0)
        return 1;
    const uint32_t cell = std::min(CROP_TARGET_WIDTH / view.width, CROP_TARGET_HEIGHT / view.height);
    return std::clamp<uint32_t>(cell, 1, CROP_MAX_CELL);
}

MapCanvas DefectMap::render(const json& report, const View& view)
{
    return view.crop ? renderCrop(report, view) : renderFull(report);
}

} // namespace pixadj
