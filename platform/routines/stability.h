// The stable state of the stand-in's phase equilibrium: of every state that
// a set of phases admits at T, P and a feed, the one of lowest Gibbs energy
// (docs/stand-in-physics.md, "The stable state").
//
// The liquid model (phase_props.h) mixes water and the other components as
// a Margules pair with A = 4 > 2, so one state can have several roots of the
// equilibrium equations: a vapour beside a water-rich or an organic-rich
// liquid, a liquid that splits or does not, free water that forms or not.
// The Gibbs energy tells them apart. Its stationary points are the roots of
// the routines' equilibrium equations (K = gamma Psat / P, an ideal vapour),
// so the roots are the candidates, and every root of each combination of
// phases is found: every liquid's activities depend on its water fraction
// alone, so for given water fractions the split is a Rachford-Rice problem
// with fixed K-values.
#pragma once
#include "three_phase.h"
#include "two_phase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qvr::phase {

// The phases a property model may hold: a vapour, one or two liquids, and
// free water (pure water beside liquid 1; not with a second liquid).
struct PhaseSet {
    bool vapour = false;
    int liquids = 1;
    bool freeWater = false;
};

// A state: the fractions of the vapour and of liquids 1 and 2 (the second
// liquid, or the free water), their compositions (normalised where the
// phase is present; an absent phase's is its incipient composition, not
// normalised, once Incipient ran) and the Gibbs energy G / RT per mole of
// feed.
struct PhaseState {
    double vf = 0, lf1 = 0, lf2 = 0;
    std::vector<double> y, x1, x2;
    double g = 0;
};

// ln Psat (bar) of each component at T (K).
inline std::vector<double> LnPsat(const Mixture& m, double tk) {
    std::vector<double> out;
    for (const Component* c : m.comps) out.push_back(LnVapourPressure(*c, tk));
    return out;
}

// G / RT of one mole of a vapour of composition y at P: the ideal gas,
// relative to each component's ideal gas at T and 1 bar.
inline double VapourGibbs(double p, const std::vector<double>& y) {
    double sum = 0, g = 0;
    for (double v : y) sum += v;
    for (double v : y)
        if (v > 0) g += v / sum * std::log(v / sum);
    return g + std::log(p);
}

// G / RT of one mole of a liquid of composition x at T, on the same
// reference: each pure liquid at ln Psat, ideal mixing, and the excess of
// the two groups A w (1 - w), w the water fraction.
inline double LiquidGibbs(const Mixture& m, const std::vector<double>& lnPsat, const std::vector<double>& x) {
    double sum = 0, g = 0, water = 0;
    for (double v : x) sum += v;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] > 0)) continue;
        const double v = x[i] / sum;
        g += v * (std::log(v) + lnPsat[i]);
        if (static_cast<long long>(i) == m.water) water = v;
    }
    return g + kMargulesA * water * (1 - water);
}

// G / RT per mole of feed of a state: each phase present by its fraction.
inline double GibbsEnergy(const Mixture& m, double tk, double p, const PhaseState& s) {
    const std::vector<double> lnPsat = LnPsat(m, tk);
    double g = 0;
    if (s.vf > 0) g += s.vf * VapourGibbs(p, s.y);
    if (s.lf1 > 0) g += s.lf1 * LiquidGibbs(m, lnPsat, s.x1);
    if (s.lf2 > 0) g += s.lf2 * LiquidGibbs(m, lnPsat, s.x2);
    return g;
}

// The water fractions at which a liquid is in equilibrium with pure water,
// other than pure water itself: w gamma_w(w) = 1, ln w + A (1 - w)^2 = 0.
// The first is the solubility of water in an organic liquid (0.0218); the
// second lies between the spinodal points (1 +- sqrt(1 - 2/A)) / 2, a liquid
// that is itself unstable.
inline const std::vector<double>& WaterSaturations() {
    static const std::vector<double> roots = [] {
        auto f = [](double w) { return std::log(w) + LnActivityCoefficient(1 - w); };
        const double half = 0.5 * std::sqrt(1 - 2 / kMargulesA);
        double lo = 0.5 - half, hi = 0.5 + half;  // f(lo) > 0 > f(hi)
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (!(mid > lo && mid < hi)) break;
            (f(mid) > 0 ? lo : hi) = mid;
        }
        return std::vector<double>{FreeWaterSolubility(), lo};
    }();
    return roots;
}

// Every sign change of f over [a, b] (n equal intervals), each narrowed by
// bisection down to adjacent numbers; f continuous.
template <class F>
std::vector<double> Roots(F f, double a, double b, int n) {
    std::vector<double> out;
    double x0 = a, f0 = f(a);
    if (f0 == 0) out.push_back(a);
    for (int k = 1; k <= n; ++k) {
        const double x1 = k == n ? b : a + (b - a) * k / n;
        const double f1 = f(x1);
        if (f1 == 0) {
            out.push_back(x1);
        } else if (f0 != 0 && (f0 < 0) != (f1 < 0)) {
            double lo = x0, hi = x1, flo = f0;
            for (int i = 0; i < 200; ++i) {
                const double mid = 0.5 * (lo + hi);
                if (!(mid > lo && mid < hi)) break;
                const double fm = f(mid);
                if (fm == 0) {
                    lo = hi = mid;
                    break;
                }
                if ((fm < 0) == (flo < 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            out.push_back(0.5 * (lo + hi));
        }
        x0 = x1;
        f0 = f1;
    }
    return out;
}

// The search of EquilibriumStates over the combinations of phases that a
// set admits, at T (K), P (bar) and a normalised feed z: what every
// combination reads (water's place and share, each ln Psat, pure water),
// and the states found, in the order they are found.
class StateSearch {
public:
    StateSearch(const Mixture& m, std::vector<double> z, double tk, double p, const PhaseSet& set)
        : m(m),
          z(std::move(z)),
          tk(tk),
          p(p),
          set(set),
          n(this->z.size()),
          w(m.water),
          iw(static_cast<size_t>(w < 0 ? 0 : w)),
          zw(w < 0 ? 0.0 : this->z[iw]),
          zo(1 - zw),
          lnPsat(LnPsat(m, tk)),
          pure(n, 0.0) {
        if (w >= 0) pure[iw] = 1;
    }

    std::vector<PhaseState>& States() { return out; }

    // Water alone as free water, the liquid, the vapour.
    void SinglePhases() {
        if (set.freeWater && w >= 0 && zo <= 0) Add({0, 0, 1, {}, {}, pure});
        if (set.liquids >= 1) Add({0, 1, 0, {}, z, {}});
        if (set.vapour) Add({1, 0, 0, z, {}, {}});
    }

    // A vapour and one liquid: the liquid's water fraction u gives the
    // K-values; Rachford-Rice at them gives a liquid whose water fraction
    // is u again at a root.
    void VapourAndLiquid() {
        if (!(set.vapour && set.liquids >= 1)) return;
        std::vector<double> lnK(n), y, x;
        double beta = 0;
        auto at = [&](double u) {
            LiquidLnK(m, tk, p, w, u, lnK);
            SplitTwo(z, lnK, beta, y, x);
            return w < 0 ? 0.0 : x[iw] - u;
        };
        const std::vector<double> us = w < 0 ? std::vector<double>{0.0} : Roots(at, 0.0, 1.0, 256);
        for (double u : us) {
            at(u);
            if (beta > 0 && beta < 1) Add({beta, 1 - beta, 0, y, x, {}});
        }
    }

    // Two liquids at the water fractions e and 1 - e where both groups'
    // activities are equal, with or without a vapour: fixed K-values.
    // Liquid a (organic-rich) is liquid 1, liquid b (water-rich) 2.
    void TwoLiquids() {
        if (!(set.liquids >= 2 && w >= 0 && zw > 0 && zo > 0)) return;
        std::vector<double> kv, kb, lnKb(n), y, x;
        double beta = 0;
        CoexistingKValues(m.comps, tk, p, kv, kb);
        for (size_t i = 0; i < n; ++i) lnKb[i] = std::log(kb[i]);
        SplitTwo(z, lnKb, beta, y, x);
        if (beta > 0 && beta < 1) Add({0, 1 - beta, beta, {}, x, y});
        if (set.vapour) VapourAndTwoLiquids(kv, kb);
    }

    // Free water beside liquid 1 (at a water fraction in equilibrium with
    // pure water), beside a vapour (water at Psat / P in it), or both.
    void FreeWater() {
        if (!(set.freeWater && w >= 0 && zw > 0 && zo > 0)) return;
        const double ysat = std::exp(lnPsat[iw]) / p;
        if (set.liquids >= 1) FreeWaterAndLiquid();
        if (set.vapour && ysat < 1) {
            FreeWaterAndVapour(ysat);
            if (set.liquids >= 1) FreeWaterVapourAndLiquid(ysat);
        }
    }

private:
    // A state with its Gibbs energy, where that is finite.
    void Add(PhaseState s) {
        s.g = GibbsEnergy(m, tk, p, s);
        if (std::isfinite(s.g)) out.push_back(std::move(s));
    }

    // The vapour beside the two liquids, by the three-phase Rachford-Rice
    // at the liquids' K-values (kv the vapour's, kb liquid b's, both
    // against liquid a).
    void VapourAndTwoLiquids(const std::vector<double>& kv, const std::vector<double>& kb) {
        double b[2] = {0.2, 0.2};
        const bool both[2] = {true, true};
        if (!(RachfordRice(z, kv, kb, b, both) && b[0] > 0 && b[1] > 0 && b[0] + b[1] < 1)) return;
        PhaseState s{b[0], 1 - b[0] - b[1], b[1], std::vector<double>(n), std::vector<double>(n),
                     std::vector<double>(n)};
        for (size_t i = 0; i < n; ++i) {
            s.x1[i] = z[i] / (1 + b[0] * (kv[i] - 1) + b[1] * (kb[i] - 1));
            s.x2[i] = kb[i] * s.x1[i];
            s.y[i] = kv[i] * s.x1[i];
        }
        Add(s);
    }

    void FreeWaterAndLiquid() {
        for (double u : WaterSaturations()) {
            const double l1 = zo / (1 - u);
            if (!(l1 < 1)) continue;
            PhaseState s{0, l1, 1 - l1, {}, z, pure};
            for (size_t i = 0; i < n; ++i) s.x1[i] = i == iw ? u : z[i] / l1;
            Add(s);
        }
    }

    void FreeWaterAndVapour(double ysat) {
        const double v = zo / (1 - ysat);
        if (!(v < 1)) return;
        PhaseState s{v, 0, 1 - v, z, {}, pure};
        for (size_t i = 0; i < n; ++i) s.y[i] = i == iw ? ysat : z[i] / v;
        Add(s);
    }

    // The other components between the vapour and liquid 1, water fixed in
    // both.
    void FreeWaterVapourAndLiquid(double ysat) {
        std::vector<double> lnK(n), y, x;
        double beta = 0;
        for (double u : WaterSaturations()) {
            LiquidLnK(m, tk, p, w, u, lnK);
            std::vector<double> zh(n, 0.0), lnKh(n, 0.0);
            for (size_t i = 0; i < n; ++i) {
                if (i == iw) continue;
                zh[i] = z[i] / zo;
                lnKh[i] = lnK[i] + std::log1p(-u) - std::log1p(-ysat);
            }
            SplitTwo(zh, lnKh, beta, y, x);
            const double v = beta * zo / (1 - ysat), l = (1 - beta) * zo / (1 - u);
            if (!(beta > 0 && beta < 1 && v + l < 1)) continue;
            PhaseState s{v, l, 1 - v - l, std::vector<double>(n), std::vector<double>(n), pure};
            for (size_t i = 0; i < n; ++i) {
                s.y[i] = i == iw ? ysat : y[i] * (1 - ysat);
                s.x1[i] = i == iw ? u : x[i] * (1 - u);
            }
            Add(s);
        }
    }

    const Mixture& m;
    const std::vector<double> z;
    const double tk, p;
    const PhaseSet& set;
    const size_t n;
    const long long w;          // water's place in the list (negative: none)
    const size_t iw;            // and as an index (0 where there is none)
    const double zw, zo;        // the feed's water, and the rest
    const std::vector<double> lnPsat;
    std::vector<double> pure;   // pure water's composition
    std::vector<PhaseState> out;
};

// Every root of the equilibrium equations that the phases admit at T (K), P
// (bar) and feed z (normalised here), each with its Gibbs energy, and the
// single phases the set admits (a state, though no root where the phase is
// not stable alone). Compositions of absent phases are left empty.
inline std::vector<PhaseState> EquilibriumStates(const Mixture& m, const std::vector<double>& feed, double tk, double p,
                                                 const PhaseSet& set) {
    const size_t n = feed.size();
    double total = 0;
    for (double v : feed) total += v;
    if (n == 0 || n != m.comps.size() || !(total > 0) || !(tk > 0) || !(p > 0)) return {};
    std::vector<double> z(feed);
    for (double& v : z) v /= total;
    StateSearch search(m, std::move(z), tk, p, set);
    search.SinglePhases();
    search.VapourAndLiquid();
    search.TwoLiquids();
    search.FreeWater();
    return std::move(search.States());
}

// The fugacities (bar) that the phases present share, from one of them: the
// vapour's y P, a liquid's x gamma Psat (free water's Psat for water alone).
inline std::vector<double> Fugacities(const Mixture& m, double tk, double p, const PhaseState& s) {
    const size_t n = m.comps.size();
    std::vector<double> f(n, 0.0);
    if (s.vf > 0) {
        for (size_t i = 0; i < n; ++i) f[i] = s.y[i] * p;
        return f;
    }
    const bool first = s.lf1 > 0;
    const std::vector<double>& x = first ? s.x1 : s.x2;
    if (!(first || s.lf2 > 0)) return f;
    std::vector<double> lnK;
    double water = m.water >= 0 ? x[static_cast<size_t>(m.water)] : 0.0;
    LiquidLnK(m, tk, p, m.water, water, lnK);
    for (size_t i = 0; i < n; ++i) f[i] = x[i] * std::exp(lnK[i]) * p;
    return f;
}

// The incipient liquid of the fugacities f: x_i = f_i / (gamma_i(x) Psat_i)
// with gamma from the raw group sums of x, as the K-value routines read an
// absent liquid's composition. With water's sum S and the others' sum
// D exp(-A S^2), S solves S = F_w exp(-A D^2 exp(-2 A S^2)), F = f / Psat.
// Of its roots, leaving out one at the water sum `avoid` (the liquid
// present itself), the one whose composition sums closest to 1 from below:
// the liquid nearest to forming, which an absent liquid's factor admits
// (else the one of the smallest sum).
inline std::vector<double> IncipientLiquid(const Mixture& m, double tk, const std::vector<double>& f,
                                           double avoid = -1) {
    const size_t n = m.comps.size();
    const std::vector<double> lnPsat = LnPsat(m, tk);
    std::vector<double> F(n);
    double fw = 0, d = 0;
    for (size_t i = 0; i < n; ++i) {
        F[i] = f[i] * std::exp(-lnPsat[i]);
        (static_cast<long long>(i) == m.water ? fw : d) += F[i];
    }
    auto composition = [&](double s) {
        const double others = std::exp(-LnActivityCoefficient(s));
        const double water = std::exp(-LnActivityCoefficient(d * others));
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) x[i] = F[i] * (static_cast<long long>(i) == m.water ? water : others);
        return x;
    };
    if (!(fw > 0)) return composition(0);
    const std::vector<double> roots = Roots(
        [&](double s) { return s - fw * std::exp(-LnActivityCoefficient(d * std::exp(-LnActivityCoefficient(s)))); },
        0.0, fw, 256);
    std::vector<double> best;
    double bestSum = 0;
    bool bestValid = false;
    for (double s : roots) {
        if (avoid >= 0 && std::fabs(s - avoid) <= 1e-6) continue;
        std::vector<double> x = composition(s);
        double sum = 0;
        for (double v : x) sum += v;
        const bool valid = sum <= 1;
        if (best.empty() || (valid && !bestValid) || (valid == bestValid && (valid ? sum > bestSum : sum < bestSum))) {
            best = std::move(x);
            bestSum = sum;
            bestValid = valid;
        }
    }
    return best.empty() ? composition(fw) : best;
}

// The stable state: the state of lowest Gibbs energy among
// EquilibriumStates (the first of equal ones), with each absent phase's
// incipient composition in equilibrium with the phases present. False when
// the phases admit no state (bad T, P or feed).
inline bool StableState(const Mixture& m, const std::vector<double>& z, double tk, double p, const PhaseSet& set,
                        PhaseState& out) {
    const std::vector<PhaseState> states = EquilibriumStates(m, z, tk, p, set);
    if (states.empty()) return false;
    size_t best = 0;
    for (size_t k = 1; k < states.size(); ++k)
        if (states[k].g < states[best].g - 1e-12 * (1 + std::fabs(states[best].g))) best = k;
    out = states[best];
    const size_t n = m.comps.size();
    const std::vector<double> f = Fugacities(m, tk, p, out);
    if (out.y.empty())
        for (double v : f) out.y.push_back(v / p);
    auto waterSum = [&](const std::vector<double>& x) {
        return m.water >= 0 && !x.empty() ? x[static_cast<size_t>(m.water)] : -1.0;
    };
    if (out.x1.empty()) out.x1 = IncipientLiquid(m, tk, f, set.liquids >= 2 ? waterSum(out.x2) : -1);
    if (out.x2.empty()) {
        if (set.freeWater) {
            // Pure water at its fugacity over its vapour pressure.
            out.x2.assign(n, 0.0);
            if (m.water >= 0) {
                const size_t iw = static_cast<size_t>(m.water);
                out.x2[iw] = f[iw] / std::exp(LnVapourPressure(*m.comps[iw], tk));
            }
        } else {
            out.x2 = IncipientLiquid(m, tk, f, waterSum(out.x1));
        }
    }
    return true;
}

}  // namespace qvr::phase
