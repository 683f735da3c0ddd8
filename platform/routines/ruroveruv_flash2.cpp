// "RURoveRuv": the local-parameter fits of the two flash models, the local
// water K-value, and the per-component equilibrium residuals of the
// free-water flash.
//
// A flash fit keeps a local model (parameter_sets.h) with every part its
// flash model's local routines read: the vapour at the vapour composition,
// the liquid at the liquid composition (liquid 2 the same liquid for the
// two-phase fit, the free water for the free-water fit), the K-values, and,
// when water is in the list, water over free water. The two-phase fit's
// K-values are those of the liquid model of the equilibrium residuals
// (three_phase.h); the free-water fit's are the free-water flash's: ideal,
// water in liquid 1 held back by its solubility, liquid 2 ideal. The output
// DSID is the model's number; a procedure object keeps one model (a refit
// replaces it). The fit hands back the compositions of the phases present
// normalised to a sum of 1; an absent phase's incipient composition, whose
// sum tells the model's phase factor whether the phase forms, stays as it
// is (the fit itself reads it normalised).
#include "databank.h"
#include "parameter_sets.h"
#include "phase_props.h"
#include "routine.h"
#include "three_phase.h"

#include <cmath>
#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
using qvr::ValidState;

// ln K2W, water over free water (pure, activity coefficient 1), at T (C)
// and P (bar), and its slope against 1/T.
void FreeWaterK(const Component& water, double t, double p, double& lnK, double& slope) {
    lnK = qvr::LnVapourPressure(water, t + qvr::kT0) - std::log(p);
    slope = -qvr::VapourPressureSlope(water);
}

// A composition input scaled to a sum of 1, and with `handBack` in its
// words too (the values the fit hands back); false when an element is not
// a number.
bool Normalise(Call& c, int a, long long n, bool handBack, std::vector<double>& out) {
    double sum = 0;
    out.assign(static_cast<size_t>(n), 0.0);
    for (long long i = 0; i < n; ++i) {
        if (!Finite(c.In(a, i))) return false;
        sum += c.In(a, i);
    }
    for (long long i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = sum > 0 ? c.In(a, i) / sum : c.In(a, i);
        if (handBack) c.SetIn(a, out[static_cast<size_t>(i)], i);
    }
    return true;
}

// The free water as a composition: pure water (nothing when water is not in
// the list).
std::vector<double> PureWater(const std::vector<const Component*>& comps) {
    std::vector<double> x(comps.size(), 0.0);
    for (size_t i = 0; i < comps.size(); ++i)
        if (qvr::IsWater(*comps[i])) x[i] = 1;
    return x;
}

// The fits: T, P, the liquid-1 and vapour compositions at inputs 2 and 3,
// the fraction of liquid 1 (and of the free water) at input 4 (and 5), then
// scalars and the K-value vector (input `kvalues`, over dimension 2); with
// a damping flag, the integer input `damping` must be 0 or 1 (an exact fit
// has nothing to damp).
template <int NIN, int KVALUES, int DAMPING>
bool Fit(Call& c) {
    constexpr bool kFreeWater = DAMPING < 0;
    const double t = c.In(0), p = c.In(1);
    const long long n = c.InDim(0);
    std::vector<const Component*> comps;
    if (!ValidState(t, p) || !qvr::BracketComponents(n, comps)) return false;
    for (int a = 4; a < NIN; ++a) {
        if (a == DAMPING) {
            if (c.InInteger(a) != 0 && c.InInteger(a) != 1) return false;
        } else if (a == KVALUES) {
            for (long long i = 0; i < c.InDim(2); ++i)
                if (!Finite(c.In(a, i))) return false;
        } else if (!Finite(c.In(a))) {
            return false;
        }
    }
    // The phases present: liquid 1 by its fraction, the vapour by what the
    // liquids leave.
    const double liquids = c.In(4) + (kFreeWater ? c.In(5) : 0.0);
    std::vector<double> x, y;
    if (!Normalise(c, 2, n, c.In(4) > 0, x) || !Normalise(c, 3, c.InDim(1), liquids < 1, y)) return false;
    qvr::LocalModel model;
    if (!qvr::FitVapourPart(comps, t, y, model.vapour.emplace()) ||
        !qvr::FitLiquidPart(comps, t, p, x, kFreeWater ? qvr::SecondLiquid::FreeWater : qvr::SecondLiquid::Same,
                            nullptr, model.liquid.emplace()))
        return false;
    if (!qvr::FitActivityKValues(comps, t, p, x, kFreeWater ? PureWater(comps) : x, model.kValues.emplace()))
        return false;
    for (const Component* k : comps)
        if (qvr::IsWater(*k)) {
            qvr::WaterKPart& w = model.waterK.emplace();
            w.tk0 = t + qvr::kT0;
            w.p0 = p;
            FreeWaterK(*k, t, p, w.lnK, w.slope);
        }
    const double number = qvr::LocalModels::Keep(qvr::kFirstFlash2Set, c, std::move(model));
    if (!Finite(number)) return false;
    c.SetOut(0, number);
    return true;
}

// Water over free water from the model's water part: K2W = K0 (P0 / P)
// exp(slope (1/T - 1/T0)), which is the rigorous K2W; derivatives by T, P
// and DSID (0).
bool LocalWaterK(Call& c) {
    const double t = c.In(0), p = c.In(1);
    qvr::WaterKPart set;
    if (!ValidState(t, p) || !qvr::LocalModels::Find(c, c.In(2), &qvr::LocalModel::waterK, set)) return false;
    const double tk = t + qvr::kT0;
    const double k = std::exp(set.lnK + std::log(set.p0 / p) + set.slope * (1 / tk - 1 / set.tk0));
    c.SetOut(0, k);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, -k * set.slope / (tk * tk));
        c.SetDerivative(0, 1, -k / p);
        c.SetDerivative(0, 2, 0.0);
    }
    return true;
}

// Equilibrium residuals over the components: Y, X1, EFF1 (and YIN) as
// vectors, then T and P; the K-values are the liquid model's at X1 (the
// K-value routine's). With vaporisation efficiencies the vapour is
// y = E K x; with Murphree efficiencies y = yin + E (K x - yin).
template <bool MURPHREE>
bool Equilibrium(Call& c) {
    const int vectors = MURPHREE ? 4 : 3;
    const double t = c.In(vectors), p = c.In(vectors + 1);
    const long long n = c.InDim(0);
    std::vector<const Component*> comps;
    if (!ValidState(t, p) || !qvr::BracketComponents(n, comps)) return false;
    for (int d = 1; d < vectors; ++d)
        if (c.InDim(d) != n) return false;
    std::vector<double> x;
    if (!qvr::ReadVector(c, 1, n, x)) return false;
    const qvr::phase::KValues k = qvr::phase::LiquidKValues(comps, t, p, x.data());
    for (long long i = 0; i < n; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double y = c.In(0, i), e = c.In(2, i), yin = MURPHREE ? c.In(3, i) : 0.0;
        if (!Finite(y) || !Finite(e) || !Finite(yin)) return false;
        const qvr::phase::ComponentTerms v{y, x[u], e, yin, k.k[u], k.dt[u], k.dp[u], nullptr};
        c.SetOut(0, qvr::phase::EquilibriumResidual(v, MURPHREE), i);
    }
    return true;
}

constexpr qvr::Body kFreeWaterFit = qvr::Fitting<qvr::kFirstFlash2Set, Fit<18, 6, -1>>;
constexpr qvr::Body kTwoPhaseFit = qvr::Fitting<qvr::kFirstFlash2Set, Fit<13, 5, 12>>;

}  // namespace

QV_ROUTINE(ZU55ZI_gpl2pw, 18, kFreeWaterFit)
QV_ROUTINE(ZU55ZI_gpl2pf, 13, kTwoPhaseFit)
QV_ROUTINE(ZU55ZI_vrel0kw, 3, LocalWaterK)
QV_ROUTINE(ZU55ZI_spykxw, 5, Equilibrium<false>)
QV_ROUTINE(ZU55ZI_spykx_murphreew, 6, Equilibrium<true>)
