#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace pixadj::test {

// A test name made from a case's description: its letters and digits, each
// other run of characters one '_', apostrophes dropped, a minus sign written
// out ("the table's area 5 write" gives "the_tables_area_5_write", "mode -1"
// gives "mode_minus_1").
std::string caseName(std::string_view description);

// The name generator of a parameterised suite whose cases carry a `name`.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.name);
    }
};

} // namespace pixadj::test
