#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Scenario.h"

namespace ovxsim {

// Counts the uses of every command and operation in one driver session and
// tells which injected fault, if any, answers the use at hand.
class FaultPlan {
public:
    explicit FaultPlan(std::vector<FaultSpec> faults);

    // Counts one use of the command (and, for a transaction, of its operation
    // code) and returns the first fault that matches it, or null.
    [[nodiscard]] const FaultSpec* use(uint32_t command, std::optional<uint16_t> operation);

private:
    std::vector<FaultSpec> faults_;
    std::map<uint32_t, uint32_t> commandUses_;
    std::map<uint16_t, uint32_t> operationUses_;
};

} // namespace ovxsim
