// The liquid and free-water property sub-model: a liquid that may split into
// a main liquid (liquid 1) and a free-water liquid (liquid 2) holding only
// the water component, with the properties of both liquids, their fractions
// and the distribution of water between them.
#pragma once
#include "properties/common.h"
#include "runtime/model.h"
#include "types/globals.h"

// The flowsheet-wide links, whose defaults are statements 1 to 9.
#define PROPS_LWE_GLOBALS(g, x) \
    g(x, GLOBALFLASHBASIS) g(x, GLOBALFLASHSMOOTHTOL) g(x, GLOBALPROPMODE) g(x, MWW) PROPS_LIMIT_GLOBALS(g, x) \
    g(x, WATERID)

// clang-format off
#define PROPS_LWE_MEMBERS(M)                                                                       \
    KV_GLOBAL_MEMBERS(PROPS_LWE_GLOBALS, M)                                                       \
    M(QV_PROPERTYMODE, PROPMODE, "Physical property calculation method", 0, ())                   \
    M(QV_FLASHMODE, FLASHBASIS, "Basis for solving flash", 0, ())                                 \
    M(QV_FLASHSMOOTHTOL, FLASHSMOOTHTOL, "Tolerance for SmoothEquation Flash", 0, ())             \
    M(QV_TEMPERATURE, T, nullptr, 0, ())                                                          \
    M(QV_PRESSURE, P, nullptr, 0, ())                                                             \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X1, nullptr, 0, (ComponentSet()))           \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X2, nullptr, 0, (ComponentSet()))           \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Z, nullptr, 0, (ComponentSet()))            \
    M(QV_FRACTION, LF1, nullptr, 0, ())                                                           \
    M(QV_FRACTION, LF2, nullptr, 0, ())                                                           \
    M(QV_ENTH_MOL, H, nullptr, 0, ())                                                             \
    M(QV_ENTH_MOL_LIQ, HL1, nullptr, 0, ())                                                       \
    M(QV_ENTH_MOL_LIQ, HL2, nullptr, 0, ())                                                       \
    M(QV_DENS_MOL_LIQ, RHOL1, nullptr, 0, ())                                                     \
    M(QV_DENS_MOL_LIQ, RHOL2, nullptr, 0, ())                                                     \
    M(QV_MOLWEIGHT, MWL1, nullptr, 0, ())                                                         \
    M(QV_MOLWEIGHT, MWL2, nullptr, 0, ())                                                         \
    M(QV_POS_SMALL, EFF, "Water equilibrium efficiency", 0, ())                                   \
    M(QV_K_VALUE, KLW, nullptr, 0, ())                                                            \
    M(QV_DENS_MASS_LIQ, RHOML1, nullptr, 0, ())                                                   \
    M(QV_DENS_MASS_LIQ, RHOML2, nullptr, 0, ())                                                   \
    M(QV_PHASEFACTOR, L1FACTOR, nullptr, 0, ())                                                   \
    M(QV_PHASEFACTOR, L2FACTOR, nullptr, 0, ())                                                   \
    M(QV_NOTYPE, ZFACTOR, nullptr, 0, ())                                                         \
    M(QV_NOTYPE, DSID, nullptr, 0, ())                                                            \
    PROPS_POLYMER_MEMBERS(M)
// clang-format on

class QV_PROPS_LWE : public kv::Model<QV_PROPS_LWE, QV_GENERICMODEL> {
    // The member list is the macro above, with the global links first, from KV_GLOBAL_MEMBERS.
    // Statement blocks follow the globals' defaults, so adding a link to PROPS_LWE_GLOBALS moves
    // every later statement number.
    KV_MEMBERS(PROPS_LWE_MEMBERS)
    KV_GLOBALS(PROPS_LWE_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_LWE\tV12";
    // kv::create constructs models as T(true, nullptr) and takes one reference for the caller.
    KV_CONSTRUCTOR(QV_PROPS_LWE)
    QV_PROPS_LWE* AsBase() { return this; }

    // Runs inside one Assignments context. Every set carries its statement number, and a target
    // not found through Find is skipped and counted.
    void AssignBody(kv::Assignments& a);
    // Run once by each equation pass. Any test in it must read through q so both passes register
    // the same calls in the same order.
    void Equations(kv::Eqs& q);
};
