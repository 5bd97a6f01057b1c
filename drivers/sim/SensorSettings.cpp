/*
 * Turns the [sensor] table of a scenario into checked settings and derives signal levels from
 * them. Each key goes to a reader that checks it and writes into the settings, so a key left out
 * keeps its default. The first bad key ends the reading, and no partly filled settings are
 * returned. The level arithmetic at the end relies on what the reading enforces: at least one
 * exposure point, shutters strictly ascending and levels above zero.
 */
#include "SensorSettings.h"

#include <algorithm>
#include <cmath>

#include "SensorGeometry.h"
#include "TomlFieldReader.h"

namespace ovxsim {

namespace {

// What depends on the kind when a strength is read. A negative default can serve as the mark for
// "must be given" because a given strength has 0 as its lower limit.
struct KindName {
    const char* name;
    DefectKind kind;
    double defaultStrength; // negative: no default
    double maxStrength;
};

constexpr KindName KIND_NAMES[] = {
    {"dark", DefectKind::dark, 0.6, 1.0},    {"bright", DefectKind::bright, 0.6, 10.0},
    {"hot", DefectKind::hot, 600.0, 4095.0}, {"fixed", DefectKind::fixed, -1.0, 4095.0},
    {"pair", DefectKind::pair, 0.6, 1.0},    {"cluster", DefectKind::cluster, 0.6, 1.0},
};

// The sensor table's own values beside the common ones.
class TableReader : public TomlFieldReader {
public:
    using TomlFieldReader::TomlFieldReader;

    // Hands out a pointer into the static KIND_NAMES table, so the row stays valid after the
    // reader is gone. The names in the error message are written by hand and have to follow the
    // table.
    [[nodiscard]] bool kind(const std::string& key, const toml::value& value, const KindName*& out)
    {
        if (value.is_string()) {
            for (const KindName& k : KIND_NAMES) {
                if (value.as_string().str == k.name) {
                    out = &k;
                    return true;
                }
            }
        }
        return fail(key, value, "expected one of \"dark\", \"bright\", \"hot\", \"fixed\", \"pair\", \"cluster\"");
    }
};

[[nodiscard]] bool readGains(TableReader& reader, const toml::value& value, std::array<double, 4>& gains)
{
    // The names stand in planeOf order, so the position found is also the index into gains: "b" is
    // at 2, the plane of odd rows and even columns. Reordering them would swap the gains. A plane
    // not named keeps its default.
    static const char* const names[4] = {"gr", "r", "b", "gb"};
    if (!reader.table("sensor.gains", value))
        return false;
    for (const auto& [key, item] : value.as_table()) {
        const std::string& gain = key; // clang 14 cannot capture a structured binding in a lambda
        const auto* name = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return gain == n; });
        if (name == std::end(names))
            return reader.fail("sensor.gains." + key, item, "unknown key");
        if (!reader.number("sensor.gains." + key, item, 0.1, 4.0, gains[name - names]))
            return false;
    }
    return true;
}

[[nodiscard]] bool readExposure(TableReader& reader, const toml::value& value, std::vector<ExposurePoint>& points)
{
    if (!reader.array("sensor.exposure", value))
        return false;
    if (value.as_array().empty())
        return reader.fail("sensor.exposure", value, "needs at least one [shutter, level] point");
    // A given list replaces the default points as a whole. Without the clear, the first given
    // shutter would be compared with the default 1000000 and refused unless it was larger.
    points.clear();
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
        const toml::value& item = value.as_array()[i];
        const std::string key = "sensor.exposure[" + std::to_string(i) + "]";
        if (!item.is_array() || item.as_array().size() != 2)
            return reader.fail(key, item, "expected a [shutter, level] pair");
        ExposurePoint point;
        // Lower bounds above zero keep the logarithms and the ratio of levels in levelOf defined.
        if (!reader.number(key + "[0]", item.as_array()[0], 1.0, 4294967295.0, point.shutter) ||
            !reader.number(key + "[1]", item.as_array()[1], 0.001, SENSOR_WHITE, point.level))
            return false;
        // Equal shutters are refused too: levelOf divides by the logarithm of the ratio of two
        // neighbours, which is 0 when they are equal.
        if (!points.empty() && point.shutter <= points.back().shutter)
            return reader.fail(key, item, "shutter values must ascend");
        points.push_back(point);
    }
    return true;
}

// What the keys of one defect table give beside the place and the count.
struct DefectKeys {
    // Both pointers borrow, kind from KIND_NAMES and strength from the table being read, so the
    // keys must not outlive that table.
    const KindName* kind = nullptr;
    const toml::value* strength = nullptr; // read once the kind, and so its range, is known
    bool haveX = false;
    bool haveY = false;
    bool haveCount = false;
};

// Reads the keys of one defect table in the table's order: x and y into place
// (wantPlace) or count into random, kind and strength into keys.
[[nodiscard]] bool readDefectKeys(TableReader& reader, const std::string& key, const toml::value& item, bool wantPlace,
                                  DefectKeys& keys, DefectSpec& place, RandomDefectSpec& random)
{
    for (const auto& [name, value] : item.as_table()) {
        const std::string field = TomlFieldReader::keyName(key, name);
        int64_t n = 0;
        if (name == "kind") {
            if (!reader.kind(field, value, keys.kind))
                return false;
        } else if (name == "strength") {
            keys.strength = &value;
        } else if (wantPlace && name == "x") {
            // wantPlace is part of the condition so that x in a random table, or count in a given
            // defect, falls through to the unknown key error instead of being ignored.
            if (!reader.integer(field, value, 0, SENSOR_WIDTH - 1, n))
                return false;
            place.x = static_cast<uint32_t>(n);
            keys.haveX = true;
        } else if (wantPlace && name == "y") {
            if (!reader.integer(field, value, 0, SENSOR_HEIGHT - 1, n))
                return false;
            place.y = static_cast<uint32_t>(n);
            keys.haveY = true;
        } else if (!wantPlace && name == "count") {
            if (!reader.integer(field, value, 0, 10000, n))
                return false;
            random.count = static_cast<uint32_t>(n);
            keys.haveCount = true;
        } else {
            return reader.fail(field, value, "unknown key");
        }
    }
    return true;
}

// A kind, and x and y (wantPlace) or a count.
[[nodiscard]] bool checkNeededKeys(TableReader& reader, const std::string& key, const toml::value& item, bool wantPlace,
                                   const DefectKeys& keys)
{
    // Has to pass before readStrength runs, which uses keys.kind without testing it.
    if (keys.kind == nullptr)
        return reader.fail(key, item, "needs a kind");
    if (wantPlace && (!keys.haveX || !keys.haveY))
        return reader.fail(key, item, "needs x and y");
    if (!wantPlace && !keys.haveCount)
        return reader.fail(key, item, "needs a count");
    return true;
}

// The strength given, within the kind's range, or the kind's default.
[[nodiscard]] bool readStrength(TableReader& reader, const std::string& key, const toml::value& item,
                                const DefectKeys& keys, double& strength)
{
    // The default is laid down first and then shows whether a strength may be missing. A dark
    // defect without one gets 0.6; a fixed one is left with -1 and refused. A given value is held
    // to the kind's own range, so 600 suits hot but not dark, whose limit is 1.
    strength = keys.kind->defaultStrength;
    if (keys.strength != nullptr)
        return reader.number(key + ".strength", *keys.strength, 0.0, keys.kind->maxStrength, strength);
    if (strength < 0.0)
        return reader.fail(key, item, "a " + std::string(keys.kind->name) + " defect needs a strength");
    return true;
}

// Every pixel of a defect at a given place, a pair's or a cluster's too, lies
// on the picture.
[[nodiscard]] bool checkFits(TableReader& reader, const std::string& key, const toml::value& item, DefectKind kind,
                             const DefectSpec& place)
{
    // Offsets to the farthest pixel, not widths. A pair at x = 3901 reaches column 3903 and fits;
    // at x = 3902 it would need column 3904 and is refused.
    const uint32_t extra = kind == DefectKind::pair || kind == DefectKind::cluster ? 2 : 0;
    const uint32_t rows = kind == DefectKind::cluster ? 2 : 0;
    if (place.x + extra >= SENSOR_WIDTH || place.y + rows >= SENSOR_HEIGHT)
        return reader.fail(key, item, "does not fit in the picture");
    return true;
}

// The fields of one defect table; wantPlace: x and y (a given defect) rather
// than count (a random one).
[[nodiscard]] bool readDefect(TableReader& reader, const std::string& key, const toml::value& item, bool wantPlace,
                              DefectSpec& place, RandomDefectSpec& random)
{
    if (!reader.table(key, item))
        return false;
    DefectKeys keys;
    double strength = 0.0;
    if (!readDefectKeys(reader, key, item, wantPlace, keys, place, random) ||
        !checkNeededKeys(reader, key, item, wantPlace, keys) || !readStrength(reader, key, item, keys, strength))
        return false;
    // A random defect has no place yet, so there is nothing to test here.
    if (wantPlace && !checkFits(reader, key, item, keys.kind->kind, place))
        return false;
    // Both specs are filled whichever form was read; readDefects keeps the one its list needs and
    // drops the other.
    place.kind = random.kind = keys.kind->kind;
    place.strength = random.strength = strength;
    return true;
}

[[nodiscard]] bool readDefects(TableReader& reader, const std::string& key, const toml::value& value,
                               SensorSettings& settings)
{
    if (!reader.array(key, value))
        return false;
    // Both lists share this function, and the full key tells them apart, so this text must match
    // the key that fromToml puts together.
    const bool wantPlace = key == "sensor.defects";
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
        DefectSpec place;
        RandomDefectSpec random;
        if (!readDefect(reader, key + "[" + std::to_string(i) + "]", value.as_array()[i], wantPlace, place, random))
            return false;
        if (wantPlace)
            settings.defects.push_back(place);
        else
            settings.random.push_back(random);
    }
    return true;
}

// ISO 100 is a gain of 1 and ISO 400 a gain of 4. Treating 0 as 100 keeps an unset ISO from
// bringing the level down to 0.
double isoGain(uint16_t iso)
{
    return iso == 0 ? 1.0 : iso / 100.0;
}

} // namespace

std::optional<SensorSettings> SensorSettings::fromToml(const toml::value* table, std::string& error)
{
    SensorSettings settings;
    if (table == nullptr)
        return settings;
    TableReader reader(error);
    if (!reader.table("sensor", *table))
        return std::nullopt;
    for (const auto& [name, value] : table->as_table()) {
        const std::string key = "sensor." + name;
        int64_t n = 0;
        bool ok = true;
        if (name == "seed") {
            ok = reader.integer(key, value, 0, INT64_MAX, n);
            // Stored even when the read failed, which does no harm: ok is then false and the
            // settings are dropped below.
            settings.seed = static_cast<uint64_t>(n);
        } else if (name == "noise") {
            ok = reader.number(key, value, 0.0, 50.0, settings.noise);
        } else if (name == "shading") {
            ok = reader.number(key, value, 0.0, 0.5, settings.shading);
        } else if (name == "gains") {
            ok = readGains(reader, value, settings.gains);
        } else if (name == "exposure") {
            ok = readExposure(reader, value, settings.exposure);
        } else if (name == "margin") {
            ok = reader.integer(key, value, 0, 1000, n);
            settings.margin = static_cast<uint32_t>(n);
        } else if (name == "defects" || name == "random") {
            ok = readDefects(reader, key, value, settings);
        } else if (name == "saveDirectory") {
            // The type is tested first because as_string throws on a value of another type; the
            // copy below waits for ok for the same reason.
            ok = (value.is_string() && !value.as_string().str.empty()) ||
                 reader.fail(key, value, "expected a directory name");
            if (ok)
                settings.saveDirectory = value.as_string().str;
        } else {
            ok = reader.fail(key, value, "unknown key");
        }
        if (!ok)
            return std::nullopt;
    }
    return settings;
}

// At ISO 100 a shutter of 8000 gives 0.008, so a hot pixel of strength 600 gains 4.8 LSB; a
// shutter of 1000000 gives 1 and the full 600.
double SensorSettings::hotScaleOf(uint32_t shutter, uint16_t iso) const
{
    const double s = shutter == 0 ? exposure.front().shutter : static_cast<double>(shutter);
    return s / 1000000.0 * isoGain(iso);
}

double SensorSettings::levelOf(uint32_t shutter, uint16_t iso) const
{
    const double s = shutter == 0 ? exposure.front().shutter : static_cast<double>(shutter);
    // With a single point there is no slope to follow, so its level holds for every shutter.
    double level = exposure.front().level;
    if (exposure.size() > 1) {
        // The segment that holds s, or the nearest end segment beyond the points.
        std::size_t i = 1;
        while (i + 1 < exposure.size() && s > exposure[i].shutter)
            ++i;
        const ExposurePoint& a = exposure[i - 1];
        const ExposurePoint& b = exposure[i];
        // The place of s between a and b on a logarithmic axis, 0 at a and 1 at b. It is not
        // limited to that range, which carries the law beyond the points. With the default points,
        // s = 89443 gives t = 0.5 and a level of about 126.5, the geometric mean of 2000 and 8; s
        // = 4000 gives t near -0.14 and a level near 4420.
        const double t = std::log(s / a.shutter) / std::log(b.shutter / a.shutter);
        level = a.level * std::pow(b.level / a.level, t);
    }
    // Samples clip at white pixel by pixel; the bound only keeps the level finite.
    return std::clamp(level * isoGain(iso), 0.0, 1.0e6);
}

} // namespace ovxsim
