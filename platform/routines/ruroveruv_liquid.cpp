// "RURoveRuv": the local liquid and free-water models. A fit evaluates the
// rigorous liquid (liquid.h) at its point and keeps a local model with a
// liquid part (parameter_sets.h): per component the molecular weight,
// liquid enthalpy and heat capacity; the mass density of liquid 1 and
// liquid 2 and their slopes; the free water's enthalpy, heat capacity, mass
// density and slope; KLW and the slope of its logarithm. The local routines
// extrapolate linearly in T from the liquid part of the model a number names
// (of these fits, or of a flash fit), KLW exponentially, and reproduce the
// rigorous liquid at the fit point; their derivative by DSID is 0.
//
// A number that names no model with a liquid part (a vapour fit's, say)
// makes a local routine fail instead of reading another model's parameters.
// A procedure object keeps one model (known by the pass-through word, the
// object's serial) and every call of the fit, whatever its type, replaces
// it.
#include "liquid.h"
#include "parameter_sets.h"
#include "routine.h"

#include <cmath>
#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
using qvr::LiquidPart;

bool FindSet(const Call& c, double dsid, LiquidPart& out) { return qvr::LocalModels::Find(c, dsid, &qvr::LocalModel::liquid, out); }

bool TemperatureValid(double t) { return Finite(t) && t + qvr::kT0 > 0; }

// Mass density (kg/m3) of a liquid of composition x and its slope by T;
// false when the composition has no positive volume.
bool MassDensity(const std::vector<const Component*>& comps, const std::vector<double>& x, double t, double p,
                 double& rho, double& drho) {
    double mw = 0, v = 0, dv = 0;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (!Finite(x[i])) return false;
        const qvr::LiquidProps l = qvr::PureLiquid(*comps[i], t, p);
        mw += x[i] * comps[i]->mw;
        v += x[i] * l.v;
        dv += x[i] * l.dvdt;
    }
    if (!(v > 0))
        return qvr::Fail("the liquid has no positive volume at " + qvr::Number(t) + " C and " + qvr::Number(p) +
                         " bar (its composition gives " + qvr::Number(v) + " m3/kmol)");
    rho = mw / v;
    drho = -rho * dv / v;
    return true;
}

// Keeps the caller's model of one liquid part and hands back its number.
bool KeepLiquid(Call& c, LiquidPart&& part) {
    qvr::LocalModel model;
    model.liquid = std::move(part);
    const double number = qvr::LocalModels::Keep(qvr::kFirstLiquidSet, c, std::move(model));
    if (!Finite(number)) return false;
    c.SetOut(0, number);
    return true;
}

}  // namespace

bool qvr::FitLiquidPart(const std::vector<const Component*>& comps, double t, double p, const std::vector<double>& x1,
                        SecondLiquid second, const std::vector<double>* x2, LiquidPart& out) {
    if (!TemperatureValid(t) || !Finite(p) || p <= 0 || x1.size() != comps.size()) return false;
    if (second == SecondLiquid::OwnComposition && (!x2 || x2->size() != comps.size())) return false;
    LiquidPart set;
    set.t0 = t;
    for (const Component* k : comps) {
        const LiquidProps l = PureLiquid(*k, t, p);
        set.mw.push_back(k->mw);
        set.h0.push_back(l.h);
        set.cp0.push_back(l.dhdt);
    }
    if (!MassDensity(comps, x1, t, p, set.rho[0], set.drho[0])) return false;
    const LiquidProps w = PureLiquid(Water(), t, p);
    set.hw = w.h;
    set.cpw = w.dhdt;
    set.rhow = Water().mw / w.v;
    set.drhow = -set.rhow * w.dvdt / w.v;
    switch (second) {
        case SecondLiquid::Same: set.rho[1] = set.rho[0]; set.drho[1] = set.drho[0]; break;
        case SecondLiquid::FreeWater: set.rho[1] = set.rhow; set.drho[1] = set.drhow; break;
        case SecondLiquid::OwnComposition:
            if (!MassDensity(comps, *x2, t, p, set.rho[1], set.drho[1])) return false;
            break;
    }
    set.klw = LiquidWaterK(comps, x1.data(), t, p);
    const double dt = 1e-3;
    set.dlnklw = (std::log(LiquidWaterK(comps, x1.data(), t + dt, p)) -
                  std::log(LiquidWaterK(comps, x1.data(), t - dt, p))) / (2 * dt);
    out = std::move(set);
    return true;
}

namespace {

// The single-liquid fit: T, P, x.
bool FitLiquid(Call& c) {
    std::vector<double> x;
    for (long long i = 0; i < c.InDim(0); ++i) {
        x.push_back(c.In(2, i));
        if (!Finite(x.back())) return false;
    }
    std::vector<const Component*> comps;
    LiquidPart set;
    return qvr::BracketComponents(c.InDim(0), comps) &&
           qvr::FitLiquidPart(comps, c.In(0), c.In(1), x, qvr::SecondLiquid::Same, nullptr, set) &&
           KeepLiquid(c, std::move(set));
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
    std::vector<const Component*> comps;
    LiquidPart set;
    return qvr::BracketComponents(n, comps) &&
           qvr::FitLiquidPart(comps, c.In(0), c.In(1), x, qvr::SecondLiquid::FreeWater, nullptr, set) &&
           KeepLiquid(c, std::move(set));
}

// Liquid mass density: T, DSID, liquid number.
bool LiquidDensity(Call& c) {
    const double t = c.In(0);
    const long long liquid = c.InInteger(2);
    LiquidPart set;
    if (!TemperatureValid(t) || (liquid != 1 && liquid != 2) || !FindSet(c, c.In(1), set)) return false;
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
    LiquidPart set;
    if (!TemperatureValid(t) || (liquid != 1 && liquid != 2) || !FindSet(c, c.In(2), set)) return false;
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
    LiquidPart set;
    if (!TemperatureValid(t) || !FindSet(c, c.In(1), set)) return false;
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
    LiquidPart set;
    if (!FindSet(c, c.In(1), set) || static_cast<long long>(set.mw.size()) != n) return false;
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

constexpr qvr::Body kFitLiquid = qvr::Fitting<qvr::kFirstLiquidSet, FitLiquid>;
constexpr qvr::Body kFitLiquidWater = qvr::Fitting<qvr::kFirstLiquidSet, FitLiquidWater>;

}  // namespace

QV_ROUTINE(ZU55ZI_gpllpr, 3, kFitLiquid)
QV_ROUTINE(ZU55ZI_gpllwe, 13, kFitLiquidWater)
QV_ROUTINE(ZU55ZI_vrelldx, 3, LiquidDensity)
QV_ROUTINE(ZU55ZI_vrellex, 4, LiquidEnthalpy)
QV_ROUTINE(ZU55ZI_vrelwdx, 2, FromTemperature<Of::WaterDensity>)
QV_ROUTINE(ZU55ZI_vrelwex, 2, FromTemperature<Of::WaterEnthalpy>)
QV_ROUTINE(ZU55ZI_vrelklw, 2, FromTemperature<Of::Klw>)
QV_ROUTINE(ZU55ZI_vrel0wx, 2, MolecularWeight)
