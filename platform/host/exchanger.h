// What the host's reports say of the two-stream exchanger in particular:
// the values a reader of its solve looks for first, and the outlet by which
// each side's solids leave. Everything else the host does knows no model's
// members; the exchanger's names stay here.
#pragma once
#include "steady.h"

#include <string>
#include <vector>

namespace kvhost {

// The values a reader of an exchanger's solve looks for first, those of
// them the model has: the duty, each side's inlet and outlet temperature and
// vapour fraction, the mean temperature difference, U and the area, the
// heat from the environment.
std::vector<NamedValue> SteadyHeadline(QV_ModelType* root);

// The outlet by which one side's solids leave: the path of the single
// outlet port or of a connection of the multi-stream outlet, "" when no
// outlet takes the solids' flow.
struct SolidsOutlet {
    std::string side;  // "hot", "cold"
    std::string port;  // "OUT_H", "OUTS_H.CONNECTION(A)", or ""
};
// Each side's, read from the equations the model handed over: every outlet
// that takes the solids has a solids flow, and the outlet they leave by is
// the one whose flow an equation takes from elsewhere, while every other
// one's reads flow = 0. Empty for a model without the exchanger's outlets.
std::vector<SolidsOutlet> SolidsOutlets(QV_ModelType* root);

}  // namespace kvhost
