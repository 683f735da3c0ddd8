// Checks of a model's procedure calls, shared by the flash models' tests.
#pragma once
#include "fixture.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kvtest {

// The calls of a model after its lifecycle, in the order it made them,
// against `want` (label, inputs, outputs as argument-list tokens); one line
// per difference.
std::vector<std::string> CallProblems(QV_ModelType* m, const std::vector<std::array<std::string, 3>>& want,
                                      const std::vector<std::string>& comps,
                                      const std::vector<std::string>& segments);

}  // namespace kvtest
