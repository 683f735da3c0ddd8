// Why a stand-in routine failed: each routine library keeps the reason its
// last failed call gave on each thread, and exports it for the platform's
// procedure base, which reads it where a routine leaves its failure flag
// set and puts it into its message beside the routine's name and flag.
#include "routine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvr {

namespace {

// A plain buffer: thread storage with nothing to destroy, which a library
// that is unloaded before its threads end may hold.
constexpr size_t kFailureWidth = 512;
thread_local char t_failure[kFailureWidth];

}  // namespace

const char* FailureText() { return t_failure; }

void SetFailureText(const std::string& why) {
    const size_t n = std::min(why.size(), kFailureWidth - 1);
    std::memcpy(t_failure, why.data(), n);
    t_failure[n] = '\0';
}

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace qvr

QV_ROUTINE_EXPORT const char* QV_RoutineFailureText() { return qvr::FailureText(); }
