#include "FaultPlan.h"

namespace ovxsim {

FaultPlan::FaultPlan(std::vector<FaultSpec> faults) : faults_(std::move(faults))
{
}

const FaultSpec* FaultPlan::use(uint32_t command, std::optional<uint16_t> operation)
{
    const uint32_t commandUse = ++commandUses_[command];
    const uint32_t operationUse = operation ? ++operationUses_[*operation] : 0;
    for (const FaultSpec& fault : faults_) {
        if (fault.command != command)
            continue;
        if (fault.operation && fault.operation != operation)
            continue;
        // A fault for one operation counts that operation's uses; one for any
        // operation counts the command's.
        const uint32_t useNow = fault.operation ? operationUse : commandUse;
        if (fault.use == 0 || fault.use == useNow)
            return &fault;
    }
    return nullptr;
}

} // namespace ovxsim
