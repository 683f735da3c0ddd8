// Pieces the flash sub-models share: their first links and members, the
// test of the flash basis, the equations they write alike, and the polymer
// arguments of their calls.
#pragma once
#include "properties/common.h"
#include "runtime/equations.h"

// The links the two-phase flash models start with, in this order.
#define FLASH_GLOBALS(g, x) g(x, GLOBALFLASHBASIS) g(x, GLOBALFLASHSMOOTHTOL) g(x, GLOBALPROPDAMPING) g(x, GLOBALPROPMODE)

// clang-format off
// The state of a flash with a vapour and two liquids, from T and P to the
// first liquid's component efficiencies, in this order.
#define FLASH_TWO_LIQUID_STATE_MEMBERS(M)                                                          \
    M(QV_TEMPERATURE, T, nullptr, 0, ())                                                          \
    M(QV_PRESSURE, P, nullptr, 0, ())                                                             \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X1, nullptr, 0, (ComponentSet()))           \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X2, nullptr, 0, (ComponentSet()))           \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, nullptr, 0, (ComponentSet()))            \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Z, nullptr, 0, (ComponentSet()))            \
    M(QV_LIQFRACTION, LF1, nullptr, 0, ())                                                        \
    M(QV_LIQFRACTION, LF2, nullptr, 0, ())                                                        \
    M(QV_VAPFRACTION, VF, nullptr, 0, ())                                                         \
    M(QV_VAPFRACTION_WIDE, VFR, nullptr, 0, ())                                                   \
    M(QV_ENTH_MOL, H, nullptr, 0, ())                                                             \
    M(QV_ENTH_MOL_LIQ, HL1, nullptr, 0, ())                                                       \
    M(QV_ENTH_MOL_LIQ, HL2, nullptr, 0, ())                                                       \
    M(QV_ENTH_MOL_VAP, HV, nullptr, 0, ())                                                        \
    M(QV_DENS_MOL_LIQ, RHOL1, nullptr, 0, ())                                                     \
    M(QV_DENS_MOL_LIQ, RHOL2, nullptr, 0, ())                                                     \
    M(QV_DENS_MOL_VAP, RHOV, nullptr, 0, ())                                                      \
    M(QV_MOLWEIGHT, MWL1, nullptr, 0, ())                                                         \
    M(QV_MOLWEIGHT, MWL2, nullptr, 0, ())                                                         \
    M(QV_MOLWEIGHT, MWV, nullptr, 0, ())                                                          \
    M((QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>), EFF1, "Liquid 1 component efficiency", 0, (ComponentSet()))

// The phase factors, ZFACTOR, the fit's DSID and the polymer attributes that
// close the member list of a flash with a vapour and two liquids.
#define FLASH_TWO_LIQUID_FACTOR_MEMBERS(M)                                                         \
    M(QV_PHASEFACTOR, VFACTOR, nullptr, 0, ())                                                    \
    M(QV_PHASEFACTOR, L1FACTOR, nullptr, 0, ())                                                   \
    M(QV_PHASEFACTOR, L2FACTOR, nullptr, 0, ())                                                   \
    M(QV_NOTYPE, ZFACTOR, nullptr, 0, ())                                                         \
    M(QV_NOTYPE, DSID, nullptr, 0, ())                                                            \
    PROPS_POLYMER_MEMBERS(M)
// clang-format on

namespace flash {

// The flash basis solves the split by the model's own equations ("Equation",
// "SmoothEquation"); every other value hands it to a flash routine.
inline bool IsEquationBasis(const kv::Read& r, QV_STRINGPARAMETER& basis) {
    return props::Is(r, "Equation", basis) || props::Is(r, "SmoothEquation", basis);
}

// The smoothed complementarity of a phase fraction and its phase factor:
// factor = ((factor - fraction) + sqrt((factor - fraction)^2 + tol)) / 2,
// which tends to max(factor - fraction, 0) as tol goes to 0. It holds where
// 4 factor fraction = tol.
inline kv::Rel SmoothedFactor(QV_VarParam& factor, QV_VarParam& fraction, QV_VarParam& tol) {
    using kv::ref;
    const kv::X gap = ref(factor) - ref(fraction);
    return ref(factor) == kv::X(0.5) * (gap + kv::sqrt(kv::sqr(gap) + ref(tol)));
}

// A liquid's molar density from its mass density and molecular weight, both
// sides scaled by 0.05.
inline kv::Rel MolarDensity(QV_VarParam& massDensity, QV_VarParam& molWeight, QV_VarParam& molarDensity) {
    using kv::ref;
    return (kv::X(0.05) * ref(massDensity)) / ref(molWeight) == kv::X(0.05) * ref(molarDensity);
}

// The Murphree relation of one component: y = yin + eff (K x - yin).
inline kv::Rel Murphree(QV_VarParam* y, QV_VarParam* yin, QV_VarParam* eff, QV_VarParam* k, QV_VarParam* x) {
    using kv::ref;
    return ref(y) == ref(yin) + ref(eff) * ((ref(k) * ref(x)) - ref(yin));
}

using props::PolymerArgs;

}  // namespace flash
