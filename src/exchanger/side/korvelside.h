// One stream side of the two-stream heat exchanger: its inlet and outlet
// stream properties, flow, duty and pressure-drop variables and options, the
// connection variables of its inlet, outlet and decant outlet, solid
// substreams, electrolyte true components, polymer attributes, and eighteen
// optional property sub-models (nine for the inlet stream, nine for the
// outlet stream) that its options switch on.
#pragma once
#include "exchanger/common.h"

// clang-format off
// The flowsheet-wide links, whose defaults are statements 1 to 9.
#define KORVELSIDE_GLOBALS(g, x)                                                                                    \
    g(x, DPMAX) g(x, DPMIN) g(x, EPS) g(x, GLOBALPDRIVEN) g(x, GLOBALRFLOW) g(x, KTC) g(x, P_MIN) g(x, T_MAX)        \
    g(x, T_MIN)
// The first of the three member lists, shared word for word by both full lists below. Each M entry
// gives the type, the name, a description (nullptr where there is none), a zero and a
// parenthesized argument list. That list is empty for scalars and holds ComponentSet() for the
// per-component fraction vectors. For the solid arrays it holds NCSOLID or CISOLID, both listed
// earlier. Unlike the IN_F_ and OUT_P_ groups, OUT_WD_ has no REV-suffixed members, and its flow
// is QV_FLOW_MOL rather than QV_FLOW_MOL_REV.
#define KORVELSIDE_LEAD(M)                                                                                          \
    KV_GLOBAL_MEMBERS(KORVELSIDE_GLOBALS, M)                                                                        \
    M(QV_External<QV_YESNO>, FEEDFLASH, nullptr, 0, ())                                                             \
    M(QV_STRINGPARAMETER, BLOCKVERSION, nullptr, 0, ())                                                             \
    M(QV_LOGICALPARAMETER, PDRIVEN, "The model is pressure driven", 0, ())                                          \
    M(QV_MAINMODELTYPE_KORVELSIDE, MAINMODEL, "Type of top-level model", 0, ())                                     \
    M(QV_PRESOPTTYPE, PRESOPT, "Pressure drop option", 0, ())                                                       \
    M(QV_VALIDFWPHASETYPE, VALIDPHASES, "Valid phases", 0, ())                                                      \
    M(QV_LOGICALPARAMETER, DECANT, nullptr, 0, ())                                                                  \
    M(QV_REALPARAMETER, FRAC_MIN, "Minimum liquid/vapor fractions for ramping", 0, ())                              \
    M(QV_PRESS_DROP_COEFF2, C0, "Pressure drop coefficient", 0, ())                                                 \
    M(QV_FLOW_MOL_REV, F, "Molar flow rate", 0, ())                                                                 \
    M(QV_PRESS_DIFF, PDROP, "Pressure change", 0, ())                                                               \
    M(QV_PRESS_DIFF, PDROPC, nullptr, 0, ())                                                                        \
    M(QV_PRESS_DIFF, PDROPR, "Specified pressure change", 0, ())                                                    \
    M(QV_ENTHFLOW, Q, "Duty", 0, ())                                                                                \
    M(QV_FRACTION, BETA_IN, "Inlet split fraction", 0, ())                                                          \
    M(QV_ENTH_MOL, H_IN, "Inlet mixture molar enthalpy", 0, ())                                                     \
    M(QV_ENTH_MOL_LIQ, HL_IN, "Inlet liquid molar enthalpy", 0, ())                                                 \
    M(QV_ENTH_MOL_LIQ, HL1_IN, "Inlet liquid 1 molar enthalpy", 0, ())                                              \
    M(QV_ENTH_MOL_LIQ, HL2_IN, "Inlet liquid 2 molar enthalpy", 0, ())                                              \
    M(QV_ENTH_MOL_VAP, HV_IN, "Inlet vapor molar enthalpy", 0, ())                                                  \
    M(QV_FRACTION, LF_IN, "Inlet liquid fraction", 0, ())                                                           \
    M(QV_FRACTION, LF1_IN, "Inlet liquid 1 fraction", 0, ())                                                        \
    M(QV_FRACTION, LF2_IN, "Inlet liquid 2 fraction", 0, ())                                                        \
    M(QV_MOLWEIGHT, MW_IN, "Inlet total molar weight", 0, ())                                                       \
    M(QV_MOLWEIGHT, MWL_IN, "Inlet liquid molar weight", 0, ())                                                     \
    M(QV_MOLWEIGHT, MWL1_IN, "Inlet liquid 1 molar weight", 0, ())                                                  \
    M(QV_MOLWEIGHT, MWL2_IN, "Inlet liquid 2 molar weight", 0, ())                                                  \
    M(QV_MOLWEIGHT, MWV_IN, "Inlet vapor molar weight", 0, ())                                                      \
    M(QV_PRESSURE, P_IN, "Inlet pressure", 0, ())                                                                   \
    M(QV_DENS_MOL, RHO_IN, "Inlet mixture molar density", 0, ())                                                    \
    M(QV_DENS_MOL_LIQ, RHOL_IN, "Inlet liquid molar density", 0, ())                                                \
    M(QV_DENS_MOL_LIQ, RHOL1_IN, "Inlet liquid 1 molar density", 0, ())                                             \
    M(QV_DENS_MOL_LIQ, RHOL2_IN, "Inlet liquid 2 molar density", 0, ())                                             \
    M(QV_DENS_MOL_VAP, RHOV_IN, "Inlet vapor molar density", 0, ())                                                 \
    M(QV_TEMPERATURE, TIN, "Inlet temperature", 0, ())                                                              \
    M(QV_FRACTION, VF_IN, "Inlet molar vapor fraction", 0, ())                                                      \
    M(KV_FRACTIONS, X_IN, "Inlet liquid mole fraction", 0, (ComponentSet()))                                   \
    M(KV_FRACTIONS, X1_IN, "Inlet liquid 1 mole fraction", 0, (ComponentSet()))                                \
    M(KV_FRACTIONS, X2_IN, "Inlet liquid 2 mole fraction", 0, (ComponentSet()))                                \
    M(KV_FRACTIONS, Y_IN, "Inlet vapor mole fraction", 0, (ComponentSet()))                                    \
    M(KV_FRACTIONS, Z_IN, "Inlet mixture mole fraction", 0, (ComponentSet()))                                  \
    M(QV_FRACTION, BETA, "Outlet split fraction", 0, ())                                                            \
    M(QV_ENTH_MOL, H, "Outlet mixture molar enthalpy", 0, ())                                                       \
    M(QV_ENTH_MOL, HL, "Outlet liquid molar enthalpy", 0, ())                                                       \
    M(QV_ENTH_MOL, HL1, "Outlet liquid 1 molar enthalpy", 0, ())                                                    \
    M(QV_ENTH_MOL, HL2, "Outlet liquid 2 molar enthalpy", 0, ())                                                    \
    M(QV_ENTH_MOL, HV, "Outlet vapor molar enthalpy", 0, ())                                                        \
    M(QV_FRACTION, VF, "Outlet molar vapor fraction", 0, ())                                                        \
    M(QV_FRACTION, LF, "Outlet molar liquid fraction", 0, ())                                                       \
    M(QV_FRACTION, LF1, "Outlet molar liquid 1 fraction", 0, ())                                                    \
    M(QV_FRACTION, LF2, "Outlet molar liquid 2 fraction", 0, ())                                                    \
    M(QV_FRACTION, VL1F, nullptr, 0, ())                                                                            \
    M(QV_MOLWEIGHT, MW, "Outlet average molar weight", 0, ())                                                       \
    M(QV_MOLWEIGHT, MWL, "Outlet liquid molar weight", 0, ())                                                       \
    M(QV_MOLWEIGHT, MWL1, "Outlet liquid 1 molar weight", 0, ())                                                    \
    M(QV_MOLWEIGHT, MWL2, "Outlet liquid 2 molar weight", 0, ())                                                    \
    M(QV_MOLWEIGHT, MWV, "Outlet vapor molar weight", 0, ())                                                        \
    M(QV_PRESSURE, P, "Outlet pressure", 0, ())                                                                     \
    M(QV_DENS_MOL, RHO, "Outlet molar density", 0, ())                                                              \
    M(QV_DENS_MOL_LIQ, RHOL, "Outlet liquid molar density", 0, ())                                                  \
    M(QV_DENS_MOL_LIQ, RHOL1, "Outlet liquid 1 molar density", 0, ())                                               \
    M(QV_DENS_MOL_LIQ, RHOL2, "Outlet liquid 2 molar density", 0, ())                                               \
    M(QV_DENS_MOL_VAP, RHOV, "Outlet vapor molar density", 0, ())                                                   \
    M(QV_TEMPERATURE, T, "Outlet temperature", 0, ())                                                               \
    M(KV_FRACTIONS, X, "Outlet liquid mole fraction", 0, (ComponentSet()))                                     \
    M(KV_FRACTIONS, X1, "Outlet liquid 1 mole fraction", 0, (ComponentSet()))                                  \
    M(KV_FRACTIONS, X2, "Outlet liquid 2 mole fraction", 0, (ComponentSet()))                                  \
    M(KV_FRACTIONS, Y, "Outlet vapor mole fraction", 0, (ComponentSet()))                                      \
    M(KV_FRACTIONS, Z, "Outlet mixture mole fraction", 0, (ComponentSet()))                                    \
    M(QV_FLOW_MOL_REV, IN_F_F, nullptr, 0, ())                                                                      \
    M(QV_PRESSURE, IN_F_P, nullptr, 0, ())                                                                          \
    M(QV_TEMPERATURE, IN_F_T, nullptr, 0, ())                                                                       \
    M(KV_FRACTIONS, IN_F_Z, nullptr, 0, (ComponentSet()))                                                      \
    M(QV_ENTH_MOL, IN_F_H, nullptr, 0, ())                                                                          \
    M(QV_FRACTION, IN_F_AV, nullptr, 0, ())                                                                         \
    M(QV_TEMPERATURE, IN_F_TREV, nullptr, 0, ())                                                                    \
    M(QV_ENTH_MOL, IN_F_HREV, nullptr, 0, ())                                                                       \
    M(KV_FRACTIONS, IN_F_ZREV, nullptr, 0, (ComponentSet()))                                                   \
    M(QV_FRACTION, IN_F_AVREV, nullptr, 0, ())                                                                      \
    M(QV_VOL_MOL, IN_F_V, nullptr, 0, ())                                                                           \
    M(QV_FLOW_MOL_REV, OUT_P_F, nullptr, 0, ())                                                                     \
    M(QV_PRESSURE, OUT_P_P, nullptr, 0, ())                                                                         \
    M(QV_TEMPERATURE, OUT_P_T, nullptr, 0, ())                                                                      \
    M(KV_FRACTIONS, OUT_P_Z, nullptr, 0, (ComponentSet()))                                                     \
    M(QV_ENTH_MOL, OUT_P_H, nullptr, 0, ())                                                                         \
    M(QV_VOL_MOL, OUT_P_V, nullptr, 0, ())                                                                          \
    M(QV_FRACTION, OUT_P_AV, nullptr, 0, ())                                                                        \
    M(QV_TEMPERATURE, OUT_P_TREV, nullptr, 0, ())                                                                   \
    M(QV_ENTH_MOL, OUT_P_HREV, nullptr, 0, ())                                                                      \
    M(KV_FRACTIONS, OUT_P_ZREV, nullptr, 0, (ComponentSet()))                                                  \
    M(QV_FRACTION, OUT_P_AVREV, nullptr, 0, ())                                                                     \
    M(QV_FLOW_MOL, OUT_WD_F, nullptr, 0, ())                                                                        \
    M(QV_PRESSURE, OUT_WD_P, nullptr, 0, ())                                                                        \
    M(QV_TEMPERATURE, OUT_WD_T, nullptr, 0, ())                                                                     \
    M(KV_FRACTIONS, OUT_WD_Z, nullptr, 0, (ComponentSet()))                                                    \
    M(QV_ENTH_MOL, OUT_WD_H, nullptr, 0, ())                                                                        \
    M(QV_FRACTION, OUT_WD_AV, nullptr, 0, ())                                                                       \
    M(QV_VOL_MOL, OUT_WD_V, nullptr, 0, ())                                                                         \
    M(QV_TEMPERATURE, OTHERSIDEOUTT, nullptr, 0, ())                                                                \
    M(QV_YESNO, SOLIDSPRESENT, "NC or CI solids present?", 0, ())                                                   \
    M(QV_INTEGERSET, NCSOLID, nullptr, 0, ())                                                                       \
    M(QV_INTEGERSET, CISOLID, nullptr, 0, ())                                                                       \
    M((QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>), IN_F_FM_NC, nullptr, 0, (NCSOLID))                                  \
    M((QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>), IN_F_HM_NC, nullptr, 0, (NCSOLID))                                  \
    M((QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>), IN_F_F_CI, nullptr, 0, (CISOLID))                                     \
    M((QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>), IN_F_H_CI, nullptr, 0, (CISOLID))                                     \
    M((QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>), OUT_F_FM_NC, nullptr, 0, (NCSOLID))                                 \
    M((QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>), OUT_F_HM_NC, nullptr, 0, (NCSOLID))                                 \
    M((QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>), OUT_F_F_CI, nullptr, 0, (CISOLID))                                    \
    M((QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>), OUT_F_H_CI, nullptr, 0, (CISOLID))                                    \
    M(QV_STRINGPARAMETER, CHEMID, nullptr, 0, ())                                                                   \
    M(QV_FLOW_MOL_REV, F_T, "True total mole flow", 0, ())                                                          \
    M((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), GEN, "Electrolyte chemistry component generation rate", 0,                \
      (ComponentSet()))                                                                                             \
    M(QV_STRINGSET, GLOBALCHEM, nullptr, 0, ())                                                                     \
    M(QV_ENTH_MOL, H_T, "True stream molar enthalpy", 0, ())                                                        \
    M(QV_STRINGSET, SIMAPP, "Simulation approach", 0, ())                                                           \
    M(QV_STRINGPARAMETER, SSIMAPP, nullptr, 0, ())                                                                  \
    M(QV_YESNO, TRUECOMPS, "Flash uses True Components", 0, ())                                                     \
    M((QV_ARRAY_S<QV_MOLEFRACTION_WIDE, QV_MOLEFRACTION_WIDE>), Z_T, "True components molefraction", 0,             \
      (ComponentSet()))                                                                                             \
    M(QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>, CHEMISTRYNAME,                                                       \
      "Name of the Global Structure of Electrolyte Chemistry Information", 0, ())

// The eighteen property sub-models (the nine phase-selected ones for the
// inlet stream, then for the outlet stream), each an array over an internal
// index set of its own that holds 1 or nothing.
#define KORVELSIDE_SUBMODELS(S, M) KV_PHASE_SUBMODELS(S, M, _IN) KV_PHASE_SUBMODELS(S, M, )

// Appended after the sub-models in both full lists. SFLOWC is the one array here, indexed by the
// SEGMENTS string set declared just before it. ZMOMC and SMOMC are scalars of their own types, and
// POLYMERPROP is the list's one logical parameter.
#define KORVELSIDE_POLYMER(M)                                                                                       \
    M(QV_LOGICALPARAMETER, POLYMERPROP, nullptr, 0, ())                                                             \
    M(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                                                                       \
    M(QV_ZMOM_MASS, ZMOMC, nullptr, 0, ())                                                                          \
    M((QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>), SFLOWC, nullptr, 0, (SEGMENTS))                                       \
    M(QV_SMOM_MASS, SMOMC, nullptr, 0, ())

// The members as built: the lead list, the eighteen sub-models expanded through KV_INTERNAL_BUILT,
// then the polymer list. It differs from KORVELSIDE_DECLARED only in that sub-model macro. A
// member added to the lead or polymer list therefore reaches both full lists, while a member
// written into just one of them by hand would make the two disagree.
#define KORVELSIDE_MEMBERS(M) \
    KORVELSIDE_LEAD(M) KORVELSIDE_SUBMODELS(KV_INTERNAL_BUILT, M) KORVELSIDE_POLYMER(M)
// The declared counterpart, with the sub-models passed through KV_INTERNAL_DECLARED; otherwise it
// expands the same macros in the same order, so its entries line up one for one with
// KORVELSIDE_MEMBERS.
#define KORVELSIDE_DECLARED(M) \
    KORVELSIDE_LEAD(M) KORVELSIDE_SUBMODELS(KV_INTERNAL_DECLARED, M) KORVELSIDE_POLYMER(M)
// clang-format on

class QV_KORVELSIDE : public kv::Model<QV_KORVELSIDE, QV_GENERICMODEL> {
    // Takes both full lists. KV_GLOBALS on the next line names the same nine links that
    // KORVELSIDE_LEAD already expands through KV_GLOBAL_MEMBERS. A global added to
    // KORVELSIDE_GLOBALS therefore shows up in both places with no second edit.
    KV_MEMBERS_DECLARED(KORVELSIDE_MEMBERS, KORVELSIDE_DECLARED)
    KV_GLOBALS(KORVELSIDE_GLOBALS)
    static constexpr const char* kDescription = "Model KORVELSIDE\tV12";
    // AsBase after the constructor only returns this, typed as QV_KORVELSIDE rather than as the
    // kv::Model base.
    KV_CONSTRUCTOR(QV_KORVELSIDE)
    QV_KORVELSIDE* AsBase() { return this; }

    // The array members depend on sets. NCSOLID and CISOLID size the four inlet and four outlet
    // solid arrays, SEGMENTS sizes SFLOWC, ComponentSet() sizes the fraction vectors, and each
    // sub-model has an internal set holding 1 or nothing.
    void AssignIndexSets(kv::Assignments& a);
    // Takes the same kv::Assignments type as AssignIndexSets and as the two private helpers below.
    // Of these four, only this method and AssignIndexSets are reachable from outside the class.
    void AssignBody(kv::Assignments& a);
    // The side's equations, in groups 31 to 219 above its group base: the
    // links to its inlet and outlet property sub-models, the stream
    // connections, the balances, the pressure drop, the mixture properties
    // and outlet volumes, and the polymer attributes.
    void Equations(kv::Eqs& q);

    // The inlet sub-models take their inputs from the side when its
    // pressure drop is calculated and (Full) the flowsheet allows reverse
    // flow to a pressure-driven side, or the feed is flashed, or the block
    // version reads below 20. The polymer links test less: without the
    // version (NoVersion), or the pressure-drop option alone (PresOptOnly).
    // Each reads the options through the operation's reader.
    enum InletTest { Full, NoVersion, PresOptOnly };
    // A call that omits test gets Full. For example, with the pressure drop calculated, reverse
    // flow not allowed and the feed not flashed, Full decides by the version: a block version of
    // 12 links the inlet sub-models and 20 does not. NoVersion drops that check, so the same case
    // returns false under NoVersion.
    bool InletLinked(const kv::Read& r, InletTest test = Full);
    // The sub-model of slot k (0 to 8, the order of the index sets) is the
    // one the valid-phases and true-components options select.
    bool Selected(const kv::Read& r, int k);
    // The flowsheet allows reverse flow and the side is pressure driven.
    bool ReverseFlow(const kv::Read& r);

private:
    // One of two private assignment helpers, each taking kv::Assignments like AssignBody; outside
    // code reaches assignments only through AssignIndexSets and AssignBody.
    void AssignInletInputs(kv::Assignments& a);
    // Its polymer members are the five of KORVELSIDE_POLYMER. The sub-models they attach to come
    // from EachPolymerModel, declared next, which visits at most six outlet sub-models plus the
    // inlet twins that pass their row's test.
    void AssignPolymer(kv::Assignments& a);
    // f(row, element, inlet) for each sub-model that carries the polymer
    // attributes: the outlet sub-model of the valid-phases row (0 to 5) and,
    // under that row's inlet test, its inlet twin.
    template <class Fn>
    void EachPolymerModel(const kv::Read& r, Fn f);

    // The six private equation groups follow the order in which the Equations comment lists them,
    // from sub-model links to polymer links. Each takes the same kv::Eqs that Equations receives.
    void SubModelLinks(kv::Eqs& q);
    // The stream connections, the second group in the order Equations gives.
    void Connections(kv::Eqs& q);
    // The balances, the third group in the order Equations gives.
    void Balances(kv::Eqs& q);
    // The pressure drop, the fourth group in the order Equations gives.
    void PressureDrop(kv::Eqs& q);
    // Listed in Equations as the mixture properties and outlet volumes together, the fifth group.
    void MixtureAndVolumes(kv::Eqs& q);
    // The last group in the order Equations gives. The polymer links test the inlet conditions
    // less strictly than the sub-model links, through the NoVersion and PresOptOnly values of
    // InletTest.
    void PolymerLinks(kv::Eqs& q);
    // The text of the chemistry that CHEMISTRYNAME names.
    std::string ChemistryText();
};
