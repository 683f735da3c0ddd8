// "RURoveRuv": the equilibrium residuals (vaporisation and Murphree
// efficiencies) on the rigorous liquid model, their local forms, the local
// K-values, and the three-phase fit that makes the local models
// (three_phase.h).
//
// The local K-values and residuals read the K-value part of a local model
// (parameter_sets.h): per component ln K of each liquid at the fit point and
// its slope by T; K = K0 exp(slope (T - T0)) P0 / P. A number that names no
// model with K-values (a single-phase fit's, say) is refused. The
// three-phase fit makes every part its model's local routines read: the
// vapour at Y, the liquids at X1 and X2, the K-values of both liquids. A
// procedure object keeps one model: a refit replaces it.
#include "parameter_sets.h"
#include "three_phase.h"

#include <cmath>
#include <string>
#include <vector>

bool qvr::FitActivityKValues(const std::vector<const Component*>& comps, double t, double p,
                             const std::vector<double>& x1, const std::vector<double>& x2, KValuePart& out) {
    if (!ValidState(t, p) || x1.size() != comps.size() || x2.size() != comps.size()) return false;
    KValuePart set;
    set.t0 = t;
    set.p0 = p;
    const std::vector<double>* x[2] = {&x1, &x2};
    for (int l = 0; l < 2; ++l) {
        const phase::KValues k = phase::LiquidKValues(comps, t, p, x[l]->data());
        for (size_t i = 0; i < comps.size(); ++i) {
            set.lnK[l].push_back(std::log(k.k[i]));
            set.slope[l].push_back(phase::LnPsat(*comps[i], t + kT0).dlnp);
            if (!Finite(set.lnK[l].back())) return false;
        }
    }
    for (const Component* c : comps) set.names.push_back(c->name);
    out = std::move(set);
    return true;
}

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
using qvr::KValuePart;
namespace ph = qvr::phase;

bool FindSet(const Call& c, double dsid, KValuePart& out) {
    return qvr::LocalModels::Find(c, dsid, &qvr::LocalModel::kValues, out);
}

using qvr::ValidState;

using qvr::ReadVector;

// Local K-value of component i of a set for liquid 1 or 2 at T, P.
struct LocalK {
    double k, dkdt, dkdp;
};
bool LocalKValue(const KValuePart& set, size_t i, long long liquid, double t, double p, LocalK& out) {
    if (liquid != 1 && liquid != 2) return false;
    const size_t l = static_cast<size_t>(liquid - 1);
    const double k = std::exp(set.lnK[l][i] + set.slope[l][i] * (t - set.t0)) * set.p0 / p;
    out = {k, k * set.slope[l][i], -k / p};
    return Finite(k);
}

// ---------------------------------------------------------------------------
// Vectors: Y, X, EFF, lock, [YIN,] T, P, VALIDPHASES.
template <bool Murphree>
bool Equilibrium(Call& c) {
    constexpr int kT = Murphree ? 5 : 4;
    const long long n = c.InDim(0);
    const double t = c.In(kT), p = c.In(kT + 1);
    std::vector<const Component*> comps;
    std::vector<double> y, x, eff, yin;
    if (!ValidState(t, p) || !Finite(c.In(3))) return false;
    if (!qvr::BracketComponents(n, comps) || !ReadVector(c, 0, n, y) || !ReadVector(c, 1, n, x) ||
        !ReadVector(c, 2, n, eff))
        return false;
    if (Murphree && !ReadVector(c, 4, n, yin)) return false;
    const ph::KValues k = ph::LiquidKValues(comps, t, p, x.data());
    const ph::ResidualColumns col{0, n, 2 * n, Murphree ? 3 * n + 1 : -1, Murphree ? 4 * n + 1 : 3 * n + 1,
                                  Murphree ? 4 * n + 2 : 3 * n + 2};
    for (long long i = 0; i < n; ++i) {
        const size_t u = static_cast<size_t>(i);
        const ph::ComponentTerms v{y[u], x[u], eff[u], Murphree ? yin[u] : 0.0, k.k[u], k.dt[u], k.dp[u], &k.dx[u]};
        c.SetOut(0, ph::EquilibriumResidual(v, Murphree), i);
        if (c.WantsDerivatives()) ph::EquilibriumDerivatives(c, i, i, v, Murphree, col);
    }
    return true;
}

// Scalars: y, x, eff, lock, [yin,] T, P, component name, DSID, liquid.
template <bool Murphree>
bool LocalEquilibrium(Call& c) {
    constexpr int kT = Murphree ? 5 : 4;
    const double t = c.In(kT), p = c.In(kT + 1);
    KValuePart set;
    if (!ValidState(t, p) || !FindSet(c, c.In(kT + 3), set)) return false;
    const std::string name = ph::FieldText(c.InText(kT + 2));
    size_t i = 0;
    while (i < set.names.size() && !ph::SameText(name, set.names[i].c_str())) ++i;
    LocalK k;
    if (i == set.names.size() || !LocalKValue(set, i, c.InInteger(kT + 4), t, p, k)) return false;
    for (int a = 0; a < kT; ++a)
        if (!Finite(c.In(a))) return false;
    const ph::ComponentTerms v{c.In(0), c.In(1), c.In(2), Murphree ? c.In(4) : 0.0, k.k, k.dkdt, k.dkdp, nullptr};
    c.SetOut(0, ph::EquilibriumResidual(v, Murphree));
    if (c.WantsDerivatives())
        ph::EquilibriumDerivatives(c, 0, 0, v, Murphree, ph::ResidualColumns{0, 1, 2, Murphree ? 4 : -1, kT, kT + 1});
    return true;
}

// T, P, DSID, liquid number: the local K-values; the number of components
// is the output's dimension.
bool LocalKValues(Call& c) {
    const double t = c.In(0), p = c.In(1);
    KValuePart set;
    if (!ValidState(t, p) || !FindSet(c, c.In(2), set)) return false;
    const long long n = c.OutDim(0);
    if (n != static_cast<long long>(set.names.size())) return false;
    for (long long i = 0; i < n; ++i) {
        LocalK k;
        if (!LocalKValue(set, static_cast<size_t>(i), c.InInteger(3), t, p, k)) return false;
        c.SetOut(0, k.k, i);
        if (c.WantsDerivatives()) {
            c.SetDerivative(i, 0, k.dkdt);
            c.SetDerivative(i, 1, k.dkdp);
        }
    }
    return true;
}

// The three-phase fit: T, P, X1, X2, Y, LF1, LF2, K1, K2, HL1, HL2, HV,
// RHOML1, RHOML2, RHOL1, RHOL2, RHOV, MWL1, MWL2, MWV, damping flag, liquid
// identification method, key components. Outputs DSID and the locks: LOCK
// of the liquid that the identification takes as the second liquid is 1,
// the other's 0. Every call type refits.
bool Fit(Call& c) {
    const double t = c.In(0), p = c.In(1);
    const long long n = c.InDim(0);
    std::vector<const Component*> comps;
    std::vector<double> x[2], y;
    if (!ValidState(t, p) || !qvr::BracketComponents(n, comps)) return false;
    if (!ReadVector(c, 2, n, x[0]) || !ReadVector(c, 3, n, x[1]) || !ReadVector(c, 4, n, y)) return false;
    for (int a : {5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        if (!Finite(c.In(a))) return false;
    ph::LiquidIdentification id;
    if (!ph::ReadLiquidIdentification(c, 21, 22, c.InDim(5), comps, id)) return false;
    qvr::LocalModel model;
    if (!qvr::FitVapourPart(comps, t, y, model.vapour.emplace()) ||
        !qvr::FitLiquidPart(comps, t, p, x[0], qvr::SecondLiquid::OwnComposition, &x[1], model.liquid.emplace()) ||
        !qvr::FitActivityKValues(comps, t, p, x[0], x[1], model.kValues.emplace()))
        return false;
    double second[2] = {0, 0};
    for (size_t i = 0; i < comps.size(); ++i)
        for (int l = 0; l < 2; ++l)
            if (id.byKeys ? static_cast<bool>(id.key[i]) : ph::InWaterGroup(*comps[i])) second[l] += x[l][i];
    const double number = qvr::LocalModels::Keep(qvr::kFirstFlash3Set, c, std::move(model));
    if (!Finite(number)) return false;
    // Liquids whose key sums agree to 1e-5 (one liquid, or both absent at
    // one incipient composition) keep the order they have: a lock that
    // flipped with the last digits of equal liquids, or with the
    // perturbation of a forward difference, would leave Newton a jump.
    const bool firstIsSecond = second[0] > second[1] + 1e-5 * (std::fabs(second[0]) + std::fabs(second[1]));
    c.SetOut(0, number);
    c.SetOut(1, firstIsSecond ? 1.0 : 0.0);
    c.SetOut(2, firstIsSecond ? 0.0 : 1.0);
    return true;
}

bool Residuals(Call& c) { return Equilibrium<false>(c); }
bool MurphreeResiduals(Call& c) { return Equilibrium<true>(c); }
bool LocalResidual(Call& c) { return LocalEquilibrium<false>(c); }
bool LocalMurphreeResidual(Call& c) { return LocalEquilibrium<true>(c); }
constexpr qvr::Body kFit = qvr::Fitting<qvr::kFirstFlash3Set, Fit>;

}  // namespace

QV_ROUTINE(ZU55ZI_spykxD, 7, Residuals)
QV_ROUTINE(ZU55ZI_spykx_murphreeD, 8, MurphreeResiduals)
QV_ROUTINE(ZU55ZI_spykxl, 9, LocalResidual)
QV_ROUTINE(ZU55ZI_spykx_murphreel, 10, LocalMurphreeResidual)
QV_ROUTINE(ZU55ZI_vrel0kx, 4, LocalKValues)
QV_ROUTINE(ZU55ZI_gpl3pfkc, 23, kFit)
