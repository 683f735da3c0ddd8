#include "exchanger/volume/korveldynvol.h"

#include "boundary/exports.h"

#include <cmath>
#include <string>

using namespace kv;
using exchanger::Fractions;
using props::Is;

namespace {

// The specification attribute of an element that may be missing.
QV_Attribute* Spec(QV_Variable* v) { return v ? &v->SPEC() : nullptr; }
// The lower bound of an element that may be missing.
QV_Attribute* Lower(QV_REALVARIABLE* v) { return v ? &v->LOWER() : nullptr; }

}  // namespace

bool QV_KORVELDYNVOL::Selected(int slot) { return exchanger::PhaseSelected(slot, VALIDPHASES, TRUECOMPS); }

// Statements 36 to 44 switch the nine sub-models, each to one element or
// none; 45 to 50 size the particle-size arrays to the flowsheet's numbers of
// intervals as they stand (as sizes: none below 1 or beyond kMaxIntervals).
void QV_KORVELDYNVOL::AssignIndexSets(Assignments& a) {
    QV_Set* const submodels[] = KV_PHASE_SETS();
    for (int k = 0; k < exchanger::kSlots; ++k) a.indexSet(36 + k, *submodels[k], Selected(k) ? 1 : 0);
    a.indexSet(45, QV_WM_NC_SET1, kv::intervalsOf(NINTERVALSNC));
    a.indexSet(46, QV_OUT_P_PSD_NC_SET1, kv::intervalsOf(NINTERVALSNC));
    a.indexSet(47, QV_SIGMAFMPSD_NC_SET1, kv::intervalsOf(NINTERVALSNC));
    a.indexSet(48, QV_WM_CI_SET1, kv::intervalsOf(NINTERVALSCI));
    a.indexSet(49, QV_OUT_P_PSD_CI_SET1, kv::intervalsOf(NINTERVALSCI));
    a.indexSet(50, QV_SIGMAFPSD_CI_SET1, kv::intervalsOf(NINTERVALSCI));
}

void QV_KORVELDYNVOL::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().v();
    a.set(51, TIMESCALER, GLOBALTIMESCALER.GlobalLink()->v());
    a.set(52, VALIDPHASES, "Vapor-Liquid");
    a.set(53, EQHEATCAP, "No");
    a.set(54, PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(55, DECANT, false);
    a.set(56, FRAC_MIN, 1e-4);
    a.set(57, E.SPEC(), QV_SPEC_INITIAL);
    props::EachComponent(comps, [&](const char* c, int) { a.set(58, Spec(MC.Find(c)), QV_SPEC_INITIAL); });
    exchanger::AssignTemperatureBounds(a, 59, *this, T);
    int stmt = 61;
    for (Fractions* z : {&X, &X1, &X2, &Y}) exchanger::AssignUniform(a, stmt++, comps, *z);
    a.set(65, V_GAIN, 1.0);
    a.set(66, V_GAIN.SPEC(), QV_SPEC_FIXED);
    exchanger::AssignUniform(a, 67, comps, Z);
    exchanger::AssignConnectionDefaults(a, *this, 68);
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(88, SOLIDSPRESENT, "No");
    a.set(89, VSOLID, 0.0);
    a.set(90, SUM_NC, 0.0);
    a.set(91, SUM_CI, 0.0);
    props::EachComponent(comps, [&](const char* c, int) { a.set(92, GEN.Find(c), 0.0); });
    a.set(93, GLOBALCHEM, ComponentList().Option("CHEMISTRY"));
    props::EachComponent(comps, [&](const char* c, int) { a.set(94, Spec(MCP.Find(c)), QV_SPEC_INITIAL); });
    exchanger::AssignSimulationApproach(a, *this, 95);

    AssignSubModelInputs(a);
    AssignSpecifications(a);
    AssignPolymer(a);
    AssignSolids(a);
}

// Statements 102 to 193: the sub-model that the options select takes the
// holdup's state as it stands; every composition of it takes the holdup's
// mixture composition, over the components that the element's list and the
// holdup's share. A sub-model whose index set does not (yet) hold its element
// is skipped: the index sets follow the options of this call only in its
// second pass, and the next call assigns it.
void QV_KORVELDYNVOL::AssignSubModelInputs(Assignments& a) {
    const SUValue& mine = ComponentSet().v();
    auto mixture = [&](int stmt, auto& element, Fractions& to) {
        exchanger::AssignShared(a, stmt, element, element.ComponentSet().v(), mine, to, Z);
    };
    auto state = [&](int first, auto& e) {
        a.set(first, e.T, T.v());
        a.set(first + 1, e.P, P.v());
    };
    // The three single-phase models: state, composition, enthalpy, density.
    auto single = [&](int first, auto& e, Fractions& composition, QV_REALVARIABLE& rho) {
        state(first, e);
        mixture(first + 2, e, composition);
        a.set(first + 3, e.H, H.v());
        a.set(first + 4, e.RHO, rho.v());
    };
    auto electrolyte = [&](int first, QV_PROPS_EFLASH& e) {
        a.set(first, e.VALIDPHASES, VALIDPHASES.v());
        a.set(first + 1, e.CHEMISTRYNAME, exchanger::ChemistryText(CHEMISTRYNAME).c_str());
        state(first + 2, e);
    };
    using enum exchanger::Slot;
    IfSelected(Solid, PSOL, QV_PSOL_SET1, [&](QV_PROPS_SOLID& e) { single(102, e, e.X, RHO); });
    IfSelected(Vapour, PVAP, QV_PVAP_SET1, [&](QV_PROPS_VAPOR& e) { single(107, e, e.Y, RHOV); });
    IfSelected(Liquid, PLIQ, QV_PLIQ_SET1, [&](QV_PROPS_LIQUID& e) { single(112, e, e.X, RHOL); });
    IfSelected(ELiquid, PELIQ, QV_PELIQ_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyte(117, e);
        mixture(121, e, e.XS);
        a.set(122, e.HLS, H.v());
        a.set(123, e.RHOLS, RHOL.v());
    });
    IfSelected(LiquidWater, PLIQW, QV_PLIQW_SET1, [&](QV_PROPS_LWE& e) {
        state(124, e);
        mixture(126, e, e.Z);
        mixture(127, e, e.X1);
        mixture(128, e, e.X2);
        a.set(129, e.H, H.v());
        a.set(130, e.LF1, LF1.v());
        a.set(131, e.LF2, LF2.v());
        a.set(132, e.HL1, HL1.v());
        a.set(133, e.HL2, HL2.v());
        a.set(134, e.RHOL1, RHOL1.v());
        a.set(135, e.RHOL2, RHOL2.v());
    });
    IfSelected(Flash2, PFLASH2, QV_PFLASH2_SET1, [&](QV_PROPS_FLASH2& e) {
        state(136, e);
        mixture(138, e, e.Z);
        mixture(139, e, e.Y);
        mixture(140, e, e.X);
        a.set(141, e.H, H.v());
        a.set(142, e.VF, VF.v());
        a.set(143, e.LF, LF.v());
        a.set(144, e.HV, HV.v());
        a.set(145, e.HL, HL.v());
        a.set(146, e.RHOV, RHOV.v());
        a.set(147, e.RHOL, RHOL.v());
    });
    IfSelected(EFlash2, PEFLASH2, QV_PEFLASH2_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyte(148, e);
        mixture(152, e, e.ZT);
        mixture(153, e, e.Y);
        mixture(154, e, e.XS);
        a.set(155, e.HT, H.v());
        a.set(156, e.VF, VF.v());
        a.set(157, e.LSF, LF.v());
        a.set(158, e.HV, HV.v());
        a.set(159, e.HLS, HL.v());
        a.set(160, e.RHOV, RHOV.v());
        a.set(161, e.RHOLS, RHOL.v());
    });
    // The two three-phase models take the same inputs, numbered from first.
    auto threePhase = [&](int first, auto& e) {
        state(first, e);
        mixture(first + 2, e, e.Z);
        mixture(first + 3, e, e.X1);
        mixture(first + 4, e, e.X2);
        mixture(first + 5, e, e.Y);
        a.set(first + 6, e.H, H.v());
        a.set(first + 7, e.VF, VF.v());
        a.set(first + 8, e.LF1, LF1.v());
        a.set(first + 9, e.LF2, LF2.v());
        a.set(first + 10, e.HV, HV.v());
        a.set(first + 11, e.HL1, HL1.v());
        a.set(first + 12, e.HL2, HL2.v());
        a.set(first + 13, e.RHOV, RHOV.v());
        a.set(first + 14, e.RHOL1, RHOL1.v());
        a.set(first + 15, e.RHOL2, RHOL2.v());
    };
    IfSelected(Flash2W, PFLASH2W, QV_PFLASH2W_SET1, [&](QV_PROPS_FLASH2W& e) { threePhase(162, e); });
    IfSelected(Flash3, PFLASH3, QV_PFLASH3_SET1, [&](QV_PROPS_FLASH3& e) { threePhase(178, e); });
}

// Statements 194 to 216: the holdup specifications under true components,
// the outlet flows' lower bounds, the polymer and catalyst settings, and the
// attribute specifications.
void QV_KORVELDYNVOL::AssignSpecifications(Assignments& a) {
    if (Is("YES", TRUECOMPS)) {
        props::EachComponent(ComponentSet().v(),
                             [&](const char* c, int) { a.set(194, Spec(MC.Find(c)), QV_SPEC_FREE); });
        a.set(195, E.SPEC(), QV_SPEC_FREE);
        a.set(196, T.SPEC(), QV_SPEC_INITIAL);
    }
    // A holdup whose flow may not reverse keeps its outlet flows non-negative.
    if (LogicalNot(exchanger::ReverseFlow(*this))) {
        int stmt = 197;
        for (QV_REALVARIABLE* f : {static_cast<QV_REALVARIABLE*>(&F_OUTR), static_cast<QV_REALVARIABLE*>(&FL_OUT),
                                   static_cast<QV_REALVARIABLE*>(&FL1_OUT), static_cast<QV_REALVARIABLE*>(&FL2_OUT),
                                   static_cast<QV_REALVARIABLE*>(&FV_OUT)})
            a.set(stmt++, f->LOWER(), 0.0);
    }
    a.set(202, POLYMER, ComponentList().Option("POLYMER"));
    a.set(203, CATALYST, ComponentList().Option("CATALYST"));
    a.set(204, SEGMENTS, ComponentList().Option("SEGMENTS"));
    a.set(205, POLYMERPROP, false);
    a.set(206, CATALYSTPROP, false);
    a.set(207, ITAU, 0.0002);
    a.set(208, IBETA, 0.0001);

    // Each set is read afresh when its loop starts.
    const QV_SetValue rset = RSET.v();
    EachInteger(rset, [&](int r) { a.set(209, Lower(IN_F_W.Find(r)), -1); });
    const QV_SetValue atts = ATTS.v();
    EachName(atts, [&](const char* k) { a.set(210, Spec(OUT_P_POLSCALAR.Find(k)), QV_SPEC_INITIAL); });
    const QV_SetValue segments = SEGMENTS.v();
    const QV_SetValue segatts = SEGATTS.v();
    EachName(segments, [&](const char* s) {
        EachName(segatts, [&](const char* k) { a.set(211, Spec(OUT_P_POLSEG.Find(s, k)), QV_SPEC_INITIAL); });
    });
    const QV_SetValue sites = SITES.v();
    const QV_SetValue siteatts = SITEATTS.v();
    EachInteger(sites, [&](int i) {
        EachName(siteatts, [&](const char* k) { a.set(212, Spec(OUT_P_POLSITE.Find(i, k)), QV_SPEC_INITIAL); });
    });
    const QV_SetValue sitesegatts = SITESEGATTS.v();
    EachName(segments, [&](const char* s) {
        EachInteger(sites, [&](int i) {
            EachName(sitesegatts,
                     [&](const char* k) { a.set(213, Spec(OUT_P_POLSITESEG.Find(s, i, k)), QV_SPEC_INITIAL); });
        });
    });
    const QV_SetValue catatts = CATATTS.v();
    EachName(catatts, [&](const char* k) { a.set(214, Spec(OUT_P_CATSCALAR.Find(k)), QV_SPEC_INITIAL); });
    const QV_SetValue catsiteatts = CATSITEATTS.v();
    EachInteger(sites, [&](int i) {
        EachName(catsiteatts, [&](const char* k) { a.set(215, Spec(OUT_P_CATSITE.Find(i, k)), QV_SPEC_INITIAL); });
    });
    EachInteger(rset, [&](int r) { a.set(216, Lower(OUT_P_W.Find(r)), -1); });
}

// Statements 217 to 248, with the polymer option on: the sub-model that the
// valid phases select takes the polymer option, the segments, the moments and
// the segment flows (over the segments it shares with the holdup); with the
// distribution switched on, the chain-length distribution starts as the most
// probable one of parameter ITAU.
void QV_KORVELDYNVOL::AssignPolymer(Assignments& a) {
    if (!POLYMERPROP.v()) return;
    WithPolymerSubModel([&](int k, auto& e) {
        const int first = 217 + 5 * k;
        a.set(first, e.POLYMERPROP, "yes");
        a.set(first + 1, e.SEGMENTS, SEGMENTS.v());
        a.set(first + 2, e.ZMOMC, ZMOMC.v());
        exchanger::AssignShared(a, first + 3, e, e.SEGMENTS.v(), SEGMENTS.v(), e.SFLOWC, SFLOWC);
        a.set(first + 4, e.SMOMC, SMOMC.v());
    });

    if (!Is("On", *DISTRIBUTION.GlobalLink())) return;
    const QV_SetValue rset = RSET.v();
    EachInteger(rset, [&](int r) { a.set(247, Spec(OUT_P_W.Find(r)), QV_SPEC_INITIAL); });
    const QV_SetValue weights = RSET.v();
    EachInteger(weights, [&](int r) {
        const double i = r;
        a.set(248, OUT_P_W.Find(r), Square(ITAU.v()) * i * std::exp(-(ITAU.v() * i)));
    });
}

// Statements 249 to 273: the solid volumes and bounds, and, with solids
// present, the specifications of the NC holdups (when there is an NC
// substream) and of the CI holdups (when there is a CI substream).
void QV_KORVELDYNVOL::AssignSolids(Assignments& a) {
    a.set(249, VCI, 0.0);
    a.set(250, VNC, 0.0);
    a.set(251, PSDCI, 0);
    a.set(252, PSDNC, 0);
    a.set(253, RHOM_NC, 1);
    const int nc = kv::intervalsOf(NINTERVALSNC);
    for (int i = 1; i <= nc; ++i) a.set(254, Lower(WM_NC.Find(i)), -1);
    const int ci = kv::intervalsOf(NINTERVALSCI);
    for (int i = 1; i <= ci; ++i) a.set(255, Lower(WM_CI.Find(i)), -1);

    if (!Is("Yes", SOLIDSPRESENT)) return;
    // Every element of a holdup over components and attributes (but one
    // attribute left out, when `without` names it) starts from its initial
    // value.
    auto matrix = [&](int stmt, auto& m, QV_Global<QV_STRINGSET>& compSet, QV_Global<QV_STRINGSET>& attSet,
                      const char* without) {
        const QV_SetValue compsOf = compSet.GlobalLink()->v();
        EachName(compsOf, [&](const char* c) {
            QV_SetValue atts = attSet.GlobalLink()->v();
            if (without) atts -= without;
            EachName(atts, [&](const char* k) { a.set(stmt, Spec(m.Find(c, k)), QV_SPEC_INITIAL); });
        });
    };
    // An integer set is empty when it holds no element, whatever kind of
    // empty value it was given.
    if (NCSOLID.v().SetSize() != 0) {
        const QV_SetValue ncComps = NCSOLIDS.StringSet().v();
        EachName(ncComps, [&](const char* c) { a.set(256, Spec(M_NC.Find(c)), QV_SPEC_INITIAL); });
        const int n = kv::intervalsOf(NINTERVALSNC);
        for (int i = 1; i <= n; ++i) a.set(257, Spec(WM_NC.Find(i)), QV_SPEC_INITIAL);
        matrix(258, MPROX, PROXANALCOMPS, PROXANALATTS, "ASH");
        matrix(259, MULT, ULTANALCOMPS, ULTANALATTS, "SULFUR");
        matrix(260, MSULF, SULFANALCOMPS, SULFANALATTS, nullptr);
        matrix(261, MGEN, GENANALCOMPS, GENANALATTS, nullptr);
    }
    if (CISOLID.v().SetSize() == 0) return;
    const QV_SetValue ciComps = CISOLIDS.StringSet().v();
    EachName(ciComps, [&](const char* c) { a.set(262, Spec(M_CI.Find(c)), QV_SPEC_INITIAL); });
    const int n = kv::intervalsOf(NINTERVALSCI);
    for (int i = 1; i <= n; ++i) a.set(263, Spec(WM_CI.Find(i)), QV_SPEC_INITIAL);
    // The ten user-attribute holdups, each over its group's components and
    // the shared attribute names.
    int stmt = 264;
    for (const UserAttribute& g : UserAttributes()) matrix(stmt++, g.holdup, g.comps, CAUSRATTS, nullptr);
}

KV_EXPORT_MODEL(KORVELDYNVOL, QV_KORVELDYNVOL, QV_GENERICMODEL)
