// Phase equilibrium of the stand-in routines: ideal K-values from a
// vapour-pressure line, the liquid enthalpy of the liquid routines, and the
// solubility of water in an organic liquid (docs/stand-in-physics.md).
//
// The vapour pressure is the corresponding-states line
//   ln(Psat / Pc) = 5.373 (1 + w) (1 - Tc / T).
#pragma once
#include "databank.h"
#include "liquid.h"

#include <cmath>

namespace qvr {

constexpr double kVapourPressureSlope = 5.373;

// The slope of ln Psat against 1/T, K (positive: ln Psat = a - slope / T).
inline double VapourPressureSlope(const Component& c) { return kVapourPressureSlope * (1 + c.omega) * c.tc; }

// ln of the vapour pressure (bar) at T (K).
inline double LnVapourPressure(const Component& c, double tk) {
    return std::log(c.pc) + kVapourPressureSlope * (1 + c.omega) - VapourPressureSlope(c) / tk;
}

// Molar enthalpy (GJ/kmol) of the pure liquid at T (K) and P (bar): the one
// the liquid routines use, so that a flash's liquid enthalpy is the liquid
// enthalpy routine's at the same state.
inline double LiquidEnthalpy(const Component& c, double tk, double p = 1.0) { return PureLiquid(c, tk - kT0, p).h; }

// Mole fraction of water that saturates an organic liquid at T (C): 0.001
// at 25 C, rising smoothly towards 1 at high temperature.
inline double WaterSolubility(double t) { return 1.0 / (1.0 + 999.0 * std::exp(-0.025 * (t - 25.0))); }

}  // namespace qvr
