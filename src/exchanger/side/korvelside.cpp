#include "exchanger/side/korvelside.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "duviza/structure.h"

#include <string>

using namespace kv;
using props::Is;

using exchanger::Element;
using exchanger::Fractions;
using enum exchanger::Slot;

bool QV_KORVELSIDE::Selected(int slot) { return exchanger::PhaseSelected(slot, VALIDPHASES, TRUECOMPS); }

bool QV_KORVELSIDE::InletLinked(InletTest test) {
    if (!Is("Calculated", PRESOPT)) return false;
    if (test == PresOptOnly) return true;
    if (GLOBALRFLOW.GlobalLink()->v() && PDRIVEN.v()) return true;
    if (Is("Yes", *FEEDFLASH.ExternalLink())) return true;
    return test == Full && StringToInteger(BLOCKVERSION.v()) < 20;
}

std::string QV_KORVELSIDE::ChemistryText() { return exchanger::ChemistryText(CHEMISTRYNAME); }

void QV_KORVELSIDE::AssignGlobals(Assignments& a) {
    a.set(1, *DPMAX.GlobalLink(), 5000.0);
    a.set(2, *DPMIN.GlobalLink(), 0.0);
    a.set(3, *EPS.GlobalLink(), 1e-5);
    a.set(4, *GLOBALPDRIVEN.GlobalLink(), false);
    a.set(5, *GLOBALRFLOW.GlobalLink(), false);
    a.set(6, *KTC.GlobalLink(), 100.0);
    a.set(7, *P_MIN.GlobalLink(), 1e-5);
    a.set(8, *T_MAX.GlobalLink(), 9726.85);
    a.set(9, *T_MIN.GlobalLink(), -253.15);
}

// Statements 10 to 18 switch the inlet sub-models, 19 to 27 the outlet ones,
// each to one element or none.
void QV_KORVELSIDE::AssignIndexSets(Assignments& a) {
    QV_Set* const inlet[] = KV_PHASE_SETS(_IN);
    QV_Set* const outlet[] = KV_PHASE_SETS();
    for (int k = 0; k < 9; ++k) a.indexSet(10 + k, *inlet[k], Selected(k) && InletLinked() ? 1 : 0);
    for (int k = 0; k < 9; ++k) a.indexSet(19 + k, *outlet[k], Selected(k) ? 1 : 0);
}

void QV_KORVELSIDE::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().Value();
    a.set(28, BLOCKVERSION, "13.2");
    a.set(29, PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(30, MAINMODEL, "Korvel");
    a.set(31, PRESOPT, "Fixed");
    a.set(32, VALIDPHASES, "Vapor-Liquid");
    a.set(33, DECANT, false);
    a.set(34, FRAC_MIN, 1e-4);
    a.set(35, C0.SPEC(), QV_SPEC_FIXED);
    a.set(36, C0, 1e-10);
    // Temperature bounds from the global limits as they stand, and every
    // composition one over the number of components.
    auto bounds = [&](int stmt, QV_REALVARIABLE& t) { exchanger::AssignTemperatureBounds(a, stmt, *this, t); };
    auto uniform = [&](int stmt, Fractions& z) { exchanger::AssignUniform(a, stmt, comps, z); };
    bounds(37, TIN);
    int stmt = 39;
    for (Fractions* z : {&X_IN, &X1_IN, &X2_IN, &Y_IN, &Z_IN}) uniform(stmt++, *z);
    bounds(44, T);
    stmt = 46;
    for (Fractions* z : {&X, &X1, &X2, &Y, &Z}) uniform(stmt++, *z);
    exchanger::AssignConnectionDefaults(a, *this, 51);
    bounds(71, OTHERSIDEOUTT);
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(73, SOLIDSPRESENT, "No");
    props::EachComponent(comps, [&](const char* c, int) { a.set(74, GEN.Find(c), 0.0); });
    a.set(75, GLOBALCHEM, ComponentList().Option("CHEMISTRY"));
    exchanger::AssignSimulationApproach(a, *this, 76);

    AssignInletInputs(a);

    // Statements 186 to 189: the outlet electrolyte models' options.
    auto electrolyte = [&](int stmt, QV_PROPS_EFLASH* e) {
        if (!e) return;
        a.set(stmt, e->VALIDPHASES, VALIDPHASES.v());
        a.set(stmt + 1, e->CHEMISTRYNAME, ChemistryText().c_str());
    };
    if (Selected(ELiquid)) electrolyte(186, Element(PELIQ, QV_PELIQ_SET1));
    if (Selected(EFlash2)) electrolyte(188, Element(PEFLASH2, QV_PEFLASH2_SET1));

    // A side that may not reverse its flow keeps it non-negative.
    if (LogicalNot(GLOBALRFLOW.GlobalLink()->v() && PDRIVEN.v())) a.set(190, F.LOWER(), 0.0);
    a.set(191, POLYMERPROP, false);
    a.set(192, SEGMENTS, ComponentList().Option("SEGMENTS"));
    AssignPolymer(a);
}

// Statements 83 to 185: the selected inlet sub-model takes the side's inlet
// values as they stand. A composition goes over the components that the
// element's list and the side's list share, in the element's order.
void QV_KORVELSIDE::AssignInletInputs(Assignments& a) {
    auto shared = [&](int stmt, auto& element, Fractions& to, Fractions& from) {
        exchanger::AssignShared(a, stmt, element.ComponentSet().Value(), ComponentSet().Value(), to, from);
    };
    auto inlet = [&](int slot, auto& array, const QV_Set& set, auto body) {
        if (!(Selected(slot) && InletLinked())) return;
        if (auto* e = Element(array, set)) body(*e);
    };
    inlet(Solid, PSOL_IN, QV_PSOL_IN_SET1, [&](QV_PROPS_SOLID& e) {
        a.set(83, e.P, P_IN.v());
        shared(84, e, e.X, Z_IN);
        a.set(85, e.H, H_IN.v());
        a.set(86, e.RHO, RHO_IN.v());
        a.set(87, e.MW, MW_IN.v());
    });
    inlet(Vapour, PVAP_IN, QV_PVAP_IN_SET1, [&](QV_PROPS_VAPOR& e) {
        a.set(88, e.P, P_IN.v());
        shared(89, e, e.Y, Z_IN);
        a.set(90, e.H, H_IN.v());
        a.set(91, e.RHO, RHOV_IN.v());
        a.set(92, e.MW, MWV_IN.v());
    });
    inlet(Liquid, PLIQ_IN, QV_PLIQ_IN_SET1, [&](QV_PROPS_LIQUID& e) {
        a.set(93, e.P, P_IN.v());
        shared(94, e, e.X, Z_IN);
        a.set(95, e.H, H_IN.v());
        a.set(96, e.RHO, RHOL_IN.v());
        a.set(97, e.MW, MWL_IN.v());
    });
    // The electrolyte models' options: the side's valid phases as it holds
    // them, the chemistry's name, and both balances on.
    auto electrolyteOptions = [&](int stmt, QV_PROPS_EFLASH& e) {
        a.set(stmt, e.VALIDPHASES, VALIDPHASES.v());
        a.set(stmt + 1, e.CHEMISTRYNAME, ChemistryText().c_str());
        a.set(stmt + 2, e.MATERIALBALANCE, "Yes");
        a.set(stmt + 3, e.ENERGYBALANCE, "Yes");
    };
    inlet(ELiquid, PELIQ_IN, QV_PELIQ_IN_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyteOptions(98, e);
        a.set(102, e.P, P_IN.v());
        shared(103, e, e.ZF, Z_IN);
        a.set(104, e.HF, H_IN.v());
        a.set(105, e.RHOLS, RHOL_IN.v());
        a.set(106, e.MWLS, MWL_IN.v());
    });
    inlet(LiquidWater, PLIQW_IN, QV_PLIQW_IN_SET1, [&](QV_PROPS_LWE& e) {
        a.set(107, e.P, P_IN.v());
        shared(108, e, e.X1, X1_IN);
        shared(109, e, e.X2, X2_IN);
        shared(110, e, e.Z, Z_IN);
        a.set(111, e.H, H_IN.v());
        a.set(112, e.HL1, HL1_IN.v());
        a.set(113, e.HL2, HL2_IN.v());
        a.set(114, e.LF1, LF1_IN.v());
        a.set(115, e.LF2, LF2_IN.v());
        a.set(116, e.RHOL1, RHOL1_IN.v());
        a.set(117, e.MWL1, MWL1_IN.v());
        a.set(118, e.RHOL2, RHOL2_IN.v());
        a.set(119, e.MWL2, MWL2_IN.v());
    });
    inlet(Flash2, PFLASH2_IN, QV_PFLASH2_IN_SET1, [&](QV_PROPS_FLASH2& e) {
        a.set(120, e.P, P_IN.v());
        shared(121, e, e.Y, Y_IN);
        shared(122, e, e.X, X_IN);
        shared(123, e, e.Z, Z_IN);
        a.set(124, e.H, H_IN.v());
        a.set(125, e.LF, LF_IN.v());
        a.set(126, e.VF, VF_IN.v());
        a.set(127, e.RHOL, RHOL_IN.v());
        a.set(128, e.MWL, MWL_IN.v());
        a.set(129, e.HL, HL_IN.v());
        a.set(130, e.HV, HV_IN.v());
        a.set(131, e.RHOV, RHOV_IN.v());
        a.set(132, e.MWV, MWV_IN.v());
    });
    inlet(EFlash2, PEFLASH2_IN, QV_PEFLASH2_IN_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyteOptions(133, e);
        a.set(137, e.P, P_IN.v());
        shared(138, e, e.Y, Y_IN);
        shared(139, e, e.XS, X_IN);
        shared(140, e, e.ZF, Z_IN);
        a.set(141, e.HF, H_IN.v());
        a.set(142, e.HLS, HL_IN.v());
        a.set(143, e.HV, HV_IN.v());
        a.set(144, e.LSF, LF_IN.v());
        a.set(145, e.VF, VF_IN.v());
        a.set(146, e.RHOLS, RHOL_IN.v());
        a.set(147, e.MWLS, MWL_IN.v());
        a.set(148, e.RHOV, RHOV_IN.v());
        a.set(149, e.MWV, MWV_IN.v());
    });
    // The two three-phase models take the same inputs, numbered from first.
    auto threePhase = [&](int first, auto& e) {
        a.set(first, e.P, P_IN.v());
        shared(first + 1, e, e.Y, Y_IN);
        shared(first + 2, e, e.X1, X1_IN);
        shared(first + 3, e, e.X2, X2_IN);
        shared(first + 4, e, e.Z, Z_IN);
        a.set(first + 5, e.H, H_IN.v());
        a.set(first + 6, e.HV, HV_IN.v());
        a.set(first + 7, e.HL1, HL1_IN.v());
        a.set(first + 8, e.HL2, HL2_IN.v());
        a.set(first + 9, e.LF1, LF1_IN.v());
        a.set(first + 10, e.LF2, LF2_IN.v());
        a.set(first + 11, e.VF, VF_IN.v());
        a.set(first + 12, e.RHOL1, RHOL1_IN.v());
        a.set(first + 13, e.MWL1, MWL1_IN.v());
        a.set(first + 14, e.RHOL2, RHOL2_IN.v());
        a.set(first + 15, e.MWL2, MWL2_IN.v());
        a.set(first + 16, e.RHOV, RHOV_IN.v());
        a.set(first + 17, e.MWV, MWV_IN.v());
    };
    inlet(Flash2W, PFLASH2W_IN, QV_PFLASH2W_IN_SET1, [&](QV_PROPS_FLASH2W& e) { threePhase(150, e); });
    inlet(Flash3, PFLASH3_IN, QV_PFLASH3_IN_SET1, [&](QV_PROPS_FLASH3& e) { threePhase(168, e); });
}

// Statements 193 to 216: with the polymer option on, the outlet sub-model
// that the valid phases select, and under a test of its own its inlet twin,
// take the polymer option and the side's segments.
void QV_KORVELSIDE::AssignPolymer(Assignments& a) {
    if (!POLYMERPROP.v()) return;
    auto pair = [&](int stmt, auto* e) {
        if (!e) return;
        a.set(stmt, e->POLYMERPROP, "yes");
        a.set(stmt + 1, e->SEGMENTS, SEGMENTS.Value());
    };
    auto row = [&](int stmt, auto& out, const QV_Set& outSet, InletTest test, auto& in, const QV_Set& inSet) {
        pair(stmt, Element(out, outSet));
        if (InletLinked(test)) pair(stmt + 2, Element(in, inSet));
    };
    if (Is("Vapor-Only", VALIDPHASES))
        row(193, PVAP, QV_PVAP_SET1, NoVersion, PVAP_IN, QV_PVAP_IN_SET1);
    else if (Is("Liquid-Only", VALIDPHASES))
        row(197, PLIQ, QV_PLIQ_SET1, NoVersion, PLIQ_IN, QV_PLIQ_IN_SET1);
    else if (Is("Liquid-FreeWater", VALIDPHASES))
        row(201, PLIQW, QV_PLIQW_SET1, NoVersion, PLIQW_IN, QV_PLIQW_IN_SET1);
    else if (Is("Vapor-Liquid", VALIDPHASES))
        row(205, PFLASH2, QV_PFLASH2_SET1, Full, PFLASH2_IN, QV_PFLASH2_IN_SET1);
    else if (Is("Vapor-Liquid-FreeWater", VALIDPHASES))
        row(209, PFLASH2W, QV_PFLASH2W_SET1, PresOptOnly, PFLASH2W_IN, QV_PFLASH2W_IN_SET1);
    else if (Is("Vapor-Liquid-Liquid", VALIDPHASES))
        row(213, PFLASH3, QV_PFLASH3_SET1, PresOptOnly, PFLASH3_IN, QV_PFLASH3_IN_SET1);
}

KV_EXPORT_MODEL(KORVELSIDE, QV_KORVELSIDE, QV_GENERICMODEL)
