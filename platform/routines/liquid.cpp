/*
 * Derives a pure liquid's volume and enthalpy, with slopes by T and P, from databank constants.
 * The volume is Rackett's, compressed linearly from 1 bar. The enthalpy subtracts
 * HeatOfVaporisation from IdealEnthalpy. Water is recognised by the address of its table entry.
 */
#include "liquid.h"

#include "phase_props.h"

#include <cmath>

namespace qvr {

namespace {
constexpr double kCompressibility = 5e-5;  // 1/bar, around 1 bar
// Reduced temperature distance from the critical point; 0 above it.
double Tau(const Component& c, double tk) { return tk < c.tc ? 1.0 - tk / c.tc : 0.0; }
}  // namespace

double HeatOfVaporisation(const Component& c, double tk, double* slope) {
    const double tau = Tau(c, tk);
    if (tau <= 0) {
        if (slope) *slope = 0;
        return 0;
    }
    if (slope)
        *slope = -kR * (7.08 * 0.354 * std::pow(tau, -0.646) + 10.95 * c.omega * 0.456 * std::pow(tau, -0.544));
    return kR * c.tc * (7.08 * std::pow(tau, 0.354) + 10.95 * c.omega * std::pow(tau, 0.456));
}

LiquidProps PureLiquid(const Component& c, double t, double p) {
    const double tk = t + kT0;
    const double tau = Tau(c, tk);
    const double zra = 0.29056 - 0.08775 * c.omega;
    const double v0 = kR * c.tc / (c.pc * kPa) * std::pow(zra, 1.0 + std::pow(tau, 2.0 / 7.0));
    // Chain rule through dtau/dT = -1/Tc; 0 above Tc, where v0 is R Tc / Pc times zra.
    const double dv0 = tau > 0 ? v0 * std::log(zra) * (2.0 / 7.0) * std::pow(tau, -5.0 / 7.0) * (-1.0 / c.tc) : 0.0;
    const double squeeze = 1.0 - kCompressibility * (p - 1.0);
    LiquidProps l{};
    l.v = v0 * squeeze;
    l.dvdt = dv0 * squeeze;
    l.dvdp = -kCompressibility * v0;
    double dhv = 0;
    const double hv = HeatOfVaporisation(c, tk, &dhv);
    const double work = kPa * kGJ;  // GJ per (m3/kmol bar)
    // hv is J/kmol, hence kGJ; IdealCp is kJ/kmol/K, hence 1e-6 below.
    l.h = IdealEnthalpy(c, tk) - hv * kGJ + l.v * (p - 1.0) * work;
    l.dhdt = IdealCp(c, tk) * 1e-6 - dhv * kGJ + l.dvdt * (p - 1.0) * work;
    l.dhdp = (l.v + l.dvdp * (p - 1.0)) * work;
    return l;
}

const Component& Water() { return *FindComponent("WATER"); }
bool IsWater(const Component& c) { return &c == &Water(); }

double LiquidWaterK(const std::vector<const Component*>& comps, const double* x, double, double) {
    double rest = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        if (!IsWater(*comps[i])) rest += x[i];
    return std::exp(LnActivityCoefficient(rest));
}

}  // namespace qvr
