// "RURoveRuv": the local liquid and free-water models. A fit evaluates the
// rigorous liquid (liquid.h) at its point and keeps a parameter set: per
// component the molecular weight, liquid enthalpy and heat capacity; the
// mass density of liquid 1 and liquid 2 and their slopes; the free water's
// enthalpy, heat capacity, mass density and slope; KLW and the slope of its
// logarithm. The local routines extrapolate linearly in T from the set (KLW
// exponentially) and reproduce the rigorous liquid at the fit point; their
// derivative by DSID is 0.
//
// Liquid sets have their own range of numbers (parameter_sets.h): no vapour
// set number names one, so a local routine handed the wrong kind of set fails instead
// of reading another model's parameters. A procedure object keeps one set
// (known by the pass-through word, the object's serial) and every call of
// the fit, whatever its type, replaces it.
#include "liquid.h"
#include "parameter_sets.h"
#include "routine.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;


struct LiquidSet {
    double t0 = 0;                        // C
    std::vector<double> mw, h0, cp0;      // kg/kmol, GJ/kmol, GJ/kmol/K
    double rho[2] = {0, 0}, drho[2] = {0, 0};  // kg/m3 and per K, liquids 1 and 2
    double hw = 0, cpw = 0, rhow = 0, drhow = 0;
    double klw = 1, dlnklw = 0;
};

qvr::ParameterSets<LiquidSet>& Store() {
    static qvr::ParameterSets<LiquidSet> s(qvr::kFirstLiquidSet);
    return s;
}

bool FindSet(double dsid, LiquidSet& out) { return Store().Find(dsid, out); }
double Keep(long long caller, LiquidSet&& set) { return Store().Keep(caller, std::move(set)); }

bool TemperatureValid(double t) { return Finite(t) && t + qvr::kT0 > 0; }

// Mass density (kg/m3) of a liquid of composition x and its slope by T.
void MassDensity(const std::vector<const Component*>& comps, const std::vector<double>& x, double t, double p,
                 double& rho, double& drho) {
    double mw = 0, v = 0, dv = 0;
    for (size_t i = 0; i < comps.size(); ++i) {
        const qvr::LiquidProps l = qvr::PureLiquid(*comps[i], t, p);
        mw += x[i] * comps[i]->mw;
        v += x[i] * l.v;
        dv += x[i] * l.dvdt;
    }
    rho = mw / v;
    drho = -rho * dv / v;
}

// The set at T, P and composition x; the second liquid is the free water
// (a liquid-water fit) or the same liquid (a single-liquid fit).
bool FitSet(const Call& c, const std::vector<double>& x, bool freeWater, LiquidSet& set) {
    const double t = c.In(0), p = c.In(1);
    if (!TemperatureValid(t) || !Finite(p) || p <= 0) return false;
    std::vector<const Component*> comps;
    if (!qvr::BracketComponents(static_cast<long long>(x.size()), comps)) return false;
    double volume = 0;
    set.t0 = t;
    for (size_t i = 0; i < comps.size(); ++i) {
        const qvr::LiquidProps l = qvr::PureLiquid(*comps[i], t, p);
        set.mw.push_back(comps[i]->mw);
        set.h0.push_back(l.h);
        set.cp0.push_back(l.dhdt);
        volume += x[i] * l.v;
    }
    if (!(volume > 0)) return false;
    MassDensity(comps, x, t, p, set.rho[0], set.drho[0]);
    const qvr::LiquidProps w = qvr::PureLiquid(qvr::Water(), t, p);
    set.hw = w.h;
    set.cpw = w.dhdt;
    set.rhow = qvr::Water().mw / w.v;
    set.drhow = -set.rhow * w.dvdt / w.v;
    set.rho[1] = freeWater ? set.rhow : set.rho[0];
    set.drho[1] = freeWater ? set.drhow : set.drho[0];
    set.klw = qvr::LiquidWaterK(comps, x.data(), t, p);
    const double dt = 1e-3;
    set.dlnklw = (std::log(qvr::LiquidWaterK(comps, x.data(), t + dt, p)) -
                  std::log(qvr::LiquidWaterK(comps, x.data(), t - dt, p))) / (2 * dt);
    return true;
}

// The single-liquid fit: T, P, x.
bool FitLiquid(Call& c) {
    std::vector<double> x;
    for (long long i = 0; i < c.InDim(0); ++i) {
        x.push_back(c.In(2, i));
        if (!Finite(x.back())) return false;
    }
    LiquidSet set;
    if (!FitSet(c, x, false, set)) return false;
    c.SetOut(0, Keep(c.Caller(), std::move(set)));
    return true;
}

// The liquid-water fit: T, P, X1, LF1, LF2, KLW, HL1, HL2, RHOML1, RHOML2,
// RHOL1, RHOL2, MWL1. It fits at a composition that sums to 1 and hands the
// normalised composition back in X1's words; it hands back the liquid
// fractions clamped into [0, 1]. The other inputs it only checks.
bool FitLiquidWater(Call& c) {
    for (int a = 3; a <= 12; ++a)
        if (!Finite(c.In(a))) return false;
    const long long n = c.InDim(0);
    std::vector<double> x;
    double sum = 0;
    for (long long i = 0; i < n; ++i) {
        x.push_back(c.In(2, i));
        if (!Finite(x.back())) return false;
        sum += x.back();
    }
    if (n > 0 && !(sum > 0)) return false;
    if (n > 0 && std::fabs(sum - 1.0) > 1e-12) {
        for (long long i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] /= sum;
            c.SetIn(2, x[static_cast<size_t>(i)], i);
        }
    }
    for (int a : {3, 4}) {
        const double f = c.In(a);
        if (f < 0 || f > 1) c.SetIn(a, f < 0 ? 0.0 : 1.0);
    }
    LiquidSet set;
    if (!FitSet(c, x, true, set)) return false;
    c.SetOut(0, Keep(c.Caller(), std::move(set)));
    return true;
}

// Liquid mass density: T, DSID, liquid number.
bool LiquidDensity(Call& c) {
    const double t = c.In(0);
    const long long liquid = c.InInteger(2);
    LiquidSet set;
    if (!TemperatureValid(t) || (liquid != 1 && liquid != 2) || !FindSet(c.In(1), set)) return false;
    const size_t l = static_cast<size_t>(liquid - 1);
    c.SetOut(0, set.rho[l] + set.drho[l] * (t - set.t0));
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, set.drho[l]);
        c.SetDerivative(0, 1, 0.0);
        c.SetDerivative(0, 2, 0.0);
    }
    return true;
}

// Liquid molar enthalpy: T, x, DSID, liquid number. The components mix
// ideally, so both liquids take the same per-component enthalpies.
bool LiquidEnthalpy(Call& c) {
    const double t = c.In(0);
    const long long n = c.InDim(0);
    const long long liquid = c.InInteger(3);
    LiquidSet set;
    if (!TemperatureValid(t) || (liquid != 1 && liquid != 2) || !FindSet(c.In(2), set)) return false;
    if (static_cast<long long>(set.h0.size()) != n) return false;
    const double dt = t - set.t0;
    double h = 0, cp = 0;
    for (long long i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double x = c.In(1, i);
        if (!Finite(x)) return false;
        h += x * (set.h0[k] + set.cp0[k] * dt);
        cp += x * set.cp0[k];
    }
    c.SetOut(0, h);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, cp);
        for (long long i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            c.SetDerivative(0, 1 + i, set.h0[k] + set.cp0[k] * dt);
        }
        c.SetDerivative(0, n + 1, 0.0);
        c.SetDerivative(0, n + 2, 0.0);
    }
    return true;
}

// The free water and KLW: T, DSID.
enum class Of { WaterDensity, WaterEnthalpy, Klw };
template <Of WHAT>
bool FromTemperature(Call& c) {
    const double t = c.In(0);
    LiquidSet set;
    if (!TemperatureValid(t) || !FindSet(c.In(1), set)) return false;
    const double dt = t - set.t0;
    double value = 0, slope = 0;
    switch (WHAT) {
        case Of::WaterDensity: value = set.rhow + set.drhow * dt; slope = set.drhow; break;
        case Of::WaterEnthalpy: value = set.hw + set.cpw * dt; slope = set.cpw; break;
        case Of::Klw: value = set.klw * std::exp(set.dlnklw * dt); slope = value * set.dlnklw; break;
    }
    c.SetOut(0, value);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, slope);
        c.SetDerivative(0, 1, 0.0);
    }
    return true;
}

// Molecular weight: x, DSID.
bool MolecularWeight(Call& c) {
    const long long n = c.InDim(0);
    LiquidSet set;
    if (!FindSet(c.In(1), set) || static_cast<long long>(set.mw.size()) != n) return false;
    double mw = 0;
    for (long long i = 0; i < n; ++i) {
        const double x = c.In(0, i);
        if (!Finite(x)) return false;
        mw += x * set.mw[static_cast<size_t>(i)];
    }
    c.SetOut(0, mw);
    if (c.WantsDerivatives()) {
        for (long long i = 0; i < n; ++i) c.SetDerivative(0, i, set.mw[static_cast<size_t>(i)]);
        c.SetDerivative(0, n, 0.0);
    }
    return true;
}

}  // namespace

QV_ROUTINE(ZU55ZI_gpllpr, 3, FitLiquid)
QV_ROUTINE(ZU55ZI_gpllwe, 13, FitLiquidWater)
QV_ROUTINE(ZU55ZI_vrelldx, 3, LiquidDensity)
QV_ROUTINE(ZU55ZI_vrellex, 4, LiquidEnthalpy)
QV_ROUTINE(ZU55ZI_vrelwdx, 2, FromTemperature<Of::WaterDensity>)
QV_ROUTINE(ZU55ZI_vrelwex, 2, FromTemperature<Of::WaterEnthalpy>)
QV_ROUTINE(ZU55ZI_vrelklw, 2, FromTemperature<Of::Klw>)
QV_ROUTINE(ZU55ZI_vrel0wx, 2, MolecularWeight)
