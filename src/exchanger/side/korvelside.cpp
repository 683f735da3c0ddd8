#include "exchanger/side/korvelside.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "duviza/structure.h"
#include "procedures/procedures.h"

#include <cstdlib>
#include <string>

using namespace kv;
using props::Is;

using exchanger::EachShared;
using exchanger::Element;
using exchanger::Fractions;
using enum exchanger::Slot;

namespace {

// body(element) for the inlet sub-model of a slot when the options select
// it and link the inlet, and its element exists.
template <class A, class F>
void WithInlet(const Read& r, QV_KORVELSIDE& side, int slot, A& array, QV_Set& set, F body) {
    if (!(side.Selected(r, slot) && side.InletLinked(r))) return;
    if (auto* e = Element(r, array, set)) body(*e);
}
// The same for the outlet sub-model of a slot: the options select it.
template <class A, class F>
void WithOutlet(const Read& r, QV_KORVELSIDE& side, int slot, A& array, QV_Set& set, F body) {
    if (!side.Selected(r, slot)) return;
    if (auto* e = Element(r, array, set)) body(*e);
}

// The side's own statements, after its globals' defaults, in the order they
// run (with the 9 globals of its list, from 10 to 216).
constexpr Block kInletSwitches = Block::After(QV_KORVELSIDE::kGlobalStatements, exchanger::kSlots);
constexpr Block kOutletSwitches = kInletSwitches.Then(exchanger::kSlots);
constexpr Block kOptions = kOutletSwitches.Then(9);
constexpr Block kInletState = kOptions.Then(2 + 5);      // TIN's bounds, the inlet compositions
constexpr Block kOutletState = kInletState.Then(2 + 5);  // T's bounds, the outlet compositions
constexpr Block kConnections = kOutletState.Then(exchanger::kConnectionDefaultStatements);
constexpr Block kOtherSide = kConnections.Then(2);
constexpr Block kSolidsAndChemistry = kOtherSide.Then(3);
constexpr Block kSimulationApproach = kSolidsAndChemistry.Then(exchanger::kSimulationApproachStatements);
// The inputs of each inlet sub-model, in slot order.
constexpr Block kSolidInputs = kSimulationApproach.Then(5);
constexpr Block kVapourInputs = kSolidInputs.Then(5);
constexpr Block kLiquidInputs = kVapourInputs.Then(5);
constexpr Block kELiquidInputs = kLiquidInputs.Then(4 + 5);
constexpr Block kLiquidWaterInputs = kELiquidInputs.Then(13);
constexpr Block kFlash2Inputs = kLiquidWaterInputs.Then(13);
constexpr Block kEFlash2Inputs = kFlash2Inputs.Then(4 + 13);
constexpr Block kFlash2WInputs = kEFlash2Inputs.Then(18);
constexpr Block kFlash3Inputs = kFlash2WInputs.Then(18);
constexpr Block kElectrolyteOptions = kFlash3Inputs.Then(2 * 2);
constexpr Block kFlowBound = kElectrolyteOptions.Then(1);
constexpr Block kPolymerOption = kFlowBound.Then(2);
constexpr Block kPolymerRows = kPolymerOption.Then(6 * 4);

}  // namespace

bool QV_KORVELSIDE::Selected(const Read& r, int slot) {
    return exchanger::PhaseSelected(r, slot, VALIDPHASES, TRUECOMPS);
}

bool QV_KORVELSIDE::ReverseFlow(const Read& r) { return exchanger::ReverseFlow(r, *this); }

bool QV_KORVELSIDE::InletLinked(const Read& r, InletTest test) {
    if (!Is(r, "Calculated", PRESOPT)) return false;
    if (test == PresOptOnly) return true;
    if (ReverseFlow(r)) return true;
    if (Is(r, "Yes", *FEEDFLASH.ExternalLink())) return true;
    return test == Full && StringToInteger(r.text(*BLOCKVERSION)) < 20;
}

std::string QV_KORVELSIDE::ChemistryText() { return exchanger::ChemistryText(CHEMISTRYNAME); }

// The inlet sub-models, then the outlet ones, each switched to one element
// or none.
void QV_KORVELSIDE::AssignIndexSets(Assignments& a) {
    QV_Set* const inlet[] = KV_PHASE_SETS(_IN);
    QV_Set* const outlet[] = KV_PHASE_SETS();
    for (int k = 0; k < exchanger::kSlots; ++k)
        a.indexSet(kInletSwitches[k], *inlet[k], Selected(a, k) && InletLinked(a) ? 1 : 0);
    for (int k = 0; k < exchanger::kSlots; ++k) a.indexSet(kOutletSwitches[k], *outlet[k], Selected(a, k) ? 1 : 0);
}

void QV_KORVELSIDE::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().v();
    a.set(kOptions[0], *BLOCKVERSION, "13.2");
    a.set(kOptions[1], *PDRIVEN, GLOBALPDRIVEN.GlobalLink()->v());
    a.set(kOptions[2], MAINMODEL, "Korvel");
    a.set(kOptions[3], PRESOPT, "Fixed");
    a.set(kOptions[4], VALIDPHASES, "Vapor-Liquid");
    a.set(kOptions[5], *DECANT, false);
    a.set(kOptions[6], *FRAC_MIN, 1e-4);
    a.set(kOptions[7], C0.SPEC(), kv::kSpecFixed);
    a.set(kOptions[8], C0, 1e-10);
    // Temperature bounds from the global limits as they stand, and every
    // composition one over the number of components.
    auto bounds = [&](int stmt, QV_REALVARIABLE& t) { exchanger::AssignTemperatureBounds(a, stmt, *this, t); };
    auto uniform = [&](int stmt, Fractions& z) { exchanger::AssignUniform(a, stmt, comps, z); };
    bounds(kInletState[0], TIN);
    int stmt = kInletState[2];
    for (Fractions* z : {&X_IN, &X1_IN, &X2_IN, &Y_IN, &Z_IN}) uniform(stmt++, *z);
    bounds(kOutletState[0], T);
    stmt = kOutletState[2];
    for (Fractions* z : {&X, &X1, &X2, &Y, &Z}) uniform(stmt++, *z);
    exchanger::AssignConnectionDefaults(a, *this, kConnections.first);
    bounds(kOtherSide[0], OTHERSIDEOUTT);
    // The value of the solids option (a string parameter's value is the
    // property the platform assigns).
    a.set(kSolidsAndChemistry[0], SOLIDSPRESENT, "No");
    props::EachComponent(a, comps, [&](const char* c, int) { a.set(kSolidsAndChemistry[1], GEN.Find(c), 0.0); });
    a.set(kSolidsAndChemistry[2], *GLOBALCHEM, kv::Option(ComponentList(), "CHEMISTRY").v());
    exchanger::AssignSimulationApproach(a, *this, kSimulationApproach.first);

    AssignInletInputs(a);

    // The outlet electrolyte models' options.
    auto electrolyte = [&](int stmt, QV_PROPS_EFLASH* e) {
        if (!e) return;
        a.set(stmt, e->VALIDPHASES, VALIDPHASES.v());
        a.set(stmt + 1, e->CHEMISTRYNAME, ChemistryText().c_str());
    };
    if (Selected(a, ELiquid)) electrolyte(kElectrolyteOptions[0], Element(a, PELIQ, QV_PELIQ_SET1));
    if (Selected(a, EFlash2)) electrolyte(kElectrolyteOptions[2], Element(a, PEFLASH2, QV_PEFLASH2_SET1));

    // A side that may not reverse its flow keeps it non-negative.
    if (LogicalNot(ReverseFlow(a))) a.set(kFlowBound[0], F.LOWER(), 0.0);
    a.set(kPolymerOption[0], *POLYMERPROP, false);
    a.set(kPolymerOption[1], *SEGMENTS, kv::Option(ComponentList(), "SEGMENTS").v());
    AssignPolymer(a);
}

// The selected inlet sub-model takes the side's inlet
// values as they stand. A composition goes over the components that the
// element's list and the side's list share, in the element's order.
void QV_KORVELSIDE::AssignInletInputs(Assignments& a) {
    auto shared = [&](int stmt, auto& element, Fractions& to, Fractions& from) {
        exchanger::AssignShared(a, stmt, element, element.ComponentSet().v(), ComponentSet().v(), to, from);
    };
    auto inlet = [&](int slot, auto& array, QV_Set& set, auto body) { WithInlet(a, *this, slot, array, set, body); };
    inlet(Solid, PSOL_IN, QV_PSOL_IN_SET1, [&](QV_PROPS_SOLID& e) {
        a.set(kSolidInputs[0], e.P, P_IN.v());
        shared(kSolidInputs[1], e, e.X, Z_IN);
        a.set(kSolidInputs[2], e.H, H_IN.v());
        a.set(kSolidInputs[3], e.RHO, RHO_IN.v());
        a.set(kSolidInputs[4], e.MW, MW_IN.v());
    });
    inlet(Vapour, PVAP_IN, QV_PVAP_IN_SET1, [&](QV_PROPS_VAPOR& e) {
        a.set(kVapourInputs[0], e.P, P_IN.v());
        shared(kVapourInputs[1], e, e.Y, Z_IN);
        a.set(kVapourInputs[2], e.H, H_IN.v());
        a.set(kVapourInputs[3], e.RHO, RHOV_IN.v());
        a.set(kVapourInputs[4], e.MW, MWV_IN.v());
    });
    inlet(Liquid, PLIQ_IN, QV_PLIQ_IN_SET1, [&](QV_PROPS_LIQUID& e) {
        a.set(kLiquidInputs[0], e.P, P_IN.v());
        shared(kLiquidInputs[1], e, e.X, Z_IN);
        a.set(kLiquidInputs[2], e.H, H_IN.v());
        a.set(kLiquidInputs[3], e.RHO, RHOL_IN.v());
        a.set(kLiquidInputs[4], e.MW, MWL_IN.v());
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
        electrolyteOptions(kELiquidInputs[0], e);
        a.set(kELiquidInputs[4], e.P, P_IN.v());
        shared(kELiquidInputs[5], e, e.ZF, Z_IN);
        a.set(kELiquidInputs[6], e.HF, H_IN.v());
        a.set(kELiquidInputs[7], e.RHOLS, RHOL_IN.v());
        a.set(kELiquidInputs[8], e.MWLS, MWL_IN.v());
    });
    inlet(LiquidWater, PLIQW_IN, QV_PLIQW_IN_SET1, [&](QV_PROPS_LWE& e) {
        a.set(kLiquidWaterInputs[0], e.P, P_IN.v());
        shared(kLiquidWaterInputs[1], e, e.X1, X1_IN);
        shared(kLiquidWaterInputs[2], e, e.X2, X2_IN);
        shared(kLiquidWaterInputs[3], e, e.Z, Z_IN);
        a.set(kLiquidWaterInputs[4], e.H, H_IN.v());
        a.set(kLiquidWaterInputs[5], e.HL1, HL1_IN.v());
        a.set(kLiquidWaterInputs[6], e.HL2, HL2_IN.v());
        a.set(kLiquidWaterInputs[7], e.LF1, LF1_IN.v());
        a.set(kLiquidWaterInputs[8], e.LF2, LF2_IN.v());
        a.set(kLiquidWaterInputs[9], e.RHOL1, RHOL1_IN.v());
        a.set(kLiquidWaterInputs[10], e.MWL1, MWL1_IN.v());
        a.set(kLiquidWaterInputs[11], e.RHOL2, RHOL2_IN.v());
        a.set(kLiquidWaterInputs[12], e.MWL2, MWL2_IN.v());
    });
    inlet(Flash2, PFLASH2_IN, QV_PFLASH2_IN_SET1, [&](QV_PROPS_FLASH2& e) {
        a.set(kFlash2Inputs[0], e.P, P_IN.v());
        shared(kFlash2Inputs[1], e, e.Y, Y_IN);
        shared(kFlash2Inputs[2], e, e.X, X_IN);
        shared(kFlash2Inputs[3], e, e.Z, Z_IN);
        a.set(kFlash2Inputs[4], e.H, H_IN.v());
        a.set(kFlash2Inputs[5], e.LF, LF_IN.v());
        a.set(kFlash2Inputs[6], e.VF, VF_IN.v());
        a.set(kFlash2Inputs[7], e.RHOL, RHOL_IN.v());
        a.set(kFlash2Inputs[8], e.MWL, MWL_IN.v());
        a.set(kFlash2Inputs[9], e.HL, HL_IN.v());
        a.set(kFlash2Inputs[10], e.HV, HV_IN.v());
        a.set(kFlash2Inputs[11], e.RHOV, RHOV_IN.v());
        a.set(kFlash2Inputs[12], e.MWV, MWV_IN.v());
    });
    inlet(EFlash2, PEFLASH2_IN, QV_PEFLASH2_IN_SET1, [&](QV_PROPS_EFLASH& e) {
        electrolyteOptions(kEFlash2Inputs[0], e);
        a.set(kEFlash2Inputs[4], e.P, P_IN.v());
        shared(kEFlash2Inputs[5], e, e.Y, Y_IN);
        shared(kEFlash2Inputs[6], e, e.XS, X_IN);
        shared(kEFlash2Inputs[7], e, e.ZF, Z_IN);
        a.set(kEFlash2Inputs[8], e.HF, H_IN.v());
        a.set(kEFlash2Inputs[9], e.HLS, HL_IN.v());
        a.set(kEFlash2Inputs[10], e.HV, HV_IN.v());
        a.set(kEFlash2Inputs[11], e.LSF, LF_IN.v());
        a.set(kEFlash2Inputs[12], e.VF, VF_IN.v());
        a.set(kEFlash2Inputs[13], e.RHOLS, RHOL_IN.v());
        a.set(kEFlash2Inputs[14], e.MWLS, MWL_IN.v());
        a.set(kEFlash2Inputs[15], e.RHOV, RHOV_IN.v());
        a.set(kEFlash2Inputs[16], e.MWV, MWV_IN.v());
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
    inlet(Flash2W, PFLASH2W_IN, QV_PFLASH2W_IN_SET1, [&](QV_PROPS_FLASH2W& e) { threePhase(kFlash2WInputs.first, e); });
    inlet(Flash3, PFLASH3_IN, QV_PFLASH3_IN_SET1, [&](QV_PROPS_FLASH3& e) { threePhase(kFlash3Inputs.first, e); });
}

// The polymer rows in the order of the valid-phases chain, each with the
// test its inlet twin takes: the vapour, liquid and liquid-free-water rows
// without the block version, the two-phase flash with the full inlet test,
// the three-phase rows with the pressure-drop option alone.
template <class Fn>
void QV_KORVELSIDE::EachPolymerModel(const Read& r, Fn f) {
    if (!r.value(*POLYMERPROP)) return;
    auto row = [&](int k, auto& out, QV_Set& outSet, InletTest test, auto& in, QV_Set& inSet) {
        if (auto* e = Element(r, out, outSet)) f(k, *e, false);
        // An inlet twin that its test admits but the inlet link left
        // switched off has no element and takes no part.
        if (InletLinked(r, test))
            if (auto* e = Element(r, in, inSet)) f(k, *e, true);
    };
    if (Is(r, "Vapor-Only", VALIDPHASES))
        row(0, PVAP, QV_PVAP_SET1, NoVersion, PVAP_IN, QV_PVAP_IN_SET1);
    else if (Is(r, "Liquid-Only", VALIDPHASES))
        row(1, PLIQ, QV_PLIQ_SET1, NoVersion, PLIQ_IN, QV_PLIQ_IN_SET1);
    else if (Is(r, "Liquid-FreeWater", VALIDPHASES))
        row(2, PLIQW, QV_PLIQW_SET1, NoVersion, PLIQW_IN, QV_PLIQW_IN_SET1);
    else if (Is(r, "Vapor-Liquid", VALIDPHASES))
        row(3, PFLASH2, QV_PFLASH2_SET1, Full, PFLASH2_IN, QV_PFLASH2_IN_SET1);
    else if (Is(r, "Vapor-Liquid-FreeWater", VALIDPHASES))
        row(4, PFLASH2W, QV_PFLASH2W_SET1, PresOptOnly, PFLASH2W_IN, QV_PFLASH2W_IN_SET1);
    else if (Is(r, "Vapor-Liquid-Liquid", VALIDPHASES))
        row(5, PFLASH3, QV_PFLASH3_SET1, PresOptOnly, PFLASH3_IN, QV_PFLASH3_IN_SET1);
}

// With the polymer option on, the outlet sub-model
// that the valid phases select, and under a test of its own its inlet twin,
// take the polymer option and the side's segments (rows of four statements,
// the inlet twin's two after the outlet's).
void QV_KORVELSIDE::AssignPolymer(Assignments& a) {
    EachPolymerModel(a, [&](int row, auto& e, bool inlet) {
        const int stmt = kPolymerRows[4 * row + (inlet ? 2 : 0)];
        a.set(stmt, e.POLYMERPROP, "yes");
        a.set(stmt + 1, *e.SEGMENTS, (*SEGMENTS).v());
    });
}

// ---------------------------------------------------------------------------
// Equations. Group offsets 31 to 207 hold one link statement each (offset 30
// plus the statement's ordinal); from 208 on an offset holds a whole block.

namespace {

// Links between a property sub-model's member and the side's: the residual
// is the sub-model's member minus the side's, in group 30 + n.
struct Links {
    Eqs& q;
    const SUValue& comps;  // the side's components
    void one(int n, QV_VarParam& sub, QV_VarParam& side) { q.equation(eqn(n), 30 + n, ref(sub) == ref(side)); }
    // One equation per component the element shares with the side, in the
    // element's order.
    template <class E, class A, class B>
    void each(int n, E& e, A& sub, B& side) {
        EachShared(q, q.value(e.ComponentSet()), comps,
                   [&](const char* c) { q.equation(eqn(n), 30 + n, ref(sub.Find(c)) == ref(side.Find(c))); });
    }
};

// Call-site identifiers of the side's procedure calls.
enum CallSite : int {
    kRampOutletAV = 0x2101,
    kRampVapourLiquidAV = 0x2102,
    kRampDecantAV = 0x2103,
    kRampFixedDrop = 0x2104,
    kLimitDrop = 0x2105,
    kRampCalculatedDrop = 0x2106,
    kInletMolWeight = 0x2107,
    kSplitFraction = 0x2108,
    kInletSplitFraction = 0x2109,
};

// A sum over an integer set of f(i).
template <class F>
X SigmaInt(const Read& r, QV_Set& set, F f) {
    return sigma(r, set, [&](const char* key) { return f(std::atoi(key)); });
}

}  // namespace

void QV_KORVELSIDE::Equations(Eqs& q) {
    SubModelLinks(q);
    Connections(q);
    Balances(q);
    PressureDrop(q);
    MixtureAndVolumes(q);
    PolymerLinks(q);
}

// Statements 1 to 95 tie the selected inlet sub-model to the side's inlet
// members, 96 to 177 the selected outlet sub-model to its outlet members.
// No inlet link carries a temperature.
void QV_KORVELSIDE::SubModelLinks(Eqs& q) {
    Links l{q, q.value(ComponentSet())};
    // A single-phase model: its pressure, composition, enthalpy, density and
    // molecular weight; the last two against the side's members of its phase.
    auto singleIn = [&](int n, auto& e, auto& z, QV_VarParam& h, QV_VarParam& rho, QV_VarParam& rhoSide,
                        QV_VarParam& mw, QV_VarParam& mwSide) {
        l.one(n, e.P, P_IN);
        l.each(n + 1, e, z, Z_IN);
        l.one(n + 2, h, H_IN);
        l.one(n + 3, rho, rhoSide);
        l.one(n + 4, mw, mwSide);
    };
    // A two-phase model: the electrolyte model has its feed and liquid+salt
    // members where the plain one has its mixture and liquid members.
    auto twoPhaseIn = [&](int n, auto& e, auto& x, auto& z, QV_VarParam& h, QV_VarParam& hl, QV_VarParam& lf,
                          QV_VarParam& rhol, QV_VarParam& mwl) {
        l.one(n, e.P, P_IN);
        l.each(n + 1, e, e.Y, Y_IN);
        l.each(n + 2, e, x, X_IN);
        l.each(n + 3, e, z, Z_IN);
        l.one(n + 4, h, H_IN);
        l.one(n + 5, hl, HL_IN);
        l.one(n + 6, e.HV, HV_IN);
        l.one(n + 7, lf, LF_IN);
        l.one(n + 8, e.VF, VF_IN);
        l.one(n + 9, rhol, RHOL_IN);
        l.one(n + 10, mwl, MWL_IN);
        l.one(n + 11, e.RHOV, RHOV_IN);
        l.one(n + 12, e.MWV, MWV_IN);
    };
    // The free-water and three-phase flashes link the same eighteen members.
    auto threePhaseIn = [&](int n, auto& e) {
        l.one(n, e.P, P_IN);
        l.each(n + 1, e, e.Y, Y_IN);
        l.each(n + 2, e, e.X1, X1_IN);
        l.each(n + 3, e, e.X2, X2_IN);
        l.each(n + 4, e, e.Z, Z_IN);
        l.one(n + 5, e.H, H_IN);
        l.one(n + 6, e.HV, HV_IN);
        l.one(n + 7, e.HL1, HL1_IN);
        l.one(n + 8, e.HL2, HL2_IN);
        l.one(n + 9, e.LF1, LF1_IN);
        l.one(n + 10, e.LF2, LF2_IN);
        l.one(n + 11, e.VF, VF_IN);
        l.one(n + 12, e.RHOL1, RHOL1_IN);
        l.one(n + 13, e.MWL1, MWL1_IN);
        l.one(n + 14, e.RHOL2, RHOL2_IN);
        l.one(n + 15, e.MWL2, MWL2_IN);
        l.one(n + 16, e.RHOV, RHOV_IN);
        l.one(n + 17, e.MWV, MWV_IN);
    };
    WithInlet(q, *this, Solid, PSOL_IN, QV_PSOL_IN_SET1,
              [&](QV_PROPS_SOLID& e) { singleIn(1, e, e.X, e.H, e.RHO, RHO_IN, e.MW, MW_IN); });
    WithInlet(q, *this, Vapour, PVAP_IN, QV_PVAP_IN_SET1,
              [&](QV_PROPS_VAPOR& e) { singleIn(6, e, e.Y, e.H, e.RHO, RHOV_IN, e.MW, MWV_IN); });
    WithInlet(q, *this, Liquid, PLIQ_IN, QV_PLIQ_IN_SET1,
              [&](QV_PROPS_LIQUID& e) { singleIn(11, e, e.X, e.H, e.RHO, RHOL_IN, e.MW, MWL_IN); });
    WithInlet(q, *this, ELiquid, PELIQ_IN, QV_PELIQ_IN_SET1,
              [&](QV_PROPS_EFLASH& e) { singleIn(16, e, e.ZF, e.HF, e.RHOLS, RHOL_IN, e.MWLS, MWL_IN); });
    WithInlet(q, *this, LiquidWater, PLIQW_IN, QV_PLIQW_IN_SET1, [&](QV_PROPS_LWE& e) {
        l.one(21, e.P, P_IN);
        l.each(22, e, e.X1, X1_IN);
        l.each(23, e, e.X2, X2_IN);
        l.each(24, e, e.Z, Z_IN);
        l.one(25, e.H, H_IN);
        l.one(26, e.HL1, HL1_IN);
        l.one(27, e.HL2, HL2_IN);
        l.one(28, e.LF1, LF1_IN);
        l.one(29, e.LF2, LF2_IN);
        l.one(30, e.RHOL1, RHOL1_IN);
        l.one(31, e.MWL1, MWL1_IN);
        l.one(32, e.RHOL2, RHOL2_IN);
        l.one(33, e.MWL2, MWL2_IN);
    });
    WithInlet(q, *this, Flash2, PFLASH2_IN, QV_PFLASH2_IN_SET1,
              [&](QV_PROPS_FLASH2& e) { twoPhaseIn(34, e, e.X, e.Z, e.H, e.HL, e.LF, e.RHOL, e.MWL); });
    WithInlet(q, *this, EFlash2, PEFLASH2_IN, QV_PEFLASH2_IN_SET1,
              [&](QV_PROPS_EFLASH& e) { twoPhaseIn(47, e, e.XS, e.ZF, e.HF, e.HLS, e.LSF, e.RHOLS, e.MWLS); });
    WithInlet(q, *this, Flash2W, PFLASH2W_IN, QV_PFLASH2W_IN_SET1, [&](QV_PROPS_FLASH2W& e) { threePhaseIn(60, e); });
    WithInlet(q, *this, Flash3, PFLASH3_IN, QV_PFLASH3_IN_SET1, [&](QV_PROPS_FLASH3& e) { threePhaseIn(78, e); });

    // The outlet: temperature, pressure, mixture composition and enthalpy,
    // then the phase values the sub-model has.
    auto state = [&](int n, auto& e, auto& z, QV_VarParam& h) {
        l.one(n, e.T, T);
        l.one(n + 1, e.P, P);
        l.each(n + 2, e, z, Z);
        l.one(n + 3, h, H);
    };
    auto singleOut = [&](int n, auto& e, auto& z, QV_VarParam& h, QV_VarParam& rho, QV_VarParam& rhoSide,
                         QV_VarParam& mw, QV_VarParam& mwSide) {
        state(n, e, z, h);
        l.one(n + 4, rho, rhoSide);
        l.one(n + 5, mw, mwSide);
    };
    auto twoPhaseOut = [&](int n, auto& e, auto& z, QV_VarParam& h, QV_VarParam& lf, QV_VarParam& rhol,
                           QV_VarParam& mwl) {
        state(n, e, z, h);
        l.one(n + 4, e.VF, VF);
        l.one(n + 5, lf, LF);
        l.one(n + 6, e.RHOV, RHOV);
        l.one(n + 7, rhol, RHOL);
        l.one(n + 8, e.MWV, MWV);
        l.one(n + 9, mwl, MWL);
    };
    auto threePhaseOut = [&](int n, auto& e) {
        state(n, e, e.Z, e.H);
        l.one(n + 4, e.VF, VF);
        l.one(n + 5, e.LF1, LF1);
        l.one(n + 6, e.LF2, LF2);
        l.one(n + 7, e.RHOV, RHOV);
        l.one(n + 8, e.RHOL1, RHOL1);
        l.one(n + 9, e.RHOL2, RHOL2);
        l.one(n + 10, e.MWV, MWV);
        l.one(n + 11, e.MWL1, MWL1);
        l.one(n + 12, e.MWL2, MWL2);
    };
    WithOutlet(q, *this, Solid, PSOL, QV_PSOL_SET1,
               [&](QV_PROPS_SOLID& e) { singleOut(96, e, e.X, e.H, e.RHO, RHO, e.MW, MW); });
    WithOutlet(q, *this, Vapour, PVAP, QV_PVAP_SET1,
               [&](QV_PROPS_VAPOR& e) { singleOut(102, e, e.Y, e.H, e.RHO, RHOV, e.MW, MWV); });
    WithOutlet(q, *this, Liquid, PLIQ, QV_PLIQ_SET1,
               [&](QV_PROPS_LIQUID& e) { singleOut(108, e, e.X, e.H, e.RHO, RHOL, e.MW, MWL); });
    // The electrolyte models give their liquid+salt or true values, and
    // their generation per component.
    WithOutlet(q, *this, ELiquid, PELIQ, QV_PELIQ_SET1, [&](QV_PROPS_EFLASH& e) {
        singleOut(114, e, e.XS, e.HLS, e.RHOLS, RHOL, e.MWLS, MWL);
        l.each(120, e, e.GEN, GEN);
    });
    WithOutlet(q, *this, LiquidWater, PLIQW, QV_PLIQW_SET1, [&](QV_PROPS_LWE& e) {
        state(121, e, e.Z, e.H);
        l.one(125, e.LF1, LF1);
        l.one(126, e.LF2, LF2);
        l.one(127, e.RHOL1, RHOL1);
        l.one(128, e.RHOL2, RHOL2);
        l.one(129, e.MWL1, MWL1);
        l.one(130, e.MWL2, MWL2);
    });
    WithOutlet(q, *this, Flash2, PFLASH2, QV_PFLASH2_SET1,
               [&](QV_PROPS_FLASH2& e) { twoPhaseOut(131, e, e.Z, e.H, e.LF, e.RHOL, e.MWL); });
    WithOutlet(q, *this, EFlash2, PEFLASH2, QV_PEFLASH2_SET1, [&](QV_PROPS_EFLASH& e) {
        twoPhaseOut(141, e, e.ZT, e.HT, e.LSF, e.RHOLS, e.MWLS);
        l.each(151, e, e.GEN, GEN);
    });
    WithOutlet(q, *this, Flash2W, PFLASH2W, QV_PFLASH2W_SET1, [&](QV_PROPS_FLASH2W& e) { threePhaseOut(152, e); });
    WithOutlet(q, *this, Flash3, PFLASH3, QV_PFLASH3_SET1, [&](QV_PROPS_FLASH3& e) { threePhaseOut(165, e); });
}

// Offset 208: with free water decanted, the side's phase results are those
// of its free-water sub-model. Offset 209: the connection variables of the
// inlet, the product outlet and the decant outlet.
void QV_KORVELSIDE::Connections(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    auto each = [&](auto f) {
        kv::EachName(q, comps, f);
    };
    // Side's member minus the sub-model's, over the side's components that
    // the element has too, in the side's order.
    auto result = [&](int n, auto& e, Fractions& side, Fractions& sub) {
        EachShared(q, comps, q.value(e.ComponentSet()),
                   [&](const char* c) { q.equation(eqn(n), 208, ref(side.Find(c)) == ref(sub.Find(c))); });
    };
    auto resultOne = [&](int n, QV_VarParam& side, QV_VarParam& sub) {
        q.equation(eqn(n), 208, ref(side) == ref(sub));
    };
    if (q.value(*DECANT)) {
        if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
            if (QV_PROPS_LWE* e = Element(q, PLIQW, QV_PLIQW_SET1)) {
                result(178, *e, X1, e->X1);
                result(179, *e, X2, e->X2);
                resultOne(180, HL1, e->HL1);
                resultOne(181, HL2, e->HL2);
            }
        } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
            if (QV_PROPS_FLASH2W* e = Element(q, PFLASH2W, QV_PFLASH2W_SET1)) {
                result(182, *e, Y, e->Y);
                result(183, *e, X1, e->X1);
                result(184, *e, X2, e->X2);
                resultOne(185, HV, e->HV);
                resultOne(186, HL1, e->HL1);
                resultOne(187, HL2, e->HL2);
            }
        }
    }

    auto link = [&](int n, QV_VarParam& a, QV_VarParam& b) { q.equation(eqn(n), 209, ref(a) == ref(b)); };
    auto links = [&](int n, Fractions& a, Fractions& b) {
        each([&](const char* c) { q.equation(eqn(n), 209, ref(a.Find(c)) == ref(b.Find(c))); });
    };
    if (ReverseFlow(q)) {
        // Forward flow: the inlet connection carries the inlet state both
        // ways and the product outlet the outlet state. Reverse flow: the
        // material enters at the product outlet.
        q.runtimeIf(
            "QV_If7", ref(F) >= kv::X(0),
            [&] {
                link(188, IN_F_P, P_IN);
                links(189, IN_F_Z, Z_IN);
                link(190, IN_F_H, H_IN);
                link(191, IN_F_T, TIN);
                link(192, OUT_P_P, P);
                link(193, OUT_P_T, T);
                links(194, OUT_P_Z, Z);
                link(195, OUT_P_H, H);
                link(196, IN_F_TREV, TIN);
                link(197, IN_F_HREV, H_IN);
                links(198, IN_F_ZREV, Z_IN);
            },
            [&] {
                link(199, OUT_P_P, P_IN);
                links(200, OUT_P_ZREV, Z_IN);
                link(201, OUT_P_HREV, H_IN);
                link(202, OUT_P_TREV, TIN);
                link(203, IN_F_P, P);
                link(204, IN_F_TREV, T);
                links(205, IN_F_ZREV, Z);
                link(206, IN_F_HREV, H);
                link(207, OUT_P_T, TIN);
                link(208, OUT_P_H, H_IN);
                links(209, OUT_P_Z, Z_IN);
            });
        return;
    }
    link(210, IN_F_P, P_IN);
    links(211, IN_F_Z, Z_IN);
    link(212, IN_F_H, H_IN);
    link(213, IN_F_T, TIN);
    link(214, OUT_P_P, P);
    link(215, OUT_P_T, T);
    if (!q.value(*DECANT)) {
        links(224, OUT_P_Z, Z);
        link(225, OUT_P_H, H);
        return;
    }
    // The product outlet carries liquid 1, with the vapour where there is
    // one; the decant outlet the free water.
    if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
        links(216, OUT_P_Z, X1);
        link(217, OUT_P_H, HL1);
    } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
        each([&](const char* c) {
            q.equation(
                eqn(218), 209,
                ref(OUT_P_Z.Find(c)) * (ref(VF) + ref(LF1)) == ref(VF) * ref(Y.Find(c)) + ref(LF1) * ref(X1.Find(c)));
        });
        q.equation(eqn(219), 209, ref(OUT_P_H) * (ref(VF) + ref(LF1)) == ref(VF) * ref(HV) + ref(LF1) * ref(HL1));
    }
    link(220, OUT_WD_P, P);
    link(221, OUT_WD_T, T);
    links(222, OUT_WD_Z, X2);
    link(223, OUT_WD_H, HL2);
}

// Offset 210: the mole balance; 211: the split of the outlet flow; 212: the
// energy balance and the duty, which is positive when the stream is cooled.
void QV_KORVELSIDE::Balances(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    auto gen = [&](const char* c) { return ref(GEN.Find(c)); };
    if (Is(q, "Yes", TRUECOMPS)) {
        q.equation(eqn(226), 210, ref(IN_F_F) == ref(F_T) * (kv::X(1.0) - sigma(q, comps, gen)));
        kv::EachName(q, comps, [&](const char* c) {
            q.equation(eqn(227), 210, ref(IN_F_F) * ref(Z_IN.Find(c)) == ref(F_T) * (ref(Z.Find(c)) - gen(c)));
        });
        q.equation(eqn(228), 210, ref(F) == ref(F_T));
    } else {
        q.equation(eqn(229), 210, ref(IN_F_F) == ref(F));
        kv::EachName(q, comps, [&](const char* c) { q.equation(eqn(230), 210, ref(Z_IN.Find(c)) == ref(Z.Find(c))); });
    }

    if (q.value(*DECANT)) {
        q.equation(eqn(231), 211, ref(F) == ref(OUT_P_F) + ref(OUT_WD_F));
        q.equation(eqn(232), 211, ref(OUT_WD_F) == ref(F) * ref(LF2));
    } else {
        q.equation(eqn(233), 211, ref(F) == ref(OUT_P_F));
    }

    QV_REALPARAMETER& eps = *EPS.GlobalLink();
    if (Is(q, "Yes", TRUECOMPS) || Is(q, "Yes", SOLIDSPRESENT)) {
        // An NC solid's mass flow times its mass enthalpy is in MJ/hr, a
        // thousandth of the GJ/hr of the other terms.
        auto nc = [&](auto& flow, auto& enth) {
            return SigmaInt(q, NCSOLID, [&](int i) { return kv::X(0.001) * (ref(flow.Find(i)) * ref(enth.Find(i))); });
        };
        auto ci = [&](auto& flow, auto& enth) {
            return SigmaInt(q, CISOLID, [&](int i) { return ref(flow.Find(i)) * ref(enth.Find(i)); });
        };
        q.equation(eqn(234), 212,
                   Rel{nc(OUT_F_FM_NC, OUT_F_HM_NC) + ci(OUT_F_F_CI, OUT_F_H_CI) + ref(Q) - ref(H_IN) * ref(IN_F_F) -
                       nc(IN_F_FM_NC, IN_F_HM_NC) - ci(IN_F_F_CI, IN_F_H_CI) + ref(H) * abs(ref(F))});
    } else if (Is(q, "Korvel", MAINMODEL)) {
        // While the flow vanishes the outlet takes the other side's outlet
        // temperature instead of dividing by it.
        q.runtimeIf(
            "QV_If15", abs(ref(F)) > ref(eps),
            [&] { q.equation(eqn(235), 212, Rel{ref(Q) / abs(ref(F)) - ref(H_IN) + ref(H)}); },
            [&] { q.equation(eqn(236), 212, ref(OTHERSIDEOUTT) == ref(T)); });
    } else if (Is(q, "MKorvel", MAINMODEL)) {
        q.equation(eqn(237), 212, Rel{ref(Q) / max(abs(ref(F)), ref(eps)) + (ref(H) - ref(H_IN))});
    }
}

// Offsets 213 to 215: the AV values of the outlets and the outlet pressure;
// 216: the pressure change, specified or from a correlation.
void QV_KORVELSIDE::PressureDrop(Eqs& q) {
    // out = the ramp of value against `against`, down to `limit`.
    auto ramp = [&](int n, int k, int site, QV_VarParam& value, QV_VarParam& against, QV_VarParam& limit,
                    QV_VarParam& out) {
        q.procedure<QVProc_PMINRAMP>(eqn(n), k, site, [&](ProcArgs& a) {
            a.var(value);
            a.var(against);
            a.var(limit);
            a.var(out);
        });
    };
    if (q.value(*DECANT)) {
        if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
            ramp(238, 213, kRampOutletAV, IN_F_AV, LF1, *FRAC_MIN, OUT_P_AV);
        } else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
            q.equation(eqn(239), 213, ref(VL1F) == ref(LF1) + ref(VF));
            ramp(240, 213, kRampVapourLiquidAV, IN_F_AV, VL1F, *FRAC_MIN, OUT_P_AV);
        }
        ramp(241, 213, kRampDecantAV, IN_F_AV, LF2, *FRAC_MIN, OUT_WD_AV);
    } else {
        q.equation(eqn(242), 213, ref(OUT_P_AV) == ref(IN_F_AV));
    }
    if (ReverseFlow(q)) q.equation(eqn(243), 214, ref(OUT_P_AVREV) == ref(IN_F_AVREV));
    q.equation(eqn(244), 215, Rel{ref(OUT_P_P) + (ref(PDROP) - ref(IN_F_P))});

    QV_REALPARAMETER& pMin = *P_MIN.GlobalLink();
    if (Is(q, "Fixed", PRESOPT)) {
        if (!ReverseFlow(q))
            ramp(245, 216, kRampFixedDrop, PDROPR, P, pMin, PDROP);
        else
            q.equation(eqn(246), 216, ref(PDROP) == ref(PDROPR));
        return;
    }
    if (!Is(q, "Calculated", PRESOPT)) return;
    if (q.value(*PDRIVEN)) {
        if (ReverseFlow(q)) {
            q.equation(eqn(247), 216, ref(PDROP) == ref(PDROPC));
        } else {
            q.procedure<QVProc_PLIMIT>(eqn(248), 216, kLimitDrop, [&](ProcArgs& a) {
                a.var(PDROP);
                a.var(DPMIN.GlobalLink());
                a.var(DPMAX.GlobalLink());
                a.var(PDROPC);
            });
        }
    } else {
        ramp(249, 216, kRampCalculatedDrop, PDROPC, P, pMin, PDROP);
    }

    const kv::X eps = ref(EPS.GlobalLink());
    auto drop = [&](int n, const Rel& r) { q.equation(eqn(n), 216, r); };
    // A flow times its magnitude, kept off zero slope.
    auto sq = [&](QV_VarParam& f) { return ref(f) * (abs(ref(f)) + eps); };
    // The mean vapour density between inlet and outlet pressure.
    const kv::X vapour = kv::X(0.5) * (ref(RHOV_IN) * (kv::X(1.0) + ref(P_IN) / ref(P)));
    const bool liquid = Is(q, "Liquid-Only", VALIDPHASES) || Is(q, "Liquid-FreeWater", VALIDPHASES);
    if (StringToInteger(q.text(*BLOCKVERSION)) >= 20) {
        if (!ReverseFlow(q) && Is(q, "No", *FEEDFLASH.ExternalLink())) {
            // Without an inlet property sub-model: the molecular weight from
            // the inlet composition and the inlet connection's volume.
            const SUValue& comps = q.value(ComponentSet());
            q.procedure<QVProc_PMOLWEIGHT>(eqn(250), 216, kInletMolWeight, &ComponentList(), [&](ProcArgs& a) {
                a.vector(comps, [&](const char* c) { return Z_IN.Find(c); });
                a.var(MW_IN);
            });
            drop(251, ref(PDROPC) == ref(C0) * ref(MW_IN) * (sq(IN_F_F) * ref(IN_F_V)));
        } else if (Is(q, "Solid-Only", VALIDPHASES)) {
            drop(252, ref(PDROPC) == ref(C0) * ref(MW_IN) * sq(IN_F_F) / (ref(RHO_IN) + eps));
        } else if (Is(q, "Vapor-Only", VALIDPHASES)) {
            drop(253, ref(PDROPC) == ref(C0) * ref(MWV_IN) * sq(F) / (ref(RHOV_IN) + eps));
        } else if (liquid) {
            drop(254, ref(PDROPC) == ref(C0) * ref(MWL_IN) * sq(IN_F_F) / (ref(RHOL_IN) + eps));
        } else {
            drop(255,
                 ref(PDROPC) == ref(C0) * ref(IN_F_F) *
                                    ((abs(ref(IN_F_F)) + eps) * (ref(MWL_IN) * ref(LF_IN) + ref(MWV_IN) * ref(VF_IN)) *
                                     (ref(LF_IN) / (ref(RHOL_IN) + eps) + ref(VF_IN) / (ref(RHOV_IN) + eps))));
        }
        return;
    }
    const kv::X perFlow = ref(PDROPC) / (abs(ref(F)) + eps);
    if (Is(q, "Vapor-Only", VALIDPHASES)) {
        drop(256, perFlow == ref(C0) * ref(MWV_IN) * ref(F) / vapour);
    } else if (liquid) {
        drop(257, ref(PDROPC) * ref(RHOL_IN) / (abs(ref(F)) + eps) == ref(C0) * ref(MWL_IN) * ref(F));
    } else {
        drop(258, perFlow == ref(C0) * (ref(MWL_IN) * ref(LF_IN) * (ref(F) * ref(LF_IN)) / ref(RHOL_IN) +
                                        ref(MWV_IN) * ref(VF_IN) * (ref(F) * ref(VF_IN)) / vapour));
    }
}

// Offset 217: the outlet mixture's molecular weight and density from its
// phases (and, with two liquids, the combined liquid and its split, for the
// inlet too when the inlet is flashed or may see reverse flow); 218: the
// molar volumes of the outlets.
void QV_KORVELSIDE::MixtureAndVolumes(Eqs& q) {
    auto eq = [&](int n, const Rel& r) { q.equation(eqn(n), 217, r); };
    const kv::X one(1.0);
    // A liquid of two: its density and its molecular weight from the two
    // liquids' and the split fraction.
    auto density = [&](QV_VarParam& rhol, QV_VarParam& beta, QV_VarParam& rhol1, QV_VarParam& rhol2) {
        return one == ref(rhol) * (ref(beta) / ref(rhol1) + (one - ref(beta)) / ref(rhol2));
    };
    auto weight = [&](QV_VarParam& mwl, QV_VarParam& beta, QV_VarParam& mwl1, QV_VarParam& mwl2) {
        return ref(mwl) == ref(beta) * ref(mwl1) + (one - ref(beta)) * ref(mwl2);
    };
    const Rel mixture = ref(MW) == ref(VF) * ref(MWV) + ref(LF) * ref(MWL);
    auto divide = [&](int n, int site, QV_VarParam& num, QV_VarParam& den, QV_VarParam& out) {
        q.procedure<QVProc_PDIVIDE>(eqn(n), 217, site, [&](ProcArgs& a) {
            a.var(num);
            a.var(den);
            a.var(out);
        });
    };
    const bool inlet = InletLinked(q, NoVersion);
    if (Is(q, "Solid-Only", VALIDPHASES)) {
        // The solid sub-model gives the mixture values directly.
    } else if (Is(q, "Vapor-Only", VALIDPHASES)) {
        eq(259, ref(MW) == ref(MWV));
        eq(260, ref(RHO) == ref(RHOV));
    } else if (Is(q, "Liquid-Only", VALIDPHASES)) {
        eq(261, ref(MW) == ref(MWL));
        eq(262, ref(RHO) == ref(RHOL));
    } else if (Is(q, "Liquid-FreeWater", VALIDPHASES)) {
        eq(263, density(RHOL, BETA, RHOL1, RHOL2));
        eq(264, ref(RHO) == ref(RHOL));
        eq(265, weight(MWL, BETA, MWL1, MWL2));
        eq(266, ref(BETA) == ref(LF1));
        eq(267, ref(MW) == ref(MWL));
        if (inlet) {
            eq(268, density(RHOL_IN, BETA_IN, RHOL1_IN, RHOL2_IN));
            eq(269, weight(MWL_IN, BETA_IN, MWL1_IN, MWL2_IN));
            eq(270, ref(BETA_IN) == ref(LF1_IN));
        }
    } else if (Is(q, "Vapor-Liquid", VALIDPHASES)) {
        eq(271, mixture);
        eq(272, one == ref(RHO) * (ref(LF) / ref(RHOL) + ref(VF) / ref(RHOV)));
    } else if (Is(q, "Vapor-Liquid-Liquid", VALIDPHASES) || Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES)) {
        eq(273, one == ref(RHO) * (ref(VF) / ref(RHOV) + ref(LF1) / ref(RHOL1) + ref(LF2) / ref(RHOL2)));
        eq(274, density(RHOL, BETA, RHOL1, RHOL2));
        eq(275, weight(MWL, BETA, MWL1, MWL2));
        eq(276, ref(LF) == ref(LF1) + ref(LF2));
        divide(277, kSplitFraction, LF1, LF, BETA);
        eq(278, mixture);
        if (inlet) {
            eq(279, density(RHOL_IN, BETA_IN, RHOL1_IN, RHOL2_IN));
            eq(280, weight(MWL_IN, BETA_IN, MWL1_IN, MWL2_IN));
            eq(281, ref(LF_IN) == ref(LF1_IN) + ref(LF2_IN));
            divide(282, kInletSplitFraction, LF1_IN, LF_IN, BETA_IN);
        }
    }

    auto vol = [&](int n, const Rel& r) { q.equation(eqn(n), 218, r); };
    if (!q.value(*DECANT)) {
        vol(286, one == ref(OUT_P_V) * ref(RHO));
        return;
    }
    vol(283, one == ref(OUT_WD_V) * ref(RHOL2));
    if (Is(q, "Liquid-FreeWater", VALIDPHASES))
        vol(284, one == ref(OUT_P_V) * ref(RHOL1));
    else if (Is(q, "Vapor-Liquid-FreeWater", VALIDPHASES))
        vol(285, ref(OUT_P_V) * (ref(VF) + ref(LF1)) == ref(VF) / ref(RHOV) + ref(LF1) / ref(RHOL1));
}

// Offset 219: with the polymer option on, the attributes of the sub-models
// that carry them are the side's (rows of six statements, the inlet twin's
// three after the outlet's).
void QV_KORVELSIDE::PolymerLinks(Eqs& q) {
    EachPolymerModel(q, [&](int row, auto& e, bool inlet) {
        const int n = 287 + 6 * row + (inlet ? 3 : 0);
        q.equation(eqn(n), 219, ref(e.ZMOMC) == ref(ZMOMC));
        EachShared(q, q.value(*e.SEGMENTS), q.value(*SEGMENTS),
                   [&](const char* s) { q.equation(eqn(n + 1), 219, ref(e.SFLOWC.Find(s)) == ref(SFLOWC.Find(s))); });
        q.equation(eqn(n + 2), 219, ref(e.SMOMC) == ref(SMOMC));
    });
}

KV_EXPORT_MODEL(KORVELSIDE, QV_KORVELSIDE, QV_GENERICMODEL)
