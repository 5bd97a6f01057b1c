#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pixadj {

// The members of one object of a run report, read as the report writes them:
// a member that is missing or null takes the fallback; one of another type,
// or a number out of the range the report writes, throws std::runtime_error
// with where it is and what it is instead ("compensations[0].defects[3].x
// is a string, not a whole number from 0 to 4294967295"). What reads a
// report that may have been tampered with (the defect map, the exports)
// reads it through this, never through a cast that a value could overflow.
class ReportValues {
public:
    // where names the object ("the report", "compensations[1]"); a value
    // that is not an object (null reads as an empty one) throws.
    ReportValues(const nlohmann::json& object, std::string where);

    // Whether the member is there and not null.
    bool has(const char* key) const { return member(key) != nullptr; }

    // A whole number from 0 to 4294967295.
    uint32_t count(const char* key, uint32_t fallback = 0) const;
    std::optional<uint32_t> optionalCount(const char* key) const;
    // A whole number of 32 bits.
    int32_t integer(const char* key, int32_t fallback = 0) const;
    // A finite number.
    std::optional<double> number(const char* key) const;
    std::string text(const char* key, const std::string& fallback = {}) const;
    bool flag(const char* key, bool fallback = false) const;

    // A member that is an object.
    ReportValues object(const char* key) const;
    // A member that is an array of objects, each named "where.key[i]".
    std::vector<ReportValues> objects(const char* key) const;
    // A member that is an array of counts.
    std::vector<uint32_t> counts(const char* key) const;

    const std::string& where() const { return where_; }

private:
    // The member, or nullptr when it is missing or null.
    const nlohmann::json* member(const char* key) const;
    // The member that is an array; an empty one when it is missing or null.
    const nlohmann::json& array(const char* key) const;
    [[noreturn]] void wrongType(const char* key, const nlohmann::json& value, const char* wanted) const;

    const nlohmann::json& object_;
    std::string where_;
};

} // namespace pixadj
