/*
 * Turns a TOML scenario file into a Scenario, or into nothing and an error text. fromFile reads
 * the text, has TomlText check it and then parses it; fromToml hands the root's tables to
 * readCamera, readDevices and readFaults and keeps the sensor table as it is. The tables are read
 * by giving forEachKey a list of key names with handlers that check a value and store it, all
 * through one Reader made with the caller's error. Devices get their missing maker and model last,
 * once everything has been read.
 */
#include "Scenario.h"

#include <algorithm>
#include <sstream>

#include "FileSystem.h"
#include "TomlFieldReader.h"
#include "TomlText.h"

namespace ovxsim {

namespace {

constexpr uint32_t MAX_DEVICES = 256;
constexpr uint32_t MAX_WAIT_COUNT = 100000;
// The list that carries the capture event must fit the 1536-byte data phase:
// a u16 count and 255 entries of 6 bytes.
constexpr size_t MAX_OTHER_EVENTS = 254;
constexpr size_t MAX_MODEL_LENGTH = 63; // the NUL-terminated 64-byte field

// The scenario's own values beside the common ones.
class Reader : public TomlFieldReader {
public:
    using TomlFieldReader::TomlFieldReader;

    // Exactly five bytes, from space to tilde. The bytes of a UTF-8 sequence fail either way: as a
    // signed char they are below 0x20, as an unsigned one above 0x7E.
    [[nodiscard]] bool maker(const std::string& key, const toml::value& value, std::string& out)
    {
        if (!value.is_string())
            return fail(key, value, "expected a string");
        const std::string& text = value.as_string().str;
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
        if (text.size() != 5 || !printable)
            return fail(key, value, "expected 5 printable ASCII characters");
        out = text;
        return true;
    }

    // The limit counts bytes, so a name with UTF-8 letters may hold fewer than 63 characters. A
    // NUL inside is refused because it would end the field early. An empty name passes; for a
    // device it means the camera's model.
    [[nodiscard]] bool model(const std::string& key, const toml::value& value, std::string& out)
    {
        if (!value.is_string())
            return fail(key, value, "expected a string");
        const std::string& text = value.as_string().str;
        if (text.size() > MAX_MODEL_LENGTH || text.find('\0') != std::string::npos)
            return fail(key, value, "at most " + std::to_string(MAX_MODEL_LENGTH) + " characters");
        out = text;
        return true;
    }
};

// The handlers write straight into scenario, so a key that is left out keeps the value the
// Scenario started with.
[[nodiscard]] bool readCamera(Reader& reader, const toml::value& table, Scenario& scenario)
{
    return reader.forEachKey(
        "camera", table,
        {
            {"maker",
             [&](const std::string& key, const toml::value& v) { return reader.maker(key, v, scenario.maker); }},
            {"model",
             [&](const std::string& key, const toml::value& v) { return reader.model(key, v, scenario.model); }},
            {"bodyFlag",
             [&](const std::string& key, const toml::value& v) {
                 return reader.unsignedValue(key, v, 0, 0xFF, scenario.bodyFlag);
             }},
            {"busyCount",
             [&](const std::string& key, const toml::value& v) {
                 return reader.unsignedValue(key, v, 0, MAX_WAIT_COUNT, scenario.busyCount);
             }},
            {"eventFetches",
             [&](const std::string& key, const toml::value& v) {
                 return reader.unsignedValue(key, v, 0, MAX_WAIT_COUNT, scenario.eventFetches);
             }},
            {"captureEvent",
             [&](const std::string& key, const toml::value& v) {
                 return reader.unsignedValue(key, v, 0, 0xFFFF, scenario.captureEvent);
             }},
            {"otherEvents",
             [&](const std::string& key, const toml::value& v) {
                 if (!reader.array(key, v))
                     return false;
                 // 254 events and the capture event make 255 entries: 2 + 255 x 6 = 1532 bytes.
                 // One more would need 1538 and no longer fit in 1536.
                 if (v.as_array().size() > MAX_OTHER_EVENTS)
                     return reader.fail(key, v, "at most " + std::to_string(MAX_OTHER_EVENTS) + " events");
                 // A given list replaces the one the Scenario started with, and an empty array
                 // leaves no other events.
                 scenario.otherEvents.clear();
                 for (const toml::value& item : v.as_array()) {
                     uint16_t code = 0;
                     if (!reader.unsignedValue(key, item, 0, 0xFFFF, code))
                         return false;
                     scenario.otherEvents.push_back(code);
                 }
                 return true;
             }},
            {"eventCount",
             [&](const std::string& key, const toml::value& v) {
                 uint32_t count = 0;
                 if (!reader.unsignedValue(key, v, 0, 0xFFFF, count))
                     return false;
                 scenario.eventCount = count;
                 return true;
             }},
        });
}

[[nodiscard]] bool readDevices(Reader& reader, const toml::value& value, Scenario& scenario)
{
    if (!reader.array("devices", value))
        return false;
    const auto& items = value.as_array();
    if (items.size() > MAX_DEVICES)
        return reader.fail("devices", value, "at most " + std::to_string(MAX_DEVICES) + " devices");
    // The given devices replace any already there; an empty array is accepted and means no device
    // at all.
    scenario.devices.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string prefix = "devices[" + std::to_string(i) + "]";
        if (!reader.table(prefix, items[i]))
            return false;
        // Filled in from [camera] afterwards where not given.
        DeviceSpec device{"", "", false};
        const bool ok = reader.forEachKey(
            prefix, items[i],
            {
                {"maker",
                 [&](const std::string& key, const toml::value& v) { return reader.maker(key, v, device.maker); }},
                {"model",
                 [&](const std::string& key, const toml::value& v) { return reader.model(key, v, device.model); }},
                {"failInfo",
                 [&](const std::string& key, const toml::value& v) { return reader.boolean(key, v, device.failInfo); }},
            });
        if (!ok)
            return false;
        scenario.devices.push_back(device);
    }
    return true;
}

// PendingKind::none cannot be written in a scenario: it stands for a fault without the key, which
// the checks in readFault rely on.
[[nodiscard]] bool readPending(Reader& reader, const std::string& key, const toml::value& value, PendingKind& out)
{
    if (value.is_string() && value.as_string().str == "complete") {
        out = PendingKind::complete;
        return true;
    }
    if (value.is_string() && value.as_string().str == "never") {
        out = PendingKind::never;
        return true;
    }
    return reader.fail(key, value, "expected \"complete\" or \"never\"");
}

// Reads the fields first and checks them against each other afterwards, since the keys of a table
// may come in any order. A use of 0 is allowed and makes the fault match at each use, as FaultPlan
// tests it; other values count from 1.
[[nodiscard]] bool readFault(Reader& reader, const std::string& prefix, const toml::value& table, FaultSpec& fault)
{
    fault.line = TomlFieldReader::lineOf(table);
    const bool ok = reader.forEachKey(
        prefix, table,
        {
            {"command", [&](const std::string& key,
                            const toml::value& v) { return reader.unsignedValue(key, v, 1, 7, fault.command); }},
            {"operation",
             [&](const std::string& key, const toml::value& v) {
                 uint16_t code = 0;
                 if (!reader.unsignedValue(key, v, 0, 0xFFFF, code))
                     return false;
                 fault.operation = code;
                 return true;
             }},
            {"use", [&](const std::string& key,
                        const toml::value& v) { return reader.unsignedValue(key, v, 0, 0xFFFFFFFFll, fault.use); }},
            {"status",
             [&](const std::string& key, const toml::value& v) {
                 // Starts at 1 because a status of 0 means not given in the checks below.
                 return reader.unsignedValue(key, v, 1, 0xFFFFFFFFll, fault.status);
             }},
            {"response",
             [&](const std::string& key, const toml::value& v) {
                 uint16_t code = 0;
                 if (!reader.unsignedValue(key, v, 1, 0xFFFF, code))
                     return false;
                 fault.response = code;
                 return true;
             }},
            {"pending",
             [&](const std::string& key, const toml::value& v) { return readPending(reader, key, v, fault.pending); }},
        });
    if (!ok)
        return false;
    if (fault.command != 5) {
        // Picks the first of the three that is set, so with command 3 and both operation and
        // pending given, the error names operation. at() finds the key because the field is set by
        // that key's own handler.
        const char* onlyTransaction = fault.operation                      ? "operation"
                                      : fault.response                     ? "response"
                                      : fault.pending != PendingKind::none ? "pending"
                                                                           : nullptr;
        if (onlyTransaction)
            return reader.fail(prefix + "." + onlyTransaction, table.as_table().at(onlyTransaction),
                               "only with command 5 (command " + std::to_string(fault.command) + " given)");
    }
    if (fault.status != 0 && fault.response)
        return reader.fail(prefix + ".response", table.as_table().at("response"), "give status or response, not both");
    // "complete" may stand alone or go with a status or a response; "never" has to stand alone.
    if (fault.pending == PendingKind::never && (fault.status != 0 || fault.response))
        return reader.fail(prefix + ".pending", table.as_table().at("pending"),
                           "\"never\" takes no status or response");
    // A fault that names just a command, an operation and a use says nothing about the answer, so
    // it is refused.
    if (fault.status == 0 && !fault.response && fault.pending == PendingKind::none)
        return reader.fail(prefix, table, "needs status, response or pending");
    return true;
}

[[nodiscard]] bool readFaults(Reader& reader, const toml::value& value, Scenario& scenario)
{
    if (!reader.array("faults", value))
        return false;
    const auto& items = value.as_array();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string prefix = "faults[" + std::to_string(i) + "]";
        if (!reader.table(prefix, items[i]))
            return false;
        FaultSpec fault;
        if (!readFault(reader, prefix, items[i], fault))
            return false;
        // The file's order is kept and matters: FaultPlan answers with the first match, so a fault
        // with use 0 hides a later one with use 3 for the same command and operation.
        scenario.faults.push_back(fault);
    }
    return true;
}

// toml11's messages run over several lines with the file's text; the driver
// reports one line: the message's first and the line it points at.
std::string syntaxError(const toml::exception& e)
{
    std::string text = e.what();
    text = text.substr(0, text.find('\n'));
    const std::string tag = "[error] ";
    // rfind from position 0 can match only at the start, so a tag further on in the message stays.
    if (text.rfind(tag, 0) == 0)
        text.erase(0, tag.size());
    return "syntax error (line " + std::to_string(e.location().line()) + "): " + text;
}

} // namespace

std::optional<Scenario> Scenario::fromFile(const std::string& path, std::string& error)
{
    try {
        std::vector<uint8_t> bytes;
        if (!FileSystem::readWhole(path, TomlText::MAX_BYTES, bytes, error)) {
            // Replaces whatever reason readWhole gave with one text for all read failures.
            error = "toml::parse: file open error -> " + path;
            return std::nullopt;
        }
        const std::string text(bytes.begin(), bytes.end());
        if (const std::optional<TomlText::Problem> problem = TomlText::check(text)) {
            error = problem->line == 0 ? problem->what + ", more than a scenario holds"
                                       : "syntax error (line " + std::to_string(problem->line) + "): " + problem->what;
            return std::nullopt;
        }
        std::istringstream input(text);
        return fromToml(toml::parse(input, path), error);
    } catch (const toml::exception& e) {
        // toml::exception derives from std::exception, so it has to be caught first to keep its
        // line number.
        error = syntaxError(e);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

std::optional<Scenario> Scenario::fromToml(const toml::value& root, std::string& error)
{
    Scenario scenario;
    Reader reader(error);
    // An empty devices array is valid, so an empty scenario.devices could not tell it from a
    // missing key.
    bool devicesGiven = false;
    const bool ok = reader.forEachKey(
        "", root,
        {
            {"camera", [&](const std::string& key,
                           const toml::value& v) { return reader.table(key, v) && readCamera(reader, v, scenario); }},
            {"devices",
             [&](const std::string&, const toml::value& v) {
                 devicesGiven = true;
                 return readDevices(reader, v, scenario);
             }},
            {"faults", [&](const std::string&, const toml::value& v) { return readFaults(reader, v, scenario); }},
            {"sensor",
             [&](const std::string& key, const toml::value& v) {
                 if (!reader.table(key, v))
                     return false;
                 // Stored as parsed: here it is checked to be a table, while its keys and values
                 // are left unread.
                 scenario.sensor = v;
                 return true;
             }},
        });
    if (!ok)
        return std::nullopt;
    // Devices take the camera's maker and model where they name none.
    if (!devicesGiven)
        scenario.devices = {DeviceSpec{scenario.maker, scenario.model, false}};
    // Has to wait for the whole file, as [camera] may stand after the devices. A device that gives
    // just a model keeps it and takes the camera's maker.
    for (DeviceSpec& device : scenario.devices) {
        if (device.maker.empty())
            device.maker = scenario.maker;
        if (device.model.empty())
            device.model = scenario.model;
    }
    return scenario;
}

} // namespace ovxsim
