#pragma once

#include <gtest/gtest.h>

namespace pixadj::test {

// The fixture of a table of cases run one test each: Fixture's own set-up,
// with the case as the test's parameter.
template <typename Fixture, typename Case>
class WithCase : public Fixture, public ::testing::WithParamInterface<Case> {
};

} // namespace pixadj::test
