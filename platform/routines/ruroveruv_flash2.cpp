// "RURoveRuv": the local-parameter fits of the two flash models, the local
// water K-value, and the per-component equilibrium residuals of the
// free-water flash.
//
// A flash fit evaluates the ideal K-values at the fit point and keeps, per
// component, ln K and the slope of ln K against 1/T; its output DSID is the
// number of that set. A procedure object keeps one set (a refit replaces
// it), and flash sets have their own range of numbers (parameter_sets.h), so that the number
// of a flash set is never taken for a set of the single-phase fits. The fit
// hands back the compositions it fitted: normalised to a sum of 1.
#include "databank.h"
#include "phase_props.h"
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


struct FlashSet {
    double tk0 = 0, p0 = 0;
    long long water = -1;
    double lnK2W = 0, slope2W = 0;         // water over free water
    std::vector<double> lnK, slope;        // each component over liquid 1
};

qvr::ParameterSets<FlashSet>& Store() {
    static qvr::ParameterSets<FlashSet> s(qvr::kFirstFlash2Set);
    return s;
}

bool FindSet(double dsid, FlashSet& out) { return Store().Find(dsid, out); }
double Keep(long long caller, FlashSet&& set) { return Store().Keep(caller, std::move(set)); }

using qvr::ValidState;

// ln K and its slope against 1/T of component i at T (C) and P (bar): water
// in an organic liquid is held back by its solubility.
void KValue(const Component& c, double t, double p, bool water, double& lnK, double& slope) {
    const double tk = t + qvr::kT0;
    lnK = qvr::LnVapourPressure(c, tk) - std::log(p);
    slope = -qvr::VapourPressureSlope(c);
    if (water) {
        const double s = qvr::WaterSolubility(t);
        lnK -= std::log(s);
        // d ln(1/s) / d(1/T) = -(1 - s) 0.025 T^2 for the logistic solubility.
        slope += (1 - s) * 0.025 * tk * tk;
    }
}

// Scales a composition input to a sum of 1 in its words (the values the fit
// hands back); false when an element is not a number.
bool Normalise(Call& c, int a, long long n) {
    double sum = 0;
    for (long long i = 0; i < n; ++i) {
        if (!Finite(c.In(a, i))) return false;
        sum += c.In(a, i);
    }
    if (sum > 0)
        for (long long i = 0; i < n; ++i) c.SetIn(a, c.In(a, i) / sum, i);
    return true;
}

// The fits: T, P, the liquid-1 and vapour compositions at inputs 2 and 3,
// then scalars and the K-value vector (input `kvalues`, over dimension 2);
// with a damping flag, the integer input `damping` must be 0 or 1 (an exact
// fit has nothing to damp).
template <int NIN, int KVALUES, int DAMPING>
bool Fit(Call& c) {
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
    if (!Normalise(c, 2, n) || !Normalise(c, 3, c.InDim(1))) return false;
    FlashSet set;
    set.tk0 = t + qvr::kT0;
    set.p0 = p;
    for (long long i = 0; i < n; ++i) {
        const Component& k = *comps[static_cast<size_t>(i)];
        const bool water = qvr::IsWater(k);
        double lnK, slope;
        KValue(k, t, p, water, lnK, slope);
        set.lnK.push_back(lnK);
        set.slope.push_back(slope);
        if (water) {
            set.water = i;
            KValue(k, t, p, false, set.lnK2W, set.slope2W);
        }
    }
    c.SetOut(0, Keep(c.Caller(), std::move(set)));
    return true;
}

// Water over free water from the set: K2W = K0 (P0 / P) exp(slope (1/T -
// 1/T0)), which is the rigorous K2W; derivatives by T, P and DSID (0).
bool LocalWaterK(Call& c) {
    const double t = c.In(0), p = c.In(1);
    FlashSet set;
    if (!ValidState(t, p) || !FindSet(c.In(2), set) || set.water < 0) return false;
    const double tk = t + qvr::kT0;
    const double k = std::exp(set.lnK2W + std::log(set.p0 / p) + set.slope2W * (1 / tk - 1 / set.tk0));
    c.SetOut(0, k);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, -k * set.slope2W / (tk * tk));
        c.SetDerivative(0, 1, -k / p);
        c.SetDerivative(0, 2, 0.0);
    }
    return true;
}

// Equilibrium residuals over the components: Y, X1, EFF1 (and YIN) as
// vectors, then T and P. With vaporisation efficiencies the vapour is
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
    for (long long i = 0; i < n; ++i) {
        const Component& k = *comps[static_cast<size_t>(i)];
        double lnK, slope;
        KValue(k, t, p, qvr::IsWater(k), lnK, slope);
        const double y = c.In(0, i), x = c.In(1, i), e = c.In(2, i), yin = MURPHREE ? c.In(3, i) : 0.0;
        if (!Finite(y) || !Finite(x) || !Finite(e) || !Finite(yin)) return false;
        c.SetOut(0, y - yin - e * (std::exp(lnK) * x - yin), i);
    }
    return true;
}

constexpr qvr::Body kFreeWaterFit = Fit<18, 6, -1>;
constexpr qvr::Body kTwoPhaseFit = Fit<13, 5, 12>;

}  // namespace

QV_ROUTINE(ZU55ZI_gpl2pw, 18, kFreeWaterFit)
QV_ROUTINE(ZU55ZI_gpl2pf, 13, kTwoPhaseFit)
QV_ROUTINE(ZU55ZI_vrel0kw, 3, LocalWaterK)
QV_ROUTINE(ZU55ZI_spykxw, 5, Equilibrium<false>)
QV_ROUTINE(ZU55ZI_spykx_murphreew, 6, Equilibrium<true>)
