// What the exchanger's limits (exchanger_limits.cpp) take from its pressure
// drops (exchanger_drops.cpp): the values the model's own equations give
// from what is fixed, and the drops beyond the inlets, which are named
// first and alone.
#pragma once
#include "kvhost/exchanger.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kvhost {

// The quantities the holdups hold at a point of an integration, known
// there; none in a steady solve.
using Held = std::unordered_set<const QV_VarParam*>;

// The values the members at `paths` take where the model's own equations
// give them from what is fixed (and, at a point of an integration, from
// what the holdups hold: the equations that read no time derivative, over
// the other unknowns): the blocks of that system's block-triangular order
// that they read, solved in that order from the solve's own start. A fixed
// or held member as it is. None where the system is singular or such a
// block does not converge. The tree's values are left where the solves
// took them.
std::optional<std::vector<double>> DeterminedValues(QV_ModelType* root, const std::vector<std::string>& paths,
                                                    const Held* held = nullptr);

// Each side's pressure drop (given or calculated) beyond what its inlet's
// pressure allows, one line each, as ExchangerLimits names them first;
// every value put back after.
std::vector<std::string> ExchangerDropLimits(QV_ModelType* root);

}  // namespace kvhost
