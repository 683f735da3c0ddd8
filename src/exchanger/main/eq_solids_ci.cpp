// The conventional-inert solid substream of one half of the exchanger: the
// outlet streams' molar enthalpy, molecular weight and molar density, the
// inlet's molecular weight, the outlets' molar volumes and temperatures,
// then the links that carry the substream from the inlet port through the
// dynamic holdups and the side model to the outlet ports, one of four forms
// by the half's holdup modes.
//
// Statements are named by their places in the half's part of
// kSolidsStatements, each in its block of places (statements.h): b, the
// form's, or a run of it that a piece writes (rows); both halves write them
// in one order. Every statement is in group 355.
#include "exchanger/common.h"
#include "exchanger/main/half.h"
#include "exchanger/main/korvel.h"
#include "procedures/procedures.h"
#include "properties/common.h"

#include <algorithm>
#include <iterator>

using namespace kv;

namespace korvel {
namespace {

using exchanger::EachInt;
using exchanger::EachName;
using exchanger::EachPair;

constexpr int kGroup = 355;

using V = QV_KORVELDYNVOL;

// A missing operand: the statement that holds it is skipped by both passes.
X Missing() { return ref(static_cast<QV_VarParam*>(nullptr)); }

// 1 .. a intersected with 1 .. b: empty when either bound is below 1, and
// never longer than the largest interval set.
QV_IntSetValue Range(long long a, long long b) {
    return QV_IntSetValue(1, kv::boundedCount(std::min(a, b), kv::kMaxIntervals));
}

// A dynamic holdup of the half, whose members stand as missing operands
// when it does not exist.
class Holdup {
public:
    explicit Holdup(V* v) : m_v(v) {}
    // A scalar member, or the element of an array member for the keys.
    template <class M, class... K>
    X operator()(M V::* member, K... keys) const {
        if (!m_v) return Missing();
        if constexpr (sizeof...(K) == 0)
            return ref(m_v->*member);
        else
            return ref((m_v->*member).Find(keys...));
    }
    QV_StrSetValue Components(const Read& r) const {
        return m_v ? QV_StrSetValue(r.value(kv::SetOf(m_v->CISOLIDS))) : QV_StrSetValue();
    }
    QV_IntSetValue Elements(const Read& r) const {
        return m_v ? QV_IntSetValue(r.value(*m_v->CISOLID)) : QV_IntSetValue(1, 0);
    }

private:
    V* m_v;
};

// One user-attribute family of the substream: the components that carry it,
// the port's values, and a holdup's inflow and outlet values.
struct Family {
    QV_Global<QV_STRINGSET> QV_KORVEL::* comps;
    QV_ComponentAttributeISS QV_APPORT::* port;
    QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL> V::* inflow;
    QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE> V::* out;
};
#define KORVEL_CI_FAMILY(G)                                                                          \
    Family {                                                                                         \
        &QV_KORVEL::CAUSR##G##COMPS, &QV_APPORT::CAUSR##G, &V::SIGMAFZ_CI_CAUSR##G, &V::OUT_P_CAUSR##G \
    }
// In the order 1 to 5, then A to E.
const Family kFamilies[] = {KORVEL_CI_FAMILY(1), KORVEL_CI_FAMILY(2), KORVEL_CI_FAMILY(3), KORVEL_CI_FAMILY(4),
                            KORVEL_CI_FAMILY(5), KORVEL_CI_FAMILY(A), KORVEL_CI_FAMILY(B), KORVEL_CI_FAMILY(C),
                            KORVEL_CI_FAMILY(D), KORVEL_CI_FAMILY(E)};
#undef KORVEL_CI_FAMILY
constexpr int kFamilyCount = static_cast<int>(std::size(kFamilies));

// The statement ids of the half's procedure calls: the outlet port's
// enthalpy, molecular weight and density, the same for a connection, and
// the inlet's molecular weight.
struct CallIds {
    int outEnthalpy, outWeight, outDensity, connEnthalpy, connWeight, connDensity, inWeight;
};
constexpr CallIds kHotIds{381542096, 381542656, 381543104, 381539968, 381539744, 381537392, 381537952};
constexpr CallIds kColdIds{381579616, 381582192, 381579840, 381582640, 381582752, 381582864, 381580176};

// The members of one half and what both halves share.
struct Ci : HalfMembers {
    Ci(QV_KORVEL& model, Eqs& eqs, Half h)
        : HalfMembers(MembersOf(model, h)),
          m(model),
          q(eqs),
          ids(hot ? kHotIds : kColdIds),
          elements(q.value(*m.CISOLID)),
          comps(q.value(kv::SetOf(m.CISOLIDS))),
          atts(q.value(*m.CAUSRATTS.GlobalLink())),
          psd(q.value(*m.PSDCI) == 1),
          intervals(kv::intervalsOf(q, m.NINTERVALSCI)) {}

    QV_KORVEL& m;
    Eqs& q;
    CallIds ids;
    // The model's substream numbers, component names and attribute names.
    const QV_SetValue& elements;
    const QV_SetValue& comps;
    const QV_SetValue& atts;
    // Whether the substream carries a particle-size distribution, and the
    // number of its intervals.
    bool psd;
    long long intervals;

    const QV_SetValue& FamilyComps(const Family& f) const { return q.value(*(m.*f.comps).GlobalLink()); }
    X InFlow() const { return ref(in.F_CI.Find(1)); }

    // The statement at `place` of this half.
    void Eq(int place, const Rel& r) { q.equation(eqn(Number(place)), kGroup, r); }
    int Number(int place) const { return Part(kSolidsStatements)[place]; }

    // The substream's flow at outlet p: `source` where it leaves, none at
    // every other outlet.
    Rel OutletFlow(QV_APPORT& p, const X& source) const {
        return Carries(q, p) ? ref(p.F_CI.Find(1)) == source : ref(p.F_CI.Find(1)) == 0;
    }

    // f(port, 0) for the single outlet when it is connected, then f(port, 1)
    // for every product connection (HalfMembers::EachOutlet).
    template <class F>
    void Outlets(F f) const {
        EachOutlet(q, [&](QV_APPORT& p, bool single) { f(p, single ? 0 : 1); });
    }
};

// ---------------------------------------------------------------------------
// Outlet properties.

// The composition argument of a property call: the port's mole fractions
// over the port's own component list.
void Composition(ProcArgs& a, QV_APPORT& p) {
    a.vector(kv::SetOf(p.CISOLIDS), [&](const char* c) { return p.Z_CI.Find(1, c); });
}

// The molar enthalpy, molecular weight and molar volume of an outlet stream
// (the kOutletProperties places of `rows`): the volume follows the outlet holdup's
// density when that holdup is dynamic, else a density computed here. The
// half's molecular weight and density are computed at the outlet the
// substream leaves by (every outlet has its state).
constexpr int kOutletProperties = 5;
void OutletProperties(Ci& c, QV_APPORT& p, const kv::Block& rows, int enthalpyId, int weightId, int densityId) {
    c.q.procedure<QVProc_PENTH_MOL_CISOL>(eqn(c.Number(rows[0])), kGroup, enthalpyId, &c.m.CISOLIDS,
                                          [&](ProcArgs& a) {
                                              a.var(p.T);
                                              a.var(p.P);
                                              Composition(a, p);
                                              a.var(p.H_CI.Find(1));
                                          });
    const bool carries = c.Carries(c.q, p);
    if (carries) {
        c.q.procedure<QVProc_PMOLWEIGHT>(eqn(c.Number(rows[1])), kGroup, weightId, &c.m.CISOLIDS, [&](ProcArgs& a) {
            Composition(a, p);
            a.var(c.mwCi.Find(1));
        });
    }
    const QV_SetValue& elements = c.q.value(*p.CISOLID);
    if (c.outDynamic(c.q)) {
        const Holdup ov(c.outVol(c.q));
        EachInt(c.q, elements,
                [&](int n) { c.Eq(rows[2], ref(p.V_CI.Find(n)) == X(1) / ov(&V::RHO_CI)); });
        return;
    }
    if (carries) {
        c.q.procedure<QVProc_PDENS_MOL_CISOL>(eqn(c.Number(rows[3])), kGroup, densityId, &c.m.CISOLIDS,
                                              [&](ProcArgs& a) {
                                                  a.var(p.T);
                                                  a.var(p.P);
                                                  Composition(a, p);
                                                  a.var(c.rhoCi);
                                              });
    }
    EachInt(c.q, elements, [&](int n) { c.Eq(rows[4], ref(p.V_CI.Find(n)) == X(1) / ref(c.rhoCi)); });
}

// The outlets' and the inlet's properties (kCiProperties).
void Properties(Ci& c) {
    constexpr kv::Layout b(kCiProperties, {{0, kOutletProperties}, {kOutletProperties, kOutletProperties}, {11, 2}});
    c.Outlets([&](QV_APPORT& p, int k) {
        if (k == 0)
            OutletProperties(c, p, b.Rows(0, kOutletProperties), c.ids.outEnthalpy, c.ids.outWeight,
                             c.ids.outDensity);
        else
            OutletProperties(c, p, b.Rows(kOutletProperties, kOutletProperties), c.ids.connEnthalpy,
                             c.ids.connWeight, c.ids.connDensity);
    });
    c.q.procedure<QVProc_PMOLWEIGHT>(eqn(c.Number(b.At(10))), kGroup, c.ids.inWeight, &c.m.CISOLIDS, [&](ProcArgs& a) {
        Composition(a, c.in);
        a.var(c.mwInCi);
    });
    c.Outlets([&](QV_APPORT& p, int k) { c.Eq(b.Rows(11, 2)[k], ref(p.T_CI.Find(1)) == ref(p.T)); });
}

// ---------------------------------------------------------------------------
// Pieces the holdup forms share.

// The holdup's molecular weights are the model's: the substream's (the
// first of the two places of `rows`) and every component's (the second).
void WeightLinks(Ci& c, const kv::Block& rows, const Holdup& v) {
    c.Eq(rows[0], v(&V::MW_CI, 1) == ref(c.mwCi.Find(1)));
    EachName(c.q, c.comps, [&](const char* k) { c.Eq(rows[1], v(&V::MWS_CI, k) == ref(c.m.MWS_CI.Find(k))); });
}

// The enthalpy inflow of a holdup fed by the inlet port: the inlet's flow
// at the holdup's product enthalpy (place).
void EnthalpyInflow(Ci& c, int place, const Holdup& v) {
    EachInt(c.q, c.elements,
            [&](int n) { c.Eq(place, c.InFlow() * v(&V::OUT_P_H_CI, n) == v(&V::SIGMAFH_CI, n)); });
}
// ... and the inlet's flow at the enthalpy of `port` (place).
void EnthalpyInflowAt(Ci& c, int place, const Holdup& v, QV_APPORT& port) {
    EachInt(c.q, c.elements,
            [&](int n) { c.Eq(place, v(&V::SIGMAFH_CI, n) == c.InFlow() * ref(port.H_CI.Find(1))); });
}

// The component, particle-size and attribute (one place per family)
// inflows of a holdup fed by the inlet port: the kInletInflows places of
// `rows`.
constexpr int kInletInflows = 2 + kFamilyCount;
void InletInflows(Ci& c, const kv::Block& rows, const Holdup& v) {
    EachName(c.q, c.comps, [&](const char* k) {
        c.Eq(rows[0], v(&V::SIGMAFZ_CI, k) == c.InFlow() * ref(c.in.Z_CI.Find(1, k)));
    });
    if (c.psd)
        EachInt(c.q, Range(c.intervals, c.intervals), [&](int i) {
            c.Eq(rows[1], v(&V::SIGMAFPSD_CI, i) == c.InFlow() * ref(c.mwInCi) * ref(c.in.PSD_CI.Find(1, i)));
        });
    int s = 2;
    for (const Family& f : kFamilies) {
        EachPair(c.q, c.FamilyComps(f), c.atts, [&](const char* k, const char* a) {
            c.Eq(rows[s], v(f.inflow, k, a) == c.InFlow() * ref(c.in.Z_CI.Find(1, k)) *
                                             (ref(c.m.MWS_CI.Find(k)) * ref((c.in.*f.port).Find(1, k, a))));
        });
        ++s;
    }
}

// The side model's inlet flow and enthalpy (the two places of `rows`) are
// the holdup's product's.
void SideInlet(Ci& c, const kv::Block& rows, const Holdup& v) {
    EachInt(c.q, c.elements, [&](int n) { c.Eq(rows[0], ref(c.side.IN_F_F_CI.Find(1)) == v(&V::OUT_P_F_CI, n)); });
    EachInt(c.q, c.elements, [&](int n) { c.Eq(rows[1], ref(c.side.IN_F_H_CI.Find(1)) == v(&V::OUT_P_H_CI, n)); });
}
// The side model passes its inlet flow on.
void SideFlow(Ci& c, int place) { c.Eq(place, ref(c.side.OUT_F_F_CI.Find(1)) == ref(c.side.IN_F_F_CI.Find(1))); }

// What an outlet port takes its composition, particle sizes and attributes
// from: a holdup's product, or (without a holdup) the inlet port.
struct Source {
    const Holdup* holdup;
    QV_APPORT* port;
    QV_StrSetValue comps;
    long long intervals;

    X Z(const char* k) const { return holdup ? (*holdup)(&V::OUT_P_Z_CI, k) : ref(port->Z_CI.Find(1, k)); }
    X Psd(int i) const { return holdup ? (*holdup)(&V::OUT_P_PSD_CI, i) : ref(port->PSD_CI.Find(1, i)); }
    X Attribute(const Family& f, const char* k, const char* a) const {
        return holdup ? (*holdup)(f.out, k, a) : ref((port->*f.port).Find(1, k, a));
    }
};
Source FromHoldup(Ci& c, const Holdup& v) { return {&v, nullptr, v.Components(c.q), c.intervals}; }
Source FromInlet(Ci& c) {
    return {nullptr, &c.in, QV_StrSetValue(c.q.value(kv::SetOf(c.in.CISOLIDS))),
            kv::distributionSize(c.q.value(*c.in.PSDCI), c.intervals)};
}

// An outlet port's composition over the components it shares with the
// source, its particle sizes over the intervals both have and its
// attributes (one place per family) are the source's: kStreamLinks places
// of `rows` from `first`.
constexpr int kStreamLinks = 2 + kFamilyCount;
void StreamLinks(Ci& c, const kv::Block& rows, int first, QV_APPORT& p, const Source& s) {
    exchanger::EachShared(c.q, c.q.value(kv::SetOf(p.CISOLIDS)), s.comps,
                          [&](const char* k) { c.Eq(rows[first], ref(p.Z_CI.Find(1, k)) == s.Z(k)); });
    if (c.psd)
        EachInt(c.q, Range(kv::distributionSize(c.q.value(*p.PSDCI), c.intervals), s.intervals),
                [&](int i) { c.Eq(rows[first + 1], ref(p.PSD_CI.Find(1, i)) == s.Psd(i)); });
    int n = first + 2;
    for (const Family& f : kFamilies) {
        EachPair(c.q, c.FamilyComps(f), c.atts, [&](const char* k, const char* a) {
            c.Eq(rows[n], ref((p.*f.port).Find(1, k, a)) == s.Attribute(f, k, a));
        });
        ++n;
    }
}

// An outlet fed from a holdup (the kHoldupOutlet places of `rows`): the
// port takes the holdup's product, the outlet the substream leaves by its
// flow too, and the side's outlet enthalpy is that outlet's.
constexpr int kHoldupOutlet = 2 + kStreamLinks;
void HoldupOutlet(Ci& c, const kv::Block& rows, QV_APPORT& p, const Holdup& v) {
    if (c.Carries(c.q, p))
        EachInt(c.q, c.elements, [&](int n) { c.Eq(rows[0], ref(c.side.OUT_F_H_CI.Find(n)) == ref(p.H_CI.Find(1))); });
    StreamLinks(c, rows, 1, p, FromHoldup(c, v));
    EachInt(c.q, v.Elements(c.q), [&](int n) { c.Eq(rows[1 + kStreamLinks], c.OutletFlow(p, v(&V::OUT_P_F_CI, n))); });
}
// ---------------------------------------------------------------------------
// The four forms.

// Both holdups dynamic (kCiBothHoldups).
void BothHoldups(Ci& c) {
    constexpr kv::Layout b(kCiBothHoldups, {{0, 2}, {4, 2}, {6, kInletInflows}, {18, 2}, {22, 2}, {24, 2}, {26, 2},
                                            {28, 3}, {31, 3}, {34, 3 * kFamilyCount}});
    const Holdup iv(c.inVol(c.q)), ov(c.outVol(c.q));
    WeightLinks(c, b.Rows(0, 2), iv);
    EnthalpyInflow(c, b.At(2), iv);
    EnthalpyInflowAt(c, b.At(3), iv, c.in);
    c.Outlets([&](QV_APPORT& p, int k) {
        if (!c.Carries(c.q, p)) return;
        EachInt(c.q, c.elements,
                [&](int n) { c.Eq(b.Rows(4, 2)[k], ov(&V::OUT_P_H_CI, n) == ref(p.H_CI.Find(1))); });
    });
    InletInflows(c, b.Rows(6, kInletInflows), iv);
    SideInlet(c, b.Rows(18, 2), iv);
    EachInt(c.q, c.elements, [&](int n) {
        c.Eq(b.At(20), ref(c.side.OUT_F_F_CI.Find(1)) * ref(c.side.OUT_F_H_CI.Find(1)) == ov(&V::SIGMAFH_CI, n));
    });
    SideFlow(c, b.At(21));
    c.Outlets([&](QV_APPORT& p, int k) {
        if (!c.Carries(c.q, p)) return;
        EachInt(c.q, c.elements,
                [&](int n) { c.Eq(b.Rows(22, 2)[k], ref(c.side.OUT_F_H_CI.Find(n)) == ref(p.H_CI.Find(1))); });
    });
    WeightLinks(c, b.Rows(24, 2), ov);
    c.Outlets([&](QV_APPORT& p, int k) {
        EachInt(c.q, c.elements, [&](int n) {
            c.Eq(b.Rows(26, 2)[k],
                 c.Carries(c.q, p) ? ov(&V::OUT_P_F_CI, n) == ref(p.F_CI.Find(1)) : ref(p.F_CI.Find(1)) == 0);
        });
    });
    // The outlet holdup is fed by the inlet holdup's product; each inflow is
    // followed by the outlets' links of the same component, interval or
    // attribute (three places: the inflow, then one per outlet).
    EachName(c.q, c.comps, [&](const char* k) {
        constexpr kv::Block rows = b.Rows(28, 3);
        EachInt(c.q, c.elements, [&](int n) {
            c.Eq(rows[0], ov(&V::SIGMAFZ_CI, k) == iv(&V::OUT_P_F_CI, n) * iv(&V::OUT_P_Z_CI, k));
        });
        c.Outlets([&](QV_APPORT& p, int j) { c.Eq(rows[1 + j], ov(&V::OUT_P_Z_CI, k) == ref(p.Z_CI.Find(1, k))); });
    });
    if (c.psd)
        EachInt(c.q, Range(c.intervals, c.intervals), [&](int i) {
            constexpr kv::Block rows = b.Rows(31, 3);
            EachInt(c.q, c.elements, [&](int n) {
                c.Eq(rows[0], ov(&V::SIGMAFPSD_CI, i) ==
                                  iv(&V::OUT_P_F_CI, n) * ref(c.mwCi.Find(1)) * iv(&V::OUT_P_PSD_CI, i));
            });
            c.Outlets(
                [&](QV_APPORT& p, int j) { c.Eq(rows[1 + j], ov(&V::OUT_P_PSD_CI, i) == ref(p.PSD_CI.Find(1, i))); });
        });
    constexpr kv::Block families = b.Rows(34, 3 * kFamilyCount);
    int s = 0;
    for (const Family& f : kFamilies) {
        EachPair(c.q, c.FamilyComps(f), c.atts, [&](const char* k, const char* a) {
            EachInt(c.q, c.elements, [&](int n) {
                c.Eq(families[s], ov(f.inflow, k, a) == iv(&V::OUT_P_F_CI, n) * iv(&V::OUT_P_Z_CI, k) *
                                                             (ref(c.m.MWS_CI.Find(k)) * iv(f.out, k, a)));
            });
            c.Outlets([&](QV_APPORT& p, int j) {
                c.Eq(families[s + 1 + j], ov(f.out, k, a) == ref((p.*f.port).Find(1, k, a)));
            });
        });
        s += 3;
    }
}

// Only the outlet holdup dynamic (kCiOutletHoldup). The holdup is fed
// by the inlet port; its enthalpy inflow is also the inlet's flow at the
// enthalpy of the outlet the substream leaves by.
void OutletHoldup(Ci& c) {
    constexpr kv::Layout b(kCiOutletHoldup, {{0, 2}, {3, 2}, {5, kInletInflows}, {17, 2}, {20, kHoldupOutlet},
                                             {20 + kHoldupOutlet, kHoldupOutlet}});
    const Holdup ov(c.outVol(c.q));
    WeightLinks(c, b.Rows(0, 2), ov);
    EnthalpyInflow(c, b.At(2), ov);
    c.Outlets([&](QV_APPORT& p, int k) {
        if (c.Carries(c.q, p)) EnthalpyInflowAt(c, b.Rows(3, 2)[k], ov, p);
    });
    InletInflows(c, b.Rows(5, kInletInflows), ov);
    SideInlet(c, b.Rows(17, 2), ov);
    SideFlow(c, b.At(19));
    c.Outlets([&](QV_APPORT& p, int k) {
        HoldupOutlet(c, k == 0 ? b.Rows(20, kHoldupOutlet) : b.Rows(20 + kHoldupOutlet, kHoldupOutlet), p, ov);
    });
}

// Only the inlet holdup dynamic (kCiInletHoldup).
void InletHoldup(Ci& c) {
    constexpr kv::Layout b(kCiInletHoldup, {{0, 2}, {4, kInletInflows}, {16, 2}, {19, kHoldupOutlet},
                                            {19 + kHoldupOutlet, kHoldupOutlet}});
    const Holdup iv(c.inVol(c.q));
    WeightLinks(c, b.Rows(0, 2), iv);
    EnthalpyInflow(c, b.At(2), iv);
    EnthalpyInflowAt(c, b.At(3), iv, c.in);
    InletInflows(c, b.Rows(4, kInletInflows), iv);
    SideInlet(c, b.Rows(16, 2), iv);
    SideFlow(c, b.At(18));
    c.Outlets([&](QV_APPORT& p, int k) {
        HoldupOutlet(c, k == 0 ? b.Rows(19, kHoldupOutlet) : b.Rows(19 + kHoldupOutlet, kHoldupOutlet), p, iv);
    });
}

// No holdup dynamic (kCiNoHoldup). Every outlet takes the inlet
// port's substream, the outlet it leaves by the inlet's flow too, and that
// outlet gives the side model its outlet flow and enthalpy; the side's
// inlet is the inlet port's.
void NoHoldup(Ci& c) {
    constexpr int kOutlet = kStreamLinks + 3;
    constexpr kv::Layout b(kCiNoHoldup, {{0, kOutlet}, {kOutlet, kOutlet}});
    const Source inlet = FromInlet(c);
    c.Outlets([&](QV_APPORT& p, int k) {
        const kv::Block rows = k == 0 ? b.Rows(0, kOutlet) : b.Rows(kOutlet, kOutlet);
        StreamLinks(c, rows, 0, p, inlet);
        c.Eq(rows[kStreamLinks], c.OutletFlow(p, c.InFlow()));
        if (!c.Carries(c.q, p)) return;
        c.Eq(rows[kStreamLinks + 1], ref(c.side.OUT_F_F_CI.Find(1)) == ref(p.F_CI.Find(1)));
        c.Eq(rows[kStreamLinks + 2], ref(c.side.OUT_F_H_CI.Find(1)) == ref(p.H_CI.Find(1)));
    });
    c.Eq(b.At(30), ref(c.side.IN_F_F_CI.Find(1)) == c.InFlow());
    c.Eq(b.At(31), ref(c.side.IN_F_H_CI.Find(1)) == ref(c.in.H_CI.Find(1)));
}

}  // namespace

// The CI substream's statements, from kCiProperties to the end of the
// half's solids, when the model has the substream.
void CiSolids(QV_KORVEL& m, Eqs& q, Half h) {
    if (q.value(*m.CISOLID).SetSize() == 0) return;
    Ci c(m, q, h);
    Properties(c);
    switch (c.holdups(c.q)) {
        case HoldupCase::Both: BothHoldups(c); break;
        case HoldupCase::OutletOnly: OutletHoldup(c); break;
        case HoldupCase::InletOnly: InletHoldup(c); break;
        case HoldupCase::None: NoHoldup(c); break;
    }
}

}  // namespace korvel
