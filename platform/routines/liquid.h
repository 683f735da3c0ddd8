// Liquids of the stand-in routines, from the databank's critical constants
// alone: the pure-component liquid molar volume (the Rackett equation with
// the Yamada-Gunn compressibility and a small compressibility in pressure),
// the heat of vaporisation (a corresponding-states form), the liquid
// enthalpy as the ideal gas's less the heat of vaporisation, and the
// distribution of water between a liquid and free water by the liquid model
// of phase_props.h.
// Mixtures mix ideally: volumes and enthalpies are mole-fraction averages.
//
// Units as in databank.h: T in C, P in bar, volumes in m3/kmol, enthalpies
// in GJ/kmol.
#pragma once
#include "databank.h"

#include <vector>

namespace qvr {

// Heat of vaporisation (J/kmol) at T (K) and its slope by T; 0 at and above
// the critical temperature.
double HeatOfVaporisation(const Component& c, double tk, double* slope = nullptr);

// A pure liquid at T (C) and P (bar): molar volume and molar enthalpy with
// their slopes by T (per K) and by P (per bar).
struct LiquidProps {
    double v, dvdt, dvdp;
    double h, dhdt, dhdp;
};
LiquidProps PureLiquid(const Component& c, double t, double p);

// The free-water liquid: pure water of the databank, whatever the call's
// component list.
const Component& Water();
bool IsWater(const Component& c);

// KLW: the mole fraction of water in the free water, which is pure, over
// that in liquid 1 of composition x over comps when the two are in
// equilibrium, which is water's activity coefficient in liquid 1 (the
// liquid model's, with the raw sum of the other components of x): 1 when
// the liquid holds nothing but water, at any temperature and pressure. With
// a vapour over both it is K1W / K2W.
double LiquidWaterK(const std::vector<const Component*>& comps, const double* x, double t, double p);

}  // namespace qvr
