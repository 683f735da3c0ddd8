// Fixing the inlet ports of a model at a state a user gives (flow,
// temperature, pressure, composition), with the dependent stream variables
// (enthalpy, molar volume) from the model's hook, so that the fixed inlet is
// consistent with the object that receives it.
#pragma once
#include "kvhost/hooks.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"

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
    // Other stream variables of the port, by their name below it, fixed as
    // given: the solids' flows and fractions ("FM_NC(1)", "ZM_NC(1,COAL)",
    // "F_CI(1)", "Z_CI(1,SAND)"), the stream's attributes ("ZMOM(ETHANOL)").
    std::map<std::string, double> more;
};

// The composition of a state over the flowsheet's components, in their
// order; "" or what is wrong (a fraction missing or given for a component
// not in the list, a negative or non-finite one, a sum other than 1).
std::string Composition(const InletState& s, const std::vector<std::string>& components, std::vector<double>& z);

// Fixes every inlet port of the root (a port member declared as an input)
// at the state given for it by name (in any letter case, as a path): F, T, P, Z and the other variables
// given as given, then the dependent variables as hooks.inlet computes them
// there, AV at its value. Needs a tree whose lifecycle ran. Returns "" or
// what is wrong, a line for each: a port without a state, a state for no
// inlet port, a value that is not finite, a variable the port does not
// have, a composition that does not match the component list, a state the
// receiving object cannot take, a value (or its specification) that a user
// value in `set` gives as well, which the state would silently overwrite.
// Nothing is written when anything is wrong. `library` is set where a
// receiving object can compute no state by a fault of the library's
// (InletValues::library), which no state given mends. With `moved`, the
// values the hook moved and left there (solving a receiver's property model
// in place at the inlet's state) go to it, each with the value it held
// before: a second start for the steady solve (SteadyOptions::secondStart).
std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks,
                      const std::vector<UserValue>& set = {}, bool* library = nullptr,
                      std::vector<HeldValue>* moved = nullptr);

// How to hold `text` at `path`, a value below the root that --fix-inlets
// fixes with the state of its port in `states`: `hold`, the state with it,
// checked as FixInlets checks a state ("give IN_H.T in --fix-inlets IN_H
// (T=100)"; a mole fraction with the others making up the rest, in the
// proportions they have: "give IN_C.Z(WATER) in --fix-inlets IN_C with the
// other fractions making up the rest (Z(WATER)=0.6,Z(ETHANOL)=0.4)"); else
// `why` nothing given there holds it (a value the hook computes from the
// state, the fraction of the one component, a state refused). False where
// --fix-inlets fixes no such value.
bool HoldAtInlet(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks,
                 const std::string& path, const std::string& text, std::string& hold, std::string& why);

// A change of fixed values at once, each "PATH" = value below the root
// ("IN_H.T" = 160, "VOL" = 1.5; a path in any letter case): a fixed
// variable takes its new value. Where it is a variable of an inlet port,
// the port's dependent values are computed anew from its new state through
// hooks.inlet, so that the inlet stays consistent. Returns "" or what is
// refused, a line each (no such variable, not fixed, given twice, not
// finite or outside its bounds, a composition that does not sum to 1 (one
// component's fraction included), a state the receiving object cannot
// take, a value the hook computes); nothing changes when anything is
// refused.
using FixedChange = std::pair<std::string, double>;
std::string ChangeFixedValues(QV_ModelType* root, const std::vector<FixedChange>& changes, const ModelHooks& hooks);
// The fixed variable a change to `value` names below the root (or a
// flowsheet global of that name); null with why not: no such variable, one
// that is not fixed (with the fixed value it follows, which the change may
// name instead: Follows; where `changes`, the run's, change that value
// already, that change to be changed in place), or what the path names
// instead ("GLOBALTIMESCALER is a parameter, not a variable: ...").
QV_REALVARIABLE* ChangeTarget(QV_ModelType* root, const std::string& path, double value, std::string& why,
                              const std::vector<FixedChange>& changes = {});
// The changes whose paths name no fixed variable, a line each ("" when
// every one does): refused before anything runs, as a --set of no member is.
// A path below an array's element that is not there says what would make it
// exist, found with the set-up `s` as for a --set (AddWhatMakesThem).
std::string ChangesRefused(QV_ModelType* root, const std::vector<FixedChange>& changes, const Setup& s);

}  // namespace kvhost
