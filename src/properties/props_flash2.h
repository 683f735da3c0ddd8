// The vapour-liquid flash sub-model: splits a feed of composition Z into a
// vapour and one liquid, either by equations of its own (with phase
// properties and an equilibrium from property procedures) or by one flash
// routine at given temperature and pressure, pressure and enthalpy, pressure
// and vapour fraction, or temperature and vapour fraction.
#pragma once
#include "properties/flash_common.h"
#include "runtime/model.h"
#include "types/globals.h"

// The flowsheet-wide links, whose defaults are statements 1 to 8.
#define PROPS_FLASH2_GLOBALS(g, x) FLASH_GLOBALS(g, x) PROPS_LIMIT_GLOBALS(g, x)

// clang-format off
#define PROPS_FLASH2_MEMBERS(M)                                                                    \
    KV_GLOBAL_MEMBERS(PROPS_FLASH2_GLOBALS, M)                                                    \
    M(QV_PROPERTYMODE, PROPMODE, "Property calculation method", 0, ())                            \
    M(QV_EFFICTYPE, EFFTYPE, "Efficiency type", 0, ())                                            \
    M(QV_FLASHMODE, FLASHBASIS, "Basis for solving flash", 0, ())                                 \
    M(QV_ONOFF, PROPDAMPING, "Local property damping flag", 0, ())                                \
    M(QV_FLASHSMOOTHTOL, FLASHSMOOTHTOL, "Tolerance for SmoothEquation Flash", 0, ())             \
    M(QV_TEMPERATURE, T, nullptr, 0, ())                                                          \
    M(QV_PRESSURE, P, nullptr, 0, ())                                                             \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X, nullptr, 0, (ComponentSet()))            \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, nullptr, 0, (ComponentSet()))            \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Z, nullptr, 0, (ComponentSet()))            \
    M(QV_LIQFRACTION, LF, nullptr, 0, ())                                                         \
    M(QV_VAPFRACTION, VF, nullptr, 0, ())                                                         \
    M(QV_VAPFRACTION_WIDE, VFR, nullptr, 0, ())                                                   \
    M(QV_ENTH_MOL, H, nullptr, 0, ())                                                             \
    M(QV_ENTH_MOL_LIQ, HL, nullptr, 0, ())                                                        \
    M(QV_ENTH_MOL_VAP, HV, nullptr, 0, ())                                                        \
    M(QV_DENS_MOL_LIQ, RHOL, nullptr, 0, ())                                                      \
    M(QV_DENS_MOL_VAP, RHOV, nullptr, 0, ())                                                      \
    M(QV_MOLWEIGHT, MWL, nullptr, 0, ())                                                          \
    M(QV_MOLWEIGHT, MWV, nullptr, 0, ())                                                          \
    M((QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>), EFF, "Component VLE efficiency", 0, (ComponentSet())) \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), YIN, nullptr, 0, (ComponentSet()))          \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), RESID, nullptr, 0, (ComponentSet()))                    \
    M((QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>), K, nullptr, 0, (ComponentSet()))                      \
    M(QV_DENS_MASS_LIQ, RHOML, nullptr, 0, ())                                                    \
    M(QV_PHASEFACTOR, VFACTOR, nullptr, 0, ())                                                    \
    M(QV_PHASEFACTOR, LFACTOR, nullptr, 0, ())                                                    \
    M(QV_NOTYPE, ZFACTOR, nullptr, 0, ())                                                         \
    M(QV_NOTYPE, DSID, nullptr, 0, ())                                                            \
    PROPS_POLYMER_MEMBERS(M)                                                                       \
    M(QV_STRINGPARAMETER, VALIDPHASES, nullptr, 0, ())
// clang-format on

class QV_PROPS_FLASH2 : public kv::Model<QV_PROPS_FLASH2, QV_GENERICMODEL> {
    KV_MEMBERS(PROPS_FLASH2_MEMBERS)
    KV_GLOBALS(PROPS_FLASH2_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_FLASH2\tV12";
    KV_CONSTRUCTOR(QV_PROPS_FLASH2)
    QV_PROPS_FLASH2* AsBase() { return this; }

    void AssignBody(kv::Assignments& a);
    void Equations(kv::Eqs& q);

private:
    // The split by the model's own equations, then the phase properties
    // under the rigorous or the local property mode.
    void EquationBasis(kv::Eqs& q);
    void RigorousProperties(kv::Eqs& q);
    void LocalProperties(kv::Eqs& q);
    // The split by a flash routine, with the properties it does not return.
    void ProcedureBasis(kv::Eqs& q);
};
