// The liquid model and the three-phase flash of the stand-in routines that
// split a feed into a vapour and two liquids.
//
// Vapour pressures and liquid enthalpies are those of the two-phase routines
// (phase_props.h); K = gamma Psat / P with the liquid model of
// phase_props.h: ideal within two groups, water and everything else, the
// groups mixing as a symmetric Margules pair. With A above 2 the groups
// split into an organic-rich and a water-rich liquid whose group sums are
// eps and 1 - eps, so inside the three-phase region both liquids' K-values
// depend on T and P only and the split is a Rachford-Rice problem with
// constant K-values. The free-water routines use the same model with a
// second liquid of pure water.
#pragma once
#include "databank.h"
#include "phase_props.h"
#include "routine.h"
#include "duviza/procedure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qvr::phase {

inline bool InWaterGroup(const Component& c) { return std::strcmp(c.name, "WATER") == 0; }

// Mutual solubility of the two groups: ln((1 - e) / e) = A (1 - 2e).
inline double Solubility() {
    static const double eps = [] {
        double e = 0.01;
        for (int i = 0; i < 100; ++i) {
            const double f = std::log((1 - e) / e) - kMargulesA * (1 - 2 * e);
            const double df = -1 / e - 1 / (1 - e) + 2 * kMargulesA;
            e = std::clamp(e - f / df, 1e-12, 0.49);
        }
        return e;
    }();
    return eps;
}

// ln Psat (bar) at T (K) and its slope by T, on the vapour-pressure line
// that the two-phase routines use.
struct VapourPressure {
    double lnp, dlnp;
};
inline VapourPressure LnPsat(const Component& c, double tk) {
    return {qvr::LnVapourPressure(c, tk), VapourPressureSlope(c) / (tk * tk)};
}

// ln gamma of each component in a liquid of composition x (raw group sums,
// not normalised), and d ln gamma_i / d x_j = lnGammaSlope[i] when j is in
// the other group, else 0.
struct Activity {
    std::vector<double> lnGamma, lnGammaSlope;
};
inline Activity Activities(const std::vector<const Component*>& comps, const double* x) {
    double water = 0, rest = 0;
    for (size_t i = 0; i < comps.size(); ++i) (InWaterGroup(*comps[i]) ? water : rest) += x[i];
    Activity a;
    for (const Component* c : comps) {
        const double other = InWaterGroup(*c) ? rest : water;
        a.lnGamma.push_back(LnActivityCoefficient(other));
        a.lnGammaSlope.push_back(2 * kMargulesA * other);
    }
    return a;
}

// K-values of a liquid of composition x at T (C), P (bar), with their
// derivatives: dK_i/dT, dK_i/dP and dK_i/dx_j (row i).
struct KValues {
    std::vector<double> k, dt, dp;
    std::vector<std::vector<double>> dx;
};
inline KValues LiquidKValues(const std::vector<const Component*>& comps, double t, double p, const double* x) {
    const double tk = t + kT0;
    const size_t n = comps.size();
    const Activity a = Activities(comps, x);
    KValues r;
    r.dx = std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) {
        const VapourPressure vp = LnPsat(*comps[i], tk);
        const double k = std::exp(vp.lnp + a.lnGamma[i]) / p;
        r.k.push_back(k);
        r.dt.push_back(k * vp.dlnp);
        r.dp.push_back(-k / p);
        for (size_t j = 0; j < n; ++j)
            if (InWaterGroup(*comps[i]) != InWaterGroup(*comps[j])) r.dx[i][j] = k * a.lnGammaSlope[i];
    }
    return r;
}

// Trimmed text of a 40-character string field.
inline std::string FieldText(const char* field) {
    std::string s(field, static_cast<size_t>(ConstProcValue::kStringWidth));
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
}

inline bool SameText(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// How the second liquid is told from the first: by density (the water-rich
// liquid, water being the densest liquid of the databank) or by its key
// components. Read from the method's field and the key fields; false for an
// unknown method, a key that is not a component of the call, more than one
// unassigned key field (only the placeholder may be), or the key method
// without any key.
struct LiquidIdentification {
    bool byKeys = false;
    std::vector<bool> key;  // per component of the call
};
inline bool ReadLiquidIdentification(const Call& c, int methodArg, int keysArg, long long keyCount,
                                     const std::vector<const Component*>& comps, LiquidIdentification& id) {
    const std::string method = FieldText(c.InText(methodArg));
    if (SameText(method, "Key components")) id.byKeys = true;
    else if (!SameText(method, "Density")) return false;
    id.key.assign(comps.size(), false);
    int unassigned = 0, keys = 0;
    for (long long k = 0; k < keyCount; ++k) {
        const std::string name = FieldText(c.InText(keysArg, k));
        if (name.empty() || name == "0") {
            ++unassigned;
            continue;
        }
        const Component* found = FindComponent(name.c_str());
        size_t i = 0;
        while (i < comps.size() && comps[i] != found) ++i;
        if (!found || i == comps.size()) return false;
        id.key[i] = true;
        ++keys;
    }
    if (unassigned > 1) return false;
    return !id.byKeys || keys > 0;
}

// One three-phase split at T (C) and P (bar). Phase a is the organic-rich
// liquid, phase b the water-rich one; x1/x2 are the liquids after liquid
// identification (x2 the second liquid). A vapour that does not form has
// fraction 0 and the composition of its first bubble.
struct Split {
    double t = 0, p = 0;
    double vf = 0, lf1 = 0, lf2 = 0;
    double betaV = 0;  // the unclamped vapour fraction, continuous through 0
    std::vector<double> y, x1, x2;
    double hv = 0, hl1 = 0, hl2 = 0;
    double Enthalpy() const { return vf * hv + lf1 * hl1 + lf2 * hl2; }
};

inline double LiquidEnthalpy(const std::vector<const Component*>& comps, double tk, const std::vector<double>& x) {
    double h = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        h += x[i] * qvr::LiquidEnthalpy(*comps[i], tk);
    return h;
}

// Ideal-gas mixture plus the second-virial departure, at the normalised
// composition.
inline double VapourEnthalpy(const std::vector<const Component*>& comps, double tk, double p,
                             const std::vector<double>& y) {
    double sum = 0;
    for (double v : y) sum += v;
    if (sum <= 0) return 0;
    double h = 0, b = 0, db = 0;
    for (size_t i = 0; i < comps.size(); ++i) {
        const double w = y[i] / sum;
        const Virial v = SecondVirial(*comps[i], tk);
        h += w * IdealEnthalpy(*comps[i], tk);
        b += w * v.b;
        db += w * v.db;
    }
    return VirialEnthalpy(h, p, tk, b, db);
}

// Minimises Q(beta) = -sum z ln D over the betas in `free` (the others held
// at their value), keeping every D positive: the Rachford-Rice equations of
// the phases, with D_i = 1 + bV (KV_i - 1) + bB (KB_i - 1) relative to
// phase a.
inline bool RachfordRice(const std::vector<double>& z, const std::vector<double>& kv, const std::vector<double>& kb,
                         double beta[2], const bool free[2]) {
    const size_t n = z.size();
    const std::vector<double>* ks[2] = {&kv, &kb};
    auto d = [&](size_t i, const double b[2]) { return 1 + b[0] * (kv[i] - 1) + b[1] * (kb[i] - 1); };
    auto q = [&](const double b[2], double& out) {
        out = 0;
        for (size_t i = 0; i < n; ++i) {
            const double di = d(i, b);
            if (!(di > 0)) return false;
            if (z[i] > 0) out -= z[i] * std::log(di);
        }
        return true;
    };
    double qNow;
    if (!q(beta, qNow)) return false;
    for (int it = 0; it < 200; ++it) {
        double g[2] = {0, 0}, h[2][2] = {{0, 0}, {0, 0}};
        for (size_t i = 0; i < n; ++i) {
            const double di = d(i, beta);
            for (int a = 0; a < 2; ++a) {
                g[a] -= z[i] * ((*ks[a])[i] - 1) / di;
                for (int b = 0; b < 2; ++b) h[a][b] += z[i] * ((*ks[a])[i] - 1) * ((*ks[b])[i] - 1) / (di * di);
            }
        }
        double step[2] = {0, 0};
        if (free[0] && free[1]) {
            const double det = h[0][0] * h[1][1] - h[0][1] * h[1][0];
            if (!(std::fabs(det) > 1e-300)) return false;
            step[0] = -(h[1][1] * g[0] - h[0][1] * g[1]) / det;
            step[1] = -(h[0][0] * g[1] - h[1][0] * g[0]) / det;
        } else {
            for (int a = 0; a < 2; ++a)
                if (free[a]) {
                    if (!(h[a][a] > 0)) return false;
                    step[a] = -g[a] / h[a][a];
                }
        }
        double s = 1, trial[2], qTrial = 0;
        for (int k = 0; k < 60; ++k, s *= 0.5) {
            trial[0] = beta[0] + s * step[0];
            trial[1] = beta[1] + s * step[1];
            if (q(trial, qTrial) && qTrial <= qNow + 1e-14 * std::fabs(qNow)) break;
        }
        const double moved = std::fabs(trial[0] - beta[0]) + std::fabs(trial[1] - beta[1]);
        beta[0] = trial[0];
        beta[1] = trial[1];
        qNow = qTrial;
        if (moved < 1e-15) return true;
    }
    return true;
}

// The K-values of the coexisting liquids at T (K) and P (bar), liquid a
// holding water at the solubility e, liquid b at 1 - e: of the vapour over
// liquid a (y / x_a) and of liquid b over liquid a (x_b / x_a = gamma_a /
// gamma_b), both fixed by T and P.
inline void CoexistingKValues(const std::vector<const Component*>& comps, double tk, double p, std::vector<double>& kv,
                              std::vector<double>& kb) {
    const double eps = Solubility();
    kv.assign(comps.size(), 0.0);
    kb.assign(comps.size(), 0.0);
    for (size_t i = 0; i < comps.size(); ++i) {
        const bool water = InWaterGroup(*comps[i]);
        const double lnGa = LnActivityCoefficient(water ? 1 - eps : eps);
        const double lnGb = LnActivityCoefficient(water ? eps : 1 - eps);
        kv[i] = std::exp(LnPsat(*comps[i], tk).lnp + lnGa) / p;
        kb[i] = std::exp(lnGa - lnGb);
    }
}

// The split at T (C), P (bar) and feed z over comps. False when T, P or z are
// not usable or when the feed does not form two liquids.
inline bool SplitTP(const std::vector<const Component*>& comps, double t, double p, const std::vector<double>& z,
                    const LiquidIdentification& id, Split& s) {
    const double tk = t + kT0;
    if (!Finite(t) || !Finite(p) || tk <= 0 || p <= 0) return false;
    const size_t n = comps.size();
    double total = 0;
    for (double v : z) {
        if (!Finite(v) || v < 0) return false;
        total += v;
    }
    if (n == 0 || !(total > 0)) return false;
    std::vector<double> zn(z);
    for (double& v : zn) v /= total;
    std::vector<double> kv, kb;
    CoexistingKValues(comps, tk, p, kv, kb);
    double beta[2] = {0.2, 0.2};
    const bool both[2] = {true, true};
    if (!RachfordRice(zn, kv, kb, beta, both)) return false;
    s.betaV = beta[0];
    if (beta[0] < 0) {
        // No vapour: the liquid-liquid split alone.
        beta[0] = 0;
        const bool liquids[2] = {false, true};
        beta[1] = std::clamp(beta[1], 0.1, 0.9);
        if (!RachfordRice(zn, kv, kb, beta, liquids)) return false;
    }
    const double la = 1 - beta[0] - beta[1], lb = beta[1];
    if (!(la > 1e-12) || !(lb > 1e-12) || beta[0] > 1) return false;
    std::vector<double> xa(n), xb(n);
    s.y.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        xa[i] = zn[i] / (1 + beta[0] * (kv[i] - 1) + beta[1] * (kb[i] - 1));
        xb[i] = kb[i] * xa[i];
        s.y[i] = kv[i] * xa[i];
    }
    // Which liquid is the second: the one richer in the key components, or
    // the water-rich one.
    bool bIsSecond = true;
    if (id.byKeys) {
        double inA = 0, inB = 0;
        for (size_t i = 0; i < n; ++i)
            if (id.key[i]) {
                inA += xa[i];
                inB += xb[i];
            }
        bIsSecond = inB >= inA;
    }
    s.t = t;
    s.p = p;
    s.vf = beta[0];
    s.x1 = bIsSecond ? xa : xb;
    s.x2 = bIsSecond ? xb : xa;
    s.lf1 = bIsSecond ? la : lb;
    s.lf2 = bIsSecond ? lb : la;
    s.hv = VapourEnthalpy(comps, tk, p, s.y);
    s.hl1 = LiquidEnthalpy(comps, tk, s.x1);
    s.hl2 = LiquidEnthalpy(comps, tk, s.x2);
    return true;
}

// Solves f(v) = 0 for v in [lo, hi] by bisection with secant steps; where f
// returns false (the split fails: all vapour) it counts as failValue.
template <class F>
bool SolveMonotone(F f, double lo, double hi, double& root, double failValue) {
    double flo, fhi;
    auto eval = [&](double v, double& out) {
        if (f(v, out)) return true;
        out = failValue;
        return false;
    };
    eval(lo, flo);
    eval(hi, fhi);
    if (!(flo <= 0 && fhi >= 0) && !(flo >= 0 && fhi <= 0)) return false;
    for (int it = 0; it < 200; ++it) {
        double mid = 0.5 * (lo + hi);
        if (std::fabs(fhi) < 1e299 && std::fabs(flo) < 1e299 && fhi != flo) {
            const double sec = lo - flo * (hi - lo) / (fhi - flo);
            if (sec > lo + 0.05 * (hi - lo) && sec < hi - 0.05 * (hi - lo)) mid = sec;
        }
        double fm;
        const bool ok = eval(mid, fm);
        if (ok && std::fabs(fm) < 1e-13 * (1 + std::fabs(mid))) {
            root = mid;
            return true;
        }
        if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
            fhi = fm;
        }
        if (hi - lo < 1e-13 * (1 + std::fabs(mid))) {
            root = 0.5 * (lo + hi);
            return f(root, fm);
        }
    }
    return false;
}

}  // namespace qvr::phase

namespace qvr::phase {

// The equilibrium residual of component i and its derivatives:
//   vaporisation efficiency E:  r = y - E K x
//   Murphree efficiency E:      r = y - yin - E (K x - yin)
// so that with E = 1 both are y - K x. Column numbers are the input
// positions of the routine (-1: not an input).
struct ResidualColumns {
    long long y, x, eff, yin, t, p;
};
struct ComponentTerms {
    double y, x, eff, yin;  // yin unused without Murphree
    double k, dkdt, dkdp;
    const std::vector<double>* dkdx;  // dK_i/dx_j over the x columns, or null
};
inline double EquilibriumResidual(const ComponentTerms& v, bool murphree) {
    return murphree ? v.y - v.yin - v.eff * (v.k * v.x - v.yin) : v.y - v.eff * v.k * v.x;
}
inline void EquilibriumDerivatives(Call& c, long long row, long long i, const ComponentTerms& v, bool murphree,
                                   const ResidualColumns& col) {
    c.SetDerivative(row, col.y + i, 1.0);
    if (v.dkdx)
        for (size_t j = 0; j < v.dkdx->size(); ++j)
            c.SetDerivative(row, col.x + static_cast<long long>(j), -v.eff * (*v.dkdx)[j] * v.x);
    c.SetDerivative(row, col.x + i, -v.eff * ((v.dkdx ? (*v.dkdx)[static_cast<size_t>(i)] : 0.0) * v.x + v.k));
    c.SetDerivative(row, col.eff + i, murphree ? -(v.k * v.x - v.yin) : -v.k * v.x);
    if (murphree) c.SetDerivative(row, col.yin + i, v.eff - 1.0);
    c.SetDerivative(row, col.t, -v.eff * v.x * v.dkdt);
    c.SetDerivative(row, col.p, -v.eff * v.x * v.dkdp);
}

using qvr::PolymerAttributesValid;

}  // namespace qvr::phase
