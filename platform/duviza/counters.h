// Work counters shared by the parts of the platform stand-in (not
// installed); the totals are read through QV_ArrayElementSteps.
#pragma once
#include <cstdint>

namespace qv_internal {

// Array elements gone over: kept, made or released while an array follows
// its sets, or given a port setting.
void CountArraySteps(std::uint64_t n);

}  // namespace qv_internal
