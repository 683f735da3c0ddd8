// Work counters shared by the parts of the platform stand-in (not
// installed); the totals are read through QV_ArrayElementSteps.
#pragma once
#include <cstdint>
#include <utility>

namespace qv_internal {

// Array elements gone over: kept, made or released while an array follows
// its sets, or given a port setting.
void CountArraySteps(std::uint64_t n);

// A read through an accessor of current values (v, or the read-only fv),
// counted for the model operation that runs, if one does; the totals are
// read through QV_GetAccessorReads.
void CountAccessorRead(bool readOnly);
// A value read through an accessor: the read counted, the value given on.
template <class T>
T&& Counted(bool readOnly, T&& value) {
    CountAccessorRead(readOnly);
    return std::forward<T>(value);
}

}  // namespace qv_internal
