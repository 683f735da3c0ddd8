#include "exchanger/main/korvel.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "exchanger/common.h"
#include "exchanger/main/half.h"
#include "properties/common.h"

#include <cmath>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kv;
using props::Is;

int QV_KORVEL::DistributionFlag() {
    if (!Is("On", *DISTRIBUTION.GlobalLink())) return 0;
    return Is("Yes", POLYMER_IN_HOT) || Is("Yes", POLYMER_IN_COLD) ? 1 : 0;
}

// NPTSMWD is read even when the flag is 0.
int QV_KORVEL::DistributionPoints() {
    const int points = NPTSMWD.GlobalLink()->v();
    return kv::boundedCount(static_cast<long long>(points) * DistributionFlag(), kv::kMaxDistributionPoints);
}

// Statements 158 to 162: a holdup volume exists when its mode is dynamic;
// RARRAY has one element per sample point of the distribution.
void QV_KORVEL::AssignIndexSets(Assignments& a) {
    a.indexSet(158, QV_HOTINVOL_SET1, Is("Dynamic", HOTINMODE) ? 1 : 0);
    a.indexSet(159, QV_COLDINVOL_SET1, Is("Dynamic", COLDINMODE) ? 1 : 0);
    a.indexSet(160, QV_HOTOUTVOL_SET1, Is("Dynamic", HOTOUTMODE) ? 1 : 0);
    a.indexSet(161, QV_COLDOUTVOL_SET1, Is("Dynamic", COLDOUTMODE) ? 1 : 0);
    a.indexSet(162, QV_RARRAY_SET1, DistributionPoints());
}

void QV_KORVEL::AssignBody(Assignments& a) {
    const HalfMembers hot = korvel::MembersOf(*this, korvel::Half::Hot);
    const HalfMembers cold = korvel::MembersOf(*this, korvel::Half::Cold);
    AssignOptions(a);
    AssignVariables(a);
    AssignPortsAndSides(a);
    AssignHoldupPhases(a, hot, 309);
    AssignHoldupPhases(a, cold, 330);
    AssignHeatTransfer(a);
    AssignAttributeSets(a);
    AssignAttributeWiring(a, hot, 420);
    AssignAttributeWiring(a, cold, 522);
    if (AssignStreamClass(a)) {
        AssignSideSolids(a, hot, 676);
        AssignSideSolids(a, cold, 775);
    }
}

// Statements 163 to 187.
void QV_KORVEL::AssignOptions(Assignments& a) {
    a.set(163, COLDVALIDPHASES, "Vapor-Liquid");
    a.set(164, ENVHTTRANS, "No");
    a.set(165, EQHEATCAP, "No");
    a.set(166, HOTVALIDPHASES, "Vapor-Liquid");
    a.set(167, LMTDFLOWDIR, "Countercurrent");
    a.set(168, LMTDMETHOD.VALID(), QV_StrSetValue("AllowT-Crossover\"PreventT-Crossover\""));
    a.set(169, LMTDMETHOD, "PreventT-Crossover");
    // The texts the mean-temperature-difference calls receive: with the
    // temperature crossover allowed, each carries the suffix X.
    if (Is("AllowT-Crossover", LMTDMETHOD)) {
        a.set(170, COUNTERCURRENT, "CountercurrentX");
        a.set(171, COCURRENT, "CocurrentX");
        if (Is("Countercurrent", LMTDFLOWDIR))
            a.set(172, LMTDFLOWDIRX, "CountercurrentX");
        else
            a.set(173, LMTDFLOWDIRX, "CocurrentX");
    } else {
        a.set(174, COUNTERCURRENT, "Countercurrent");
        a.set(175, COCURRENT, "Cocurrent");
        const std::string dir = LMTDFLOWDIR.v();
        a.set(176, LMTDFLOWDIRX, dir.c_str());
    }
    a.set(177, MODE, "Instantaneous");
    const std::string mode = MODE.v();
    a.set(178, HOTINMODE, mode.c_str());
    a.set(179, HOTOUTMODE, mode.c_str());
    a.set(180, COLDINMODE, mode.c_str());
    a.set(181, COLDOUTMODE, mode.c_str());
    a.set(182, PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(183, PRESOPTCOLD, "Fixed");
    a.set(184, PRESOPTHOT, "Fixed");
    a.set(185, FEEDFLASH, "Yes");
    // The side lists take the name of the exchanger's own list (the
    // platform decides whether a list name takes an assignment).
    const std::string list = ComponentList().v();
    a.set(186, HOTSIDECOMPLIST, list.c_str());
    a.set(187, COLDSIDECOMPLIST, list.c_str());
}

// Statements 188 to 259.
void QV_KORVEL::AssignVariables(Assignments& a) {
    a.set(188, A_EXCH.SPEC(), kv::kSpecFixed);
    a.set(189, FT.SPEC(), kv::kSpecFixed);
    a.set(190, FT, 1.0);
    a.set(191, FT.LOWER(), 0.0);
    a.set(192, FT.UPPER(), 10.0);
    a.set(193, PDROPR_COLD.SPEC(), kv::kSpecFixed);
    a.set(194, PDROPR_COLD, 0.0);
    a.set(195, PDROPR_HOT.SPEC(), kv::kSpecFixed);
    a.set(196, PDROPR_HOT, 0.0);
    a.set(197, U, 0.85);
    a.set(198, U.LOWER(), 1e-05);
    int stmt = 199;
    for (QV_REALVARIABLE* t : {&T_IN_COLD, &T_IN_HOT, &T_OUT_COLD, &T_OUT_HOT}) {
        a.set(stmt++, t->UPPER(), T_MAX.GlobalLink()->v());
        a.set(stmt++, t->LOWER(), T_MIN.GlobalLink()->v());
    }
    for (QV_REALVARIABLE* v : {&VOLINCOLD, &VOLINHOT, &VOLOUTCOLD, &VOLOUTHOT}) a.set(stmt++, v->SPEC(), kv::kSpecFixed);
    a.set(211, EQUIPCP.SPEC(), kv::kSpecFixed);
    a.set(212, EQUIPCP, 0.5);
    stmt = 213;
    for (QV_REALVARIABLE* m : {&MASSINCOLD, &MASSINHOT, &MASSOUTHOT, &MASSOUTCOLD}) {
        a.set(stmt++, m->SPEC(), kv::kSpecFixed);
        a.set(stmt++, *m, 0.0);
    }
    for (QV_REALVARIABLE* e : {&AENVINCOLD, &AENVINHOT, &AENVOUTCOLD, &AENVOUTHOT})
        a.set(stmt++, e->SPEC(), kv::kSpecFixed);
    for (QV_REALVARIABLE* q : {&QENV, &QENVINCOLD, &QENVINHOT, &QENVOUTCOLD, &QENVOUTHOT}) a.set(stmt++, *q, 0.0);
    for (QV_REALVARIABLE* u : {&UENVINCOLD, &UENVINHOT, &UENVOUTCOLD, &UENVOUTHOT}) {
        a.set(stmt++, u->SPEC(), kv::kSpecFixed);
        a.set(stmt++, *u, 0.0005);
    }
    a.set(238, D_I.SPEC(), kv::kSpecFixed);
    a.set(239, D_I, 0.018823);
    a.set(240, D_O.SPEC(), kv::kSpecFixed);
    a.set(241, D_O, 0.022225);
    stmt = 242;
    using Variables = std::initializer_list<QV_REALVARIABLE*>;
    for (QV_REALVARIABLE* f :
         Variables{&FM_REF, &FM_COLD_REF, &FM_HOT_REF, &F_REF, &F_COLD_REF, &F_HOT_REF, &HTC_COLD_REF, &HTC_HOT_REF})
        a.set(stmt++, f->SPEC(), kv::kSpecFixed);
    a.set(250, KW.SPEC(), kv::kSpecFixed);
    a.set(251, KW, 45.0);
    // The power-law exponents take the integer 1.
    stmt = 252;
    for (QV_REALVARIABLE* e : {&UEXP, &UEXP_COLD, &UEXP_HOT}) {
        a.set(stmt++, e->SPEC(), kv::kSpecFixed);
        a.set(stmt++, *e, 1);
    }
    a.set(258, U_REF.SPEC(), kv::kSpecFixed);
    a.set(259, U_REF, U.v());
}

// The members of a half: the two halves name theirs alike, HOT or COLD in
// the name of an option, a variable or a holdup, H or C in that of a port.
#define KORVEL_HALF_MEMBERS(HOT, H, IS_HOT)                                                                            \
    {m.HOT##SIDECOMPLIST, m.HOT##VALIDPHASES, m.PRESOPT##HOT,   m.POLYMER_IN_##HOT, m.CATALYST_IN_##HOT,           \
     m.HOT##SIDE,         m.IN_##H,           m.OUT_##H,        m.OUT_##H##WD,      m.OUTS_##H,                     \
     m.HOT##OUTVALIDPHASE, m.NOUTS##H,        m.HOT##INMODE,    m.HOT##INVOL,       m.QV_##HOT##INVOL_SET1,         \
     m.HOT##OUTMODE,      m.HOT##OUTVOL,      m.QV_##HOT##OUTVOL_SET1,              m.VOLIN##HOT,                   \
     m.MASSIN##HOT,       m.VOLOUT##HOT,      m.MASSOUT##HOT,   m.T_OUT_##HOT,      m.P_OUT_##HOT,                  \
     m.RHOM_NC_##HOT,     m.MW_CI_##HOT,      m.MWIN_CI_##HOT,  m.RHO_CI_##HOT,     IS_HOT}

korvel::HalfMembers korvel::MembersOf(QV_KORVEL& m, Half h) {
    if (h == Half::Hot) return KORVEL_HALF_MEMBERS(HOT, H, true);
    return KORVEL_HALF_MEMBERS(COLD, C, false);
}
#undef KORVEL_HALF_MEMBERS

// Statements 260 to 308: the component lists, counts and phases of the
// ports, the side models' options, the holdup volumes' options, and the
// direction of the port flows.
void QV_KORVEL::AssignPortsAndSides(Assignments& a) {
    const HalfMembers hot = korvel::MembersOf(*this, korvel::Half::Hot);
    const HalfMembers cold = korvel::MembersOf(*this, korvel::Half::Cold);
    auto list = [](QV_COMPONENTLISTNAME& l) { return std::string(l.v()); };
    a.set(260, IN_H.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(261, OUT_H.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(262, OUT_HWD.ComponentList(), list(HOTSIDECOMPLIST).c_str());
    a.set(263, IN_C.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    a.set(264, OUT_C.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    a.set(265, OUT_CWD.ComponentList(), list(COLDSIDECOMPLIST).c_str());
    int stmt = 266;
    for (const HalfMembers* s : {&hot, &cold}) {
        const QV_SetValue names = s->outs.ConnectionSet().v();
        EachName(names, [&](const char* k) {
            QV_APPORT* c = s->outs.CONNECTION.Find(k);
            a.set(stmt, c ? &c->ComponentList() : nullptr, list(s->list).c_str());
        });
        ++stmt;
    }
    a.set(268, NOUTSH, SetElementCount(OUTS_H.ConnectionSet().v()));
    a.set(269, NOUTSC, SetElementCount(OUTS_C.ConnectionSet().v()));
    stmt = 270;
    for (const HalfMembers* s : {&hot, &cold}) {
        const QV_SetValue names = s->outs.ConnectionSet().v();
        EachName(names, [&](const char* k) { a.set(stmt, s->outPhases.Find(k), "Mixed"); });
        ++stmt;
    }
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(272, SOLIDSPRESENT, "No");
    a.set(273, NC_IN_FEED_HOT, "No");
    a.set(274, CI_IN_FEED_HOT, "No");
    a.set(275, NC_IN_FEED_COLD, "No");
    a.set(276, CI_IN_FEED_COLD, "No");
    stmt = 277;
    for (const HalfMembers* s : {&hot, &cold}) {
        a.set(stmt, s->side.ComponentList(), list(s->list).c_str());
        a.set(stmt + 1, s->side.VALIDPHASES, std::string(s->validPhases.v()).c_str());
        a.set(stmt + 2, s->side.PRESOPT, std::string(s->presOpt.v()).c_str());
        a.set(stmt + 3, s->side.MAINMODEL, "Korvel");
        stmt += 4;
    }
    // The holdup volumes that exist, hot inlet, cold inlet, hot outlet, cold
    // outlet, take their side's list and phases and the exchanger's option.
    struct Volume {
        const HalfMembers& side;
        bool outlet;
    };
    const Volume volumes[] = {{hot, false}, {cold, false}, {hot, true}, {cold, true}};
    stmt = 285;
    for (const Volume& v : volumes) {
        if (QV_KORVELDYNVOL* e = v.outlet ? v.side.outVol() : v.side.inVol()) {
            a.set(stmt, e->ComponentList(), list(v.side.list).c_str());
            a.set(stmt + 1, e->VALIDPHASES, std::string(v.side.validPhases.v()).c_str());
            a.set(stmt + 2, e->EQHEATCAP, std::string(EQHEATCAP.v()).c_str());
        }
        stmt += 3;
    }
    // Unless the flowsheet lets a pressure-driven exchanger reverse its
    // flows, the port flows stay non-negative and the matched reverse-flow
    // state of a connected inlet is fixed.
    if (exchanger::ReverseFlow(*this)) return;
    a.set(297, IN_H.F.LOWER(), 0.0);
    a.set(298, IN_C.F.LOWER(), 0.0);
    a.set(299, OUT_H.F.LOWER(), 0.0);
    a.set(300, OUT_C.F.LOWER(), 0.0);
    stmt = 301;
    for (const HalfMembers* s : {&hot, &cold}) {
        QV_APPORT& in = s->in;
        if (kv::Connected(in)) {
            for (QV_REALVARIABLE* v : std::initializer_list<QV_REALVARIABLE*>{&in.TREV, &in.HREV, &in.AVREV}) {
                if (v->ISMATCHED().v()) a.set(stmt, v->SPEC(), kv::kSpecFixed);
                ++stmt;
            }
            // The side's components that the port also carries.
            const QV_SetValue comps = kv::SetOf(s->list).v();
            const NameSet carried(in.ComponentSet().v());
            kv::EachName(comps, [&](const char* c) {
                if (!carried.contains(c)) return;
                QV_MOLEFRACTION* z = in.ZREV.Find(c);
                if (z && z->ISMATCHED().v()) a.set(stmt, z->SPEC(), kv::kSpecFixed);
            });
        }
        stmt = 305;
    }
}

// Statements first to first + 20 for one side: a dynamic inlet holdup hands
// the side its inlet state, phase by phase as the side's valid phases hold
// them, when the feed is flashed or the flows may reverse; a decant port or a
// free-water outlet switches the decant on, in the outlet holdup when it is
// dynamic, else in the side.
void QV_KORVEL::AssignHoldupPhases(Assignments& a, const HalfMembers& s, int first) {
    auto family = [&](const char* phases) { return StringInSet(s.validPhases.v(), QV_StrSetValue(phases)) != 0; };
    QV_KORVELSIDE& side = s.side;
    const bool linked = s.inDynamic() && (exchanger::ReverseFlow(*this) || Is("Yes", FEEDFLASH));
    QV_KORVELDYNVOL* in = linked ? s.inVol() : nullptr;
    if (in) {
        const QV_SetValue sideComps = side.ComponentSet().v();
        const QV_SetValue holdupComps = in->ComponentSet().v();
        auto copy = [&](int k, QV_REALVARIABLE& to, QV_REALVARIABLE& from) { a.set(first + k, to, from.v()); };
        auto shared = [&](int k, exchanger::Fractions& to, exchanger::Fractions& from) {
            exchanger::AssignShared(a, first + k, side, sideComps, holdupComps, to, from);
        };
        copy(0, side.TIN, in->T);
        if (family("Liquid-Only\"Vapor-Liquid\"")) copy(1, side.RHOL_IN, in->RHOL);
        if (family("Vapor-Liquid\"")) {
            copy(2, side.HL_IN, in->HL);
            shared(3, side.X_IN, in->X);
            copy(4, side.LF_IN, in->LF);
        }
        if (family("Liquid-FreeWater\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"")) {
            copy(5, side.RHOL1_IN, in->RHOL1);
            copy(6, side.HL1_IN, in->HL1);
            shared(7, side.X1_IN, in->X1);
            copy(8, side.RHOL2_IN, in->RHOL2);
            copy(9, side.HL2_IN, in->HL2);
            shared(10, side.X2_IN, in->X2);
            copy(11, side.LF1_IN, in->LF1);
            copy(12, side.LF2_IN, in->LF2);
        }
        if (family("Vapor-Only\"Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\""))
            copy(13, side.RHOV_IN, in->RHOV);
        if (family("Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"")) {
            copy(14, side.HV_IN, in->HV);
            shared(15, side.Y_IN, in->Y);
            copy(16, side.VF_IN, in->VF);
        }
    }
    // The decant flag is only ever switched on.
    QV_LOGICALPARAMETER* decant = &side.DECANT;
    int k = 19;
    if (s.outDynamic()) {
        QV_KORVELDYNVOL* out = s.outVol();
        decant = out ? &out->DECANT : nullptr;
        k = 17;
    }
    if (kv::Connected(s.decant)) a.set(first + k, decant, true);
    const QV_SetValue names = s.outs.ConnectionSet().v();
    EachName(names, [&](const char* name) {
        const QV_PHASES* phase = s.outPhases.Find(name);
        if (phase && Is("Free Water", *phase)) a.set(first + k + 1, decant, true);
    });
}

// Statements 351 to 372: the heat-transfer coefficient is fixed, or it
// follows a power law or film relations, whose reference point is the
// current state: U, and the magnitude of the inlet flows on a molar or a mass
// basis (anything but "Mole" is the mass basis).
void QV_KORVEL::AssignHeatTransfer(Assignments& a) {
    auto mole = [&](int stmt, QV_REALVARIABLE& ref, QV_APPORT& in) { a.set(stmt, ref, std::fabs(in.F.v())); };
    auto mass = [&](int stmt, QV_REALVARIABLE& ref, QV_APPORT& in, QV_KORVELSIDE& side) {
        a.set(stmt, ref, std::fabs(in.F.v()) * side.MW.v());
    };
    // The specification of U, then U_REF, at stmt and stmt + 1.
    auto powerLaw = [&](int stmt) {
        a.set(stmt, U.SPEC(), kv::kSpecFree);
        a.set(stmt + 1, U_REF, U.v());
    };
    if (Is("Fixed", HTCOPT)) {
        a.set(351, U.SPEC(), kv::kSpecFixed);
    } else if (Is("Power-Law Hot", HTCOPT)) {
        powerLaw(352);
        if (Is("Mole", HTCBASIS))
            mole(354, F_REF, IN_H);
        else
            mass(355, FM_REF, IN_H, HOTSIDE);
    } else if (Is("Power-Law Cold", HTCOPT)) {
        powerLaw(356);
        if (Is("Mole", HTCBASIS))
            mole(358, F_REF, IN_C);
        else
            mass(359, FM_REF, IN_C, COLDSIDE);
    } else if (Is("Power-Law Hot-Cold", HTCOPT)) {
        powerLaw(360);
        if (Is("Mole", HTCBASIS)) {
            mole(362, F_HOT_REF, IN_H);
            mole(363, F_COLD_REF, IN_C);
        } else {
            mass(364, FM_HOT_REF, IN_H, HOTSIDE);
            mass(365, FM_COLD_REF, IN_C, COLDSIDE);
        }
    } else if (Is("Film Coefficient", HTCOPT)) {
        if (Is("Shortcut", CALCTYPE)) {
            a.set(366, U.SPEC(), kv::kSpecFixed);
            return;
        }
        powerLaw(367);
        if (Is("Mole", HTCBASIS_HOT))
            mole(369, F_HOT_REF, IN_H);
        else
            mass(370, FM_HOT_REF, IN_H, HOTSIDE);
        if (Is("Mole", HTCBASIS_COLD))
            mole(371, F_COLD_REF, IN_C);
        else
            mass(372, FM_COLD_REF, IN_C, COLDSIDE);
    }
}

const QV_SetValue& QV_KORVEL::RsetExpression() {
    static QV_SetValue points(kv::kSetTypeCode);
    points.Clear(0);
    const int n = DistributionPoints();
    const NameSet held(QV_RARRAY_SET1.v());
    bool first = true;
    for (int i = 1; i <= n; ++i) {
        const QV_INTEGERPARAMETER* p = SamplePoint(i, held);
        if (!p) continue;
        const QV_SetValue point(p->v());
        if (first)
            points = point;
        else
            points += point;
        first = false;
    }
    return points;
}

QV_INTEGERPARAMETER* QV_KORVEL::SamplePoint(int i, const NameSet& held) {
    return held.contains(i) ? RARRAY.Find(i) : nullptr;
}

namespace {
// Assigns the elements of x that y holds too, in the order of x: a copy of
// x intersected in place with y.
void AssignIntersection(Assignments& a, int stmt, QV_VarParamProp& target, const SUValue& x, const SUValue& y) {
    QV_StrSetValue both(x);
    both *= y;
    a.set(stmt, target, both);
}
}  // namespace

// Statements 373 to 419: the catalyst sites and the selected polymer and
// catalyst attributes from the component list's options, sorted into the
// flowsheet's attribute families; the scale factors; the sample points of the
// molecular-weight distribution; the polymer, catalyst and segment sets; and
// the sets of the inlet ports whose feed carries polymer or catalyst.
void QV_KORVEL::AssignAttributeSets(Assignments& a) {
    QV_COMPONENTLISTNAME& list = ComponentList();
    a.set(373, NSITES, ValueToInteger(kv::Option(list, "SITES").v()));
    a.set(374, SITES, QV_IntSetValue(1, kv::boundedCount(NSITES.v(), kv::kMaxSites)));
    a.set(375, POLYATTSEL, kv::Option(list, "POLY-ATT").v());
    a.set(376, CATATTSEL, kv::Option(list, "CATA-ATT").v());
    struct Family {
        QV_STRINGSET& target;
        QV_STRINGSET& selection;
        QV_Global<QV_STRINGSET>& family;
    };
    const Family families[] = {{ATTS, POLYATTSEL, ATTSET},         {SEGATTS, POLYATTSEL, SEGATTSET},
                               {SITEATTS, POLYATTSEL, SITEATTSET}, {SITESEGATTS, POLYATTSEL, SITESEGATTSET},
                               {CATATTS, CATATTSEL, CATATTSET},    {CATSITEATTS, CATATTSEL, CATSITEATTSET}};
    int stmt = 377;
    for (const Family& f : families)
        AssignIntersection(a, stmt++, f.target, f.selection.v(), f.family.GlobalLink()->v());
    AssignIntersection(a, 383, POLSCALESET, QV_StrSetValue("SFLOW\"SMOM\"SSFLOW\"SSMOM\"SZMOM\"ZMOM\""),
                       POLYATTSEL.v());
    // The site attributes take the scale factors of their plain ones.
    struct Scale {
        const char* attribute;
        QV_Global<QV_REALPARAMETER>& factor;
    };
    const Scale scales[] = {{"ZMOM", ZMOM_SCALE},  {"SFLOW", SFLOW_SCALE},  {"SMOM", SMOM_SCALE},
                            {"SZMOM", ZMOM_SCALE}, {"SSFLOW", SFLOW_SCALE}, {"SSMOM", SMOM_SCALE}};
    stmt = 384;
    for (const Scale& sc : scales) {
        if (StringInSet(sc.attribute, POLSCALESET.v()))
            a.set(stmt, POLSCALES.Find(sc.attribute), sc.factor.GlobalLink()->v());
        ++stmt;
    }
    a.set(390, POLYMER_IN_HOT, "No");
    a.set(391, POLYMER_IN_COLD, "No");
    a.set(392, CATALYST_IN_HOT, "No");
    a.set(393, CATALYST_IN_COLD, "No");
    // The sample points rise geometrically to UPPER.
    a.set(394, RSET, kv::EmptySet());
    const int n = DistributionPoints();
    const NameSet held(QV_RARRAY_SET1.v());
    for (int i = 1; i <= n; ++i) {
        const double x = static_cast<double>(i);
        const double y = std::log10(static_cast<double>(UPPER.GlobalLink()->v()));
        const double q = x * y / static_cast<double>(NPTSMWD.GlobalLink()->v());
        a.set(395, SamplePoint(i, held), RealToInteger(std::pow(10.0, q)));
    }
    a.set(396, RSET, RsetExpression());
    a.set(397, POLYMER, kv::Option(list, "POLYMER").v());
    a.set(398, CATALYST, kv::Option(list, "CATALYST").v());
    a.set(399, SEGMENTS, kv::Option(list, "SEGMENTS").v());
    // The inlet ports: polymer sets, then catalyst sets.
    stmt = 400;
    for (auto [flag, port] :
         {std::pair<QV_STRINGPARAMETER*, QV_APPORT*>{&POLYMER_IN_HOT, &IN_H}, {&POLYMER_IN_COLD, &IN_C}}) {
        if (Is("Yes", *flag)) {
            a.set(stmt, port->SEGMENTS, SEGMENTS.v());
            a.set(stmt + 1, port->RSET, RSET.v());
            a.set(stmt + 2, port->SITES, SITES.v());
            a.set(stmt + 3, port->ATTS, ATTS.v());
            a.set(stmt + 4, port->SEGATTS, SEGATTS.v());
            a.set(stmt + 5, port->SITEATTS, SITEATTS.v());
            a.set(stmt + 6, port->SITESEGATTS, SITESEGATTS.v());
        }
        stmt += 7;
    }
    for (auto [flag, port] :
         {std::pair<QV_STRINGPARAMETER*, QV_APPORT*>{&CATALYST_IN_HOT, &IN_H}, {&CATALYST_IN_COLD, &IN_C}}) {
        if (Is("Yes", *flag)) {
            a.set(stmt, port->SITES, SITES.v());
            a.set(stmt + 1, port->CATATTS, CATATTS.v());
            a.set(stmt + 2, port->CATSITEATTS, CATSITEATTS.v());
        }
        stmt += 3;
    }
}

namespace {
// The attribute sets a port takes: all of them with a polymer feed, the
// catalyst ones alone without.
const char* const kPolymerPortSets[] = {"SEGMENTS", "RSET",        "SITES",   "ATTS",       "SEGATTS",
                                        "SITEATTS", "SITESEGATTS", "CATATTS", "CATSITEATTS"};
const char* const kCatalystPortSets[] = {"CATATTS", "SITES", "CATSITEATTS"};
}  // namespace

// The exchanger's set of a name goes to the member of that name of `to`.
void QV_KORVEL::CopySet(Assignments& a, int stmt, QV_Container* to, const char* name) {
    if (!to) return;
    a.set(stmt, dynamic_cast<QV_Set*>(to->FindProperty(name)), dynamic_cast<QV_Set&>(*FindProperty(name)).v());
}

// The holdup volumes of a side that are dynamic take, in statements from
// `first`: the switches (true), then the sets of the exchanger's of the same
// names, then, for "POLSCALES", the scale factors of the names both its and
// the exchanger's scale sets hold. One volume takes them in a row, the inlet
// one at `first`, the outlet one after it; with both dynamic, each switch
// goes to both in turn, then the inlet volume's sets, then the outlet's.
void QV_KORVEL::AssignHoldupSets(Assignments& a, const HalfMembers& s, int first,
                                 std::initializer_list<const char*> switches, std::initializer_list<const char*> sets) {
    const bool in = s.inDynamic(), out = s.outDynamic();
    if (!in && !out) return;
    auto setsOf = [&](int stmt, QV_KORVELDYNVOL* v) {
        for (const char* name : sets) {
            if (std::string(name) != "POLSCALES") {
                CopySet(a, stmt++, v, name);
                continue;
            }
            // A volume made by this very call is sized only after it: its
            // scale factors take their values on the next call.
            if (!v || !v->Sized()) {
                ++stmt;
                continue;
            }
            QV_StrSetValue names(v->POLSCALESET.v());
            names *= POLSCALESET.v();
            EachName(names, [&](const char* k) {
                if (const QV_REALPARAMETER* f = POLSCALES.Find(k)) a.set(stmt, v->POLSCALES.Find(k), f->v());
            });
            ++stmt;
        }
    };
    auto on = [&](int stmt, QV_KORVELDYNVOL* v, const char* name) {
        if (v) a.set(stmt, dynamic_cast<QV_LOGICALPARAMETER*>(v->FindProperty(name)), true);
    };
    const int n = static_cast<int>(switches.size() + sets.size());
    QV_KORVELDYNVOL* inVol = s.inVol();
    QV_KORVELDYNVOL* outVol = s.outVol();
    if (in != out) {
        QV_KORVELDYNVOL* v = in ? inVol : outVol;
        int stmt = in ? first : first + n;
        for (const char* name : switches) on(stmt++, v, name);
        setsOf(stmt, v);
        return;
    }
    int stmt = first + 2 * n;
    for (const char* name : switches) {
        on(stmt++, inVol, name);
        on(stmt++, outVol, name);
    }
    setsOf(stmt, inVol);
    setsOf(stmt + static_cast<int>(sets.size()), outVol);
}

// Statements first to first + 101 for one side: the attribute sets go to its
// single outlet, its outlet connections that carry no free water, its side
// model and its dynamic holdup volumes; the catalyst sets alone when its feed
// is flagged free of polymer and carries catalyst.
void QV_KORVEL::AssignAttributeWiring(Assignments& a, const HalfMembers& s, int first) {
    auto ports = [&](int stmt, const auto& names) {
        const int n = static_cast<int>(std::size(names));
        if (kv::Connected(s.out)) {
            for (int k = 0; k < n; ++k) CopySet(a, stmt + k, &s.out, names[k]);
        }
        s.EachProductConnection([&](QV_APPORT& c) {
            for (int k = 0; k < n; ++k) CopySet(a, stmt + n + k, &c, names[k]);
        });
    };
    if (Is("No", s.polymer)) {
        if (!Is("Yes", s.catalyst)) return;
        ports(first, kCatalystPortSets);
        AssignHoldupSets(a, s, first + 6, {"CATALYSTPROP"}, {"SITES", "CATATTS", "CATSITEATTS"});
        return;
    }
    ports(first + 22, kPolymerPortSets);
    a.set(first + 40, s.side.POLYMERPROP, true);
    a.set(first + 41, s.side.SEGMENTS, SEGMENTS.v());
    if (Is("On", *DISTRIBUTION.GlobalLink())) AssignHoldupSets(a, s, first + 42, {}, {"RSET"});
    if (SITES.v() == kv::EmptySet())
        AssignHoldupSets(a, s, first + 46, {"POLYMERPROP"}, {"ATTS", "SEGATTS", "POLSCALESET", "POLSCALES"});
    else
        AssignHoldupSets(a, s, first + 66, {"POLYMERPROP", "CATALYSTPROP"},
                         {"SITES", "SITEATTS", "SITESEGATTS", "CATATTS", "CATSITEATTS", "POLSCALESET", "POLSCALES"});
}

// Statements 624 to 675: the local stream class and, with solids present,
// the substreams it calls for (an NC one on a mass basis, a CI one on a mole
// basis, each with or without a particle-size distribution), the sides whose
// feed carries solids, and the substream settings of those sides' ports.
bool QV_KORVEL::AssignStreamClass(Assignments& a) {
    a.set(624, STREAMCLASS, std::string(GLOBALSTREAMCLASS.GlobalLink()->v()).c_str());
    a.set(625, STREAMCLASS.VALID(), STREAMCLASSSET.GlobalLink()->v());
    a.set(626, PSDCI, 0);
    a.set(627, PSDNC, 0);
    a.set(628, RHOM_NC_HOT, 1);
    a.set(629, RHOM_NC_COLD, 1);
    if (!Is("Yes", SOLIDSPRESENT)) return false;
    auto isClass = [&](const char* const* classes, int n) {
        for (int k = 0; k < n; ++k)
            if (Is(classes[k], STREAMCLASS)) return true;
        return false;
    };
    const char* const nc[] = {"MCINCPSD", "MIXCINC", "MIXNC", "MIXNCPSD"};
    const char* const ci[] = {"MCINCPSD", "MIXCINC", "MIXCISLD", "MIXCIPSD"};
    if (isClass(nc, 4)) {
        a.set(630, NCSOLIDS, "NC1");
        if (SetElementCount(kv::SetOf(NCSOLIDS).v()) > 0) a.set(631, NCSOLID, QV_IntSetValue(1, 1));
    }
    if (isClass(ci, 4)) {
        a.set(632, CISOLIDS, "CI1");
        if (SetElementCount(kv::SetOf(CISOLIDS).v()) > 0) a.set(633, CISOLID, QV_IntSetValue(1, 1));
    }
    if (Is("MCINCPSD", STREAMCLASS)) {
        a.set(634, PSDCI, 1);
        a.set(635, PSDNC, 1);
    } else if (Is("MIXCIPSD", STREAMCLASS)) {
        a.set(636, PSDCI, 1);
    } else if (Is("MIXNCPSD", STREAMCLASS)) {
        a.set(637, PSDNC, 1);
    }
    // Each side's flag says whether its feed carries solids; it is given
    // either way, so that the guards below read this model's answer and not
    // the default the side holds until its own statements first run (a
    // guard that read that default would leave the side and its holdups
    // set up for solids that no round clears).
    auto feed = [](QV_YESNO& nc, QV_YESNO& ci) { return Is("Yes", nc) || Is("Yes", ci) ? "Yes" : "No"; };
    a.set(638, HOTSIDE.SOLIDSPRESENT, feed(NC_IN_FEED_HOT, CI_IN_FEED_HOT));
    a.set(639, COLDSIDE.SOLIDSPRESENT, feed(NC_IN_FEED_COLD, CI_IN_FEED_COLD));
    // A port of a side with solids takes the substream settings, at six
    // statements from `stmt`.
    auto substreams = [&](int stmt, QV_APPORT* port) {
        if (!port) return;
        a.set(stmt, port->NCSOLIDS, std::string(NCSOLIDS.v()).c_str());
        a.set(stmt + 1, port->NCSOLID, NCSOLID.v());
        a.set(stmt + 2, port->PSDNC, PSDNC.v());
        a.set(stmt + 3, port->CISOLIDS, std::string(CISOLIDS.v()).c_str());
        a.set(stmt + 4, port->CISOLID, CISOLID.v());
        a.set(stmt + 5, port->PSDCI, PSDCI.v());
    };
    int first = 640;
    for (korvel::Half h : {korvel::Half::Hot, korvel::Half::Cold}) {
        const HalfMembers s = korvel::MembersOf(*this, h);
        if (Is("Yes", s.side.SOLIDSPRESENT)) {
            substreams(first, &s.in);
            s.EachOutlet([&](QV_APPORT& p, bool single) { substreams(single ? first + 6 : first + 12, &p); });
        }
        first += 18;
    }
    return true;
}

namespace {
// The element of an array for its keys where `held` says the array holds it,
// else null without a look-up. The solids statements reach arrays of ports
// and holdups that may not hold an element yet (a holdup made by this very
// call and a port before its own sizing have sized none, a component outside
// a port's list or an analysis has none): they test the object's sizing and
// the sets the array runs over, each set read once, and then look up through
// the array's own index.
template <class A, class... K>
auto FindHeld(bool held, A& array, K... keys) -> decltype(array.Find(keys...)) {
    return held ? array.Find(keys...) : nullptr;
}

// Whether an object's arrays over a substream hold its substream 1: the
// object has sized them and its substream set holds 1.
template <class Object>
bool HoldsSubstream(Object& o, const QV_Set& substreams) {
    return o.Sized() && kv::HoldsInteger(substreams.v(), 1);
}

// Statement stmt for each element i of the exchanger's substream set: the
// element i of a holdup's inflow array (over the holdup's substream set)
// takes the value.
template <class Inflow>
void AssignEachSubstream(Assignments& a, int stmt, const QV_SetValue& solids, QV_KORVELDYNVOL& v,
                         const QV_Set& substreams, Inflow& inflow, double value) {
    const bool sized = v.Sized();
    const NameSet held(substreams.v());
    EachInteger(solids, [&](int i) { a.set(stmt, FindHeld(sized && held.contains(i), inflow, i), value); });
}
}  // namespace

// Statements first to first + 98 for the solids of one side (hot 676, cold
// 775): the holdup volumes that are dynamic learn the substreams, and the
// inlet holdup (the outlet one when it alone is dynamic) starts from the
// inflows of the side's inlet.
void QV_KORVEL::AssignSideSolids(Assignments& a, const HalfMembers& s, int first) {
    if (!Is("Yes", s.side.SOLIDSPRESENT)) return;
    if (NCSOLID.v() != kv::EmptySet()) AssignNcSolids(a, s, first);
    if (CISOLID.v() != kv::EmptySet()) AssignCiSolids(a, s, first + 42);
}

// The NC substream (mass basis), statements first to first + 41.
void QV_KORVEL::AssignNcSolids(Assignments& a, const HalfMembers& s, int first) {
    const QV_SetValue solids = NCSOLID.v();
    a.set(first, s.side.NCSOLID, solids);
    const std::string list = NCSOLIDS.v();
    auto setUp = [&](int n, QV_KORVELDYNVOL* v) {
        if (!v) return;
        a.set(n, v->SOLIDSPRESENT, "Yes");
        a.set(n + 1, v->NCSOLID, solids);
        a.set(n + 2, v->NCSOLIDS, list.c_str());
        a.set(n + 3, v->PSDNC, PSDNC.v());
    };
    QV_APPORT& port = s.in;
    const auto* fm = FindHeld(HoldsSubstream(port, port.NCSOLID), port.FM_NC, 1);
    const double f = fm ? fm->v() : 0;
    // The enthalpy inflow (GJ/hr) with the enthalpy of `from`, at stmt.
    auto enthalpy = [&](int stmt, QV_KORVELDYNVOL* v, QV_APPORT* from) {
        if (!v || !from || !fm) return;
        if (const auto* h = FindHeld(HoldsSubstream(*from, from->NCSOLID), from->HM_NC, 1))
            AssignEachSubstream(a, stmt, solids, *v, v->NCSOLID, v->SIGMAFMHM_NC, f * h->v() * 0.001);
    };
    // The component, size-distribution and analysis inflows, m + 1 to m + 7.
    // The port's substream 1 is there (its flow was found).
    auto sums = [&](int m, QV_KORVELDYNVOL* v) {
        if (!v || !fm) return;
        const bool sized = v->Sized();
        const NameSet portComps(kv::SetOf(port.NCSOLIDS).v());
        auto zm = [&](const char* c) { return FindHeld(portComps.contains(c), port.ZM_NC, 1, c); };
        const QV_SetValue comps = kv::SetOf(NCSOLIDS).v();
        {
            const NameSet held(kv::SetOf(v->NCSOLIDS).v());
            EachName(comps, [&](const char* c) {
                if (const auto* z = zm(c))
                    a.set(m + 1, FindHeld(sized && held.contains(c), v->SIGMAFMZM_NC, c), f * z->v());
            });
        }
        if (PSDNC.v() == 1) {
            const NameSet portIntervals(port.QV_PSD_NC_SET2.v());
            const NameSet held(v->QV_SIGMAFMPSD_NC_SET1.v());
            for (int k = 1, n = kv::intervalsOf(NINTERVALSNC); k <= n; ++k) {
                if (const auto* w = FindHeld(portIntervals.contains(k), port.PSD_NC, 1, k))
                    a.set(m + 2, FindHeld(sized && held.contains(k), v->SIGMAFMPSD_NC, k), f * w->v());
            }
        }
        // The proximate, ultimate and sulfur analyses of the components
        // with a proximate analysis; all but the moisture itself (and the
        // general analysis) on a dry basis. The port and the holdup run
        // their analysis arrays over the flowsheet's analysis sets.
        const QV_SetValue prox = PROXANALCOMPS.GlobalLink()->v();
        const bool moistureHeld = (PROXANALATTS.GlobalLink()->v() >= "MOISTURE") != 0;
        const NameSet ultComps(ULTANALCOMPS.GlobalLink()->v());
        const NameSet sulfComps(SULFANALCOMPS.GlobalLink()->v());
        kv::EachName(prox, [&](const char* c) {
            const auto* z = zm(c);
            if (!z) return;
            const auto* moist = FindHeld(moistureHeld, port.PROXANAL, 1, c, "MOISTURE");
            if (!moist) return;
            const double moisture = moist->v();
            const double fz = f * z->v(), dry = 1.0 - 0.01 * moisture;
            a.set(m + 3, FindHeld(sized, v->SIGMAFMZM_NC_PROX, c, "MOISTURE"), fz * moisture);
            auto analysis = [&](int stmt, bool covered, auto& from, auto& to, const SUValue& atts) {
                EachName(atts, [&](const char* att) {
                    if (const auto* x = FindHeld(covered, from, 1, c, att))
                        a.set(stmt, FindHeld(sized && covered, to, c, att), fz * (x->v() * dry));
                });
            };
            QV_SetValue proxAtts = PROXANALATTS.GlobalLink()->v();
            proxAtts -= "ASH";
            proxAtts -= "MOISTURE";
            analysis(m + 4, true, port.PROXANAL, v->SIGMAFMZM_NC_PROX, proxAtts);
            QV_SetValue ultAtts = ULTANALATTS.GlobalLink()->v();
            ultAtts -= "SULFUR";
            analysis(m + 5, ultComps.contains(c), port.ULTANAL, v->SIGMAFMZM_NC_ULT, ultAtts);
            analysis(m + 6, sulfComps.contains(c), port.SULFANAL, v->SIGMAFMZM_NC_SULF,
                     SULFANALATTS.GlobalLink()->v());
        });
        const QV_SetValue gen = GENANALCOMPS.GlobalLink()->v();
        const QV_SetValue genAtts = GENANALATTS.GlobalLink()->v();
        kv::EachName(gen, [&](const char* c) {
            const auto* z = zm(c);
            if (!z) return;
            EachName(genAtts, [&](const char* att) {
                if (const auto* x = port.GENANAL.Find(1, c, att))
                    a.set(m + 7, FindHeld(sized, v->SIGMAFMZM_NC_GEN, c, att), f * z->v() * x->v());
            });
        });
    };
    SubstreamVariants(s, first, 8, setUp, enthalpy, sums);
}

// The statements of one substream from `first` (its side statement), with
// k inflow statements m to m + k - 1 (m the enthalpy inflow), in the variant
// the side's holdup modes select: both dynamic, the inlet holdup set up and
// given the inflows, then the outlet holdup set up; only the outlet one, set
// up and given the enthalpy of the single outlet, then of each outlet without
// free water (the last one stands), and the other inflows; only the inlet
// one, set up and given the inflows.
template <class SetUp, class Enthalpy, class Sums>
void QV_KORVEL::SubstreamVariants(const HalfMembers& s, int first, int k, SetUp setUp, Enthalpy enthalpy,
                                  Sums sums) {
    const int onlyOut = first + 9 + k, onlyIn = onlyOut + 5 + k;
    switch (s.holdups()) {
        case korvel::HoldupCase::Both: {
            QV_KORVELDYNVOL* inVol = s.inVol();
            QV_KORVELDYNVOL* outVol = s.outVol();
            setUp(first + 1, inVol);
            enthalpy(first + 5, inVol, &s.in);
            sums(first + 5, inVol);
            setUp(first + 5 + k, outVol);
            break;
        }
        case korvel::HoldupCase::OutletOnly: {
            QV_KORVELDYNVOL* outVol = s.outVol();
            setUp(onlyOut, outVol);
            s.EachOutlet([&](QV_APPORT& p, bool single) { enthalpy(single ? onlyOut + 4 : onlyOut + 5, outVol, &p); });
            sums(onlyOut + 5, outVol);
            break;
        }
        case korvel::HoldupCase::InletOnly: {
            QV_KORVELDYNVOL* inVol = s.inVol();
            setUp(onlyIn, inVol);
            enthalpy(onlyIn + 4, inVol, &s.in);
            sums(onlyIn + 4, inVol);
            break;
        }
        case korvel::HoldupCase::None: break;
    }
}

// The CI substream (mole basis), statements first to first + 56.
void QV_KORVEL::AssignCiSolids(Assignments& a, const HalfMembers& s, int first) {
    const QV_SetValue solids = CISOLID.v();
    a.set(first, s.side.CISOLID, solids);
    const std::string list = CISOLIDS.v();
    auto setUp = [&](int n, QV_KORVELDYNVOL* v) {
        if (!v) return;
        a.set(n, v->SOLIDSPRESENT, "Yes");
        a.set(n + 1, v->CISOLID, solids);
        a.set(n + 2, v->CISOLIDS, list.c_str());
        a.set(n + 3, v->PSDCI, PSDCI.v());
    };
    QV_APPORT& port = s.in;
    const auto* fc = FindHeld(HoldsSubstream(port, port.CISOLID), port.F_CI, 1);
    const double f = fc ? fc->v() : 0;
    auto enthalpy = [&](int stmt, QV_KORVELDYNVOL* v, QV_APPORT* from) {
        if (!v || !from || !fc) return;
        if (const auto* h = FindHeld(HoldsSubstream(*from, from->CISOLID), from->H_CI, 1))
            AssignEachSubstream(a, stmt, solids, *v, v->CISOLID, v->SIGMAFH_CI, f * h->v());
    };
    // The port's substream 1 is there (its flow was found).
    auto sums = [&](int m, QV_KORVELDYNVOL* v) {
        if (!v || !fc) return;
        const bool sized = v->Sized();
        const NameSet portComps(kv::SetOf(port.CISOLIDS).v());
        auto z = [&](const char* c) { return FindHeld(portComps.contains(c), port.Z_CI, 1, c); };
        const QV_SetValue comps = kv::SetOf(CISOLIDS).v();
        {
            const NameSet held(kv::SetOf(v->CISOLIDS).v());
            EachName(comps, [&](const char* c) {
                if (const auto* zc = z(c))
                    a.set(m + 1, FindHeld(sized && held.contains(c), v->SIGMAFZ_CI, c), f * zc->v());
            });
        }
        if (PSDCI.v() == 1) {
            const NameSet portIntervals(port.QV_PSD_CI_SET2.v());
            const NameSet held(v->QV_SIGMAFPSD_CI_SET1.v());
            for (int k = 1, n = kv::intervalsOf(NINTERVALSCI); k <= n; ++k) {
                if (const auto* w = FindHeld(portIntervals.contains(k), port.PSD_CI, 1, k))
                    a.set(m + 2, FindHeld(sized && held.contains(k), v->SIGMAFPSD_CI, k),
                          f * s.mwInCi.v() * w->v());
            }
        }
        // Each attribute group: the molar flow of each of its components
        // times that component's molecular weight and attribute value. The
        // port and the holdup run the groups' arrays over the flowsheet's
        // sets of the group.
        const QV_SetValue atts = CAUSRATTS.GlobalLink()->v();
        const bool weighed = Sized();
        const NameSet weights(kv::SetOf(CISOLIDS).v());
        auto attribute = [&](int stmt, QV_Global<QV_STRINGSET>& compsOf, auto& from, auto& to) {
            const QV_SetValue with = compsOf.GlobalLink()->v();
            kv::EachName(with, [&](const char* c) {
                const auto* zc = z(c);
                if (!zc) return;
                const auto* mw = FindHeld(weighed && weights.contains(c), MWS_CI, c);
                if (!mw) return;
                EachName(atts, [&](const char* att) {
                    if (const auto* x = from.Find(1, c, att))
                        a.set(stmt, FindHeld(sized, to, c, att), f * zc->v() * (mw->v() * x->v()));
                });
            });
        };
        int stmt = m + 3;
#define KORVEL_CAUSR_SUM(X, G) attribute(stmt++, CAUSR##G##COMPS, port.CAUSR##G, v->SIGMAFZ_CI_CAUSR##G);
        KORVELDYNVOL_CAUSR(KORVEL_CAUSR_SUM, )
#undef KORVEL_CAUSR_SUM
    };
    SubstreamVariants(s, first, 13, setUp, enthalpy, sums);
}

KV_EXPORT_MAIN_MODEL(QV_KORVEL, QV_GENERICMODEL)
