// A library built as a model library must not be: without QV_MODEL_LIBRARY,
// with the stand-in's own headers, it calls what the platform interface does
// not offer. Each function imports one kind of thing the check of a model
// library's platform imports must refuse: an operation of the stand-in's
// own (a set value's element by position, its comparison of names), an
// overload of a listed operation that is not listed (the empty set value of
// the default constructor), and an operation whose signature carries a
// standard-library type (a set of texts from a std::vector).
#include "duviza/standin/core.h"

#include <string>
#include <vector>

extern "C" QV_EXPORT int StandInOnlyCall(const SUValue* set) {
    return set && set->SetSize() > 0 ? qv_stricmp(set->StringAt(0), "WATER") : -1;
}

extern "C" QV_EXPORT int UnlistedOverload() {
    const QV_SetValue empty;
    return empty.SetSize();
}

extern "C" QV_EXPORT int StandardLibraryType() {
    const QV_StrSetValue set(std::vector<std::string>{"WATER"});
    return set.SetSize();
}
