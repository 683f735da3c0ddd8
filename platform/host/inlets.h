// Fixing the inlet ports of a model at a state a user gives (flow,
// temperature, pressure, composition), with the dependent stream variables
// (enthalpy, molar volume) from the model's hook, so that the fixed inlet is
// consistent with the object that receives it.
#pragma once
#include "hooks.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

struct InletState {
    double F = 0, T = 0, P = 0;       // kmol/hr, C, bar
    std::map<std::string, double> z;  // mole fraction by component; empty with one component: 1
    // The phases the stream is taken in: "" for those of the object that
    // receives it. A hook may refuse phases other than the receiver's (an
    // inlet computed in other phases would not be that object's state).
    std::string phases;
};

// The composition of a state over the flowsheet's components, in their
// order; "" or what is wrong (a fraction missing or given for a component
// not in the list, a negative or non-finite one, a sum other than 1).
std::string Composition(const InletState& s, const std::vector<std::string>& components, std::vector<double>& z);

// Fixes every inlet port of the root (a port member declared as an input)
// at the state given for it by name: F, T, P and Z as given, the dependent
// variables as hooks.inlet computes them, AV at its value. Needs a tree
// whose lifecycle ran. Returns "" or what is wrong, a line for each: a port
// without a state, a state for no inlet port, a value that is not finite, a
// composition that does not match the component list, a state the
// receiving object cannot take.
std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks);

// A change of fixed values at once, each "PATH" = value below the root
// ("IN_H.T" = 160, "VOL" = 1.5): a fixed variable takes its new value. Where
// it is the flow, temperature, pressure or a mole fraction of an inlet port,
// the port's dependent values are computed anew from its new state through
// hooks.inlet, so that the inlet stays consistent. Returns "" or what is
// refused, a line each (no such variable, not fixed, not finite or outside
// its bounds, a composition that no longer sums to 1, a state the receiving
// object cannot take); nothing changes when anything is refused.
using FixedChange = std::pair<std::string, double>;
std::string ChangeFixedValues(QV_ModelType* root, const std::vector<FixedChange>& changes, const ModelHooks& hooks);

}  // namespace kvhost
