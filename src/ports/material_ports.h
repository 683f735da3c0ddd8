// The material-stream ports: one chain of refinements on the platform's port
// base. Each level adds members, sizes its own arrays and assigns its own
// defaults and bounds after its parent's; none has equations (the models
// that own ports write the equations in which port variables occur).
//
//   MAINPORT            stream state: flow, mole fractions, T, P, H
//   MOLEFRACTIONPORT    + molar volume
//   MATERIALPORT        + temperature limits (flowsheet-wide) and AV
//   MATERIALPORTR       + SLIP
//   MATERIALPORTREV     + reverse-flow state (on MATERIALPORT: no SLIP)
//   MATERIALPORTRP      + polymer attribute sets and arrays (on MATERIALPORTR)
//   MATERIALPORTRPREV   + reverse-flow state again (on MATERIALPORTRP)
#pragma once
#include "boundary/helpers.h"
#include "runtime/model.h"
#include "types/globals.h"

namespace kv {

// Attribute targets of an element that may be missing (null then).
inline QV_VarParamProp* lowerOf(QV_REALVARIABLE* v) { return v ? &v->LOWER() : nullptr; }
inline QV_VarParamProp* upperOf(QV_REALVARIABLE* v) { return v ? &v->UPPER() : nullptr; }

// Element i of an array over the port's component list, for each component
// of the list in set order, gets 1/n (n counted anew for each element, so an
// empty list divides nothing).
template <class Array>
void assignEvenFractions(Assignments& a, int stmt, Array& arr, QV_Set& components) {
    const QV_SetValue& comps = components.v();
    kv::EachName(a, comps, [&](const char* c) { a.set(stmt, arr.Find(c), 1.0 / SetElementCount(comps)); });
}

}  // namespace kv

using QV_MoleFractions = QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>;

// ---------------------------------------------------------------------------
#define KV_MAINPORT_MEMBERS(M)                                         \
    M(QV_FLOW_MOL, F, "Molar flow rate", 0, ())                        \
    M(QV_MoleFractions, Z, "Mole fractions", 0, (ComponentSet()))      \
    M(QV_TEMPERATURE, T, "Temperature", 0, ())                         \
    M(QV_PRESSURE, P, "Pressure", 0, ())                               \
    M(QV_ENTH_MOL, H, "Molar enthalpy", 0, ())

class QV_MAINPORT : public kv::Model<QV_MAINPORT, QV_GENERICPORT> {
    KV_MEMBERS(KV_MAINPORT_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MAINPORT\tV12";
    KV_CONSTRUCTOR(QV_MAINPORT)
    void AssignBody(kv::Assignments& a) { kv::assignEvenFractions(a, 1, Z, ComponentSet()); }
};

// ---------------------------------------------------------------------------
#define KV_MOLEFRACTIONPORT_MEMBERS(M) M(QV_VOL_MOL, V, "Molar Volume", 0, ())

class QV_MOLEFRACTIONPORT : public kv::Model<QV_MOLEFRACTIONPORT, QV_MAINPORT> {
    KV_MEMBERS(KV_MOLEFRACTIONPORT_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MOLEFRACTIONPORT\tV12";
    KV_CONSTRUCTOR(QV_MOLEFRACTIONPORT)
};

// ---------------------------------------------------------------------------
#define KV_MATERIALPORT_GLOBALS(g, x) g(x, T_MAX) g(x, T_MIN)
#define KV_MATERIALPORT_MEMBERS(M) KV_GLOBAL_MEMBERS(KV_MATERIALPORT_GLOBALS, M) M(QV_FRACTION, AV, nullptr, 0, ())

class QV_MATERIALPORT : public kv::Model<QV_MATERIALPORT, QV_MOLEFRACTIONPORT> {
    KV_MEMBERS(KV_MATERIALPORT_MEMBERS)
    KV_GLOBALS(KV_MATERIALPORT_GLOBALS)
    static constexpr const char* kDescription = "Port MATERIALPORT\tV12";
    KV_CONSTRUCTOR(QV_MATERIALPORT)
    // The bounds take the globals' values as they stand now (the platform
    // decides which of several assignments to a global stands).
    void AssignBody(kv::Assignments& a) {
        const kv::Block body = kv::Block::After(kGlobalStatements, 3);
        a.set(body[0], AV, 1.0);
        a.set(body[1], T.UPPER(), T_MAX.GlobalLink()->v());
        a.set(body[2], T.LOWER(), T_MIN.GlobalLink()->v());
    }
};

// ---------------------------------------------------------------------------
#define KV_MATERIALPORTR_MEMBERS(M) M(QV_NOTYPE, SLIP, nullptr, 0, ())

class QV_MATERIALPORTR : public kv::Model<QV_MATERIALPORTR, QV_MATERIALPORT> {
    KV_MEMBERS(KV_MATERIALPORTR_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MATERIALPORTR\tV12";
    KV_CONSTRUCTOR(QV_MATERIALPORTR)
    void AssignBody(kv::Assignments& a) { a.set(1, SLIP, 1.0); }
};

// ---------------------------------------------------------------------------
// The reverse-flow state, declared alike (and independently) by
// MATERIALPORTREV and MATERIALPORTRPREV, with the same five statements.
#define KV_REVERSE_FLOW_MEMBERS(M)                                 \
    M(QV_FRACTION, AVREV, nullptr, 0, ())                          \
    M(QV_TEMPERATURE, TREV, nullptr, 0, ())                        \
    M(QV_ENTH_MOL, HREV, nullptr, 0, ())                           \
    M(QV_MoleFractions, ZREV, nullptr, 0, (ComponentSet()))

namespace kv {
template <class Port>
void assignReverseFlow(Assignments& a, Port& p) {
    a.set(1, p.AVREV, 1.0);
    a.set(2, p.TREV.UPPER(), p.T_MAX.GlobalLink()->v());
    a.set(3, p.TREV.LOWER(), p.T_MIN.GlobalLink()->v());
    assignEvenFractions(a, 4, p.ZREV, p.ComponentSet());
    a.set(5, p.F.LOWER(), -1e8);  // reverse flow: below the flow type's own bound of 0
}
}  // namespace kv

class QV_MATERIALPORTREV : public kv::Model<QV_MATERIALPORTREV, QV_MATERIALPORT> {
    KV_MEMBERS(KV_REVERSE_FLOW_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MATERIALPORTREV\tV12";
    KV_CONSTRUCTOR(QV_MATERIALPORTREV)
    void AssignBody(kv::Assignments& a) { kv::assignReverseFlow(a, *this); }
};

// ---------------------------------------------------------------------------
using QV_PolAttributesS = QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>;
using QV_PolAttributesSS = QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>;
using QV_PolAttributesIS = QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>;
using QV_PolAttributesSIS = QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>;
using QV_PosLargeI = QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>;

// The sets are the port's own and get their elements from outside it; the
// arrays over them stay empty until then.
#define KV_MATERIALPORTRP_MEMBERS(M)                                               \
    M(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                                      \
    M(QV_INTEGERSET, SITES, nullptr, 0, ())                                        \
    M(QV_STRINGSET, ATTS, nullptr, 0, ())                                          \
    M(QV_STRINGSET, SEGATTS, nullptr, 0, ())                                       \
    M(QV_STRINGSET, SITEATTS, nullptr, 0, ())                                      \
    M(QV_STRINGSET, SITESEGATTS, nullptr, 0, ())                                   \
    M(QV_STRINGSET, CATATTS, nullptr, 0, ())                                       \
    M(QV_STRINGSET, CATSITEATTS, nullptr, 0, ())                                   \
    M(QV_PolAttributesS, POLSCALAR, nullptr, 0, (ATTS))                            \
    M(QV_PolAttributesSS, POLSEG, nullptr, 0, (SEGMENTS, SEGATTS))                 \
    M(QV_PolAttributesIS, POLSITE, nullptr, 0, (SITES, SITEATTS))                  \
    M(QV_PolAttributesSIS, POLSITESEG, nullptr, 0, (SEGMENTS, SITES, SITESEGATTS)) \
    M(QV_PolAttributesS, CATSCALAR, nullptr, 0, (CATATTS))                         \
    M(QV_PolAttributesIS, CATSITE, nullptr, 0, (SITES, CATSITEATTS))               \
    M(QV_INTEGERSET, RSET, nullptr, 0, ())                                         \
    M(QV_PosLargeI, W, nullptr, 0, (RSET))

class QV_MATERIALPORTRP : public kv::Model<QV_MATERIALPORTRP, QV_MATERIALPORTR> {
    KV_MEMBERS(KV_MATERIALPORTRP_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MATERIALPORTRP\tV12";
    KV_CONSTRUCTOR(QV_MATERIALPORTRP)
    void AssignBody(kv::Assignments& a) {
        const QV_SetValue& r = (*RSET).v();
        kv::EachInteger(a, r, [&](int k) { a.set(1, kv::lowerOf(W.Find(k)), -1); });
    }
};

// ---------------------------------------------------------------------------
class QV_MATERIALPORTRPREV : public kv::Model<QV_MATERIALPORTRPREV, QV_MATERIALPORTRP> {
    KV_MEMBERS(KV_REVERSE_FLOW_MEMBERS)
public:
    static constexpr const char* kDescription = "Port MATERIALPORTRPREV\tV12";
    KV_CONSTRUCTOR(QV_MATERIALPORTRPREV)
    void AssignBody(kv::Assignments& a) { kv::assignReverseFlow(a, *this); }
};
