// The stand-in's documented physics (docs/stand-in-physics.md), written
// anew for the solve tests, which check the host's solve of the exchanger
// against it, on top of the phases' enthalpies and volumes of
// documented_physics.h: the liquid model's K-values, the flashes, solids,
// the mean temperature difference and the exchanger solved by root finding.
// No host or routine code is called, only the databank's constants are
// read. Units: C, bar, GJ/kmol, m3/kmol, kg/kmol.
#pragma once
#include "documented_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kvphys {

using namespace kvtest::physics;

constexpr double kGJPerHourPerKW = 3.6e-3;

inline bool IsWater(const qvr::Component& c) { return std::string(c.name) == "WATER"; }

// The root of an increasing function between lo and hi, to adjacent
// doubles: false position with the Illinois weighting, and a bisection
// whenever the bracket did not halve over two steps (so a jump of the
// function is bracketed as by bisection alone).
inline double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    double flo = f(lo), fhi = f(hi);
    EXPECT_LE(flo, 0) << lo;
    EXPECT_GE(fhi, 0) << hi;
    if (flo == 0) return lo;
    if (fhi == 0) return hi;
    int side = 0, slow = 0;
    while (true) {
        const double width = hi - lo;
        double mid = slow >= 2 ? 0.5 * (lo + hi) : (lo * fhi - hi * flo) / (fhi - flo);
        if (!(mid > lo && mid < hi)) mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) return mid;
        const double fm = f(mid);
        if (fm == 0) return mid;
        if (fm > 0) {
            hi = mid;
            fhi = fm;
            if (side > 0) flo /= 2;
            side = 1;
        } else {
            lo = mid;
            flo = fm;
            if (side < 0) fhi /= 2;
            side = -1;
        }
        slow = hi - lo > 0.5 * width ? slow + 1 : 0;
        if (slow > 2) slow = 0;
    }
}

using Comps = std::vector<const qvr::Component*>;

inline double LiquidMixH(const Comps& cs, const std::vector<double>& x, double t, double p) {
    double h = 0;
    for (size_t i = 0; i < cs.size(); ++i) h += x[i] * LiquidH(*cs[i], t, p);
    return h;
}
inline double MeanMW(const Comps& cs, const std::vector<double>& x) {
    double m = 0;
    for (size_t i = 0; i < cs.size(); ++i) m += x[i] * cs[i]->mw;
    return m;
}

// Solids: molar volume MW/rho with expansion and compression, enthalpy of
// formation less sublimation plus Cp (T - 25) and v (P - 1).
inline double SolidV(const qvr::Component& c, double t, double p) {
    return c.mw / c.solidRho * (1 + 1.5e-4 * (t - 25)) * (1 - 1e-5 * (p - 1));
}
inline double SolidH(const qvr::Component& c, double t, double p) {
    return (c.hf - c.hsub) * 1e-3 + c.solidCp * (t - 25) * 1e-6 + SolidV(c, t, p) * (p - 1) * 1e-4;
}
// Non-conventional solids without ash: organic matter of 1300 kg/m3 and
// 1.3 kJ/kg/K, enthalpy in MJ/kg, 0 at 25 C and 1 bar.
inline double NcSolidH(double t, double p) {
    const double v = 1.0 / 1300 * (1 + 1.5e-4 * (t - 25)) * (1 - 1e-5 * (p - 1));
    return 1.3e-3 * (t - 25) + v * (p - 1) * 1e5 * 1e-6;
}

// Vapour pressure, bar, of the corresponding-states line.
inline double Psat(const qvr::Component& c, double tk) {
    return c.pc * std::exp(5.373 * (1 + c.omega) * (1 - c.tc / tk));
}

// The liquid model: water and the other components as two groups, ideal
// within each, mixing as a Margules pair: ln gamma = 4 s^2, s the mole
// fraction of the other group. K = gamma Psat / P.
inline double Gamma(const qvr::Component& c, double waterFraction) {
    const double other = IsWater(c) ? 1 - waterFraction : waterFraction;
    return std::exp(4 * other * other);
}
inline std::vector<double> KValues(const Comps& cs, double waterFraction, double t, double p) {
    std::vector<double> k(cs.size());
    for (size_t i = 0; i < cs.size(); ++i) k[i] = Gamma(*cs[i], waterFraction) * Psat(*cs[i], t + kT0) / p;
    return k;
}

// A split of a feed into a vapour and up to two liquids (fractions and
// compositions; an absent phase's composition is not used).
struct Split {
    double vf = 0, l1 = 1, l2 = 0;
    std::vector<double> y, x1, x2;
};

// Rachford-Rice at fixed K: the vapour fraction in [0, 1] (0 below the
// bubble point, 1 above the dew point), the phases normalised.
inline Split RachfordRice(const std::vector<double>& z, const std::vector<double>& k) {
    const size_t n = z.size();
    auto rr = [&](double b) {
        double f = 0;
        for (size_t i = 0; i < n; ++i) f += z[i] * (k[i] - 1) / (1 + b * (k[i] - 1));
        return f;
    };
    Split s;
    s.vf = rr(0) <= 0 ? 0 : rr(1) >= 0 ? 1 : Bisect([&](double b) { return -rr(b); }, 0.0, 1.0);
    s.l1 = 1 - s.vf;
    s.x1.assign(n, 0);
    s.y.assign(n, 0);
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) {
        s.x1[i] = z[i] / (1 + s.vf * (k[i] - 1));
        s.y[i] = k[i] * s.x1[i];
        sx += s.x1[i];
        sy += s.y[i];
    }
    for (size_t i = 0; i < n; ++i) {
        s.x1[i] /= sx;
        s.y[i] /= sy;
    }
    return s;
}

inline size_t WaterIndex(const Comps& cs) {
    for (size_t i = 0; i < cs.size(); ++i)
        if (IsWater(*cs[i])) return i;
    return cs.size();
}

// The two-phase equilibrium of the liquid model: with water, the fixed
// point of liquid water fraction -> K-values -> Rachford-Rice -> liquid
// water fraction on the water-rich side (from `lo` up), by bisection.
inline Split TwoPhase(const Comps& cs, const std::vector<double>& z, double t, double p, double lo = 0.5,
                      double hi = 1.0) {
    const size_t w = WaterIndex(cs);
    if (w == cs.size()) return RachfordRice(z, KValues(cs, 0, t, p));
    auto at = [&](double xw) { return RachfordRice(z, KValues(cs, xw, t, p)); };
    const double xw = Bisect([&](double v) { return v - at(v).x1[w]; }, lo, hi);
    return at(xw);
}

// The water fraction s of a liquid saturated with water: s gamma_w(s) = 1.
inline double Saturation() {
    return Bisect([](double s) { return std::log(s) + 4 * (1 - s) * (1 - s); }, 1e-6, 0.5);
}

// Liquid 1 saturated with water beside free water (pure water), and a
// vapour where `vapour`: water at Psat / P in the vapour and at s in liquid
// 1, the others split between vapour and liquid 1 with their K-values in a
// liquid at s. Where there is no room for free water, the two-phase
// equilibrium instead.
//
// With water and one other component the three phases meet at one
// temperature for a pressure (where the vapour over liquid 1 and free water
// sums to 1): below it liquid 1 and free water, above it the vapour with
// free water or with liquid 1 (whichever the feed has more of than the
// vapour at that point), then the vapour alone.
inline Split FreeWaterOfTwo(const Comps& cs, const std::vector<double>& z, double t, double p, bool vapour) {
    const size_t w = WaterIndex(cs), o = 1 - w;
    const double s = Saturation();
    const std::vector<double> k = KValues(cs, s, t, p);
    const double yw = Psat(*cs[w], t + kT0) / p;
    Split out;
    out.x2 = {0, 0};
    out.x2[w] = 1;
    out.x1 = out.y = z;
    const double l1 = z[o] / (1 - s), l2 = 1 - l1;
    const bool boils = vapour && yw + k[o] * (1 - s) > 1;
    if (l2 > 0 && !boils) {
        out.vf = 0;
        out.l1 = l1;
        out.l2 = l2;
        out.x1[w] = s;
        out.x1[o] = 1 - s;
        return out;
    }
    if (!vapour) {  // one liquid
        out.vf = 0;
        out.l1 = 1;
        out.l2 = 0;
        return out;
    }
    if (l2 > 0 && z[w] > yw) {
        const double v = z[o] / (1 - yw);
        out.vf = std::min(1.0, v);
        out.l1 = 0;
        out.l2 = 1 - out.vf;
        if (v < 1) {
            out.y[w] = yw;
            out.y[o] = 1 - yw;
        }
        return out;
    }
    Split two = TwoPhase(cs, z, t, p, 0.0, s);
    two.x2 = out.x2;
    return two;
}

inline Split FreeWater(const Comps& cs, const std::vector<double>& z, double t, double p, bool vapour) {
    const size_t n = cs.size(), w = WaterIndex(cs);
    if (n == 2) return FreeWaterOfTwo(cs, z, t, p, vapour);
    const double s = Saturation();
    Split out;
    out.x2.assign(n, 0);
    out.x2[w] = 1;
    const std::vector<double> k = KValues(cs, s, t, p);
    const double yw = Psat(*cs[w], t + kT0) / p;
    // For a vapour fraction v: liquid 1 from the others' sum in it, 1 - s.
    auto liquid1 = [&](double v) {
        auto sum = [&](double l) {
            double f = 0;
            for (size_t i = 0; i < n; ++i)
                if (i != w) f += z[i] / (l + v * k[i]);
            return f - (1 - s);
        };
        return Bisect([&](double l) { return -sum(l); }, 0.0, 1.0);
    };
    auto vapourSum = [&](double v) {
        const double l = liquid1(v);
        double f = 0;
        for (size_t i = 0; i < n; ++i)
            if (i != w) f += k[i] * z[i] / (l + v * k[i]);
        return f - (1 - yw);
    };
    // The vapour fraction at which liquid 1 vanishes.
    double most = 0;
    for (size_t i = 0; i < n; ++i)
        if (i != w) most += z[i] / k[i];
    most = std::min(1.0, most / (1 - s)) * (1 - 1e-12);
    if (vapour && yw >= 1) {
        // Above water's boiling point: no free water beside a vapour.
        Split two = TwoPhase(cs, z, t, p, 0.0, s);
        two.x2 = out.x2;
        return two;
    }
    double v = 0;
    const bool boils = vapour && vapourSum(0) > 0;
    if (boils && vapourSum(most) > 0) {
        // Liquid 1 gone: the vapour beside free water, or alone.
        double others = 0;
        for (size_t i = 0; i < n; ++i)
            if (i != w) others += z[i];
        v = std::min(1.0, others / (1 - yw));
        out.vf = v;
        out.l1 = 0;
        out.l2 = v < 1 ? z[w] - v * yw : 0;
        out.x1 = out.y = z;
        if (v < 1) {
            for (size_t i = 0; i < n; ++i) out.y[i] = i == w ? yw : z[i] / v;
            if (out.l2 > 0) return out;
        } else {
            return out;
        }
    }
    if (boils) v = Bisect([&](double x) { return -vapourSum(x); }, 0.0, most);
    const double l1 = liquid1(v);
    const double l2 = z[w] - v * yw - l1 * s;
    if (l2 <= 0) {
        if (!vapour) {
            out.vf = 0;
            out.l1 = 1;
            out.l2 = 0;
            out.x1 = z;
            out.y = z;
            return out;
        }
        Split two = TwoPhase(cs, z, t, p, 0.0, s);
        two.x2 = out.x2;
        return two;
    }
    out.vf = v;
    out.l1 = l1;
    out.l2 = l2;
    out.x1.assign(n, 0);
    out.y.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (i != w) {
            out.x1[i] = z[i] / (l1 + v * k[i]);
            out.y[i] = k[i] * out.x1[i];
        }
    out.x1[w] = s;
    out.y[w] = yw;
    return out;
}

// Two liquids, one at water fraction e and one at 1 - e (ln((1 - e)/e) =
// 4 (1 - 2e)), where each liquid's K-values depend on T and P alone, and a
// vapour where it forms: the three-phase Rachford-Rice problem, solved by
// nested bisection (the liquid split for a vapour fraction, then the
// vapour fraction).
inline Split ThreePhase(const Comps& cs, const std::vector<double>& z, double t, double p) {
    const size_t n = cs.size();
    const double e = Bisect([](double x) { return -(std::log((1 - x) / x) - 4 * (1 - 2 * x)); }, 1e-6, 0.4);
    const std::vector<double> ka = KValues(cs, e, t, p), kb = KValues(cs, 1 - e, t, p);
    std::vector<double> r(n);  // x_b / x_a
    for (size_t i = 0; i < n; ++i) r[i] = ka[i] / kb[i];
    auto denominator = [&](size_t i, double v, double lb) { return 1 + v * (ka[i] - 1) + lb * (r[i] - 1); };
    // The liquid b fraction at vapour fraction v where both liquids sum alike.
    auto liquidB = [&](double v) {
        double lo = -1e300, hi = 1e300;  // the range where every denominator is positive
        for (size_t i = 0; i < n; ++i) {
            const double base = 1 + v * (ka[i] - 1), slope = r[i] - 1;
            if (slope > 0) lo = std::max(lo, -base / slope);
            if (slope < 0) hi = std::min(hi, -base / slope);
        }
        auto g = [&](double lb) {
            double f = 0;
            for (size_t i = 0; i < n; ++i) f += z[i] * (r[i] - 1) / denominator(i, v, lb);
            return -f;
        };
        lo = std::max(lo, 0.0) + 1e-15;
        hi = std::min(hi, 1.0 - v) - 1e-15;
        // Liquid b absent (or all): its fraction at the end of the range.
        if (g(lo) > 0) return lo;
        if (g(hi) < 0) return hi;
        return Bisect(g, lo, hi);
    };
    auto vapourExcess = [&](double v) {
        const double lb = liquidB(v);
        double f = 0;
        for (size_t i = 0; i < n; ++i) f += z[i] * (ka[i] - 1) / denominator(i, v, lb);
        return f;
    };
    // Past the three phases: the vapour beside one liquid, or alone. The
    // liquid is the organic one, holding less water than e, or, from a feed
    // of nearly pure water, a water-rich one holding more (the liquid model
    // at e leaves more water in it); its K-values are the liquid model's at
    // its own composition.
    auto organic = [&] {
        const size_t w = WaterIndex(cs);
        const bool waterRich = w < n && RachfordRice(z, KValues(cs, e, t, p)).x1[w] > e;
        Split two = waterRich ? TwoPhase(cs, z, t, p, e, 1.0) : TwoPhase(cs, z, t, p, 0.0, e);
        two.x2 = two.x1;
        return two;
    };
    if (vapourExcess(0.999) > 0) return organic();
    Split s;
    s.vf = vapourExcess(0) <= 0 ? 0 : Bisect([&](double v) { return -vapourExcess(v); }, 0.0, 0.999);
    const double lb = liquidB(s.vf);
    // The water-rich liquid gone at this vapour fraction: not three phases.
    if (s.vf > 0 && lb < 1e-12) return organic();
    s.l2 = lb;
    s.l1 = 1 - s.vf - lb;
    s.x1.assign(n, 0);
    s.x2.assign(n, 0);
    s.y.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        s.x1[i] = z[i] / denominator(i, s.vf, lb);
        s.x2[i] = r[i] * s.x1[i];
        s.y[i] = ka[i] * s.x1[i];
    }
    return s;
}

// The mean temperature difference of the end differences a and b, as the
// documented routine defines it: exact where both have one sign; with the
// crossover prevented a difference below 1 mK counts as 1e-3 exp(d/1e-3 - 1);
// with it allowed, ends of opposite signs give the crossed end e (the one
// whose sign is not that of hot in - cold in, `direction`) times
// |f| / (|e| + |f|), f the other end.
inline double Lmtd(double a, double b, bool allow, double direction) {
    if (!allow) {
        auto floor = [](double d) { return d < 1e-3 ? 1e-3 * std::exp(d / 1e-3 - 1) : d; };
        a = floor(a);
        b = floor(b);
    } else if (a * b < 0) {
        const double e = a * direction < 0 ? a : b, f = a * direction < 0 ? b : a;
        return e * std::fabs(f) / (std::fabs(e) + std::fabs(f));
    }
    if (a == b) return a;
    return (a - b) / std::log(a / b);
}

// ---------------------------------------------------------------------------
// A side's stream: the fluid in the side's valid phases, and the solids
// that travel with it.
struct Stream {
    std::vector<std::string> comps;
    std::vector<double> z;
    double F = 0, T = 0, P = 0;  // kmol/hr, C, bar
    std::string phases;          // the side's valid phases
    double ncFlow = 0;           // kg/hr of non-conventional solids without ash
    std::string ci = {};         // a conventional-inert solid component
    double ciFlow = 0;           // kmol/hr of it
};

inline Comps ComponentsOf(const Stream& s) {
    Comps cs;
    for (const std::string& n : s.comps) cs.push_back(&Comp(n));
    return cs;
}

// The Gibbs energy G / RT per mole of feed of a split whose phases are in
// equilibrium by the liquid model's K-values: each phase present by its
// fraction; the vapour an ideal gas at P, each liquid its pure components
// at their vapour pressures mixed ideally, plus the groups' excess 4 w (1 - w)
// with w its water fraction.
inline double Gibbs(const Comps& cs, const Split& s, double t, double p) {
    auto mixing = [](const std::vector<double>& x) {
        double sum = 0, g = 0;
        for (double v : x) sum += v;
        for (double v : x)
            if (v > 0) g += v / sum * std::log(v / sum);
        return g;
    };
    auto liquid = [&](const std::vector<double>& x) {
        double sum = 0, g = mixing(x), w = 0;
        for (double v : x) sum += v;
        for (size_t i = 0; i < cs.size(); ++i) {
            g += x[i] / sum * std::log(Psat(*cs[i], t + kT0));
            if (IsWater(*cs[i])) w = x[i] / sum;
        }
        return g + 4 * w * (1 - w);
    };
    double g = 0;
    if (s.vf > 0) g += s.vf * (mixing(s.y) + std::log(p));
    if (s.l1 > 0) g += s.l1 * liquid(s.x1);
    if (s.l2 > 0) g += s.l2 * liquid(s.x2);
    return g;
}

// Every vapour-liquid equilibrium of the liquid model with both phases
// present: the liquid's water fractions at which Rachford-Rice at their
// K-values gives that water fraction back, each sign change of the
// difference over a grid narrowed by bisection.
inline std::vector<Split> VapourLiquidRoots(const Comps& cs, const std::vector<double>& z, double t, double p) {
    std::vector<Split> out;
    const size_t w = WaterIndex(cs);
    auto keep = [&](const Split& s) {
        if (s.vf > 0 && s.vf < 1) out.push_back(s);
    };
    if (w == cs.size()) {
        keep(RachfordRice(z, KValues(cs, 0, t, p)));
        return out;
    }
    auto at = [&](double xw) { return RachfordRice(z, KValues(cs, xw, t, p)); };
    auto gap = [&](double xw) { return at(xw).x1[w] - xw; };
    const int n = 200;
    double a = 0, ga = gap(0);
    for (int k = 1; k <= n; ++k) {
        const double b = static_cast<double>(k) / n, gb = gap(b);
        if (ga == 0) keep(at(a));
        if (ga * gb < 0) keep(at(ga < 0 ? Bisect(gap, a, b) : Bisect([&](double v) { return -gap(v); }, a, b)));
        a = b;
        ga = gb;
    }
    return out;
}

// The fluid's phases at T and P in its valid phases (a single phase as the
// whole: liquid or solid in x1, vapour in y): of the equilibria the phases
// admit, the one of lowest Gibbs energy.
inline Split PhasesOf(const Stream& s, double t, double p) {
    const Comps cs = ComponentsOf(s);
    Split one;
    one.vf = s.phases == "Vapor-Only" ? 1 : 0;
    one.l1 = 1 - one.vf;
    one.y = one.x1 = s.z;
    const bool vapour = s.phases.rfind("Vapor-Liquid", 0) == 0;
    if (!vapour && s.phases != "Liquid-FreeWater") return one;
    std::vector<Split> candidates = {one};
    if (vapour) {
        Split gas;
        gas.vf = 1;
        gas.l1 = 0;
        gas.y = gas.x1 = s.z;
        candidates.push_back(gas);
        for (const Split& r : VapourLiquidRoots(cs, s.z, t, p)) candidates.push_back(r);
    }
    if (s.phases == "Liquid-FreeWater") candidates.push_back(FreeWater(cs, s.z, t, p, false));
    if (s.phases == "Vapor-Liquid-FreeWater") candidates.push_back(FreeWater(cs, s.z, t, p, true));
    if (s.phases == "Vapor-Liquid-Liquid") candidates.push_back(ThreePhase(cs, s.z, t, p));
    size_t best = 0;
    for (size_t k = 1; k < candidates.size(); ++k)
        if (Gibbs(cs, candidates[k], t, p) < Gibbs(cs, candidates[best], t, p) - 1e-12) best = k;
    return candidates[best];
}

// The fluid's molar enthalpy at T and P.
inline double StreamH(const Stream& s, double t, double p, double* vf = nullptr) {
    const Comps cs = ComponentsOf(s);
    const Split sp = PhasesOf(s, t, p);
    if (vf) *vf = sp.vf;
    if (s.phases == "Solid-Only") {
        double h = 0;
        for (size_t i = 0; i < cs.size(); ++i) h += s.z[i] * SolidH(*cs[i], t, p);
        return h;
    }
    double h = 0;
    if (sp.vf > 0) h += sp.vf * VapourH(cs, sp.y, t, p);
    if (sp.l1 > 0) h += sp.l1 * LiquidMixH(cs, sp.x1, t, p);
    if (sp.l2 > 0) h += sp.l2 * LiquidMixH(cs, sp.x2, t, p);
    return h;
}

// The enthalpy flow of the whole stream at T and P, GJ/hr: the fluid, and
// the solids (their mass enthalpy in MJ/kg).
inline double EnthalpyFlow(const Stream& s, double t, double p) {
    double h = s.F * StreamH(s, t, p);
    if (s.ncFlow > 0) h += 1e-3 * s.ncFlow * NcSolidH(t, p);
    if (s.ciFlow > 0) h += s.ciFlow * SolidH(Comp(s.ci), t, p);
    return h;
}

struct Exchanger {
    Stream hot, cold;
    double UA = 0;  // kW/K: U in kW/m2/K times the area
    bool counter = true;
    bool allowCrossover = false;
    // Heat from the environment: U A of each end (hot in, hot out, cold in,
    // cold out) and the ambient temperature; empty when off.
    std::vector<double> envUA = {};
    double ambient = 0;
    double FT = 1;                   // the mean difference's correction factor
    double hotPout = 0, coldPout = 0;  // the outlet pressures; 0: the inlet's
};

struct Answer {
    double hotOut = 0, coldOut = 0, duty = 0, lmtd = 0, env = 0;
};

// The temperature between lo and hi at which the stream has enthalpy flow
// h at pressure p.
inline double TemperatureAt(const Stream& s, double p, double h, double lo, double hi) {
    return Bisect([&](double t) { return EnthalpyFlow(s, t, p) - h; }, lo, hi);
}

// The duty Q balances both sides' enthalpy changes and U A FT LMTD plus the
// heat from the environment, which the model adds to the exchanged heat:
// the outer bisection over Q, each outlet by an inner bisection on its
// energy balance at its outlet pressure.
inline Answer Independent(const Exchanger& x) {
    const double ph = x.hotPout > 0 ? x.hotPout : x.hot.P, pc = x.coldPout > 0 ? x.coldPout : x.cold.P;
    const double hHot = EnthalpyFlow(x.hot, x.hot.T, x.hot.P), hCold = EnthalpyFlow(x.cold, x.cold.T, x.cold.P);
    const double direction = x.hot.T > x.cold.T ? 1 : -1;
    // The outlets lie between the inlets, give or take the environment's heat.
    const double lo = std::min(x.hot.T, x.cold.T) - 10, hi = std::max(x.hot.T, x.cold.T) + 10;
    auto solveAt = [&](double q) {
        Answer a;
        a.duty = q;
        a.hotOut = TemperatureAt(x.hot, ph, hHot - q, lo, hi);
        a.coldOut = TemperatureAt(x.cold, pc, hCold + q, lo, hi);
        const double d1 = x.counter ? x.hot.T - a.coldOut : x.hot.T - x.cold.T;
        const double d2 = x.counter ? a.hotOut - x.cold.T : a.hotOut - a.coldOut;
        a.lmtd = Lmtd(d1, d2, x.allowCrossover, direction);
        if (!x.envUA.empty()) {
            const double t[4] = {x.hot.T, a.hotOut, x.cold.T, a.coldOut};
            for (int i = 0; i < 4; ++i) a.env += x.envUA[static_cast<size_t>(i)] * (x.ambient - t[i]) * kGJPerHourPerKW;
        }
        return a;
    };
    auto g = [&](double q) {
        const Answer a = solveAt(q);
        return q - (x.UA * x.FT * a.lmtd * kGJPerHourPerKW + a.env);
    };
    // Q runs between the two sides' limits: neither outlet passes the other
    // side's inlet.
    const double qHot = hHot - EnthalpyFlow(x.hot, x.cold.T, ph);
    const double qCold = EnthalpyFlow(x.cold, x.hot.T, pc) - hCold;
    const double qmax = std::fabs(qHot) < std::fabs(qCold) ? qHot : qCold;
    const double q = qmax > 0 ? Bisect(g, 0.0, qmax) : -Bisect([&](double m) { return -g(-m); }, 0.0, -qmax);
    return solveAt(q);
}

}  // namespace kvphys
