// What the exchanger's side and holdup-volume models share: the nine
// property sub-models that their valid-phases and true-components options
// select, the look-up of a switched sub-model, the electrolyte chemistry
// settings, and the default bounds and compositions of stream variables.
#pragma once
#include "boundary/helpers.h"
#include "duviza/structure.h"
#include "properties/chemistry.h"
#include "properties/common.h"
#include "properties/props_eflash.h"
#include "properties/props_flash2.h"
#include "properties/props_flash2w.h"
#include "properties/props_flash3.h"
#include "properties/props_liquid.h"
#include "properties/props_lwe.h"
#include "properties/props_solid.h"
#include "properties/props_vapor.h"
#include "runtime/model.h"
#include "types/globals.h"

#include <string>

// The nine phase-selected sub-models, in the order of their index sets:
// S(M, array name, element class), SUFFIX pasted to every array name.
// clang-format off
#define KV_PHASE_SUBMODELS(S, M, SUFFIX)                                                                           \
    S(M, PSOL##SUFFIX, QV_PROPS_SOLID) S(M, PVAP##SUFFIX, QV_PROPS_VAPOR) S(M, PLIQ##SUFFIX, QV_PROPS_LIQUID)       \
    S(M, PELIQ##SUFFIX, QV_PROPS_EFLASH) S(M, PLIQW##SUFFIX, QV_PROPS_LWE) S(M, PFLASH2##SUFFIX, QV_PROPS_FLASH2)   \
    S(M, PEFLASH2##SUFFIX, QV_PROPS_EFLASH) S(M, PFLASH2W##SUFFIX, QV_PROPS_FLASH2W)                               \
    S(M, PFLASH3##SUFFIX, QV_PROPS_FLASH3)
// clang-format on
// The addresses of the nine internal index sets, in slot order, as an
// initialiser: QV_Set* const sets[] = KV_PHASE_SETS(SUFFIX);
#define KV_PHASE_SET_ADDRESS(M, NAME, E) &QV_##NAME##_SET1,
#define KV_PHASE_SETS(SUFFIX) {KV_PHASE_SUBMODELS(KV_PHASE_SET_ADDRESS, , SUFFIX)}
#define KV_FRACTIONS (QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>)

namespace exchanger {

using Fractions = QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>;

// The slots of the nine sub-models, in the order of their index sets.
enum Slot { Solid, Vapour, Liquid, ELiquid, LiquidWater, Flash2, EFlash2, Flash2W, Flash3, kSlots };

// Whether the valid phases (and, where the choice between the plain and the
// electrolyte model depends on it, the true-components option) select the
// sub-model of a slot; true components are read only when the phases match.
bool PhaseSelected(const kv::Read& r, int slot, QV_STRINGPARAMETER& validPhases, QV_STRINGPARAMETER& trueComps);

// Whether an internal index set holds the element 1.
bool HoldsOne(const kv::Read& r, QV_Set& set);

// Whether a model's flows may reverse: the flowsheet supports reverse flow
// and the model is pressure driven. The exchanger, its sides and its holdup
// volumes each link the flowsheet's switch and hold their own PDRIVEN.
template <class M>
bool ReverseFlow(const kv::Read& r, M& m) {
    return r.value(*m.GLOBALRFLOW.GlobalLink()) && r.value(*m.PDRIVEN);
}

// Element 1 of a sub-model array when its index set holds 1, else null: an
// element that is switched off is neither looked up nor assigned through.
template <class E>
E* Element(const kv::Read& r, QV_ARRAY_I<E, E>& array, QV_Set& set) {
    return HoldsOne(r, set) ? array.Find(1) : nullptr;
}

// The text of the chemistry that a reference names: the name parameter of the
// structure it reaches, or its own text when it reaches none.
std::string ChemistryText(QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>& ref);

// f(name) for every name that a sub-model element's set (`theirs`: its
// components, its segments) and `mine` share, in the element's order.
template <class F>
void EachShared(const kv::Read& r, const SUValue& theirs, const SUValue& mine, F f) {
    const kv::NameSet held(r, mine);
    kv::EachName(r, theirs, [&](const char* c) {
        if (held.contains(c)) f(c);
    });
}

// An array of a sub-model element (`owner`) takes `from` over the names that
// the element's set and `mine` share (EachShared). An element made by this
// very call is sized only after it: its arrays take their values on the next
// call.
template <class Owner, class To, class From>
void AssignShared(kv::Assignments& a, int stmt, const Owner& owner, const SUValue& theirs, const SUValue& mine, To& to,
                  From& from) {
    if (!owner.Sized()) return;
    EachShared(a, theirs, mine, [&](const char* c) {
        if (auto* z = from.Find(c)) a.set(stmt, to.Find(c), z->v());
    });
}

// The bounds of a temperature from the model's global limits as they stand:
// the upper one at stmt, the lower one at stmt + 1.
template <class M>
void AssignTemperatureBounds(kv::Assignments& a, int stmt, M& m, QV_REALVARIABLE& t) {
    a.set(stmt, t.UPPER(), m.T_MAX.GlobalLink()->v());
    a.set(stmt + 1, t.LOWER(), m.T_MIN.GlobalLink()->v());
}

// Every element of a composition one over the number of components.
inline void AssignUniform(kv::Assignments& a, int stmt, const SUValue& comps, Fractions& z) {
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(stmt, z.Find(c), 1.0 / n); });
}

// The defaults of the stream connection variables, numbered from `first`:
// for the inlet, the reverse inlet, the outlet, the reverse outlet and the
// decant outlet in turn, the temperature's bounds, the composition one over
// the number of components and the availability 1 (the decant outlet has no
// reverse state).
inline constexpr int kConnectionDefaultStatements = 5 * 4;
template <class M>
void AssignConnectionDefaults(kv::Assignments& a, M& m, int first) {
    struct Connection {
        QV_REALVARIABLE& t;
        Fractions& z;
        QV_REALVARIABLE& av;
    };
    const Connection connections[] = {{m.IN_F_T, m.IN_F_Z, m.IN_F_AV},
                                      {m.IN_F_TREV, m.IN_F_ZREV, m.IN_F_AVREV},
                                      {m.OUT_P_T, m.OUT_P_Z, m.OUT_P_AV},
                                      {m.OUT_P_TREV, m.OUT_P_ZREV, m.OUT_P_AVREV},
                                      {m.OUT_WD_T, m.OUT_WD_Z, m.OUT_WD_AV}};
    int stmt = first;
    for (const Connection& c : connections) {
        AssignTemperatureBounds(a, stmt, m, c.t);
        AssignUniform(a, stmt + 2, m.ComponentSet().v(), c.z);
        a.set(stmt + 3, c.av, 1.0);
        stmt += 4;
    }
}

// The simulation approach and the choice of true components, numbered from
// `first`: SIMAPP from the component list's option, TRUECOMPS "No", CHEMID
// from each chemistry of GLOBALCHEM, the chemistry reference, SSIMAPP from
// each element of SIMAPP, then TRUECOMPS "Yes" (first + 5) when the approach
// is "Yes", a chemistry is named and the valid phases allow true components,
// else "No" (first + 6).
inline constexpr int kSimulationApproachStatements = 7;
template <class M>
void AssignSimulationApproach(kv::Assignments& a, M& m, int first) {
    a.set(first, *m.SIMAPP, kv::Option(m.ComponentList(), "TRUE-COMP").v());
    a.set(first + 1, m.TRUECOMPS, "No");
    kv::EachName(a, (*m.GLOBALCHEM).v(),
                 [&](const char* chem) { a.set(first + 2, *m.CHEMID, QV_Concat("Chemistry.", chem)); });
    // The name goes to the reference through the structure it reaches; a
    // reference that reaches none (its name designates a structure of
    // another type) takes the name directly.
    const std::string chemId((*m.CHEMID).v());
    if (QV_ModelType* s = m.CHEMISTRYNAME.Dereference())
        a.set(first + 3, *s, chemId.c_str());
    else
        a.set(first + 3, m.CHEMISTRYNAME, chemId.c_str());
    kv::EachName(a, (*m.SIMAPP).v(), [&](const char* simapp) { a.set(first + 4, *m.SSIMAPP, simapp); });
    const bool trueComps = props::Is(a, "Yes", *m.SSIMAPP) && (*m.GLOBALCHEM).v() != QV_StrSetValue("<none>\"") &&
                           (*m.GLOBALCHEM).v() != kv::EmptySet() &&
                           kv::StringInSet(m.VALIDPHASES.v(), QV_StrSetValue("Liquid-Only\"Vapor-Liquid\""));
    if (trueComps)
        a.set(first + 5, m.TRUECOMPS, "Yes");
    else
        a.set(first + 6, m.TRUECOMPS, "No");
}

// f(name) for every element of a name set, f(i) for every element of an
// integer set, f(first, second) over two name sets, the first outermost.
using kv::EachName;
template <class F>
void EachInt(const kv::Read& r, const SUValue& set, F f) {
    kv::EachInteger(r, set, f);
}
template <class F>
void EachPair(const kv::Read& r, const SUValue& first, const SUValue& second, F f) {
    EachName(r, first, [&](const char* c) { EachName(r, second, [&](const char* a) { f(c, a); }); });
}

}  // namespace exchanger
