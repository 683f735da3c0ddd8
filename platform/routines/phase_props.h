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
#include <limits>
#include <vector>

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

// Normalises w_i = z_i exp(e_i - max e) so that no exponential under- or
// overflows.
inline void Weighted(const std::vector<double>& z, const std::vector<double>& e, std::vector<double>& out) {
    double top = -HUGE_VAL;
    for (size_t i = 0; i < z.size(); ++i)
        if (z[i] > 0) top = std::max(top, e[i]);
    double sum = 0;
    out.assign(z.size(), 0.0);
    for (size_t i = 0; i < z.size(); ++i) {
        out[i] = z[i] > 0 ? z[i] * std::exp(e[i] - top) : 0.0;
        sum += out[i];
    }
    if (sum > 0)
        for (double& v : out) v /= sum;
}

// Rachford-Rice: splits z with K = exp(lnK) into vapour fraction beta in
// [0, 1], vapour y and liquid x. Outside the two-phase region the missing
// phase is the incipient one.
inline void SplitTwo(const std::vector<double>& z, const std::vector<double>& lnK, double& beta, std::vector<double>& y,
                     std::vector<double>& x) {
    const size_t n = z.size();
    std::vector<double> k(n);
    double f0 = -1, f1 = 1;
    for (size_t i = 0; i < n; ++i) {
        k[i] = std::exp(lnK[i]);
        f0 += z[i] * k[i];
        f1 -= z[i] > 0 ? z[i] / k[i] : 0.0;
    }
    if (!(f0 > 0)) {  // at or below the bubble point
        beta = 0;
        x = z;
        Weighted(z, lnK, y);
        return;
    }
    if (!(f1 < 0)) {  // at or above the dew point
        beta = 1;
        y = z;
        std::vector<double> minus(n);
        for (size_t i = 0; i < n; ++i) minus[i] = -lnK[i];
        Weighted(z, minus, x);
        return;
    }
    // f decreases from f0 > 0 to f1 < 0: Newton kept inside a shrinking
    // bracket, until the bracket cannot shrink further.
    double lo = 0, hi = 1, b = 0.5;
    for (int it = 0; it < 200; ++it) {
        double f = 0, df = 0;
        for (size_t i = 0; i < n; ++i) {
            const double d = 1 + b * (k[i] - 1);
            f += z[i] * (k[i] - 1) / d;
            df -= z[i] * (k[i] - 1) * (k[i] - 1) / (d * d);
        }
        if (f > 0) lo = b;
        else if (f < 0) hi = b;
        else break;
        double next = df < 0 ? b - f / df : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (next == b || hi - lo <= 4 * std::numeric_limits<double>::epsilon() * hi) break;
        b = next;
    }
    beta = b;
    y.assign(n, 0.0);
    x.assign(n, 0.0);
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) {
        x[i] = z[i] / (1 + b * (k[i] - 1));
        y[i] = k[i] * x[i];
        sx += x[i];
        sy += y[i];
    }
    for (size_t i = 0; i < n; ++i) {
        x[i] /= sx;
        y[i] /= sy;
    }
}

}  // namespace qvr
