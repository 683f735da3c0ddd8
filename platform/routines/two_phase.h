// The two-phase and free-water flash at T and P of the stand-in routines
// (docs/stand-in-physics.md): ideal K-values for a vapour and one liquid,
// and with free water the liquid model of phase_props.h for liquid 1 and a
// liquid of pure water. The routines of "vrel" flash with it; a host that
// needs a split at a state calls the same code.
#pragma once
#include "databank.h"
#include "liquid.h"
#include "phase_props.h"

#include <cmath>
#include <string>
#include <vector>

namespace qvr::phase {

struct Mixture {
    std::vector<const qvr::Component*> comps;
    long long water = -1;  // position of water in the list, -1 without
};

// The mixture of the databank's components of these names; false when one
// is not in the databank.
inline bool MixtureOf(const std::vector<std::string>& names, Mixture& m) {
    m.comps.clear();
    m.water = -1;
    for (const std::string& n : names) {
        const qvr::Component* c = qvr::FindComponent(n.c_str());
        if (!c) return false;
        if (qvr::IsWater(*c)) m.water = static_cast<long long>(m.comps.size());
        m.comps.push_back(c);
    }
    return true;
}

// The state of a flash: temperature (K), pressure (bar), vapour fraction,
// free-water fraction, the three compositions and the phase enthalpies.
struct State {
    double tk = 0, p = 0, vf = 0, lf2 = 0;
    std::vector<double> y, x1, x2;
    double hv = 0, hl1 = 0, hl2 = 0;
    double Enthalpy() const { return vf * hv + (1 - vf - lf2) * hl1 + lf2 * hl2; }
};

inline void FlashEnthalpies(const Mixture& m, State& s) {
    double b = 0, db = 0, hv = 0, hl = 0;
    for (size_t i = 0; i < m.comps.size(); ++i) {
        const qvr::Component& c = *m.comps[i];
        const qvr::Virial v = qvr::SecondVirial(c, s.tk);
        const double hig = qvr::IdealEnthalpy(c, s.tk);
        b += s.y[i] * v.b;
        db += s.y[i] * v.db;
        hv += s.y[i] * hig;
        hl += s.x1[i] * qvr::LiquidEnthalpy(c, s.tk, s.p);
    }
    s.hv = qvr::VirialEnthalpy(hv, s.p, s.tk, b, db);
    s.hl1 = hl;
    s.hl2 = m.water >= 0 ? qvr::LiquidEnthalpy(*m.comps[static_cast<size_t>(m.water)], s.tk, s.p) : 0.0;
}

// ln K of every component at T (K) and P (bar) over a liquid whose water
// (the component at `water`) has the mole fraction x and the others the sum
// 1 - x: the liquid model's. With no water (-1) and x = 0 they are ideal.
inline void LiquidLnK(const Mixture& m, double tk, double p, long long water, double x, std::vector<double>& lnK) {
    lnK.resize(m.comps.size());
    for (size_t i = 0; i < m.comps.size(); ++i) {
        const double other = static_cast<long long>(i) == water ? 1 - x : x;
        lnK[i] = qvr::LnVapourPressure(*m.comps[i], tk) - std::log(p) + qvr::LnActivityCoefficient(other);
    }
}

// The flash at T (K) and P (bar). Without freeWater the mixture splits
// into a vapour and one liquid with every K-value ideal. With freeWater
// liquid 1 follows the liquid model (phase_props.h), the one the K-value
// routines use, and water forms a liquid of its own (x2, pure water) once
// liquid 1 is saturated with it; without water in the list the liquid
// model's K-values are the ideal ones.
inline void FlashTP(const Mixture& m, const std::vector<double>& z, double tk, double p, bool freeWater, State& s) {
    const size_t n = z.size();
    s.tk = tk;
    s.p = p;
    s.lf2 = 0;
    s.x2.assign(n, 0.0);
    std::vector<double> lnK(n);
    const long long w = freeWater ? m.water : -1;
    if (w < 0) {
        LiquidLnK(m, tk, p, -1, 0, lnK);
        qvr::SplitTwo(z, lnK, s.vf, s.y, s.x1);
        FlashEnthalpies(m, s);
        return;
    }
    const size_t iw = static_cast<size_t>(w);
    s.x2[iw] = 1;
    const double ysat = std::exp(qvr::LnVapourPressure(*m.comps[iw], tk)) / p;  // water over free water
    const double sol = qvr::FreeWaterSolubility();
    const double zo = 1 - z[iw];
    if (!(zo > 0)) {
        // Water alone: liquid while its vapour pressure is below P.
        s.y = s.x1 = s.x2;
        s.vf = ysat > 1 ? 1 : 0;
        s.lf2 = 1 - s.vf;
        FlashEnthalpies(m, s);
        return;
    }
    if (ysat < 1) {
        // Free water present: liquid 1 holds water at its saturation, the
        // vapour at ysat, and the other components split between them by
        // Rachford-Rice with the K-values of that liquid.
        LiquidLnK(m, tk, p, w, sol, lnK);
        std::vector<double> zh(n, 0.0), lnKh(n, 0.0), yh, xh;
        for (size_t i = 0; i < n; ++i) {
            if (i == iw) continue;
            zh[i] = z[i] / zo;
            lnKh[i] = lnK[i] + std::log1p(-sol) - std::log1p(-ysat);
        }
        double beta;
        qvr::SplitTwo(zh, lnKh, beta, yh, xh);
        const double v = beta * zo / (1 - ysat), l = (1 - beta) * zo / (1 - sol);
        if (1 - v - l >= 0) {
            s.vf = v;
            s.lf2 = 1 - v - l;
            s.y.assign(n, 0.0);
            s.x1.assign(n, 0.0);
            for (size_t i = 0; i < n; ++i) {
                s.y[i] = i == iw ? ysat : yh[i] * (1 - ysat);
                s.x1[i] = i == iw ? sol : xh[i] * (1 - sol);
            }
            FlashEnthalpies(m, s);
            return;
        }
    }
    // No free water: the K-values follow liquid 1's own water fraction x.
    // The split at the K-values of a trial x gives liquid 1 a water fraction
    // that rises with x; bisection below the saturation finds where it is x
    // itself, down to adjacent numbers.
    auto split = [&](double x) {
        LiquidLnK(m, tk, p, w, x, lnK);
        qvr::SplitTwo(z, lnK, s.vf, s.y, s.x1);
        return s.x1[iw] - x;
    };
    double lo = 0, hi = sol;
    if (split(hi) >= 0) {
        lo = hi;
    } else {
        for (int it = 0; it < 2000; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (!(mid > lo && mid < hi)) break;
            (split(mid) > 0 ? lo : hi) = mid;
        }
    }
    split(lo);
    FlashEnthalpies(m, s);
}

}  // namespace qvr::phase
