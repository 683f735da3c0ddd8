// A library that calls what only the stand-in's host side may: it reaches a
// set value's elements by position and compares texts with the stand-in's
// own comparison. Compiled without QV_MODEL_LIBRARY it builds and fails the
// platform-interface check; with it, it does not compile.
#include "duviza/core.h"

extern "C" QV_EXPORT int HostSideCaller(const SUValue* set) {
    return set && set->SetSize() > 0 ? qv_stricmp(set->StringAt(0), "WATER") : -1;
}
