#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/LoadedModule.h"
#include "support/RecordingReader.h"
#include "support/SimDriverRig.h"
#include "support/SmallCameraRig.h"
#include "tool/StationSettings.h"
#include "ui/ResultMessages.h"

namespace pixadj {
namespace {

using test::TraceLine;

// Every camera operation that a compensation run uses, failed in every way
// the simulated camera can fail it, at its first, a middle and its last use,
// each in a StartAdj of its own: the result code, the error line, the totals
// block, the message box, and that the link is closed and nothing else is
// sent after the failure. The cells come from the trace of a clean run of
// the same compensation, so that a new operation or use joins the matrix by
// itself.
//
// An operation is what the fault plan counts: a driver command, or a PTP
// operation code; memory operations are told apart by their piece (the
// address), property operations by their property.

enum class FaultKind {
    DriverStatus,
    ResponseCode,
    PendingNever,
    BusyForever,
    MissingEvent
};

const char* kindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::DriverStatus:
        return "driver_status";
    case FaultKind::ResponseCode:
        return "response_code";
    case FaultKind::PendingNever:
        return "pending_never";
    case FaultKind::BusyForever:
        return "busy_forever";
    case FaultKind::MissingEvent:
        return "missing_event";
    }
    return "";
}

constexpr uint16_t OP_GET_DEVICE_INFO = 0x1001;
constexpr uint16_t OP_GET_OBJECT_INFO = 0x1008;
constexpr uint16_t OP_GET_OBJECT = 0x1009;
constexpr uint16_t OP_GET_PROPERTY = 0x1015;
constexpr uint16_t OP_SET_PROPERTY = 0x1016;
constexpr uint16_t OP_RELEASE = 0x90C0;
constexpr uint16_t OP_GET_EVENTS = 0x90C7;
constexpr uint16_t OP_DEVICE_READY = 0x90C8;
constexpr uint16_t OP_SYSTEM_IN = 0xFC01;
constexpr uint16_t OP_FLASH_UPDATE = 0xFC32;
constexpr uint16_t OP_CCD_POWER_ON = 0xFC41;
constexpr uint16_t OP_CCD_POWER_OFF = 0xFC42;
constexpr uint16_t OP_SET_PROC = 0xFC61;
constexpr uint16_t OP_WRITE_AREA_3 = 0xFD19;
constexpr uint16_t OP_WRITE_AREA_5 = 0xFD31;
constexpr uint16_t OP_READ_AREA_3 = 0xFE19;
constexpr uint16_t OP_READ_AREA_5 = 0xFE31;

constexpr uint16_t RESPONSE_OK = 0x2001;
constexpr uint16_t RESPONSE_GENERAL_ERROR = 0x2002;
constexpr uint16_t RESPONSE_DEVICE_BUSY = 0x2019;
constexpr uint32_t INJECTED_STATUS = 0x100;
// The release's waits give up after 20 busy answers and 60 fetches without
// the capture event.
constexpr uint32_t READY_POLLS = 20;
constexpr uint32_t EVENT_FETCHES = 60;
// Where the table write puts its copy in area 5: the first piece of a write.
constexpr uint32_t TABLE_COPY_ADDRESS = 5144;

bool isMemoryOperation(uint16_t op)
{
    return op == OP_WRITE_AREA_3 || op == OP_WRITE_AREA_5 || op == OP_READ_AREA_3 || op == OP_READ_AREA_5;
}

uint32_t firstParameter(const TraceLine& line)
{
    return static_cast<uint32_t>(std::strtoul(line.field("p").c_str(), nullptr, 10));
}

std::string hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The operation a trace line is a use of.
struct Operation {
    std::string name;
    uint32_t command = 0;
    uint16_t code = 0; // command 5 only

    static Operation of(const TraceLine& line)
    {
        if (line.command != 5)
            return {"command " + std::to_string(line.command), static_cast<uint32_t>(line.command), 0};
        const auto code = static_cast<uint16_t>(line.operation());
        std::string name = hex4(code);
        if (isMemoryOperation(code))
            name += "@" + std::to_string(firstParameter(line));
        else if (code == OP_GET_PROPERTY || code == OP_SET_PROPERTY)
            name += "/" + hex4(firstParameter(line));
        return {name, 5, code};
    }
};

// One use of an operation in the clean run.
struct Use {
    uint32_t number;        // of its command or operation code, counted from 1 as the fault plan counts
    std::size_t traceIndex; // its line in the clean trace
};

struct Cell {
    Operation operation;
    FaultKind kind;
    const char* position;
    Use use;

    std::string name() const { return operation.name + " " + kindName(kind) + " at its " + position + " use"; }
};

// The uses of every operation of a clean trace, in the order of their first use.
std::vector<std::pair<Operation, std::vector<Use>>> usesOf(const std::vector<TraceLine>& trace)
{
    std::vector<std::pair<Operation, std::vector<Use>>> operations;
    std::map<std::string, std::size_t> index;
    std::map<uint32_t, uint32_t> commandUses;
    std::map<uint16_t, uint32_t> codeUses;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const Operation operation = Operation::of(trace[i]);
        const uint32_t number = operation.command == 5 ? ++codeUses[operation.code] : ++commandUses[operation.command];
        auto [found, added] = index.try_emplace(operation.name, operations.size());
        if (added)
            operations.push_back({operation, {}});
        operations[found->second].second.push_back({number, i});
    }
    return operations;
}

bool kindApplies(FaultKind kind, const Operation& operation)
{
    switch (kind) {
    case FaultKind::DriverStatus:
        return true;
    case FaultKind::ResponseCode:
    case FaultKind::PendingNever:
        return operation.command == 5;
    case FaultKind::BusyForever:
        return operation.command == 5 && operation.code == OP_DEVICE_READY;
    case FaultKind::MissingEvent:
        return operation.command == 5 && operation.code == OP_GET_EVENTS;
    }
    return false;
}

// The cells of one kind: every operation it applies to, at the first, the
// middle and the last of its uses (fewer when it has fewer uses).
std::vector<Cell> cellsOf(const std::vector<TraceLine>& clean, FaultKind kind, bool memoryOnly)
{
    std::vector<Cell> cells;
    for (const auto& [operation, uses] : usesOf(clean)) {
        if (!kindApplies(kind, operation) || (memoryOnly && !isMemoryOperation(operation.code)))
            continue;
        const std::size_t last = uses.size() - 1;
        cells.push_back({operation, kind, "first", uses[0]});
        if (last >= 2)
            cells.push_back({operation, kind, "middle", uses[last / 2]});
        if (last >= 1)
            cells.push_back({operation, kind, "last", uses[last]});
    }
    return cells;
}

// How many uses in a row a kind fails, from the cell's use on.
uint32_t failedUses(FaultKind kind)
{
    switch (kind) {
    case FaultKind::BusyForever:
        return READY_POLLS;
    case FaultKind::MissingEvent:
        return EVENT_FETCHES;
    default:
        return 1;
    }
}

std::string faultsOf(const Cell& cell)
{
    std::string answer;
    switch (cell.kind) {
    case FaultKind::DriverStatus:
        answer = "status = " + std::to_string(INJECTED_STATUS);
        break;
    case FaultKind::ResponseCode:
        answer = "response = 0x" + hex4(RESPONSE_GENERAL_ERROR);
        break;
    case FaultKind::PendingNever:
        answer = "pending = \"never\"";
        break;
    case FaultKind::BusyForever:
        answer = "response = 0x" + hex4(RESPONSE_DEVICE_BUSY);
        break;
    // The fetch is answered OK but brings no list: the zero-filled list the
    // module fetches into stays empty.
    case FaultKind::MissingEvent:
        answer = "response = 0x" + hex4(RESPONSE_OK);
        break;
    }
    std::string faults;
    for (uint32_t n = 0; n < failedUses(cell.kind); ++n) {
        faults += "\n[[faults]]\n";
        faults += cell.operation.command == 5 ? "operation = 0x" + hex4(cell.operation.code) + "\n"
                                              : "command = " + std::to_string(cell.operation.command) + "\n";
        faults += "use = " + std::to_string(cell.use.number + n) + "\n" + answer + "\n";
    }
    return faults;
}

// The code the run ends with when the operation fails: the code of the step
// that uses it; 1 for the operations whose failure is not examined.
ResultCode codeOf(const Operation& operation)
{
    if (operation.command != 5) {
        switch (operation.command) {
        case 1:
            return 100;
        case 2:
        case 3:
            return 102;
        case 4:
            return 103;
        default:
            return 1; // closing the device and the driver
        }
    }
    switch (operation.code) {
    case OP_GET_DEVICE_INFO:
        return 103;
    case OP_SYSTEM_IN:
        return 131;
    case OP_READ_AREA_5:
        return 143;
    case OP_WRITE_AREA_5:
        return 142;
    case OP_WRITE_AREA_3:
        return 134;
    case OP_CCD_POWER_ON:
        return 149;
    case OP_FLASH_UPDATE:
        return 145;
    case OP_CCD_POWER_OFF:
        return 150;
    case OP_READ_AREA_3:
        return 135;
    case OP_GET_PROPERTY:
    case OP_SET_PROPERTY:
    case OP_SET_PROC:
        return 169;
    case OP_RELEASE:
    case OP_DEVICE_READY:
    case OP_GET_EVENTS:
    case OP_GET_OBJECT_INFO:
    case OP_GET_OBJECT:
        return 170;
    default:
        return 1; // leaving the system mode
    }
}

// The message box the settings and the release show for their failures.
std::vector<std::string> messageBoxesOf(const Cell& cell)
{
    const uint16_t code = cell.operation.command == 5 ? cell.operation.code : 0;
    const std::string& name = cell.operation.name;
    if (code == OP_SET_PROPERTY && name.ends_with("/D016"))
        return {"It is the setting error of RawCompressionType."};
    if ((code == OP_SET_PROPERTY || code == OP_GET_PROPERTY) && name.ends_with("/D100"))
        return {"It is the setting error of shutter value."};
    if (code == OP_SET_PROPERTY && name.ends_with("/500F"))
        return {"It is the setting error of ISO value."};
    if (code == OP_RELEASE)
        return {"Release command error."};
    if (code == OP_DEVICE_READY) {
        if (cell.kind == FaultKind::BusyForever)
            return {"Device Busy error."};
        return {cell.kind == FaultKind::ResponseCode ? "DeviceReady command error.(00002002)"
                                                     : "DeviceReady command error.(00000000)"};
    }
    if (code == OP_GET_EVENTS)
        return {"An event is unacquirable."};
    if (code == OP_GET_OBJECT_INFO)
        return {"Acquisition command for picture information error."};
    return {};
}

// The line where the final table write begins: from there on the run has
// split its list, and the step reports the totals whatever happens next.
std::size_t finalTableWrite(const std::vector<TraceLine>& clean)
{
    std::size_t found = clean.size();
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i].command == 5 && clean[i].operation() == OP_WRITE_AREA_5 &&
            firstParameter(clean[i]) == TABLE_COPY_ADDRESS)
            found = i;
    }
    return found;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One test per compensation and kind, so that they run side by side. With
// many defects the tables take two pieces of camera memory: there the matrix
// fails the memory operations alone, every kind in one test (its clean runs
// are the long part).
struct MatrixCase {
    int32_t mode;
    std::vector<FaultKind> kinds;
    test::CameraDefects defects = test::CameraDefects::Two;

    std::string name() const
    {
        const std::string compensation = "compensation" + std::to_string(mode + 1);
        if (defects == test::CameraDefects::Many)
            return compensation + "_many_defects_memory";
        return compensation + "_" + kindName(kinds.front());
    }
};

void PrintTo(const MatrixCase& c, std::ostream* out)
{
    *out << c.name();
}

class FaultMatrixTest : public ::testing::TestWithParam<MatrixCase> {
protected:
    void SetUp() override
    {
        camera.rig.setEnvironment("PIXADJ_UI_RECORD", file("recording.txt"));
        params.blackExposureCount = 1;
        params.whiteExposureCount = 1;
        params.blackCheckEnable = 1;
        params.whiteCheckEnable = 1;
    }

    std::string file(const char* name) const { return camera.file(name); }

    // One StartAdj from the start state with the scenario and the faults.
    ResultCode run(int32_t mode, const std::string& faults)
    {
        std::remove(file("recording.txt").c_str());
        std::remove(file("trace.txt").c_str());
        std::filesystem::remove(file("state.bin"));
        if (std::filesystem::exists(file("start.state")))
            std::filesystem::copy_file(file("start.state"), file("state.bin"));
        camera.useFaults(faults);
        test::LoadedModule module;
        return module.startAdj(params, mode, 1);
    }

    ViewRecording window() const
    {
        std::vector<ViewRecording> shown = test::readRecordingFile(file("recording.txt"));
        if (shown.size() != 1)
            throw std::runtime_error("expected one window, found " + std::to_string(shown.size()));
        return std::move(shown[0]);
    }

    // The clean trace of the compensation; compensation 2 starts from the
    // camera that a clean compensation 1 left.
    std::vector<TraceLine> cleanTrace(int32_t mode)
    {
        std::filesystem::remove(file("start.state"));
        if (mode == 1) {
            if (run(0, "") != 1)
                throw std::runtime_error("compensation 1 fails without faults");
            std::filesystem::copy_file(file("state.bin"), file("start.state"));
        }
        if (run(mode, "") != 1)
            throw std::runtime_error("the compensation fails without faults");
        return camera.rig.trace();
    }

    void checkCell(int32_t mode, const Cell& cell, const std::vector<TraceLine>& clean)
    {
        SCOPED_TRACE(cell.name());
        const ResultCode code = codeOf(cell.operation);
        const bool totals = code == 1 || cell.use.traceIndex >= finalTableWrite(clean);

        EXPECT_EQ(run(mode, faultsOf(cell)), code);

        const ViewRecording shown = window();
        const std::string& log = shown.logText();
        if (code == 1) {
            EXPECT_TRUE(shown.processLine().ends_with(" FINISHED WITH NO ERROR.")) << shown.processLine();
            EXPECT_FALSE(contains(log, "*** Error Code")) << log;
        } else {
            EXPECT_TRUE(shown.processLine().ends_with(" Error occured")) << shown.processLine();
            const std::string errorLine = "\r\n*** Error Code = [" + std::to_string(code) + "] " +
                                          std::string(findResultMessage(code).value_or("")) + " ***\r\n";
            EXPECT_TRUE(log.ends_with(errorLine)) << log;
        }
        EXPECT_EQ(contains(log, " Pixel defective total = "), totals) << log;
        std::vector<std::string> boxes;
        for (const ViewRecording::MessageBoxShown& box : shown.messageBoxes())
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, messageBoxesOf(cell));

        checkTrace(cell, code, clean);
    }

    // The failure was met, nothing but leaving the system mode and closing
    // followed it, and closeLink sent command 6 for an open session and 7
    // for an open driver.
    void checkTrace(const Cell& cell, ResultCode code, const std::vector<TraceLine>& clean) const
    {
        const std::vector<TraceLine> trace = camera.rig.trace();
        ASSERT_FALSE(trace.empty());
        if (code == 100) {
            EXPECT_EQ(trace.size(), 1u);
            EXPECT_EQ(trace[0].command, 1);
            return;
        }
        if (code == 1) {
            // A failure nobody examines changes nothing that is sent.
            ASSERT_EQ(trace.size(), clean.size());
            for (std::size_t i = 0; i < trace.size(); ++i)
                EXPECT_EQ(Operation::of(trace[i]).name, Operation::of(clean[i]).name) << i;
            return;
        }
        // The last failed use, counted as the fault plan counts.
        const uint32_t lastFailed = cell.use.number + failedUses(cell.kind) - 1;
        std::size_t failedAt = trace.size();
        uint32_t uses = 0;
        for (std::size_t i = 0; i < trace.size() && failedAt == trace.size(); ++i) {
            const Operation operation = Operation::of(trace[i]);
            const bool same = operation.command == cell.operation.command &&
                              (operation.command != 5 || operation.code == cell.operation.code);
            if (same && ++uses == lastFailed)
                failedAt = i;
        }
        ASSERT_LT(failedAt, trace.size()) << "the failing use was never reached";

        const bool sessionOpened = cell.operation.command == 5;
        std::vector<std::string> after;
        for (std::size_t i = failedAt + 1; i < trace.size(); ++i)
            after.push_back(Operation::of(trace[i]).name);
        std::vector<std::string> closing = {"FC02"};
        if (sessionOpened)
            closing.push_back("command 6");
        closing.push_back("command 7");
        EXPECT_EQ(after, closing);
    }

    test::SmallCameraRig camera{GetParam().defects};
    AdjustmentParams params = tool::StationSettings::defaults();
};

TEST_P(FaultMatrixTest, EveryOperationFailsAtEveryPlace)
{
    const MatrixCase matrix = GetParam();
    const std::vector<TraceLine> clean = cleanTrace(matrix.mode);
    std::vector<Cell> cells;
    for (FaultKind kind : matrix.kinds) {
        const std::vector<Cell> ofKind = cellsOf(clean, kind, matrix.defects == test::CameraDefects::Many);
        cells.insert(cells.end(), ofKind.begin(), ofKind.end());
    }
    ASSERT_FALSE(cells.empty());
    std::map<std::string, int> operations;
    for (const Cell& cell : cells) {
        ++operations[cell.operation.name];
        checkCell(matrix.mode, cell, clean);
    }
    RecordProperty("operations", static_cast<int>(operations.size()));
    RecordProperty("cells", static_cast<int>(cells.size()));
    std::printf("%s: %zu operations, %zu cells\n", matrix.name().c_str(), operations.size(), cells.size());
}

std::vector<MatrixCase> everyCase()
{
    std::vector<MatrixCase> cases;
    for (int32_t mode : {0, 1}) {
        for (FaultKind kind : {FaultKind::DriverStatus, FaultKind::ResponseCode, FaultKind::PendingNever,
                               FaultKind::BusyForever, FaultKind::MissingEvent})
            cases.push_back({mode, {kind}});
    }
    cases.push_back(
        {1, {FaultKind::DriverStatus, FaultKind::ResponseCode, FaultKind::PendingNever}, test::CameraDefects::Many});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultMatrixTest, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<MatrixCase>& param) { return param.param.name(); });

} // namespace
} // namespace pixadj
