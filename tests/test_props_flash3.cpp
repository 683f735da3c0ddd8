// The three-phase flash sub-model: its members, numbered assignments, the
// statements each combination of options selects, the streams of its
// explicit equations, residuals at chosen points, and its procedure calls
// evaluated through the stand-in routines.
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"
#include "procedures/procedures.h"
#include "runtime/model.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

using Names = std::vector<std::string>;
using Options = std::map<std::string, std::string>;
// The three components most tests build over; their order is the order feed[] in
// ProcedureBasesAgreeOnOneSplit maps onto, WATER first, and the order Sigma lists in the equation
// streams follow.
const Names kThree = {"WATER", "ETHANOL", "METHANE"};

// The members, in the order they are declared to the platform (the key
// component index set before the array over it); null: no description.
const std::vector<Member> kMembers = {
    {"GLOBALFLASHBASIS", nullptr, "Global flash calculation method"},
    {"GLOBALFLASHSMOOTHTOL", nullptr, "Global tolerance for SmoothEquation flash"},
    {"GLOBALLLSTABILITYCHECK", nullptr, "Check for liquid-liquid stability - requires tearing = Update"},
    {"GLOBALPROPDAMPING", nullptr, "Flag for damping local property coefficients"},
    {"GLOBALPROPMODE", nullptr, "Global property mode"},
    {"P_MAX", nullptr, "Pressure upper limit (bar)"},
    {"P_MIN", nullptr, "Pressure lower limit (bar)"},
    {"T_MAX", nullptr, "Temperature upper limit (C)"},
    {"T_MIN", nullptr, "Temperature lower limit (C)"},
    {"PROPMODE", nullptr, "Property calculation method"},
    {"EFFTYPE", nullptr, "Efficiency type"},
    {"FLASHBASIS", nullptr, "Basis for solving flash"},
    {"RIGOR", nullptr, nullptr},
    {"PROPDAMPING", nullptr, "Local property damping flag"},
    {"FLASHSMOOTHTOL", nullptr, "Tolerance for SmoothEquation Flash"},
    {"LLSTABILITYCHECK", nullptr, "Check for liquid-liquid stability"},
    {"KEYCOMPS", nullptr, "Key components"},
    {"QV_KEYCOMPSA_SET1", nullptr, nullptr},
    {"KEYCOMPSA", nullptr, nullptr},
    {"LIQIDMETHOD", nullptr, "Liquid phase identification method"},
    {"VALIDPHASES", nullptr, nullptr},
    {"T", nullptr, nullptr},
    {"P", nullptr, nullptr},
    {"X1", nullptr, nullptr},
    {"X2", nullptr, nullptr},
    {"Y", nullptr, nullptr},
    {"Z", nullptr, nullptr},
    {"LF1", nullptr, nullptr},
    {"LF2", nullptr, nullptr},
    {"VF", nullptr, nullptr},
    {"VFR", nullptr, nullptr},
    {"H", nullptr, nullptr},
    {"HL1", nullptr, nullptr},
    {"HL2", nullptr, nullptr},
    {"HV", nullptr, nullptr},
    {"RHOL1", nullptr, nullptr},
    {"RHOL2", nullptr, nullptr},
    {"RHOV", nullptr, nullptr},
    {"MWL1", nullptr, nullptr},
    {"MWL2", nullptr, nullptr},
    {"MWV", nullptr, nullptr},
    {"EFF1", nullptr, "Liquid 1 component efficiency"},
    {"EFF2", nullptr, "Liquid 2 component efficiency"},
    {"YIN", nullptr, nullptr},
    {"RESID", nullptr, nullptr},
    {"K1", nullptr, nullptr},
    {"K2", nullptr, nullptr},
    {"RHOML1", nullptr, nullptr},
    {"RHOML2", nullptr, nullptr},
    {"LOCK1", nullptr, nullptr},
    {"LOCK2", nullptr, nullptr},
    {"VFACTOR", nullptr, nullptr},
    {"L1FACTOR", nullptr, nullptr},
    {"L2FACTOR", nullptr, nullptr},
    {"ZFACTOR", nullptr, nullptr},
    {"DSID", nullptr, nullptr},
    {"POLYMERPROP", nullptr, nullptr},
    {"SEGMENTS", nullptr, nullptr},
    {"ZMOMC", nullptr, nullptr},
    {"SFLOWC", nullptr, nullptr},
    {"SMOMC", nullptr, nullptr}};

// The statements: number, name or label, statement identifier (0 for an
// explicit equation), and the equations one emission creates: `scalar`
// plus `perComponent` times the number of components.
struct Statement {
    // The statement number Expected looks rows up by; numbers run 1 to 92 with no gaps, which
    // OptionsSelectTheirStatements relies on when it counts 92 distinct numbers reached.
    int no;
    // Names repeat across numbers (7, 11 and 64 are all Equilibrium5; 14, 15, 45 and 46 are all
    // Loc_flash3_par), so only the number identifies a row.
    const char* name;
    // Copied unchanged into Emitted::id, so it must equal what the procedure record reports as the
    // call's statement; 0 must line up with Emissions, which gives every explicit equation id 0.
    int id;
    // Worked example: row 68 has scalar 6 and perComponent 3, so over three components it makes 6
    // + 3*3 = 15 equations; row 29 has 0 and 1, so over no components it makes none and Expected
    // drops it.
    int scalar, perComponent;
};
// clang-format off
const std::vector<Statement> kStatements = {
    {1, "Phase_fractions", 0, 1, 0},        {2, "Required_VF", 0, 1, 0},
    {3, "Enth_constraint", 0, 1, 0},        {4, "Comp_constraint", 0, 1, 0},
    {5, "Equilibrium3", 0, 1, 0},           {6, "Equilibrium4", 0, 1, 0},
    {7, "Equilibrium5", 357725440, 1, 0},   {8, "Equilibrium6", 357723648, 1, 0},
    {9, "Equilibrium7", 357721856, 1, 0},   {10, "Equilibrium8", 0, 1, 0},
    {11, "Equilibrium5", 0, 1, 0},          {12, "Equilibrium6", 0, 1, 0},
    {13, "Equilibrium7", 0, 1, 0},
    {14, "Loc_flash3_par", 357724432, 3, 0}, {15, "Loc_flash3_par", 357722416, 3, 0},
    {16, "QV_Eqn16", 0, 1, 0},              {17, "QV_Eqn17", 0, 1, 0},
    {18, "Rig_enth_mol_vap", 357724544, 1, 0}, {19, "Rig_dens_mol_vap", 357723760, 1, 0},
    {20, "Rig_mole_dens_liq1", 0, 1, 0},    {21, "Rig_mole_dens_liq2", 0, 1, 0},
    {22, "Rig_MW_liq1", 357725664, 1, 0},   {23, "Rig_MW_liq2", 357727120, 1, 0},
    {24, "Rig_MW_vap", 357726448, 1, 0},
    {25, "Rig_enth_mol_liq1", 357720848, 1, 0}, {26, "Rig_dens_mol_liq1", 357725888, 1, 0},
    {27, "Rig_enth_mol_liq2", 357726784, 1, 0}, {28, "Rig_dens_mol_liq2", 357722528, 1, 0},
    {29, "Rig_kvalues1", 357726000, 0, 1},  {30, "Rig_kvalues2", 357726896, 0, 1},
    {31, "Rig_Equilibrium1a", 357722864, 0, 1}, {32, "Rig_Equilibrium2a", 357723984, 0, 1},
    {33, "Rig_Equilibrium1b", 357720960, 0, 1}, {34, "Rig_Equilibrium2b", 357721408, 0, 1},
    {35, "QV_Eqn35", 357725216, 1, 0},      {36, "QV_Eqn36", 357722976, 1, 0},
    {37, "QV_Eqn37", 357727008, 1, 0},      {38, "QV_Eqn38", 357721520, 1, 0},
    {39, "QV_Eqn39", 357724880, 0, 1},      {40, "QV_Eqn40", 357722640, 0, 1},
    {41, "Rig_Equilibrium1a", 357720176, 0, 1}, {42, "Rig_Equilibrium2a", 357721968, 0, 1},
    {43, "QV_Eqn43", 0, 1, 0},              {44, "QV_Eqn44", 0, 1, 0},
    {45, "Loc_flash3_par", 357723312, 3, 0}, {46, "Loc_flash3_par", 357723872, 3, 0},
    {47, "Loc_Equilibrium1a", 357726224, 1, 0}, {48, "Loc_Equilibrium2a", 357725104, 1, 0},
    {49, "Loc_Equilibrium1b", 357722192, 1, 0}, {50, "Loc_Equilibrium2b", 357728688, 1, 0},
    {51, "Loc_enth_mol_vap", 357733168, 1, 0}, {52, "Loc_dens_mol_vap", 357732496, 1, 0},
    {53, "Loc_enth_mol_liq1", 357731264, 1, 0}, {54, "Loc_dens_mass_liq1", 357729920, 1, 0},
    {55, "Loc_MW_liq1", 357728464, 1, 0},   {56, "Loc_mole_dens_liq1", 0, 1, 0},
    {57, "Loc_enth_mol_liq2", 357730592, 1, 0}, {58, "Loc_dens_mass_liq2", 357732608, 1, 0},
    {59, "Loc_MW_liq2", 357730032, 1, 0},   {60, "Loc_mole_dens_liq2", 0, 1, 0},
    {61, "Loc_MW_vap", 357733280, 1, 0},    {62, "Loc_kvalues1", 357730144, 0, 1},
    {63, "Loc_kvalues2", 357731376, 0, 1},
    {64, "Equilibrium5", 357731488, 1, 0},  {65, "Equilibrium6", 357731600, 1, 0},
    {66, "Equilibrium7", 357731712, 1, 0},  {67, "Equilibrium8", 0, 1, 0},
    {68, "Proc_flashPHKC", 357732272, 6, 3}, {69, "Proc_flashPHPol", 357732720, 6, 3},
    {70, "Enth_constraint", 0, 1, 0},
    {71, "Proc_flashPVKC", 357730256, 5, 3}, {72, "Proc_flashPVPol", 357729472, 5, 3},
    {73, "Enth_constraint", 0, 1, 0},
    {74, "Proc_flashTVKC", 357729248, 5, 3}, {75, "Proc_flashTVPol", 357731824, 5, 3},
    {76, "Enth_constraint", 0, 1, 0},
    {77, "Proc_flashKC", 357730368, 5, 3},  {78, "Proc_flashPol", 357729584, 5, 3},
    {79, "Proc_dens_mol_liq1", 357730704, 1, 0}, {80, "Proc_kvalues1", 357730816, 0, 1},
    {81, "Proc_dens_mol_liq2", 357733056, 1, 0}, {82, "Proc_kvalues2", 357731936, 0, 1},
    {83, "QV_Eqn83", 357732048, 1, 0},      {84, "QV_Eqn84", 357730928, 0, 1},
    {85, "QV_Eqn85", 357733504, 1, 0},      {86, "QV_Eqn86", 357731040, 0, 1},
    {87, "Proc_dens_mol_vap", 357733840, 1, 0},
    {88, "Proc_mole_dens_liq1", 0, 1, 0},   {89, "Proc_mole_dens_liq2", 0, 1, 0},
    {90, "Proc_MW_liq1", 357732944, 1, 0},  {91, "Proc_MW_liq2", 357732832, 1, 0},
    {92, "Proc_MW_vap", 357732160, 1, 0}};
// clang-format on

std::vector<int> Range(int from, int to) {
    // Both ends are inclusive, so Range(18, 24) yields seven numbers; from greater than to yields
    // an empty list.
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}
// Parts are concatenated in the order given, which matters because Expected and Emissions are
// compared as ordered sequences.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// One emitted statement as the record shows it: the equation name (without
// a procedure's output suffix), the identifier of a call (0 for an explicit
// equation), its flag, its group offset and how many equations it made.
struct Emitted {
    std::string name;
    int id = 0, flag = 0, group = 0, equations = 0;
    // All five fields take part, so a wrong flag or group offset fails the comparison just as a
    // wrong name does.
    bool operator==(const Emitted& o) const {
        return name == o.name && id == o.id && flag == o.flag && group == o.group && equations == o.equations;
    }
};
// Lets gtest print both sides of a failed vector comparison, one entry looking like
// "Equilibrium5#357725440/0 g30 x1".
std::ostream& operator<<(std::ostream& os, const Emitted& e) {
    return os << e.name << "#" << e.id << "/" << e.flag << " g" << e.group << " x" << e.equations;
}

// Every model is built through Make, which resets the shared flowsheet first, so components from
// an earlier model never carry over into the next one.
class Flash3 : public KorvelTest {
protected:
    // A model over `comps` with the user settings `user`, through its
    // lifecycle.
    ModelPtr Make(const Names& comps, const Options& user = {}) {
        // The flowsheet is a single shared instance; resetting before setting components keeps the
        // component list of a previous Make from leaking into this model.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(comps);
        ModelPtr m = Create("PROPS_FLASH3");
        // A failed Create returns the null pointer as is, so each caller's ASSERT_TRUE(m) is what
        // reports it.
        if (!m) return m;
        // User texts are set before the lifecycle runs, so they are in force when the lifecycle
        // selects statements; EXPECT rather than ASSERT lets the remaining settings still be tried
        // after a bad path.
        for (const auto& [path, text] : user) {
            QV_VarParamProp* t = At(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path << " = " << text;
            }
        }
        const auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        // Keeps the last group the lifecycle reported, overwritten on each Make.
        base = r.lastGroup;
        return m;
    }
    int base = 0;

    // What the model emitted, one entry per statement emission: explicit
    // equations one by one, a call's equations as one entry.
    std::vector<Emitted> Emissions(QV_ModelType* m) {
        // Walks the recorded equations in order; an index with no procedure equation is explicit
        // and becomes its own entry.
        const auto& eqs = m->Record().equations;
        // An empty record gives base 0, which keeps GroupBase from calling front() on an empty
        // vector.
        const int g = m->Record().equations.empty() ? 0 : GroupBase(m);
        std::vector<Emitted> out;
        for (size_t i = 0; i < eqs.size(); ++i) {
            const QV_ProcedureEquationType* pe = m->ProcRecord().EquationAt(i);
            if (!pe) {
                out.push_back({eqs[i].name, 0, 0, eqs[i].group - g, 1});
            } else if (pe->ElementNumber() == 1) {
                out.push_back({pe->Label(), pe->Statement(), pe->Flag(), eqs[i].group - g, 1});
            } else {
                ++out.back().equations;
            }
        }
        return out;
    }
    // The group base: statement 1 is always in offset 28.
    int GroupBase(QV_ModelType* m) { return m->Record().equations.front().group - 28; }

    // What the statements `nos` make over n components. Statements 4, 43 and
    // 44 repeat per component; 47 with 48 and 49 with 50 alternate per
    // component.
    static std::vector<Emitted> Expected(const std::vector<int>& nos, int n) {
        // Linear search by number; an unknown number records a test failure rather than aborting.
        auto row = [](int no) {
            for (const Statement& s : kStatements)
                if (s.no == no) return s;
            ADD_FAILURE() << "no statement " << no;
            return Statement{};
        };
        auto one = [&](int no) {
            const Statement s = row(no);
            // Only two offsets are special: statement 1 goes to 28, statement 2 to 29, and every
            // other statement to 30.
            const int group = no == 1 ? 28 : no == 2 ? 29 : 30;
            // Only the Loc_flash3_par calls carry flag 1; every other entry expects 0.
            const int flag = std::string(s.name) == "Loc_flash3_par" ? 1 : 0;
            return Emitted{s.name, s.id, flag, group, s.scalar + s.perComponent * n};
        };
        std::vector<Emitted> out;
        for (size_t i = 0; i < nos.size(); ++i) {
            const int no = nos[i];
            // These explicit statements repeat once per component, so they give n separate entries
            // of one equation each, and none at all with no components.
            if (no == 4 || no == 43 || no == 44) {
                for (int c = 0; c < n; ++c) out.push_back(one(no));
            } else if (no == 47 || no == 49) {
                for (int c = 0; c < n; ++c) {
                    out.push_back(one(no));
                    out.push_back(one(no + 1));
                }
                ++i;  // its partner came with it
            } else if (out.push_back(one(no)); out.back().equations == 0) {
                out.pop_back();  // a call without output elements makes no equation
            }
        }
        return out;
    }

    // %.17g gives enough digits for the double to come back exactly from its text. A failed ASSERT
    // here returns only from Set, recording a fatal failure while the test body goes on.
    void Set(QV_ModelType* m, const std::string& path, double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m, path), text), QV_ASSIGN_OK) << path;
    }
};

// Runs once with no components and once with three, so the per-component arrays are checked at
// both sizes.
TEST_F(Flash3, DeclaresItsMembersInOrderWithThemselvesAsOwner) {
    for (const Names& comps : {Names{}, kThree}) {
        auto m = Make(comps);
        ASSERT_TRUE(m);
        // Guards the table itself, so a dropped or duplicated row is reported here rather than as
        // a confusing member mismatch.
        ASSERT_EQ(kMembers.size(), 61u);
        ExpectMembers(m.get(), kMembers);
        // Each of these arrays has exactly one element per component: 0 elements for the empty
        // list, 3 for kThree.
        for (const char* array : {"X1", "X2", "Y", "Z", "EFF1", "EFF2", "YIN", "RESID", "K1", "K2"})
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), array).ElementCount(), static_cast<int>(comps.size())) << array;
        // No statement assigns SEGMENTS: the segment flows have no elements.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "SFLOWC").ElementCount(), 0);
        // The key-component array has the element "0" even without keys.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "KEYCOMPSA").ElementCount(), 1);
        // The first description differs only in letter case and passes; the second names another
        // model and fails, so the name decides the match while case does not.
        EXPECT_TRUE(m->ContainerDerivesFrom("model props_flash3\tv12"));
        EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_FLASH2\tV12"));
        // No lookup by path failed anywhere during building and checking.
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
    }
}

TEST_F(Flash3, AssignmentsCarryTheirStatementNumbers) {
    // The keys are given in the reverse of component order; the index-set text below keeps the
    // given order.
    auto m = Make(kThree, {{"KEYCOMPS", "{ETHANOL,WATER}"}});
    ASSERT_TRUE(m);
    // Each entry holds a member path, the statement number that assigned its value, and the
    // value's text. The compositions read 0.3333333333, a third for each of the three components.
    struct Want {
        const char* path;
        int stmt;
        const char* text;
    } wants[] = {
        {"GLOBALFLASHBASIS", 1, "Equation"}, {"GLOBALFLASHSMOOTHTOL", 2, "1e-06"},
        {"GLOBALLLSTABILITYCHECK", 3, "On"}, {"GLOBALPROPDAMPING", 4, "Off"},
        {"GLOBALPROPMODE", 5, "Rigorous"},   {"P_MAX", 6, "500"},
        {"P_MIN", 7, "1e-05"},               {"T_MAX", 8, "9726.85"},
        {"T_MIN", 9, "-253.15"},             {"PROPMODE", 11, "Rigorous"},
        {"EFFTYPE", 12, "Vaporization"},     {"FLASHBASIS", 13, "Equation"},
        {"RIGOR", 14, "FULL"},               {"PROPDAMPING", 15, "Off"},
        {"FLASHSMOOTHTOL", 16, "1e-06"},     {"LLSTABILITYCHECK", 17, "On"},
        {"KEYCOMPSA(ETHANOL)", 19, "ETHANOL"}, {"KEYCOMPSA(WATER)", 19, "WATER"},
        {"VALIDPHASES", 20, "Vapor-Liquid-Liquid"},
        {"T.LOWER", 21, "-253.15"},          {"T.UPPER", 22, "9726.85"},
        {"P.LOWER", 23, "1e-05"},            {"P.UPPER", 24, "500"},
        {"X1(WATER)", 25, "0.3333333333"},   {"X2(ETHANOL)", 26, "0.3333333333"},
        {"Y(METHANE)", 27, "0.3333333333"},  {"Z(WATER)", 28, "0.3333333333"},
        {"VFR.LOWER", 29, "-1"},             {"VFR.UPPER", 30, "1001"},
        {"EFF1(WATER).SPEC", 31, "Fixed"},   {"EFF1(METHANE)", 32, "1"},
        {"EFF2(ETHANOL).SPEC", 33, "Fixed"}, {"EFF2(WATER)", 34, "1"},
        {"RESID(METHANE).SPEC", 35, "Fixed"}, {"RESID(WATER)", 36, "0"},
        {"POLYMERPROP", 37, "No"},
    };
    for (const auto& w : wants) {
        const QV_Value& v = ValueOf(m.get(), w.path);
        EXPECT_EQ(v.Statement(), w.stmt) << w.path;
        EXPECT_EQ(v.Text(), w.text) << w.path;
    }
    // The bounds of VFR are integers; the element "0" of KEYCOMPSA is left
    // to its default.
    EXPECT_EQ(ValueOf(m.get(), "VFR.UPPER").Kind(), QV_ValueKind::Integer);
    // Statement 0 means no statement assigned this element.
    EXPECT_EQ(ValueOf(m.get(), "KEYCOMPSA(0)").Statement(), 0);
    // The key-component index set: "0" first, then the keys, set before and
    // after the body.
    EXPECT_EQ(ValueOf(m.get(), "QV_KEYCOMPSA_SET1").Text(), "{0, ETHANOL, WATER}");
    std::vector<std::pair<int, int>> inits;  // (statement, pass)
    for (const auto& i : m->Record().indexInits)
        if (i.set == "QV_KEYCOMPSA_SET1") inits.emplace_back(i.stmt, i.pass);
    ASSERT_GE(inits.size(), 2u);
    // Both inits come from statement 10, first in pass 0 and then in pass 1, one before the body
    // and one after it.
    EXPECT_EQ(inits[0], std::make_pair(10, 0));
    EXPECT_EQ(inits[1], std::make_pair(10, 1));
    // Three elements, "0" and the two keys, against one element when no keys are given.
    EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "KEYCOMPSA").ElementCount(), 3);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// The options copied from the globals, and the polymer option forcing the
// rigorous property mode (statement 38) whatever the global mode says.
TEST_F(Flash3, OptionsFollowTheGlobalsAndPolymerForcesRigorous) {
    // A case holds the user settings, the PROPMODE text expected afterwards, and the statement
    // expected to have assigned it.
    struct Case {
        Options user;
        const char* propmode;
        int stmt;
    } cases[] = {
        {{{"GLOBALPROPMODE", "Local"}}, "Local", 11},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "yes"}}, "Rigorous", 38},
        {{{"POLYMERPROP", "No"}}, "Rigorous", 11},
    };
    // With a Local global, PROPMODE copies it through statement 11; adding POLYMERPROP yes moves
    // the assignment to statement 38 and gives Rigorous; POLYMERPROP No leaves the default copy
    // through statement 11.
    for (const auto& c : cases) {
        auto m = Make(kThree, c.user);
        ASSERT_TRUE(m);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPMODE").v(), c.propmode);
        EXPECT_EQ(ValueOf(m.get(), "PROPMODE").Statement(), c.stmt);
    }
    // One model checks that the remaining four globals each reach their local counterpart.
    auto m = Make(kThree, {{"GLOBALFLASHBASIS", "ProcedurePV"}, {"GLOBALPROPDAMPING", "On"},
                           {"GLOBALLLSTABILITYCHECK", "Off"}, {"GLOBALFLASHSMOOTHTOL", "0.01"}});
    ASSERT_TRUE(m);
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "FLASHBASIS").v(), "ProcedurePV");
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPDAMPING").v(), "On");
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "LLSTABILITYCHECK").v(), "Off");
    // An exact comparison holds, since the local value comes from the same text, "0.01", that the
    // global was given.
    EXPECT_EQ(ValueOf(m.get(), "FLASHSMOOTHTOL").Real(), 0.01);
}

// Every combination of the options that select statements: the statements
// emitted, in order, with their identifiers, flags, groups and equation
// counts; and the two registration passes mirroring each other for 0, 1 and
// 3 components.
TEST_F(Flash3, OptionsSelectTheirStatements) {
    // Sequences shared between cases: the rigorous property head, the plain or polymer property
    // blocks, and the tail every procedure basis ends with.
    const auto rigorousHead = Range(18, 24);
    const auto plain = Range(25, 30), polymerProps = Range(35, 40);
    const auto procTail = Range(87, 92);
    struct Case {
        Options user;
        std::vector<int> want;
    } cases[] = {
        // The defaults: Equation basis, rigorous, stability fit undamped.
        {{}, Join({Range(1, 10), {14}, rigorousHead, plain, {31, 32}})},
        {{{"PROPDAMPING", "On"}, {"EFFTYPE", "Murphree"}}, Join({Range(1, 10), {15}, rigorousHead, plain, {33, 34}})},
        {{{"LLSTABILITYCHECK", "off"}}, Join({Range(1, 10), {16, 17}, rigorousHead, plain, {31, 32}})},
        {{{"POLYMERPROP", "Yes"}, {"PROPMODE", "rigorous"}},
         Join({Range(1, 10), {16, 17}, rigorousHead, polymerProps, {41, 42}})},
        {{{"POLYMERPROP", "YES"}, {"EFFTYPE", "murphree"}},
         Join({Range(1, 10), {16, 17}, rigorousHead, polymerProps, {43, 44}})},
        // Smoothed phase factors, local properties.
        {{{"FLASHBASIS", "smoothequation"}, {"PROPMODE", "Local"}},
         Join({Range(1, 6), Range(11, 13), {45, 47, 48}, Range(51, 63)})},
        {{{"FLASHBASIS", "SmoothEquation"}, {"PROPMODE", "Local"}, {"PROPDAMPING", "On"}, {"EFFTYPE", "Murphree"}},
         Join({Range(1, 6), Range(11, 13), {46, 49, 50}, Range(51, 63)})},
        {{{"PROPMODE", "local"}, {"POLYMERPROP", "Yes"}, {"LLSTABILITYCHECK", "Off"}},
         Join({Range(1, 10), {45, 47, 48}, Range(51, 63)})},
        // Procedure bases: the flash, preceded by the enthalpy balance where
        // the flash does not take H.
        {{{"FLASHBASIS", "ProcedurePH"}}, Join({{1, 2}, Range(64, 68), Range(79, 82), procTail})},
        {{{"FLASHBASIS", "procedureph"}, {"POLYMERPROP", "Yes"}}, Join({{1, 2}, Range(64, 67), {69}, Range(83, 86), procTail})},
        {{{"FLASHBASIS", "proceduRepv"}}, Join({{1, 2}, Range(64, 67), {70, 71}, Range(79, 82), procTail})},
        {{{"FLASHBASIS", "ProcedurePV"}, {"POLYMERPROP", "Yes"}},
         Join({{1, 2}, Range(64, 67), {70, 72}, Range(83, 86), procTail})},
        {{{"FLASHBASIS", "ProcedureTV"}, {"PROPMODE", "Local"}},
         Join({{1, 2}, Range(64, 67), {73, 74}, Range(79, 82), procTail})},
        {{{"FLASHBASIS", "ProcedureTV"}, {"POLYMERPROP", "yes"}},
         Join({{1, 2}, Range(64, 67), {73, 75}, Range(83, 86), procTail})},
        {{{"FLASHBASIS", "Procedure"}}, Join({{1, 2}, Range(64, 67), {76, 77}, Range(79, 82), procTail})},
        {{{"FLASHBASIS", "PROCEDURE"}, {"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}},
         Join({{1, 2}, Range(64, 67), {76, 78}, Range(83, 86), procTail})},
    };
    // Collects the statement numbers every case expects, so the count at the end shows whether any
    // statement is reached by no case.
    std::set<int> seen;
    for (const auto& c : cases) {
        // Zero components exercises the dropping of per-component-only calls and the empty Sigma
        // lists; one component makes each per-component statement a single entry.
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            auto m = Make(comps, c.user);
            ASSERT_TRUE(m);
            std::string trace = std::to_string(comps.size()) + " components;";
            for (const auto& [k, v] : c.user) trace += " " + k + "=" + v;
            SCOPED_TRACE(trace);
            EXPECT_EQ(Emissions(m.get()), Expected(c.want, static_cast<int>(comps.size())));
            // Checks that the two registration passes produce matching results for this model.
            EXPECT_TRUE(Mirrored(*m));
            EXPECT_TRUE(WellFormed(*m));
            // The model's own local equation count must equal the number of recorded equations.
            EXPECT_EQ(m->Record().localEqnCount, static_cast<int>(m->Record().equations.size()));
            EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
        }
        seen.insert(c.want.begin(), c.want.end());
    }
    // Between them the cases reach every statement.
    EXPECT_EQ(seen.size(), 92u);
}

// The explicit equations as their prefix streams: real and integer
// literals, the operand order, Sigma lists, and the per-component forms.
TEST_F(Flash3, ExplicitEquationsHaveTheirStreams) {
    // In infix form: L1FACTOR - 0.5*((L1FACTOR - LF1) + sqrt((L1FACTOR - LF1)^2 +
    // FLASHSMOOTHTOL)). With a tolerance of 0 this equals min(L1FACTOR, LF1).
    const std::string smooth5 =
        "Minus L1FACTOR Times r0.5 Plus Minus L1FACTOR LF1 Sqrt Plus Sqr Minus L1FACTOR LF1 FLASHSMOOTHTOL";
    // 0.05*RHOML1/MWL1 - 0.05*RHOL1, which vanishes when the mass density equals the molar density
    // times the molecular weight.
    const std::string density1 = "Minus Divide Times r0.05 RHOML1 MWL1 Times r0.05 RHOL1";
    // H minus the enthalpy weighted over the three phases.
    const std::string enthalpy = "Minus H Plus Plus Times VF HV Times LF1 HL1 Times LF2 HL2";
    struct Case {
        Options user;
        Names comps;
        std::vector<std::pair<std::string, std::string>> want;  // name, stream
    } cases[] = {
        {{},
         {"WATER", "ETHANOL"},
         {{"Phase_fractions", "Minus r1 Plus Plus VF LF1 LF2"},
          {"Required_VF", "Minus VFR Plus Minus VF VFACTOR Times i1000 Times L1FACTOR L2FACTOR"},
          {"Enth_constraint", enthalpy},
          {"Comp_constraint", "Minus Z(WATER) Plus Plus Times VF Y(WATER) Times LF1 X1(WATER) Times LF2 X2(WATER)"},
          {"Equilibrium3", "Minus Plus VFACTOR Sigma Y(WATER) Y(ETHANOL) EndList Plus L1FACTOR Sigma X1(WATER) "
                           "X1(ETHANOL) EndList"},
          {"Equilibrium4", "Minus Plus VFACTOR Sigma Y(WATER) Y(ETHANOL) EndList Plus L2FACTOR Sigma X2(WATER) "
                           "X2(ETHANOL) EndList"},
          {"Equilibrium8", "Plus r-1 ZFACTOR"},
          {"Rig_mole_dens_liq1", density1},
          {"Rig_mole_dens_liq2", "Minus Divide Times r0.05 RHOML2 MWL2 Times r0.05 RHOL2"}}},
        {{{"FLASHBASIS", "SmoothEquation"}, {"PROPMODE", "Local"}},
         {},
         {{"Equilibrium3", "Minus Plus VFACTOR Sigma EndList Plus L1FACTOR Sigma EndList"},
          {"Equilibrium5", smooth5},
          {"Equilibrium6",
           "Minus L2FACTOR Times r0.5 Plus Minus L2FACTOR LF2 Sqrt Plus Sqr Minus L2FACTOR LF2 FLASHSMOOTHTOL"},
          {"Equilibrium7",
           "Minus VFACTOR Times r0.5 Plus Minus VFACTOR VF Sqrt Plus Sqr Minus VFACTOR VF FLASHSMOOTHTOL"},
          {"Loc_mole_dens_liq1", density1}}},
        {{{"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}},
         {"WATER"},
         {{"QV_Eqn16", "UnaryPlus LOCK1"},
          {"QV_Eqn17", "UnaryPlus LOCK2"},
          {"QV_Eqn43", "Minus Y(WATER) Plus YIN(WATER) Times EFF1(WATER) Minus Times Times Plus i1 LOCK1 K1(WATER) "
                       "X1(WATER) YIN(WATER)"},
          {"QV_Eqn44", "Minus Y(WATER) Plus YIN(WATER) Times EFF2(WATER) Minus Times Times Plus i1 LOCK2 K2(WATER) "
                       "X2(WATER) YIN(WATER)"}}},
        {{{"FLASHBASIS", "Procedure"}},
         {"WATER"},
         {{"Enth_constraint", enthalpy}, {"Equilibrium8", "Plus r-1 ZFACTOR"}, {"Proc_mole_dens_liq1", density1}}},
    };
    // Each named equation must exist and have exactly this stream; an equation that is emitted but
    // not listed is not checked.
    for (const auto& c : cases) {
        auto m = Make(c.comps, c.user);
        ASSERT_TRUE(m);
        for (const auto& [name, stream] : c.want) {
            const QV_RecEquation* e = FindEquation(m.get(), name);
            EXPECT_NE(e, nullptr) << "no equation " << name;
            if (e) {
                EXPECT_EQ(StreamText(m.get(), e->tokens), stream) << name;
            }
        }
    }
}

// Residuals of the explicit equations at points computed here: a consistent
// three-phase state, and the corners of the smoothed phase-factor relation.
TEST_F(Flash3, ResidualsVanishAtAConsistentState) {
    // The smoothed, local configuration over two components, so its explicit equations include the
    // three smoothed relations and the local liquid-1 density.
    auto m = Make({"WATER", "ETHANOL"}, {{"FLASHBASIS", "SmoothEquation"}, {"PROPMODE", "Local"}});
    ASSERT_TRUE(m);
    // Phases and their compositions; the feed and its enthalpy from them.
    const double vf = 0.2, lf1 = 0.5, lf2 = 0.3;
    // Each composition sums to 1, so Equilibrium3 and Equilibrium4 vanish with all factors at 0.
    const double y[] = {0.3, 0.7}, x1[] = {0.9, 0.1}, x2[] = {0.2, 0.8};
    const double hv = -200, hl1 = -280, hl2 = -260;
    Set(m.get(), "VF", vf);
    Set(m.get(), "LF1", lf1);
    Set(m.get(), "LF2", lf2);
    for (int i = 0; i < 2; ++i) {
        const std::string c = i == 0 ? "(WATER)" : "(ETHANOL)";
        Set(m.get(), "Y" + c, y[i]);
        Set(m.get(), "X1" + c, x1[i]);
        Set(m.get(), "X2" + c, x2[i]);
        // The feed comes from the phase balance; for WATER that is 0.2*0.3 + 0.5*0.9 + 0.3*0.2 =
        // 0.57.
        Set(m.get(), "Z" + c, vf * y[i] + lf1 * x1[i] + lf2 * x2[i]);
    }
    Set(m.get(), "HV", hv);
    Set(m.get(), "HL1", hl1);
    Set(m.get(), "HL2", hl2);
    // H = 0.2*(-200) + 0.5*(-280) + 0.3*(-260) = -258, which makes Enth_constraint vanish.
    Set(m.get(), "H", vf * hv + lf1 * hl1 + lf2 * hl2);
    // All three phases present: factors 0, VFR = VF.
    for (const char* f : {"VFACTOR", "L1FACTOR", "L2FACTOR"}) Set(m.get(), f, 0.0);
    Set(m.get(), "VFR", vf);
    // With the tolerance at 0, each smoothed relation reduces to min(factor, fraction), which is 0
    // because every factor is 0.
    Set(m.get(), "FLASHSMOOTHTOL", 0.0);
    Set(m.get(), "RHOML1", 800);
    Set(m.get(), "MWL1", 40);
    // 0.05*800/40 - 0.05*20 = 0.
    Set(m.get(), "RHOL1", 20);
    for (const auto& e : m->Record().equations) {
        // The pointer difference recovers the equation's index; procedure equations are skipped,
        // so only explicit streams are evaluated here.
        if (m->ProcRecord().IsProcedureEquation(static_cast<size_t>(&e - &m->Record().equations[0]))) continue;
        if (e.name == "Loc_mole_dens_liq2") continue;  // liquid 2's densities are left at their defaults
        const auto r = kvhost::Evaluate(e.tokens);
        ASSERT_TRUE(r.ok) << e.name << ": " << r.error;
        EXPECT_NEAR(r.value, 0.0, 1e-12) << e.name;
    }
    Set(m.get(), "RHOL1", 21);
    // Raising RHOL1 to 21 makes the residual 1 - 1.05 = -0.05.
    EXPECT_NEAR(kvhost::Evaluate(FoundEquation(m.get(), "Loc_mole_dens_liq1").tokens).value, -0.05, 1e-12);

    // The smoothed relation of liquid 1 at its corners and off them.
    struct Point {
        // Each point holds the tolerance, L1FACTOR, LF1, the residual expected and the allowed
        // error.
        double tol, factor, fraction, residual, within;
    } points[] = {
        {0, 0, 0.3, 0, 1e-15},         {0, 0.2, 0, 0, 1e-15},          {0, 0.2, 0.3, 0.2, 1e-15},
        {1e-6, 0, 0.3, -8.33e-7, 1e-9}, {1e-6, 0.2, 0, -1.25e-6, 1e-9},
    };
    // Traced: tolerance 0, factor 0.2 and LF1 0.3 give a difference of -0.1 and a root of 0.1, so
    // the residual is 0.2. Tolerance 1e-6, factor 0 and LF1 0.3 give a root of about 0.3 +
    // 1.667e-6, so the residual is about -8.33e-7.
    for (const auto& p : points) {
        Set(m.get(), "FLASHSMOOTHTOL", p.tol);
        Set(m.get(), "L1FACTOR", p.factor);
        Set(m.get(), "LF1", p.fraction);
        const auto r = kvhost::Evaluate(FoundEquation(m.get(), "Equilibrium5").tokens);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_NEAR(r.value, p.residual, p.within) << p.tol << " " << p.factor << " " << p.fraction;
    }
}

// The procedure calls of the equation bases evaluated through the stand-in
// routines, outputs substituted in walk order (so the local block's calls
// see the parameter number the fit produced): every call succeeds.
TEST_F(Flash3, EquationBasisCallsEvaluateThroughTheRoutines) {
    // The configurations are the default, Murphree with damping, polymer with two segments, local
    // properties, and local properties with one key.
    const Options configurations[] = {
        {},
        {{"EFFTYPE", "Murphree"}, {"PROPDAMPING", "On"}},
        {{"POLYMERPROP", "Yes"}, {"SEGMENTS", "{SEG1,SEG2}"}},
        {{"PROPMODE", "Local"}},
        {{"PROPMODE", "Local"}, {"EFFTYPE", "Murphree"}, {"KEYCOMPS", "{WATER}"}},
    };
    for (const auto& user : configurations) {
        auto m = Make(kThree, user);
        ASSERT_TRUE(m);
        std::string trace;
        for (const auto& [k, v] : user) trace += " " + k + "=" + v;
        SCOPED_TRACE(trace);
        Set(m.get(), "T", 60.0);
        Set(m.get(), "P", 5.0);
        kvhost::ProcedureOptions apply;
        // apply makes each call's outputs go back into the model before the next call, which lets
        // the later calls see what the earlier ones produced.
        apply.apply = true;
        const auto evals = kvhost::EvaluateProcedures(m.get(), apply);
        // Every configuration must make at least one call, so the check below cannot pass on an
        // empty list.
        EXPECT_FALSE(evals.empty());
        for (const auto& e : evals)
            EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
    }
}

// The procedure bases against each other: the T-P flash gives a split; its
// enthalpy and vapour fraction, handed to the P-H, P-V and T-V flashes, give
// back its temperature and pressure; and the explicit equations hold at the
// split.
TEST_F(Flash3, ProcedureBasesAgreeOnOneSplit) {
    // The feed fractions sum to 1 and follow kThree's order.
    const double t = 60, p = 5, feed[] = {0.5, 0.2, 0.3};
    const Options keys = {{"KEYCOMPS", "{WATER}"}, {"LIQIDMETHOD", "Key components"}};
    // Builds a model on the given basis, sets the feed and the given values, runs its calls with
    // the outputs applied, and returns the model, or null when Make fails.
    auto run = [&](const char* basis, const std::map<std::string, double>& given) {
        Options user = keys;
        user["FLASHBASIS"] = basis;
        auto m = Make(kThree, user);
        if (!m) return m;
        for (size_t i = 0; i < kThree.size(); ++i) Set(m.get(), "Z(" + kThree[i] + ")", feed[i]);
        for (const auto& [path, v] : given) Set(m.get(), path, v);
        kvhost::ProcedureOptions apply;
        apply.apply = true;
        for (const auto& e : kvhost::EvaluateProcedures(m.get(), apply))
            EXPECT_TRUE(e.ok()) << basis << " " << e.label << ": " << e.problem;
        return m;
    };
    auto tp = run("Procedure", {{"T", t}, {"P", p}});
    ASSERT_TRUE(tp);
    auto v = [&](QV_ModelType* m, const char* path) { return FoundAt<QV_REALVARIABLE>(m, path).v(); };
    // LF1 is taken as 1 - VF - LF2 rather than read, so Phase_fractions holds exactly; VF 0.2 with
    // LF2 0.3 would give 0.5.
    const double vf = v(tp.get(), "VF"), lf2 = v(tp.get(), "LF2"), lf1 = 1 - vf - lf2;
    // Every phase must be present, or the three-phase comparisons below would not test a split.
    ASSERT_GT(vf, 0.0);
    ASSERT_GT(lf2, 0.0);
    ASSERT_GT(lf1, 0.0);
    const double h = vf * v(tp.get(), "HV") + lf1 * v(tp.get(), "HL1") + lf2 * v(tp.get(), "HL2");
    // The explicit equations at the split, with LF1 and H from it and the
    // mass densities from the molar ones.
    Set(tp.get(), "LF1", lf1);
    Set(tp.get(), "H", h);
    // With all factors at 0, VFR equal to VF satisfies Required_VF.
    Set(tp.get(), "VFR", vf);
    for (const char* f : {"VFACTOR", "L1FACTOR", "L2FACTOR"}) Set(tp.get(), f, 0.0);
    // Mass density set to molar density times molecular weight makes both Proc_mole_dens equations
    // vanish.
    Set(tp.get(), "RHOML1", v(tp.get(), "RHOL1") * v(tp.get(), "MWL1"));
    Set(tp.get(), "RHOML2", v(tp.get(), "RHOL2") * v(tp.get(), "MWL2"));
    for (const char* name :
         {"Phase_fractions", "Required_VF", "Enth_constraint", "Proc_mole_dens_liq1", "Proc_mole_dens_liq2"}) {
        const QV_RecEquation* e = FindEquation(tp.get(), name);
        ASSERT_TRUE(e);
        const auto r = kvhost::Evaluate(e->tokens);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_NEAR(r.value, 0.0, 1e-9) << name;
    }

    // Given the pressure and the split's enthalpy, the P-H flash must return the T-P temperature
    // and vapour fraction.
    auto ph = run("ProcedurePH", {{"P", p}, {"H", h}});
    ASSERT_TRUE(ph);
    EXPECT_NEAR(v(ph.get(), "T"), t, 1e-5);
    EXPECT_NEAR(v(ph.get(), "VF"), vf, 1e-6);
    auto pv = run("ProcedurePV", {{"P", p}, {"VF", vf}});
    ASSERT_TRUE(pv);
    EXPECT_NEAR(v(pv.get(), "T"), t, 1e-5);
    auto tv = run("ProcedureTV", {{"T", t}, {"VF", vf}});
    ASSERT_TRUE(tv);
    EXPECT_NEAR(v(tv.get(), "P"), p, 1e-5);
    // One composition from each phase is compared between the T-V and T-P results.
    for (const char* c : {"Y(WATER)", "X1(ETHANOL)", "X2(METHANE)"})
        EXPECT_NEAR(v(tv.get(), c), v(tp.get(), c), 1e-6) << c;
}

// The owner of procedure calls, on classes built in place: SetUpEquations
// counts a call under the model's container when it has one (the model
// itself otherwise); JacPattern adds the call's equations under the model
// itself either way.
#define OWNEDCALL_MEMBERS(M) \
    M(QV_REALVARIABLE, F, nullptr, 0, ()) M(QV_REALVARIABLE, G, nullptr, 0, ()) M(QV_REALVARIABLE, Z, nullptr, 0, ())
// A model whose only statement is one procedure call over the three real members F, G and Z.
class QV_OWNEDCALL : public kv::Model<QV_OWNEDCALL, QV_GENERICMODEL> {
    KV_MEMBERS(OWNEDCALL_MEMBERS)
public:
    static constexpr const char* kDescription = "Model OWNEDCALL\tV12";
    KV_CONSTRUCTOR(QV_OWNEDCALL)
    void Equations(kv::Eqs& q) {
        // With m_stLastGroup at 10 the call's equation lands in group 40, so 30 acts as the group
        // offset here.
        q.procedure<QVProc_PPHASEFAC>("Factor", 30, 7, [&](kv::ProcArgs& a) {
            a.var(F);
            a.var(G);
            a.var(Z);
        });
    }
};
// A model with no members or equations, used only as a container for QV_OWNEDCALL.
class QV_CALLHOLDER : public kv::Model<QV_CALLHOLDER, QV_GENERICMODEL> {
public:
    static constexpr const char* kDescription = "Model CALLHOLDER\tV12";
    KV_CONSTRUCTOR(QV_CALLHOLDER)
};

TEST(Flash3Frame, SetUpCountsCallsUnderTheContainer) {
    // Collects the group numbers from the setup events of one model, in order.
    auto groups = [](QV_ModelType& m) {
        std::vector<int> out;
        for (const QV_Event& e : m.Record().setup)
            if (e.kind == QV_Event::Group) out.push_back(e.group);
        return out;
    };
    QV_CALLHOLDER holder(true, nullptr);
    // Built with the holder as its container, so its members are counted under the holder.
    QV_OWNEDCALL owned(true, &holder);
    QV_OWNEDCALL alone(true, nullptr);
    EXPECT_EQ(owned.PropertyCount(), 0);  // its members went to the container
    EXPECT_EQ(holder.PropertyCount(), 3);
    for (QV_OWNEDCALL* m : {&owned, &alone}) {
        // Reset before each model so both land their equation in group 40.
        QV_ModelType::m_stLastGroup = 10;
        EXPECT_EQ(m->SetUpEquations(), 1);
        EXPECT_EQ(m->m_nLocalEquations, 1);
        // Three nonzeros: the call's one output against the two inputs and itself.
        EXPECT_EQ(m->m_nNonZeros, 3);  // one output times two inputs and itself
        long long rows[8], cols[8];
        long long *r = rows, *c = cols;
        EXPECT_EQ(m->JacPattern(r, c, nullptr), 1);
        ASSERT_EQ(m->Record().equations.size(), 1u);
        // The call's label followed by its element number.
        EXPECT_EQ(m->Record().equations[0].name, "Factor[1]");
        EXPECT_EQ(m->Record().equations[0].group, 40);
    }
    // The setup group is counted under the holder for the owned call and under the model itself
    // when there is no container.
    EXPECT_EQ(groups(holder), std::vector<int>{40});
    EXPECT_TRUE(groups(owned).empty());
    EXPECT_EQ(groups(alone), std::vector<int>{40});
    // Equations still go to the model itself, so the holder records none.
    EXPECT_TRUE(holder.Record().equations.empty());
}

}  // namespace
