// The exchanger's first statements and its heat-transfer relations: the
// outlet ports' slip fixes, each side's inlet links (straight into the side
// model, or through the inlet holdup when the inlet is dynamic), and the
// exchange itself: pressure drops, port temperatures and pressures, the
// other side's outlet temperature and the log-mean temperature difference
// (both switched at run time by the flow directions when reverse flow is
// possible), duty, heat from the environment and the heat-transfer
// coefficient's options.
#include "exchanger/common.h"
#include "exchanger/main/half.h"
#include "exchanger/main/korvel.h"
#include "procedures/procedures.h"

using namespace kv;
using props::Is;

namespace korvel {

namespace {

// The ids of the five log-mean temperature difference call statements.
enum : int {
    kLmtdCounterFirst = 379857040,
    kLmtdCounterSecond = 379856592,
    kLmtdCoFirst = 379854576,
    kLmtdCoSecond = 379851328,
    kLmtdStreams = 379854016,
};

using exchanger::ReverseFlow;

// receiver - source.
Rel Link(QV_VarParam* receiver, QV_VarParam* source) { return ref(receiver) == ref(source); }

// The run-time condition of the flow directions: both sides flow the same
// way (both forward, or both backward).
Cond SameDirection(QV_KORVEL& m) {
    const X cold = ref(m.COLDSIDE.IN_F_F);
    const X hot = ref(m.HOTSIDE.IN_F_F);
    return (cold >= X(0) && hot >= X(0)) || (cold < X(0) && hot < X(0));
}

// The plain report of a side's outlet temperature or pressure (`pick` of
// the source) when its multiport has connections: statement `stmt` from the
// outlet holdup when the outlet is dynamic, else stmt + 1 from the side
// model; nothing without connections.
template <class Pick>
void ReportOutlet(Eqs& q, const HalfMembers& s, int stmt, int k, QV_VarParam& report, Pick pick) {
    if (q.value(s.nOuts) <= 0) return;
    if (s.outDynamic(q)) {
        QV_KORVELDYNVOL* v = s.outVol(q);
        q.equation(eqn(stmt), k, Link(&report, v ? &pick(*v) : nullptr));
        return;
    }
    q.equation(eqn(stmt + 1), k, Link(&report, &pick(s.side)));
}

// Statements 455 to 468: the four port temperatures. With reverse flow each
// is weighted by the direction of its port's flow, and a multiport reports
// its outlet temperature through every connection; otherwise the outlet
// temperature comes from the single port and from the side's (or its outlet
// holdup's) outlet.
void PortTemperatures(QV_KORVEL& m, Eqs& q) {
    constexpr int k = 338;
    const HalfMembers hot = MembersOf(m, Half::Hot);
    const HalfMembers cold = MembersOf(m, Half::Cold);
    if (ReverseFlow(q, m)) {
        auto weighted = [&](int stmt, QV_VarParam& t, QV_APPORT& port) {
            auto forward = [&] { return max(X(0), ref(port.F)); };
            auto backward = [&] { return min(X(0), ref(port.F)); };
            q.equation(eqn(stmt), k,
                       (forward() + backward()) * ref(t) == forward() * ref(port.T) + backward() * ref(port.TREV));
        };
        weighted(455, m.T_IN_HOT, m.IN_H);
        weighted(456, m.T_IN_COLD, m.IN_C);
        int stmt = 457;
        for (const HalfMembers* s : {&hot, &cold}) {
            s->EachOutlet(q, [&](QV_APPORT& p, bool single) { weighted(single ? stmt : stmt + 1, s->tOut, p); });
            stmt += 2;
        }
        return;
    }
    q.equation(eqn(461), k, Link(&m.T_IN_HOT, &m.IN_H.T));
    q.equation(eqn(462), k, Link(&m.T_IN_COLD, &m.IN_C.T));
    int stmt = 463;
    for (const HalfMembers* s : {&hot, &cold}) {
        if (Connected(q, s->out)) q.equation(eqn(stmt), k, Link(&s->tOut, &s->out.T));
        ReportOutlet(q, *s, stmt + 1, k, s->tOut, [](auto& source) -> QV_VarParam& { return source.OUT_P_T; });
        stmt += 3;
    }
}

// Statements 481 to 488: the port pressures, the cold side first, each
// outlet with a group of its own.
void PortPressures(QV_KORVEL& m, Eqs& q) {
    q.equation(eqn(481), 340, Link(&m.P_IN_COLD, &m.IN_C.P));
    q.equation(eqn(482), 341, Link(&m.P_IN_HOT, &m.IN_H.P));
    int stmt = 483;
    int k = 342;
    for (Half h : {Half::Cold, Half::Hot}) {
        const HalfMembers s = MembersOf(m, h);
        if (Connected(q, s.out)) q.equation(eqn(stmt), k, Link(&s.pOut, &s.out.P));
        ReportOutlet(q, s, stmt + 1, k + 1, s.pOut, [](auto& source) -> QV_VarParam& { return source.OUT_P_P; });
        stmt += 3;
        k += 2;
    }
}

// Statements 469 to 480: the temperature each side sees at the end where
// its stream leaves: the other side's inlet temperature in counter-current
// flow, its outlet temperature in co-current flow. With reverse flow the
// configured arrangement holds while both sides flow the same way, and the
// other one while exactly one side flows backwards.
void OtherSideTemperatures(QV_KORVEL& m, Eqs& q) {
    constexpr int k = 339;
    QV_KORVELSIDE& hot = m.HOTSIDE;
    QV_KORVELSIDE& cold = m.COLDSIDE;
    auto counter = [&](int stmt) {
        q.equation(eqn(stmt), k, Link(&cold.OTHERSIDEOUTT, &hot.TIN));
        q.equation(eqn(stmt + 1), k, Link(&hot.OTHERSIDEOUTT, &cold.TIN));
    };
    auto co = [&](int stmt) {
        q.equation(eqn(stmt), k, Link(&cold.OTHERSIDEOUTT, &hot.T));
        q.equation(eqn(stmt + 1), k, Link(&hot.OTHERSIDEOUTT, &cold.T));
    };
    auto countercurrent = [&] { return Is(q, "Countercurrent", m.LMTDFLOWDIR); };
    if (!ReverseFlow(q, m)) {
        countercurrent() ? counter(477) : co(479);
        return;
    }
    q.runtimeIf(
        "QV_If132", SameDirection(m), [&] { countercurrent() ? counter(469) : co(471); },
        [&] { countercurrent() ? co(473) : counter(475); });
}

// Statements 489 to 493: the log-mean temperature difference. With reverse
// flow it takes the sides' own inlet and outlet temperatures, which follow
// their flows, and the arrangement flips while exactly one side flows
// backwards; without, the temperatures of the sides' streams and the
// configured arrangement.
void LogMeanTemperatureDifference(QV_KORVEL& m, Eqs& q) {
    constexpr int k = 346;
    QV_KORVELSIDE& hot = m.HOTSIDE;
    QV_KORVELSIDE& cold = m.COLDSIDE;
    auto call = [&](int stmt, int id, QV_VarParam& coldIn, QV_VarParam& hotIn, QV_VarParam& coldOut,
                    QV_VarParam& hotOut, QV_STRINGPARAMETER& direction) {
        q.procedure<QVProc_PLMTD>(eqn(stmt), k, id, [&](ProcArgs& a) {
            a.var(coldIn);
            a.var(hotIn);
            a.var(coldOut);
            a.var(hotOut);
            a.var(direction);
            a.var(m.LMTD);
        });
    };
    if (!ReverseFlow(q, m)) {
        call(493, kLmtdStreams, cold.IN_F_T, hot.IN_F_T, cold.OUT_P_T, hot.OUT_P_T, *m.LMTDFLOWDIRX);
        return;
    }
    auto own = [&](int stmt, int id, QV_STRINGPARAMETER& direction) {
        call(stmt, id, cold.TIN, hot.TIN, cold.T, hot.T, direction);
    };
    if (Is(q, "Countercurrent", m.LMTDFLOWDIR))
        q.runtimeIf(
            "QV_If144", SameDirection(m), [&] { own(489, kLmtdCounterFirst, *m.COUNTERCURRENT); },
            [&] { own(490, kLmtdCounterSecond, *m.COCURRENT); });
    else
        q.runtimeIf(
            "QV_If145", SameDirection(m), [&] { own(491, kLmtdCoFirst, *m.COCURRENT); },
            [&] { own(492, kLmtdCoSecond, *m.COUNTERCURRENT); });
}

// Statements 494 to 503: the corrected difference, the duty (the exchanged
// heat plus the heat from the environment), which the hot side gives up and
// the cold side takes, and the heat from the environment at the four port
// positions, or none.
void DutyAndEnvironment(QV_KORVEL& m, Eqs& q) {
    const X ucf6 = ref(m.UCF6.GlobalLink());
    q.equation(eqn(494), 347, ref(m.LMTD_CORR) == ref(m.LMTD) * ref(*m.FT));
    q.equation(eqn(495), 348, ref(m.Q) == (ref(m.U) * ref(m.A_EXCH)) * (ref(m.LMTD_CORR) * ucf6) + ref(m.QENV));
    q.equation(eqn(496), 349, ref(m.Q) == ref(m.HOTSIDE.Q));
    q.equation(eqn(497), 350, Rel{ref(m.Q) + ref(m.COLDSIDE.Q)});

    constexpr int k = 351;
    if (!Is(q, "Yes", m.ENVHTTRANS)) {
        q.equation(eqn(503), k, ref(m.QENV) == 0);
        return;
    }
    const X ambient = ref(m.TAMB.GlobalLink());
    auto position = [&](int stmt, QV_VarParam& heat, QV_VarParam& u, QV_VarParam& area, QV_VarParam& t) {
        q.equation(eqn(stmt), k, ref(heat) == (ref(u) * ref(area)) * ((ambient - ref(t)) * ucf6));
    };
    position(498, m.QENVINHOT, m.UENVINHOT, m.AENVINHOT, m.T_IN_HOT);
    position(499, m.QENVOUTHOT, m.UENVOUTHOT, m.AENVOUTHOT, m.T_OUT_HOT);
    position(500, m.QENVINCOLD, m.UENVINCOLD, m.AENVINCOLD, m.T_IN_COLD);
    position(501, m.QENVOUTCOLD, m.UENVOUTCOLD, m.AENVOUTCOLD, m.T_OUT_COLD);
    q.equation(eqn(502), k,
               ref(m.QENV) == (ref(m.QENVINHOT) + ref(m.QENVINCOLD)) + (ref(m.QENVOUTHOT) + ref(m.QENVOUTCOLD)));
}

// Statements 504 to 515, named: the overall heat-transfer coefficient from
// power laws in the inlet flows (a reference coefficient times the ratio of
// the flow to a reference flow, raised to an exponent; the flow's magnitude,
// so a reverse flow counts like a forward one), or from the two film
// coefficients and the tube wall.
void HeatTransferCoefficient(QV_KORVEL& m, Eqs& q) {
    constexpr int k = 352;
    // The ratio of a side's inlet flow to its reference flow, on a molar or
    // a mass basis (the side's molar weight turns the one into the other).
    auto ratio = [&](Half h, bool mole, QV_VarParam& molar, QV_VarParam& mass) {
        const HalfMembers s = MembersOf(m, h);
        if (mole) return abs(ref(s.in.F)) / ref(molar);
        return abs(ref(s.in.F)) * ref(s.side.MW) / ref(mass);
    };
    auto law = [&](QV_VarParam& reference, const X& r, QV_VarParam& exponent) {
        return ref(reference) * pow(r, ref(exponent));
    };
    auto overall = [&](const char* mole, const char* mass, Half h) {
        const bool byMole = Is(q, "Mole", m.HTCBASIS);
        q.equation(byMole ? mole : mass, k, ref(m.U) == law(m.U_REF, ratio(h, byMole, m.F_REF, m.FM_REF), m.UEXP));
    };
    if (Is(q, "Fixed", m.HTCOPT)) return;
    if (Is(q, "Power-Law Hot", m.HTCOPT)) return overall("HTC_PLH_U_mole", "HTC_PLH_U_mass", Half::Hot);
    if (Is(q, "Power-Law Cold", m.HTCOPT)) return overall("HTC_PLC_U_mole", "HTC_PLC_U_mass", Half::Cold);
    if (Is(q, "Power-Law Hot-Cold", m.HTCOPT)) {
        const bool byMole = Is(q, "Mole", m.HTCBASIS);
        q.equation(byMole ? "HTC_PLHC_U_mole" : "HTC_PLHC_U_mass", k,
                   ref(m.U) == law(m.U_REF, ratio(Half::Cold, byMole, m.F_COLD_REF, m.FM_COLD_REF), m.UEXP_COLD) *
                                   pow(ratio(Half::Hot, byMole, m.F_HOT_REF, m.FM_HOT_REF), ref(m.UEXP_HOT)));
        return;
    }
    if (!Is(q, "Film Coefficient", m.HTCOPT) || Is(q, "Shortcut", m.CALCTYPE)) return;
    const bool hotMole = Is(q, "Mole", m.HTCBASIS_HOT);
    q.equation(hotMole ? "HTC_film_htch_mole" : "HTC_film_htch_mass", k,
               ref(m.HTC_HOT) == law(m.HTC_HOT_REF, ratio(Half::Hot, hotMole, m.F_HOT_REF, m.FM_HOT_REF), m.UEXP_HOT));
    const bool coldMole = Is(q, "Mole", m.HTCBASIS_COLD);
    q.equation(
        coldMole ? "HTC_film_htcc_mole" : "HTC_film_htcc_mass", k,
        ref(m.HTC_COLD) == law(m.HTC_COLD_REF, ratio(Half::Cold, coldMole, m.F_COLD_REF, m.FM_COLD_REF), m.UEXP_COLD));
    // The resistances in series: the shell-side film, the tube-side film
    // referred to the outer diameter, and the wall.
    const bool hotInTubes = Is(q, "Hot Tube", m.CALCTYPE);
    const X eps = ref(m.EPS.GlobalLink());
    const X ratioDiameters = ref(m.D_O) / ref(m.D_I);
    QV_VarParam& shell = hotInTubes ? m.HTC_COLD : m.HTC_HOT;
    QV_VarParam& tubes = hotInTubes ? m.HTC_HOT : m.HTC_COLD;
    q.equation(hotInTubes ? "HTC_film_U_HT" : "HTC_film_U_HS", k,
               X(1) / (ref(m.U) + eps) ==
                   X(1) / (ref(shell) + eps) + ratioDiameters / (ref(tubes) + eps) +
                       ref(m.UCF15.GlobalLink()) * ref(m.D_O) * ln(ref(m.D_O) / ref(m.D_I)) / (X(2) * ref(m.KW)));
}

}  // namespace

// Statements 1 and 2: the single outlet ports' slip is one, connected or not.
void SlipFixes(QV_KORVEL& m, Eqs& q) {
    q.equation(eqn(1), 328, ref(m.OUT_H.SLIP) == 1.0);
    q.equation(eqn(2), 329, ref(m.OUT_C.SLIP) == 1.0);
}

// Statements 3 to 37 (hot, group 330) and their cold twins (227 to 261,
// group 332) in kLinkStatements. A dynamic inlet feeds the port's stream to the inlet
// holdup and the holdup's outlet to the side model; the holdup has no inlet
// molar volume, so the port's molar volume is linked only when the port
// feeds the side directly. The cold side links the side's molar volume
// before its mole fractions (240, 241), the hot side after them (16, 17).
void InletLinks(QV_KORVEL& m, Eqs& q, Half h) {
    const HalfMembers s = MembersOf(m, h);
    const int k = s.hot ? 330 : 332;
    QV_APPORT& port = s.in;
    QV_KORVELSIDE& side = s.side;
    auto link = [&](int stmt, QV_VarParam& receiver, QV_VarParam& source) {
        q.equation(eqn(s.At(kLinkStatements, stmt)), k, Link(&receiver, &source));
    };
    // The composition links over the components that both lists hold, in
    // the receiver's order.
    auto links = [&](int stmt, QV_ModelType& receiverModel, auto& receiver, QV_ModelType& sourceModel, auto& source) {
        exchanger::EachShared(
            q, q.value(kv::SetOf(receiverModel.ComponentList())), q.value(kv::SetOf(sourceModel.ComponentList())),
            [&](const char* c) {
                q.equation(eqn(s.At(kLinkStatements, stmt)), k, Link(receiver.Find(c), source.Find(c)));
            });
    };
    const bool reverse = ReverseFlow(q, m);

    if (!s.inDynamic(q)) {
        link(27, port.F, side.IN_F_F);
        link(28, port.T, side.IN_F_T);
        link(29, port.H, side.IN_F_H);
        links(30, port, port.Z, side, side.IN_F_Z);
        link(31, port.P, side.IN_F_P);
        link(32, port.V, side.IN_F_V);
        link(33, port.AV, side.IN_F_AV);
        if (!reverse) return;
        link(34, port.TREV, side.IN_F_TREV);
        link(35, port.HREV, side.IN_F_HREV);
        links(36, port, port.ZREV, side, side.IN_F_ZREV);
        link(37, port.AVREV, side.IN_F_AVREV);
        return;
    }

    // Every statement of the dynamic inlet names the holdup: without it
    // (its index set not yet sized) none is written, in either pass.
    QV_KORVELDYNVOL* vol = s.inVol(q);
    if (!vol) return;
    QV_KORVELDYNVOL& v = *vol;
    link(3, s.volIn, v.VOL);
    if (Is(q, "Yes", m.EQHEATCAP)) {
        link(4, m.EQUIPCP, v.EQUIPCP);
        link(5, s.massIn, v.EQUIPMASS);
    }
    link(6, port.F, v.IN_F_F);
    link(7, port.T, v.IN_F_T);
    link(8, port.H, v.IN_F_H);
    links(9, port, port.Z, v, v.IN_F_Z);
    link(10, port.P, v.IN_F_P);
    link(11, port.AV, v.IN_F_AV);
    link(12, side.IN_F_F, v.OUT_P_F);
    link(13, side.IN_F_P, v.OUT_P_P);
    link(14, side.IN_F_T, v.OUT_P_T);
    link(15, side.IN_F_H, v.OUT_P_H);
    if (!s.hot) {
        link(16, side.IN_F_V, v.OUT_P_V);
        links(17, side, side.IN_F_Z, v, v.OUT_P_Z);
    } else {
        links(16, side, side.IN_F_Z, v, v.OUT_P_Z);
        link(17, side.IN_F_V, v.OUT_P_V);
    }
    link(18, side.IN_F_AV, v.OUT_P_AV);
    if (!reverse) return;
    link(19, port.TREV, v.IN_F_TREV);
    link(20, port.HREV, v.IN_F_HREV);
    links(21, port, port.ZREV, v, v.IN_F_ZREV);
    link(22, port.AVREV, v.IN_F_AVREV);
    link(23, side.IN_F_TREV, v.OUT_P_TREV);
    link(24, side.IN_F_HREV, v.OUT_P_HREV);
    links(25, side, side.IN_F_ZREV, v, v.OUT_P_ZREV);
    link(26, side.IN_F_AVREV, v.OUT_P_AVREV);
}

// Statements 451 to 515.
void Exchange(QV_KORVEL& m, Eqs& q) {
    q.equation(eqn(451), 334, Link(&m.PDROP_HOT, &m.HOTSIDE.PDROP));
    q.equation(eqn(452), 335, Link(&m.PDROP_COLD, &m.COLDSIDE.PDROP));
    if (Is(q, "Fixed", m.PRESOPTHOT)) q.equation(eqn(453), 336, Link(&m.PDROPR_HOT, &m.HOTSIDE.PDROPR));
    if (Is(q, "Fixed", m.PRESOPTCOLD)) q.equation(eqn(454), 337, Link(&m.PDROPR_COLD, &m.COLDSIDE.PDROPR));
    PortTemperatures(m, q);
    OtherSideTemperatures(m, q);
    PortPressures(m, q);
    LogMeanTemperatureDifference(m, q);
    DutyAndEnvironment(m, q);
    HeatTransferCoefficient(m, q);
}

}  // namespace korvel
