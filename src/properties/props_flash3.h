// The three-phase flash sub-model: a mixture that may split into a vapour and
// two liquids (liquid 1, liquid 2), with its phase fractions, compositions and
// phase properties, solved by equations or by a flash procedure.
#pragma once
#include "properties/flash_common.h"
#include "runtime/model.h"
#include "types/globals.h"

// The flowsheet-wide links, whose defaults are statements 1 to 9.
#define PROPS_FLASH3_GLOBALS(g, x) \
    g(x, GLOBALFLASHBASIS) g(x, GLOBALFLASHSMOOTHTOL) g(x, GLOBALLLSTABILITYCHECK) g(x, GLOBALPROPDAMPING) \
    g(x, GLOBALPROPMODE) PROPS_LIMIT_GLOBALS(g, x)

// The members in declaration order. The key-component index set is declared
// to the platform before the array indexed over it, so the list comes in
// pieces that PROPS_FLASH3_DECLARED puts in that order.
// clang-format off
#define PROPS_FLASH3_OPTIONS(M)                                                                    \
    KV_GLOBAL_MEMBERS(PROPS_FLASH3_GLOBALS, M)                                                    \
    M(QV_PROPERTYMODE, PROPMODE, "Property calculation method", 0, ())                            \
    M(QV_EFFICTYPE, EFFTYPE, "Efficiency type", 0, ())                                            \
    M(QV_FLASHMODE, FLASHBASIS, "Basis for solving flash", 0, ())                                 \
    M(QV_STRINGPARAMETER, RIGOR, nullptr, 0, ())                                                  \
    M(QV_ONOFF, PROPDAMPING, "Local property damping flag", 0, ())                                \
    M(QV_FLASHSMOOTHTOL, FLASHSMOOTHTOL, "Tolerance for SmoothEquation Flash", 0, ())             \
    M(QV_ONOFF, LLSTABILITYCHECK, "Check for liquid-liquid stability", 0, ())                     \
    M(QV_STRINGSET, KEYCOMPS, "Key components", 0, ())
#define PROPS_FLASH3_KEYCOMPSA(M)                                                                  \
    M((QV_ARRAY_S<QV_STRINGPARAMETER, QV_STRINGPARAMETER>), KEYCOMPSA, nullptr, 0, (::kv::IndexSet{QV_KEYCOMPSA_SET1}))
#define PROPS_FLASH3_KEYSET(M)                                                                     \
    M(QV_STRINGSET, QV_KEYCOMPSA_SET1, nullptr, 0, ())
#define PROPS_FLASH3_STATE(M)                                                                      \
    M(QV_LIQIDMETHODPARAM, LIQIDMETHOD, "Liquid phase identification method", 0, ())              \
    M(QV_STRINGPARAMETER, VALIDPHASES, nullptr, 0, ())                                            \
    FLASH_TWO_LIQUID_STATE_MEMBERS(M)                                                              \
    M((QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>), EFF2, "Liquid 2 component efficiency", 0, (ComponentSet())) \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), YIN, nullptr, 0, (ComponentSet()))          \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), RESID, nullptr, 0, (ComponentSet()))                    \
    M((QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>), K1, nullptr, 0, (ComponentSet()))                     \
    M((QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>), K2, nullptr, 0, (ComponentSet()))                     \
    M(QV_DENS_MASS_LIQ, RHOML1, nullptr, 0, ())                                                   \
    M(QV_DENS_MASS_LIQ, RHOML2, nullptr, 0, ())                                                   \
    M(QV_NOTYPE, LOCK1, nullptr, 0, ())                                                           \
    M(QV_NOTYPE, LOCK2, nullptr, 0, ())                                                           \
    FLASH_TWO_LIQUID_FACTOR_MEMBERS(M)

#define PROPS_FLASH3_MEMBERS(M)                                                                    \
    PROPS_FLASH3_OPTIONS(M) PROPS_FLASH3_KEYCOMPSA(M) PROPS_FLASH3_KEYSET(M) PROPS_FLASH3_STATE(M)
#define PROPS_FLASH3_DECLARED(M)                                                                   \
    PROPS_FLASH3_OPTIONS(M) PROPS_FLASH3_KEYSET(M) PROPS_FLASH3_KEYCOMPSA(M) PROPS_FLASH3_STATE(M)
// clang-format on

class QV_PROPS_FLASH3 : public kv::Model<QV_PROPS_FLASH3, QV_GENERICMODEL> {
    KV_MEMBERS_DECLARED(PROPS_FLASH3_MEMBERS, PROPS_FLASH3_DECLARED)
    KV_GLOBALS(PROPS_FLASH3_GLOBALS)
    static constexpr const char* kDescription = "Model PROPS_FLASH3\tV12";
    KV_CONSTRUCTOR(QV_PROPS_FLASH3)
    QV_PROPS_FLASH3* AsBase() { return this; }

    void AssignIndexSets(kv::Assignments& a);
    void AssignBody(kv::Assignments& a);
    void Equations(kv::Eqs& q);

    // The key components with the name "0" before them: the index set of
    // KEYCOMPSA.
    QV_StrSetValue KeySet(const kv::Read& r);
};
