// The exchanger side model of the Korvel library: its members, its numbered
// assignments under the default options and under the options that switch
// its property sub-models, the inputs it hands those sub-models, and its
// lifecycle through the host.
#include "exchanger_fixture.h"
#include "found.h"
#include "kvhost/procedure_calls.h"

#include <iterator>
#include <map>
#include <string>
#include <tuple>

using namespace kvtest;

namespace {

// The members in the order they are declared to the platform: declaration
// order, with each internal index set just before the sub-model array over it.
const std::vector<Member> kMembers = {
    {"DPMAX", "QV_Global<QV_REALPARAMETER>", "Pressure drop upper limit (bar)"},
    {"DPMIN", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"EPS", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"GLOBALPDRIVEN", "QV_Global<QV_LOGICALPARAMETER>", "Simulation is pressure driven"},
    {"GLOBALRFLOW", "QV_Global<QV_LOGICALPARAMETER>", "Simulation supports reverse flow"},
    {"KTC", "QV_Global<QV_REALPARAMETER>", "TrueComps tuning parameter for fictitious controller"},
    {"P_MIN", "QV_Global<QV_REALPARAMETER>", "Pressure lower limit (bar)"},
    {"T_MAX", "QV_Global<QV_REALPARAMETER>", "Temperature upper limit (C)"},
    {"T_MIN", "QV_Global<QV_REALPARAMETER>", "Temperature lower limit (C)"},
    {"FEEDFLASH", "QV_External<QV_YESNO>", nullptr},
    {"BLOCKVERSION", "QV_STRINGPARAMETER", nullptr},
    {"PDRIVEN", "QV_LOGICALPARAMETER", "The model is pressure driven"},
    {"MAINMODEL", "QV_MAINMODELTYPE_KORVELSIDE", "Type of top-level model"},
    {"PRESOPT", "QV_PRESOPTTYPE", "Pressure drop option"},
    {"VALIDPHASES", "QV_VALIDFWPHASETYPE", "Valid phases"},
    {"DECANT", "QV_LOGICALPARAMETER", nullptr},
    {"FRAC_MIN", "QV_REALPARAMETER", "Minimum liquid/vapor fractions for ramping"},
    {"C0", "QV_PRESS_DROP_COEFF2", "Pressure drop coefficient"},
    {"F", "QV_FLOW_MOL_REV", "Molar flow rate"},
    {"PDROP", "QV_PRESS_DIFF", "Pressure change"},
    {"PDROPC", "QV_PRESS_DIFF", nullptr},
    {"PDROPR", "QV_PRESS_DIFF", "Specified pressure change"},
    {"Q", "QV_ENTHFLOW", "Duty"},
    {"BETA_IN", "QV_FRACTION", "Inlet split fraction"},
    {"H_IN", "QV_ENTH_MOL", "Inlet mixture molar enthalpy"},
    {"HL_IN", "QV_ENTH_MOL_LIQ", "Inlet liquid molar enthalpy"},
    {"HL1_IN", "QV_ENTH_MOL_LIQ", "Inlet liquid 1 molar enthalpy"},
    {"HL2_IN", "QV_ENTH_MOL_LIQ", "Inlet liquid 2 molar enthalpy"},
    {"HV_IN", "QV_ENTH_MOL_VAP", "Inlet vapor molar enthalpy"},
    {"LF_IN", "QV_FRACTION", "Inlet liquid fraction"},
    {"LF1_IN", "QV_FRACTION", "Inlet liquid 1 fraction"},
    {"LF2_IN", "QV_FRACTION", "Inlet liquid 2 fraction"},
    {"MW_IN", "QV_MOLWEIGHT", "Inlet total molar weight"},
    {"MWL_IN", "QV_MOLWEIGHT", "Inlet liquid molar weight"},
    {"MWL1_IN", "QV_MOLWEIGHT", "Inlet liquid 1 molar weight"},
    {"MWL2_IN", "QV_MOLWEIGHT", "Inlet liquid 2 molar weight"},
    {"MWV_IN", "QV_MOLWEIGHT", "Inlet vapor molar weight"},
    {"P_IN", "QV_PRESSURE", "Inlet pressure"},
    {"RHO_IN", "QV_DENS_MOL", "Inlet mixture molar density"},
    {"RHOL_IN", "QV_DENS_MOL_LIQ", "Inlet liquid molar density"},
    {"RHOL1_IN", "QV_DENS_MOL_LIQ", "Inlet liquid 1 molar density"},
    {"RHOL2_IN", "QV_DENS_MOL_LIQ", "Inlet liquid 2 molar density"},
    {"RHOV_IN", "QV_DENS_MOL_VAP", "Inlet vapor molar density"},
    {"TIN", "QV_TEMPERATURE", "Inlet temperature"},
    {"VF_IN", "QV_FRACTION", "Inlet molar vapor fraction"},
    {"X_IN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Inlet liquid mole fraction"},
    {"X1_IN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Inlet liquid 1 mole fraction"},
    {"X2_IN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Inlet liquid 2 mole fraction"},
    {"Y_IN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Inlet vapor mole fraction"},
    {"Z_IN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Inlet mixture mole fraction"},
    {"BETA", "QV_FRACTION", "Outlet split fraction"},
    {"H", "QV_ENTH_MOL", "Outlet mixture molar enthalpy"},
    {"HL", "QV_ENTH_MOL", "Outlet liquid molar enthalpy"},
    {"HL1", "QV_ENTH_MOL", "Outlet liquid 1 molar enthalpy"},
    {"HL2", "QV_ENTH_MOL", "Outlet liquid 2 molar enthalpy"},
    {"HV", "QV_ENTH_MOL", "Outlet vapor molar enthalpy"},
    {"VF", "QV_FRACTION", "Outlet molar vapor fraction"},
    {"LF", "QV_FRACTION", "Outlet molar liquid fraction"},
    {"LF1", "QV_FRACTION", "Outlet molar liquid 1 fraction"},
    {"LF2", "QV_FRACTION", "Outlet molar liquid 2 fraction"},
    {"VL1F", "QV_FRACTION", nullptr},
    {"MW", "QV_MOLWEIGHT", "Outlet average molar weight"},
    {"MWL", "QV_MOLWEIGHT", "Outlet liquid molar weight"},
    {"MWL1", "QV_MOLWEIGHT", "Outlet liquid 1 molar weight"},
    {"MWL2", "QV_MOLWEIGHT", "Outlet liquid 2 molar weight"},
    {"MWV", "QV_MOLWEIGHT", "Outlet vapor molar weight"},
    {"P", "QV_PRESSURE", "Outlet pressure"},
    {"RHO", "QV_DENS_MOL", "Outlet molar density"},
    {"RHOL", "QV_DENS_MOL_LIQ", "Outlet liquid molar density"},
    {"RHOL1", "QV_DENS_MOL_LIQ", "Outlet liquid 1 molar density"},
    {"RHOL2", "QV_DENS_MOL_LIQ", "Outlet liquid 2 molar density"},
    {"RHOV", "QV_DENS_MOL_VAP", "Outlet vapor molar density"},
    {"T", "QV_TEMPERATURE", "Outlet temperature"},
    {"X", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid mole fraction"},
    {"X1", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid 1 mole fraction"},
    {"X2", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid 2 mole fraction"},
    {"Y", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet vapor mole fraction"},
    {"Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet mixture mole fraction"},
    {"IN_F_F", "QV_FLOW_MOL_REV", nullptr},
    {"IN_F_P", "QV_PRESSURE", nullptr},
    {"IN_F_T", "QV_TEMPERATURE", nullptr},
    {"IN_F_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"IN_F_H", "QV_ENTH_MOL", nullptr},
    {"IN_F_AV", "QV_FRACTION", nullptr},
    {"IN_F_TREV", "QV_TEMPERATURE", nullptr},
    {"IN_F_HREV", "QV_ENTH_MOL", nullptr},
    {"IN_F_ZREV", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"IN_F_AVREV", "QV_FRACTION", nullptr},
    {"IN_F_V", "QV_VOL_MOL", nullptr},
    {"OUT_P_F", "QV_FLOW_MOL_REV", nullptr},
    {"OUT_P_P", "QV_PRESSURE", nullptr},
    {"OUT_P_T", "QV_TEMPERATURE", nullptr},
    {"OUT_P_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_P_H", "QV_ENTH_MOL", nullptr},
    {"OUT_P_V", "QV_VOL_MOL", nullptr},
    {"OUT_P_AV", "QV_FRACTION", nullptr},
    {"OUT_P_TREV", "QV_TEMPERATURE", nullptr},
    {"OUT_P_HREV", "QV_ENTH_MOL", nullptr},
    {"OUT_P_ZREV", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_P_AVREV", "QV_FRACTION", nullptr},
    {"OUT_WD_F", "QV_FLOW_MOL", nullptr},
    {"OUT_WD_P", "QV_PRESSURE", nullptr},
    {"OUT_WD_T", "QV_TEMPERATURE", nullptr},
    {"OUT_WD_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_WD_H", "QV_ENTH_MOL", nullptr},
    {"OUT_WD_AV", "QV_FRACTION", nullptr},
    {"OUT_WD_V", "QV_VOL_MOL", nullptr},
    {"OTHERSIDEOUTT", "QV_TEMPERATURE", nullptr},
    {"SOLIDSPRESENT", "QV_YESNO", "NC or CI solids present?"},
    {"NCSOLID", "QV_INTEGERSET", nullptr},
    {"CISOLID", "QV_INTEGERSET", nullptr},
    {"IN_F_FM_NC", "QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>", nullptr},
    {"IN_F_HM_NC", "QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>", nullptr},
    {"IN_F_F_CI", "QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"IN_F_H_CI", "QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>", nullptr},
    {"OUT_F_FM_NC", "QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>", nullptr},
    {"OUT_F_HM_NC", "QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>", nullptr},
    {"OUT_F_F_CI", "QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"OUT_F_H_CI", "QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>", nullptr},
    {"CHEMID", "QV_STRINGPARAMETER", nullptr},
    {"F_T", "QV_FLOW_MOL_REV", "True total mole flow"},
    {"GEN", "QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>", "Electrolyte chemistry component generation rate"},
    {"GLOBALCHEM", "QV_STRINGSET", nullptr},
    {"H_T", "QV_ENTH_MOL", "True stream molar enthalpy"},
    {"SIMAPP", "QV_STRINGSET", "Simulation approach"},
    {"SSIMAPP", "QV_STRINGPARAMETER", nullptr},
    {"TRUECOMPS", "QV_YESNO", "Flash uses True Components"},
    {"Z_T", "QV_ARRAY_S<QV_MOLEFRACTION_WIDE, QV_MOLEFRACTION_WIDE>", "True components molefraction"},
    {"CHEMISTRYNAME", "QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>",
     "Name of the Global Structure of Electrolyte Chemistry Information"},
    {"QV_PSOL_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PSOL_IN", "QV_ARRAY_I<QV_PROPS_SOLID, QV_PROPS_SOLID>", nullptr},
    {"QV_PVAP_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PVAP_IN", "QV_ARRAY_I<QV_PROPS_VAPOR, QV_PROPS_VAPOR>", nullptr},
    {"QV_PLIQ_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQ_IN", "QV_ARRAY_I<QV_PROPS_LIQUID, QV_PROPS_LIQUID>", nullptr},
    {"QV_PELIQ_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PELIQ_IN", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PLIQW_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQW_IN", "QV_ARRAY_I<QV_PROPS_LWE, QV_PROPS_LWE>", nullptr},
    {"QV_PFLASH2_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2_IN", "QV_ARRAY_I<QV_PROPS_FLASH2, QV_PROPS_FLASH2>", nullptr},
    {"QV_PEFLASH2_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PEFLASH2_IN", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PFLASH2W_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2W_IN", "QV_ARRAY_I<QV_PROPS_FLASH2W, QV_PROPS_FLASH2W>", nullptr},
    {"QV_PFLASH3_IN_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH3_IN", "QV_ARRAY_I<QV_PROPS_FLASH3, QV_PROPS_FLASH3>", nullptr},
    {"QV_PSOL_SET1", "QV_INTEGERSET", nullptr},
    {"PSOL", "QV_ARRAY_I<QV_PROPS_SOLID, QV_PROPS_SOLID>", nullptr},
    {"QV_PVAP_SET1", "QV_INTEGERSET", nullptr},
    {"PVAP", "QV_ARRAY_I<QV_PROPS_VAPOR, QV_PROPS_VAPOR>", nullptr},
    {"QV_PLIQ_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQ", "QV_ARRAY_I<QV_PROPS_LIQUID, QV_PROPS_LIQUID>", nullptr},
    {"QV_PELIQ_SET1", "QV_INTEGERSET", nullptr},
    {"PELIQ", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PLIQW_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQW", "QV_ARRAY_I<QV_PROPS_LWE, QV_PROPS_LWE>", nullptr},
    {"QV_PFLASH2_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2", "QV_ARRAY_I<QV_PROPS_FLASH2, QV_PROPS_FLASH2>", nullptr},
    {"QV_PEFLASH2_SET1", "QV_INTEGERSET", nullptr},
    {"PEFLASH2", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PFLASH2W_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2W", "QV_ARRAY_I<QV_PROPS_FLASH2W, QV_PROPS_FLASH2W>", nullptr},
    {"QV_PFLASH3_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH3", "QV_ARRAY_I<QV_PROPS_FLASH3, QV_PROPS_FLASH3>", nullptr},
    {"POLYMERPROP", "QV_LOGICALPARAMETER", nullptr},
    {"SEGMENTS", "QV_STRINGSET", nullptr},
    {"ZMOMC", "QV_ZMOM_MASS", nullptr},
    {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr},
    {"SMOMC", "QV_SMOM_MASS", nullptr},
};

// The eighteen sub-model arrays, inlet ones first, in the order of their
// index sets.
const Names kSubModels = {"PSOL_IN", "PVAP_IN", "PLIQ_IN",  "PELIQ_IN", "PLIQW_IN", "PFLASH2_IN",
                          "PEFLASH2_IN", "PFLASH2W_IN", "PFLASH3_IN", "PSOL", "PVAP", "PLIQ",
                          "PELIQ", "PLIQW", "PFLASH2", "PEFLASH2", "PFLASH2W", "PFLASH3"};

// The three components most cases build over; their order fixes the order of per-component
// elements, so the GEN sum in QV_Eqn226 reads WATER, ETHANOL, BENZENE, and the streams below show
// the WATER instance of each per-component equation.
const Names kThree = {"WATER", "ETHANOL", "BENZENE"};

// Options with more options added.
Options with(Options o, const Options& more) {
    // Range insert adds the keys of more to the copy. Every use here adds only keys that o does
    // not hold, so the result is simply the union. Because o is taken by value, kCalculated and
    // the other constants stay unchanged.
    o.insert(more.begin(), more.end());
    return o;
}
// With the pressure drop calculated, the switch cases show an inlet sub-model joining the outlet
// one (PFLASH2_IN beside PFLASH2), unless the version and feed-flash rules keep it out.
const Options kCalculated = {{"PRESOPT", "Calculated"}};
// The options of a case, for a trace.
std::string Trace(const Options& o) {
    // Each option becomes "key=value " with a trailing space, so a component count streamed after
    // it stays separate; an empty option set yields an empty string.
    std::string t;
    for (const auto& [k, v] : o) t += k + "=" + v + " ";
    return t;
}

// Fixture for the side model. Every case builds through Make, reads the switched sub-models
// through Switched and checks single values through ExpectStatement.
class Side : public ExchangerTest {
protected:
    // Builds a KORVELSIDE with the given user options over the components, three by default.
    // Callers set flowsheet options before this call, because the built model already reflects
    // them, as the SEGMENTS sizing of SFLOWC shows.
    ModelPtr Make(const Options& user, const Names& comps = kThree) { return MakeModel("KORVELSIDE", user, comps); }
    // Narrows the fixture's check to the eighteen sub-model arrays. The wanted lists in the tests
    // are written in kSubModels order, which puts any inlet twin before its outlet model.
    Names Switched(QV_ModelType* m) { return ExchangerTest::Switched(m, kSubModels); }
    // The same on a fresh flowsheet whose polymers have two segments.
    ModelPtr MakeWithSegments(const Options& user, const Names& comps) {
        // Reset clears the previous case's flowsheet options first, so a chemistry or
        // true-component choice from an earlier case cannot carry over. SEGMENTS must be set
        // before Make because SFLOWC is sized from it, two elements here.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
        return Make(user, comps);
    }
    // Checks one value as a {path, statement, text} triple. The path may name a member, an
    // attribute such as "C0.SPEC", or a sub-model member such as "PSOL_IN(1).P".
    void ExpectStatement(QV_ModelType* m, const std::string& path, int stmt, const std::string& text) {
        Expect(m, {path, stmt, text});
    }
};

// Create builds the side with no user options; a reference count of one means the returned pointer
// is its only holder. kMembers is then compared in declaration order.
TEST_F(Side, MembersAreDeclaredUnderTheSideInTheirOrder) {
    auto m = Create("KORVELSIDE");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->RefCount(), 1u);
    ExpectMembers(m.get(), kMembers);
    ExpectModelFrame(m.get(), "KORVELSIDE");
}

// Statements 1 to 9 and 28 to 82, 190 to 192 under the default options, over
// no, one and three components: every value with the number of the
// statement that gave it, assigned at the side's own level.
TEST_F(Side, DefaultAssignmentsCarryTheirStatementNumbers) {
    // The global limits take statements 1 to 9 and the side's parameters 28 to 36. Statements 10
    // to 27 belong to the eighteen index sets checked in the next test, and the per-element
    // statements from 37 on are spread over this table and the two below.
    const Want wants[] = {
        {"DPMAX", 1, "5000"},           {"DPMIN", 2, "0"},             {"EPS", 3, "1e-05"},
        {"GLOBALPDRIVEN", 4, "False"},  {"GLOBALRFLOW", 5, "False"},   {"KTC", 6, "100"},
        {"P_MIN", 7, "1e-05"},          {"T_MAX", 8, "9726.85"},       {"T_MIN", 9, "-253.15"},
        {"BLOCKVERSION", 28, "13.2"},   {"PDRIVEN", 29, "False"},      {"MAINMODEL", 30, "Korvel"},
        {"PRESOPT", 31, "Fixed"},       {"VALIDPHASES", 32, "Vapor-Liquid"}, {"DECANT", 33, "False"},
        {"FRAC_MIN", 34, "0.0001"},     {"C0.SPEC", 35, "Fixed"},      {"C0", 36, "1e-10"},
        {"IN_F_AV", 54, "1"},           {"IN_F_AVREV", 58, "1"},       {"OUT_P_AV", 62, "1"},
        {"OUT_P_AVREV", 66, "1"},       {"OUT_WD_AV", 70, "1"},        {"SOLIDSPRESENT", 73, "No"},
        {"GLOBALCHEM", 75, "{}"},       {"SIMAPP", 76, "{}"},          {"TRUECOMPS", 82, "No"},
        {"F.LOWER", 190, "0"},          {"POLYMERPROP", 191, "False"}, {"SEGMENTS", 192, "{S1, S2}"},
    };
    // Each temperature takes its upper bound at its statement and its lower bound at the next one.
    // For example TIN gets UPPER at 37 and LOWER at 38, so X_IN's 39 follows straight after.
    const std::pair<const char*, int> bounded[] = {{"TIN", 37},      {"T", 44},          {"IN_F_T", 51},
                                                   {"IN_F_TREV", 55}, {"OUT_P_T", 59},    {"OUT_P_TREV", 63},
                                                   {"OUT_WD_T", 67},  {"OTHERSIDEOUTT", 71}};
    // Each mole-fraction array starts uniform, every element being 1/N: 1.0 with one component and
    // one third with three. With no components the arrays have no elements and only their size is
    // checked.
    const std::pair<const char*, int> uniform[] = {
        {"X_IN", 39}, {"X1_IN", 40}, {"X2_IN", 41}, {"Y_IN", 42},    {"Z_IN", 43},       {"X", 46},
        {"X1", 47},   {"X2", 48},    {"Y", 49},     {"Z", 50},       {"IN_F_Z", 53},     {"IN_F_ZREV", 57},
        {"OUT_P_Z", 61}, {"OUT_P_ZREV", 65}, {"OUT_WD_Z", 69}};
    // Each component count runs on a fresh flowsheet with the same two segments, so SEGMENTS
    // always reads "{S1, S2}" at statement 192 and SFLOWC always has two elements.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
        auto m = Make({}, comps);
        ASSERT_TRUE(m);
        // The trace names the component count, since the same wanted values must hold for none,
        // one and three components.
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        for (const auto& w : wants) {
            ExpectStatement(m.get(), w.path, w.stmt, w.text);
            // Every wanted path, including attribute paths such as F.LOWER and C0.SPEC, is also
            // checked for the rank-0 first word.
            EXPECT_EQ(ValueOf(m.get(), w.path).First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
        }
        ExpectEveryGlobalPinned(m.get(), wants);
        // CHEMID and SSIMAPP are given only from elements of their sets.
        EXPECT_EQ(ValueOf(m.get(), "CHEMID").Statement(), 0);
        // Under the default options both read statement 0. With a chemistry and true components,
        // CHEMID is given at 78 and SSIMAPP at 80, as the inlet test shows.
        EXPECT_EQ(ValueOf(m.get(), "SSIMAPP").Statement(), 0);
        for (const auto& [var, stmt] : bounded) {
            ExpectStatement(m.get(), std::string(var) + ".UPPER", stmt, "9726.85");
            ExpectStatement(m.get(), std::string(var) + ".LOWER", stmt + 1, "-253.15");
        }
        for (const auto& [array, stmt] : uniform) {
            // ASSERT stops this component count at the first mis-sized array, since the element
            // paths built next would not exist.
            ASSERT_EQ(FoundAt<QV_Matrix>(m.get(), array).ElementCount(), static_cast<int>(comps.size())) << array;
            for (const auto& c : comps) {
                const std::string path = std::string(array) + "(" + c + ")";
                EXPECT_EQ(ValueOf(m.get(), path).Statement(), stmt) << path;
                // The value is compared exactly with 1.0 / N, so the model must form the same
                // double; for one component it is exactly 1.0.
                EXPECT_EQ(ValueOf(m.get(), path).Real(), 1.0 / comps.size()) << path;
            }
        }
        // GEN gets a zero per component at statement 74. Z_T is only sized, one element per
        // component, and none of its values is checked.
        for (const auto& c : comps) ExpectStatement(m.get(), "GEN(" + c + ")", 74, "0");
        for (const char* array : {"GEN", "Z_T"})
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), array).ElementCount(), static_cast<int>(comps.size())) << array;
        // SFLOWC is indexed by segment, not by component, so it has two elements for every
        // component count.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "SFLOWC").ElementCount(), 2);
        // The solid arrays have no elements because no NCSOLID or CISOLID set is given; the
        // balance test sets both and gets solid terms.
        for (const char* array : {"IN_F_FM_NC", "IN_F_HM_NC", "IN_F_F_CI", "IN_F_H_CI", "OUT_F_FM_NC", "OUT_F_HM_NC",
                                  "OUT_F_F_CI", "OUT_F_H_CI"})
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), array).ElementCount(), 0) << array;
        // Only the outlet vapour-liquid flash exists, and it declares its
        // members under itself.
        EXPECT_EQ(Switched(m.get()), Names{"PFLASH2"});
        // The first element of the PFLASH2 array is itself a model. Its first property's owner
        // must be the flash itself, not the side.
        auto* flash = dynamic_cast<QV_ModelType*>(FoundAt<QV_Matrix>(m.get(), "PFLASH2").ElementAt(0));
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->Property(0)->Owner(), flash);
        ExpectHealthy(m.get());
    }
}

// The first call on a new side: the sets follow the options as they stand
// when it begins (true components "Yes" selects the electrolyte flash), and
// again after its statements (statement 82 made it "No"); both passes use the
// same statement numbers.
TEST_F(Side, IndexSetsAreSizedBeforeAndAfterTheStatements) {
    // Create takes no component list, so the three components go onto the flowsheet before it.
    QV_Flowsheet::Get().SetComponents(kThree);
    auto m = Create("KORVELSIDE");
    ASSERT_TRUE(m);
    // SetDims and then ExecuteAssignments at the rank-0 first word run the first call by hand, so
    // the record holds both index-set passes of that call.
    m->SetDims();
    m->ExecuteAssignments(kvhost::FirstWordAt(0), 0);
    const auto& inits = m->Record().indexInits;
    // Eighteen sets, each initialised once before and once after the statements, give 36 records.
    ASSERT_EQ(inits.size(), 36u);
    const Names sets = {"QV_PSOL_IN_SET1",  "QV_PVAP_IN_SET1",  "QV_PLIQ_IN_SET1",     "QV_PELIQ_IN_SET1",
                        "QV_PLIQW_IN_SET1", "QV_PFLASH2_IN_SET1", "QV_PEFLASH2_IN_SET1", "QV_PFLASH2W_IN_SET1",
                        "QV_PFLASH3_IN_SET1", "QV_PSOL_SET1",    "QV_PVAP_SET1",        "QV_PLIQ_SET1",
                        "QV_PELIQ_SET1",    "QV_PLIQW_SET1",    "QV_PFLASH2_SET1",     "QV_PEFLASH2_SET1",
                        "QV_PFLASH2W_SET1", "QV_PFLASH3_SET1"};
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 18; ++k) {
            // Records run set by set within a pass, at entry pass*18+k. For example pass 1's
            // QV_PFLASH2_SET1 (k = 14) is entry 32, with statement 24.
            const auto& e = inits[pass * 18 + k];
            EXPECT_EQ(e.set, sets[k]);
            EXPECT_EQ(e.stmt, 10 + k);
            EXPECT_EQ(e.pass, pass);
            // Only one set is non-empty in each pass. QV_PEFLASH2_SET1 (statement 25) holds one
            // element in pass 0, QV_PFLASH2_SET1 (statement 24) holds one in pass 1, and every
            // other set has size 0 in both passes.
            const std::string on = pass == 0 ? "QV_PEFLASH2_SET1" : "QV_PFLASH2_SET1";
            EXPECT_EQ(e.size, e.set == on ? 1 : 0) << e.set << " pass " << pass;
        }
    // The recorded base for assignments is one word below the rank-0 first word passed to
    // ExecuteAssignments.
    EXPECT_EQ(m->Record().baseAssignFirst, kvhost::FirstWordAt(0) - 1);
}

// Which sub-models the options switch on, through the whole lifecycle over
// no, one and three components.
TEST_F(Side, OptionsSwitchTheSubModels) {
    const Options& calc = kCalculated;
    // From the cases, without Calculated no inlet model appears even with a feed flash. With
    // Calculated, the inlet twin appears when the version is below 20 ("19.9" and "V21" both count
    // as below). At 20 and above it appears only when GLOBALRFLOW and PDRIVEN are both true, or
    // when FEEDFLASH is "yes".
    struct Case {
        Options user;
        std::map<std::string, Names> flowsheet;  // option sets of the component list
        Names want;
    } cases[] = {
        {{}, {}, {"PFLASH2"}},
        {calc, {}, {"PFLASH2_IN", "PFLASH2"}},
        // The block version reads as the integer it starts with.
        {with(calc, {{"BLOCKVERSION", "19.9"}}), {}, {"PFLASH2_IN", "PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "V21"}}), {}, {"PFLASH2_IN", "PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "20"}}), {}, {"PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "99999999999999999999"}}), {}, {"PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "25"}, {"GLOBALRFLOW", "true"}}), {}, {"PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "25"}, {"PDRIVEN", "true"}}), {}, {"PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "25"}, {"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}}), {},
         {"PFLASH2_IN", "PFLASH2"}},
        {with(calc, {{"BLOCKVERSION", "25"}, {"FEEDFLASH", "yes"}}), {}, {"PFLASH2_IN", "PFLASH2"}},
        {{{"BLOCKVERSION", "0"}, {"FEEDFLASH", "Yes"}}, {}, {"PFLASH2"}},
        {with(calc, {{"VALIDPHASES", "Solid-Only"}}), {}, {"PSOL_IN", "PSOL"}},
        {with(calc, {{"VALIDPHASES", "VAPOR-ONLY"}}), {}, {"PVAP_IN", "PVAP"}},
        {with(calc, {{"VALIDPHASES", "Liquid-Only"}}), {}, {"PLIQ_IN", "PLIQ"}},
        {with(calc, {{"VALIDPHASES", "Liquid-FreeWater"}}), {}, {"PLIQW_IN", "PLIQW"}},
        {with(calc, {{"VALIDPHASES", "vapor-liquid"}}), {}, {"PFLASH2_IN", "PFLASH2"}},
        {with(calc, {{"VALIDPHASES", "Vapor-Liquid-FreeWater"}}), {}, {"PFLASH2W_IN", "PFLASH2W"}},
        {with(calc, {{"VALIDPHASES", "Vapor-Liquid-Liquid"}}), {}, {"PFLASH3_IN", "PFLASH3"}},
        {{{"VALIDPHASES", "Vapor-Only"}}, {}, {"PVAP"}},
        // True components: a chemistry, the true-component approach, and a
        // phase choice that allows it.
        {with(calc, {{"VALIDPHASES", "Liquid-Only"}}), {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"YES"}}},
         {"PELIQ_IN", "PELIQ"}},
        {calc, {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}}, {"PEFLASH2_IN", "PEFLASH2"}},
        {{}, {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"No", "Yes"}}}, {"PEFLASH2"}},
        {{}, {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes", "No"}}}, {"PFLASH2"}},
        {{}, {{"CHEMISTRY", {"<none>"}}, {"TRUE-COMP", {"Yes"}}}, {"PFLASH2"}},
        {{}, {{"TRUE-COMP", {"Yes"}}}, {"PFLASH2"}},
        {with(calc, {{"VALIDPHASES", "Solid-Only"}}), {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}},
         {"PSOL_IN", "PSOL"}},
        {with(calc, {{"VALIDPHASES", "Vapor-Liquid-Liquid"}}), {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}},
         {"PFLASH3_IN", "PFLASH3"}},
        // A user's true-components choice stands; the plain flash is then off.
        {{{"TRUECOMPS", "Yes"}}, {}, {"PEFLASH2"}},
    };
    // Every case runs over no, one and three components, so the switch must not depend on the
    // component count.
    for (const auto& c : cases) {
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            QV_Flowsheet::Get().Reset();
            // Flowsheet option sets go in after Reset and before Make, so each case starts from
            // only its own sets.
            for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
            auto m = Make(c.user, comps);
            ASSERT_TRUE(m);
            std::string trace;
            for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
            // Only the first element of each flowsheet set is traced. The two TRUE-COMP pairs
            // therefore show as "No" and "Yes", although it is the "No, Yes" pair that selects
            // PEFLASH2.
            for (const auto& [k, v] : c.flowsheet) trace += k + "=" + v.front() + " ";
            SCOPED_TRACE(testing::Message() << trace << comps.size() << " components");
            // The lists are compared in order, so the wanted names follow kSubModels order.
            EXPECT_EQ(Switched(m.get()), c.want);
            ExpectHealthy(m.get());
        }
    }
}

// The inputs the side hands its selected sub-models: its inlet values as
// they stand, each under its statement's number and at the side's rank.
TEST_F(Side, InletSubModelsTakeTheSidesInletValues) {
    // The inlet values are all distinct, so every copy can be traced to its source, and components
    // left unset keep their uniform start, printed as third. For example PSOL_IN(1).X takes Z_IN,
    // so its ETHANOL is 0.4 while its WATER stays one third rather than X_IN's 0.5.
    const Options inlet = {{"PRESOPT", "Calculated"}, {"P_IN", "2.5"}, {"H_IN", "-0.1"}, {"HL_IN", "-0.2"},
                           {"HL1_IN", "-0.21"}, {"HL2_IN", "-0.22"}, {"HV_IN", "-0.05"}, {"LF_IN", "0.3"},
                           {"LF1_IN", "0.31"}, {"LF2_IN", "0.32"}, {"VF_IN", "0.7"}, {"RHO_IN", "5"},
                           {"RHOL_IN", "40"}, {"RHOL1_IN", "41"}, {"RHOL2_IN", "42"}, {"RHOV_IN", "0.04"},
                           {"MW_IN", "30"}, {"MWL_IN", "31"}, {"MWL1_IN", "32"}, {"MWL2_IN", "33"},
                           {"MWV_IN", "34"}, {"X_IN(WATER)", "0.5"}, {"X1_IN(WATER)", "0.6"},
                           {"X2_IN(BENZENE)", "0.7"}, {"Y_IN(WATER)", "0.2"}, {"Z_IN(ETHANOL)", "0.4"}};
    // One third as printed: the uniform start of a fraction that the options leave unset among
    // three components.
    const std::string third = "0.3333333333";
    // A chemistry and the true-component approach on the flowsheet, which bring in the electrolyte
    // rows PELIQ and PEFLASH2.
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // The single-phase rows take the matching phase values. PVAP_IN gets RHOV_IN 0.04 and MWV_IN
    // 34, PLIQ_IN gets RHOL_IN 40 and MWL_IN 31, and PSOL_IN gets the mixture's RHO_IN 5 and MW_IN
    // 30. Electrolyte rows first get their phases, chemistry name and balances, then inlet values
    // under their own names such as ZF, HF and RHOLS.
    struct Case {
        Options options;
        std::map<std::string, Names> flowsheet;
        std::vector<Want> wants;
    } cases[] = {
        {{{"VALIDPHASES", "Solid-Only"}}, {},
         {{"PSOL_IN(1).P", 83, "2.5"}, {"PSOL_IN(1).X(ETHANOL)", 84, "0.4"}, {"PSOL_IN(1).X(WATER)", 84, third},
          {"PSOL_IN(1).H", 85, "-0.1"}, {"PSOL_IN(1).RHO", 86, "5"}, {"PSOL_IN(1).MW", 87, "30"}}},
        {{{"VALIDPHASES", "Vapor-Only"}}, {},
         {{"PVAP_IN(1).P", 88, "2.5"}, {"PVAP_IN(1).Y(ETHANOL)", 89, "0.4"}, {"PVAP_IN(1).H", 90, "-0.1"},
          {"PVAP_IN(1).RHO", 91, "0.04"}, {"PVAP_IN(1).MW", 92, "34"}}},
        {{{"VALIDPHASES", "Liquid-Only"}}, {},
         {{"PLIQ_IN(1).P", 93, "2.5"}, {"PLIQ_IN(1).X(ETHANOL)", 94, "0.4"}, {"PLIQ_IN(1).H", 95, "-0.1"},
          {"PLIQ_IN(1).RHO", 96, "40"}, {"PLIQ_IN(1).MW", 97, "31"}}},
        {{{"VALIDPHASES", "liquid-only"}}, electrolyte,
         {{"PELIQ_IN(1).VALIDPHASES", 98, "liquid-only"}, {"PELIQ_IN(1).CHEMISTRYNAME", 99, "Chemistry.GLOBAL"},
          {"PELIQ_IN(1).MATERIALBALANCE", 100, "Yes"}, {"PELIQ_IN(1).ENERGYBALANCE", 101, "Yes"},
          {"PELIQ_IN(1).P", 102, "2.5"}, {"PELIQ_IN(1).ZF(ETHANOL)", 103, "0.4"}, {"PELIQ_IN(1).HF", 104, "-0.1"},
          {"PELIQ_IN(1).RHOLS", 105, "40"}, {"PELIQ_IN(1).MWLS", 106, "31"},
          {"PELIQ(1).VALIDPHASES", 186, "liquid-only"}, {"PELIQ(1).CHEMISTRYNAME", 187, "Chemistry.GLOBAL"},
          {"CHEMID", 78, "Chemistry.GLOBAL"}, {"SSIMAPP", 80, "Yes"}, {"TRUECOMPS", 81, "Yes"}}},
        {{{"VALIDPHASES", "Liquid-FreeWater"}}, {},
         {{"PLIQW_IN(1).P", 107, "2.5"}, {"PLIQW_IN(1).X1(WATER)", 108, "0.6"},
          {"PLIQW_IN(1).X2(BENZENE)", 109, "0.7"}, {"PLIQW_IN(1).Z(ETHANOL)", 110, "0.4"},
          {"PLIQW_IN(1).H", 111, "-0.1"}, {"PLIQW_IN(1).HL1", 112, "-0.21"}, {"PLIQW_IN(1).HL2", 113, "-0.22"},
          {"PLIQW_IN(1).LF1", 114, "0.31"}, {"PLIQW_IN(1).LF2", 115, "0.32"}, {"PLIQW_IN(1).RHOL1", 116, "41"},
          {"PLIQW_IN(1).MWL1", 117, "32"}, {"PLIQW_IN(1).RHOL2", 118, "42"}, {"PLIQW_IN(1).MWL2", 119, "33"}}},
        {{}, {},
         {{"PFLASH2_IN(1).P", 120, "2.5"}, {"PFLASH2_IN(1).Y(WATER)", 121, "0.2"},
          {"PFLASH2_IN(1).Y(BENZENE)", 121, third}, {"PFLASH2_IN(1).X(WATER)", 122, "0.5"},
          {"PFLASH2_IN(1).Z(ETHANOL)", 123, "0.4"}, {"PFLASH2_IN(1).H", 124, "-0.1"},
          {"PFLASH2_IN(1).LF", 125, "0.3"}, {"PFLASH2_IN(1).VF", 126, "0.7"}, {"PFLASH2_IN(1).RHOL", 127, "40"},
          {"PFLASH2_IN(1).MWL", 128, "31"}, {"PFLASH2_IN(1).HL", 129, "-0.2"}, {"PFLASH2_IN(1).HV", 130, "-0.05"},
          {"PFLASH2_IN(1).RHOV", 131, "0.04"}, {"PFLASH2_IN(1).MWV", 132, "34"}}},
        {{}, electrolyte,
         {{"PEFLASH2_IN(1).VALIDPHASES", 133, "Vapor-Liquid"},
          {"PEFLASH2_IN(1).CHEMISTRYNAME", 134, "Chemistry.GLOBAL"},
          {"PEFLASH2_IN(1).MATERIALBALANCE", 135, "Yes"}, {"PEFLASH2_IN(1).ENERGYBALANCE", 136, "Yes"},
          {"PEFLASH2_IN(1).P", 137, "2.5"}, {"PEFLASH2_IN(1).Y(WATER)", 138, "0.2"},
          {"PEFLASH2_IN(1).XS(WATER)", 139, "0.5"}, {"PEFLASH2_IN(1).ZF(ETHANOL)", 140, "0.4"},
          {"PEFLASH2_IN(1).HF", 141, "-0.1"}, {"PEFLASH2_IN(1).HLS", 142, "-0.2"},
          {"PEFLASH2_IN(1).HV", 143, "-0.05"}, {"PEFLASH2_IN(1).LSF", 144, "0.3"},
          {"PEFLASH2_IN(1).VF", 145, "0.7"}, {"PEFLASH2_IN(1).RHOLS", 146, "40"},
          {"PEFLASH2_IN(1).MWLS", 147, "31"}, {"PEFLASH2_IN(1).RHOV", 148, "0.04"},
          {"PEFLASH2_IN(1).MWV", 149, "34"}, {"PEFLASH2(1).VALIDPHASES", 188, "Vapor-Liquid"},
          {"PEFLASH2(1).CHEMISTRYNAME", 189, "Chemistry.GLOBAL"}}},
    };
    // The two three-phase models take the same inputs in the same order.
    for (const auto& [phases, array, first] : {std::tuple<const char*, const char*, int>{"Vapor-Liquid-FreeWater",
                                                                                         "PFLASH2W_IN", 150},
                                               {"Vapor-Liquid-Liquid", "PFLASH3_IN", 168}}) {
        // The eighteen rows take consecutive statements from first, so PFLASH2W_IN uses 150 to 167
        // and PFLASH3_IN starts at 168 right after.
        const std::pair<const char*, const char*> rows[] = {
            {"P", "2.5"},      {"Y(WATER)", "0.2"}, {"X1(WATER)", "0.6"}, {"X2(BENZENE)", "0.7"},
            {"Z(ETHANOL)", "0.4"}, {"H", "-0.1"},   {"HV", "-0.05"},      {"HL1", "-0.21"},
            {"HL2", "-0.22"},  {"LF1", "0.31"},     {"LF2", "0.32"},      {"VF", "0.7"},
            {"RHOL1", "41"},   {"MWL1", "32"},      {"RHOL2", "42"},      {"MWL2", "33"},
            {"RHOV", "0.04"},  {"MWV", "34"}};
        std::vector<Want> wants;
        int stmt = first;
        for (const auto& [member, text] : rows) wants.push_back({std::string(array) + "(1)." + member, stmt++, text});
        // The rows are packed as a Case to match the table below. Its empty flowsheet is never
        // applied, so Reset alone sets up the flowsheet here.
        const Case c{{{"VALIDPHASES", phases}}, {}, wants};
        QV_Flowsheet::Get().Reset();
        // The case's options are added to the shared inlet values; no case repeats an inlet key,
        // so both sets survive.
        Options user = inlet;
        user.insert(c.options.begin(), c.options.end());
        auto m = Make(user);
        ASSERT_TRUE(m);
        // Unlike the table cases, these rows check the statement and text only, not the first
        // word.
        for (const auto& w : c.wants) ExpectStatement(m.get(), w.path, w.stmt, w.text);
        ExpectHealthy(m.get());
    }
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
        Options user = inlet;
        user.insert(c.options.begin(), c.options.end());
        auto m = Make(user);
        ASSERT_TRUE(m);
        // The first wanted path labels the case, since every case starts with a member of its own
        // sub-model.
        SCOPED_TRACE(c.wants.front().path);
        for (const auto& w : c.wants) {
            ExpectStatement(m.get(), w.path, w.stmt, w.text);
            EXPECT_EQ(ValueOf(m.get(), w.path).First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
        }
        ExpectHealthy(m.get());
    }
}

// With the pressure drop fixed no inlet sub-model exists and none is
// assigned; the side gives no sub-model a temperature.
TEST_F(Side, NoInletInputsWithoutTheInletLink) {
    // Version 20 without a feed flash leaves only PFLASH2, so P_IN's 2.5 must not reach
    // PFLASH2(1).P through the inlet statement 120.
    auto m = Make({{"PRESOPT", "Calculated"}, {"BLOCKVERSION", "20"}, {"P_IN", "2.5"}});
    ASSERT_TRUE(m);
    EXPECT_EQ(Switched(m.get()), Names{"PFLASH2"});
    EXPECT_NE(ValueOf(m.get(), "PFLASH2(1).P").Statement(), 120);
    // The outlet flash's temperature is not assigned at the side's rank. The same holds for the
    // inlet flash built next, where the inlet link does exist.
    EXPECT_NE(ValueOf(m.get(), "PFLASH2(1).T").First(), static_cast<unsigned>(kvhost::FirstWordAt(0)));
    auto in = Make({{"PRESOPT", "Calculated"}});
    ASSERT_TRUE(in);
    EXPECT_NE(ValueOf(in.get(), "PFLASH2_IN(1).T").First(), static_cast<unsigned>(kvhost::FirstWordAt(0)));
}

// The lower bound of the flow, and the polymer links of the selected
// sub-models with their own inlet tests.
TEST_F(Side, FlowDirectionAndPolymerLinks) {
    // Polymer rows take two consecutive statements per sub-model from 193, outlet before inlet.
    // PVAP uses 193-194, PVAP_IN 195-196, PLIQ 197-198, PLIQ_IN 199-200 and PLIQW 201-202. Then
    // come PFLASH2 205-206, PFLASH2_IN 207-208, PFLASH2W 209-210 and its inlet 211-212, and
    // PFLASH3 213-214 and its inlet 215-216.
    struct Case {
        Options user;
        // F.LOWER stays 0 from statement 190 unless reverse flow and pressure driving are both on,
        // when it reads -1e+10. The liquid row's inlet link needs that same pair of options, while
        // the vapour row's inlet link needs FEEDFLASH "Yes".
        std::vector<Want> wants;
    } cases[] = {
        {{}, {{"F.LOWER", 190, "0"}, {"POLYMERPROP", 191, "False"}, {"PFLASH2(1).POLYMERPROP", -1, "No"}}},
        {{{"GLOBALRFLOW", "true"}}, {{"F.LOWER", 190, "0"}}},
        {{{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}}, {{"F.LOWER", -1, "-1e+10"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-Liquid"}},
         {{"PFLASH3(1).POLYMERPROP", 213, "yes"}, {"PFLASH3(1).SEGMENTS", 214, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"PRESOPT", "Calculated"}},
         {{"PFLASH3(1).POLYMERPROP", 213, "yes"}, {"PFLASH3_IN(1).POLYMERPROP", 215, "yes"},
          {"PFLASH3_IN(1).SEGMENTS", 216, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}, {"PRESOPT", "Calculated"}},
         {{"PFLASH2W(1).POLYMERPROP", 209, "yes"}, {"PFLASH2W(1).SEGMENTS", 210, "{S1, S2}"},
          {"PFLASH2W_IN(1).POLYMERPROP", 211, "yes"}, {"PFLASH2W_IN(1).SEGMENTS", 212, "{S1, S2}"}}},
        // The version no longer counts for the vapour row: its inlet twin
        // exists but is not linked.
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}, {"PRESOPT", "Calculated"}},
         {{"PVAP(1).POLYMERPROP", 193, "yes"}, {"PVAP(1).SEGMENTS", 194, "{S1, S2}"},
          {"PVAP_IN(1).POLYMERPROP", -1, "No"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}, {"PRESOPT", "Calculated"}, {"FEEDFLASH", "Yes"}},
         {{"PVAP_IN(1).POLYMERPROP", 195, "yes"}, {"PVAP_IN(1).SEGMENTS", 196, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Liquid-Only"}, {"PRESOPT", "Calculated"},
          {"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}},
         {{"PLIQ(1).POLYMERPROP", 197, "yes"}, {"PLIQ(1).SEGMENTS", 198, "{S1, S2}"},
          {"PLIQ_IN(1).POLYMERPROP", 199, "yes"}, {"PLIQ_IN(1).SEGMENTS", 200, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Liquid-FreeWater"}},
         {{"PLIQW(1).POLYMERPROP", 201, "yes"}, {"PLIQW(1).SEGMENTS", 202, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"PRESOPT", "Calculated"}},
         {{"PFLASH2(1).POLYMERPROP", 205, "yes"}, {"PFLASH2(1).SEGMENTS", 206, "{S1, S2}"},
          {"PFLASH2_IN(1).POLYMERPROP", 207, "yes"}, {"PFLASH2_IN(1).SEGMENTS", 208, "{S1, S2}"}}},
        // Rows whose sub-model is switched off assign nothing and look
        // nothing up: the plain flash under true components, the inlet
        // three-phase flash without the inlet link.
        {{{"POLYMERPROP", "true"}, {"TRUECOMPS", "Yes"}}, {{"PEFLASH2(1).VALIDPHASES", 188, "Vapor-Liquid"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"PRESOPT", "Calculated"},
          {"BLOCKVERSION", "20"}},
         {{"PFLASH3(1).POLYMERPROP", 213, "yes"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Solid-Only"}}, {}},
    };
    // Each case runs over no and three components only, each on a fresh flowsheet with two
    // segments through MakeWithSegments.
    for (const auto& c : cases) {
        for (const Names& comps : {Names{}, kThree}) {
            auto m = MakeWithSegments(c.user, comps);
            ASSERT_TRUE(m);
            SCOPED_TRACE(testing::Message() << Trace(c.user) << comps.size() << " components");
            for (const auto& w : c.wants) ExpectStatement(m.get(), w.path, w.stmt, w.text);
            ExpectHealthy(m.get());
        }
    }
}

// The side's equations by group: each group's equation names in emission
// order, "QV_Eqn" left out and a run of one name written name*count. The
// side is the first object set up, so its group base is 0.
std::map<int, std::string> Blocks(QV_ModelType* m) {
    // Walks the record once, grouping each run of equal name and group. The result is keyed by
    // group, so groups print in ascending order while the names within one group keep emission
    // order.
    std::map<int, std::string> out;
    const auto& eqs = m->Record().equations;
    for (size_t i = 0; i < eqs.size();) {
        size_t j = i;
        while (j < eqs.size() && eqs[j].name == eqs[i].name && eqs[j].group == eqs[i].group) ++j;
        std::string& s = out[eqs[i].group];
        // Entries within one group are separated by single spaces.
        if (!s.empty()) s += ' ';
        // substr(6) drops the six-character prefix and keeps any suffix: "QV_Eqn245[1]" becomes
        // "245[1]".
        s += eqs[i].name.substr(6);
        // Only runs longer than one get a count. For example three QV_Eqn211 in a row in group 209
        // give "211*3".
        if (j - i > 1) (s += '*') += std::to_string(j - i);
        i = j;
    }
    return out;
}


// Every equation of the default side, in its group: the outlet flash links,
// the plain forward connection, the balances with the duty's conditional,
// the AV value, the outlet pressure, the fixed pressure change ramp, the
// two-phase mixture and the product outlet's volume.
TEST_F(Side, DefaultOptionsEmitEveryBlockInItsGroup) {
    // No user options, and the components default to the three.
    auto m = Make({});
    ASSERT_TRUE(m);
    // Here each group below 171 is its equation number plus 30; group 163, for example, holds the
    // three QV_Eqn133, one per component. Group 216 holds the procedure equation 245[1], and group
    // 218 holds the product volume equation QV_Eqn286.
    const std::map<int, std::string> want = {
        {161, "131"},
        {162, "132"},
        {163, "133*3"},
        {164, "134"},
        {165, "135"},
        {166, "136"},
        {167, "137"},
        {168, "138"},
        {169, "139"},
        {170, "140"},
        {209, "210 211*3 212 213 214 215 224*3 225"},
        {210, "229 230*3"},
        {211, "233"},
        {212, "235 236"},
        {213, "242"},
        {215, "244"},
        {216, "245[1]"},
        {217, "271 272"},
        {218, "286"},
    };
    EXPECT_EQ(Blocks(m.get()), want);
    // The pressure change is the ramp of the specified change against the
    // outlet pressure, down to the pressure limit.
    const auto& calls = m->ProcRecord().Calls();
    // Under the defaults the side registers exactly one procedure call, the ramp behind
    // QV_Eqn245[1] in group 216.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_NE(calls[0].procedure, nullptr);
    EXPECT_STREQ(calls[0].procedure->RoutineName(), "ZU55ZI_spminrmp");
    EXPECT_EQ(calls[0].group, 216);
    ExpectHealthy(m.get());
}

// Each case builds one side on the three-component flowsheet with two segments. It then compares
// one named equation's token stream with the expected text.
TEST_F(Side, EquationsEmitTheirStreams) {
    const Options& calc = kCalculated;
    // Version 20 with a feed flash of "Yes": the base for the phase-specific pressure-drop forms
    // QV_Eqn252 to QV_Eqn255.
    const Options v20 = with(calc, {{"BLOCKVERSION", "20"}, {"FEEDFLASH", "Yes"}});
    // Decanting with the vapour-liquid-free-water phases brings in the split between OUT_P and
    // OUT_WD.
    const Options decant = {{"DECANT", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}};
    struct Case {
        Options user;
        const char* name;
        const char* stream;
    } cases[] = {
        {calc, "QV_Eqn34", "Minus PFLASH2_IN(1).P P_IN"},
        {calc, "QV_Eqn36", "Minus PFLASH2_IN(1).X(WATER) X_IN(WATER)"},
        {with(calc, {{"VALIDPHASES", "Vapor-Liquid-Liquid"}}), "QV_Eqn84", "Minus PFLASH3_IN(1).HV HV_IN"},
        {{}, "QV_Eqn131", "Minus PFLASH2(1).T T"},
        {{}, "QV_Eqn133", "Minus PFLASH2(1).Z(WATER) Z(WATER)"},
        {{{"TRUECOMPS", "Yes"}}, "QV_Eqn143", "Minus PEFLASH2(1).ZT(WATER) Z(WATER)"},
        {{{"TRUECOMPS", "Yes"}}, "QV_Eqn151", "Minus PEFLASH2(1).GEN(WATER) GEN(WATER)"},
        {decant, "QV_Eqn182", "Minus Y(WATER) PFLASH2W(1).Y(WATER)"},
        {decant, "QV_Eqn187", "Minus HL2 PFLASH2W(1).HL2"},
        {{}, "QV_Eqn211", "Minus IN_F_Z(WATER) Z_IN(WATER)"},
        {decant, "QV_Eqn218", "Minus Times OUT_P_Z(WATER) Plus VF LF1 Plus Times VF Y(WATER) Times LF1 X1(WATER)"},
        {decant, "QV_Eqn219", "Minus Times OUT_P_H Plus VF LF1 Plus Times VF HV Times LF1 HL1"},
        {{{"TRUECOMPS", "Yes"}},
         "QV_Eqn226",
         "Minus IN_F_F Times F_T Minus r1 Sigma GEN(WATER) GEN(ETHANOL) GEN(BENZENE) EndList"},
        {{{"TRUECOMPS", "Yes"}}, "QV_Eqn227", "Minus Times IN_F_F Z_IN(WATER) Times F_T Minus Z(WATER) GEN(WATER)"},
        {{{"TRUECOMPS", "Yes"}},
         "QV_Eqn234",
         "Plus Minus Minus Minus Plus Plus Sigma EndList Sigma EndList Q Times H_IN IN_F_F Sigma EndList Sigma "
         "EndList Times H Abs F"},
        {{{"SOLIDSPRESENT", "Yes"}, {"NCSOLID", "{1}"}, {"CISOLID", "{2}"}},
         "QV_Eqn234",
         "Plus Minus Minus Minus Plus Plus Sigma Times r0.001 Times OUT_F_FM_NC(1) OUT_F_HM_NC(1) EndList Sigma "
         "Times OUT_F_F_CI(2) OUT_F_H_CI(2) EndList Q Times H_IN IN_F_F Sigma Times r0.001 Times IN_F_FM_NC(1) "
         "IN_F_HM_NC(1) EndList Sigma Times IN_F_F_CI(2) IN_F_H_CI(2) EndList Times H Abs F"},
        {{}, "QV_Eqn235", "Plus Minus Divide Q Abs F H_IN H"},
        {{}, "QV_Eqn236", "Minus OTHERSIDEOUTT T"},
        {{{"MAINMODEL", "MKorvel"}}, "QV_Eqn237", "Plus Divide Q Max Abs F EPS Minus H H_IN"},
        {decant, "QV_Eqn239", "Minus VL1F Plus LF1 VF"},
        {{}, "QV_Eqn242", "Minus OUT_P_AV IN_F_AV"},
        {{{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}}, "QV_Eqn243", "Minus OUT_P_AVREV IN_F_AVREV"},
        {{}, "QV_Eqn244", "Plus OUT_P_P Minus PDROP IN_F_P"},
        {with(calc, {{"BLOCKVERSION", "20"}, {"FEEDFLASH", "No"}}), "QV_Eqn251",
         "Minus PDROPC Times Times C0 MW_IN Times Times IN_F_F Plus Abs IN_F_F EPS IN_F_V"},
        {with(v20, {{"VALIDPHASES", "Solid-Only"}}), "QV_Eqn252",
         "Minus PDROPC Divide Times Times C0 MW_IN Times IN_F_F Plus Abs IN_F_F EPS Plus RHO_IN EPS"},
        {with(v20, {{"VALIDPHASES", "Vapor-Only"}}), "QV_Eqn253",
         "Minus PDROPC Divide Times Times C0 MWV_IN Times F Plus Abs F EPS Plus RHOV_IN EPS"},
        {with(v20, {{"VALIDPHASES", "Liquid-FreeWater"}}), "QV_Eqn254",
         "Minus PDROPC Divide Times Times C0 MWL_IN Times IN_F_F Plus Abs IN_F_F EPS Plus RHOL_IN EPS"},
        {v20, "QV_Eqn255",
         "Minus PDROPC Times Times C0 IN_F_F Times Times Plus Abs IN_F_F EPS Plus Times MWL_IN LF_IN Times MWV_IN "
         "VF_IN Plus Divide LF_IN Plus RHOL_IN EPS Divide VF_IN Plus RHOV_IN EPS"},
        {with(calc, {{"VALIDPHASES", "Vapor-Only"}}), "QV_Eqn256",
         "Minus Divide PDROPC Plus Abs F EPS Divide Times Times C0 MWV_IN F Times r0.5 Times RHOV_IN Plus r1 "
         "Divide P_IN P"},
        {with(calc, {{"VALIDPHASES", "Liquid-Only"}}), "QV_Eqn257",
         "Minus Divide Times PDROPC RHOL_IN Plus Abs F EPS Times Times C0 MWL_IN F"},
        {calc, "QV_Eqn258",
         "Minus Divide PDROPC Plus Abs F EPS Times C0 Plus Divide Times Times MWL_IN LF_IN Times F LF_IN RHOL_IN "
         "Divide Times Times MWV_IN VF_IN Times F VF_IN Times r0.5 Times RHOV_IN Plus r1 Divide P_IN P"},
        {{{"VALIDPHASES", "Liquid-FreeWater"}},
         "QV_Eqn263",
         "Minus r1 Times RHOL Plus Divide BETA RHOL1 Divide Minus r1 BETA RHOL2"},
        {{{"VALIDPHASES", "Liquid-FreeWater"}}, "QV_Eqn265", "Minus MWL Plus Times BETA MWL1 Times Minus r1 BETA MWL2"},
        {with(calc, {{"VALIDPHASES", "Liquid-FreeWater"}, {"FEEDFLASH", "Yes"}}), "QV_Eqn268",
         "Minus r1 Times RHOL_IN Plus Divide BETA_IN RHOL1_IN Divide Minus r1 BETA_IN RHOL2_IN"},
        {{}, "QV_Eqn271", "Minus MW Plus Times VF MWV Times LF MWL"},
        {{}, "QV_Eqn272", "Minus r1 Times RHO Plus Divide LF RHOL Divide VF RHOV"},
        {{{"VALIDPHASES", "Vapor-Liquid-Liquid"}},
         "QV_Eqn273",
         "Minus r1 Times RHO Plus Plus Divide VF RHOV Divide LF1 RHOL1 Divide LF2 RHOL2"},
        {decant, "QV_Eqn283", "Minus r1 Times OUT_WD_V RHOL2"},
        {decant, "QV_Eqn285", "Minus Times OUT_P_V Plus VF LF1 Plus Divide VF RHOV Divide LF1 RHOL1"},
        {{}, "QV_Eqn286", "Minus r1 Times OUT_P_V RHO"},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}}, "QV_Eqn287", "Minus PVAP(1).ZMOMC ZMOMC"},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}}, "QV_Eqn288", "Minus PVAP(1).SFLOWC(S1) SFLOWC(S1)"},
    };
    for (const Case& c : cases) {
        auto m = MakeWithSegments(c.user, kThree);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.name);
        // For a name emitted once per component, the expected stream is its WATER instance.
        const QV_RecEquation* eq = FindEquation(m.get(), c.name);
        ASSERT_NE(eq, nullptr);
        // Streams are in prefix order. For example "Minus r1 Times RHO Plus Divide LF RHOL Divide
        // VF RHOV" is 1 - RHO*(LF/RHOL + VF/RHOV). Sigma ... EndList sums a list, which is empty
        // when no element exists.
        EXPECT_EQ(StreamText(m.get(), eq->tokens), c.stream);
    }
}

// The run-time conditionals: their names, conditions and alternatives at
// one set of indices.
TEST_F(Side, ConditionalsChooseBetweenAlternativesAtOneIndex) {
    // Reverse flow with pressure driving gives exactly two run-time conditionals, the
    // flow-direction one first.
    auto m = Make({{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}});
    ASSERT_TRUE(m);
    const QV_Record& rec = m->Record();
    ASSERT_EQ(rec.conditionals.size(), 2u);
    const auto& if7 = rec.conditionals[0];
    EXPECT_EQ(if7.name, "QV_If7");
    EXPECT_EQ(if7.flag, 1);
    // The connection chooses its branch by F >= 0, where i0 is the integer zero.
    EXPECT_EQ(StreamText(m.get(), if7.condition), "GreaterEqual F i0");
    // 8 + 3 N equations in each alternative, at the same indices.
    ASSERT_EQ(if7.equations[0].size(), 17u);
    ASSERT_EQ(if7.equations[1].size(), 17u);
    // Pairwise equal indices give each forward equation a reverse partner at the same place, so
    // switching branch swaps equation for equation.
    for (size_t i = 0; i < 17; ++i)
        EXPECT_EQ(rec.equations[static_cast<size_t>(if7.equations[0][i])].index,
                  rec.equations[static_cast<size_t>(if7.equations[1][i])].index);
    EXPECT_EQ(rec.equations[static_cast<size_t>(if7.equations[0][0])].name, "QV_Eqn188");
    EXPECT_EQ(rec.equations[static_cast<size_t>(if7.equations[1][0])].name, "QV_Eqn199");
    // Group 209 holds both branches back to back: 17 equations from QV_Eqn188 through QV_Eqn198,
    // then 17 from QV_Eqn199 through QV_Eqn209.
    EXPECT_EQ(Blocks(m.get())[209],
              "188 189*3 190 191 192 193 194*3 195 196 197 198*3 199 200*3 201 202 203 204 205*3 206 207 208 209*3");
    const auto& if15 = rec.conditionals[1];
    EXPECT_EQ(if15.name, "QV_If15");
    // The second conditional tests |F| > EPS, where EPS is 1e-05 under the defaults.
    EXPECT_EQ(StreamText(m.get(), if15.condition), "Greater Abs F EPS");
    // The duty is divided by the flow only while the flow is off zero.
    auto* flow = At<QV_REALVARIABLE>(m.get(), "F");
    ASSERT_NE(flow, nullptr);
    const QV_RecEquation* duty = FindEquation(m.get(), "QV_Eqn235");
    const QV_RecEquation* temperature = FindEquation(m.get(), "QV_Eqn236");
    ASSERT_TRUE(duty && temperature);
    // The duty and temperature equations share one index, being the two alternatives of QV_If15.
    EXPECT_EQ(duty->index, temperature->index);
    // At F = -2, |F| exceeds EPS, so the duty form QV_Eqn235 is active. At F = 0 it does not, and
    // QV_Eqn236 instead holds T to OTHERSIDEOUTT.
    flow->SetCurrentValue(-2.0);
    EXPECT_TRUE(kvhost::IsActive(rec, *duty));
    EXPECT_FALSE(kvhost::IsActive(rec, *temperature));
    flow->SetCurrentValue(0.0);
    EXPECT_FALSE(kvhost::IsActive(rec, *duty));
    EXPECT_TRUE(kvhost::IsActive(rec, *temperature));
    ExpectHealthy(m.get());
}

// Which statements each option combination emits, group by group (three
// components that every sub-model shares, two segments), and the mirror and
// stream checks of each with no, one and three components.
TEST_F(Side, OptionsSelectTheirStatements) {
    const Options& calc = kCalculated;
    // Reverse flow with pressure driving, which brings in QV_Eqn243 in group 214 and the reverse
    // branch of the connection.
    const Options rflow = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
    // Only the listed groups are checked; unlisted groups may hold anything.
    struct Case {
        Options user;
        std::map<int, std::string> want;  // "" for a group that holds nothing
    } cases[] = {
        {{{"DECANT", "true"}, {"VALIDPHASES", "Liquid-FreeWater"}},
         {{151, "121"},
          {153, "123*3"},
          {160, "130"},
          {208, "178*3 179*3 180 181"},
          {209, "210 211*3 212 213 214 215 216*3 217 220 221 222*3 223"},
          {211, "231 232"},
          {213, "238[1] 241[1]"},
          {217, "263 264 265 266 267"},
          {218, "283 284"}}},
        {{{"DECANT", "true"}, {"VALIDPHASES", "vapor-liquid-freewater"}},
         {{208, "182*3 183*3 184*3 185 186 187"},
          {209, "210 211*3 212 213 214 215 218*3 219 220 221 222*3 223"},
          {213, "239 240[1] 241[1]"},
          {217, "273 274 275 276 277[1] 278"},
          {218, "283 285"}}},
        {{{"DECANT", "true"}},
         {{208, ""}, {209, "210 211*3 212 213 214 215 220 221 222*3 223"}, {213, "241[1]"}, {218, "283"}}},
        {with(with(calc, rflow), {{"DECANT", "true"}, {"VALIDPHASES", "Liquid-FreeWater"}}),
         {{51, "21"},
          {52, "22*3"},
          {63, "33"},
          {208, "178*3 179*3 180 181"},
          {214, "243"},
          {216, "247 257"},
          {217, "263 264 265 266 267 268 269 270"}}},
        {calc,
         {{64, "34"},
          {65, "35*3"},
          {66, "36*3"},
          {67, "37*3"},
          {76, "46"},
          {214, ""},
          {216, "249[1] 258"},
          {217, "271 272"}}},
        {with(calc, {{"BLOCKVERSION", "20"}, {"FEEDFLASH", "No"}}), {{64, ""}, {216, "249[1] 250[1] 251"}}},
        // A feed-flash value that is neither "Yes" nor "No" leaves the
        // phases to choose the correlation.
        {with(calc, {{"BLOCKVERSION", "20"}}), {{64, ""}, {216, "249[1] 255"}}},
        {with(calc, {{"PDRIVEN", "true"}}), {{214, ""}, {216, "248[1] 258"}}},
        {rflow, {{214, "243"}, {216, "246"}}},
        {{{"TRUECOMPS", "Yes"}},
         {{161, ""}, {171, "141"}, {173, "143*3"}, {181, "151*3"}, {210, "226 227*3 228"}, {212, "234"}}},
        {{{"TRUECOMPS", "Yes"}, {"VALIDPHASES", "Liquid-Only"}, {"PRESOPT", "Calculated"}},
         {{46, "16"}, {47, "17*3"}, {50, "20"}, {146, "116*3"}, {150, "120*3"}, {217, "261 262"}}},
        {{{"SOLIDSPRESENT", "Yes"}, {"NCSOLID", "{1,2}"}, {"CISOLID", "{1}"}}, {{210, "229 230*3"}, {212, "234"}}},
        {{{"MAINMODEL", "MKorvel"}}, {{212, "237"}}},
        {with(calc, {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"FEEDFLASH", "Yes"}}),
         {{108, "78"},
          {109, "79*3"},
          {125, "95"},
          {195, "165"},
          {207, "177"},
          {216, "249[1] 258"},
          {217, "273 274 275 276 277[1] 278 279 280 281 282[1]"}}},
        {with(calc, {{"VALIDPHASES", "Solid-Only"}}),
         {{31, "1"}, {32, "2*3"}, {35, "5"}, {126, "96"}, {128, "98*3"}, {131, "101"}, {216, "249[1] 258"}, {217, ""}}},
        {{{"VALIDPHASES", "Vapor-Only"}}, {{132, "102"}, {134, "104*3"}, {137, "107"}, {217, "259 260"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}, {"PRESOPT", "Calculated"}, {"FEEDFLASH", "Yes"}},
         {{216, "249[1] 256"}, {219, "287 288*2 289 290 291*2 292"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}, {"PRESOPT", "Calculated"}},
         {{36, "6"}, {219, "287 288*2 289"}}},
        {{{"POLYMERPROP", "true"}, {"PRESOPT", "Calculated"}}, {{219, "305 306*2 307 308 309*2 310"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Liquid-FreeWater"}}, {{219, "299 300*2 301"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}, {"PRESOPT", "Calculated"}},
         {{219, "311 312*2 313 314 315*2 316"}}},
        // Sub-models that a polymer row admits but the options switched
        // off take no part: the plain flash under true components, the
        // inlet three-phase flash without the inlet link.
        {{{"POLYMERPROP", "true"}, {"TRUECOMPS", "Yes"}}, {{219, ""}}},
        {{{"POLYMERPROP", "true"},
          {"VALIDPHASES", "Vapor-Liquid-Liquid"},
          {"PRESOPT", "Calculated"},
          {"BLOCKVERSION", "20"}},
         {{108, ""}, {219, "317 318*2 319"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Solid-Only"}}, {{219, ""}}},
    };
    // Every case is built over no, one and three components and must be healthy each time. Group
    // contents are compared only with three components, since run counts such as "*3" follow the
    // component count.
    for (const auto& c : cases) {
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            auto m = MakeWithSegments(c.user, comps);
            ASSERT_TRUE(m);
            SCOPED_TRACE(testing::Message() << Trace(c.user) << comps.size() << " components");
            ExpectHealthy(m.get());
            if (comps.size() != kThree.size()) continue;
            auto blocks = Blocks(m.get());
            // blocks[group] inserts an empty string for a missing group, and Blocks never stores
            // an empty entry. A wanted "" therefore passes exactly when the group emitted nothing.
            for (const auto& [group, names] : c.want) EXPECT_EQ(blocks[group], names) << "group " << group;
        }
    }
}

// The balances and the connection vanish at a point built here from the
// relations they stand for; the duty moves the energy balance one for one,
// and a reversed flow leaves its outlet term unchanged.
TEST_F(Side, BalancesVanishAtAConsistentPoint) {
    // True components with two NC solids and one CI solid, so that the mole balances and the solid
    // terms of the energy balance QV_Eqn234 all take part.
    auto m = Make({{"TRUECOMPS", "Yes"}, {"NCSOLID", "{1,2}"}, {"CISOLID", "{1}"}});
    ASSERT_TRUE(m);
    QV_ModelType* p = m.get();
    // Sets a variable's current value by path. ASSERT_NE only leaves the lambda, so a missing path
    // is reported and the test goes on.
    auto set = [&](const std::string& path, double v) {
        auto* x = At<QV_REALVARIABLE>(p, path);
        ASSERT_NE(x, nullptr) << path;
        x->SetCurrentValue(v);
    };
    // The mole balance point: with GEN summing to -0.005, IN_F_F = 10 * (1 + 0.005) = 10.05. That
    // makes QV_Eqn226, IN_F_F - F_T*(1 - sum GEN), zero.
    const double ft = 10.0;
    const std::vector<double> z = {0.5, 0.3, 0.2}, gen = {0.01, -0.02, 0.005};
    double genSum = 0;
    for (double g : gen) genSum += g;
    const double inFlow = ft * (1.0 - genSum);
    set("F_T", ft);
    set("F", ft);
    set("IN_F_F", inFlow);
    // Each inlet fraction is chosen so that IN_F_F*Z_IN(i) equals F_T*(Z(i) - GEN(i)). For WATER
    // that is 10*(0.5 - 0.01)/10.05, about 0.4876, which zeroes QV_Eqn227.
    for (size_t i = 0; i < kThree.size(); ++i) {
        const std::string c = "(" + kThree[i] + ")";
        set("Z" + c, z[i]);
        set("GEN" + c, gen[i]);
        set("Z_IN" + c, ft * (z[i] - gen[i]) / inFlow);
    }
    // Enthalpies, NC mass flows and mass enthalpies for solids 1 and 2, and one CI solid with the
    // same flow in and out.
    const double hIn = -0.1, h = -0.05;
    const std::vector<double> fmIn = {100, 50}, hmIn = {-2, -3}, fmOut = {100, 50}, hmOut = {-1.5, -2.5};
    const double fCi = 2, hCiIn = -0.3, hCiOut = -0.25;
    set("H_IN", hIn);
    set("H", h);
    // Q closes the energy balance, inlet terms minus outlet terms: -0.1*10.05 - (-0.05*10) +
    // 2*(-0.3) - 2*(-0.25) = -0.605 before the NC terms.
    double q = hIn * inFlow - h * ft + fCi * hCiIn - fCi * hCiOut;
    for (int i = 0; i < 2; ++i) {
        const std::string k = std::string("(").append(std::to_string(i + 1)) + ")";
        set("IN_F_FM_NC" + k, fmIn[i]);
        set("IN_F_HM_NC" + k, hmIn[i]);
        set("OUT_F_FM_NC" + k, fmOut[i]);
        set("OUT_F_HM_NC" + k, hmOut[i]);
        // NC terms enter scaled by 0.001. Solid 1 adds 0.001*(-200 + 150) = -0.05 and solid 2 adds
        // 0.001*(-150 + 125) = -0.025, so Q ends at -0.68.
        q += 0.001 * (fmIn[i] * hmIn[i] - fmOut[i] * hmOut[i]);
    }
    set("IN_F_F_CI(1)", fCi);
    set("IN_F_H_CI(1)", hCiIn);
    set("OUT_F_F_CI(1)", fCi);
    set("OUT_F_H_CI(1)", hCiOut);
    set("Q", q);
    // Evaluates every instance of the named equation at the current values, giving one residual
    // per component for per-component equations.
    auto residuals = [&](const std::string& name) {
        std::vector<double> out;
        for (const auto& e : p->Record().equations)
            if (e.name == name) {
                const auto r = kvhost::Evaluate(e.tokens);
                EXPECT_TRUE(r.ok) << name << ": " << r.error;
                out.push_back(r.value);
            }
        EXPECT_FALSE(out.empty()) << name;
        return out;
    };
    // All five must vanish at this point within 1e-12.
    for (const char* name : {"QV_Eqn226", "QV_Eqn227", "QV_Eqn228", "QV_Eqn233", "QV_Eqn234"})
        for (double r : residuals(name)) EXPECT_NEAR(r, 0.0, 1e-12) << name;
    set("Q", q + 1.0);
    // The residual reads Q plus the outlet terms plus H*|F| minus the inlet terms, so raising Q by
    // one raises it by exactly one.
    EXPECT_NEAR(residuals("QV_Eqn234").at(0), 1.0, 1e-12);
    set("Q", q);
    set("F", -ft);
    // Flipping F to -10 leaves H*|F| unchanged, so the balance stays closed.
    EXPECT_NEAR(residuals("QV_Eqn234").at(0), 0.0, 1e-12);
    // A generation that the inlet does not account for is a mole imbalance.
    set("GEN(WATER)", gen[0] + 0.01);
    // Raising GEN(WATER) by 0.01 lifts the generation sum. F_T*(1 - sum) then drops by 10*0.01, so
    // the residual rises by 0.1.
    EXPECT_NEAR(residuals("QV_Eqn226").at(0), ft * 0.01, 1e-12);
}

// Every procedure call of the side answers the solver: the AV ramps, the
// pressure-change ramp and limit, the inlet molecular weight and the split
// fraction.
TEST_F(Side, ProcedureCallsEvaluate) {
    // Three option sets whose own calls number 1, 4 and 3, as listed in the following array. The
    // next test names the same calls: the defaults' QV_Eqn245[1], the decanting set's four, and
    // the pressure-driven three-phase set's three.
    const Options cases[] = {
        {},
        {{"DECANT", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}},
        with(
            kCalculated,
            {{"PDRIVEN", "true"}, {"BLOCKVERSION", "20"}, {"FEEDFLASH", "No"}, {"VALIDPHASES", "Vapor-Liquid-Liquid"}}),
    };
    const size_t calls[] = {1, 4, 3};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(Trace(cases[i]));
        auto m = Make(cases[i]);
        ASSERT_TRUE(m);
        size_t own = 0;
        // EvaluateProcedures also returns the sub-models' calls. Every call must evaluate, but
        // only those owned by the side are counted.
        for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
            EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
            if (e.owner == m.get()) ++own;
        }
        EXPECT_EQ(own, calls[i]);
    }
}
// Each procedure call of the side as it registers it: its name, routine,
// group, constructor mode and arguments (inputs, then the output), under the
// side itself and with a call-site identifier of its own.
TEST_F(Side, ProcedureCallsBindTheirArgumentsInOrder) {
    const Options decant = {{"DECANT", "true"}};
    struct Call {
        const char* name;
        const char* routine;
        int group, mode;
        const char* arguments;
    };
    // Each call's arguments are its inputs followed by its one output. For example p4 ramps PDROPR
    // against P and P_MIN into PDROP, and p7 takes the three Z_IN values and yields MW_IN.
    const Call p1 = {"QV_Eqn238[1]", "ZU55ZI_spminrmp", 213, 0, "IN_F_AV LF1 FRAC_MIN OUT_P_AV"};
    const Call p2 = {"QV_Eqn240[1]", "ZU55ZI_spminrmp", 213, 0, "IN_F_AV VL1F FRAC_MIN OUT_P_AV"};
    const Call p3 = {"QV_Eqn241[1]", "ZU55ZI_spminrmp", 213, 0, "IN_F_AV LF2 FRAC_MIN OUT_WD_AV"};
    const Call p4 = {"QV_Eqn245[1]", "ZU55ZI_spminrmp", 216, 0, "PDROPR P P_MIN PDROP"};
    const Call p5 = {"QV_Eqn248[1]", "ZU55ZI_splim", 216, 0, "PDROP DPMIN DPMAX PDROPC"};
    const Call p6 = {"QV_Eqn249[1]", "ZU55ZI_spminrmp", 216, 0, "PDROPC P P_MIN PDROP"};
    const Call p7 = {"QV_Eqn250[1]", "ZU55ZI_gpi0wx", 216, 0, "Z_IN(WATER) Z_IN(ETHANOL) Z_IN(BENZENE) MW_IN"};
    // The two calls on ZU55ZI_spdivi are built in mode 20; every other call is built in mode 0.
    const Call p8 = {"QV_Eqn277[1]", "ZU55ZI_spdivi", 217, 20, "LF1 LF BETA"};
    const Call p9 = {"QV_Eqn282[1]", "ZU55ZI_spdivi", 217, 20, "LF1_IN LF_IN BETA_IN"};
    struct Case {
        Options user;
        std::vector<Call> calls;
    } cases[] = {
        {with(decant, {{"VALIDPHASES", "Liquid-FreeWater"}}), {p1, p3, p4}},
        {with(decant, {{"VALIDPHASES", "Vapor-Liquid-FreeWater"}}), {p2, p3, p4, p8}},
        {with(kCalculated, {{"PDRIVEN", "true"}, {"BLOCKVERSION", "20"}, {"FEEDFLASH", "No"},
                            {"VALIDPHASES", "Vapor-Liquid-Liquid"}}),
         {p5, p7, p8}},
        {with(kCalculated, {{"FEEDFLASH", "Yes"}, {"VALIDPHASES", "Vapor-Liquid-Liquid"}}), {p6, p8, p9}},
    };
    // Maps each call-site identifier to the first call name seen with it. Across the four cases
    // all nine calls appear, and p3, p4 and p8 appear more than once.
    std::map<int, std::string> sites;  // call-site identifier -> name
    for (const auto& c : cases) {
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        SCOPED_TRACE(Trace(c.user));
        // Maps each operand to its member name, used below to print a procedure's arguments.
        const auto names = kvhost::OperandNames(m.get());
        const auto& calls = m->ProcRecord().Calls();
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& want = c.calls[i];
            const QV_RecProcCall& call = calls[i];
            // Each call covers exactly one equation, whose position indexes both the procedure
            // record and the record's equations.
            ASSERT_EQ(call.equations.size(), 1u) << want.name;
            const size_t pos = static_cast<size_t>(call.equations[0]);
            const QV_ProcedureEquationType* eq = m->ProcRecord().EquationAt(pos);
            ASSERT_NE(eq, nullptr) << want.name;
            EXPECT_STREQ(eq->DisplayName(), want.name);
            EXPECT_EQ(eq->Owner(), m.get()) << want.name;
            EXPECT_EQ(eq->Flag(), 0) << want.name;
            EXPECT_EQ(m->Record().equations[pos].group, want.group) << want.name;
            const QV_ProcedureType* p = call.procedure;
            ASSERT_NE(p, nullptr) << want.name;
            EXPECT_STREQ(p->RoutineName(), want.routine) << want.name;
            EXPECT_EQ(p->Mode(), want.mode) << want.name;
            std::string arguments;
            // Arguments are read in element order up to ElementCapacity. An element without a name
            // prints "?", so the mismatch shows in the compared string.
            for (long long k = 0; k < p->ElementCapacity(); ++k) {
                const auto it = names.find(p->Element(k));
                arguments += (k ? " " : "") + (it != names.end() ? it->second : std::string("?"));
            }
            EXPECT_EQ(arguments, want.arguments) << want.name;
            // One identifier per call statement, the same in every case.
            const auto [site, fresh] = sites.emplace(eq->Statement(), want.name);
            EXPECT_EQ(site->second, want.name) << "identifier " << eq->Statement();
        }
        // The set-up counts each call in the same group.
        const auto& counts = m->ProcRecord().Counts();
        // One count per call, in call order, each counting a single equation in the same group as
        // its call.
        ASSERT_EQ(counts.size(), c.calls.size());
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(counts[i].group, c.calls[i].group) << c.calls[i].name;
            EXPECT_EQ(counts[i].equations, 1) << c.calls[i].name;
        }
    }
    // Nine distinct identifiers, one for each call statement from p1 to p9.
    EXPECT_EQ(sites.size(), 9u);
}
}  // namespace
