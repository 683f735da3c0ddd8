// "vrel" routines of phase entropies, electrolyte reaction residuals, solid
// substreams and component molecular weights.
//
// Entropies are in kJ/kmol/K, relative to each component's ideal gas at
// 25 C and 1 bar (the databank holds no absolute entropies):
//  - vapour: ideal-gas mixture plus the second-virial departure -P dB/dT;
//  - liquid: ideal gas at 1 bar less the entropy of vaporisation dHvap / T
//    (a corresponding-states dHvap, zero above the critical temperature),
//    an incompressible ideal solution;
//  - solid (salt phase): the ideal gas at 25 C less the entropy of
//    sublimation there, plus Cp ln(T / 298.15), less the expansion term of
//    the solid volume; no mixing (solids do not mix).
// Mixing terms -R x ln x take mole fractions below 1e-30 as 1e-30 in the
// logarithm, so that a pure or an absent component has finite slopes.
//
// Non-conventional solids are coal-like: organic matter (1300 kg/m3,
// 1.3 kJ/kg/K) and ash (2900 kg/m3, 0.8 kJ/kg/K). A component's ash fraction
// is the last proximate-analysis attribute (in percent) when that matrix
// has one row per component of the substream, else 0. The other analyses
// are checked, not used.
#include "databank.h"
#include "routine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qvr::Call;
using qvr::Component;
using qvr::Finite;

constexpr double kRk = qvr::kR * 1e-3;     // kJ/(kmol K)
constexpr double kTref = 298.15;           // K
constexpr double kCpLow = 200.0;           // K: the range in which IdealCp
constexpr double kCpHigh = 1500.0;         //    follows its polynomial
constexpr double kMixFloor = 1e-30;
constexpr double kSolidExpansion = 1.5e-4;  // 1/K, as the solid volume

// x ln x with its slope, the logarithm's argument floored.
double XLogX(double x, double* slope) {
    if (x > kMixFloor) {
        *slope = std::log(x) + 1;
        return x * std::log(x);
    }
    *slope = std::log(kMixFloor);
    return x * std::log(kMixFloor);
}

// Integral of Cp / T dT from 25 C to T (K), kJ/kmol/K, with the heat capacity
// held outside its range as IdealCp holds it.
double CpOverTIntegral(const Component& c, double tk) {
    auto primitive = [&](double t) {
        return c.cp[0] * std::log(t) + t * (c.cp[1] + t * (c.cp[2] / 2 + t * c.cp[3] / 3));
    };
    auto from200 = [&](double t) {
        if (t < kCpLow) return qvr::IdealCp(c, kCpLow) * std::log(t / kCpLow);
        if (t <= kCpHigh) return primitive(t) - primitive(kCpLow);
        return primitive(kCpHigh) - primitive(kCpLow) + qvr::IdealCp(c, kCpHigh) * std::log(t / kCpHigh);
    };
    return from200(tk) - from200(kTref);
}

// Enthalpy of vaporisation (J/kmol) and its slope by T, zero above Tc.
double Vaporisation(const Component& c, double tk, double* slope) {
    const double tau = 1 - tk / c.tc;
    if (tau <= 0) {
        *slope = 0;
        return 0;
    }
    const double f = 7.08 * std::pow(tau, 0.354) + 10.95 * c.omega * std::pow(tau, 0.456);
    const double df = 7.08 * 0.354 * std::pow(tau, -0.646) + 10.95 * c.omega * 0.456 * std::pow(tau, -0.544);
    *slope = -qvr::kR * df;
    return qvr::kR * c.tc * f;
}

// T (C), P (bar) and a composition over the bracket's components.
struct State {
    double t = 0, tk = 0, p = 0;
    long long n = 0;
    std::vector<const Component*> comps;

    bool Read(const Call& c, int composition, long long n_) {
        t = c.In(0);
        p = c.In(1);
        tk = t + qvr::kT0;
        n = n_;
        if (!qvr::ValidState(t, p)) return false;
        if (!qvr::BracketComponents(n, comps)) return false;
        for (long long i = 0; i < n; ++i)
            if (!Finite(c.In(composition, i))) return false;
        return true;
    }
};

bool VapourEntropy(Call& c) {
    State s;
    if (!s.Read(c, 2, c.InDim(0))) return false;
    const double pa = s.p * qvr::kPa;
    double value = -kRk * std::log(s.p), dt = 0, db = 0;
    for (long long i = 0; i < s.n; ++i) {
        const Component& k = *s.comps[static_cast<size_t>(i)];
        const double y = c.In(2, i);
        const qvr::Virial v = qvr::SecondVirial(k, s.tk);
        double mixSlope;
        const double si = CpOverTIntegral(k, s.tk);
        value += y * si - kRk * XLogX(y, &mixSlope) - pa * v.db * 1e-3 * y;
        dt += y * (qvr::IdealCp(k, s.tk) / s.tk - pa * v.d2b * 1e-3);
        db += y * v.db;
        if (c.WantsDerivatives()) c.SetDerivative(0, 2 + i, si - kRk * mixSlope - pa * v.db * 1e-3);
    }
    c.SetOut(0, value);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, dt);
        c.SetDerivative(0, 1, -kRk / s.p - qvr::kPa * db * 1e-3);
    }
    return true;
}

bool LiquidEntropy(Call& c) {
    State s;
    if (!s.Read(c, 2, c.InDim(0))) return false;
    double value = 0, dt = 0;
    for (long long i = 0; i < s.n; ++i) {
        const Component& k = *s.comps[static_cast<size_t>(i)];
        const double x = c.In(2, i);
        double hvSlope, mixSlope;
        const double hv = Vaporisation(k, s.tk, &hvSlope);
        const double si = CpOverTIntegral(k, s.tk) - hv / s.tk * 1e-3;
        value += x * si - kRk * XLogX(x, &mixSlope);
        dt += x * (qvr::IdealCp(k, s.tk) / s.tk - (hvSlope * s.tk - hv) / (s.tk * s.tk) * 1e-3);
        if (c.WantsDerivatives()) c.SetDerivative(0, 2 + i, si - kRk * mixSlope);
    }
    c.SetOut(0, value);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, dt);
        c.SetDerivative(0, 1, 0.0);
    }
    return true;
}

bool SolidEntropy(Call& c) {
    State s;
    if (!s.Read(c, 2, c.InDim(0))) return false;
    double value = 0;
    for (long long i = 0; i < s.n; ++i) {
        const Component& k = *s.comps[static_cast<size_t>(i)];
        const double v0 = k.mw / k.solidRho;  // m3/kmol at 25 C
        value += c.In(2, i) * (-k.hsub * 1e3 / kTref + k.solidCp * std::log(s.tk / kTref) -
                               v0 * kSolidExpansion * (s.p - 1) * qvr::kPa * 1e-3);
    }
    c.SetOut(0, value);
    return true;
}

// ---------------------------------------------------------------------------
// Electrolyte reactions. The residual is sum nu_i ln x_i - ln K(T) over the
// components that are not salts (a salt's activity is 1), plus the salt
// phase slack for a salt reaction; ln K is 0 at 25 C and follows van 't Hoff
// with the reaction enthalpy from the formation enthalpies. The component
// types run over the chemistry's list, the rest over the model's; a type can
// only be given to each model component when the two lists are equally long,
// so lists of other lengths fail, as does a type that is none of the four.
enum class ComponentType { Dis, Ion, Salt, Vle, Unknown };

ComponentType ReadType(const char* field) {
    std::string s(field, ConstProcValue::kStringWidth);
    const size_t end = s.find_last_not_of(std::string(" \0", 2));
    s = end == std::string::npos ? std::string() : s.substr(0, end + 1);
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (s == "dis") return ComponentType::Dis;
    if (s == "ion") return ComponentType::Ion;
    if (s == "salt") return ComponentType::Salt;
    if (s == "vle") return ComponentType::Vle;
    return ComponentType::Unknown;
}

template <bool SALT>
bool ReactionResidual(Call& c) {
    State s;
    const long long n = c.InDim(0), m = c.InDim(1);
    if (c.InDim(2) != n || m != n || !s.Read(c, 2, n)) return false;
    double residual = 0, enthalpy = 0;
    for (long long i = 0; i < n; ++i) {
        const ComponentType type = ReadType(c.InText(3, i));
        const double nu = c.In(4, i);
        if (type == ComponentType::Unknown || !Finite(nu)) return false;
        enthalpy += nu * s.comps[static_cast<size_t>(i)]->hf * 1e6;  // J/kmol
        if (type != ComponentType::Salt && nu != 0) residual += nu * std::log(std::max(c.In(2, i), kMixFloor));
    }
    residual += enthalpy / qvr::kR * (1 / s.tk - 1 / kTref);
    if constexpr (SALT) {
        if (!Finite(c.In(5))) return false;
        residual += c.In(5);
    }
    c.SetOut(0, residual);
    return true;
}

// ---------------------------------------------------------------------------
// Conventional-inert solids (as the other solids): molar density kmol/m3 and
// molar enthalpy GJ/kmol.
bool CiDensity(Call& c) {
    State s;
    if (!s.Read(c, 2, c.InDim(0))) return false;
    double v = 0;
    for (long long i = 0; i < s.n; ++i) v += c.In(2, i) * qvr::SolidVolume(*s.comps[static_cast<size_t>(i)], s.t, s.p);
    if (!(v > 0)) return false;
    c.SetOut(0, 1 / v);
    return true;
}

bool CiEnthalpy(Call& c) {
    State s;
    if (!s.Read(c, 2, c.InDim(0))) return false;
    double h = 0;
    for (long long i = 0; i < s.n; ++i) h += c.In(2, i) * qvr::SolidEnthalpy(*s.comps[static_cast<size_t>(i)], s.t, s.p);
    c.SetOut(0, h);
    return true;
}

// The molecular weight of each component of the bracket (no inputs).
bool MolecularWeights(Call& c) {
    std::vector<const Component*> comps;
    const long long n = c.OutDim(0);
    if (!qvr::BracketComponents(n, comps)) return false;
    for (long long i = 0; i < n; ++i) c.SetOut(0, comps[static_cast<size_t>(i)]->mw, i);
    return true;
}

// ---------------------------------------------------------------------------
// Non-conventional solids: T, P, mass fractions, then four analyses, each a
// matrix (component count, attribute count) stored component-fastest.
constexpr double kOrganicDensity = 1300, kAshDensity = 2900;  // kg/m3
constexpr double kOrganicCp = 1.3e-3, kAshCp = 0.8e-3;        // MJ/(kg K)

struct NcSubstream {
    double t = 0, p = 0;
    std::vector<double> mass, ash;

    bool Read(const Call& c) {
        t = c.In(0);
        p = c.In(1);
        if (!Finite(t) || !Finite(p) || t + qvr::kT0 <= 0 || p <= 0) return false;
        const long long nz = c.InDim(0);
        if (nz < 0 || QV_PropertiesCallComponentCount() != nz) return false;
        mass.assign(static_cast<size_t>(nz), 0);
        ash.assign(static_cast<size_t>(nz), 0);
        for (long long i = 0; i < nz; ++i)
            if (!Finite(mass[static_cast<size_t>(i)] = c.In(2, i))) return false;
        for (int k = 0; k < 4; ++k) {
            const long long comps = c.InDim(1 + 2 * k), atts = c.InDim(2 + 2 * k);
            if (comps < 0 || atts < 0) return false;
            for (long long e = 0; e < comps * atts; ++e)
                if (!Finite(c.In(3 + k, e))) return false;
        }
        const long long comps = c.InDim(1), atts = c.InDim(2);
        if (comps == nz && atts > 0)
            for (long long i = 0; i < nz; ++i)
                ash[static_cast<size_t>(i)] = std::clamp(c.In(3, i + comps * (atts - 1)) / 100, 0.0, 1.0);
        return true;
    }

    // Specific volume of component i, m3/kg, with the expansion and
    // compressibility of the other solids.
    double Volume(size_t i) const {
        return ((1 - ash[i]) / kOrganicDensity + ash[i] / kAshDensity) * (1 + kSolidExpansion * (t - 25)) *
               (1 - 1e-5 * (p - 1));
    }
};

// The mass density in g/cm3 (kg/L), the unit the models take it in: they
// hold it as a small positive number and form the specific volume in m3/kg
// as 0.001 / density.
bool NcDensity(Call& c) {
    NcSubstream s;
    if (!s.Read(c)) return false;
    double v = 0;
    for (size_t i = 0; i < s.mass.size(); ++i) v += s.mass[i] * s.Volume(i);
    if (!(v > 0)) return false;
    c.SetOut(0, 1e-3 / v);
    return true;
}

bool NcEnthalpy(Call& c) {
    NcSubstream s;
    if (!s.Read(c)) return false;
    double h = 0;  // MJ/kg, 0 at 25 C and 1 bar
    for (size_t i = 0; i < s.mass.size(); ++i) {
        const double cp = (1 - s.ash[i]) * kOrganicCp + s.ash[i] * kAshCp;
        h += s.mass[i] * (cp * (s.t - 25) + s.Volume(i) * (s.p - 1) * qvr::kPa * 1e-6);
    }
    c.SetOut(0, h);
    return true;
}

// The 16-argument entry of a kind-4 routine, read through the same Call as
// the 14-argument ones: one output, its derivatives one per input value.
template <int NIN, qvr::Body BODY>
void Entry16(long long* type, double* in, long long* inDims, double* out, long long* outDims, long long* inOff,
             long long* outOff, long long* passLong, double*, long long*, long long* derivatives, long long*,
             long long*, long long*, double* deriv, long long* ifail) {
    long long outputs = 1;
    Call c(in, inDims, out, outDims, inOff, outOff, ifail, passLong, deriv, &outputs, derivatives, type, NIN);
    qvr::Run(BODY, c);
}

}  // namespace

QV_ROUTINE(ZU55ZI_gpidvsx, 3, VapourEntropy)
QV_ROUTINE(ZU55ZI_gpidlsx, 3, LiquidEntropy)
QV_ROUTINE(ZU55ZI_gpissx, 3, SolidEntropy)
QV_ROUTINE(ZU55ZI_vrelEqResid, 5, ReactionResidual<false>)
QV_ROUTINE(ZU55ZI_vrelSaltResid, 6, ReactionResidual<true>)
QV_ROUTINE(ZU55ZI_gpismxci, 3, CiDensity)
QV_ROUTINE(ZU55ZI_gpisexci, 3, CiEnthalpy)
QV_ROUTINE(ZU55ZI_gpizw0, 0, MolecularWeights)

#define QV_ROUTINE16(NAME, NIN, BODY)                                                                             \
    QV_ROUTINE_EXPORT void NAME(long long* a1, double* a2, long long* a3, double* a4, long long* a5, long long* a6, \
                                long long* a7, long long* a8, double* a9, long long* a10, long long* a11,           \
                                long long* a12, long long* a13, long long* a14, double* a15, long long* a16) {      \
        Entry16<NIN, BODY>(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);                 \
    }
QV_ROUTINE16(EQS13_gpdens_mass_ncsolid, 7, NcDensity)
QV_ROUTINE16(EQS13_gpenth_mass_ncsolid, 7, NcEnthalpy)
