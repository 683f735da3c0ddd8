// A library built to fail the platform-interface check: compiled without
// QV_MODEL_LIBRARY, it reaches a set value's elements by position and
// compares texts the way only the stand-in's host side may.
#include "duviza/core.h"

extern "C" QV_EXPORT int HostSideCaller(const SUValue* set) {
    return set && set->SetSize() > 0 ? qv_stricmp(set->StringAt(0), "WATER") : -1;
}
