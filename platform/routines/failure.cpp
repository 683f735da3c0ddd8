// Why a stand-in routine failed: each routine library keeps the reason its
// last failed call gave on each thread, and exports it for the platform's
// procedure base, which reads it where a routine leaves its failure flag
// set and puts it into its message beside the routine's name and flag.
#include "routine.h"

#include <cstdio>

namespace qvr {

std::string& FailureText() {
    thread_local std::string text;
    return text;
}

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace qvr

QV_ROUTINE_EXPORT const char* QV_RoutineFailureText() { return qvr::FailureText().c_str(); }
