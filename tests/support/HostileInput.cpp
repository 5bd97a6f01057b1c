#include "support/HostileInput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "defect/AreaScan.h"
#include "defect/BlockIndex.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectTableCodec.h"
#include "defect/RawImageReader.h"
#include "defect/StandardFile.h"
#include "platform/Environment.h"
#include "reference/ReferenceRawReader.h"
#include "reference/ReferenceTable.h"
#include "report/DefectMap.h"
#include "report/view/DefectExport.h"
#include "report/view/ReportDocument.h"
#include "report/view/ReportSummary.h"
#include "sim/Scenario.h"
#include "sim/SensorModel.h"
#include "support/LinkedCamera.h"
#include "support/TemporaryDirectory.h"
#include "support/TestEngine.h"
#include "tool/StationSettings.h"

namespace pixadj::test {

namespace {

constexpr uint64_t FRAME_PIXELS = uint64_t{PIXELS_PER_LINE} * SENSOR_LINES;

// --- RAW file ---------------------------------------------------------------

// The engine's sample block, as a capture hands it over.
ZeroBlock<uint16_t>& engineSamples()
{
    static ZeroBlock<uint16_t> samples(SAMPLES_BYTES / sizeof(uint16_t));
    return samples;
}

// Pictures up to this many samples are decoded a second time into a block of
// exactly their size, so that the sanitizer sees any sample written beyond.
constexpr uint64_t EXACT_BLOCK_LIMIT = uint64_t{1} << 20;

// --- Area standard file -----------------------------------------------------

// A frame of samples of exactly the sensor's size.
const uint16_t* frameSamples()
{
    static const ZeroBlock<uint16_t> samples(FRAME_PIXELS);
    return samples.data();
}

uint64_t sizeSum(const uint16_t* sizes, uint32_t division)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < division; ++i)
        sum += sizes[i];
    return sum;
}

// What every accepted grid must be: inside the frame, one to ten blocks each
// way, its blocks covering the area exactly.
bool usable(const AreaGrid& grid)
{
    return grid.xStart <= grid.xEnd && grid.xEnd < PIXELS_PER_LINE && grid.yStart <= grid.yEnd &&
           grid.yEnd < SENSOR_LINES && grid.xDivision >= 1 && grid.yDivision >= 1 &&
           grid.xDivision <= AREA_MAX_DIVISION && grid.yDivision <= AREA_MAX_DIVISION &&
           sizeSum(grid.xSize, grid.xDivision) == grid.xEnd - grid.xStart + 1 &&
           sizeSum(grid.ySize, grid.yDivision) == grid.yEnd - grid.yStart + 1;
}

// --- Camera table -----------------------------------------------------------

// Small, so that tables with more entries than the list holds are common.
constexpr uint32_t TABLE_DETECT_MAX_COUNT = 100;
constexpr std::size_t CAMERA_AREA_BYTES = 65536;

constexpr ResultCode DEFECT_PIXEL_READ_ERROR = 135;
constexpr ResultCode PC_MEMORY_ERROR = 17008;
constexpr ResultCode DARK_COUNT_OVER_ERROR = 18002;

// The simulated camera with its link open, and an engine to read into. Made
// at the first use and kept: a fuzzer runs thousands of inputs a second.
struct TableRig {
    TableRig()
    {
        // Thousands of transactions a second: no trace of them.
        camera.rig.setEnvironment("PIXADJ_SIM_TRACE", "");
    }

    LinkedCamera camera;
    TestEngine engine{TABLE_DETECT_MAX_COUNT};
};

TableRig& tableRig()
{
    static TableRig* rig = [] {
        Environment::set("PIXADJ_TIME_SCALE", "0");
        // The rig works in directories of its own; the caller's stays current.
        const std::filesystem::path start = std::filesystem::current_path();
        static TableRig instance;
        std::filesystem::current_path(start);
        return &instance;
    }();
    return *rig;
}

// --- Scenario ---------------------------------------------------------------

// The scenario parser reads files: the input goes into this one, removed at exit.
class ScenarioFile {
public:
    ScenarioFile() : directory_("pixadj-hostile-scenario-"), path_(directory_.file("scenario.toml")) {}

    const std::string& write(std::span<const uint8_t> input) const
    {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (!file)
            throw std::runtime_error("cannot write " + path_);
        const bool written = input.empty() || std::fwrite(input.data(), 1, input.size(), file) == input.size();
        if (std::fclose(file) != 0 || !written)
            throw std::runtime_error("cannot write " + path_);
        return path_;
    }

private:
    TemporaryDirectory directory_;
    std::string path_;
};

// --- Report document ----------------------------------------------------------

// The fields of one CSV line as a spreadsheet splits it (RFC 4180); nothing
// when its quotes do not close.
std::optional<std::vector<std::string>> csvFields(std::string_view line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

bool plainNumber(const std::string& field)
{
    std::size_t at = field.rfind('-', 0) == 0 ? 1 : 0;
    const std::size_t digits = at;
    while (at < field.size() && ((field[at] >= '0' && field[at] <= '9') || field[at] == '.'))
        ++at;
    return at == field.size() && at > digits;
}

// "" when every line of the export is a row of 11 fields, none of which a
// spreadsheet would read as a formula, and no text holds a control character.
std::string unsafeCsv(const std::string& csv)
{
    std::size_t row = 0;
    for (std::size_t start = 0; start < csv.size(); ++row) {
        const std::size_t end = csv.find('\n', start);
        if (end == std::string::npos)
            return "the CSV's last line has no line end";
        const std::string_view line(csv.data() + start, end - start);
        start = end + 1;
        const auto fields = csvFields(line);
        if (!fields || fields->size() != 11)
            return "CSV row " + std::to_string(row) + " is not 11 fields: " + std::string(line);
        for (const std::string& field : *fields) {
            const bool control = std::any_of(field.begin(), field.end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
            const bool formula =
                !field.empty() && std::string("=+-@").find(field.front()) != std::string::npos && !plainNumber(field);
            if (control || formula)
                return "CSV row " + std::to_string(row) + " holds a live field: " + field;
        }
    }
    return "";
}

// Runs what a command does with a document; "" when it answered soundly: a
// result, or a std::runtime_error that names the value of the wrong type.
template <typename Action>
std::string answered(const char* what, Action action)
{
    try {
        action();
        return "";
    } catch (const nlohmann::json::exception& fault) {
        return std::string(what) + " let a json exception through: " + fault.what();
    } catch (const std::runtime_error& fault) {
        return *fault.what() ? "" : std::string(what) + " refused without a reason";
    }
}

} // namespace

const std::vector<HostileInput::Kind>& HostileInput::kinds()
{
    static const std::vector<Kind> all = {
        {"raw", &HostileInput::rawFile},
        {"standard-file", &HostileInput::standardFile},
        {"camera-table", &HostileInput::cameraTable},
        {"station-settings", &HostileInput::stationSettings},
        {"scenario", &HostileInput::scenario},
        {"report-document", &HostileInput::reportDocument},
    };
    return all;
}

const HostileInput::Kind& HostileInput::kind(const std::string& name)
{
    for (const Kind& k : kinds()) {
        if (name == k.name)
            return k;
    }
    throw std::invalid_argument("no hostile input kind '" + name + "'");
}

std::string HostileInput::rawFile(std::span<const uint8_t> input)
{
    const RawImageReader reader;
    ZeroBlock<uint16_t>& samples = engineSamples();

    RawLayout layout;
    if (reader.decodeRaw(input.data(), input.size(), samples.data(), samples.size(), &layout) == 1) {
        const uint64_t pixels = uint64_t{layout.width} * layout.height;
        if (layout.width == 0 || layout.height == 0 || pixels > samples.size())
            return "decodeRaw accepted a picture of " + std::to_string(layout.width) + " x " +
                   std::to_string(layout.height) + " samples";
        if (pixels <= EXACT_BLOCK_LIMIT) {
            std::vector<uint16_t> exact(pixels);
            if (reader.decodeRaw(input.data(), input.size(), exact.data(), exact.size()) != 1)
                return "decodeRaw refused a picture that fits its block exactly";
            if (std::any_of(exact.begin(), exact.end(), [](uint16_t sample) { return sample > 4095; }))
                return "decodeRaw gave a sample above 12 bits";
            const std::array<uint16_t, 4> levels =
                reader.channelAverages(exact.data(), 0, layout.width, 0, layout.height, layout.width);
            // Where the literal procedure stays inside the picture (even
            // width and height), the fast one must give its samples and levels.
            if (layout.width % 2 == 0 && layout.height % 2 == 0) {
                std::vector<uint16_t> literal(pixels);
                reference::unpackSamples(input.data() + layout.dataOffset, layout.width, layout.height,
                                         3 * layout.width / 2, literal.data());
                if (literal != exact)
                    return "decodeRaw's samples differ from the literal unpacking";
                if (levels !=
                    reference::channelAverages(literal.data(), 0, layout.width, 0, layout.height, layout.width))
                    return "channelAverages differs from the literal averages";
            }
        }
    }
    // The exposure decoding only has to survive the input.
    (void)reader.decodeExposure(input.data(), input.size(), samples.data(), samples.size());
    return "";
}

std::string HostileInput::standardFile(std::span<const uint8_t> input)
{
    const std::string bytes(input.begin(), input.end());
    AreaGrid grid;
    const std::string message = StandardFile::read(bytes, grid);
    if (!message.empty()) {
        if (message != MESSAGE_VALUE_LACKING && message != MESSAGE_VALUE_NOT_SUITED)
            return "refused with an unknown message: " + message;
        return "";
    }
    if (!usable(grid))
        return "accepted a grid that is outside the frame or does not cover its area";
    const BlockIndex index(grid);
    BlockAverages averages = {};
    AreaScan::blockAverages(frameSamples(), grid, index, averages);
    return "";
}

std::string HostileInput::cameraTable(std::span<const uint8_t> input)
{
    TableRig& rig = tableRig();
    std::vector<uint8_t> area(CAMERA_AREA_BYTES, 0);
    std::copy_n(input.begin(), std::min(input.size(), CAMERA_AREA_BYTES), area.begin());
    rig.camera.write(DefectTableCodec::CAMERA_TABLE_AREA, DefectTableCodec::CAMERA_TABLE_ADDRESS, area);

    DefectAdjuster& engine = rig.engine.engine();
    constexpr uint32_t unset = 0xFFFFFFFF;
    uint32_t count = unset;
    const ResultCode result = engine.readCameraDefectTable(count, engine.foundList().data());
    switch (result) {
    case RESULT_OK: {
        if (count > engine.listCapacity())
            return std::to_string(count) + " entries read into a list of " + std::to_string(engine.listCapacity());
        // A table the read accepts is read as the literal procedure reads it.
        const std::vector<uint32_t> literal = reference::ReferenceTable::readTable(area);
        if (literal.size() != count)
            return std::to_string(count) + " entries read, the literal read gives " + std::to_string(literal.size());
        for (uint32_t i = 0; i < count; ++i) {
            if (engine.foundList()[i].position >= FRAME_PIXELS)
                return "entry " + std::to_string(i) + " lies outside the frame";
            if (engine.foundList()[i].position != literal[i])
                return "entry " + std::to_string(i) + " differs from the literal read";
        }
        return "";
    }
    case DEFECT_PIXEL_READ_ERROR:
    case PC_MEMORY_ERROR:
    case DARK_COUNT_OVER_ERROR:
        return count == unset ? "" : "a count was given with result " + std::to_string(result);
    default:
        return "result " + std::to_string(result);
    }
}

std::string HostileInput::stationSettings(std::span<const uint8_t> input)
{
    const std::string text(input.begin(), input.end());
    std::string error;
    const auto params = tool::StationSettings::parse(text, "station.toml", error);
    return params || !error.empty() ? "" : "refused without a reason";
}

std::string HostileInput::scenario(std::span<const uint8_t> input)
{
    static const ScenarioFile file;
    std::string error;
    const auto scenario = ovxsim::Scenario::fromFile(file.write(input), error);
    if (!scenario)
        return error.empty() ? "scenario refused without a reason" : "";
    error.clear();
    const auto sensor = ovxsim::SensorModel::fromToml(scenario->sensor ? &*scenario->sensor : nullptr, error);
    return sensor || !error.empty() ? "" : "sensor table refused without a reason";
}

std::string HostileInput::reportDocument(std::span<const uint8_t> input)
{
    const std::string text(input.begin(), input.end());
    std::string error;
    const std::optional<nlohmann::json> document = ReportDocument::parse(text, error);
    if (!document)
        return error.empty() ? "refused without a reason" : "";
    // The summary shows any value: it never refuses.
    const std::string summary = ReportSummary::write(*document);
    if (std::any_of(summary.begin(), summary.end(),
                    [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }))
        return "the summary holds a control character";
    std::string problem;
    std::string csvProblem;
    for (const DefectExport::Format format :
         {DefectExport::Format::Dcraw, DefectExport::Format::RawTherapee, DefectExport::Format::Csv}) {
        problem = answered("the export", [&] {
            const std::string exported = DefectExport::write(*document, format);
            if (format == DefectExport::Format::Csv)
                csvProblem = unsafeCsv(exported);
        });
        if (!problem.empty())
            return problem;
        if (!csvProblem.empty())
            return csvProblem;
    }
    DefectMap::View crop;
    crop.crop = true;
    crop.width = 24;
    crop.height = 16;
    for (const DefectMap::View& view : {DefectMap::View{}, crop}) {
        problem = answered("the map", [&] { (void)DefectMap::render(*document, view); });
        if (!problem.empty())
            return problem;
    }
    return "";
}

} // namespace pixadj::test
