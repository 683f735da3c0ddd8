// Small pieces the property models share.
#pragma once
#include "boundary/helpers.h"
#include "runtime/assign.h"
#include "runtime/equations.h"
#include "types/globals.h"

// The four flowsheet-wide limits of pressure and temperature.
#define PROPS_LIMIT_GLOBALS(g, x) g(x, P_MAX) g(x, P_MIN) g(x, T_MAX) g(x, T_MIN)
// The links the single-phase models start with: the global property mode
// and the limits (their defaults are statements 1 to 5).
#define PROPS_COMMON_GLOBALS(g, x) g(x, GLOBALPROPMODE) PROPS_LIMIT_GLOBALS(g, x)

// The members every single-phase property model starts with, in this order:
// the global property mode and limits, the model's property mode, T and P.
// clang-format off
#define PROPS_COMMON_MEMBERS(M)                                                                    \
    KV_GLOBAL_MEMBERS(PROPS_COMMON_GLOBALS, M)                                                    \
    M(QV_PROPERTYMODE, PROPMODE, "Property calculation method", 0, ())                            \
    M(QV_TEMPERATURE, T, nullptr, 0, ())                                                          \
    M(QV_PRESSURE, P, nullptr, 0, ())
// clang-format on

// The polymer attributes that close the vapour and liquid models' member
// lists: the option, the segment set, and the moments and segment flows the
// polymer procedures take after the mole fractions.
// clang-format off
#define PROPS_POLYMER_MEMBERS(M)                                                                   \
    M(QV_YESNO, POLYMERPROP, nullptr, 0, ())                                                      \
    M(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                                                     \
    M(QV_ZMOM_MASS, ZMOMC, nullptr, 0, ())                                                        \
    M((QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>), SFLOWC, nullptr, 0, (SEGMENTS))                     \
    M(QV_SMOM_MASS, SMOMC, nullptr, 0, ())
// clang-format on

namespace props {

// An option test: the option's current text, read through the operation's
// reader, equals the literal, ignoring case.
inline bool Is(const kv::Read& r, const char* literal, QV_STRINGPARAMETER& option) {
    return SUValue::CompareCI(literal, r.text(option)) == 0;
}

// Runs f(name, n) for every element of a component set, n being the set's
// size, taken afresh for each element; an empty set runs nothing, so no
// division by its size happens.
template <class F>
void EachComponent(const kv::Read& r, const SUValue& comps, F f) {
    QV_StringSetIter it(comps);
    while (it.Next()) f(r.name(it), comps.SetSize());
}

// Fixes every element of a component array at a value: the specification
// of each (statement `spec`), then the value of each (statement spec + 1).
template <class Array>
void FixEach(kv::Assignments& a, const SUValue& comps, int spec, Array& array, double value) {
    EachComponent(a, comps, [&](const char* c, int) {
        auto* e = array.Find(c);
        a.set(spec, e ? &e->SPEC() : nullptr, kv::kSpecFixed);
    });
    EachComponent(a, comps, [&](const char* c, int) { a.set(spec + 1, array.Find(c), value); });
}

// The bounds of T and P from the four limits as they stand, numbered from
// `first`.
template <class M>
void AssignBounds(kv::Assignments& a, M& m, int first) {
    a.set(first, m.T.LOWER(), m.T_MIN.GlobalLink()->v());
    a.set(first + 1, m.T.UPPER(), m.T_MAX.GlobalLink()->v());
    a.set(first + 2, m.P.LOWER(), m.P_MIN.GlobalLink()->v());
    a.set(first + 3, m.P.UPPER(), m.P_MAX.GlobalLink()->v());
}

// The statements a single-phase model's body starts with, the first after
// its globals' defaults: the property mode copied from the global one and
// the bounds of T and P.
template <class M>
void AssignModeAndBounds(kv::Assignments& a, M& m, int first = M::kGlobalStatements + 1) {
    a.set(first, m.PROPMODE, m.GLOBALPROPMODE.GlobalLink()->v());
    AssignBounds(a, m, first + 1);
}

// The body a single-phase model (vapour or liquid) assigns after the
// globals: mode and bounds, each mole fraction one over the number of
// components, the polymer option off, the segments from the component list,
// and the rigorous mode forced when the polymer option is on.
template <class M, class Fractions>
void AssignSinglePhase(kv::Assignments& a, M& m, Fractions& fractions) {
    const kv::Block body = kv::Block::After(M::kGlobalStatements, 9);
    AssignModeAndBounds(a, m, body.first);
    EachComponent(a, m.ComponentSet().v(), [&](const char* c, int n) { a.set(body[5], fractions.Find(c), 1.0 / n); });
    a.set(body[6], m.POLYMERPROP, "No");
    a.set(body[7], *m.SEGMENTS, kv::Option(m.ComponentList(), "SEGMENTS").v());
    if (Is(a, "Yes", m.POLYMERPROP)) a.set(body[8], m.PROPMODE, "Rigorous");
}

// The polymer attributes that the polymer procedures take: zeroth moment,
// segment flows over the segments, second moment.
template <class M>
void PolymerArgs(kv::ProcArgs& a, M& m) {
    a.var(m.ZMOMC);
    a.vector(*m.SEGMENTS, [&](const char* s) { return m.SFLOWC.Find(s); });
    a.var(m.SMOMC);
}

}  // namespace props
