// The outlet links of one half of the exchanger: where the side's outlet
// mode is "Dynamic" the outlet holdup stands between the side model and the
// outlet ports (its volume and equipment data, the ports, the multi-stream
// connections, its inlet from the side, the reverse-flow state); otherwise
// the ports take the side model's outlet directly. Each multi-stream
// connection carries the phase its valid-phase element names.
#include "exchanger/main/half.h"

#include "exchanger/main/korvel.h"

#include <initializer_list>
#include <type_traits>

namespace korvel {
namespace {

using exchanger::Fractions;
using kv::ref;
using props::Is;

// The stream variables that the links equate member by member, and the
// components their composition runs over. A member the stream lacks is null.
struct Stream {
    QV_VarParam *F, *T, *H;
    Fractions* Z;
    QV_VarParam *P, *AV, *V;
    const SUValue& comps;
};
// The reverse-flow state of a stream.
struct Reverse {
    QV_VarParam *T, *H;
    Fractions* Z;
    QV_VarParam* AV;
    const SUValue& comps;
};

// The components are read through the pass's reader.
template <class Port>
Stream PortStream(const kv::Read& r, Port& p) {
    return {&p.F, &p.T, &p.H, &p.Z, &p.P, &p.AV, &p.V, r.value(p.ComponentSet())};
}
// The product outlet and the free-water decant outlet of a side or holdup.
template <class Source>
Stream Product(const kv::Read& r, Source& s) {
    return {&s.OUT_P_F, &s.OUT_P_T,  &s.OUT_P_H, &s.OUT_P_Z,
            &s.OUT_P_P, &s.OUT_P_AV, &s.OUT_P_V, r.value(s.ComponentSet())};
}
template <class Source>
Stream Decant(const kv::Read& r, Source& s) {
    return {&s.OUT_WD_F, &s.OUT_WD_T,  &s.OUT_WD_H, &s.OUT_WD_Z,
            &s.OUT_WD_P, &s.OUT_WD_AV, &s.OUT_WD_V, r.value(s.ComponentSet())};
}
// The holdup's inlet: no molar volume is linked there.
Stream Inlet(const kv::Read& r, QV_KORVELDYNVOL& d) {
    return {&d.IN_F_F, &d.IN_F_T, &d.IN_F_H, &d.IN_F_Z, &d.IN_F_P, &d.IN_F_AV, nullptr, r.value(d.ComponentSet())};
}

Reverse PortReverse(const kv::Read& r, QV_APPORT& p) {
    return {&p.TREV, &p.HREV, &p.ZREV, &p.AVREV, r.value(p.ComponentSet())};
}
template <class Source>
Reverse ProductReverse(const kv::Read& r, Source& s) {
    return {&s.OUT_P_TREV, &s.OUT_P_HREV, &s.OUT_P_ZREV, &s.OUT_P_AVREV, r.value(s.ComponentSet())};
}
Reverse InletReverse(const kv::Read& r, QV_KORVELDYNVOL& d) {
    return {&d.IN_F_TREV, &d.IN_F_HREV, &d.IN_F_ZREV, &d.IN_F_AVREV, r.value(d.ComponentSet())};
}

// The order in which a stream link takes the members: the ports' order, the
// holdup inlet's (pressure second, no molar volume), and the order of a
// cold "Mixed" connection fed from the holdup.
enum Member { kF, kT, kH, kZ, kP, kAV, kV };
using Order = std::initializer_list<Member>;
const Order kPortOrder = {kF, kT, kH, kZ, kP, kAV, kV};
const Order kInletOrder = {kF, kP, kT, kH, kZ, kAV};
const Order kColdMixedOrder = {kF, kH, kZ, kV, kT, kP, kAV};

QV_VarParam* Scalar(const Stream& s, Member k) {
    switch (k) {
        case kF:
            return s.F;
        case kT:
            return s.T;
        case kH:
            return s.H;
        case kP:
            return s.P;
        case kAV:
            return s.AV;
        default:
            return s.V;
    }
}

// The four flash sub-models, in the order that numbers their links' statements:
// the two-phase flash 0, the electrolyte two-phase flash 1, the three-phase
// flash 2, the free-water flash 3.
constexpr exchanger::Slot kFlashes[] = {exchanger::Flash2, exchanger::EFlash2, exchanger::Flash3,
                                        exchanger::Flash2W};
// The position in kFlashes of the flash that a side's or holdup's options
// select (the selection that switches its sub-models on), or -1 for none.
template <class Source>
int FlashSlot(const kv::Read& r, Source& s) {
    for (int k = 0; k < 4; ++k)
        if (exchanger::PhaseSelected(r, kFlashes[k], s.VALIDPHASES, s.TRUECOMPS)) return k;
    return -1;
}
// f(element 1) of the flash of a slot, when the element exists; the slots
// looked at are the two-phase ones (0, 1) when `TwoPhase`, those with two
// liquids (2, 3) when `TwoLiquids`, so that f need only take those
// elements.
template <bool TwoPhase, bool TwoLiquids, class Source, class F>
void WithFlash(const kv::Read& r, Source& s, int slot, F f) {
    auto with = [&](int k, auto& array, QV_Set& set) {
        if (slot == k)
            if (auto* e = exchanger::Element(r, array, set)) f(*e);
    };
    if constexpr (TwoPhase) {
        with(0, s.PFLASH2, s.QV_PFLASH2_SET1);
        with(1, s.PEFLASH2, s.QV_PEFLASH2_SET1);
    }
    if constexpr (TwoLiquids) {
        with(2, s.PFLASH3, s.QV_PFLASH3_SET1);
        with(3, s.PFLASH2W, s.QV_PFLASH2W_SET1);
    }
}

// A single liquid or vapour phase as a connection takes it: its flow, its
// enthalpy (null: not linked), its composition over `comps` (null: not
// linked) and its molar density.
struct Phase {
    kv::X flow;
    QV_VarParam* h;
    Fractions* x;
    const SUValue* comps;
    QV_VarParam* rho;
};
// The two liquids mixed into one connection: their flows, enthalpies,
// compositions over `comps` and molar densities.
struct TwoLiquids {
    kv::X flow1, flow2;
    QV_VarParam *h1, *h2;
    Fractions *x1, *x2;
    const SUValue& comps;
    QV_VarParam *rho1, *rho2;
};

// One half's outlet links.
class Outlets {
public:
    Outlets(QV_KORVEL& m, kv::Eqs& q, Half h)
        : m_m(m),
          m_q(q),
          m_h(MembersOf(m, h)),
          m_group(m_h.hot ? 331 : 333) {}

    void Write() {
        if (!m_h.outDynamic(m_q)) {
            FromSide();
            return;
        }
        // The holdup element exists whenever the mode is dynamic; without
        // it there is nothing to link the ports to.
        if (QV_KORVELDYNVOL* d = m_h.outVol(m_q)) FromHoldup(*d);
    }

private:
    // Statement `hot` of the hot half, or its cold twin.
    void Eq(int hot, const kv::Rel& r) { m_q.equation(kv::eqn(m_h.At(kLinkStatements, hot)), m_group, r); }
    // Statement `hot` once per component that `a` and `b` share, in the
    // order of `a`.
    template <class F>
    void EachComponent(int hot, const SUValue& a, const SUValue& b, F f) {
        exchanger::EachShared(m_q, a, b, [&](const char* c) { Eq(hot, f(c)); });
    }
    void Composition(int hot, Fractions& to, const SUValue& toComps, Fractions& from, const SUValue& fromComps) {
        EachComponent(hot, toComps, fromComps, [&](const char* c) { return ref(to.Find(c)) == ref(from.Find(c)); });
    }

    // Each member of `order` of `to` equals that of `from`, statements
    // numbered from `first` in that order.
    void Link(int first, const Stream& to, const Stream& from, Order order = kPortOrder) {
        int n = first;
        for (Member k : order) {
            if (k == kZ) {
                Composition(n++, *to.Z, to.comps, *from.Z, from.comps);
                continue;
            }
            Eq(n++, ref(Scalar(to, k)) == ref(Scalar(from, k)));
        }
    }
    // The reverse-flow temperature, enthalpy, composition and AV of `to`
    // equal those of `from`, statements first to first + 3.
    void Link(int first, const Reverse& to, const Reverse& from) {
        Eq(first, ref(to.T) == ref(from.T));
        Eq(first + 1, ref(to.H) == ref(from.H));
        Composition(first + 2, *to.Z, to.comps, *from.Z, from.comps);
        Eq(first + 3, ref(to.AV) == ref(from.AV));
    }

    bool ReverseFlow() { return exchanger::ReverseFlow(m_q, m_m); }
    bool Connected(QV_GENERICPORT& port) { return kv::Connected(m_q, port); }

    // The links of a connection that ends every phase: its temperature,
    // pressure and AV those of the source's product outlet, its slip one.
    template <class Source>
    void Closing(int first, QV_APPORT& c, Source& s) {
        Eq(first, ref(c.T) == ref(s.OUT_P_T));
        Eq(first + 1, ref(c.P) == ref(s.OUT_P_P));
        Eq(first + 2, ref(c.AV) == ref(s.OUT_P_AV));
        Slip(first + 3, c);
    }
    void Slip(int hot, QV_APPORT& c) { Eq(hot, ref(c.SLIP) == 1.0); }

    // A connection takes one phase: flow, enthalpy, composition and molar
    // volume, as statements nF, nH, nZ and nV.
    void Take(QV_APPORT& c, const Phase& p, int nF, int nH, int nZ, int nV) {
        Eq(nF, ref(c.F) == p.flow);
        if (p.h) Eq(nH, ref(c.H) == ref(p.h));
        if (p.x) Composition(nZ, c.Z, m_q.value(c.ComponentSet()), *p.x, *p.comps);
        Eq(nV, ref(c.V) == kv::X(1) / ref(p.rho));
    }
    // A connection takes both liquids: its flow is their sum, its enthalpy,
    // component and volume flows the sums of theirs; statements first to
    // first + 3.
    void Take(QV_APPORT& c, const TwoLiquids& l, int first) {
        Eq(first, ref(c.F) == l.flow1 + l.flow2);
        Eq(first + 1, ref(c.F) * ref(c.H) == l.flow1 * ref(l.h1) + l.flow2 * ref(l.h2));
        EachComponent(first + 2, m_q.value(c.ComponentSet()), l.comps, [&](const char* k) {
            return ref(c.F) * ref(c.Z.Find(k)) == l.flow1 * ref(l.x1->Find(k)) + l.flow2 * ref(l.x2->Find(k));
        });
        Eq(first + 3, ref(c.F) * ref(c.V) == l.flow1 / ref(l.rho1) + l.flow2 / ref(l.rho2));
    }

    // The phase cases of a connection: "Free Water" takes the source's
    // decant outlet, "Mixed" its product outlet (members in `mixedOrder`),
    // "Vapor" and "Liquid" the phase its options describe, "Liquid1" and
    // "Liquid2" one liquid phase. A phase matching none of these gets no link.
    struct Cases {
        int freeWater, mixed, liquid1, liquid2;
    };
    template <class Source, class VapourF, class LiquidF, class OneLiquidF>
    void Connection(QV_APPORT& c, QV_PHASES& phase, Source& s, const Cases& n, Order mixedOrder, VapourF vapour,
                    LiquidF liquid, OneLiquidF oneLiquid) {
        if (Is(m_q, "Free Water", phase)) {
            Link(n.freeWater, PortStream(m_q, c), Decant(m_q, s));
            Slip(n.freeWater + 7, c);
        } else if (Is(m_q, "Mixed", phase)) {
            Link(n.mixed, PortStream(m_q, c), Product(m_q, s), mixedOrder);
            Slip(n.mixed + 7, c);
        } else if (Is(m_q, "Vapor", phase)) {
            vapour();
        } else if (Is(m_q, "Liquid", phase)) {
            liquid();
        } else if (Is(m_q, "Liquid1", phase)) {
            oneLiquid(n.liquid1, 1);
        } else if (Is(m_q, "Liquid2", phase)) {
            oneLiquid(n.liquid2, 2);
        }
    }

    // ---------------------------------------------------------------------
    // The holdup case.
    void FromHoldup(QV_KORVELDYNVOL& d) {
        Eq(38, ref(m_h.volOut) == ref(d.VOL));
        if (Is(m_q, "Yes", m_m.EQHEATCAP)) {
            Eq(39, ref(m_m.EQUIPCP) == ref(d.EQUIPCP));
            Eq(40, ref(m_h.massOut) == ref(d.EQUIPMASS));
        }
        if (Connected(m_h.out)) Link(41, PortStream(m_q, m_h.out), Product(m_q, d));
        if (Connected(m_h.decant)) Link(48, PortStream(m_q, m_h.decant), Decant(m_q, d));
        m_h.EachConnection(m_q, [&](QV_APPORT& c, QV_PHASES& phase) { HoldupConnection(c, phase, d); });
        Link(119, Product(m_q, m_h.side), Inlet(m_q, d), kInletOrder);
        if (!ReverseFlow()) return;
        m_h.EachOutlet(m_q, [&](QV_APPORT& p, bool single) {
            Link(single ? 125 : 129, PortReverse(m_q, p), ProductReverse(m_q, d));
        });
        Link(133, ProductReverse(m_q, m_h.side), InletReverse(m_q, d));
    }

    // The holdup's phases: its own phase flows, enthalpies and densities,
    // the compositions of its flash where it has no member of its own.
    void HoldupConnection(QV_APPORT& c, QV_PHASES& phase, QV_KORVELDYNVOL& d) {
        const SUValue& comps = m_q.value(d.ComponentSet());
        auto liquid = [&](int n) -> Phase {
            if (n == 1) return {ref(d.FL1_OUT), &d.HL1, &d.X1, &comps, &d.RHOL1};
            return {ref(d.FL2_OUT), &d.HL2, &d.X2, &comps, &d.RHOL2};
        };
        auto vapour = [&] {
            const int slot = FlashSlot(m_q, d);
            Phase p{ref(d.FV_OUT), &d.HV, nullptr, nullptr, &d.RHOV};
            WithFlash<true, true>(m_q, d, slot, [&](auto& e) { p.x = &e.Y, p.comps = &m_q.value(e.ComponentSet()); });
            Take(c, p, 71, 72, 73 + slot, 77);
            Closing(78, c, d);
        };
        auto all = [&] {
            const int slot = FlashSlot(m_q, d);
            if (m_q.value(*d.DECANT)) {
                Take(c, liquid(1), 82, 83, 84, 85);
            } else if (slot == 0 || slot == 1) {
                // The electrolyte flash gives its liquid-and-salt composition.
                Phase p{ref(d.FL_OUT), &d.HL, nullptr, nullptr, &d.RHOL};
                WithFlash<true, false>(m_q, d, slot, [&](auto& e) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e)>, QV_PROPS_EFLASH>)
                        p.x = &e.XS;
                    else
                        p.x = &e.X;
                    p.comps = &m_q.value(e.ComponentSet());
                });
                Take(c, p, 86, 87, 88 + slot, 90);
            } else {
                WithFlash<false, true>(m_q, d, slot, [&](auto& e) {
                    Take(c,
                         {ref(d.FL1_OUT), ref(d.FL2_OUT), &d.HL1, &d.HL2, &e.X1, &e.X2, m_q.value(e.ComponentSet()),
                          &d.RHOL1, &d.RHOL2},
                         slot == 2 ? 91 : 95);
                });
            }
            Closing(99, c, d);
        };
        auto one = [&](int first, int n) {
            Take(c, liquid(n), first, first + 1, first + 2, first + 3);
            Closing(first + 4, c, d);
        };
        Connection(c, phase, d, {55, 63, 103, 111}, m_h.hot ? kPortOrder : kColdMixedOrder, vapour, all, one);
    }

    // ---------------------------------------------------------------------
    // The direct case.
    void FromSide() {
        QV_KORVELSIDE& s = m_h.side;
        if (Connected(m_h.out)) Link(137, PortStream(m_q, m_h.out), Product(m_q, s));
        if (Connected(m_h.decant)) Link(144, PortStream(m_q, m_h.decant), Decant(m_q, s));
        m_h.EachConnection(m_q, [&](QV_APPORT& c, QV_PHASES& phase) { SideConnection(c, phase); });
        if (!ReverseFlow()) return;
        m_h.EachOutlet(m_q, [&](QV_APPORT& p, bool single) {
            Link(single ? 219 : 223, PortReverse(m_q, p), ProductReverse(m_q, s));
        });
    }

    // The side's phases: its flow times a phase fraction, its liquid
    // enthalpies, compositions and densities, and the enthalpies and
    // compositions of its flash.
    void SideConnection(QV_APPORT& c, QV_PHASES& phase) {
        QV_KORVELSIDE& s = m_h.side;
        const SUValue& comps = m_q.value(s.ComponentSet());
        auto flow = [&](QV_VarParam& fraction) { return ref(s.F) * ref(fraction); };
        auto liquid = [&](int n) -> Phase {
            if (n == 1) return {flow(s.LF1), &s.HL1, &s.X1, &comps, &s.RHOL1};
            return {flow(s.LF2), &s.HL2, &s.X2, &comps, &s.RHOL2};
        };
        // The flash's enthalpy and composition links come in pairs, one
        // pair per flash.
        auto vapour = [&] {
            const int slot = FlashSlot(m_q, s);
            Phase p{flow(s.VF), nullptr, nullptr, nullptr, &s.RHOV};
            WithFlash<true, true>(m_q, s, slot,
                                  [&](auto& e) { p.h = &e.HV, p.x = &e.Y, p.comps = &m_q.value(e.ComponentSet()); });
            Take(c, p, 167, 168 + 2 * slot, 169 + 2 * slot, 176);
            Closing(177, c, s);
        };
        auto all = [&] {
            const int slot = FlashSlot(m_q, s);
            if (m_q.value(*s.DECANT)) {
                Take(c, liquid(1), 181, 182, 183, 184);
            } else if (slot == 0 || slot == 1) {
                Phase p{flow(s.LF), nullptr, nullptr, nullptr, &s.RHOL};
                WithFlash<true, false>(m_q, s, slot, [&](auto& e) {
                    p.h = &e.HL, p.x = &e.X, p.comps = &m_q.value(e.ComponentSet());
                });
                Take(c, p, 185, 186 + 2 * slot, 187 + 2 * slot, 190);
            } else {
                WithFlash<false, true>(m_q, s, slot, [&](auto& e) {
                    Take(c,
                         {flow(s.LF1), flow(s.LF2), &e.HL1, &e.HL2, &e.X1, &e.X2, m_q.value(e.ComponentSet()), &s.RHOL1,
                          &s.RHOL2},
                         slot == 2 ? 191 : 195);
                });
            }
            Closing(199, c, s);
        };
        auto one = [&](int first, int n) {
            Take(c, liquid(n), first, first + 1, first + 2, first + 3);
            Closing(first + 4, c, s);
        };
        Connection(c, phase, s, {151, 159, 203, 211}, kPortOrder, vapour, all, one);
    }

    QV_KORVEL& m_m;
    kv::Eqs& m_q;
    HalfMembers m_h;
    int m_group;
};

}  // namespace

void OutletLinks(QV_KORVEL& m, kv::Eqs& q, Half h) { Outlets(m, q, h).Write(); }

}  // namespace korvel
