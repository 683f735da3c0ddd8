// Phase equilibrium of the stand-in routines: ideal K-values from a
// vapour-pressure line, the liquid enthalpy of the liquid routines, and the
// activity of water among the other components of a liquid, which every
// routine that puts water into a liquid reads (docs/stand-in-physics.md).
//
// The vapour pressure is the corresponding-states line
//   ln(Psat / Pc) = 5.373 (1 + w) (1 - Tc / T).
#pragma once
#include "databank.h"
#include "liquid.h"

#include <algorithm>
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

// The liquid model: components are ideal within two groups, water and
// everything else, and the groups mix as a symmetric two-suffix Margules
// pair. ln gamma of a component is A times the square of the mole-fraction
// sum of the other group (the raw sum, not normalised).
constexpr double kMargulesA = 4.0;
inline double LnActivityCoefficient(double otherGroupSum) { return kMargulesA * otherGroupSum * otherGroupSum; }

// Mole fraction of water in an organic liquid saturated with free water
// (pure water, activity 1): x gamma_w(x) = 1, where the other group's sum is
// 1 - x; about 0.022, whatever the temperature.
inline double FreeWaterSolubility() {
    static const double x = [] {
        double w = 0.02;
        for (int i = 0; i < 100; ++i) {
            // f(w) = ln w + A (1 - w)^2 = 0, increasing for small w.
            const double f = std::log(w) + LnActivityCoefficient(1 - w);
            const double df = 1 / w - 2 * kMargulesA * (1 - w);
            w = std::clamp(w - f / df, 1e-12, 0.1);
        }
        return w;
    }();
    return x;
}

}  // namespace qvr
