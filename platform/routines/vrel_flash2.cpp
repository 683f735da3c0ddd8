// "vrel": two-phase and free-water flashes and the water K-values.
//
// K-values are the vapour pressure over the pressure times the activity
// coefficient of the liquid model (phase_props.h), which the K-value
// routines use too; without water they are ideal. A two-phase flash at T and
// P solves Rachford-Rice for the vapour fraction; outside the two-phase
// region the fraction is 0 or 1 and the missing phase is the incipient one
// (the composition that would appear first). The free-water flash lets water
// form a liquid of its own, pure water: liquid 1 holds water up to its
// saturation, and free water appears once the vapour is saturated with it. Flashes at fixed enthalpy or vapour fraction search the
// temperature (or the pressure) by bisection over the model's limits, down
// to the last bit, so that the result is as smooth as the T-P flash.
// Enthalpies are those of the single-phase routines: the virial vapour, the
// liquid of the liquid routines, mixed ideally.
#include "databank.h"
#include "phase_props.h"
#include "routine.h"
#include "three_phase.h"
#include "two_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;
using Vec = std::vector<double>;
using qvr::phase::FlashTP;
using qvr::phase::Mixture;
using qvr::phase::State;

// The temperature (K) and pressure (bar) ranges a search covers: the
// models' limits.
constexpr double kTLow = 20.0, kTHigh = 10000.0;
constexpr double kPLow = 1e-5, kPHigh = 500.0;

bool ReadMixture(long long n, Mixture& m) {
    if (!qvr::BracketComponents(n, m.comps)) return false;
    m.water = -1;
    for (size_t i = 0; i < m.comps.size(); ++i)
        if (qvr::IsWater(*m.comps[i])) m.water = static_cast<long long>(i);
    return true;
}

// A composition input: finite, not negative, normalised to a sum of 1.
bool ReadFeed(const Call& c, int a, long long n, Vec& z) {
    z.assign(static_cast<size_t>(n), 0.0);
    double sum = 0;
    for (long long i = 0; i < n; ++i) {
        const double v = c.In(a, i);
        if (!Finite(v) || v < 0) return false;
        z[static_cast<size_t>(i)] = v;
        sum += v;
    }
    if (n > 0 && !(sum > 0)) return false;
    for (double& v : z) v /= sum;
    return true;
}

using qvr::ValidState;

// Polymer attributes only need to be valid (qvr::PolymerAttributesValid):
// polymers do not vaporise, so they change nothing else.
using qvr::PolymerAttributesValid;

// Bisection of [lo, hi] down to adjacent numbers, for the point where
// above() turns true; false when above() does not change over the range.
template <class F>
bool Boundary(double& lo, double& hi, F above) {
    if (above(lo) || !above(hi)) return false;
    for (int it = 0; it < 2000; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        (above(mid) ? hi : lo) = mid;
    }
    return true;
}

enum class Spec { TP, PH, PV, TV };
enum class Out { T, P, VF, LF2, Y, X1, X2, HV, HL1, HL2 };

// A flash routine: its specification, whether it decants free water,
// whether polymer attributes follow the composition, and its outputs in
// argument order. The inputs are the two specified values, then the
// composition, then either RIGOR (free water; read and passed over: this
// flash always decants) or the polymer attributes.
template <Spec S, bool FREEWATER, bool POLYMER, Out... OUTS>
bool Flash(Call& c) {
    const long long n = c.InDim(0);
    Mixture m;
    Vec z;
    if (!Finite(c.In(0)) || !Finite(c.In(1))) return false;
    if (POLYMER && !PolymerAttributesValid(c, 3, 1)) return false;
    if (!ReadMixture(n, m) || !ReadFeed(c, 2, n, z)) return false;
    State s;
    switch (S) {
        case Spec::TP:
            if (!ValidState(c.In(0), c.In(1))) return false;
            FlashTP(m, z, c.In(0) + qvr::kT0, c.In(1), FREEWATER, s);
            break;
        case Spec::PH: {
            const double p = c.In(0), h = c.In(1);
            if (!ValidState(0, p)) return false;
            double lo = kTLow, hi = kTHigh;
            auto above = [&](double tk) {
                FlashTP(m, z, tk, p, FREEWATER, s);
                return s.Enthalpy() > h;
            };
            if (!Boundary(lo, hi, above)) return false;  // the enthalpy lies outside the range
            State other;
            FlashTP(m, z, lo, p, FREEWATER, other);
            FlashTP(m, z, hi, p, FREEWATER, s);
            if (std::fabs(other.Enthalpy() - h) < std::fabs(s.Enthalpy() - h)) s = other;
            break;
        }
        case Spec::PV: {
            const double p = c.In(0), vf = c.In(1);
            if (!ValidState(0, p) || vf < 0 || vf > 1) return false;
            double lo = kTLow, hi = kTHigh;
            auto above = [&](double tk) {
                FlashTP(m, z, tk, p, FREEWATER, s);
                return vf < 1 ? s.vf > vf : s.vf >= 1;
            };
            if (!Boundary(lo, hi, above)) return false;
            FlashTP(m, z, vf == 0 ? lo : hi, p, FREEWATER, s);
            break;
        }
        case Spec::TV: {
            const double t = c.In(0), vf = c.In(1);
            if (!ValidState(t, 1) || vf < 0 || vf > 1) return false;
            double lo = std::log(kPLow), hi = std::log(kPHigh);
            auto above = [&](double lnp) {
                FlashTP(m, z, t + qvr::kT0, std::exp(lnp), FREEWATER, s);
                return vf > 0 ? s.vf < vf : s.vf <= 0;
            };
            if (!Boundary(lo, hi, above)) return false;
            FlashTP(m, z, t + qvr::kT0, std::exp(vf == 0 ? hi : lo), FREEWATER, s);
            break;
        }
    }
    int a = 0;
    auto put = [&](Out o) {
        const Vec* v = o == Out::Y ? &s.y : o == Out::X1 ? &s.x1 : o == Out::X2 ? &s.x2 : nullptr;
        if (v) {
            for (long long i = 0; i < n; ++i) c.SetOut(a, (*v)[static_cast<size_t>(i)], i);
        } else {
            const double value = o == Out::T     ? s.tk - qvr::kT0
                                 : o == Out::P   ? s.p
                                 : o == Out::VF  ? s.vf
                                 : o == Out::LF2 ? s.lf2
                                 : o == Out::HV  ? s.hv
                                 : o == Out::HL1 ? s.hl1
                                                 : s.hl2;
            c.SetOut(a, value);
        }
        ++a;
    };
    (put(OUTS), ...);
    return true;
}

// Water K-values at T and P: K1W between the vapour and liquid 1, the
// K-value routine's for water in that liquid (input 2, as given), and K2W
// between the vapour and free water, which is pure (activity coefficient
// 1). The compositions are checked (finite, not negative); the vapour's
// (input `vapour`) does not enter.
template <bool POLYMER>
bool WaterKValues(Call& c) {
    const int vapour = POLYMER ? 6 : 3;
    const double t = c.In(0), p = c.In(1);
    Mixture m;
    Vec x, y, liquid;
    if (!ValidState(t, p) || (POLYMER && !PolymerAttributesValid(c, 3, 1))) return false;
    if (!ReadMixture(c.InDim(0), m) || m.water < 0) return false;
    if (!ReadFeed(c, 2, c.InDim(0), x) || !ReadFeed(c, vapour, c.InDim(POLYMER ? 2 : 1), y)) return false;
    if (!qvr::ReadVector(c, 2, c.InDim(0), liquid)) return false;
    const size_t iw = static_cast<size_t>(m.water);
    c.SetOut(0, qvr::phase::LiquidKValues(m.comps, t, p, liquid.data()).k[iw]);
    c.SetOut(1, std::exp(qvr::LnVapourPressure(*m.comps[iw], t + qvr::kT0)) / p);
    return true;
}

// The routines' bodies, in the order of their argument lists.
using enum Out;
constexpr qvr::Body kFlash = Flash<Spec::TP, false, false, Y, X1, VF, HV, HL1>;
constexpr qvr::Body kFlashPolymer = Flash<Spec::TP, false, true, Y, X1, VF, HV, HL1>;
constexpr qvr::Body kFlashPH = Flash<Spec::PH, false, false, T, VF, Y, X1, HV, HL1>;
constexpr qvr::Body kFlashPHPolymer = Flash<Spec::PH, false, true, T, VF, Y, X1, HV, HL1>;
constexpr qvr::Body kFlashPV = Flash<Spec::PV, false, false, T, Y, X1, HV, HL1>;
constexpr qvr::Body kFlashPVPolymer = Flash<Spec::PV, false, true, T, Y, X1, HV, HL1>;
constexpr qvr::Body kFlashTV = Flash<Spec::TV, false, false, P, Y, X1, HV, HL1>;
constexpr qvr::Body kFlashTVPolymer = Flash<Spec::TV, false, true, P, Y, X1, HV, HL1>;
constexpr qvr::Body kFreeWaterFlash = Flash<Spec::TP, true, false, Y, X1, X2, VF, LF2, HV, HL1, HL2>;
constexpr qvr::Body kFreeWaterFlashPH = Flash<Spec::PH, true, false, T, VF, Y, X1, X2, LF2, HV, HL1, HL2>;
constexpr qvr::Body kFreeWaterFlashPV = Flash<Spec::PV, true, false, T, Y, X1, X2, LF2, HV, HL1, HL2>;
constexpr qvr::Body kFreeWaterFlashTV = Flash<Spec::TV, true, false, P, Y, X1, X2, LF2, HV, HL1, HL2>;

}  // namespace

QV_ROUTINE(ZU55ZI_gpi2fe, 3, kFlash)
QV_ROUTINE(ZU55ZI_gpipfl2, 6, kFlashPolymer)
QV_ROUTINE(ZU55ZI_gpi2ph, 3, kFlashPH)
QV_ROUTINE(ZU55ZI_gpip2ph, 6, kFlashPHPolymer)
QV_ROUTINE(ZU55ZI_gpi2pv, 3, kFlashPV)
QV_ROUTINE(ZU55ZI_gpip2pv, 6, kFlashPVPolymer)
QV_ROUTINE(ZU55ZI_gpi2tv, 3, kFlashTV)
QV_ROUTINE(ZU55ZI_gpip2tv, 6, kFlashTVPolymer)
QV_ROUTINE(ZU55ZI_gpi3fh, 4, kFreeWaterFlash)
QV_ROUTINE(ZU55ZI_gpi3ph, 4, kFreeWaterFlashPH)
QV_ROUTINE(ZU55ZI_gpi3pv, 4, kFreeWaterFlashPV)
QV_ROUTINE(ZU55ZI_gpi3tv, 4, kFreeWaterFlashTV)
QV_ROUTINE(ZU55ZI_gpikvw, 4, WaterKValues<false>)
QV_ROUTINE(ZU55ZI_gpipkvw, 7, WaterKValues<true>)
