// Checks of what a model handed over (checks.cpp).
#pragma once
#include "duviza/standin.h"

#include <string>
#include <vector>

namespace kvhost {

struct CheckResult {
    bool ok = true;
    std::vector<std::string> problems;
    // False when there was nothing to compare (ok then says nothing).
    bool compared = true;
};
// Mirror rule: the SetGroupLimits groups equal the AddEquation groups in
// sequence, the AddNonZero operands equal the variable and parameter AddTerm
// operands of the equation streams in sequence, the counts are equal and the
// conditionals are aligned. An object whose JacPattern did not run after its
// SetUpEquations (the set-up stopped at a failed SetUpEquations, its own or
// another object's) has no second pass: nothing is compared. An object whose
// SetUpEquations registered nothing misses nothing, and is compared.
CheckResult CheckMirror(const QV_ModelType& model);
// Every equation stream and condition is one well-formed prefix tree with the
// arities of the operator table, and the platform recorded no misuse.
CheckResult CheckStreams(const QV_ModelType& model);

}  // namespace kvhost
