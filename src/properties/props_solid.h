// The solid property sub-model: enthalpy, density and molecular weight of a
// solid phase from its temperature, pressure and composition.
#pragma once
#include "properties/common.h"
#include "runtime/model.h"
#include "types/globals.h"

// clang-format off
#define PROPS_SOLID_MEMBERS(M)                                                                     \
    PROPS_COMMON_MEMBERS(M)                                                                        \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X, nullptr, 0, (ComponentSet()))            \
    M(QV_ENTH_MOL_SOL, H, nullptr, 0, ())                                                         \
    M(QV_DENS_MOL_SOL, RHO, nullptr, 0, ())                                                       \
    M(QV_MOLWEIGHT, MW, nullptr, 0, ())
// clang-format on

class QV_PROPS_SOLID : public kv::Model<QV_PROPS_SOLID, QV_GENERICMODEL> {
    KV_MEMBERS(PROPS_SOLID_MEMBERS)
    KV_GLOBALS(PROPS_COMMON_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_SOLID\tV12";
    KV_CONSTRUCTOR(QV_PROPS_SOLID)
    QV_PROPS_SOLID* AsBase() { return this; }

    void AssignBody(kv::Assignments& a);
    void Equations(kv::Eqs& q);
};
