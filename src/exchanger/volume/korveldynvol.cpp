#include "exchanger/volume/korveldynvol.h"

#include "boundary/exports.h"

#include <cmath>
#include <string>

using namespace kv;
using exchanger::Fractions;
using props::Is;

namespace {

// The specification attribute of an element that may be missing.
QV_VarParamProp* Spec(QV_Variable* v) { return v ? &v->SPEC() : nullptr; }
// The lower bound of an element that may be missing.
QV_VarParamProp* Lower(QV_REALVARIABLE* v) { return v ? &v->LOWER() : nullptr; }

// The holdup's own statements, after its globals' defaults, in the order
// they run (with the 35 globals of its list, from 36 to 273).
constexpr Block kSubModelSwitches = Block::After(QV_KORVELDYNVOL::kGlobalStatements, exchanger::kSlots);
constexpr Block kIntervalSets = kSubModelSwitches.Then(6);
constexpr Block kOptions = kIntervalSets.Then(7);
constexpr Block kState = kOptions.Then(10);
constexpr Block kConnections = kState.Then(exchanger::kConnectionDefaultStatements);
constexpr Block kSolidsAndChemistry = kConnections.Then(7);
constexpr Block kSimulationApproach = kSolidsAndChemistry.Then(exchanger::kSimulationApproachStatements);
// The inputs of each sub-model, in slot order.
constexpr Block kSolidInputs = kSimulationApproach.Then(5);
constexpr Block kVapourInputs = kSolidInputs.Then(5);
constexpr Block kLiquidInputs = kVapourInputs.Then(5);
constexpr Block kELiquidInputs = kLiquidInputs.Then(7);
constexpr Block kLiquidWaterInputs = kELiquidInputs.Then(12);
constexpr Block kFlash2Inputs = kLiquidWaterInputs.Then(12);
constexpr Block kEFlash2Inputs = kFlash2Inputs.Then(14);
constexpr Block kFlash2WInputs = kEFlash2Inputs.Then(16);
constexpr Block kFlash3Inputs = kFlash2WInputs.Then(16);
constexpr Block kSpecifications = kFlash3Inputs.Then(23);
// A row of five for each of the six sub-models that carry the polymer
// attributes, then the distribution's two.
constexpr Block kPolymerRows = kSpecifications.Then(6 * 5);
constexpr Block kDistribution = kPolymerRows.Then(2);
constexpr Block kSolids = kDistribution.Then(25);

}  // namespace

bool QV_KORVELDYNVOL::Selected(const kv::Read& r, int slot) {
    return exchanger::PhaseSelected(r, slot, VALIDPHASES, TRUECOMPS);
}

// The nine sub-models are switched, each to one element or none; then the
// particle-size arrays are sized to the flowsheet's numbers of
// intervals as they stand (as sizes: none below 1 or beyond kMaxIntervals).
void QV_KORVELDYNVOL::AssignIndexSets(Assignments& a) {
    QV_Set* const submodels[] = KV_PHASE_SETS();
    for (int k = 0; k < exchanger::kSlots; ++k) a.indexSet(kSubModelSwitches[k], *submodels[k], Selected(a, k) ? 1 : 0);
    a.indexSet(kIntervalSets[0], QV_WM_NC_SET1, kv::intervalsOf(a, NINTERVALSNC));
    a.indexSet(kIntervalSets[1], QV_OUT_P_PSD_NC_SET1, kv::intervalsOf(a, NINTERVALSNC));
    a.indexSet(kIntervalSets[2], QV_SIGMAFMPSD_NC_SET1, kv::intervalsOf(a, NINTERVALSNC));
    a.indexSet(kIntervalSets[3], QV_WM_CI_SET1, kv::intervalsOf(a, NINTERVALSCI));
    a.indexSet(kIntervalSets[4], QV_OUT_P_PSD_CI_SET1, kv::intervalsOf(a, NINTERVALSCI));
    a.indexSet(kIntervalSets[5], QV_SIGMAFPSD_CI_SET1, kv::intervalsOf(a, NINTERVALSCI));
}

void QV_KORVELDYNVOL::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().v();
    a.set(kOptions[0], TIMESCALER, GLOBALTIMESCALER.GlobalLink()->v());
    a.set(kOptions[1], VALIDPHASES, "Vapor-Liquid");
    a.set(kOptions[2], EQHEATCAP, "No");
    a.set(kOptions[3], *PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(kOptions[4], *DECANT, false);
    a.set(kOptions[5], *FRAC_MIN, 1e-4);
    a.set(kOptions[6], E.SPEC(), kv::kSpecInitial);
    props::EachComponent(a, comps, [&](const char* c, int) { a.set(kState[0], Spec(MC.Find(c)), kv::kSpecInitial); });
    exchanger::AssignTemperatureBounds(a, kState[1], *this, T);
    int stmt = kState[3];
    for (Fractions* z : {&X, &X1, &X2, &Y}) exchanger::AssignUniform(a, stmt++, comps, *z);
    a.set(kState[7], V_GAIN, 1.0);
    a.set(kState[8], V_GAIN.SPEC(), kv::kSpecFixed);
    exchanger::AssignUniform(a, kState[9], comps, Z);
    exchanger::AssignConnectionDefaults(a, *this, kConnections.first);
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(kSolidsAndChemistry[0], SOLIDSPRESENT, "No");
    a.set(kSolidsAndChemistry[1], VSOLID, 0.0);
    a.set(kSolidsAndChemistry[2], SUM_NC, 0.0);
    a.set(kSolidsAndChemistry[3], SUM_CI, 0.0);
    props::EachComponent(a, comps, [&](const char* c, int) { a.set(kSolidsAndChemistry[4], GEN.Find(c), 0.0); });
    a.set(kSolidsAndChemistry[5], *GLOBALCHEM, kv::Option(ComponentList(), "CHEMISTRY").v());
    props::EachComponent(
        a, comps, [&](const char* c, int) { a.set(kSolidsAndChemistry[6], Spec(MCP.Find(c)), kv::kSpecInitial); });
    exchanger::AssignSimulationApproach(a, *this, kSimulationApproach.first);

    AssignSubModelInputs(a);
    AssignSpecifications(a);
    AssignPolymer(a);
    AssignSolids(a);
}

// The sub-model that the options select takes the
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
        a.set(first + 1, *e.CHEMISTRYNAME, exchanger::ChemistryText(CHEMISTRYNAME).c_str());
        state(first + 2, e);
    };
    using enum exchanger::Slot;
    IfSelected(a, Solid, PSOL, QV_PSOL_SET1, [&](QV_PROPS_SOLID& e) { single(kSolidInputs.first, e, e.X, RHO); });
    IfSelected(a, Vapour, PVAP, QV_PVAP_SET1, [&](QV_PROPS_VAPOR& e) { single(kVapourInputs.first, e, e.Y, RHOV); });
    IfSelected(a, Liquid, PLIQ, QV_PLIQ_SET1, [&](QV_PROPS_LIQUID& e) { single(kLiquidInputs.first, e, e.X, RHOL); });
    IfSelected(a, ELiquid, PELIQ, QV_PELIQ_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyte(kELiquidInputs[0], e);
        mixture(kELiquidInputs[4], e, e.XS);
        a.set(kELiquidInputs[5], e.HLS, H.v());
        a.set(kELiquidInputs[6], e.RHOLS, RHOL.v());
    });
    IfSelected(a, LiquidWater, PLIQW, QV_PLIQW_SET1, [&](QV_PROPS_LWE& e) {
        state(kLiquidWaterInputs[0], e);
        mixture(kLiquidWaterInputs[2], e, e.Z);
        mixture(kLiquidWaterInputs[3], e, e.X1);
        mixture(kLiquidWaterInputs[4], e, e.X2);
        a.set(kLiquidWaterInputs[5], e.H, H.v());
        a.set(kLiquidWaterInputs[6], e.LF1, LF1.v());
        a.set(kLiquidWaterInputs[7], e.LF2, LF2.v());
        a.set(kLiquidWaterInputs[8], e.HL1, HL1.v());
        a.set(kLiquidWaterInputs[9], e.HL2, HL2.v());
        a.set(kLiquidWaterInputs[10], e.RHOL1, RHOL1.v());
        a.set(kLiquidWaterInputs[11], e.RHOL2, RHOL2.v());
    });
    IfSelected(a, Flash2, PFLASH2, QV_PFLASH2_SET1, [&](QV_PROPS_FLASH2& e) {
        state(kFlash2Inputs[0], e);
        mixture(kFlash2Inputs[2], e, e.Z);
        mixture(kFlash2Inputs[3], e, e.Y);
        mixture(kFlash2Inputs[4], e, e.X);
        a.set(kFlash2Inputs[5], e.H, H.v());
        a.set(kFlash2Inputs[6], e.VF, VF.v());
        a.set(kFlash2Inputs[7], e.LF, LF.v());
        a.set(kFlash2Inputs[8], e.HV, HV.v());
        a.set(kFlash2Inputs[9], e.HL, HL.v());
        a.set(kFlash2Inputs[10], e.RHOV, RHOV.v());
        a.set(kFlash2Inputs[11], e.RHOL, RHOL.v());
    });
    IfSelected(a, EFlash2, PEFLASH2, QV_PEFLASH2_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyte(kEFlash2Inputs[0], e);
        mixture(kEFlash2Inputs[4], e, e.ZT);
        mixture(kEFlash2Inputs[5], e, e.Y);
        mixture(kEFlash2Inputs[6], e, e.XS);
        a.set(kEFlash2Inputs[7], e.HT, H.v());
        a.set(kEFlash2Inputs[8], e.VF, VF.v());
        a.set(kEFlash2Inputs[9], e.LSF, LF.v());
        a.set(kEFlash2Inputs[10], e.HV, HV.v());
        a.set(kEFlash2Inputs[11], e.HLS, HL.v());
        a.set(kEFlash2Inputs[12], e.RHOV, RHOV.v());
        a.set(kEFlash2Inputs[13], e.RHOLS, RHOL.v());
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
    IfSelected(a, Flash2W, PFLASH2W, QV_PFLASH2W_SET1,
               [&](QV_PROPS_FLASH2W& e) { threePhase(kFlash2WInputs.first, e); });
    IfSelected(a, Flash3, PFLASH3, QV_PFLASH3_SET1, [&](QV_PROPS_FLASH3& e) { threePhase(kFlash3Inputs.first, e); });
}

// The holdup specifications under true components,
// the outlet flows' lower bounds, the polymer and catalyst settings, and the
// attribute specifications.
void QV_KORVELDYNVOL::AssignSpecifications(Assignments& a) {
    if (Is(a, "YES", TRUECOMPS)) {
        props::EachComponent(a, ComponentSet().v(),
                             [&](const char* c, int) { a.set(kSpecifications[0], Spec(MC.Find(c)), kv::kSpecFree); });
        a.set(kSpecifications[1], E.SPEC(), kv::kSpecFree);
        a.set(kSpecifications[2], T.SPEC(), kv::kSpecInitial);
    }
    // A holdup whose flow may not reverse keeps its outlet flows non-negative.
    if (LogicalNot(exchanger::ReverseFlow(a, *this))) {
        int stmt = kSpecifications[3];
        for (QV_REALVARIABLE* f : {static_cast<QV_REALVARIABLE*>(&F_OUTR), static_cast<QV_REALVARIABLE*>(&FL_OUT),
                                   static_cast<QV_REALVARIABLE*>(&FL1_OUT), static_cast<QV_REALVARIABLE*>(&FL2_OUT),
                                   static_cast<QV_REALVARIABLE*>(&FV_OUT)})
            a.set(stmt++, f->LOWER(), 0.0);
    }
    a.set(kSpecifications[8], *POLYMER, kv::Option(ComponentList(), "POLYMER").v());
    a.set(kSpecifications[9], *CATALYST, kv::Option(ComponentList(), "CATALYST").v());
    a.set(kSpecifications[10], *SEGMENTS, kv::Option(ComponentList(), "SEGMENTS").v());
    a.set(kSpecifications[11], *POLYMERPROP, false);
    a.set(kSpecifications[12], *CATALYSTPROP, false);
    a.set(kSpecifications[13], *ITAU, 0.0002);
    a.set(kSpecifications[14], *IBETA, 0.0001);

    // Each set is read afresh when its loop starts.
    const QV_SetValue& rset = (*RSET).v();
    EachInteger(a, rset, [&](int r) { a.set(kSpecifications[15], Lower(IN_F_W.Find(r)), -1); });
    const QV_SetValue& atts = (*ATTS).v();
    EachName(a, atts,
             [&](const char* k) { a.set(kSpecifications[16], Spec(OUT_P_POLSCALAR.Find(k)), kv::kSpecInitial); });
    const QV_SetValue& segments = (*SEGMENTS).v();
    const QV_SetValue& segatts = (*SEGATTS).v();
    EachName(a, segments, [&](const char* s) {
        EachName(a, segatts,
                 [&](const char* k) { a.set(kSpecifications[17], Spec(OUT_P_POLSEG.Find(s, k)), kv::kSpecInitial); });
    });
    const QV_SetValue& sites = (*SITES).v();
    const QV_SetValue& siteatts = (*SITEATTS).v();
    EachInteger(a, sites, [&](int i) {
        EachName(a, siteatts,
                 [&](const char* k) { a.set(kSpecifications[18], Spec(OUT_P_POLSITE.Find(i, k)), kv::kSpecInitial); });
    });
    const QV_SetValue& sitesegatts = (*SITESEGATTS).v();
    EachName(a, segments, [&](const char* s) {
        EachInteger(a, sites, [&](int i) {
            EachName(a, sitesegatts, [&](const char* k) {
                a.set(kSpecifications[19], Spec(OUT_P_POLSITESEG.Find(s, i, k)), kv::kSpecInitial);
            });
        });
    });
    const QV_SetValue& catatts = (*CATATTS).v();
    EachName(a, catatts,
             [&](const char* k) { a.set(kSpecifications[20], Spec(OUT_P_CATSCALAR.Find(k)), kv::kSpecInitial); });
    const QV_SetValue& catsiteatts = (*CATSITEATTS).v();
    EachInteger(a, sites, [&](int i) {
        EachName(a, catsiteatts,
                 [&](const char* k) { a.set(kSpecifications[21], Spec(OUT_P_CATSITE.Find(i, k)), kv::kSpecInitial); });
    });
    EachInteger(a, rset, [&](int r) { a.set(kSpecifications[22], Lower(OUT_P_W.Find(r)), -1); });
}

// With the polymer option on, the sub-model that the
// valid phases select takes the polymer option, the segments, the moments and
// the segment flows (over the segments it shares with the holdup); with the
// distribution switched on, the chain-length distribution starts as the most
// probable one of parameter ITAU.
void QV_KORVELDYNVOL::AssignPolymer(Assignments& a) {
    if (!(*POLYMERPROP).v()) return;
    WithPolymerSubModel(a, [&](int k, auto& e) {
        const int first = kPolymerRows[5 * k];
        a.set(first, e.POLYMERPROP, "yes");
        a.set(first + 1, *e.SEGMENTS, (*SEGMENTS).v());
        a.set(first + 2, e.ZMOMC, ZMOMC.v());
        exchanger::AssignShared(a, first + 3, e, (*e.SEGMENTS).v(), (*SEGMENTS).v(), e.SFLOWC, SFLOWC);
        a.set(first + 4, e.SMOMC, SMOMC.v());
    });

    if (!Is(a, "On", *DISTRIBUTION.GlobalLink())) return;
    const QV_SetValue& rset = (*RSET).v();
    EachInteger(a, rset, [&](int r) { a.set(kDistribution[0], Spec(OUT_P_W.Find(r)), kv::kSpecInitial); });
    const QV_SetValue& weights = (*RSET).v();
    EachInteger(a, weights, [&](int r) {
        const double i = r;
        a.set(kDistribution[1], OUT_P_W.Find(r), Square((*ITAU).v()) * i * std::exp(-((*ITAU).v() * i)));
    });
}

// The solid volumes and bounds, and, with solids
// present, the specifications of the NC holdups (when there is an NC
// substream) and of the CI holdups (when there is a CI substream).
void QV_KORVELDYNVOL::AssignSolids(Assignments& a) {
    a.set(kSolids[0], VCI, 0.0);
    a.set(kSolids[1], VNC, 0.0);
    a.set(kSolids[2], *PSDCI, 0);
    a.set(kSolids[3], *PSDNC, 0);
    a.set(kSolids[4], RHOM_NC, 1);
    const int nc = kv::intervalsOf(a, NINTERVALSNC);
    for (int i = 1; i <= nc; ++i) a.set(kSolids[5], Lower(WM_NC.Find(i)), -1);
    const int ci = kv::intervalsOf(a, NINTERVALSCI);
    for (int i = 1; i <= ci; ++i) a.set(kSolids[6], Lower(WM_CI.Find(i)), -1);

    if (!Is(a, "Yes", SOLIDSPRESENT)) return;
    // Every element of a holdup over components and attributes (but one
    // attribute left out, when `without` names it) starts from its initial
    // value.
    auto matrix = [&](int stmt, auto& m, QV_Global<QV_STRINGSET>& compSet, QV_Global<QV_STRINGSET>& attSet,
                      const char* without) {
        const QV_SetValue& compsOf = compSet.GlobalLink()->v();
        EachName(a, compsOf, [&](const char* c) {
            QV_StrSetValue atts(attSet.GlobalLink()->v());
            if (without) atts -= without;
            EachName(a, atts, [&](const char* k) { a.set(stmt, Spec(m.Find(c, k)), kv::kSpecInitial); });
        });
    };
    // An integer set is empty when it holds no element, whatever kind of
    // empty value it was given.
    if ((*NCSOLID).v().SetSize() != 0) {
        const QV_SetValue& ncComps = kv::SetOf(NCSOLIDS).v();
        EachName(a, ncComps, [&](const char* c) { a.set(kSolids[7], Spec(M_NC.Find(c)), kv::kSpecInitial); });
        const int n = kv::intervalsOf(a, NINTERVALSNC);
        for (int i = 1; i <= n; ++i) a.set(kSolids[8], Spec(WM_NC.Find(i)), kv::kSpecInitial);
        matrix(kSolids[9], MPROX, PROXANALCOMPS, PROXANALATTS, "ASH");
        matrix(kSolids[10], MULT, ULTANALCOMPS, ULTANALATTS, "SULFUR");
        matrix(kSolids[11], MSULF, SULFANALCOMPS, SULFANALATTS, nullptr);
        matrix(kSolids[12], MGEN, GENANALCOMPS, GENANALATTS, nullptr);
    }
    if ((*CISOLID).v().SetSize() == 0) return;
    const QV_SetValue& ciComps = kv::SetOf(CISOLIDS).v();
    EachName(a, ciComps, [&](const char* c) { a.set(kSolids[13], Spec(M_CI.Find(c)), kv::kSpecInitial); });
    const int n = kv::intervalsOf(a, NINTERVALSCI);
    for (int i = 1; i <= n; ++i) a.set(kSolids[14], Spec(WM_CI.Find(i)), kv::kSpecInitial);
    // The ten user-attribute holdups, each over its group's components and
    // the shared attribute names.
    int stmt = kSolids[15];
    for (const UserAttribute& g : UserAttributes()) matrix(stmt++, g.holdup, g.comps, CAUSRATTS, nullptr);
}

KV_EXPORT_MODEL(KORVELDYNVOL, QV_KORVELDYNVOL, QV_GENERICMODEL)
