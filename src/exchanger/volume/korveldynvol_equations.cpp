// The holdup's equations: the links to its property or flash sub-model, its
// mole and energy balances, its phase holdups, volumes and internal energy,
// its outlet flow and stream states, and the holdups of its polymer,
// catalyst and solid attributes. One description serves both registration
// passes (see runtime/equations.h).
#include "exchanger/volume/korveldynvol.h"

#include "exchanger/volume/statements.h"
#include "procedures/procedures.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

using namespace kv;
using exchanger::Fractions;
using props::Is;
namespace holdup = exchanger::holdup;

namespace {

using exchanger::EachInt;
using exchanger::EachName;
using exchanger::EachPair;

// The group offset of a statement, from the block of holdup::kNumbering it
// lies in: a block of one group gives it, the sub-model links have one
// group per statement, and within the balances and the outlet streams each
// row below names the first statement of a group.
int Group(int stmt) {
    for (const kv::EquationBlock& b : holdup::kNumbering) {
        if (stmt < b.statements.first || stmt > b.statements.Last()) continue;
        if (b.firstGroup == b.lastGroup) return b.firstGroup;
        if (b.lastGroup - b.firstGroup + 1 == b.statements.size) return b.firstGroup + stmt - b.statements.first;
        break;
    }
    constexpr kv::Block b = holdup::kBalances, o = holdup::kOutletStreams;
    static constexpr std::pair<int, int> kFirst[] = {
        {b[0], 310}, {b[1], 311},  {b[10], 312}, {b[13], 313}, {b[18], 314}, {o[0], 316},  {o[1], 317},  {o[2], 318},
        {o[5], 319}, {o[12], 320}, {o[13], 321}, {o[14], 322}, {o[24], 323}, {o[27], 324}, {o[28], 325}};
    int k = 0;
    for (const auto& [first, group] : kFirst)
        if (stmt >= first) k = group;
    return k;
}

// Statement `stmt` as an explicit equation, named QV_Eqn<stmt>.
void Eq(Eqs& q, int stmt, const Rel& r) { q.equation(eqn(stmt), Group(stmt), r); }
// A statement written expr = 0 whose residual is the expression itself.
Rel Zero(const kv::X& x) { return {x}; }

// The time derivative of a holdup that may be missing.
kv::X Ddt(QV_Variable* v) { return v ? ddt(*v) : ref(static_cast<QV_VarParam*>(nullptr)); }
// Accumulation per hour: the derivative per model time unit times 3600 over
// the seconds per model time unit.
kv::X Acc(QV_KORVELDYNVOL& m, QV_Variable* v) { return Ddt(v) * (kv::X(3600) / ref(m.TIMESCALER)); }

// A sum over an integer set, one operand per element.
template <class F>
kv::X SumOver(const Read& r, const SUValue& set, F f) {
    kv::X x = kv::X::op(EOp::Sigma, {});
    EachInt(r, set, [&](int i) { x.append(f(i)); });
    x.push(EOp::EndList);
    return x;
}

// The names of a set whose term(c) can be written. A name whose elements
// are missing (a polymer or catalyst name that is not a component) takes no
// part: its term is written as statement `stmt` of its own, which, like any
// statement with a missing element, is left out and counted as skipped.
template <class F>
std::vector<const char*> Present(Eqs& q, int stmt, const SUValue& set, F term) {
    std::vector<const char*> present;
    EachName(q, set, [&](const char* c) {
        const kv::X t = term(c);
        if (t.valid())
            present.push_back(c);
        else
            Eq(q, stmt, Zero(t));
    });
    return present;
}

// The sum of f(c) over the names, written out term by term (one name: its
// term alone).
template <class F>
kv::X SumEach(const std::vector<const char*>& names, F f) {
    std::optional<kv::X> sum;
    for (const char* c : names) sum = sum ? *sum + f(c) : f(c);
    return *sum;
}

// The balance of an attribute holdup carried by the components of `comps`
// (the first statement of `rows`), then its closure (the second): the
// accumulation plus the attribute leaving minus the attribute entering is
// zero, the flow of an attribute being the stream's flow of each
// component's mass times the attribute's value; the holdup is the outlet
// value times the components' mass held. One balance and one closure for
// the one holdup, whatever the number of components; none without one.
void Attribute(Eqs& q, QV_KORVELDYNVOL& m, const kv::Block& rows, const SUValue& comps, QV_Variable* holdup,
               QV_VarParam* out, QV_VarParam* in) {
    auto net = [&](const char* c) {
        const kv::X mw = ref(m.MWS.Find(c));
        return ref(m.OUT_P_F) * ref(m.OUT_P_Z.Find(c)) * (mw * ref(out)) -
               ref(m.IN_F_F) * ref(m.IN_F_Z.Find(c)) * (mw * ref(in));
    };
    auto mass = [&](const char* c) { return ref(out) * ref(m.MC.Find(c)) * ref(m.MWS.Find(c)); };
    const auto flowing = Present(q, rows[0], comps, net);
    const auto held = Present(q, rows[1], comps, mass);
    if (!flowing.empty()) Eq(q, rows[0], Zero(Acc(m, holdup) + SumEach(flowing, net)));
    if (!held.empty()) Eq(q, rows[1], ref(holdup) == SumEach(held, mass));
}

// The fluid part of the holdup's mass that the solids' outlet flows share
// by the valid phases: its outlet flow, molar weight and holdup, and which
// of the three forms (0 liquid only, 1 with free water, 2 vapour and liquid)
// it is; none with "Vapor-Only" or "Solid-Only".
struct Fluid {
    int form;
    QV_VarParam& flow;
    QV_VarParam& mw;
    QV_VarParam& holdup;
};
std::optional<Fluid> FluidOf(const Read& r, QV_KORVELDYNVOL& m) {
    if (Is(r, "Liquid-Only", m.VALIDPHASES)) return Fluid{0, m.OUT_P_F, m.MWL, m.M};
    if (Is(r, "Liquid-FreeWater", m.VALIDPHASES) || Is(r, "Vapor-Liquid-FreeWater", m.VALIDPHASES))
        return Fluid{1, m.OUT_P_F, m.MWL1, m.ML1};
    if (Is(r, "Vapor-Liquid", m.VALIDPHASES) || Is(r, "Vapor-Liquid-Liquid", m.VALIDPHASES))
        return Fluid{2, m.FL_OUT, m.MWL, m.ML};
    return std::nullopt;
}

}  // namespace

void QV_KORVELDYNVOL::Equations(Eqs& q) {
    SubModelLinks(q);
    Balances(q);
    PhaseHoldups(q);
    OutletStreams(q);
    PolymerAttributes(q);
    // Without solids their volume and holdups are zero (holdup::kNoSolids).
    if (!Is(q, "Yes", SOLIDSPRESENT)) {
        constexpr kv::Block b = holdup::kNoSolids;
        Eq(q, b.At(0), ref(VSOLID) == 0);
        Eq(q, b.At(1), ref(SUM_NC) == 0);
        Eq(q, b.At(2), ref(SUM_CI) == 0);
        return;
    }
    NcSolids(q);
    CiSolids(q);
}

// holdup::kSubModelLinks: each member of the selected sub-model's element 1
// equals the holdup's member of the same meaning, the sub-model's on the
// left; a composition per component that both lists hold.
void QV_KORVELDYNVOL::SubModelLinks(Eqs& q) {
    // The runs of the links of a sub-model: the whole of them for the
    // solid, vapour, liquid and three-phase ones, else its state and its
    // scalars.
    constexpr int kThreePhase = 16;
    constexpr kv::Layout b(holdup::kSubModelLinks, {{0, 5}, {5, 5}, {10, 5}, {15, 2}, {18, 2}, {21, 2}, {26, 7}, {33, 2},
                                                    {38, 7}, {45, 2}, {50, 7}, {58, kThreePhase}, {74, kThreePhase}});
    using enum exchanger::Slot;
    const SUValue& mine = q.value(ComponentSet());
    auto link = [&](int stmt, QV_VarParam& theirs, QV_VarParam& own) { Eq(q, stmt, ref(theirs) == ref(own)); };
    // Scalar links, (sub-model member, holdup member), one statement each of
    // `rows` from `first`.
    using Pairs = std::initializer_list<std::pair<QV_VarParam*, QV_VarParam*>>;
    auto scalars = [&](const kv::Block& rows, int first, Pairs pairs) {
        for (const auto& [theirs, own] : pairs) link(rows[first++], *theirs, *own);
    };
    auto links = [&](int stmt, auto& e, auto& theirs, auto& own) {
        exchanger::EachShared(q, q.value(e.ComponentSet()), mine,
                              [&](const char* c) { Eq(q, stmt, ref(theirs.Find(c)) == ref(own.Find(c))); });
    };
    auto state = [&](const kv::Block& rows, int first, auto& e) { scalars(rows, first, {{&e.T, &T}, {&e.P, &P}}); };
    // Solid, vapour and liquid: state, composition, enthalpy, density (five
    // statements).
    auto single = [&](const kv::Block& rows, auto& e, auto& composition, QV_VarParam& rho) {
        state(rows, 0, e);
        links(rows[2], e, composition, Z);
        scalars(rows, 3, {{&e.H, &H}, {&e.RHO, &rho}});
    };
    IfSelected(q, Solid, PSOL, QV_PSOL_SET1, [&](QV_PROPS_SOLID& e) { single(b.Rows(0, 5), e, e.X, RHO); });
    IfSelected(q, Vapour, PVAP, QV_PVAP_SET1, [&](QV_PROPS_VAPOR& e) { single(b.Rows(5, 5), e, e.Y, RHOV); });
    IfSelected(q, Liquid, PLIQ, QV_PLIQ_SET1, [&](QV_PROPS_LIQUID& e) { single(b.Rows(10, 5), e, e.X, RHOL); });
    IfSelected(q, ELiquid, PELIQ, QV_PELIQ_SET1, [&](QV_PROPS_EFLASH& e) {
        state(b.Rows(15, 2), 0, e);
        links(b.At(17), e, e.XS, Z);
        scalars(b.Rows(18, 2), 0, {{&e.HLS, &H}, {&e.RHOLS, &RHOL}});
        links(b.At(20), e, e.GEN, GEN);
    });
    IfSelected(q, LiquidWater, PLIQW, QV_PLIQW_SET1, [&](QV_PROPS_LWE& e) {
        state(b.Rows(21, 2), 0, e);
        links(b.At(23), e, e.Z, Z);
        links(b.At(24), e, e.X1, X1);
        links(b.At(25), e, e.X2, X2);
        scalars(b.Rows(26, 7), 0, {{&e.H, &H},
                                   {&e.LF1, &LF1},
                                   {&e.LF2, &LF2},
                                   {&e.HL1, &HL1},
                                   {&e.HL2, &HL2},
                                   {&e.RHOL1, &RHOL1},
                                   {&e.RHOL2, &RHOL2}});
    });
    IfSelected(q, Flash2, PFLASH2, QV_PFLASH2_SET1, [&](QV_PROPS_FLASH2& e) {
        state(b.Rows(33, 2), 0, e);
        links(b.At(35), e, e.Z, Z);
        links(b.At(36), e, e.Y, Y);
        links(b.At(37), e, e.X, X);
        scalars(b.Rows(38, 7), 0, {{&e.H, &H},
                                   {&e.VF, &VF},
                                   {&e.LF, &LF},
                                   {&e.HV, &HV},
                                   {&e.HL, &HL},
                                   {&e.RHOV, &RHOV},
                                   {&e.RHOL, &RHOL}});
    });
    // The electrolyte flash's true-component mixture and its liquid-and-salt
    // phase stand for the holdup's mixture and liquid.
    IfSelected(q, EFlash2, PEFLASH2, QV_PEFLASH2_SET1, [&](QV_PROPS_EFLASH& e) {
        state(b.Rows(45, 2), 0, e);
        links(b.At(47), e, e.ZT, Z);
        links(b.At(48), e, e.XS, X);
        links(b.At(49), e, e.Y, Y);
        scalars(b.Rows(50, 7), 0, {{&e.HT, &H},
                                   {&e.VF, &VF},
                                   {&e.LSF, &LF},
                                   {&e.HV, &HV},
                                   {&e.HLS, &HL},
                                   {&e.RHOV, &RHOV},
                                   {&e.RHOLS, &RHOL}});
        links(b.At(57), e, e.GEN, GEN);
    });
    // The three-phase flashes: state, four compositions, ten scalars.
    auto threePhase = [&](const kv::Block& rows, auto& e) {
        state(rows, 0, e);
        links(rows[2], e, e.Z, Z);
        links(rows[3], e, e.X1, X1);
        links(rows[4], e, e.X2, X2);
        links(rows[5], e, e.Y, Y);
        scalars(rows, 6, {{&e.H, &H},
                            {&e.VF, &VF},
                            {&e.LF1, &LF1},
                            {&e.LF2, &LF2},
                            {&e.HV, &HV},
                            {&e.HL1, &HL1},
                            {&e.HL2, &HL2},
                            {&e.RHOV, &RHOV},
                            {&e.RHOL1, &RHOL1},
                            {&e.RHOL2, &RHOL2}});
    };
    IfSelected(q, Flash2W, PFLASH2W, QV_PFLASH2W_SET1,
               [&](QV_PROPS_FLASH2W& e) { threePhase(b.Rows(58, kThreePhase), e); });
    IfSelected(q, Flash3, PFLASH3, QV_PFLASH3_SET1,
               [&](QV_PROPS_FLASH3& e) { threePhase(b.Rows(74, kThreePhase), e); });
}

// holdup::kBalances: the total holdup, the component and energy balances
// and the availability fractions of the outlets.
void QV_KORVELDYNVOL::Balances(Eqs& q) {
    constexpr kv::Block b = holdup::kBalances;
    const SUValue& comps = q.value(ComponentSet());
    const bool reverse = exchanger::ReverseFlow(q, *this);
    // With true components the balance is kept on MCP, with the generation
    // of the electrolyte chemistry, and MC follows from it.
    const bool trueComps =
        Is(q, "YES", TRUECOMPS) && (Is(q, "Liquid-Only", VALIDPHASES) || Is(q, "Vapor-Liquid", VALIDPHASES));
    auto z = [](Fractions& array, const char* c) { return ref(array.Find(c)); };
    auto generation = [&](const char* c) { return ref(KTC.GlobalLink()) * ref(M) * ref(GEN.Find(c)); };
    auto trueHoldup = [&](int stmt, const char* c) {
        Eq(q, stmt, ref(MC.Find(c)) == ref(MCP.Find(c)) * (1.0 + ref(GEN.Find(c))) + ref(TOL_MCP.GlobalLink()) *
                                                                                      ref(GEN.Find(c)));
    };
    auto in = [&](QV_VarParam& f, Fractions& zf, const char* c) { return ref(f) * z(zf, c); };

    Eq(q, b.At(0), ref(M) == sigma(q, comps, [&](const char* c) { return ref(MC.Find(c)); }));
    props::EachComponent(q, comps, [&](const char* c, int) {
        if (reverse) {
            const kv::X inflow = kv::max(0, ref(IN_F_F)) * z(IN_F_Z, c) + kv::min(0, ref(IN_F_F)) * z(IN_F_ZREV, c);
            const kv::X forward = kv::max(0, ref(OUT_P_F)) * z(OUT_P_Z, c);
            const kv::X backward = kv::min(0, ref(OUT_P_F)) * z(OUT_P_ZREV, c);
            if (trueComps) {
                Eq(q, b.At(1), Acc(*this, MCP.Find(c)) == inflow - forward - backward + generation(c));
                trueHoldup(b.At(2), c);
            } else {
                Eq(q, b.At(3), Zero(Acc(*this, MC.Find(c)) + (backward + (forward - inflow))));
            }
        } else if (q.value(*DECANT)) {
            if (trueComps) {
                Eq(q, b.At(4),
                   Acc(*this, MCP.Find(c)) ==
                       in(IN_F_F, IN_F_Z, c) - in(OUT_P_F, OUT_P_Z, c) - in(OUT_WD_F, OUT_WD_Z, c) + generation(c));
                trueHoldup(b.At(5), c);
            } else {
                Eq(q, b.At(6),
                   Zero(Acc(*this, MC.Find(c)) +
                        (in(OUT_WD_F, OUT_WD_Z, c) + (in(OUT_P_F, OUT_P_Z, c) - in(IN_F_F, IN_F_Z, c)))));
            }
        } else if (trueComps) {
            Eq(q, b.At(7), Acc(*this, MCP.Find(c)) == in(IN_F_F, IN_F_Z, c) - in(OUT_P_F, OUT_P_Z, c) + generation(c));
            trueHoldup(b.At(8), c);
        } else {
            Eq(q, b.At(9), Zero(Acc(*this, MC.Find(c)) + (in(OUT_P_F, OUT_P_Z, c) - in(IN_F_F, IN_F_Z, c))));
        }
    });

    // The energy balance: the NC solids' outflow (mass flow times MJ/kg),
    // then the streams, the CI solids and the NC solids' inflow.
    const QV_SetValue& nc = q.value(*NCSOLID), &ci = q.value(*CISOLID);
    const kv::X ncOut =
        SumOver(q, nc, [&](int j) { return 0.001 * (ref(OUT_P_FM_NC.Find(j)) * ref(OUT_P_HM_NC.Find(j))); });
    const kv::X ciIn = SumOver(q, ci, [&](int j) { return ref(SIGMAFH_CI.Find(j)); });
    const kv::X ciOut = SumOver(q, ci, [&](int j) { return ref(OUT_P_F_CI.Find(j)) * ref(OUT_P_H_CI.Find(j)); });
    const kv::X ncIn = SumOver(q, nc, [&](int j) { return ref(SIGMAFMHM_NC.Find(j)); });
    auto energy = [&](int stmt, const kv::X& streams) {
        Eq(q, stmt, Zero(Acc(*this, &E) + (ncOut - (streams + ciIn - ciOut + ncIn))));
    };
    auto h = [](QV_VarParam& f, QV_VarParam& enthalpy) { return ref(f) * ref(enthalpy); };
    if (reverse)
        energy(b.At(10), kv::max(0, ref(IN_F_F)) * ref(IN_F_H) + kv::min(0, ref(IN_F_F)) * ref(IN_F_HREV) -
                        kv::max(0, ref(OUT_P_F)) * ref(OUT_P_H) - kv::min(0, ref(OUT_P_F)) * ref(OUT_P_HREV));
    else if (q.value(*DECANT))
        energy(b.At(11), h(IN_F_F, IN_F_H) - h(OUT_P_F, OUT_P_H) - h(OUT_WD_F, OUT_WD_H));
    else
        energy(b.At(12), h(IN_F_F, IN_F_H) - h(OUT_P_F, OUT_P_H));

    // The outlets' availability: with a decant outlet each follows the
    // inlet's, ramped down with the fraction of the phases it carries.
    auto ramp = [&](int stmt, int id, QV_VarParam& fraction, QV_VarParam& out) {
        q.procedure<QVProc_PMINRAMP>(eqn(stmt), Group(stmt), id, [&](ProcArgs& a) {
            a.var(IN_F_AV);
            a.var(fraction);
            a.var(*FRAC_MIN);
            a.var(out);
        });
    };
    if (q.value(*DECANT)) {
        if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
            ramp(b.At(13), 209726912, LF1, OUT_P_AV);
        } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
            Eq(q, b.At(14), ref(VL1F) == ref(LF1) + ref(VF));
            ramp(b.At(15), 209730720, VL1F, OUT_P_AV);
        }
        ramp(b.At(16), 209731392, LF2, OUT_WD_AV);
    } else {
        Eq(q, b.At(17), ref(OUT_P_AV) == ref(IN_F_AV));
    }
    if (reverse) Eq(q, b.At(18), ref(IN_F_AVREV) == ref(OUT_P_AVREV));
}

// holdup::kPhaseHoldups, by the valid phases: the phase holdups and volumes,
// the internal energy, the outlet phase flows and the outlet molar volumes.
void QV_KORVELDYNVOL::PhaseHoldups(Eqs& q) {
    constexpr kv::Layout b(holdup::kPhaseHoldups, {{0, 4}, {4, 4}});
    const kv::X pv = ref(UCF13.GlobalLink()) * ref(P) * ref(V);
    const kv::X vessel = ref(EQUIPMASS) * ref(EQUIPCP) * ref(T) / ref(UCF18.GlobalLink());
    const bool withVessel = !Is(q, "No", EQHEATCAP);
    const bool trueComps = Is(q, "Yes", TRUECOMPS);
    const kv::X ci = ref(SUM_CI) * SumOver(q, q.value(*CISOLID), [&](int j) { return ref(OUT_P_H_CI.Find(j)); });
    const kv::X nc =
        0.001 * (ref(SUM_NC) * SumOver(q, q.value(*NCSOLID), [&](int j) { return ref(OUT_P_HM_NC.Find(j)); }));
    // E = the phases' enthalpy - UCF13 P V, plus the vessel's heat and the
    // solids' enthalpy: statement `plain` without the vessel, `heated` with.
    auto energy = [&](int plain, int heated, const kv::X& phases) {
        if (withVessel)
            Eq(q, heated, ref(E) == phases - pv + vessel + (ci + nc));
        else
            Eq(q, plain, ref(E) == phases - pv + ci + nc);
    };
    auto heldAs = [&](int stmt, QV_VarParam& holdup, QV_VarParam& volume, QV_VarParam& rho) {
        Eq(q, stmt, ref(holdup) == ref(volume) * ref(rho));
    };
    auto share = [&](int stmt, QV_VarParam& part, QV_VarParam& fraction) {
        Eq(q, stmt, ref(part) == ref(M) * ref(fraction));
    };
    // An outlet phase flow: its fraction of the outflow, or of the outlet
    // flow as its phase's share of the holdup.
    auto fractionOut = [&](int stmt, QV_VarParam& flow, QV_VarParam& fraction) {
        Eq(q, stmt, ref(flow) == ref(fraction) * ref(F_OUTR));
    };
    auto heldOut = [&](int stmt, QV_VarParam& flow, QV_VarParam& holdup) {
        Eq(q, stmt, ref(flow) * ref(M) == ref(OUT_P_F) * ref(holdup));
    };
    auto molarVolume = [&](int stmt, QV_VarParam& v, QV_VarParam& rho) {
        Eq(q, stmt, kv::X(1.0) == ref(v) * ref(rho));
    };
    auto perPhase = [](QV_VarParam& f, QV_VarParam& rho) { return ref(f) / ref(rho); };
    auto enthalpy = [](QV_VarParam& holdup, QV_VarParam& h) { return ref(holdup) * ref(h); };
    const kv::X trueEnthalpy = sigma(q, ComponentSet(), [&](const char* c) { return ref(MCP.Find(c)); }) * ref(H);

    // One phase and no solids' terms (the four statements of `rows`).
    auto single = [&](const kv::Block& rows, QV_VarParam& rho) {
        heldAs(rows[0], M, V, rho);
        if (withVessel)
            Eq(q, rows[2], ref(E) == ref(M) * ref(H) - pv + vessel);
        else
            Eq(q, rows[1], Zero(ref(E) + (pv - ref(M) * ref(H))));
        molarVolume(rows[3], OUT_P_V, rho);
    };
    if (Is(q, "Vapor-Only", VALIDPHASES)) {
        single(b.Rows(0, 4), RHOV);
    } else if (Is(q, "Solid-Only", VALIDPHASES)) {
        single(b.Rows(4, 4), RHO);
    } else if (Is(q, "Liquid-Only", VALIDPHASES)) {
        heldAs(b.At(8), M, V, RHOL);
        energy(trueComps ? b.At(9) : b.At(10), trueComps ? b.At(11) : b.At(12),
               trueComps ? trueEnthalpy : ref(M) * ref(H));
        molarVolume(b.At(13), OUT_P_V, RHOL);
    } else if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
        heldAs(b.At(14), ML1, VL1, RHOL1);
        heldAs(b.At(15), ML2, VL2, RHOL2);
        Eq(q, b.At(16), ref(V) == ref(VL1) + ref(VL2) + ref(VSOLID));
        share(b.At(17), ML1, LF1);
        share(b.At(18), ML2, LF2);
        energy(b.At(19), b.At(20), enthalpy(ML1, HL1) + enthalpy(ML2, HL2));
        if (q.value(*DECANT)) {
            fractionOut(b.At(21), FL1_OUT, LF1);
            fractionOut(b.At(22), FL2_OUT, LF2);
        } else {
            heldOut(b.At(23), FL1_OUT, ML1);
            heldOut(b.At(24), FL2_OUT, ML2);
        }
        if (q.value(*DECANT)) {
            molarVolume(b.At(25), OUT_WD_V, RHOL2);
            molarVolume(b.At(26), OUT_P_V, RHOL1);
        } else {
            Eq(q, b.At(27), ref(OUT_P_V) == perPhase(LF1, RHOL1) + perPhase(LF2, RHOL2));
        }
    } else if (Is(q, "Vapor-Liquid", VALIDPHASES)) {
        heldAs(b.At(28), ML, VL, RHOL);
        heldAs(b.At(29), MV, VV, RHOV);
        Eq(q, b.At(30), ref(V) == ref(VL) + ref(VV) + ref(VSOLID));
        Eq(q, b.At(31), ref(M) == ref(MV) + ref(ML));
        share(b.At(32), ML, LF);
        energy(trueComps ? b.At(33) : b.At(34), trueComps ? b.At(35) : b.At(36),
               trueComps ? trueEnthalpy : enthalpy(ML, HL) + enthalpy(MV, HV));
        heldOut(b.At(37), FL_OUT, ML);
        heldOut(b.At(38), FV_OUT, MV);
        Eq(q, b.At(39), ref(OUT_P_V) == perPhase(VF, RHOV) + perPhase(LF, RHOL));
    } else if (Is(q, "Vapor-Liquid-Liquid", VALIDPHASES) || Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
        heldAs(b.At(40), ML1, VL1, RHOL1);
        heldAs(b.At(41), ML2, VL2, RHOL2);
        heldAs(b.At(42), MV, VV, RHOV);
        Eq(q, b.At(43), ref(V) == ref(VL1) + ref(VL2) + (ref(VV) + ref(VSOLID)));
        Eq(q, b.At(44), ref(M) == ref(MV) + ref(ML1) + ref(ML2));
        share(b.At(45), ML1, LF1);
        share(b.At(46), ML2, LF2);
        energy(b.At(47), b.At(48), enthalpy(ML1, HL1) + enthalpy(ML2, HL2) + enthalpy(MV, HV));
        if (q.value(*DECANT)) {
            fractionOut(b.At(49), FV_OUT, VF);
            fractionOut(b.At(50), FL1_OUT, LF1);
            fractionOut(b.At(51), FL2_OUT, LF2);
        } else {
            heldOut(b.At(52), FL1_OUT, ML1);
            heldOut(b.At(53), FL2_OUT, ML2);
            heldOut(b.At(54), FV_OUT, MV);
        }
        if (q.value(*DECANT)) {
            molarVolume(b.At(55), OUT_WD_V, RHOL2);
            Eq(q, b.At(56), ref(OUT_P_V) * (ref(VF) + ref(LF1)) == perPhase(VF, RHOV) + perPhase(LF1, RHOL1));
        } else {
            Eq(q, b.At(57), ref(OUT_P_V) == perPhase(VF, RHOV) + perPhase(LF1, RHOL1) + perPhase(LF2, RHOL2));
        }
    }
}

// holdup::kOutletStreams: the component holdups and the pressure, the outlet
// flow from the volume's deviation and its limits, the outlet, decant and
// reverse-inlet states, the molecular weights and the catalyst attributes.
void QV_KORVELDYNVOL::OutletStreams(Eqs& q) {
    constexpr kv::Layout b(holdup::kOutletStreams, {{28, 2}, {30, 2}});
    const SUValue& comps = q.value(ComponentSet());
    const bool reverse = exchanger::ReverseFlow(q, *this);
    auto each = [&](int stmt, Fractions& lhs, Fractions& rhs) {
        props::EachComponent(q, comps, [&](const char* c, int) { Eq(q, stmt, ref(lhs.Find(c)) == ref(rhs.Find(c))); });
    };
    auto same = [&](int stmt, QV_VarParam& lhs, QV_VarParam& rhs) { Eq(q, stmt, ref(lhs) == ref(rhs)); };

    props::EachComponent(q, comps,
                         [&](const char* c, int) { Eq(q, b.At(0), ref(MC.Find(c)) == ref(M) * ref(Z.Find(c))); });
    same(b.At(1), P, IN_F_P);

    // The outflow exceeds the inflow while the volume exceeds its set value,
    // by the relative deviation times the gain and the flow (at least 1).
    if (reverse) {
        q.runtimeIf(
            "QV_If36", ref(IN_F_F) >= 0,
            [&] {
                Eq(q, b.At(2),
                   ref(OUT_P_F) == ref(IN_F_F) + kv::max(ref(IN_F_F), 1) * ref(V_GAIN) * (ref(V) - ref(VOL)) / ref(VOL));
            },
            [&] {
                Eq(q, b.At(3),
                   ref(IN_F_F) ==
                       ref(OUT_P_F) + kv::min(ref(IN_F_F), -1) * ref(V_GAIN) * (ref(V) - ref(VOL)) / ref(VOL));
            });
    } else {
        Eq(q, b.At(4),
           ref(F_OUTR) == kv::max(ref(IN_F_F) + kv::max(ref(IN_F_F), 1) * ref(V_GAIN) *
                                                    (kv::max(ref(V), 0) - ref(VOL)) / ref(VOL),
                                  0));
    }

    auto limit = [&](int stmt, int id, QV_VarParam& value, QV_VarParam& out) {
        q.procedure<QVProc_PLIMIT>(eqn(stmt), Group(stmt), id, [&](ProcArgs& a) {
            a.var(value);
            a.var(F_MIN.GlobalLink());
            a.var(F_MAX.GlobalLink());
            a.var(out);
        });
    };
    if (reverse) {
        same(b.At(5), OUT_P_F, F_OUTR);
        // The balances of the reverse-flow form carry no decant outflow, so
        // nothing leaves through the decant outlet while they hold (the
        // limits that give it a flow belong to the forward form).
        if (q.value(*DECANT)) q.equation("No_decant_in_reverse", Group(b.At(5)), ref(OUT_WD_F) == 0);
    } else if (q.value(*DECANT)) {
        if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
            limit(b.At(6), 209730496, FL1_OUT, OUT_P_F);
            limit(b.At(7), 209725904, FL2_OUT, OUT_WD_F);
        } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
            Eq(q, b.At(8), ref(FVL1_OUT) == ref(FV_OUT) + ref(FL1_OUT));
            limit(b.At(9), 209731056, FVL1_OUT, OUT_P_F);
            limit(b.At(10), 209731168, FL2_OUT, OUT_WD_F);
        }
    } else {
        limit(b.At(11), 209731280, F_OUTR, OUT_P_F);
    }

    same(b.At(12), OUT_P_T, T);
    same(b.At(13), OUT_P_P, P);
    if (q.value(*DECANT)) {
        // The main outlet takes liquid 1 (with the vapour), the decant
        // outlet liquid 2, the free water.
        if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
            each(b.At(14), OUT_P_Z, X1);
            same(b.At(15), OUT_P_H, HL1);
        } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
            props::EachComponent(q, comps, [&](const char* c, int) {
                Eq(q, b.At(16),
                   ref(OUT_P_Z.Find(c)) * (ref(VF) + ref(LF1)) ==
                       ref(VF) * ref(Y.Find(c)) + ref(LF1) * ref(X1.Find(c)));
            });
            Eq(q, b.At(17), ref(OUT_P_H) * (ref(VF) + ref(LF1)) == ref(VF) * ref(HV) + ref(LF1) * ref(HL1));
        }
        same(b.At(18), OUT_WD_T, T);
        same(b.At(19), OUT_WD_P, P);
        each(b.At(20), OUT_WD_Z, X2);
        same(b.At(21), OUT_WD_H, HL2);
    } else {
        each(b.At(22), OUT_P_Z, Z);
        same(b.At(23), OUT_P_H, H);
    }
    if (reverse) {
        same(b.At(24), IN_F_TREV, T);
        each(b.At(25), IN_F_ZREV, Z);
        same(b.At(26), IN_F_HREV, H);
    }

    if (q.value(*POLYMERPROP) || q.value(*CATALYSTPROP)) {
        q.procedure<QVProc_PMOLWEIGHTS>(eqn(b.At(27)), Group(b.At(27)), 209732960, &ComponentList(), [&](ProcArgs& a) {
            a.vector(comps, [&](const char* c) { return MWS.Find(c); });
        });
    }
    if (!q.value(*CATALYSTPROP)) return;
    const QV_SetValue& catalyst = q.value(*CATALYST);
    EachInt(q, q.value(*SITES), [&](int i) {
        EachName(q, q.value(*CATSITEATTS), [&](const char* a) {
            Attribute(q, *this, b.Rows(28, 2), catalyst, MCATSITE.Find(i, a), OUT_P_CATSITE.Find(i, a),
                      IN_F_CATSITE.Find(i, a));
        });
    });
    EachName(q, q.value(*CATATTS), [&](const char* a) {
        Attribute(q, *this, b.Rows(30, 2), catalyst, MCATSCALAR.Find(a), OUT_P_CATSCALAR.Find(a),
                  IN_F_CATSCALAR.Find(a));
    });
}

// holdup::kPolymerLinks to kSiteMoments, with the polymer option on: the
// moments linked to the selected sub-model, the chain-length distribution,
// the attribute holdups and the moments from the outlet attributes, without
// or with sites.
void QV_KORVELDYNVOL::PolymerAttributes(Eqs& q) {
    if (!q.value(*POLYMERPROP)) return;
    constexpr kv::Block b = holdup::kPolymerLinks;
    WithPolymerSubModel(q, [&](int k, auto& e) {
        Eq(q, b[3 * k], ref(e.ZMOMC) == ref(ZMOMC));
        exchanger::EachShared(q, q.value(*e.SEGMENTS), q.value(*SEGMENTS), [&](const char* s) {
            Eq(q, b[3 * k + 1], ref(e.SFLOWC.Find(s)) == ref(SFLOWC.Find(s)));
        });
        Eq(q, b[3 * k + 2], ref(e.SMOMC) == ref(SMOMC));
    });

    const QV_SetValue& polymer = q.value(*POLYMER), &segments = q.value(*SEGMENTS);
    // The distribution is carried with the polymers' holdup: one relation
    // per point, its terms summed over the polymer components. Its flows are
    // per hour like every other balance's, so each derivative, taken per
    // model time unit, carries the factor 3600 / TIMESCALER too; without it
    // the distribution would follow its flows TIMESCALER / 3600 times as
    // fast as the holdup it is carried with.
    if (Is(q, "On", *DISTRIBUTION.GlobalLink())) {
        EachInt(q, q.value(*RSET), [&](int r) {
            QV_POS_LARGE* w = OUT_P_W.Find(r);
            auto held = [&](const char* c) {
                QV_HOLDUP_MOL* mc = MC.Find(c);
                return Acc(*this, w) * ref(mc) + ref(w) * Acc(*this, mc);
            };
            auto flows = [&](const char* c) {
                return ref(IN_F_F) * ref(IN_F_Z.Find(c)) * ref(IN_F_W.Find(r)) - ref(OUT_P_F) * ref(OUT_P_Z.Find(c)) * ref(w);
            };
            const auto present = Present(q, b.At(18), polymer, [&](const char* c) { return held(c) - flows(c); });
            if (!present.empty()) Eq(q, b.At(18), 1000 * SumEach(present, held) == 1000 * SumEach(present, flows));
        });
    }

    // An element keyed by a fixed attribute name is looked up only where its
    // set holds the name: a relation whose scale or attribute is not there is
    // left out (a statement skipped for a missing element).
    auto held = [&](const char* key, QV_Set& set, auto find) -> kv::X {
        return ref(kv::StringInSet(key, q.value(set)) ? static_cast<QV_VarParam*>(find()) : nullptr);
    };
    // The moments' numbers, keys and sets are those of exchanger/moments.h,
    // which the host reads too.
    namespace moments = exchanger::moments;
    auto scale = [&](const char* key) { return held(key, *POLSCALESET, [&] { return POLSCALES.Find(key); }); };
    auto moment = [&](QV_VarParam& m, const char* key) { return 0.001 * ref(m) / scale(key); };
    auto scalar = [&](const char* key) { return held(key, ATTS, [&] { return OUT_P_POLSCALAR.Find(key); }); };
    // Each attribute balance takes two places: the scalar attributes', then
    // the segment attributes'.
    constexpr kv::Layout plain(holdup::kPlainBalances, {{0, 2}, {2, 2}});
    constexpr kv::Layout perSite(holdup::kSiteBalances, {{0, 2}, {2, 2}});
    const QV_SetValue& sites = q.value(*SITES);
    if (sites.SetSize() == 0) {
        EachName(q, q.value(*ATTS), [&](const char* a) {
            Attribute(q, *this, plain.Rows(0, 2), polymer, MSCALAR.Find(a), OUT_P_POLSCALAR.Find(a), IN_F_POLSCALAR.Find(a));
        });
        EachPair(q, q.value(*SEGATTS), segments, [&](const char* a, const char* s) {
            Attribute(q, *this, plain.Rows(2, 2), polymer, MSEG.Find(s, a), OUT_P_POLSEG.Find(s, a), IN_F_POLSEG.Find(s, a));
        });
        const moments::Form& f = moments::kPlain;
        const kv::Block at = moments::kHoldup.Of(f);
        Eq(q, at[moments::kZeroth], moment(ZMOMC, f.zeroth.key) == scalar(f.zeroth.key));
        EachName(q, segments, [&](const char* s) {
            const char* a = f.flows.key;
            Eq(q, at[moments::kFlows],
               0.001 * ref(SFLOWC.Find(s)) / scale(a) == held(a, SEGATTS, [&] { return OUT_P_POLSEG.Find(s, a); }));
        });
        if (!kv::StringInSet(f.second.key, q.value(*ATTS)))
            Eq(q, at[moments::kNoSecond], ref(SMOMC) == 0);
        else
            Eq(q, at[moments::kSecond], ref(SMOMC) / scale(f.second.key) == scalar(f.second.key));
        return;
    }
    EachInt(q, sites, [&](int i) {
        EachName(q, q.value(*SITEATTS), [&](const char* a) {
            Attribute(q, *this, perSite.Rows(0, 2), polymer, MSITE.Find(i, a), OUT_P_POLSITE.Find(i, a), IN_F_POLSITE.Find(i, a));
        });
        EachPair(q, q.value(*SITESEGATTS), segments, [&](const char* a, const char* s) {
            Attribute(q, *this, perSite.Rows(2, 2), polymer, MSITESEG.Find(s, i, a), OUT_P_POLSITESEG.Find(s, i, a),
                      IN_F_POLSITESEG.Find(s, i, a));
        });
    });
    // The outlet's moment is the sum over the sites.
    const moments::Form& f = moments::kPerSite;
    const kv::Block at = moments::kHoldup.Of(f);
    auto overSites = [&](const char* key) {
        return SumOver(q, sites,
                       [&](int i) { return held(key, SITEATTS, [&] { return OUT_P_POLSITE.Find(i, key); }); });
    };
    Eq(q, at[moments::kZeroth], moment(ZMOMC, f.zeroth.key) == overSites(f.zeroth.key));
    EachName(q, segments, [&](const char* s) {
        const char* a = f.flows.key;
        Eq(q, at[moments::kFlows], 0.001 * ref(SFLOWC.Find(s)) / scale(a) == SumOver(q, sites, [&](int i) {
                                       return held(a, SITESEGATTS, [&] { return OUT_P_POLSITESEG.Find(s, i, a); });
                                   }));
    });
    if (!kv::StringInSet(f.second.key, q.value(*SITEATTS)))
        Eq(q, at[moments::kNoSecond], ref(SMOMC) == 0);
    else
        Eq(q, at[moments::kSecond], ref(SMOMC) / scale(f.second.key) == overSites(f.second.key));
}

// holdup::kNcSolids, with solids present: the solids' volume and, with
// an NC substream, its density, outlet flow, attribute relations, balances
// and closures.
void QV_KORVELDYNVOL::NcSolids(Eqs& q) {
    constexpr kv::Block b = holdup::kNcSolids;
    Eq(q, b.At(0), ref(VSOLID) == ref(VCI) + ref(VNC));
    const QV_SetValue& nc = q.value(*NCSOLID);
    // An integer set is empty when it holds no element, whatever kind of
    // empty value it was given.
    if (nc.SetSize() == 0) {
        Eq(q, b.At(1), ref(SUM_NC) == 0);
        Eq(q, b.At(2), ref(VNC) == 0);
        return;
    }
    const SUValue& ncComps = q.value(kv::SetOf(NCSOLIDS));
    const QV_SetValue& ci = q.value(*CISOLID);
    const QV_SetValue& proxComps = q.value(*PROXANALCOMPS.GlobalLink());
    const QV_SetValue& genComps = q.value(*GENANALCOMPS.GlobalLink()), &genAtts = q.value(*GENANALATTS.GlobalLink());
    const QV_SetValue& sulfAtts = q.value(*SULFANALATTS.GlobalLink());

    q.procedure<QVProc_PDENS_MASS_NCSOLID>(eqn(b.At(3)), Group(b.At(3)), 209747632, &NCSOLIDS, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(ncComps, [&](const char* c) { return OUT_P_ZM_NC.Find(c); });
        auto matrix = [&](auto& array, QV_Global<QV_STRINGSET>& compSet, QV_Global<QV_STRINGSET>& attSet) {
            a.matrix(q.value(*compSet.GlobalLink()), q.value(*attSet.GlobalLink()),
                     [&](const char* c, const char* at) { return array.Find(c, at); });
        };
        matrix(OUT_P_PROXANAL, PROXANALCOMPS, PROXANALATTS);
        matrix(OUT_P_ULTANAL, ULTANALCOMPS, ULTANALATTS);
        matrix(OUT_P_SULFANAL, SULFANALCOMPS, SULFANALATTS);
        matrix(OUT_P_GENANAL, GENANALCOMPS, GENANALATTS);
        a.var(RHOM_NC);
    });

    // The NC substream leaves with its share of the holdup's mass.
    if (const auto fluid = FluidOf(q, *this)) {
        const kv::X ciFlow = SumOver(q, ci, [&](int j) { return ref(OUT_P_F_CI.Find(j)) * ref(MW_CI.Find(j)); });
        const kv::X ciMw = SumOver(q, ci, [&](int j) { return ref(MW_CI.Find(j)); });
        EachInt(q, nc, [&](int i) {
            Eq(q, b[4 + fluid->form],
               ref(OUT_P_FM_NC.Find(i)) == (ref(fluid->flow) * ref(fluid->mw) + ref(OUT_P_FM_NC.Find(i)) + ciFlow) *
                                               ref(SUM_NC) /
                                               (ref(fluid->holdup) * ref(fluid->mw) + ref(SUM_CI) * ciMw + ref(SUM_NC)));
        });
    }
    // The analyses run over the proximate-analysis components; a component
    // that another analysis does not cover has no relation in it (and is not
    // looked up there).
    const QV_SetValue& ultComps = q.value(*ULTANALCOMPS.GlobalLink());
    const QV_SetValue& sulfComps = q.value(*SULFANALCOMPS.GlobalLink());
    const kv::NameSet proxHeld(q, proxComps), ultHeld(q, ultComps), sulfHeld(q, sulfComps);
    EachName(q, proxComps, [&](const char* c) {
        if (!ultHeld.contains(c)) return;
        Eq(q, b.At(7), ref(OUT_P_PROXANAL.Find(c, "ASH")) == ref(OUT_P_ULTANAL.Find(c, "ASH")));
        if (!sulfHeld.contains(c)) return;
        Eq(q, b.At(8),
           ref(OUT_P_ULTANAL.Find(c, "SULFUR")) ==
               sigma(q, sulfAtts, [&](const char* s) { return ref(OUT_P_SULFANAL.Find(c, s)); }));
    });

    // Balances: accumulation against the inflow less the outflow of the
    // substream's element i.
    auto outflow = [&](int i, const char* c) { return ref(OUT_P_FM_NC.Find(i)) * ref(OUT_P_ZM_NC.Find(c)); };
    EachName(q, ncComps, [&](const char* c) {
        EachInt(q, nc, [&](int i) {
            Eq(q, b.At(9), Zero(Acc(*this, M_NC.Find(c)) + (outflow(i, c) - ref(SIGMAFMZM_NC.Find(c)))));
        });
    });
    const QV_IntSetValue intervals(1, kv::intervalsOf(q, NINTERVALSNC));
    const bool psd = q.value(*PSDNC) == 1;
    if (psd) {
        EachInt(q, intervals, [&](int k) {
            EachInt(q, nc, [&](int i) {
                Eq(q, b.At(10),
                   Zero(Acc(*this, WM_NC.Find(k)) + (ref(OUT_P_FM_NC.Find(i)) * ref(OUT_P_PSD_NC.Find(k)) -
                                                     ref(SIGMAFMPSD_NC.Find(k)))));
            });
        });
    }
    // Attribute values are percentages; all but moisture and the general
    // analysis refer to the dry solid.
    QV_StrSetValue proxAtts(q.value(*PROXANALATTS.GlobalLink()));
    proxAtts -= "ASH";
    proxAtts -= "MOISTURE";
    QV_StrSetValue ultAtts(q.value(*ULTANALATTS.GlobalLink()));
    ultAtts -= "SULFUR";
    auto dry = [&](const char* c) { return 1 - 0.01 * ref(OUT_P_PROXANAL.Find(c, "MOISTURE")); };
    struct Analysis {
        const kv::NameSet& comps;
        const SUValue& atts;
        QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>& holdup;
        QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>& in;
        QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>& out;
    };
    const Analysis dryAnalyses[] = {{proxHeld, proxAtts, MPROX, SIGMAFMZM_NC_PROX, OUT_P_PROXANAL},
                                    {ultHeld, ultAtts, MULT, SIGMAFMZM_NC_ULT, OUT_P_ULTANAL},
                                    {sulfHeld, sulfAtts, MSULF, SIGMAFMZM_NC_SULF, OUT_P_SULFANAL}};
    EachName(q, proxComps, [&](const char* c) {
        EachInt(q, nc, [&](int i) {
            Eq(q, b.At(11),
               Acc(*this, MPROX.Find(c, "MOISTURE")) ==
                   0.01 * (ref(SIGMAFMZM_NC_PROX.Find(c, "MOISTURE")) -
                           outflow(i, c) * ref(OUT_P_PROXANAL.Find(c, "MOISTURE"))));
        });
        int stmt = b.At(12);
        for (const Analysis& an : dryAnalyses) {
            if (!an.comps.contains(c)) {
                ++stmt;
                continue;
            }
            EachName(q, an.atts, [&](const char* a) {
                EachInt(q, nc, [&](int i) {
                    Eq(q, stmt,
                       Acc(*this, an.holdup.Find(c, a)) ==
                           0.01 * (ref(an.in.Find(c, a)) - outflow(i, c) * (ref(an.out.Find(c, a)) * dry(c))));
                });
            });
            ++stmt;
        }
    });
    EachPair(q, genComps, genAtts, [&](const char* c, const char* a) {
        EachInt(q, nc, [&](int i) {
            Eq(q, b.At(15),
               Acc(*this, MGEN.Find(c, a)) ==
                   0.01 * (ref(SIGMAFMZM_NC_GEN.Find(c, a)) - outflow(i, c) * ref(OUT_P_GENANAL.Find(c, a))));
        });
    });

    // Closures: the outlet carries the holdup's composition and attributes.
    Eq(q, b.At(16), ref(SUM_NC) == sigma(q, ncComps, [&](const char* c) { return ref(M_NC.Find(c)); }));
    EachName(q, ncComps,
             [&](const char* c) { Eq(q, b.At(17), ref(M_NC.Find(c)) == ref(OUT_P_ZM_NC.Find(c)) * ref(SUM_NC)); });
    if (psd) {
        EachInt(q, intervals,
                [&](int k) { Eq(q, b.At(18), ref(WM_NC.Find(k)) == ref(OUT_P_PSD_NC.Find(k)) * ref(SUM_NC)); });
    }
    EachName(q, proxComps, [&](const char* c) {
        Eq(q, b.At(19),
           ref(MPROX.Find(c, "MOISTURE")) == 0.01 * (ref(OUT_P_PROXANAL.Find(c, "MOISTURE")) * ref(M_NC.Find(c))));
        int stmt = b.At(20);
        for (const Analysis& an : dryAnalyses) {
            if (!an.comps.contains(c)) {
                ++stmt;
                continue;
            }
            EachName(q, an.atts, [&](const char* a) {
                Eq(q, stmt,
                   ref(an.holdup.Find(c, a)) == 0.01 * (ref(an.out.Find(c, a)) * ref(M_NC.Find(c)) * dry(c)));
            });
            ++stmt;
        }
    });
    EachPair(q, genComps, genAtts, [&](const char* c, const char* a) {
        Eq(q, b.At(23), ref(MGEN.Find(c, a)) == 0.01 * (ref(OUT_P_GENANAL.Find(c, a)) * ref(M_NC.Find(c))));
    });
    Eq(q, b.At(24), ref(VNC) == 0.001 * ref(SUM_NC) / ref(RHOM_NC));
}

// holdup::kCiSolids, with solids present: with a CI substream its
// density, outlet flow, balances, user attributes and closures.
void QV_KORVELDYNVOL::CiSolids(Eqs& q) {
    constexpr kv::Block b = holdup::kCiSolids;
    const QV_SetValue& ci = q.value(*CISOLID);
    if (ci.SetSize() == 0) {
        Eq(q, b.At(0), ref(SUM_CI) == 0);
        Eq(q, b.At(1), ref(VCI) == 0);
        return;
    }
    const SUValue& ciComps = q.value(kv::SetOf(CISOLIDS));
    const QV_SetValue& nc = q.value(*NCSOLID);
    q.procedure<QVProc_PDENS_MOL_CISOL>(eqn(b.At(2)), Group(b.At(2)), 209753568, &CISOLIDS, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(ciComps, [&](const char* c) { return OUT_P_Z_CI.Find(c); });
        a.var(RHO_CI);
    });
    // The CI substream leaves with its share of the holdup's mass.
    if (const auto fluid = FluidOf(q, *this)) {
        const kv::X ncFlow = SumOver(q, nc, [&](int j) { return ref(OUT_P_FM_NC.Find(j)); });
        EachInt(q, ci, [&](int i) {
            QV_FLOW_MOL_REV* f = OUT_P_F_CI.Find(i);
            QV_MOLWEIGHT* mw = MW_CI.Find(i);
            Eq(q, b[3 + fluid->form],
               ref(f) == (ref(fluid->flow) * ref(fluid->mw) + ncFlow + ref(f) * ref(mw)) * ref(SUM_CI) /
                             (ref(fluid->holdup) * ref(fluid->mw) + ref(SUM_CI) * ref(mw) + ref(SUM_NC)));
        });
    }
    EachName(q, ciComps, [&](const char* c) {
        EachInt(q, ci, [&](int i) {
            Eq(q, b.At(6),
               Zero(Acc(*this, M_CI.Find(c)) +
                    (ref(OUT_P_F_CI.Find(i)) * ref(OUT_P_Z_CI.Find(c)) - ref(SIGMAFZ_CI.Find(c)))));
        });
    });
    const bool psd = q.value(*PSDCI) == 1;
    if (psd) {
        EachInt(q, QV_IntSetValue(1, kv::intervalsOf(q, NINTERVALSCI)), [&](int k) {
            EachInt(q, ci, [&](int i) {
                Eq(q, b.At(7),
                   Zero(Acc(*this, WM_CI.Find(k)) + (ref(OUT_P_F_CI.Find(i)) * ref(MW_CI.Find(1)) *
                                                         ref(OUT_P_PSD_CI.Find(k)) -
                                                     ref(SIGMAFPSD_CI.Find(k)))));
            });
        });
    }
    const QV_SetValue& atts = q.value(*CAUSRATTS.GlobalLink());
    int stmt = b.At(8);
    for (const UserAttribute& g : UserAttributes()) {
        EachPair(q, q.value(*g.comps.GlobalLink()), atts, [&](const char* c, const char* a) {
            EachInt(q, ci, [&](int i) {
                Eq(q, stmt,
                   Zero(Acc(*this, g.holdup.Find(c, a)) +
                        (ref(OUT_P_F_CI.Find(i)) * ref(OUT_P_Z_CI.Find(c)) *
                             (ref(MWS_CI.Find(c)) * ref(g.out.Find(c, a))) -
                         ref(g.in.Find(c, a)))));
            });
        });
        ++stmt;
    }
    Eq(q, b.At(18), ref(SUM_CI) == sigma(q, ciComps, [&](const char* c) { return ref(M_CI.Find(c)); }));
    EachName(q, ciComps,
             [&](const char* c) { Eq(q, b.At(19), ref(M_CI.Find(c)) == ref(OUT_P_Z_CI.Find(c)) * ref(SUM_CI)); });
    if (psd) {
        EachInt(q, QV_IntSetValue(1, kv::intervalsOf(q, NINTERVALSCI)), [&](int k) {
            Eq(q, b.At(20), ref(WM_CI.Find(k)) == ref(OUT_P_PSD_CI.Find(k)) * ref(SUM_CI) * ref(MW_CI.Find(1)));
        });
    }
    stmt = b.At(21);
    for (const UserAttribute& g : UserAttributes()) {
        EachPair(q, q.value(*g.comps.GlobalLink()), atts, [&](const char* c, const char* a) {
            Eq(q, stmt, ref(g.holdup.Find(c, a)) == ref(g.out.Find(c, a)) * ref(M_CI.Find(c)) * ref(MWS_CI.Find(c)));
        });
        ++stmt;
    }
    Eq(q, b.At(31), ref(VCI) == ref(SUM_CI) / ref(RHO_CI));
}
