// The liquid property sub-model: enthalpy, molar and mass density and
// molecular weight of one liquid phase from its temperature, pressure and
// composition.
#pragma once
#include "properties/common.h"
#include "runtime/model.h"
#include "types/globals.h"

// clang-format off
#define PROPS_LIQUID_MEMBERS(M)                                                                    \
    PROPS_COMMON_MEMBERS(M)                                                                        \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X, nullptr, 0, (ComponentSet()))            \
    M(QV_ENTH_MOL_LIQ, H, nullptr, 0, ())                                                         \
    M(QV_DENS_MOL_LIQ, RHO, nullptr, 0, ())                                                       \
    M(QV_MOLWEIGHT, MW, nullptr, 0, ())                                                           \
    M(QV_DENS_MASS_LIQ, RHOM, nullptr, 0, ())                                                     \
    M(QV_NOTYPE, DSID, nullptr, 0, ())                                                            \
    PROPS_POLYMER_MEMBERS(M)
// clang-format on

class QV_PROPS_LIQUID : public kv::Model<QV_PROPS_LIQUID, QV_GENERICMODEL> {
    // PROPS_LIQUID_MEMBERS serves as both member order and declaration order, because X is indexed
    // over ComponentSet and no index set is declared inside this model.
    KV_MEMBERS(PROPS_LIQUID_MEMBERS)
    KV_GLOBALS(PROPS_COMMON_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_LIQUID\tV12";
    KV_CONSTRUCTOR(QV_PROPS_LIQUID)
    QV_PROPS_LIQUID* AsBase() { return this; }

    // Only X is passed to the shared single-phase assignment, so the other members keep whatever
    // that routine gives them.
    void AssignBody(kv::Assignments& a);
    // In rigorous mode, POLYMERPROP chooses between the plain and polymer procedures for H and
    // RHO. In local mode, Loc_Params computes DSID from T, P and X, and DSID feeds the other local
    // procedures.
    void Equations(kv::Eqs& q);
};
