// "vrel": K-values of a liquid, the polymer form of the equilibrium
// residual, and the three-phase flashes (three_phase.h). Polymers do not
// vaporise: their attributes are only checked.
#include "three_phase.h"

#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
namespace ph = qvr::phase;

using qvr::ReadVector;

using qvr::ValidState;

// T, P, liquid x (input dimension 0), then vapour y at yArg: one K-value per
// component, with derivatives by T, P and x (y does not enter).
bool KValuesOf(Call& c, int yArg, bool derivatives) {
    // The component count n comes from the size of input dimension 0. The liquid x and the vapour
    // y are both read with that length.
    const double t = c.In(0), p = c.In(1);
    const long long n = c.InDim(0);
    std::vector<const Component*> comps;
    std::vector<double> x, y;
    if (!ValidState(t, p) || !qvr::BracketComponents(n, comps)) return false;
    // y is read so that its input gets the same length check as x, but only x goes into
    // LiquidKValues.
    if (!ReadVector(c, 2, n, x) || !ReadVector(c, yArg, n, y)) return false;
    const ph::KValues k = ph::LiquidKValues(comps, t, p, x.data());
    for (long long i = 0; i < n; ++i) {
        const size_t u = static_cast<size_t>(i);
        c.SetOut(0, k.k[u], i);
        if (!derivatives) continue;
        // Each K row has its derivative columns in this order: T at column 0, P at column 1, then
        // x_j at column 2+j. For example, with n = 3 the x slopes fill columns 2, 3 and 4.
        c.SetDerivative(i, 0, k.dt[u]);
        c.SetDerivative(i, 1, k.dp[u]);
        for (long long j = 0; j < n; ++j) c.SetDerivative(i, 2 + j, k.dx[u][static_cast<size_t>(j)]);
    }
    return true;
}

// In the plain form y sits at argument 3, right after T, P and x. Derivatives are written only
// when the caller asks for them.
bool KValues(Call& c) { return KValuesOf(c, 3, c.WantsDerivatives()); }

// T, P, x, ZMOM, SFLOW, SMOM, y.
bool PolymerKValues(Call& c) { return ph::PolymerAttributesValid(c, 3, 1) && KValuesOf(c, 6, false); }

// Y, X, EFF, lock, T, P, ZMOM, SFLOW, SMOM, VALIDPHASES: the equilibrium
// residual with vaporisation efficiencies.
bool PolymerEquilibrium(Call& c) {
    const long long n = c.InDim(0);
    const double t = c.In(4), p = c.In(5);
    std::vector<const Component*> comps;
    std::vector<double> y, x, eff;
    // The lock at argument 3 only has to be finite; nothing else here uses it. The polymer
    // attributes start at argument 6, after the lock, T and P.
    if (!ValidState(t, p) || !Finite(c.In(3)) || !ph::PolymerAttributesValid(c, 6, 3)) return false;
    if (!qvr::BracketComponents(n, comps) || !ReadVector(c, 0, n, y) || !ReadVector(c, 1, n, x) ||
        !ReadVector(c, 2, n, eff))
        return false;
    // The K-values are evaluated at the liquid composition x, so y and eff enter only through the
    // residual terms built below.
    const ph::KValues k = ph::LiquidKValues(comps, t, p, x.data());
    for (long long i = 0; i < n; ++i) {
        const size_t u = static_cast<size_t>(i);
        const ph::ComponentTerms v{y[u], x[u], eff[u], 0.0, k.k[u], k.dt[u], k.dp[u], &k.dx[u]};
        c.SetOut(0, ph::EquilibriumResidual(v, false), i);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Three-phase flashes. Inputs: the two specified values, Z (dimension 0),
// then either RIGOR, the liquid identification method and the key
// components (dimension 1), or the polymer attributes ZMOM, SFLOW
// (dimension 1), SMOM.
enum class Spec { TP, PH, PV, TV };

// This is the temperature bracket, in C, that the PH and PV flashes search.
constexpr double kTLow = -150.0, kTHigh = 800.0;        // C
// The TV flash searches over ln P, so this one bracket runs from 1e-4 to 1e4 bar, eight decades.
constexpr double kLnPLow = -9.210340371976182;          // ln 1e-4 bar
constexpr double kLnPHigh = 9.210340371976182;          // ln 1e4 bar

template <Spec S>
bool Solve(const std::vector<const Component*>& comps, double a, double b, const std::vector<double>& z,
           const ph::LiquidIdentification& id, ph::Split& s) {
    // S is a template parameter, so each Flash instantiation keeps only its own case.
    switch (S) {
        case Spec::TP:
            return ph::SplitTP(comps, a, b, z, id, s);
        case Spec::PH: {
            // A temperature of 0.0 is passed only so that ValidState checks the pressure a.
            if (!ValidState(0.0, a) || !Finite(b)) return false;
            double t;
            // Each trial overwrites s. After SolveMonotone, s holds the last trial rather than the
            // root, which is why SplitTP runs once more at t.
            auto f = [&](double tt, double& out) {
                if (!ph::SplitTP(comps, tt, a, z, id, s)) return false;
                out = s.Enthalpy() - b;
                return true;
            };
            return ph::SolveMonotone(f, kTLow, kTHigh, t, 1e300) && ph::SplitTP(comps, t, a, z, id, s);
        }
        case Spec::PV: {
            // The specified vapour fraction must lie in [0, 1).
            if (!ValidState(0.0, a) || !Finite(b) || b < 0 || b >= 1) return false;
            double t;
            auto f = [&](double tt, double& out) {
                if (!ph::SplitTP(comps, tt, a, z, id, s)) return false;
                out = s.betaV - b;
                return true;
            };
            return ph::SolveMonotone(f, kTLow, kTHigh, t, 1e300) && ph::SplitTP(comps, t, a, z, id, s);
        }
        case Spec::TV: {
            // A pressure of 1.0 bar is passed only so that ValidState checks the temperature a.
            if (!ValidState(a, 1.0) || !Finite(b) || b < 0 || b >= 1) return false;
            double lnp;
            auto f = [&](double u, double& out) {
                if (!ph::SplitTP(comps, a, std::exp(u), z, id, s)) return false;
                out = s.betaV - b;
                return true;
            };
            return ph::SolveMonotone(f, kLnPLow, kLnPHigh, lnp, 1e300) &&
                   ph::SplitTP(comps, a, std::exp(lnp), z, id, s);
        }
    }
    // This line is reached only if S is none of the four cases above.
    return false;
}

template <Spec S>
void WriteSplit(Call& c, const ph::Split& s) {
    // `a` is the next free output index. For TP the outputs are y, x1 and x2 at 0 to 2, then vf at
    // 3, lf2 at 4, and hv, hl1 and hl2 at 5 to 7. PH first puts T at 0 and vf at 1. PV and TV put
    // their solved value at 0 and give no vf.
    int a = 0;
    if (S == Spec::PH) {
        c.SetOut(0, s.t);
        c.SetOut(1, s.vf);
        a = 2;
    } else if (S != Spec::TP) {
        // TV solves for the pressure; PV solves for the temperature.
        c.SetOut(0, S == Spec::TV ? s.p : s.t);
        a = 1;
    }
    for (size_t i = 0; i < s.y.size(); ++i) {
        const long long l = static_cast<long long>(i);
        c.SetOut(a, s.y[i], l);
        c.SetOut(a + 1, s.x1[i], l);
        c.SetOut(a + 2, s.x2[i], l);
    }
    a += 3;
    if (S == Spec::TP) c.SetOut(a++, s.vf);
    c.SetOut(a, s.lf2);
    c.SetOut(a + 1, s.hv);
    c.SetOut(a + 2, s.hl1);
    c.SetOut(a + 3, s.hl2);
}

template <Spec S, bool Polymer>
bool Flash(Call& c) {
    const long long n = c.InDim(0);
    std::vector<const Component*> comps;
    std::vector<double> z;
    // z is argument 2, after the two specified values at arguments 0 and 1.
    if (!qvr::BracketComponents(n, comps) || !ReadVector(c, 2, n, z)) return false;
    ph::LiquidIdentification id;
    // The polymer forms read no liquid identification, so Solve receives id as it was
    // default-constructed.
    if (Polymer) {
        if (!ph::PolymerAttributesValid(c, 3, 1)) return false;
    } else if (!ph::ReadLiquidIdentification(c, 4, 5, c.InDim(1), comps, id)) {
        return false;
    }
    ph::Split s;
    if (!Solve<S>(comps, c.In(0), c.In(1), z, id, s)) return false;
    // Outputs are written only after Solve has succeeded, so a failed flash sets none of them.
    WriteSplit<S>(c, s);
    return true;
}

bool FlashTP(Call& c) { return Flash<Spec::TP, false>(c); }
bool FlashPH(Call& c) { return Flash<Spec::PH, false>(c); }
bool FlashPV(Call& c) { return Flash<Spec::PV, false>(c); }
bool FlashTV(Call& c) { return Flash<Spec::TV, false>(c); }
bool PolymerFlashTP(Call& c) { return Flash<Spec::TP, true>(c); }
bool PolymerFlashPH(Call& c) { return Flash<Spec::PH, true>(c); }
bool PolymerFlashPV(Call& c) { return Flash<Spec::PV, true>(c); }
bool PolymerFlashTV(Call& c) { return Flash<Spec::TV, true>(c); }

}  // namespace

// Each count matches the argument lists in the comments above: 4 for T, P, x and y; 7 for the
// polymer K-values; 10 for the equilibrium residual; and 6 for every flash.
QV_ROUTINE(ZU55ZI_gpid0kx, 4, KValues)
QV_ROUTINE(ZU55ZI_gpipkvl, 7, PolymerKValues)
QV_ROUTINE(ZU55ZI_spykxp, 10, PolymerEquilibrium)
QV_ROUTINE(ZU55ZI_gpi3fhkc, 6, FlashTP)
QV_ROUTINE(ZU55ZI_gpi3phkc, 6, FlashPH)
QV_ROUTINE(ZU55ZI_gpi3pvkc, 6, FlashPV)
QV_ROUTINE(ZU55ZI_gpi3tvkc, 6, FlashTV)
QV_ROUTINE(ZU55ZI_gpipfl3, 6, PolymerFlashTP)
QV_ROUTINE(ZU55ZI_gpip3ph, 6, PolymerFlashPH)
QV_ROUTINE(ZU55ZI_gpip3pv, 6, PolymerFlashPV)
QV_ROUTINE(ZU55ZI_gpip3tv, 6, PolymerFlashTV)
