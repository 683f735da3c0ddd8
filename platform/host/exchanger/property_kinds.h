// The kinds of property model the exchanger's hooks know, by class, as the
// property models solved in place (exchanger_properties.cpp) and the
// phases their states hold (exchanger_phases.cpp) read them.
#pragma once
#include "stability.h"

#include <string>
#include <vector>

namespace kvhost {

// How each kind of property model names its state, its phases (fraction and
// molar density; no fraction: the whole) and which routine split starts it;
// for a flash of the liquid model, the phases it admits and the members of
// its phases' fractions and compositions (vapour, liquid 1, liquid 2 or free
// water; "" where it has none).
enum class SplitKind { None, TwoPhase, FreeWater, ThreePhase };
struct Phase {
    const char *fraction, *density;
};
struct Members {
    const char *vf, *lf1, *lf2, *y, *x1, *x2;
};
struct Kind {
    const char* type;
    const char *composition, *enthalpy;
    std::vector<Phase> phases;
    SplitKind split;
    bool flash = false;  // a flash whose stable state the routines give
    qvr::phase::PhaseSet set = {};
    Members members = {};
};

// The kind of a property model's class ("QV_PROPS_FLASH2"); null for a
// class the hooks do not know.
const Kind* KindOf(const std::string& type);

}  // namespace kvhost
