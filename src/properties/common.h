// Small pieces the property models share.
#pragma once
#include "runtime/assign.h"

// The members every property model starts with, in this order: the global
// property mode and limits, the model's property mode, T and P.
// clang-format off
#define PROPS_COMMON_MEMBERS(M)                                                                    \
    M(QV_Global<QV_PROPERTYMODE>, GLOBALPROPMODE, "Global property mode", 0, ())                  \
    M(QV_Global<QV_REALPARAMETER>, P_MAX, "Pressure upper limit (bar)", 0, ())                    \
    M(QV_Global<QV_REALPARAMETER>, P_MIN, "Pressure lower limit (bar)", 0, ())                    \
    M(QV_Global<QV_REALPARAMETER>, T_MAX, "Temperature upper limit (C)", 0, ())                   \
    M(QV_Global<QV_REALPARAMETER>, T_MIN, "Temperature lower limit (C)", 0, ())                   \
    M(QV_PROPERTYMODE, PROPMODE, "Property calculation method", 0, ())                            \
    M(QV_TEMPERATURE, T, nullptr, 0, ())                                                          \
    M(QV_PRESSURE, P, nullptr, 0, ())
// clang-format on

namespace props {

// An option test: the option's current text equals the literal, ignoring case.
inline bool Is(const char* literal, const QV_STRINGPARAMETER& option) {
    return SUValue::CompareCI(literal, option.v()) == 0;
}

// Runs f(name, n) for every element of a component set, n being the set's
// size, taken afresh for each element; an empty set runs nothing, so no
// division by its size happens.
template <class F>
void EachComponent(const SUValue& comps, F f) {
    for (int i = 0; i < comps.SetSize(); ++i) f(comps.StringAt(i), comps.SetSize());
}

// The statements every property model starts with, numbered from `first`:
// the global limits and property mode (run once, before the block) ...
template <class M>
void AssignGlobalLimits(kv::Assignments& a, M& m, int first = 1) {
    a.set(first, *m.GLOBALPROPMODE.GlobalLink(), "Rigorous");
    a.set(first + 1, *m.P_MAX.GlobalLink(), 500.0);
    a.set(first + 2, *m.P_MIN.GlobalLink(), 1e-5);
    a.set(first + 3, *m.T_MAX.GlobalLink(), 9726.85);
    a.set(first + 4, *m.T_MIN.GlobalLink(), -253.15);
}

// ... then the property mode copied from the global one and the bounds of T
// and P from the four limits as they stand.
template <class M>
void AssignModeAndBounds(kv::Assignments& a, M& m, int first = 6) {
    a.set(first, m.PROPMODE, m.GLOBALPROPMODE.GlobalLink()->v());
    a.set(first + 1, m.T.LOWER(), m.T_MIN.GlobalLink()->v());
    a.set(first + 2, m.T.UPPER(), m.T_MAX.GlobalLink()->v());
    a.set(first + 3, m.P.LOWER(), m.P_MIN.GlobalLink()->v());
    a.set(first + 4, m.P.UPPER(), m.P_MAX.GlobalLink()->v());
}

}  // namespace props
