// The stand-in routines' physics as docs/stand-in-physics.md documents it,
// written out anew for tests that check a model against figures of their
// own: enthalpies and molar volumes of the liquid and the vapour.
#pragma once
#include "databank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kvtest::physics {

// The documented physics, written out anew. Units: C, bar, GJ/kmol, m3/kmol.
inline constexpr double kR = 8314.462618;  // J/(kmol K)
inline constexpr double kT0 = 273.15;

inline const qvr::Component& Comp(const std::string& name) {
    const qvr::Component* c = qvr::FindComponent(name.c_str());
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

// Ideal-gas enthalpy: the enthalpy of formation at 25 C plus the integral of
// the heat-capacity cubic (the temperatures here stay inside 200 to 1500 K,
// where it is not held constant).
inline double IdealH(const qvr::Component& c, double tk) {
    auto integral = [&](double t) { return t * (c.cp[0] + t * (c.cp[1] / 2 + t * (c.cp[2] / 3 + t * c.cp[3] / 4))); };
    EXPECT_TRUE(tk >= 200 && tk <= 1500) << tk;
    return c.hf * 1e-3 + (integral(tk) - integral(298.15)) * 1e-6;
}

// Rackett volume with the small compressibility (the critical volume from
// Tc on); heat of vaporisation, 0 from Tc on.
inline double Tau(const qvr::Component& c, double tk) { return std::max(0.0, 1 - tk / c.tc); }
inline double LiquidV(const qvr::Component& c, double t, double p) {
    const double tau = Tau(c, t + kT0);
    const double zra = 0.29056 - 0.08775 * c.omega;
    return kR * c.tc / (c.pc * 1e5) * std::pow(zra, 1 + std::pow(tau, 2.0 / 7.0)) * (1 - 5e-5 * (p - 1));
}
inline double LiquidH(const qvr::Component& c, double t, double p) {
    const double tk = t + kT0;
    const double tau = Tau(c, tk);
    const double hvap = kR * c.tc * (7.08 * std::pow(tau, 0.354) + 10.95 * c.omega * std::pow(tau, 0.456));
    return IdealH(c, tk) - hvap * 1e-9 + LiquidV(c, t, p) * (p - 1) * 1e5 * 1e-9;
}
// Virial vapour: B of each component from the corresponding-states
// correlation, and its T derivative; the mixture's B linear in y.
inline double VirialB(const qvr::Component& c, double tk) {
    const double tr = tk / c.tc, scale = kR * c.tc / (c.pc * 1e5);
    return scale * (0.083 - 0.422 * std::pow(tr, -1.6) + c.omega * (0.139 - 0.172 * std::pow(tr, -4.2)));
}
inline double VirialSlope(const qvr::Component& c, double tk) {
    const double tr = tk / c.tc, scale = kR * c.tc / (c.pc * 1e5);
    return scale / c.tc * (0.422 * 1.6 * std::pow(tr, -2.6) + c.omega * 0.172 * 4.2 * std::pow(tr, -5.2));
}
inline double VapourH(const std::vector<const qvr::Component*>& cs, const std::vector<double>& y, double t, double p) {
    const double tk = t + kT0;
    double h = 0, b = 0, db = 0;
    for (size_t i = 0; i < cs.size(); ++i) {
        b += y[i] * VirialB(*cs[i], tk);
        db += y[i] * VirialSlope(*cs[i], tk);
        h += y[i] * IdealH(*cs[i], tk);
    }
    return h + p * 1e5 * (b - tk * db) * 1e-9;
}
// Its molar volume (m3/kmol): RT/P + B.
inline double VapourV(const std::vector<const qvr::Component*>& cs, const std::vector<double>& y, double t, double p) {
    const double tk = t + kT0;
    double b = 0;
    for (size_t i = 0; i < cs.size(); ++i) b += y[i] * VirialB(*cs[i], tk);
    return kR * tk / (p * 1e5) + b;
}
// An ideal liquid mixture's molar volume: linear in x.
inline double LiquidMixV(const std::vector<const qvr::Component*>& cs, const std::vector<double>& x, double t,
                         double p) {
    double v = 0;
    for (size_t i = 0; i < cs.size(); ++i) v += x[i] * LiquidV(*cs[i], t, p);
    return v;
}

}  // namespace kvtest::physics
