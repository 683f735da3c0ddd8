/*
 * Holds a fixed table of pure-component constants and derives ideal-gas, second-virial vapour and
 * solid properties from it. FindComponent resolves names against this table, and BracketComponents
 * uses it to build the call's ordered component list. Cp is evaluated from its cubic only inside
 * kCpLow..kCpHigh and held at the edge value outside. Ideal-gas and virial functions take T in K,
 * solid ones T in C; enthalpies are GJ/kmol.
 */
#include "databank.h"

#include "duviza/standin/procedure.h"
#include "routine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qvr {

namespace {

// Approximate textbook values. The heat-capacity polynomials hold between
// kCpLow and kCpHigh.
const std::vector<Component> kComponents = {
    // name            alias     mw       tc      pc      omega   cp a     b          c           d           hf      rho_s  hsub  cp_s
    {"WATER",          "H2O",    18.015,  647.1,  220.64,  0.345, {32.24,  1.924e-3,  1.055e-5,  -3.596e-9}, -241.8,  917.0, 51.1, 37.8},
    {"METHANE",        "CH4",    16.043,  190.6,   45.99,  0.011, {19.25,  5.213e-2,  1.197e-5,  -1.132e-8},  -74.5,  522.0,  9.7, 40.0},
    {"ETHANE",         "C2H6",   30.070,  305.3,   48.72,  0.099, {5.409,  1.781e-1, -6.938e-5,   8.713e-9},  -83.8,  713.0, 20.5, 60.0},
    {"PROPANE",        "C3H8",   44.097,  369.8,   42.48,  0.152, {-4.224, 3.063e-1, -1.586e-4,   3.215e-8}, -104.7,  780.0, 27.0, 80.0},
    {"N-BUTANE",       "C4H10",  58.123,  425.1,   37.96,  0.200, {9.487,  3.313e-1, -1.108e-4,  -2.822e-9}, -125.8,  800.0, 33.0, 100.0},
    {"NITROGEN",       "N2",     28.014,  126.2,   33.98,  0.037, {31.15, -1.357e-2,  2.680e-5,  -1.168e-8},    0.0, 1027.0,  6.9, 46.0},
    {"OXYGEN",         "O2",     31.999,  154.6,   50.43,  0.022, {28.11, -3.680e-6,  1.746e-5,  -1.065e-8},    0.0, 1426.0,  8.2, 46.0},
    {"ARGON",          "AR",     39.948,  150.9,   48.98, -0.002, {20.79,  0.0,       0.0,        0.0},         0.0, 1616.0,  7.7, 25.0},
    {"CARBON-DIOXIDE", "CO2",    44.010,  304.2,   73.83,  0.224, {19.80,  7.344e-2, -5.602e-5,   1.715e-8}, -393.5, 1562.0, 25.2, 54.0},
    {"CARBON-MONOXIDE","CO",     28.010,  132.9,   34.99,  0.048, {30.87, -1.285e-2,  2.789e-5,  -1.272e-8}, -110.5,  929.0,  8.0, 50.0},
    {"HYDROGEN",       "H2",      2.016,   33.19,  13.13, -0.216, {27.14,  9.274e-3, -1.381e-5,   7.645e-9},    0.0,   86.0,  1.0, 20.0},
    {"AMMONIA",        "NH3",    17.031,  405.4,  113.53,  0.257, {27.31,  2.383e-2,  1.707e-5,  -1.185e-8},  -45.9,  817.0, 31.2, 50.0},
    {"METHANOL",       "CH4O",   32.042,  512.6,   80.97,  0.565, {21.15,  7.092e-2,  2.587e-5,  -2.852e-8}, -201.0, 1013.0, 42.4, 70.0},
    {"ETHANOL",        "C2H6O",  46.069,  513.9,   61.48,  0.645, {9.014,  2.141e-1, -8.390e-5,   1.373e-9}, -234.8,  975.0, 47.0, 90.0},
    {"BENZENE",        "C6H6",   78.114,  562.0,   48.98,  0.210, {-33.92, 4.739e-1, -3.017e-4,   7.130e-8},   82.9, 1010.0, 44.7, 120.0},
    {"TOLUENE",        "C7H8",   92.141,  591.8,   41.06,  0.263, {-24.35, 5.125e-1, -2.765e-4,   4.911e-8},   50.2, 1030.0, 49.0, 140.0},
    {"HYDROGEN-SULFIDE","H2S",   34.081,  373.5,   89.63,  0.090, {31.94,  1.436e-3,  2.432e-5,  -1.176e-8},  -20.6, 1120.0, 23.0, 50.0},
};

// The polynomial is used on [kCpLow, kCpHigh] with both ends included; beyond either end Cp is
// held at that end's value.
constexpr double kCpLow = 200.0;    // K
constexpr double kCpHigh = 1500.0;  // K
// 25 C in K, the reference of hf: IdealEnthalpy equals the formation enthalpy here.
constexpr double kTref = 298.15;    // K
constexpr double kSolidExpansion = 1.5e-4;  // 1/K
constexpr double kSolidCompressibility = 1e-5;  // 1/bar

// Case-insensitive equality of two NUL-terminated, non-null strings; characters are compared
// before the end test, so true means both ended together.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
        if (!*a) return true;
    }
}

double Poly(const Component& c, double t) { return c.cp[0] + t * (c.cp[1] + t * (c.cp[2] + t * c.cp[3])); }

double PolyIntegral(const Component& c, double t) {
    return t * (c.cp[0] + t * (c.cp[1] / 2 + t * (c.cp[2] / 3 + t * c.cp[3] / 4)));
}

// Integral of the (held) heat capacity from kCpLow to T, kJ/kmol.
double CpIntegral(const Component& c, double t) {
    // Below the range Cp is constant, so the integral is linear and negative, e.g. T = 100 K gives
    // -100 Poly(kCpLow).
    if (t < kCpLow) return Poly(c, kCpLow) * (t - kCpLow);
    if (t <= kCpHigh) return PolyIntegral(c, t) - PolyIntegral(c, kCpLow);
    // The whole polynomial integral plus the held Cp at kCpHigh over the excess.
    return PolyIntegral(c, kCpHigh) - PolyIntegral(c, kCpLow) + Poly(c, kCpHigh) * (t - kCpHigh);
}

}  // namespace

// The table has static storage, so pointers from FindComponent stay valid and comparable by
// address.
const std::vector<Component>& Databank() { return kComponents; }

const Component* FindComponent(const char* name) {
    if (!name) return nullptr;
    // The first match in table order wins, by name or alias: "h2o" finds WATER.
    for (const Component& c : kComponents)
        if (SameName(c.name, name) || SameName(c.alias, name)) return &c;
    return nullptr;
}

bool BracketComponents(long long n, std::vector<const Component*>& out) {
    out.clear();
    if (QV_PropertiesCallComponentCount() != n)
        return Fail("the call's composition has " + std::to_string(n) + " elements, its component list " +
                    std::to_string(QV_PropertiesCallComponentCount()));
    for (int i = 0; i < n; ++i) {
        const char* name = QV_PropertiesCallComponent(i);
        const Component* c = FindComponent(name);
        // Stops at the first unknown name, leaving out with the components resolved before it.
        if (!c) return Fail(std::string("the component ") + (name ? name : "?") + " is not in the databank");
        // out[i] is the call's component i; a repeated name gives the same pointer twice.
        out.push_back(c);
    }
    return true;
}

double IdealCp(const Component& c, double tk, double* slope) {
    // Held Cp means slope 0; ARGON, whose polynomial is constant, gets slope 0 everywhere.
    if (tk < kCpLow || tk > kCpHigh) {
        if (slope) *slope = 0;
        return Poly(c, tk < kCpLow ? kCpLow : kCpHigh);
    }
    if (slope) *slope = c.cp[1] + tk * (2 * c.cp[2] + tk * 3 * c.cp[3]);
    return Poly(c, tk);
}

double IdealEnthalpy(const Component& c, double tk) {
    // hf in kJ/mol is 1e-3 GJ/kmol, the Cp integral in kJ/kmol is 1e-6 GJ/kmol; WATER at 298.15 K
    // gives -0.2418 GJ/kmol.
    return c.hf * 1e-3 + (CpIntegral(c, tk) - CpIntegral(c, kTref)) * 1e-6;
}

Virial SecondVirial(const Component& c, double tk) {
    // R in J/(kmol K) times Tc over Pc in Pa gives m3/kmol.
    const double scale = kR * c.tc / (c.pc * kPa);  // m3/kmol
    const double tr = tk / c.tc;
    const double b0 = 0.083 - 0.422 * std::pow(tr, -1.6);
    const double b1 = 0.139 - 0.172 * std::pow(tr, -4.2);
    // Slopes by reduced temperature; dividing by Tc (Tc^2 for the second) makes them per K.
    const double db0 = 0.422 * 1.6 * std::pow(tr, -2.6);
    const double db1 = 0.172 * 4.2 * std::pow(tr, -5.2);
    const double d2b0 = -0.422 * 1.6 * 2.6 * std::pow(tr, -3.6);
    const double d2b1 = -0.172 * 4.2 * 5.2 * std::pow(tr, -6.2);
    return {scale * (b0 + c.omega * b1), scale * (db0 + c.omega * db1) / c.tc,
            scale * (d2b0 + c.omega * d2b1) / (c.tc * c.tc)};
}

double SolidVolume(const Component& c, double t, double p) {
    // mw / solidRho is the molar volume at 25 C and 1 bar, e.g. WATER 18.015 / 917 = 0.01965
    // m3/kmol.
    return c.mw / c.solidRho * (1 + kSolidExpansion * (t - 25.0)) * (1 - kSolidCompressibility * (p - 1.0));
}

double SolidEnthalpy(const Component& c, double t, double p) {
    const double v = c.mw / c.solidRho * (1 + kSolidExpansion * (t - 25.0));
    // Ideal-gas formation enthalpy less sublimation gives the solid at 25 C, plus solid Cp over (T
    // - 25) and P-work from 1 bar.
    return (c.hf - c.hsub) * 1e-3 + c.solidCp * (t - 25.0) * 1e-6 + v * (p - 1.0) * kPa * kGJ;
}

}  // namespace qvr
