// The built-in databank of the stand-in property routines and the physics
// they compute with (docs/stand-in-physics.md): ideal-gas heat capacities, a
// second-virial vapour, and incompressible-ish solids.
//
// Units are those of the variables the routines fill: temperatures in C,
// pressures in bar, molar densities in kmol/m3, molar enthalpies in GJ/kmol,
// molecular weights in kg/kmol.
#pragma once
#include <string>
#include <vector>

namespace qvr {

struct Component {
    const char* name;
    const char* alias;
    double mw;          // kg/kmol
    double tc;          // K
    double pc;          // bar
    double omega;       // acentric factor
    double cp[4];       // ideal-gas heat capacity a + bT + cT^2 + dT^3, kJ/kmol/K, T in K
    double hf;          // ideal-gas enthalpy of formation at 25 C, kJ/mol
    double solidRho;    // solid density at 25 C, kg/m3
    double hsub;        // enthalpy of sublimation, kJ/mol
    double solidCp;     // solid heat capacity, kJ/kmol/K
};

// A component by name or alias, compared ignoring case; null when unknown.
const Component* FindComponent(const char* name);
const std::vector<Component>& Databank();

// The components of the open property-call bracket; false when there are
// not exactly n or one is unknown (saying which, routine.h's Fail).
bool BracketComponents(long long n, std::vector<const Component*>& out);

constexpr double kR = 8314.462618;   // J/(kmol K)
constexpr double kT0 = 273.15;       // K at 0 C
constexpr double kPa = 1e5;          // Pa per bar
constexpr double kGJ = 1e-9;         // GJ per J

// Ideal-gas heat capacity (kJ/kmol/K) at T (K) and its slope; held constant
// outside the range of the polynomial.
double IdealCp(const Component& c, double tk, double* slope = nullptr);
// Ideal-gas enthalpy (GJ/kmol) at T (K), from the enthalpy of formation at
// 25 C.
double IdealEnthalpy(const Component& c, double tk);

// Second virial coefficient (m3/kmol) at T (K) with its first and second
// temperature derivatives (corresponding states).
struct Virial {
    double b, db, d2b;
};
Virial SecondVirial(const Component& c, double tk);
// A vapour's molar enthalpy (GJ/kmol) by the virial equation truncated after
// the second coefficient: the ideal-gas enthalpy h (GJ/kmol) plus the
// departure P (B - T dB/dT), at P (bar), T (K) and the B (m3/kmol) and
// dB/dT of the mixture (or of one component: its partial molar enthalpy,
// since B mixes linearly in the mole fractions).
inline double VirialEnthalpy(double h, double p, double tk, double b, double db) {
    return h + p * kPa * (b - tk * db) * kGJ;
}

// Solid molar volume (m3/kmol) at T (C) and P (bar).
double SolidVolume(const Component& c, double t, double p);
// Solid molar enthalpy (GJ/kmol) at T (C) and P (bar).
double SolidEnthalpy(const Component& c, double t, double p);

}  // namespace qvr
