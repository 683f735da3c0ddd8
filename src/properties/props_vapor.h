// The vapour property sub-model: enthalpy, density and molecular weight of a
// vapour phase from its temperature, pressure and composition.
#pragma once
#include "properties/common.h"
#include "runtime/model.h"
#include "types/globals.h"

// clang-format off
#define PROPS_VAPOR_MEMBERS(M)                                                                     \
    PROPS_COMMON_MEMBERS(M)                                                                        \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, nullptr, 0, (ComponentSet()))            \
    M(QV_ENTH_MOL_VAP, H, nullptr, 0, ())                                                         \
    M(QV_DENS_MOL_VAP, RHO, nullptr, 0, ())                                                       \
    M(QV_MOLWEIGHT, MW, nullptr, 0, ())                                                           \
    M(QV_NOTYPE, DSID, nullptr, 0, ())                                                            \
    PROPS_POLYMER_MEMBERS(M)
// clang-format on

class QV_PROPS_VAPOR : public kv::Model<QV_PROPS_VAPOR, QV_GENERICMODEL> {
    // Equations reads DSID and the polymer members listed after Y, H, RHO and MW.
    KV_MEMBERS(PROPS_VAPOR_MEMBERS)
    KV_GLOBALS(PROPS_COMMON_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_VAPOR\tV12";
    KV_CONSTRUCTOR(QV_PROPS_VAPOR)
    QV_PROPS_VAPOR* AsBase() { return this; }

    // Delegates the whole body to the shared single-phase helper with Y as the composition.
    void AssignBody(kv::Assignments& a);
    // The branch taken depends on PROPMODE and POLYMERPROP, read the same way by both passes.
    void Equations(kv::Eqs& q);
};
