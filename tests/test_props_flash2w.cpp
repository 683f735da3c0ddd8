// The vapour-liquid-free-water flash sub-model PROPS_FLASH2W: its members,
// its numbered assignments, the statements that every combination of its
// options selects (names, groups, call identifiers and classes, checked
// against the model's statement table transcribed below), the prefix streams
// of its explicit equations, their residuals at a point computed here, and
// its procedure calls evaluated through the stand-in routines.
#include "call_check.h"
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace kvtest;


namespace {

using Names = std::vector<std::string>;

// Checks the PROPS_FLASH2W model against tables held here: kMembers for its members, kClasses for
// the procedure classes it calls, kStatements for its conditional statement list and kStreams for
// the prefix forms of its explicit residuals. Expect filters kStatements through Holds for one set
// of Options and one component list, giving the equation names, groups, call identifiers and call
// classes the model should emit. The Flash2W fixture's Make resets the shared flowsheet, builds
// the model with those options and runs its lifecycle. ExpectStatements and ExpectStreams then
// compare what the model recorded against the tables. The tests sweep option combinations and
// evaluate residuals and procedure calls at chosen points.
const std::vector<Member> kMembers = {
    {"GLOBALFLASHBASIS", "QV_Global<QV_FLASHMODE>", "Global flash calculation method"},
    {"GLOBALFLASHSMOOTHTOL", "QV_Global<QV_FLASHSMOOTHTOL>", "Global tolerance for SmoothEquation flash"},
    {"GLOBALPROPDAMPING", "QV_Global<QV_ONOFF>", "Flag for damping local property coefficients"},
    {"GLOBALPROPMODE", "QV_Global<QV_PROPERTYMODE>", "Global property mode"},
    {"MWW", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"P_MAX", "QV_Global<QV_REALPARAMETER>", "Pressure upper limit (bar)"},
    {"P_MIN", "QV_Global<QV_REALPARAMETER>", "Pressure lower limit (bar)"},
    {"T_MAX", "QV_Global<QV_REALPARAMETER>", "Temperature upper limit (C)"},
    {"T_MIN", "QV_Global<QV_REALPARAMETER>", "Temperature lower limit (C)"},
    {"WATERID", "QV_Global<QV_STRINGPARAMETER>", "Water component ID"},
    {"PROPMODE", "QV_PROPERTYMODE", "Property calculation method"},
    {"EFFTYPE", "QV_EFFICTYPE", "Efficiency type"},
    {"FLASHBASIS", "QV_FLASHMODE", "Basis for solving flash"},
    {"RIGOR", "QV_STRINGPARAMETER", nullptr},
    {"PROPDAMPING", "QV_ONOFF", "Local property damping flag"},
    {"FLASHSMOOTHTOL", "QV_FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash"},
    {"T", "QV_TEMPERATURE", nullptr},
    {"P", "QV_PRESSURE", nullptr},
    {"X1", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"X2", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"Y", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"LF1", "QV_LIQFRACTION", nullptr},
    {"LF2", "QV_LIQFRACTION", nullptr},
    {"VF", "QV_VAPFRACTION", nullptr},
    {"VFR", "QV_VAPFRACTION_WIDE", nullptr},
    {"H", "QV_ENTH_MOL", nullptr},
    {"HL1", "QV_ENTH_MOL_LIQ", nullptr},
    {"HL2", "QV_ENTH_MOL_LIQ", nullptr},
    {"HV", "QV_ENTH_MOL_VAP", nullptr},
    {"RHOL1", "QV_DENS_MOL_LIQ", nullptr},
    {"RHOL2", "QV_DENS_MOL_LIQ", nullptr},
    {"RHOV", "QV_DENS_MOL_VAP", nullptr},
    {"MWL1", "QV_MOLWEIGHT", nullptr},
    {"MWL2", "QV_MOLWEIGHT", nullptr},
    {"MWV", "QV_MOLWEIGHT", nullptr},
    {"EFF1", "QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>", "Liquid 1 component efficiency"},
    {"EFF2", "QV_POS_SMALL", "Liquid 2 component efficiency"},
    {"YIN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"RESID", "QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>", nullptr},
    {"K1", "QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>", nullptr},
    {"K1W", "QV_K_VALUE", nullptr},
    {"K2W", "QV_K_VALUE", nullptr},
    {"RHOML1", "QV_DENS_MASS_LIQ", nullptr},
    {"RHOML2", "QV_DENS_MASS_LIQ", nullptr},
    {"VFACTOR", "QV_PHASEFACTOR", nullptr},
    {"L1FACTOR", "QV_PHASEFACTOR", nullptr},
    {"L2FACTOR", "QV_PHASEFACTOR", nullptr},
    {"ZFACTOR", "QV_NOTYPE", nullptr},
    {"DSID", "QV_NOTYPE", nullptr},
    {"POLYMERPROP", "QV_YESNO", nullptr},
    {"SEGMENTS", "QV_STRINGSET", nullptr},
    {"ZMOMC", "QV_ZMOM_MASS", nullptr},
    {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr},
    {"SMOMC", "QV_SMOM_MASS", nullptr},
};

// The procedure classes the model calls: routine, constructor mode, whether
// the constructor takes the component list, and the outputs ('s' scalar,
// 'c' a vector over the components) that name the call's equations.
struct Class {
    // Compared with the RoutineName of the procedure the model registers for the call.
    const char* routine;
    // Compared with the procedure's Mode(). The flash classes use 100, the phase-factor class 20
    // and the PFLASH2W_PAR class 10; every other class uses 0.
    int mode;
    // When true, KeptList must report "ComponentList"; when false, it must report "none".
    bool list;
    // One character per output slot, numbered from 1. An 's' names one equation "<statement>[k]";
    // a 'c' names one per component, "<statement>[k_l]". With three components, PKVALUES_WAT
    // ("ss") gives [1] and [2], and PFLASH3 ("cccsssss") gives 3*3 + 5 = 14 names.
    const char* outputs;
};
// Keyed by the spelling Stmt::cls uses. Expect looks classes up with at(), so a statement naming a
// class missing here throws std::out_of_range.
const std::map<std::string, Class> kClasses = {
    {"PPHASEFAC", {"ZU55ZI_spphasef", 20, false, "s"}},
    {"PDENS_MOL_VAP", {"ZU55ZI_gpidvmx", 0, true, "s"}},
    {"PMOLWEIGHT", {"ZU55ZI_gpi0wx", 0, true, "s"}},
    {"PENTH_MOL_VAP", {"ZU55ZI_gpidvhx", 0, true, "s"}},
    {"PDENS_MOL_WAT", {"ZU55ZI_gpidlmw", 0, true, "s"}},
    {"PENTH_MOL_WAT", {"ZU55ZI_gpidlhw", 0, true, "s"}},
    {"PDENS_MOL_LIQ", {"ZU55ZI_gpidlmx", 0, true, "s"}},
    {"PENTH_MOL_LIQ", {"ZU55ZI_gpidlhx", 0, true, "s"}},
    {"PKVALUES", {"ZU55ZI_gpid0kx", 0, true, "c"}},
    {"PKVALUES_WAT", {"ZU55ZI_gpikvw", 0, true, "ss"}},
    {"PYKX_WAT", {"ZU55ZI_spykxw", 0, true, "c"}},
    {"PYKX_MURPHREE_WAT", {"ZU55ZI_spykx_murphreew", 0, true, "c"}},
    {"PDENS_MOL_LIQP", {"ZU55ZI_gpipden", 0, true, "s"}},
    {"PENTH_MOL_LIQP", {"ZU55ZI_gpipenth", 0, true, "s"}},
    {"PKVALUESP_MOL", {"ZU55ZI_gpipkvl", 0, true, "c"}},
    {"PKVALUESP_WAT", {"ZU55ZI_gpipkvw", 0, true, "ss"}},
    {"PYKXL", {"ZU55ZI_spykxl", 0, true, "s"}},
    {"PYKX_MURPHREEL", {"ZU55ZI_spykx_murphreel", 0, true, "s"}},
    {"PFLASH2W_PAR", {"ZU55ZI_gpl2pw", 10, true, "s"}},
    {"PENTH_MOL_VAPL", {"ZU55ZI_vrelvex", 0, false, "s"}},
    {"PDENS_MOL_VAPL", {"ZU55ZI_vrelvmx", 0, false, "s"}},
    {"PENTH_MOL_LIQL", {"ZU55ZI_vrellex", 0, false, "s"}},
    {"PDENS_MASS_LIQL", {"ZU55ZI_vrelldx", 0, false, "s"}},
    {"PMOLWEIGHTL", {"ZU55ZI_vrel0wx", 0, false, "s"}},
    {"PENTH_MOL_WATL", {"ZU55ZI_vrelwex", 0, false, "s"}},
    {"PDENS_MASS_WATL", {"ZU55ZI_vrelwdx", 0, false, "s"}},
    {"PKVALUESL", {"ZU55ZI_vrel0kx", 0, false, "c"}},
    {"PKVALUES_WATL", {"ZU55ZI_vrel0kw", 0, false, "s"}},
    {"PFLASH3PH", {"ZU55ZI_gpi3ph", 100, true, "sscccssss"}},
    {"PFLASH3PHP", {"ZU55ZI_gpip3ph", 100, true, "sscccssss"}},
    {"PFLASH3PV", {"ZU55ZI_gpi3pv", 100, true, "scccssss"}},
    {"PFLASH3PVP", {"ZU55ZI_gpip3pv", 100, true, "scccssss"}},
    {"PFLASH3TV", {"ZU55ZI_gpi3tv", 100, true, "scccssss"}},
    {"PFLASH3TVP", {"ZU55ZI_gpip3tv", 100, true, "scccssss"}},
    {"PFLASH3", {"ZU55ZI_gpi3fh", 100, true, "cccsssss"}},
    {"PFLASH3P_MOL", {"ZU55ZI_gpipfl3", 100, true, "cccsssss"}},
};

// The model's statement list. Kind: 'e' one explicit equation, 'c' one per
// component, 'o' one per component other than water, 'w' one for the water
// component, 'p' a procedure call, 'l' a procedure call per component.
// Conditions (all must hold): A the basis is "Equation" or "SmoothEquation",
// E it is "Equation", R the property mode is "Rigorous", NP POLYMERPROP is
// "No", V EFFTYPE is "Vaporization", PH/PV/TV/PR the basis is
// "ProcedurePH"/"ProcedurePV"/"ProcedureTV"/"Procedure"; ! negates.
struct Stmt {
    // Position in the model's statement list, increasing with the table order.
    int n;
    // Equation name, or the prefix of a call's output names. A name may recur (Equilibrium5 in the
    // rows numbered 8, 12 and 58) only under conditions that exclude each other. At most one of
    // those rows emits for any option set.
    const char* name;
    // An 'l' row differs from a 'p' row by making a separate call for every component, each with
    // the row's output names.
    char kind;
    // Expected equation group: 24, 25 and 26 for the first three rows, and 27 for every later one.
    int k;
    // Space-separated tokens read by Holds. An empty string holds for every option set.
    const char* cond;
    const char* cls;  // procedure class behind QVProc_, or null
    // Expected from Statement() of each procedure equation of the call. Explicit rows keep 0,
    // which ExpectStatements also records for non-procedure equations.
    int id;           // statement identifier of a call
};
// clang-format off
const Stmt kStatements[] = {
    {1, "Phase_fractions", 'e', 24, "", nullptr, 0},
    {2, "Required_VF", 'e', 25, "", nullptr, 0},
    {3, "QV_Eqn3", 'e', 26, "", nullptr, 0},
    {4, "Enth_constraint", 'e', 27, "A", nullptr, 0},
    {5, "Mole_fractions", 'c', 27, "A", nullptr, 0},
    {6, "Equilibrium3", 'e', 27, "A", nullptr, 0},
    {7, "Equilibrium4", 'e', 27, "A", nullptr, 0},
    {8, "Equilibrium5", 'p', 27, "A E", "PPHASEFAC", 357764192},
    {9, "Equilibrium6", 'p', 27, "A E", "PPHASEFAC", 357769120},
    {10, "Equilibrium7", 'p', 27, "A E", "PPHASEFAC", 357763968},
    {11, "Equilibrium8", 'e', 27, "A E", nullptr, 0},
    {12, "Equilibrium5", 'e', 27, "A !E", nullptr, 0},
    {13, "Equilibrium6", 'e', 27, "A !E", nullptr, 0},
    {14, "Equilibrium7", 'e', 27, "A !E", nullptr, 0},
    {15, "FW_Constraint", 'o', 27, "A", nullptr, 0},
    {16, "Rig_dens_mol_vap", 'p', 27, "A R", "PDENS_MOL_VAP", 357765648},
    {17, "Rig_mole_dens_liq1", 'e', 27, "A R", nullptr, 0},
    {18, "Rig_mole_dens_liq2", 'e', 27, "A R", nullptr, 0},
    {19, "Rig_MW_liq1", 'p', 27, "A R", "PMOLWEIGHT", 357763408},
    {20, "Rig_MW_vap", 'p', 27, "A R", "PMOLWEIGHT", 357768560},
    {21, "Rig_enth_mol_vap", 'p', 27, "A R", "PENTH_MOL_VAP", 357767776},
    {22, "Rig_dens_mol_liq2", 'p', 27, "A R", "PDENS_MOL_WAT", 357768784},
    {23, "Rig_enth_mol_liq2", 'p', 27, "A R", "PENTH_MOL_WAT", 357764864},
    {24, "Rig_dens_mol_liq1", 'p', 27, "A R NP", "PDENS_MOL_LIQ", 357766992},
    {25, "Rig_enth_mol_liq1", 'p', 27, "A R NP", "PENTH_MOL_LIQ", 357763744},
    {26, "Rig_kvalues1", 'p', 27, "A R NP", "PKVALUES", 357767888},
    {27, "Rig_kvalues2", 'p', 27, "A R NP", "PKVALUES_WAT", 357764304},
    {28, "Rig_Equilibrium1a", 'p', 27, "A R NP V", "PYKX_WAT", 357767328},
    {29, "Rig_Equilibrium2a", 'w', 27, "A R NP V", nullptr, 0},
    {30, "Rig_Equilibrium1b", 'p', 27, "A R NP !V", "PYKX_MURPHREE_WAT", 357767104},
    {31, "Rig_Equilibrium2b", 'w', 27, "A R NP !V", nullptr, 0},
    {32, "QV_Eqn32", 'p', 27, "A R !NP", "PDENS_MOL_LIQP", 357768000},
    {33, "QV_Eqn33", 'p', 27, "A R !NP", "PENTH_MOL_LIQP", 357764416},
    {34, "QV_Eqn34", 'p', 27, "A R !NP", "PKVALUESP_MOL", 357767216},
    {35, "QV_Eqn35", 'p', 27, "A R !NP", "PKVALUESP_WAT", 357768672},
    {36, "QV_Eqn36", 'c', 27, "A R !NP V", nullptr, 0},
    {37, "QV_Eqn37", 'w', 27, "A R !NP V", nullptr, 0},
    {38, "QV_Eqn38", 'c', 27, "A R !NP !V", nullptr, 0},
    {39, "QV_Eqn39", 'w', 27, "A R !NP !V", nullptr, 0},
    {40, "Loc_Equilibrium1a", 'l', 27, "A !R V", "PYKXL", 357764528},
    {41, "Loc_Equilibrium2a", 'w', 27, "A !R V", nullptr, 0},
    {42, "Loc_Equilibrium1b", 'l', 27, "A !R !V", "PYKX_MURPHREEL", 357763184},
    {43, "Loc_Equilibrium2b", 'w', 27, "A !R !V", nullptr, 0},
    {44, "Loc_flash2w_par", 'p', 27, "A !R", "PFLASH2W_PAR", 357768224},
    {45, "Loc_enth_mol_vap", 'p', 27, "A !R", "PENTH_MOL_VAPL", 357768896},
    {46, "Loc_dens_mol_vap", 'p', 27, "A !R", "PDENS_MOL_VAPL", 357769232},
    {47, "Loc_enth_mol_liq1", 'p', 27, "A !R", "PENTH_MOL_LIQL", 357764640},
    {48, "Loc_dens_mass_liq1", 'p', 27, "A !R", "PDENS_MASS_LIQL", 357769456},
    {49, "Loc_molewt_liq1", 'p', 27, "A !R", "PMOLWEIGHTL", 357769568},
    {50, "Loc_mole_dens_liq1", 'e', 27, "A !R", nullptr, 0},
    {51, "Loc_enth_mol_liq2", 'p', 27, "A !R", "PENTH_MOL_WATL", 357769680},
    {52, "Loc_dens_mass_liq2", 'p', 27, "A !R", "PDENS_MASS_WATL", 357765536},
    {53, "Loc_mole_dens_liq2", 'e', 27, "A !R", nullptr, 0},
    {54, "Loc_molewt_vap", 'p', 27, "A !R", "PMOLWEIGHTL", 357769792},
    {55, "Loc_kvalues1", 'p', 27, "A !R", "PKVALUESL", 357769904},
    {56, "Loc_K1W", 'w', 27, "A !R", nullptr, 0},
    {57, "Loc_kvalues2", 'p', 27, "A !R", "PKVALUES_WATL", 357764752},
    {58, "Equilibrium5", 'p', 27, "!A", "PPHASEFAC", 357765760},
    {59, "Equilibrium6", 'p', 27, "!A", "PPHASEFAC", 357763856},
    {60, "Equilibrium7", 'p', 27, "!A", "PPHASEFAC", 357770016},
    {61, "Equilibrium8", 'e', 27, "!A", nullptr, 0},
    {62, "Proc_flashPH", 'p', 27, "!A PH NP", "PFLASH3PH", 357763296},
    {63, "Proc_flashPHPol", 'p', 27, "!A PH !NP", "PFLASH3PHP", 357764976},
    {64, "Enth_constraint", 'e', 27, "!A PV", nullptr, 0},
    {65, "Proc_flashPV", 'p', 27, "!A PV NP", "PFLASH3PV", 357765088},
    {66, "Proc_flashPVPol", 'p', 27, "!A PV !NP", "PFLASH3PVP", 357766432},
    {67, "Enth_constraint", 'e', 27, "!A TV", nullptr, 0},
    {68, "Proc_flashTV", 'p', 27, "!A TV NP", "PFLASH3TV", 357766096},
    {69, "Proc_flashTVPol", 'p', 27, "!A TV !NP", "PFLASH3TVP", 357766208},
    {70, "Enth_constraint", 'e', 27, "!A PR", nullptr, 0},
    {71, "Proc_flash", 'p', 27, "!A PR NP", "PFLASH3", 357766656},
    {72, "Proc_flashPol", 'p', 27, "!A PR !NP", "PFLASH3P_MOL", 357772144},
    {73, "Proc_dens_mol_vap", 'p', 27, "!A", "PDENS_MOL_VAP", 357776736},
    {74, "Proc_dens_mol_liq2", 'p', 27, "!A", "PDENS_MOL_WAT", 357774944},
    {75, "Proc_mole_dens_liq1", 'e', 27, "!A", nullptr, 0},
    {76, "Proc_mole_dens_liq2", 'e', 27, "!A", nullptr, 0},
    {77, "Proc_MW_liq1", 'p', 27, "!A", "PMOLWEIGHT", 357776848},
    {78, "Proc_MW_vap", 'p', 27, "!A", "PMOLWEIGHT", 357771024},
    {79, "Proc_dens_mol_liq1", 'p', 27, "!A NP", "PDENS_MOL_LIQ", 357770912},
    {80, "Proc_kvalues1", 'p', 27, "!A NP", "PKVALUES", 357771920},
    {81, "Proc_kvalues2", 'p', 27, "!A NP", "PKVALUES_WAT", 357773376},
    {82, "QV_Eqn82", 'p', 27, "!A !NP", "PDENS_MOL_LIQP", 357770352},
    {83, "QV_Eqn83", 'p', 27, "!A !NP", "PKVALUESP_MOL", 357771808},
    {84, "QV_Eqn84", 'p', 27, "!A !NP", "PKVALUESP_WAT", 357775952},
};
// clang-format on

// The prefix streams of the explicit residuals as StreamText spells them.
// Y(c) stands for each component c of the equation's set, Y(*) for every
// component in turn (the terms of a sum).
const std::map<std::string, std::string> kStreams = {
    {"Phase_fractions", "Minus r1 Plus Plus VF LF1 LF2"},
    {"Required_VF", "Minus VFR Plus Minus VF VFACTOR Times i1000 Times L1FACTOR L2FACTOR"},
    {"QV_Eqn3", "Minus MWW MWL2"},
    {"Enth_constraint", "Minus H Plus Plus Times VF HV Times LF1 HL1 Times LF2 HL2"},
    {"Mole_fractions", "Minus Z(c) Plus Plus Times VF Y(c) Times LF1 X1(c) Times LF2 X2(c)"},
    {"Equilibrium3", "Minus Plus VFACTOR Sigma Y(*) EndList Plus L1FACTOR Sigma X1(*) EndList"},
    {"Equilibrium4", "Minus Plus VFACTOR Sigma Y(*) EndList Plus L2FACTOR Sigma X2(*) EndList"},
    {"Equilibrium5",
     "Minus L1FACTOR Times r0.5 Plus Minus L1FACTOR LF1 Sqrt Plus Sqr Minus L1FACTOR LF1 FLASHSMOOTHTOL"},
    {"Equilibrium6",
     "Minus L2FACTOR Times r0.5 Plus Minus L2FACTOR LF2 Sqrt Plus Sqr Minus L2FACTOR LF2 FLASHSMOOTHTOL"},
    {"Equilibrium7", "Minus VFACTOR Times r0.5 Plus Minus VFACTOR VF Sqrt Plus Sqr Minus VFACTOR VF FLASHSMOOTHTOL"},
    {"Equilibrium8", "Plus r-1 ZFACTOR"},
    {"FW_Constraint", "UnaryPlus X2(c)"},
    {"Rig_mole_dens_liq1", "Minus Divide Times r0.05 RHOML1 MWL1 Times r0.05 RHOL1"},
    {"Rig_mole_dens_liq2", "Minus Divide Times r0.05 RHOML2 MWW Times r0.05 RHOL2"},
    {"Rig_Equilibrium2a", "Minus Times Times EFF2 K2W X2(c) Y(c)"},
    {"Rig_Equilibrium2b", "Minus Y(c) Plus YIN(c) Times EFF2 Minus Times K2W X2(c) YIN(c)"},
    {"QV_Eqn36", "Minus Y(c) Times Times EFF1(c) K1(c) X1(c)"},
    {"QV_Eqn37", "Minus Y(c) Times Times EFF2 K2W X2(c)"},
    {"QV_Eqn38", "Minus Y(c) Plus YIN(c) Times EFF1(c) Minus Times K1(c) X1(c) YIN(c)"},
    {"QV_Eqn39", "Minus Y(c) Plus YIN(c) Times EFF2 Minus Times K2W X2(c) YIN(c)"},
    {"Loc_Equilibrium2a", "Minus Times Times EFF2 K2W X2(c) Y(c)"},
    {"Loc_Equilibrium2b", "Minus Y(c) Plus YIN(c) Times EFF2 Minus Times K2W X2(c) YIN(c)"},
    {"Loc_mole_dens_liq1", "Minus Divide Times r0.05 RHOML1 MWL1 Times r0.05 RHOL1"},
    {"Loc_mole_dens_liq2", "Minus Divide Times r0.05 RHOML2 MWW Times r0.05 RHOL2"},
    {"Loc_K1W", "Minus K1W K1(c)"},
    {"Proc_mole_dens_liq1", "Minus Divide Times r0.05 RHOML1 MWL1 Times r0.05 RHOL1"},
    {"Proc_mole_dens_liq2", "Minus Divide Times r0.05 RHOML2 MWW Times r0.05 RHOL2"},
};

// Case-insensitive comparison through SUValue::CompareCI. Every option and water test goes through
// it, so "EQUATION" and "procedurepv" select the same rows as their usual spelling.
bool Same(const std::string& a, const std::string& b) { return SUValue::CompareCI(a.c_str(), b.c_str()) == 0; }

// The defaults select the Equation, Rigorous, non-polymer, vaporisation branch.
struct Options {
    std::string basis = "Equation", propmode = "Rigorous", polymer = "No", efftype = "Vaporization";
    // Matched against component names through Same, so "Water" selects a component "WATER".
    std::string water = "Water";
    // The options take any text: their valid lists are emptied first.
    bool anyText = false;
};

// Tests each token of cond in turn and returns false at the first that fails. A plain token fails
// when its test is false; a '!' token fails when its test is true. For basis "SmoothEquation", "A
// !E" holds (A true, E false); for "Equation" the !E token fails. A basis outside all five names,
// such as "Bogus", leaves A, PH, PV, TV and PR false. Then only rows whose condition is "!A"
// alone, or "!A" with NP or !NP, hold.
bool Holds(const char* cond, const Options& o) {
    // The model forces the rigorous mode for polymers.
    const bool rigorous = Same(o.propmode, "Rigorous") || Same(o.polymer, "Yes");
    // Any token missing from this map makes at() throw std::out_of_range. A new condition letter
    // in kStatements needs an entry here.
    const std::map<std::string, bool> test = {
        {"A", Same(o.basis, "Equation") || Same(o.basis, "SmoothEquation")},
        {"E", Same(o.basis, "Equation")},
        {"R", rigorous},
        {"NP", Same(o.polymer, "No")},
        {"V", Same(o.efftype, "Vaporization")},
        {"PH", Same(o.basis, "ProcedurePH")},
        {"PV", Same(o.basis, "ProcedurePV")},
        {"TV", Same(o.basis, "ProcedureTV")},
        {"PR", Same(o.basis, "Procedure")}};
    // An empty condition yields no token, so the loop never runs and the row holds.
    std::istringstream in(cond);
    for (std::string t; in >> t;) {
        const bool negate = t[0] == '!';
        if (test.at(negate ? t.substr(1) : t) == negate) return false;
    }
    return true;
}

// What the statement table makes of the options: every equation (name,
// group offset, call identifier or 0) and every call's class.
struct Expected {
    // The three vectors run in parallel, with one entry per expected equation in emission order.
    std::vector<std::string> names;
    std::vector<int> groups, ids;
    std::vector<const Class*> calls;  // null: a call without output elements
};

// Walks kStatements in table order, which is the order the model emits in. Rows of kind 'c', 'o',
// 'w' and 'l' act once per component in list order; 'e' and 'p' rows act once per statement. With
// an empty list, only 'e' rows and the scalar outputs of 'p' calls appear.
Expected Expect(const Options& o, const Names& comps) {
    Expected x;
    // Explicit equations are added with identifier 0; call outputs carry the call's statement
    // identifier.
    auto add = [&](const std::string& name, int k, int id) {
        x.names.push_back(name);
        x.groups.push_back(k);
        x.ids.push_back(id);
    };
    // Adds the call's output names and exactly one entry to calls. The entry is null when no name
    // was added, which happens only when every output is 'c' and the list is empty (PKVALUES with
    // no components).
    auto call = [&](const Stmt& s) {
        const Class& c = kClasses.at(s.cls);
        const size_t before = x.names.size();
        int k = 0;
        // k counts slots, not names, so a 'c' slot with three components yields [k_1] to [k_3] and
        // the next slot is k+1.
        for (const char* out = c.outputs; *out; ++out) {
            ++k;
            if (*out == 's') add(std::string(s.name) + "[" + std::to_string(k) + "]", s.k, s.id);
            for (size_t l = 1; *out == 'c' && l <= comps.size(); ++l)
                add(std::string(s.name) + "[" + std::to_string(k) + "_" + std::to_string(l) + "]", s.k, s.id);
        }
        x.calls.push_back(x.names.size() > before ? &c : nullptr);
    };
    for (const Stmt& s : kStatements) {
        if (!Holds(s.cond, o)) continue;
        for (const std::string& c : comps) {
            // 'o' rows skip the water component and 'w' rows keep only it, both compared through
            // Same. A water name that is no component gives no 'w' equations, and an 'o' equation
            // for every component.
            if (s.kind == 'c' || (s.kind == 'o' && !Same(c, o.water)) || (s.kind == 'w' && Same(c, o.water)))
                add(s.name, s.k, 0);
            // Each component's call reuses the row's name for its outputs, so an 'l' row with
            // three components repeats names such as Loc_Equilibrium1a[1] three times.
            if (s.kind == 'l') call(s);
        }
        if (s.kind == 'e') add(s.name, s.k, 0);
        if (s.kind == 'p') call(s);
    }
    return x;
}

// Fixture holding model construction and the checks shared by the tests below.
class Flash2W : public KorvelTest {
protected:
    // A model with the options set as a user sets them (the basis and the
    // property mode on the flowsheet, the others on the model) and any
    // further user texts, after its lifecycle.
    ModelPtr Make(const Options& o, const Names& comps, const std::map<std::string, std::string>& more = {}) {
        // Reset clears the flowsheet singleton between models. SetComponents runs before Create so
        // the model's arrays are sized from this list.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(comps);
        ModelPtr m = Create("PROPS_FLASH2W");
        // A null model is returned as is; every caller ASSERTs on it.
        if (!m) return m;
        // SEGMENTS holds two entries, which is why SFLOWC has two elements.
        std::map<std::string, std::string> user = {{"GLOBALFLASHBASIS", o.basis},
                                                   {"GLOBALPROPMODE", o.propmode},
                                                   {"POLYMERPROP", o.polymer},
                                                   {"EFFTYPE", o.efftype},
                                                   {"WATERID", o.water},
                                                   {"SEGMENTS", "{SEG1,SEG2}"}};
        // The model's basis and mode copy the global ones, so both lists.
        for (const char* path :
             {"GLOBALFLASHBASIS", "FLASHBASIS", "GLOBALPROPMODE", "PROPMODE", "POLYMERPROP", "EFFTYPE"}) {
            // The emptying runs before the user-text loop below. Texts such as "Bogus" or "Maybe"
            // are therefore set while the valid lists are already empty.
            if (o.anyText) {
                EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), std::string(path) + ".VALID"), "{}"), QV_ASSIGN_OK);
            }
        }
        for (const auto& [path, text] : user)
            EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path << " = " << text;
        // Array elements exist once the structure is settled.
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        // These paths may name array elements such as "Z(WATER)", which exist only after the
        // assignments above. At returns null for a missing one; that case is reported and skipped
        // without stopping the build.
        for (const auto& [path, text] : more) {
            QV_VarParamProp* t = At(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path << " = " << text;
            }
        }
        // The model is returned even when the lifecycle did not settle, so the caller's later
        // checks still run and report.
        auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        return m;
    }


    // ASSERT_EQ in a void helper ends only this call. The test keeps running after the recorded
    // fatal failure.
    void Set(QV_ModelType* m, const std::string& path, double v) {
        ASSERT_EQ(kvhost::SetUserValue(FoundAt(m, path), QV_Value(v, 0u, 0u, 0)), QV_ASSIGN_OK) << path;
    }
    // Reads the variable's current value, whether set by Set or written by a procedure evaluation.
    double Get(QV_ModelType* m, const std::string& path) { return FoundAt<QV_REALVARIABLE>(m, path).v(); }

    // The emitted equations against the statement table, call by call.
    void ExpectStatements(QV_ModelType* m, const Options& o, const Names& comps) {
        const Expected want = Expect(o, comps);
        // Equations are read in emission order, the same order Expect builds.
        const auto& eqs = m->Record().equations;
        Names names;
        std::vector<int> groups, ids;
        for (size_t i = 0; i < eqs.size(); ++i) {
            names.push_back(eqs[i].name);
            groups.push_back(eqs[i].group);
            // EquationAt gives null for an explicit equation, which is recorded as identifier 0 to
            // match Expect.
            const QV_ProcedureEquationType* pe = m->ProcRecord().EquationAt(i);
            ids.push_back(pe ? pe->Statement() : 0);
            if (pe) {
                // Only the first output of the PFLASH2W_PAR call, Loc_flash2w_par[1], carries flag
                // 1; every other procedure equation has 0.
                EXPECT_EQ(pe->Flag(), eqs[i].name == "Loc_flash2w_par[1]" ? 1 : 0) << eqs[i].name;
                EXPECT_EQ(pe->Owner(), m) << eqs[i].name;
            }
        }
        EXPECT_EQ(names, want.names);
        EXPECT_EQ(groups, want.groups);
        EXPECT_EQ(ids, want.ids);
        const auto& calls = m->ProcRecord().Calls();
        // The sizes are asserted first, so the indexed loop stays within both vectors.
        ASSERT_EQ(calls.size(), want.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            // A call without output elements (every output a vector over an
            // empty list) is registered without its procedure.
            ASSERT_EQ(calls[i].procedure == nullptr, want.calls[i] == nullptr) << i;
            // Routine, mode and list exist only for a call that was registered with its procedure.
            if (!want.calls[i]) continue;
            EXPECT_STREQ(calls[i].procedure->RoutineName(), want.calls[i]->routine) << i;
            EXPECT_EQ(calls[i].procedure->Mode(), want.calls[i]->mode) << want.calls[i]->routine;
            // Matched against Class::list: the list the procedure's constructor kept, or "none".
            EXPECT_EQ(KeptList(*calls[i].procedure, *m), want.calls[i]->list ? "ComponentList" : "none")
                << want.calls[i]->routine;
        }
    }

    // Every explicit equation's stream against its residual form, for each
    // element of the set it runs over, in set order.
    void ExpectStreams(QV_ModelType* m, const Names& comps, const std::string& water) {
        // Maps token operands to member names, so that StreamText spells streams the way kStreams
        // does.
        const auto names = kvhost::OperandNames(m);
        std::map<std::string, Names> got;
        const auto& eqs = m->Record().equations;
        for (size_t i = 0; i < eqs.size(); ++i) {
            // Procedure equations are left to ExpectStatements; only explicit equations have forms
            // in kStreams.
            if (m->ProcRecord().IsProcedureEquation(i)) continue;
            // Streams are grouped by equation name in emission order. A per-component equation
            // therefore lists one stream per element it was emitted for.
            got[eqs[i].name].push_back(StreamText(eqs[i].tokens, names));
        }
        for (const auto& [name, streams] : got) {
            // Every explicit equation the model emits must have a form here; a new one fails until
            // kStreams gains it.
            ASSERT_TRUE(kStreams.count(name)) << name;
            const std::string form = kStreams.at(name);
            auto subst = [](std::string f, const std::string& from, const std::string& to) {
                for (size_t p; (p = f.find(from)) != std::string::npos;) f.replace(p, from.size(), to);
                return f;
            };
            Names want;
            // For per-component forms, FW_Constraint skips water, while forms containing K2W and
            // Loc_K1W keep only water, matching the 'o' and 'w' kinds. With WATER and ETHANOL and
            // water "Water", QV_Eqn37 expects only its WATER stream, while QV_Eqn36 expects both.
            for (const std::string& c : comps) {
                const bool isWater = Same(c, water);
                // A form without (c) leaves this loop at once and is handled below.
                if (form.find("(c)") == std::string::npos) break;
                if ((name == "FW_Constraint" && isWater) ||
                    (form.find("K2W") != std::string::npos && !isWater) || (name == "Loc_K1W" && !isWater))
                    continue;
                want.push_back(subst(form, "(c)", "(" + c + ")"));
            }
            // Each X1(*), X2(*) and Y(*) expands to every component's element, so with CA and CB,
            // "Sigma Y(*) EndList" becomes "Sigma Y(CA) Y(CB) EndList". An empty list leaves two
            // spaces, which are merged so an empty sigma reads "Sigma EndList".
            if (form.find("(c)") == std::string::npos) {
                std::string all;
                for (const std::string& c : comps) all += "@(" + c + ") ";
                std::string f = form;
                for (const char* a : {"X1", "X2", "Y"}) {
                    std::string terms = subst(all, "@", a);
                    // Drops the trailing space that every term was built with.
                    if (!terms.empty()) terms.pop_back();
                    f = subst(f, std::string(a) + "(*)", terms);
                }
                f = subst(f, "Sigma  EndList", "Sigma EndList");
                // A scalar form is repeated as many times as streams were seen, so only its text
                // is checked here. The number of such equations is checked by ExpectStatements.
                want.assign(streams.size(), f);
            }
            EXPECT_EQ(streams, want) << name;
        }
    }
};

TEST_F(Flash2W, MembersDescriptionAndArrays) {
    auto m = Make({}, {"WATER", "ETHANOL", "METHANE", "NITROGEN"});
    ASSERT_TRUE(m);
    // Compares each entry of kMembers (path, type and description) with the model.
    ExpectMembers(m.get(), kMembers);
    // The description separates the model name and its version with a tab.
    EXPECT_STREQ(m->QV_DefaultDESCRIPTION(), "Model PROPS_FLASH2W\tV12");
    // ContainerDerivesFrom ignores letter case. It does not accept a space in place of the tab,
    // nor a shorter model name.
    EXPECT_TRUE(m->ContainerDerivesFrom("model props_flash2w\tv12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_FLASH2W V12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_FLASH2\tV12"));
    // Eight arrays over the components, one scalar efficiency of liquid 2,
    // and the segment flows over SEGMENTS.
    for (const char* a : {"X1", "X2", "Y", "Z", "EFF1", "YIN", "RESID", "K1"})
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), a).ElementCount(), 4) << a;
    // EFF2 is a single real variable, not an array like EFF1.
    EXPECT_NE(At<QV_REALVARIABLE>(m.get(), "EFF2"), nullptr);
    EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "SFLOWC").ElementCount(), 2);
}

// Default options with four components; every listed value is checked for the statement that
// assigned it.
TEST_F(Flash2W, AssignmentsCarryTheirStatementNumbers) {
    auto m = Make({}, {"WATER", "ETHANOL", "METHANE", "NITROGEN"});
    ASSERT_TRUE(m);
    struct Want {
        const char* path;
        int stmt;
        const char* text;  // null: a user value, not checked
    } wants[] = {
        {"GLOBALFLASHSMOOTHTOL", 2, "1e-06"}, {"GLOBALPROPDAMPING", 3, "Off"}, {"MWW", 5, "18.01528"},
        {"P_MAX", 6, "500"}, {"P_MIN", 7, "1e-05"}, {"T_MAX", 8, "9726.85"}, {"T_MIN", 9, "-253.15"},
        {"PROPMODE", 11, "Rigorous"}, {"FLASHBASIS", 13, "Equation"}, {"RIGOR", 14, "DECANT"},
        {"PROPDAMPING", 15, "Off"}, {"FLASHSMOOTHTOL", 16, "1e-06"}, {"T.LOWER", 17, "-253.15"},
        {"T.UPPER", 18, "9726.85"}, {"P.LOWER", 19, "1e-05"}, {"P.UPPER", 20, "500"},
        {"X1(WATER)", 21, "0.25"}, {"X2(NITROGEN)", 22, "0.25"}, {"Y(ETHANOL)", 23, "0.25"},
        {"Z(METHANE)", 24, "0.25"}, {"MWL2", 27, "18.01528"}, {"EFF1(WATER).SPEC", 28, nullptr},
        {"EFF1(NITROGEN)", 29, "1"}, {"EFF2.SPEC", 30, nullptr}, {"EFF2", 31, "1"},
        {"RESID(METHANE).SPEC", 32, nullptr}, {"RESID(WATER)", 33, "0"}};
    for (const auto& w : wants) {
        const QV_Value& v = ValueOf(m.get(), w.path);
        // Each path is paired with the number of the assignment that set it; the text is compared
        // only where no user value set it.
        EXPECT_EQ(v.Statement(), w.stmt) << w.path;
        if (w.text) {
            EXPECT_EQ(v.Text(), w.text) << w.path;
        }
        // All checked values carry the same First() word, FirstWordAt(0).
        EXPECT_EQ(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }
    // The three entries without text are fixed specifications.
    for (const char* s : {"EFF1(WATER).SPEC", "EFF2.SPEC", "RESID(METHANE).SPEC"})
        EXPECT_EQ(ValueOf(m.get(), s).Spec(), QV_SPEC_FIXED) << s;
    // VFR's bounds are integers; YIN keeps its type's value.
    for (auto [path, stmt, v] : {std::tuple{"VFR.LOWER", 25, -1}, std::tuple{"VFR.UPPER", 26, 1001}}) {
        // The Kind check is separate from the value check, so a real -1.0 or 1001.0 fails even
        // though its value would match.
        EXPECT_EQ(ValueOf(m.get(), path).Kind(), QV_ValueKind::Integer) << path;
        EXPECT_EQ(ValueOf(m.get(), path).Integer(), v) << path;
        EXPECT_EQ(ValueOf(m.get(), path).Statement(), stmt) << path;
    }
    EXPECT_EQ(ValueOf(m.get(), "YIN(WATER)").Statement(), 0);

    // The polymer option forces the rigorous mode over the global one, in
    // any letter case; "No" leaves the copied global mode.
    for (auto [polymer, mode, stmt] : {std::tuple{"yes", "Rigorous", 35}, std::tuple{"No", "Local", 11}}) {
        Options o;
        o.propmode = "Local";
        o.polymer = polymer;
        // "Local" is set as the global mode, which the model's PROPMODE copies.
        auto p = Make(o, {"WATER"});
        ASSERT_TRUE(p);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(p.get(), "PROPMODE").v(), mode) << polymer;
        // The statement number shows which assignment set PROPMODE: 35 for the polymer override,
        // 11 for the copy of the global mode.
        EXPECT_EQ(ValueOf(p.get(), "PROPMODE").Statement(), stmt) << polymer;
    }
}

// With no components, X1 and the other component arrays are empty.
TEST_F(Flash2W, EmptyComponentListAssignsNoElementsAndKeepsTheSums) {
    auto m = Make({}, {});
    ASSERT_TRUE(m);
    EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "X1").ElementCount(), 0);
    // With the default options, only 'e' rows and the scalar outputs of calls are expected.
    // PKVALUES, whose only output is per-component, is expected as a call registered without a
    // procedure.
    ExpectStatements(m.get(), {}, {});
    // The two phase-factor sums are each an empty sigma.
    ExpectStreams(m.get(), {}, "Water");
    EXPECT_TRUE(Mirrored(*m));
}

// Every combination of the options, each also in another letter case or
// with a text outside its valid list, with 0, 1 and 3 components and a
// water name inside or outside the list: the statements of the table,
// mirrored set-up and emission, well-formed streams of the residual forms,
// and no look-up of a missing element.
TEST_F(Flash2W, EveryOptionCombinationFollowsTheStatementTable) {
    // Lists of 0, 1 and 3 components. With 0, every per-component row and every 'l' call drops
    // out.
    const std::vector<Names> lists = {{}, {"WATER"}, {"WATER", "ETHANOL", "METHANE"}};
    // 10 bases, 3 modes, 4 polymer texts, 3 efficiency types, 2 water names and 3 lists give 2160
    // models. "Fitted" and "Tray" fall outside Rigorous and Vaporization, so they take the !R and
    // !V rows as Local and Murphree do. "STEAM" matches no component, so no 'w' row emits.
    for (const char* basis : {"Equation", "SmoothEquation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV",
                              "smoothequation", "EQUATION", "procedurepv", "Bogus"})
        for (const char* propmode : {"Rigorous", "Local", "Fitted"})
            for (const char* polymer : {"No", "Yes", "no", "Maybe"})
                for (const char* efftype : {"Vaporization", "Murphree", "Tray"})
                    for (const char* water : {"Water", "STEAM"})
                        for (const Names& comps : lists) {
                            Options o;
                            o.basis = basis;
                            o.propmode = propmode;
                            o.polymer = polymer;
                            o.efftype = efftype;
                            o.water = water;
                            // The valid lists are emptied in every case, so the out-of-list texts
                            // still assign.
                            o.anyText = true;
                            SCOPED_TRACE(testing::Message() << basis << " " << propmode << " " << polymer << " "
                                                            << efftype << " " << water << ", " << comps.size()
                                                            << " components");
                            // Every Make resets the flowsheet, so each case starts from its own
                            // component list.
                            auto m = Make(o, comps);
                            ASSERT_TRUE(m);
                            ExpectStatements(m.get(), o, comps);
                            ExpectStreams(m.get(), comps, o.water);
                            EXPECT_TRUE(Mirrored(*m));
                            EXPECT_TRUE(WellFormed(*m));
                            // The flowsheet counts finds of elements that do not exist; the count
                            // must stay 0 for every option set.
                            EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
                        }
}

// Every call of every branch, in the order the model makes them: the
// bound elements (inputs, then outputs) and the input words handed to the
// routine (every variable's value, every constant in its place, the
// free-water option and each component's name in their string fields).
TEST_F(Flash2W, CallsBindTheirArgumentsInOrder) {
    // Appended to the inputs of every polymer call; SFLOWC is bound over the segments.
    const std::string poly = " ZMOMC SFLOWC[s] SMOMC";
    // Inputs and outputs, as PackedArgumentProblem reads them.
    const std::map<std::string, std::pair<std::string, std::string>> calls = {
        {"Equilibrium5", {"LF1 L1FACTOR", "ZFACTOR"}},
        {"Equilibrium6", {"LF2 L2FACTOR", "ZFACTOR"}},
        {"Equilibrium7", {"VF VFACTOR", "ZFACTOR"}},
        {"Rig_dens_mol_vap", {"T P Y[c]", "RHOV"}},
        {"Rig_MW_liq1", {"X1[c]", "MWL1"}},
        {"Rig_MW_vap", {"Y[c]", "MWV"}},
        {"Rig_enth_mol_vap", {"T P Y[c]", "HV"}},
        {"Rig_dens_mol_liq2", {"T P", "RHOL2"}},
        {"Rig_enth_mol_liq2", {"T P", "HL2"}},
        {"Rig_dens_mol_liq1", {"T P X1[c]", "RHOL1"}},
        {"Rig_enth_mol_liq1", {"T P X1[c]", "HL1"}},
        {"Rig_kvalues1", {"T P X1[c] Y[c]", "K1[c]"}},
        {"Rig_kvalues2", {"T P X1[c] Y[c]", "K1W K2W"}},
        {"Rig_Equilibrium1a", {"Y[c] X1[c] EFF1[c] T P", "RESID[c]"}},
        {"Rig_Equilibrium1b", {"Y[c] X1[c] EFF1[c] YIN[c] T P", "RESID[c]"}},
        {"QV_Eqn32", {"T P X1[c]" + poly, "RHOL1"}},
        {"QV_Eqn33", {"T P X1[c]" + poly, "HL1"}},
        {"QV_Eqn34", {"T P X1[c]" + poly + " Y[c]", "K1[c]"}},
        {"QV_Eqn35", {"T P X1[c]" + poly + " Y[c]", "K1W K2W"}},
        {"Loc_Equilibrium1a", {"Y(c) X1(c) EFF1(c) r0 T P name(c) DSID i1", "RESID(c)"}},
        {"Loc_Equilibrium1b", {"Y(c) X1(c) EFF1(c) r0 YIN(c) T P name(c) DSID i1", "RESID(c)"}},
        {"Loc_flash2w_par",
         {"T P X1[c] Y[c] LF1 LF2 K1[c] K2W HL1 HL2 HV RHOML1 RHOML2 RHOL1 RHOL2 RHOV MWL1 MWV", "DSID"}},
        {"Loc_enth_mol_vap", {"T P Y[c] DSID", "HV"}},
        {"Loc_dens_mol_vap", {"T P DSID", "RHOV"}},
        {"Loc_enth_mol_liq1", {"T X1[c] DSID i1", "HL1"}},
        {"Loc_dens_mass_liq1", {"T DSID i1", "RHOML1"}},
        {"Loc_molewt_liq1", {"X1[c] DSID", "MWL1"}},
        {"Loc_enth_mol_liq2", {"T DSID", "HL2"}},
        {"Loc_dens_mass_liq2", {"T DSID", "RHOML2"}},
        {"Loc_molewt_vap", {"Y[c] DSID", "MWV"}},
        {"Loc_kvalues1", {"T P DSID i1", "K1[c]"}},
        {"Loc_kvalues2", {"T P DSID", "K2W"}},
        {"Proc_flashPH", {"P H Z[c] RIGOR", "T VF Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flashPHPol", {"P H Z[c]" + poly, "T VF Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flashPV", {"P VF Z[c] RIGOR", "T Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flashPVPol", {"P VF Z[c]" + poly, "T Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flashTV", {"T VF Z[c] RIGOR", "P Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flashTVPol", {"T VF Z[c]" + poly, "P Y[c] X1[c] X2[c] LF2 HV HL1 HL2"}},
        {"Proc_flash", {"T P Z[c] RIGOR", "Y[c] X1[c] X2[c] VF LF2 HV HL1 HL2"}},
        {"Proc_flashPol", {"T P Z[c]" + poly, "Y[c] X1[c] X2[c] VF LF2 HV HL1 HL2"}},
        {"Proc_dens_mol_vap", {"T P Y[c]", "RHOV"}},
        {"Proc_dens_mol_liq2", {"T P", "RHOL2"}},
        {"Proc_MW_liq1", {"X1[c]", "MWL1"}},
        {"Proc_MW_vap", {"Y[c]", "MWV"}},
        {"Proc_dens_mol_liq1", {"T P X1[c]", "RHOL1"}},
        {"Proc_kvalues1", {"T P X1[c] Y[c]", "K1[c]"}},
        {"Proc_kvalues2", {"T P X1[c] Y[c]", "K1W K2W"}},
        {"QV_Eqn82", {"T P X1[c]" + poly, "RHOL1"}},
        {"QV_Eqn83", {"T P X1[c]" + poly + " Y[c]", "K1[c]"}},
        {"QV_Eqn84", {"T P X1[c]" + poly + " Y[c]", "K1W K2W"}},
    };
    using Calls = std::vector<std::string>;
    // Each group mirrors rows of kStatements. factors holds the phase-factor calls (Equation basis
    // or !A); rigorous the rows needing A and R; rigorousPlain those that add NP; local the !R
    // calls from Loc_flash2w_par on. properties and plain hold the !A calls without and with NP;
    // polymer holds the !A !NP calls.
    const Calls factors = {"Equilibrium5", "Equilibrium6", "Equilibrium7"};
    const Calls rigorous = {"Rig_dens_mol_vap", "Rig_MW_liq1",       "Rig_MW_vap",
                            "Rig_enth_mol_vap", "Rig_dens_mol_liq2", "Rig_enth_mol_liq2"};
    const Calls rigorousPlain = {"Rig_dens_mol_liq1", "Rig_enth_mol_liq1", "Rig_kvalues1", "Rig_kvalues2"};
    const Calls local = {"Loc_flash2w_par",   "Loc_enth_mol_vap",  "Loc_dens_mol_vap",   "Loc_enth_mol_liq1",
                         "Loc_dens_mass_liq1", "Loc_molewt_liq1",  "Loc_enth_mol_liq2",  "Loc_dens_mass_liq2",
                         "Loc_molewt_vap",    "Loc_kvalues1",      "Loc_kvalues2"};
    const Calls properties = {"Proc_dens_mol_vap", "Proc_dens_mol_liq2", "Proc_MW_liq1", "Proc_MW_vap"};
    const Calls plain = {"Proc_dens_mol_liq1", "Proc_kvalues1", "Proc_kvalues2"};
    const Calls polymer = {"QV_Eqn82", "QV_Eqn83", "QV_Eqn84"};
    // Concatenates the groups in the given order, which is the order the model makes the calls.
    auto join = [](std::initializer_list<Calls> parts) {
        Calls all;
        for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The SmoothEquation case has no factors group, since those calls need the Equation basis or a
    // procedure one. Rigorous polymer cases swap rigorousPlain for QV_Eqn32 to QV_Eqn35. The
    // Procedure case with Local and Murphree still uses the plain property calls, because the !A
    // rows ignore mode and efficiency.
    struct Case {
        const char* basis;
        const char* propmode;
        const char* polymer;
        const char* efftype;
        Calls calls;
    } cases[] = {
        {"Equation", "Rigorous", "No", "Vaporization", join({factors, rigorous, rigorousPlain, {"Rig_Equilibrium1a"}})},
        {"SmoothEquation", "Rigorous", "No", "Murphree", join({rigorous, rigorousPlain, {"Rig_Equilibrium1b"}})},
        {"Equation", "Rigorous", "Yes", "Vaporization",
         join({factors, rigorous, {"QV_Eqn32", "QV_Eqn33", "QV_Eqn34", "QV_Eqn35"}})},
        {"Equation", "Local", "No", "Vaporization", join({factors, {"Loc_Equilibrium1a"}, local})},
        {"Equation", "Local", "No", "Murphree", join({factors, {"Loc_Equilibrium1b"}, local})},
        {"ProcedurePH", "Rigorous", "No", "Vaporization", join({factors, {"Proc_flashPH"}, properties, plain})},
        {"ProcedurePH", "Rigorous", "Yes", "Vaporization", join({factors, {"Proc_flashPHPol"}, properties, polymer})},
        {"ProcedurePV", "Rigorous", "No", "Vaporization", join({factors, {"Proc_flashPV"}, properties, plain})},
        {"ProcedurePV", "Rigorous", "Yes", "Vaporization", join({factors, {"Proc_flashPVPol"}, properties, polymer})},
        {"ProcedureTV", "Rigorous", "No", "Vaporization", join({factors, {"Proc_flashTV"}, properties, plain})},
        {"ProcedureTV", "Rigorous", "Yes", "Vaporization", join({factors, {"Proc_flashTVPol"}, properties, polymer})},
        {"Procedure", "Local", "No", "Murphree", join({factors, {"Proc_flash"}, properties, plain})},
        {"Procedure", "Rigorous", "Yes", "Vaporization", join({factors, {"Proc_flashPol"}, properties, polymer})},
    };
    // Components the stand-in's data bank does not know: every routine call
    // fails before it could write into its input words.
    const Names comps = {"CA", "CB"}, segments = {"SEG1", "SEG2"};
    for (const Case& c : cases) {
        Options o;
        o.basis = c.basis;
        o.propmode = c.propmode;
        o.polymer = c.polymer;
        o.efftype = c.efftype;
        // The trace names the case in any failure from the checks below.
        SCOPED_TRACE(testing::Message() << c.basis << " " << c.propmode << " " << c.polymer << " " << c.efftype);
        auto m = Make(o, comps);
        ASSERT_TRUE(m);
        std::vector<std::array<std::string, 3>> want;
        // Each expected entry is the label with its input and output strings; at() throws for a
        // label missing from calls.
        for (const std::string& label : c.calls) want.push_back({label, calls.at(label).first, calls.at(label).second});
        // An empty problem list is required for every case.
        EXPECT_EQ(CallProblems(m.get(), want, comps, segments), Names{});
    }
}

// The water component is the one WATERID names, ignoring case; a name that
// is no component leaves the water equations out (no element is looked up
// that does not exist) and keeps every component out of free water.
TEST_F(Flash2W, TheWaterNameChoosesTheWaterEquations) {
    const Names comps = {"WATER", "ETHANOL", "METHANE"};
    struct Case {
        const char* water;
        const char* basis;
        const char* propmode;
        const char* efftype;
        const char* polymer;
    } cases[] = {{"ethanol", "Equation", "Rigorous", "Vaporization", "No"},
                 {"ETHANOL", "SmoothEquation", "Local", "Murphree", "No"},
                 {"STEAM", "Equation", "Rigorous", "Murphree", "Yes"},
                 {"STEAM", "SmoothEquation", "Local", "Vaporization", "No"},
                 {"", "Equation", "Rigorous", "Vaporization", "No"}};
    // "ethanol" and "ETHANOL" make ETHANOL the water component, so its 'w' rows emit and
    // FW_Constraint covers WATER and METHANE. "STEAM" matches no component, so every component
    // gets FW_Constraint and no 'w' row emits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        Options o;
        o.water = c.water;
        o.basis = c.basis;
        o.propmode = c.propmode;
        o.efftype = c.efftype;
        o.polymer = c.polymer;
        auto m = Make(o, comps);
        ASSERT_TRUE(m);
        ExpectStatements(m.get(), o, comps);
        // Streams are checked with the same water name, so the K2W and Loc_K1W forms expect that
        // component's elements.
        ExpectStreams(m.get(), comps, o.water);
        EXPECT_TRUE(Mirrored(*m));
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
    }
    // A list of water alone keeps no component out of free water.
    auto m = Make({}, {"WATER"});
    ASSERT_TRUE(m);
    for (const auto& e : m->Record().equations) EXPECT_NE(e.name, "FW_Constraint");
}

// At a point computed here, where the phases balance, the smoothed
// complementarity holds (4 * fraction * factor = tolerance), the liquid mass
// and molar densities agree and the equilibrium holds with efficiencies
// other than 1, every explicit residual vanishes.
TEST_F(Flash2W, ExplicitResidualsVanishAtAConsistentPoint) {
    const Names comps = {"WATER", "ETHANOL", "METHANE"};
    // The fractions sum to 1 (0.3 + 0.5 + 0.2), so Phase_fractions vanishes.
    const double tol = 1e-4, vf = 0.3, lf1 = 0.5, lf2 = 0.2, mww = 18.01528;
    // Equilibrium5 to 7 read factor - 0.5*((factor - f) + sqrt((factor - f)^2 + tol)). That
    // residual is zero when 4*factor*f = tol, so each factor is tol/(4f): L1FACTOR = 1e-4/(4*0.5)
    // = 5e-5, L2FACTOR = 1.25e-4, VFACTOR about 8.33e-5.
    const double vfactor = tol / (4 * vf), l1factor = tol / (4 * lf1), l2factor = tol / (4 * lf2);
    // Y sums to 1, so Equilibrium3 and 4 need X1 and X2 to sum to 1 + VFACTOR - L1FACTOR and 1 +
    // VFACTOR - L2FACTOR. X2 is zero away from water, so FW_Constraint vanishes.
    const std::vector<double> y = {0.2, 0.3, 0.5}, yin = {0.1, 0.4, 0.5}, eff1 = {0.9, 0.8, 0.7};
    // Liquid 1 and free water sum to 1 plus the difference of the factors.
    std::vector<double> x1 = {0.1, 0.6, 0.3 + vfactor - l1factor}, x2 = {1 + vfactor - l2factor, 0, 0};
    const double eff2 = 0.85, hv = 0.04, hl1 = -0.2, hl2 = -0.28, rhoml1 = 790, mwl1 = 40, rhoml2 = 997;
    // Solves Y - (YIN + EFF2*(K2W*X2 - YIN)) = 0 for water: K2W = (0.1 + (0.2 -
    // 0.1)/0.85)/X2(WATER).
    const double k2w = (yin[0] + (y[0] - yin[0]) / eff2) / x2[0];   // Murphree
    // Solves EFF2*K2W*X2 - Y = 0 for water.
    const double k2wVap = y[0] / (eff2 * x2[0]);                     // vaporisation

    // With polymer "Yes", the Local mode still takes the rigorous rows, because Holds forces R.
    for (const char* propmode : {"Rigorous", "Local"})
        for (const char* polymer : {"No", "Yes"})
            for (const char* efftype : {"Vaporization", "Murphree"}) {
                Options o;
                o.basis = "SmoothEquation";
                o.propmode = propmode;
                o.polymer = polymer;
                o.efftype = efftype;
                SCOPED_TRACE(testing::Message() << propmode << " " << polymer << " " << efftype);
                // FLASHSMOOTHTOL must equal tol, or the factor values above no longer zero
                // Equilibrium5 to 7.
                auto m = Make(o, comps, {{"FLASHSMOOTHTOL", "0.0001"}});
                ASSERT_TRUE(m);
                QV_ModelType* p = m.get();
                const bool murphree = Same(efftype, "Murphree");
                Set(p, "VF", vf);
                Set(p, "LF1", lf1);
                Set(p, "LF2", lf2);
                Set(p, "VFACTOR", vfactor);
                Set(p, "L1FACTOR", l1factor);
                Set(p, "L2FACTOR", l2factor);
                // Zeroes Required_VF, which is VFR - ((VF - VFACTOR) + 1000*L1FACTOR*L2FACTOR).
                Set(p, "VFR", vf - vfactor + 1000 * l1factor * l2factor);
                Set(p, "HV", hv);
                Set(p, "HL1", hl1);
                Set(p, "HL2", hl2);
                // Zeroes Enth_constraint, which weights each phase's enthalpy by its fraction.
                Set(p, "H", vf * hv + lf1 * hl1 + lf2 * hl2);
                Set(p, "EFF2", eff2);
                Set(p, "K2W", murphree ? k2w : k2wVap);
                Set(p, "RHOML1", rhoml1);
                Set(p, "MWL1", mwl1);
                // Zeroes the liquid-1 density equation, 0.05*RHOML1/MWL1 - 0.05*RHOL1, here with
                // 790/40 = 19.75.
                Set(p, "RHOL1", rhoml1 / mwl1);
                Set(p, "RHOML2", rhoml2);
                // MWL2 is assigned MWW's value, so QV_Eqn3 vanishes and the liquid-2 density
                // divides by MWW.
                Set(p, "RHOL2", rhoml2 / mww);
                for (size_t i = 0; i < comps.size(); ++i) {
                    const std::string c = "(" + comps[i] + ")";
                    Set(p, "Y" + c, y[i]);
                    Set(p, "YIN" + c, yin[i]);
                    Set(p, "X1" + c, x1[i]);
                    Set(p, "X2" + c, x2[i]);
                    Set(p, "EFF1" + c, eff1[i]);
                    // Zeroes Mole_fractions for this component.
                    Set(p, "Z" + c, vf * y[i] + lf1 * x1[i] + lf2 * x2[i]);
                    // K1 solves QV_Eqn36 (Y = EFF1*K1*X1) or QV_Eqn38 (the Murphree form) per
                    // component. Every X1 element is non-zero, so the divisions stay finite.
                    Set(p, "K1" + c, murphree ? (yin[i] + (y[i] - yin[i]) / eff1[i]) / x1[i] : y[i] / (eff1[i] * x1[i]));
                }
                // Loc_K1W requires K1W to equal the water element of K1.
                Set(p, "K1W", Get(p, "K1(WATER)"));
                int explicitCount = 0;
                const auto& eqs = m->Record().equations;
                for (size_t i = 0; i < eqs.size(); ++i) {
                    if (m->ProcRecord().IsProcedureEquation(i)) continue;
                    ++explicitCount;
                    // Evaluates the token stream with the values just set; a failed evaluation
                    // stops this case.
                    const auto r = kvhost::Evaluate(eqs[i].tokens);
                    ASSERT_TRUE(r.ok) << eqs[i].name << ": " << r.error;
                    EXPECT_NEAR(r.value, 0.0, 1e-12) << eqs[i].name;
                }
                // Every case must have evaluated more than 12 explicit equations, so a case that
                // emits few of them cannot pass.
                EXPECT_GT(explicitCount, 12);
            }

    // Required_VF away from the solution: VFR - (0.3 - 0 + 1000 * 0.2 * 0.5).
    auto m = Make({}, comps);
    ASSERT_TRUE(m);
    Set(m.get(), "VF", 0.3);
    Set(m.get(), "VFACTOR", 0);
    Set(m.get(), "L1FACTOR", 0.2);
    Set(m.get(), "L2FACTOR", 0.5);
    Set(m.get(), "VFR", 7);
    // 7 - (0.3 - 0 + 1000*0.2*0.5) = 7 - 100.3.
    EXPECT_NEAR(kvhost::Evaluate(m->Record().equations[1].tokens).value, 7 - 100.3, 1e-12);
}

// The calls reach the stand-in routines: with each output set to what its
// routine computed, every call's own residuals vanish. A local model's fit
// hands its parameter number DSID on to every local call: the local
// free-water K-value from it is the rigorous one at the fit point.
TEST_F(Flash2W, ProcedureCallsEvaluateThroughTheRoutines) {
    // Set after the assignments settle: temperature, pressure, vapour fraction, enthalpy and a
    // feed summing to 1.
    const std::map<std::string, std::string> point = {{"T", "60"},           {"P", "1.5"},
                                                      {"VF", "0.4"},         {"H", "-0.1"},
                                                      {"Z(WATER)", "0.5"},   {"Z(ETHANOL)", "0.2"},
                                                      {"Z(METHANE)", "0.3"}};
    const Names comps = {"WATER", "ETHANOL", "METHANE"};
    // With apply set, EvaluateProcedures writes each call's outputs into the model.
    kvhost::ProcedureOptions apply;
    apply.apply = true;
    struct Case {
        const char* basis;
        const char* polymer;
        const char* efftype;
    } cases[] = {{"Equation", "No", "Vaporization"},    {"SmoothEquation", "No", "Murphree"},
                 {"Equation", "Yes", "Vaporization"},   {"Procedure", "No", "Vaporization"},
                 {"ProcedurePH", "No", "Vaporization"}, {"ProcedurePV", "No", "Vaporization"},
                 {"ProcedureTV", "No", "Vaporization"}};
    double rigorousK2W = 0;
    for (const Case& c : cases) {
        Options o;
        o.basis = c.basis;
        o.polymer = c.polymer;
        o.efftype = c.efftype;
        SCOPED_TRACE(testing::Message() << c.basis << " " << c.polymer << " " << c.efftype);
        auto m = Make(o, comps, point);
        ASSERT_TRUE(m);
        // One evaluation is expected per registered call.
        const auto first = kvhost::EvaluateProcedures(m.get(), apply);
        EXPECT_EQ(first.size(), m->ProcRecord().Calls().size());
        for (const auto& e : first) EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
        // A second pass without apply computes residuals against the outputs just written.
        for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
            ASSERT_TRUE(e.ok()) << e.label << ": " << e.problem;
            // The phase-factor calls share ZFACTOR; the equilibrium calls
            // write into RESID, fixed at 0, so theirs are the equilibrium
            // residuals at this point.
            if (e.label.find("Equilibrium") != std::string::npos) continue;
            for (double r : e.residuals) EXPECT_NEAR(r, 0.0, 1e-9) << e.label;
        }
        // The first case, rigorous, non-polymer and Equation basis, supplies the reference K2W for
        // the local comparison below.
        if (std::string(c.basis) == "Equation" && std::string(c.polymer) == "No") rigorousK2W = Get(m.get(), "K2W");
    }
    // Confirms the reference was set and is positive before the relative tolerance uses it.
    ASSERT_GT(rigorousK2W, 0.0);

    for (const char* efftype : {"Vaporization", "Murphree"}) {
        Options o;
        o.propmode = "Local";
        o.efftype = efftype;
        // Same point as above with the Local mode, so its K2W can be compared with the rigorous
        // one.
        auto m = Make(o, comps, point);
        ASSERT_TRUE(m);
        // The equilibrium calls come before the fit: on the second pass they
        // read its number too, and every call evaluates.
        kvhost::EvaluateProcedures(m.get(), apply);
        std::map<std::string, kvhost::ProcedureEvaluation> byLabel;
        // Labels repeat for the per-component calls, so byLabel keeps the last evaluation of each.
        for (const auto& e : kvhost::EvaluateProcedures(m.get(), apply)) {
            EXPECT_TRUE(e.ok()) << efftype << " " << e.label << ": " << e.problem;
            byLabel[e.label] = e;
        }
        // Both the parallel fit and the local free-water K-value call must have evaluated in the
        // second pass.
        ASSERT_TRUE(byLabel["Loc_flash2w_par"].ok()) << byLabel["Loc_flash2w_par"].problem;
        ASSERT_TRUE(byLabel["Loc_kvalues2"].ok()) << byLabel["Loc_kvalues2"].problem;
        EXPECT_NE(Get(m.get(), "DSID"), 1.0) << efftype;
        // The tolerance is relative: 1e-9 times the rigorous value.
        EXPECT_NEAR(Get(m.get(), "K2W"), rigorousK2W, 1e-9 * rigorousK2W) << efftype;
    }
}

}  // namespace
