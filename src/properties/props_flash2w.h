// The vapour-liquid-free-water flash sub-model: splits a feed of composition
// Z at T and P into a vapour (Y, VF), an organic liquid (X1, LF1) and free
// water (X2, LF2), with the phase properties of all three.
#pragma once
#include "properties/flash_common.h"
#include "runtime/model.h"
#include "types/globals.h"

// The flowsheet-wide links, whose defaults are statements 1 to 10.
#define PROPS_FLASH2W_GLOBALS(g, x) FLASH_GLOBALS(g, x) g(x, MWW) PROPS_LIMIT_GLOBALS(g, x) g(x, WATERID)

// clang-format off
#define PROPS_FLASH2W_MEMBERS(M)                                                                   \
    KV_GLOBAL_MEMBERS(PROPS_FLASH2W_GLOBALS, M)                                                   \
    M(QV_PROPERTYMODE, PROPMODE, "Property calculation method", 0, ())                            \
    M(QV_EFFICTYPE, EFFTYPE, "Efficiency type", 0, ())                                            \
    M(QV_FLASHMODE, FLASHBASIS, "Basis for solving flash", 0, ())                                 \
    M(QV_STRINGPARAMETER, RIGOR, nullptr, 0, ())                                                  \
    M(QV_ONOFF, PROPDAMPING, "Local property damping flag", 0, ())                                \
    M(QV_FLASHSMOOTHTOL, FLASHSMOOTHTOL, "Tolerance for SmoothEquation Flash", 0, ())             \
    FLASH_TWO_LIQUID_STATE_MEMBERS(M)                                                              \
    M(QV_POS_SMALL, EFF2, "Liquid 2 component efficiency", 0, ())                                 \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), YIN, nullptr, 0, (ComponentSet()))          \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), RESID, nullptr, 0, (ComponentSet()))                    \
    M((QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>), K1, nullptr, 0, (ComponentSet()))                     \
    M(QV_K_VALUE, K1W, nullptr, 0, ())                                                            \
    M(QV_K_VALUE, K2W, nullptr, 0, ())                                                            \
    M(QV_DENS_MASS_LIQ, RHOML1, nullptr, 0, ())                                                   \
    M(QV_DENS_MASS_LIQ, RHOML2, nullptr, 0, ())                                                   \
    FLASH_TWO_LIQUID_FACTOR_MEMBERS(M)
// clang-format on

class QV_PROPS_FLASH2W : public kv::Model<QV_PROPS_FLASH2W, QV_GENERICMODEL> {
    KV_MEMBERS(PROPS_FLASH2W_MEMBERS)
    KV_GLOBALS(PROPS_FLASH2W_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_FLASH2W\tV12";
    KV_CONSTRUCTOR(QV_PROPS_FLASH2W)
    QV_PROPS_FLASH2W* AsBase() { return this; }

    void AssignBody(kv::Assignments& a);
    void Equations(kv::Eqs& q);

private:
    // The equation bases' property statements: rigorous or local procedures.
    void RigorousProperties(kv::Eqs& q);
    void LocalProperties(kv::Eqs& q);
    // The procedure bases: one three-phase flash routine, then the
    // properties it leaves open.
    void ProcedureFlash(kv::Eqs& q);
    // The phase-factor calls that tie each phase fraction to its factor
    // through ZFACTOR, and ZFACTOR held at 1; the statement identifiers of
    // the three calls.
    void PhaseFactors(kv::Eqs& q, int liquid1Id, int liquid2Id, int vapourId);
    // H as the sum of the phase enthalpies weighted by the phase fractions.
    kv::Rel EnthalpyBalance();
    // The water component as the component list spells it: one element when
    // the flowsheet's water name names a component of the list, else none.
    QV_StrSetValue WaterSet(const kv::Read& r);
    // The equilibrium of water between the vapour and free water, one
    // equation for the water component: y = E2 K2W x2 with vaporisation
    // efficiencies, the Murphree relation y = yin + E2 (K2W x2 - yin) else.
    void WaterEquilibrium(kv::Eqs& q, const kv::Name& name, bool murphree);
};
