// The vapour-liquid flash sub-model: members, numbered assignments, the
// statements each combination of options selects (names, groups, statement
// identifiers and routines), the streams of its explicit equations, their
// values at a point built here, and its calls evaluated through the stand-in
// routines.
#include "call_check.h"
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kvtest;


namespace {

using Names = std::vector<std::string>;

// One statement of the model's list: an explicit equation (no routine), or
// a procedure call with its identifier, routine and outputs ('s' a scalar,
// 'v' a vector over the components).
struct Statement {
    // Equation name the statement gives. The same label recurs under several ordinals
    // (Equilibrium3 at 6, 9 and 37; Enth_constraint at 3, 42, 45 and 48), so a label alone does
    // not identify a statement.
    const char* label;
    // Statement identifier the procedure equation must report through Statement(); it stays 0 for
    // explicit equations, which are never compared against it.
    int id = 0;
    // A null routine marks an explicit equation. The selection test requires that a procedure
    // equation exists exactly where this is set.
    const char* routine = nullptr;
    // One character per routine output, read until the terminating zero. 's' makes one equation
    // and 'v' makes one per component. With two components, "ssvvss" gives 1+1+2+2+1+1 = 8
    // equations.
    const char* outputs = "";
    // When set, Expand repeats the whole statement once per component. This holds for ordinals 4
    // and 24, and for the scalar calls at 27 and 28.
    bool perComponent = false;
    // Expected value of the procedure equation's Flag(); only ordinals 25 and 26 carry 1.
    int flag = 0;
};

// The 58 statements, by ordinal.
const std::map<int, Statement> kStatements = {
    {1, {"Phase_fractions"}},
    {2, {"Required_VF"}},
    {3, {"Enth_constraint"}},
    {4, {"Comp_constraint", 0, nullptr, "", true}},
    {5, {"Equilibrium2"}},
    {6, {"Equilibrium3", 355512976, "ZU55ZI_spphasef", "s"}},
    {7, {"Equilibrium4", 355513088, "ZU55ZI_spphasef", "s"}},
    {8, {"Equilibrium5"}},
    {9, {"Equilibrium3"}},
    {10, {"Equilibrium4"}},
    {11, {"Rig_enth_mol_vap", 355510512, "ZU55ZI_gpidvhx", "s"}},
    {12, {"Rig_dens_mol_vap", 355514096, "ZU55ZI_gpidvmx", "s"}},
    {13, {"Rig_mole_dens_liq"}},
    {14, {"Rig_MW_liq", 355512304, "ZU55ZI_gpi0wx", "s"}},
    {15, {"Rig_MW_vap", 355513648, "ZU55ZI_gpi0wx", "s"}},
    {16, {"Rig_enth_mol_liq", 355513312, "ZU55ZI_gpidlhx", "s"}},
    {17, {"Rig_dens_mol_liq", 355513760, "ZU55ZI_gpidlmx", "s"}},
    {18, {"Rig_Equilibrium1a", 355514208, "ZU55ZI_spykxD", "v"}},
    {19, {"Rig_Equilibrium1b", 355515440, "ZU55ZI_spykx_murphreeD", "v"}},
    {20, {"QV_Eqn20", 355514320, "ZU55ZI_gpipenth", "s"}},
    {21, {"QV_Eqn21", 355514656, "ZU55ZI_gpipden", "s"}},
    {22, {"QV_Eqn22", 355514768, "ZU55ZI_gpipkvl", "v"}},
    {23, {"Rig_Equilibrium1a", 355508720, "ZU55ZI_spykxp", "v"}},
    {24, {"Rig_Equilibrium1b", 0, nullptr, "", true}},
    {25, {"Loc_flash2_par", 355509616, "ZU55ZI_gpl2pf", "s", false, 1}},
    {26, {"Loc_flash2_par", 355516896, "ZU55ZI_gpl2pf", "s", false, 1}},
    {27, {"Loc_Equilibrium1a", 355520928, "ZU55ZI_spykxl", "s", true}},
    {28, {"Loc_Equilibrium1b", 355520368, "ZU55ZI_spykx_murphreel", "s", true}},
    {29, {"Loc_enth_mol_vap", 355521600, "ZU55ZI_vrelvex", "s"}},
    {30, {"Loc_dens_mol_vap", 355522832, "ZU55ZI_vrelvmx", "s"}},
    {31, {"Loc_enth_mol_liq", 355521040, "ZU55ZI_vrellex", "s"}},
    {32, {"Loc_dens_mass_liq", 355522608, "ZU55ZI_vrelldx", "s"}},
    {33, {"Loc_MW_liq1", 355517792, "ZU55ZI_vrel0wx", "s"}},
    {34, {"Loc_mole_dens_liq"}},
    {35, {"Loc_MW_vap", 355516672, "ZU55ZI_vrel0wx", "s"}},
    {36, {"Loc_kvalues1", 355521152, "ZU55ZI_vrel0kx", "v"}},
    {37, {"Equilibrium3", 355520144, "ZU55ZI_spphasef", "s"}},
    {38, {"Equilibrium4", 355517680, "ZU55ZI_spphasef", "s"}},
    {39, {"Equilibrium5"}},
    {40, {"Proc_flashPH", 355517008, "ZU55ZI_gpi2ph", "ssvvss"}},
    {41, {"Proc_flashPHPol", 355522720, "ZU55ZI_gpip2ph", "ssvvss"}},
    {42, {"Enth_constraint"}},
    {43, {"Proc_flashPV", 355522160, "ZU55ZI_gpi2pv", "svvss"}},
    {44, {"Proc_flashPVOL", 355522048, "ZU55ZI_gpip2pv", "svvss"}},
    {45, {"Enth_constraint"}},
    {46, {"Proc_flashTV", 355516336, "ZU55ZI_gpi2tv", "svvss"}},
    {47, {"Proc_flashTVOL", 355516448, "ZU55ZI_gpip2tv", "svvss"}},
    {48, {"Enth_constraint"}},
    {49, {"Proc_flash", 355517904, "ZU55ZI_gpi2fe", "vvsss"}},
    {50, {"Proc_flashPol", 355516560, "ZU55ZI_gpipfl2", "vvsss"}},
    {51, {"Proc_dens_mol_liq", 355520704, "ZU55ZI_gpidlmx", "s"}},
    {52, {"Proc_kvalues", 355518016, "ZU55ZI_gpid0kx", "v"}},
    {53, {"Proc_dens_mol_liqPol", 355518464, "ZU55ZI_gpipden", "s"}},
    {54, {"Proc_kvaluesPol", 355521376, "ZU55ZI_gpipkvl", "v"}},
    {55, {"Proc_dens_mol_vap", 355516784, "ZU55ZI_gpidvmx", "s"}},
    {56, {"Proc_mole_dens_liq"}},
    {57, {"Proc_MW_liq", 355517344, "ZU55ZI_gpi0wx", "s"}},
    {58, {"Proc_MW_vap", 355521488, "ZU55ZI_gpi0wx", "s"}},
};

// One equation as a statement makes it.
struct Expected {
    // Name as the model records it: the bare label for an explicit equation, or the label with a
    // bracketed output index for a procedure equation.
    std::string name;
    // Group number Expand derives from the ordinal.
    int group;
    // Points into kStatements. Map nodes never move, so the pointer stays valid for the whole
    // test.
    const Statement* st;
};

// The equations of a list of statements over n components: an explicit
// equation under its label (once per component where the statement loops);
// a procedure equation under its label and [k] or [k_l].
std::vector<Expected> Expand(const std::vector<int>& ordinals, int n) {
    // Kept in the order of the ordinals given, because the selection test compares it position by
    // position with the model's equation list.
    std::vector<Expected> out;
    for (int o : ordinals) {
        // at() rather than [] so that an ordinal outside 1..58 throws instead of inserting an
        // empty statement.
        const Statement& s = kStatements.at(o);
        // Only the first two ordinals have their own groups: ordinal 1 gives 21, ordinal 2 gives
        // 22, and every later ordinal gives 23.
        const int group = o == 1 ? 21 : o == 2 ? 22 : 23;
        // A per-component statement runs n times, and with n = 0 it makes no equation at all.
        const int repeat = s.perComponent ? n : 1;
        for (int r = 0; r < repeat; ++r) {
            // Explicit equations repeat under the same bare name, so Comp_constraint over two
            // components appears twice as "Comp_constraint".
            if (!s.routine) {
                out.push_back({s.label, group, &s});
                continue;
            }
            // k is the 1-based output index, and it also becomes the number in the bracket.
            for (int k = 1; s.outputs[k - 1]; ++k) {
                // Prefix shared by both forms, e.g. "Proc_flashPH[3" for the first vector output
                // of "ssvvss".
                const std::string head = std::string(s.label) + "[" + std::to_string(k);
                // A scalar output closes the bracket directly, as in "Rig_MW_liq[1]".
                if (s.outputs[k - 1] == 's') out.push_back({head + "]", group, &s});
                // A vector output adds the 1-based component index: with n = 2, output 3 of
                // Proc_flashPH gives "Proc_flashPH[3_1]" and "Proc_flashPH[3_2]". With n = 0 it
                // adds nothing.
                for (int l = 1; s.outputs[k - 1] == 'v' && l <= n; ++l)
                    out.push_back({head + "_" + std::to_string(l) + "]", group, &s});
            }
        }
    }
    // A per-component routine statement with a scalar output, such as 27, yields
    // "Loc_Equilibrium1a[1]" once per component, all under the same name.
    return out;
}

// Inclusive on both ends: Range(3, 8) is 3,4,5,6,7,8, and a reversed range comes back empty.
std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}
// Concatenation that keeps the left operand's order first, so the statement and call lists in the
// cases read in the order the model makes them.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    // a is taken by value, so the caller's vector is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// User values of the options (path, text); the rest keep their defaults.
using Options = std::map<std::string, std::string>;

// The same options with their valid lists emptied, so that texts outside
// the lists stand.
Options AnyText(Options o) {
    // Iterates a copy because inserting into o while walking it would visit the new ".VALID" keys
    // and add "X.VALID.VALID" and so on.
    const Options given = o;
    // For example, {"FLASHBASIS", "Bogus"} becomes {"FLASHBASIS", "Bogus"} plus
    // {"FLASHBASIS.VALID", "{}"}.
    for (const auto& [path, text] : given) o[path + ".VALID"] = "{}";
    return o;
}

// Fixture that builds a PROPS_FLASH2 model under chosen components, segments and options, and
// reads or writes its real variables by path.
class Flash2 : public KorvelTest {
protected:
    // Callers must check the result before use: a failed Create returns the null model unchanged,
    // and no option is applied to it.
    ModelPtr Make(const Names& comps, const Options& options, const Names& segments = {"S1", "S2"}) {
        // The flowsheet is a shared singleton, so it is reset first to keep components and options
        // from an earlier case out of this model.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(comps);
        // The segment set sizes SFLOWC; the default two segments give it two elements.
        QV_Flowsheet::Get().SetOption("SEGMENTS", segments);
        auto m = Create("PROPS_FLASH2");
        if (!m) return m;
        // Valid lists first: an option whose list is emptied ("X.VALID" set
        // to "{}") takes any text, which is how a value outside the list
        // reaches the model.
        for (bool valid : {true, false})
            for (const auto& [path, text] : options) {
                // ends_with splits the map into its two passes. In the first pass only "X.VALID"
                // keys pass, and in the second only the values themselves.
                if (path.ends_with(".VALID") != valid) continue;
                // EXPECT rather than ASSERT: a refused assignment is reported with its path and
                // text, but the model is still run and returned.
                EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path << " " << text;
            }
        // The lifecycle must settle before any equation, call or value is inspected.
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        // Failures above are recorded against the test, yet the model is still returned for the
        // caller's checks.
        return m;
    }
    // Looks the path up as a real variable; a path such as "X(WATER)" names one element of an
    // array.
    QV_REALVARIABLE& Var(QV_ModelType* m, const std::string& path) {
        return FoundAt<QV_REALVARIABLE>(m, path);
    }
    // Writes the current value that the equations and calls then read.
    void Set(QV_ModelType* m, const std::string& path, double v) { Var(m, path).SetCurrentValue(v); }
    // Reads the value back, including after a call has written it.
    double Get(QV_ModelType* m, const std::string& path) { return Var(m, path).v(); }
};

// Two components, so every vector output in the selection test expands to [k_1] and [k_2].
const Names kTwo = {"WATER", "METHANOL"};
// Three components, used wherever per-component counts or equal fractions of 1/3 are checked.
const Names kThree = {"METHANE", "PROPANE", "N-BUTANE"};

TEST_F(Flash2, MembersDescriptionAndArraySizes) {
    const std::vector<Member> members = {
        {"GLOBALFLASHBASIS", "QV_Global<QV_FLASHMODE>", "Global flash calculation method"},
        {"GLOBALFLASHSMOOTHTOL", "QV_Global<QV_FLASHSMOOTHTOL>", "Global tolerance for SmoothEquation flash"},
        {"GLOBALPROPDAMPING", "QV_Global<QV_ONOFF>", "Flag for damping local property coefficients"},
        {"GLOBALPROPMODE", "QV_Global<QV_PROPERTYMODE>", "Global property mode"},
        {"P_MAX", "QV_Global<QV_REALPARAMETER>", "Pressure upper limit (bar)"},
        {"P_MIN", "QV_Global<QV_REALPARAMETER>", "Pressure lower limit (bar)"},
        {"T_MAX", "QV_Global<QV_REALPARAMETER>", "Temperature upper limit (C)"},
        {"T_MIN", "QV_Global<QV_REALPARAMETER>", "Temperature lower limit (C)"},
        {"PROPMODE", "QV_PROPERTYMODE", "Property calculation method"},
        {"EFFTYPE", "QV_EFFICTYPE", "Efficiency type"},
        {"FLASHBASIS", "QV_FLASHMODE", "Basis for solving flash"},
        {"PROPDAMPING", "QV_ONOFF", "Local property damping flag"},
        {"FLASHSMOOTHTOL", "QV_FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash"},
        {"T", "QV_TEMPERATURE", nullptr},
        {"P", "QV_PRESSURE", nullptr},
        {"X", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
        {"Y", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
        {"Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
        {"LF", "QV_LIQFRACTION", nullptr},
        {"VF", "QV_VAPFRACTION", nullptr},
        {"VFR", "QV_VAPFRACTION_WIDE", nullptr},
        {"H", "QV_ENTH_MOL", nullptr},
        {"HL", "QV_ENTH_MOL_LIQ", nullptr},
        {"HV", "QV_ENTH_MOL_VAP", nullptr},
        {"RHOL", "QV_DENS_MOL_LIQ", nullptr},
        {"RHOV", "QV_DENS_MOL_VAP", nullptr},
        {"MWL", "QV_MOLWEIGHT", nullptr},
        {"MWV", "QV_MOLWEIGHT", nullptr},
        {"EFF", "QV_ARRAY_S<QV_POS_SMALL, QV_POS_SMALL>", "Component VLE efficiency"},
        {"YIN", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
        {"RESID", "QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>", nullptr},
        {"K", "QV_ARRAY_S<QV_K_VALUE, QV_K_VALUE>", nullptr},
        {"RHOML", "QV_DENS_MASS_LIQ", nullptr},
        {"VFACTOR", "QV_PHASEFACTOR", nullptr},
        {"LFACTOR", "QV_PHASEFACTOR", nullptr},
        {"ZFACTOR", "QV_NOTYPE", nullptr},
        {"DSID", "QV_NOTYPE", nullptr},
        {"POLYMERPROP", "QV_YESNO", nullptr},
        {"SEGMENTS", "QV_STRINGSET", nullptr},
        {"ZMOMC", "QV_ZMOM_MASS", nullptr},
        {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr},
        {"SMOMC", "QV_SMOM_MASS", nullptr},
        {"VALIDPHASES", "QV_STRINGPARAMETER", nullptr},
    };
    // Runs once with no components and once with three, so every component-indexed array is
    // checked at sizes 0 and 3.
    for (const Names& comps : {Names{}, kThree}) {
        auto m = Make(comps, {}, {"S1", "S2"});
        ASSERT_TRUE(m);
        // Guards the table itself: a member dropped or doubled in it would otherwise pass
        // silently.
        ASSERT_EQ(members.size(), 43u);
        ExpectMembers(m.get(), members);
        // The model derives from a container named by lowercase name, tab and version text, and
        // not from its own creation name.
        EXPECT_TRUE(m->ContainerDerivesFrom("model props_flash2\tv12"));
        EXPECT_FALSE(m->ContainerDerivesFrom("PROPS_FLASH2"));
        for (const char* a : {"X", "Y", "Z", "EFF", "YIN", "RESID", "K"})
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), a).ElementCount(), static_cast<int>(comps.size())) << a;
        // SFLOWC follows the two segments, not the components, so it keeps 2 elements even when
        // there are no components.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "SFLOWC").ElementCount(), 2);
        // Every path looked up while building and checking the model resolved.
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
    }
}

TEST_F(Flash2, AssignmentsCarryTheirStatementNumbers) {
    // Default options, so every value below is its built-in assignment.
    auto m = Make(kThree, {});
    ASSERT_TRUE(m);
    struct Want {
        const char* path;
        int stmt;
        const char* text;
        QV_ValueKind kind;
    };
    using K = QV_ValueKind;
    // Statement numbers 18 to 20 and 23 to 27 are absent from this table because they belong to
    // the per-component arrays checked below.
    const Want wants[] = {
        {"GLOBALFLASHBASIS", 1, "Equation", K::String},  {"GLOBALFLASHSMOOTHTOL", 2, "1e-06", K::Real},
        {"GLOBALPROPDAMPING", 3, "Off", K::String},      {"GLOBALPROPMODE", 4, "Rigorous", K::String},
        {"P_MAX", 5, "500", K::Real},                    {"P_MIN", 6, "1e-05", K::Real},
        {"T_MAX", 7, "9726.85", K::Real},                {"T_MIN", 8, "-253.15", K::Real},
        {"PROPMODE", 9, "Rigorous", K::String},          {"EFFTYPE", 10, "Vaporization", K::String},
        {"FLASHBASIS", 11, "Equation", K::String},       {"PROPDAMPING", 12, "Off", K::String},
        {"FLASHSMOOTHTOL", 13, "1e-06", K::Real},        {"T.LOWER", 14, "-253.15", K::Real},
        {"T.UPPER", 15, "9726.85", K::Real},             {"P.LOWER", 16, "1e-05", K::Real},
        {"P.UPPER", 17, "500", K::Real},                 {"VFR.LOWER", 21, "-1", K::Integer},
        {"VFR.UPPER", 22, "2", K::Integer},              {"POLYMERPROP", 28, "No", K::String},
        {"SEGMENTS", 29, "{S1, S2}", K::Set},             {"VALIDPHASES", 30, "Vapor-Liquid", K::String},
    };
    for (const Want& w : wants) {
        const QV_Value& v = ValueOf(m.get(), w.path);
        // Each assignment reports the number of the statement that made it, in source order.
        EXPECT_EQ(v.Statement(), w.stmt) << w.path;
        EXPECT_EQ(v.Text(), w.text) << w.path;
        EXPECT_EQ(v.Kind(), w.kind) << w.path;
        // Every value listed reports the same first word as kvhost::FirstWordAt(0).
        EXPECT_EQ(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }
    // Per component: equal fractions, fixed efficiencies and residuals.
    for (const std::string& c : kThree) {
        const std::initializer_list<std::pair<const char*, int>> fractions = {
            {"X", 18}, {"Y", 19}, {"Z", 20}, {"YIN", 25}};
        // X, Y, Z and YIN each have one assignment statement per array, shared by all components.
        for (auto [array, stmt] : fractions) {
            const QV_Value& v = ValueOf(m.get(), std::string(array) + "(" + c + ")");
            EXPECT_EQ(v.Statement(), stmt) << array;
            EXPECT_EQ(v.Kind(), K::Real) << array;
            // Three components with equal fractions give 1/3 each, so the fractions sum to 1.
            EXPECT_DOUBLE_EQ(v.Real(), 1.0 / 3) << array;
        }
        for (auto [array, stmt, value] :
             std::initializer_list<std::tuple<const char*, int, double>>{{"EFF", 23, 1.0}, {"RESID", 26, 0.0}}) {
            // Element path such as "EFF(METHANE)"; the ".SPEC" suffix addresses its specification.
            const std::string e = std::string(array) + "(" + c + ")";
            // The specification is assigned first: statement 23 for EFF and 26 for RESID.
            EXPECT_EQ(ValueOf(m.get(), e + ".SPEC").Statement(), stmt);
            EXPECT_EQ(ValueOf(m.get(), e + ".SPEC").Spec(), QV_SPEC_FIXED);
            // The value follows one statement later, 24 for EFF and 27 for RESID. EFF starts at
            // 1.0 and RESID at 0.0.
            EXPECT_EQ(ValueOf(m.get(), e).Statement(), stmt + 1);
            EXPECT_EQ(ValueOf(m.get(), e).Real(), value);
        }
    }
}

// The options taken over from the flowsheet, and the polymer option that
// sets the property mode back to "Rigorous".
TEST_F(Flash2, OptionsFollowTheFlowsheetAndThePolymerOption) {
    // Options given, with the property mode, its statement number and the flash basis the model
    // must end with.
    struct Case {
        Options user;
        const char* propmode;
        int propmodeStmt;
        const char* basis;
    } cases[] = {
        {{}, "Rigorous", 9, "Equation"},
        {{{"GLOBALPROPMODE", "Local"}, {"GLOBALFLASHBASIS", "SmoothEquation"}}, "Local", 9, "SmoothEquation"},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "yes"}}, "Rigorous", 31, "Equation"},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "No"}}, "Local", 9, "Equation"},
    };
    // Cases run without components, since only option values and statement numbers are read.
    for (const Case& c : cases) {
        auto m = Make({}, c.user);
        ASSERT_TRUE(m);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPMODE").v(), c.propmode);
        // 9 when the mode comes from the flowsheet or the user. 31 when POLYMERPROP is yes, in any
        // case, which sets the mode back to "Rigorous" after the global "Local" was taken.
        EXPECT_EQ(ValueOf(m.get(), "PROPMODE").Statement(), c.propmodeStmt);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "FLASHBASIS").v(), c.basis);
        // The flash basis is always assigned by statement 11, whether the flowsheet gave it or
        // not.
        EXPECT_EQ(ValueOf(m.get(), "FLASHBASIS").Statement(), 11);
    }
}

// Which statements each combination of options selects, with their names,
// groups, statement identifiers, flags and routines.
TEST_F(Flash2, OptionsSelectTheirStatements) {
    using V = std::vector<int>;
    // smooth swaps the equation basis's 6, 7 and 8 for the explicit 9 and 10, so it has no
    // Equilibrium5.
    const V frame = {1, 2}, equation = Range(3, 8), smooth = {3, 4, 5, 9, 10};
    // rigorous 11 to 15 is shared by the plain and polymer property forms; local 29 to 36 follows
    // whichever fit and equilibrium pair is chosen.
    const V rigorous = Range(11, 15), local = Range(29, 36);
    // Every procedure basis has the phase factors 37 to 39 and the closing properties 55 to 58.
    // Between them come its flash, then the plain or polymer liquid density and K-values.
    const V procedure = Range(37, 39), plain = {51, 52}, polymer = {53, 54}, closing = Range(55, 58);
    struct Case {
        Options user;
        // Ordinals in the order the model must make their equations; Expand turns them into names.
        V statements;
    } cases[] = {
        {{}, frame + equation + rigorous + Range(16, 18)},
        {{{"FLASHBASIS", "smoothequation"}, {"EFFTYPE", "Murphree"}},
         frame + smooth + rigorous + V{16, 17, 19}},
        {{{"POLYMERPROP", "Yes"}}, frame + equation + rigorous + Range(20, 23)},
        {{{"FLASHBASIS", "SmoothEquation"}, {"POLYMERPROP", "yes"}, {"EFFTYPE", "Murphree"}},
         frame + smooth + rigorous + V{20, 21, 22, 24}},
        {{{"PROPMODE", "Local"}}, frame + equation + V{25, 27} + local},
        {{{"PROPMODE", "local"}, {"PROPDAMPING", "On"}, {"EFFTYPE", "Murphree"}},
         frame + equation + V{26, 28} + local},
        {{{"PROPMODE", "Local"}, {"PROPDAMPING", "off"}, {"FLASHBASIS", "SmoothEquation"}},
         frame + smooth + V{25, 27} + local},
        {{{"FLASHBASIS", "ProcedurePH"}, {"POLYMERPROP", "NO"}}, frame + procedure + V{40} + plain + closing},
        {{{"FLASHBASIS", "procedureph"}, {"POLYMERPROP", "Yes"}}, frame + procedure + V{41} + polymer + closing},
        {{{"FLASHBASIS", "ProcedurePV"}}, frame + procedure + V{42, 43} + plain + closing},
        {{{"FLASHBASIS", "ProcedurePV"}, {"POLYMERPROP", "Yes"}}, frame + procedure + V{42, 44} + polymer + closing},
        {{{"FLASHBASIS", "ProcedureTV"}}, frame + procedure + V{45, 46} + plain + closing},
        {{{"FLASHBASIS", "ProcedureTV"}, {"POLYMERPROP", "Yes"}}, frame + procedure + V{45, 47} + polymer + closing},
        {{{"FLASHBASIS", "Procedure"}, {"PROPMODE", "Local"}, {"EFFTYPE", "Murphree"}},
         frame + procedure + V{48, 49} + plain + closing},
        {{{"FLASHBASIS", "PROCEDURE"}, {"POLYMERPROP", "Yes"}}, frame + procedure + V{48, 50} + polymer + closing},
        // A text outside an option's valid list takes the other alternative
        // of every test: no flash for an unknown basis, the polymer forms,
        // the local mode, damping and the Murphree forms.
        {AnyText({{"FLASHBASIS", "Bogus"}}), frame + procedure + plain + closing},
        {AnyText({{"FLASHBASIS", "Bogus"}, {"POLYMERPROP", "Maybe"}}), frame + procedure + polymer + closing},
        {AnyText({{"PROPMODE", "Fitted"}, {"PROPDAMPING", "Half"}, {"EFFTYPE", "Tray"}}),
         frame + equation + V{26, 28} + local},
        {AnyText({{"POLYMERPROP", "Maybe"}, {"EFFTYPE", "Tray"}}), frame + equation + rigorous + V{20, 21, 22, 24}},
    };
    // Option texts differ in letter case between cases ("smoothequation", "procedureph", "NO"), so
    // the selection does not depend on case.
    for (const Case& c : cases) {
        std::ostringstream trace;
        for (const auto& [k, v] : c.user) trace << k << "=" << v << " ";
        // Names the options on every failure inside this case.
        SCOPED_TRACE(trace.str());
        auto m = Make(kTwo, c.user);
        ASSERT_TRUE(m);
        // Two components, matching kTwo above.
        const auto want = Expand(c.statements, 2);
        const auto& eqs = m->Record().equations;
        // Sizes must match before indexing, or the comparison below would read past one of the
        // lists.
        ASSERT_EQ(eqs.size(), want.size());
        for (size_t i = 0; i < eqs.size(); ++i) {
            EXPECT_EQ(eqs[i].name, want[i].name) << i;
            EXPECT_EQ(eqs[i].group, want[i].group) << want[i].name;
            // EquationAt(i) is null for an explicit equation, so presence must match whether the
            // statement names a routine.
            const QV_ProcedureEquationType* pe = m->ProcRecord().EquationAt(i);
            ASSERT_EQ(pe != nullptr, want[i].st->routine != nullptr) << want[i].name;
            if (!pe) continue;
            // The label is compared without the bracketed suffix the equation's name carries.
            EXPECT_EQ(pe->Label(), want[i].st->label);
            EXPECT_EQ(pe->Statement(), want[i].st->id) << want[i].name;
            EXPECT_EQ(pe->Flag(), want[i].st->flag) << want[i].name;
            EXPECT_STREQ(pe->Procedure()->RoutineName(), want[i].st->routine) << want[i].name;
        }
        // The two passes over the model must agree for every selection.
        EXPECT_TRUE(Mirrored(*m));
    }
}

// Every call of every branch, in the order the model makes them: the
// bound elements (inputs, then outputs), the input words handed to the
// routine (every variable's value, every constant in its place, every
// string in its field), the constructor's mode and component list.
TEST_F(Flash2, CallsBindTheirArgumentsInOrder) {
    // One expected call: its argument text for each direction, the mode its procedure reports, and
    // whether it was built with the component list.
    struct Call {
        const char* inputs;  // as PackedArgumentProblem reads them
        const char* outputs;
        int mode;
        bool list;  // constructed with the model's component list
    };
    // Keys with a '/' suffix are variants of the same call label; the suffix is removed before
    // matching. Inputs containing "(c)" mark calls registered once per component.
    const std::map<std::string, Call> calls = {
        {"Equilibrium3", {"LF LFACTOR", "ZFACTOR", 20, false}},
        {"Equilibrium4", {"VF VFACTOR", "ZFACTOR", 20, false}},
        {"Rig_enth_mol_vap", {"T P Y[c]", "HV", 0, true}},
        {"Rig_dens_mol_vap", {"T P Y[c]", "RHOV", 0, true}},
        {"Rig_MW_liq", {"X[c]", "MWL", 0, true}},
        {"Rig_MW_vap", {"Y[c]", "MWV", 0, true}},
        {"Rig_enth_mol_liq", {"T P X[c]", "HL", 0, true}},
        {"Rig_dens_mol_liq", {"T P X[c]", "RHOL", 0, true}},
        {"Rig_Equilibrium1a", {"Y[c] X[c] EFF[c] r0 T P VALIDPHASES", "RESID[c]", 0, true}},
        {"Rig_Equilibrium1b", {"Y[c] X[c] EFF[c] r0 YIN[c] T P VALIDPHASES", "RESID[c]", 0, true}},
        {"QV_Eqn20", {"T P X[c] ZMOMC SFLOWC[s] SMOMC", "HL", 0, true}},
        {"QV_Eqn21", {"T P X[c] ZMOMC SFLOWC[s] SMOMC", "RHOL", 0, true}},
        {"QV_Eqn22", {"T P X[c] ZMOMC SFLOWC[s] SMOMC Y[c]", "K[c]", 0, true}},
        {"Rig_Equilibrium1a/polymer",
         {"Y[c] X[c] EFF[c] r0 T P ZMOMC SFLOWC[s] SMOMC VALIDPHASES", "RESID[c]", 0, true}},
        {"Loc_flash2_par/off", {"T P X[c] Y[c] LF K[c] HL HV RHOML RHOV MWL MWV i0", "DSID", 10, true}},
        {"Loc_flash2_par/on", {"T P X[c] Y[c] LF K[c] HL HV RHOML RHOV MWL MWV i1", "DSID", 10, true}},
        {"Loc_Equilibrium1a", {"Y(c) X(c) EFF(c) r0 T P name(c) DSID i1", "RESID(c)", 0, true}},
        {"Loc_Equilibrium1b", {"Y(c) X(c) EFF(c) r0 YIN(c) T P name(c) DSID i1", "RESID(c)", 0, true}},
        {"Loc_enth_mol_vap", {"T P Y[c] DSID", "HV", 0, false}},
        {"Loc_dens_mol_vap", {"T P DSID", "RHOV", 0, false}},
        {"Loc_enth_mol_liq", {"T X[c] DSID i1", "HL", 0, false}},
        {"Loc_dens_mass_liq", {"T DSID i1", "RHOML", 0, false}},
        {"Loc_MW_liq1", {"X[c] DSID", "MWL", 0, false}},
        {"Loc_MW_vap", {"Y[c] DSID", "MWV", 0, false}},
        {"Loc_kvalues1", {"T P DSID i1", "K[c]", 0, false}},
        {"Proc_flashPH", {"P H Z[c]", "T VF Y[c] X[c] HV HL", 100, true}},
        {"Proc_flashPHPol", {"P H Z[c] ZMOMC SFLOWC[s] SMOMC", "T VF Y[c] X[c] HV HL", 100, true}},
        {"Proc_flashPV", {"P VF Z[c]", "T Y[c] X[c] HV HL", 100, true}},
        {"Proc_flashPVOL", {"P VF Z[c] ZMOMC SFLOWC[s] SMOMC", "T Y[c] X[c] HV HL", 100, true}},
        {"Proc_flashTV", {"T VF Z[c]", "P Y[c] X[c] HV HL", 100, true}},
        {"Proc_flashTVOL", {"T VF Z[c] ZMOMC SFLOWC[s] SMOMC", "P Y[c] X[c] HV HL", 100, true}},
        {"Proc_flash", {"T P Z[c]", "Y[c] X[c] VF HV HL", 100, true}},
        {"Proc_flashPol", {"T P Z[c] ZMOMC SFLOWC[s] SMOMC", "Y[c] X[c] VF HV HL", 100, true}},
        {"Proc_dens_mol_liq", {"T P X[c]", "RHOL", 0, true}},
        {"Proc_kvalues", {"T P X[c] Y[c]", "K[c]", 0, true}},
        {"Proc_dens_mol_liqPol", {"T P X[c] ZMOMC SFLOWC[s] SMOMC", "RHOL", 0, true}},
        {"Proc_kvaluesPol", {"T P X[c] ZMOMC SFLOWC[s] SMOMC Y[c]", "K[c]", 0, true}},
        {"Proc_dens_mol_vap", {"T P Y[c]", "RHOV", 0, true}},
        {"Proc_MW_liq", {"X[c]", "MWL", 0, true}},
        {"Proc_MW_vap", {"Y[c]", "MWV", 0, true}},
    };
    using Calls = std::vector<std::string>;
    // Both phase-factor calls come first wherever they appear. The smooth basis has none, because
    // its Equilibrium3 and Equilibrium4 are explicit.
    const Calls factors = {"Equilibrium3", "Equilibrium4"};
    // Made by every rigorous equation case, plain or polymer.
    const Calls rigorous = {"Rig_enth_mol_vap", "Rig_dens_mol_vap", "Rig_MW_liq", "Rig_MW_vap"};
    const Calls local = {"Loc_enth_mol_vap", "Loc_dens_mol_vap", "Loc_enth_mol_liq", "Loc_dens_mass_liq",
                         "Loc_MW_liq1", "Loc_MW_vap", "Loc_kvalues1"};
    // Property calls after a plain flash, and their polymer forms, which also take ZMOMC, SFLOWC
    // and SMOMC.
    const Calls plain = {"Proc_dens_mol_liq", "Proc_kvalues"}, poly = {"Proc_dens_mol_liqPol", "Proc_kvaluesPol"};
    // The properties every procedure basis computes after its flash.
    const Calls closing = {"Proc_dens_mol_vap", "Proc_MW_liq", "Proc_MW_vap"};
    // Options and the keys of the calls they must make, in order. With polymer and Murphree, no
    // Rig_Equilibrium1a call remains, because statement 24 is explicit.
    struct Case {
        Options user;
        Calls calls;
    } cases[] = {
        {{}, factors + rigorous + Calls{"Rig_enth_mol_liq", "Rig_dens_mol_liq", "Rig_Equilibrium1a"}},
        {{{"FLASHBASIS", "SmoothEquation"}, {"EFFTYPE", "Murphree"}},
         rigorous + Calls{"Rig_enth_mol_liq", "Rig_dens_mol_liq", "Rig_Equilibrium1b"}},
        {{{"POLYMERPROP", "Yes"}},
         factors + rigorous + Calls{"QV_Eqn20", "QV_Eqn21", "QV_Eqn22", "Rig_Equilibrium1a/polymer"}},
        {{{"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}},
         factors + rigorous + Calls{"QV_Eqn20", "QV_Eqn21", "QV_Eqn22"}},
        {{{"PROPMODE", "Local"}}, factors + Calls{"Loc_flash2_par/off", "Loc_Equilibrium1a"} + local},
        {{{"PROPMODE", "Local"}, {"PROPDAMPING", "On"}, {"EFFTYPE", "Murphree"}},
         factors + Calls{"Loc_flash2_par/on", "Loc_Equilibrium1b"} + local},
        {{{"FLASHBASIS", "ProcedurePH"}}, factors + Calls{"Proc_flashPH"} + plain + closing},
        {{{"FLASHBASIS", "ProcedurePH"}, {"POLYMERPROP", "Yes"}}, factors + Calls{"Proc_flashPHPol"} + poly + closing},
        {{{"FLASHBASIS", "ProcedurePV"}}, factors + Calls{"Proc_flashPV"} + plain + closing},
        {{{"FLASHBASIS", "ProcedurePV"}, {"POLYMERPROP", "Yes"}}, factors + Calls{"Proc_flashPVOL"} + poly + closing},
        {{{"FLASHBASIS", "ProcedureTV"}}, factors + Calls{"Proc_flashTV"} + plain + closing},
        {{{"FLASHBASIS", "ProcedureTV"}, {"POLYMERPROP", "Yes"}}, factors + Calls{"Proc_flashTVOL"} + poly + closing},
        {{{"FLASHBASIS", "Procedure"}}, factors + Calls{"Proc_flash"} + plain + closing},
        {{{"FLASHBASIS", "Procedure"}, {"POLYMERPROP", "Yes"}}, factors + Calls{"Proc_flashPol"} + poly + closing},
    };
    // Components the stand-in's data bank does not know: every routine call
    // fails before it could write into its input words.
    const Names comps = {"CA", "CB"}, segments = {"S1", "S2"};
    // Each case builds its own model under CA and CB with two segments.
    for (const Case& c : cases) {
        std::ostringstream trace;
        for (const auto& [k, v] : c.user) trace << k << "=" << v << " ";
        SCOPED_TRACE(trace.str());
        // The segments are passed explicitly so that SFLOWC[s] in the call texts has two elements
        // to bind.
        auto m = Make(comps, c.user, segments);
        ASSERT_TRUE(m);
        // Triples of call label, input text and output text, as CallProblems compares them.
        std::vector<std::array<std::string, 3>> want;
        std::vector<const Call*> made;  // one per call made
        for (const std::string& key : c.calls) {
            const Call& call = calls.at(key);
            // For example, "Loc_flash2_par/on" is expected under the label "Loc_flash2_par".
            want.push_back({key.substr(0, key.find('/')), call.inputs, call.outputs});
            // A per-component call such as Loc_Equilibrium1a is registered once per component, so
            // with CA and CB it adds two entries that share one Call.
            const bool perComponent = std::string(call.inputs).find("(c)") != std::string::npos;
            made.insert(made.end(), perComponent ? comps.size() : 1, &call);
        }
        // An empty list means every call bound the expected elements in the expected order.
        EXPECT_EQ(CallProblems(m.get(), want, comps, segments), Names{});
        const auto& registered = m->ProcRecord().Calls();
        // The registered calls must match one for one with the expansion above before mode and
        // list are checked by position.
        ASSERT_EQ(registered.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(registered[i].procedure->Mode(), made[i]->mode) << i;
            // A call built with the component list reports "ComponentList", and any other reports
            // "none".
            EXPECT_EQ(KeptList(*registered[i].procedure, *m), made[i]->list ? "ComponentList" : "none") << i;
        }
    }
}

// Every combination of options, each also with a text outside its valid
// list, and component lists of 0, 1 and 3: the two passes mirror each other,
// every stream is well formed, no element is missing, and the equation count
// is what the statements make.
TEST_F(Flash2, EveryCombinationMirrorsAndCountsItsEquations) {
    // "Bogus" lies outside the basis list and exercises the unknown-basis branch, which makes no
    // flash.
    const char* bases[] = {"Equation", "SmoothEquation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV",
                           "Bogus"};
    // 7 bases times 3 modes, 3 polymer texts, 3 efficiency types and 3 damping texts give 1701
    // option sets, each built with 0, 1 and 3 components.
    for (const char* basis : bases)
        for (const char* mode : {"Rigorous", "Local", "Fitted"})
            for (const char* polymer : {"No", "Yes", "Maybe"})
                for (const char* eff : {"Vaporization", "Murphree", "Tray"})
                    for (const char* damping : {"Off", "On", "Half"})
                        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
                            SCOPED_TRACE(testing::Message() << basis << " " << mode << " " << polymer << " " << eff
                                                            << " " << damping << " " << comps.size());
                            // Every option goes through AnyText, so the out-of-list texts
                            // "Fitted", "Maybe", "Tray" and "Half" reach the model.
                            auto m = Make(comps,
                                          AnyText({{"FLASHBASIS", basis},
                                                   {"PROPMODE", mode},
                                                   {"POLYMERPROP", polymer},
                                                   {"EFFTYPE", eff},
                                                   {"PROPDAMPING", damping}}),
                                          {});
                            ASSERT_TRUE(m);
                            const int c = static_cast<int>(comps.size());
                            const std::string b = basis;
                            // Any text other than "No", including "Maybe", selects the polymer
                            // forms.
                            const bool poly = std::string(polymer) != "No";
                            // Phase_fractions and Required_VF are always present.
                            int want = 2;
                            if (b == "Equation" || b == "SmoothEquation") {
                                // Statements 3, 5 and 4 (once per component) plus 6, 7, 8 or 9,
                                // 10. For example, "Equation" with c = 3 gives 3 + 2 + 3 = 8.
                                want += c + 2 + (b == "Equation" ? 3 : 2);
                                // The user's property mode stands whatever the
                                // polymer option.
                                if (std::string(mode) == "Rigorous")
                                    want += poly ? 7 + 2 * c : 7 + c;
                                else
                                    want += 8 + 2 * c;
                            } else {
                                // Phase factors, the flash (none for an unknown
                                // basis) with its enthalpy balance, properties.
                                const int flash = b == "ProcedurePH" ? 2 * c + 4 : b == "Bogus" ? 0 : 1 + 2 * c + 3;
                                // 3 for statements 37 to 39, then the flash, then 1 + c for the
                                // plain or polymer pair, then 4 for the closing statements.
                                want += 3 + flash + 5 + c;
                            }
                            // Efficiency and damping never change the count: each alternative pair
                            // (23/24, 25/26, 27/28) makes the same number of equations.
                            EXPECT_EQ(static_cast<int>(m->Record().equations.size()), want);
                            EXPECT_TRUE(Mirrored(*m));
                            EXPECT_TRUE(WellFormed(*m));
                            // Every lookup made while building and evaluating these models
                            // resolved.
                            EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
                        }
}

TEST_F(Flash2, ExplicitEquationsEmitTheirStreams) {
    // Options, components, the equation's name and its expected token stream as StreamText renders
    // it.
    struct Case {
        Options user;
        Names comps;
        const char* name;
        const char* stream;
    } cases[] = {
        {{}, {"WATER"}, "Phase_fractions", "Minus r1 Plus VF LF"},
        {{}, {"WATER"}, "Required_VF", "Minus VFR Plus Minus VF VFACTOR LFACTOR"},
        {{}, {"WATER"}, "Enth_constraint", "Minus H Plus Times VF HV Times LF HL"},
        {{}, {"WATER"}, "Comp_constraint", "Minus Z(WATER) Plus Times VF Y(WATER) Times LF X(WATER)"},
        {{}, kTwo, "Equilibrium2",
         "Minus Plus VFACTOR Sigma Y(WATER) Y(METHANOL) EndList Plus LFACTOR Sigma X(WATER) X(METHANOL) EndList"},
        {{}, {}, "Equilibrium2", "Minus Plus VFACTOR Sigma EndList Plus LFACTOR Sigma EndList"},
        {{}, {"WATER"}, "Equilibrium5", "Plus r-1 ZFACTOR"},
        {{{"FLASHBASIS", "SmoothEquation"}}, {"WATER"}, "Equilibrium3",
         "Minus LFACTOR Times r0.5 Plus Minus LFACTOR LF Sqrt Plus Sqr Minus LFACTOR LF FLASHSMOOTHTOL"},
        {{{"FLASHBASIS", "SmoothEquation"}}, {"WATER"}, "Equilibrium4",
         "Minus VFACTOR Times r0.5 Plus Minus VFACTOR VF Sqrt Plus Sqr Minus VFACTOR VF FLASHSMOOTHTOL"},
        {{}, {"WATER"}, "Rig_mole_dens_liq", "Minus Divide Times r0.05 RHOML MWL Times r0.05 RHOL"},
        {{{"PROPMODE", "Local"}}, {"WATER"}, "Loc_mole_dens_liq",
         "Minus Divide Times r0.05 RHOML MWL Times r0.05 RHOL"},
        {{{"FLASHBASIS", "Procedure"}}, {"WATER"}, "Proc_mole_dens_liq",
         "Minus Divide Times r0.05 RHOML MWL Times r0.05 RHOL"},
        {{{"FLASHBASIS", "Procedure"}}, {"WATER"}, "Equilibrium5", "Plus r-1 ZFACTOR"},
        {{{"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}}, {"WATER"}, "Rig_Equilibrium1b",
         "Minus Y(WATER) Plus YIN(WATER) Times EFF(WATER) Minus Times K(WATER) X(WATER) YIN(WATER)"},
    };
    // Each case builds its own model with its own components.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Make(c.comps, c.user);
        ASSERT_TRUE(m);
        const QV_RecEquation* eq = nullptr;
        // Takes the first equation with the name, because per-component equations such as
        // Comp_constraint share one name.
        for (const auto& e : m->Record().equations)
            if (e.name == c.name && !eq) eq = &e;
        // A name the options did not select fails here, rather than being compared against a null
        // equation.
        ASSERT_NE(eq, nullptr);
        // Operands follow their operator, and constants print with an r prefix, e.g. r0.05.
        EXPECT_EQ(StreamText(m.get(), eq->tokens), c.stream);
    }
}

// The explicit equations vanish at a point built here from the relations
// they stand for, and move as they should when a fraction moves.
TEST_F(Flash2, ExplicitEquationsVanishAtAConsistentPoint) {
    // Smooth basis, polymer properties and the Murphree form, so the explicit set includes
    // Equilibrium3, Equilibrium4 and Rig_Equilibrium1b.
    auto m = Make(kThree, {{"FLASHBASIS", "SmoothEquation"},
                           {"FLASHSMOOTHTOL", "0.01"},
                           {"POLYMERPROP", "Yes"},
                           {"EFFTYPE", "Murphree"}});
    ASSERT_TRUE(m);
    QV_ModelType* p = m.get();
    // The value of tol must equal the FLASHSMOOTHTOL given above.
    const double vf = 0.3, lf = 0.7, tol = 0.01;
    // The smoothed relations hold where 4 factor fraction = tol.
    const double vfactor = tol / (4 * vf), lfactor = tol / (4 * lf);
    const std::vector<double> y = {0.6, 0.3, 0.1}, yin = {0.5, 0.3, 0.2}, eff = {0.8, 0.9, 0.7};
    // Not const, because one fraction is shifted below to satisfy Equilibrium2.
    std::vector<double> x = {0.2, 0.3, 0.5};
    // The phase-factor balance: VFACTOR + sum Y = LFACTOR + sum X.
    x[2] += vfactor - lfactor;
    Set(p, "VF", vf);
    Set(p, "LF", lf);
    Set(p, "VFACTOR", vfactor);
    Set(p, "LFACTOR", lfactor);
    // Required_VF holds when VFR = (VF - VFACTOR) + LFACTOR.
    Set(p, "VFR", vf - vfactor + lfactor);
    Set(p, "HV", 0.02);
    Set(p, "HL", -0.1);
    // Enth_constraint holds at H = 0.3·0.02 + 0.7·(-0.1) = -0.064.
    Set(p, "H", vf * 0.02 + lf * -0.1);
    Set(p, "RHOML", 800.0);
    Set(p, "MWL", 40.0);
    // Rig_mole_dens_liq holds: 0.05·800/40 - 0.05·20 = 1 - 1 = 0.
    Set(p, "RHOL", 20.0);
    for (size_t i = 0; i < kThree.size(); ++i) {
        const std::string c = "(" + kThree[i] + ")";
        Set(p, "Y" + c, y[i]);
        Set(p, "X" + c, x[i]);
        // Comp_constraint holds for each component.
        Set(p, "Z" + c, vf * y[i] + lf * x[i]);
        Set(p, "YIN" + c, yin[i]);
        Set(p, "EFF" + c, eff[i]);
        // y = yin + eff (K x - yin)
        Set(p, "K" + c, (y[i] - yin[i] * (1 - eff[i])) / (eff[i] * x[i]));
    }
    int explicitEquations = 0;
    for (size_t i = 0; i < m->Record().equations.size(); ++i) {
        const QV_RecEquation& e = m->Record().equations[i];
        // Procedure equations are evaluated through their calls, not their token streams, so only
        // the explicit ones are counted here.
        if (m->ProcRecord().IsProcedureEquation(i)) continue;
        ++explicitEquations;
        // Every explicit equation selected by these options must be active.
        EXPECT_TRUE(kvhost::IsActive(m->Record(), e));
        const auto r = kvhost::Evaluate(e.tokens);
        ASSERT_TRUE(r.ok) << e.name << ": " << r.error;
        // Each relation was built to hold exactly, so only rounding separates the value from zero.
        EXPECT_NEAR(r.value, 0.0, 1e-12) << e.name;
    }
    // Phase_fractions, Required_VF, Enth_constraint, 3 Comp_constraint,
    // Equilibrium2, -3, -4, Rig_mole_dens_liq and 3 Rig_Equilibrium1b.
    EXPECT_EQ(explicitEquations, 13);
    // Residuals are the left side minus the right side.
    Set(p, "LF", lf + 0.01);
    // Equation 0 is Phase_fractions, 1 - (VF + LF), which gives 1 - (0.3 + 0.71) = -0.01 after the
    // shift.
    EXPECT_NEAR(kvhost::Evaluate(m->Record().equations[0].tokens).value, -0.01, 1e-12);
    Set(p, "MWL", 50.0);
    // Only one Rig_mole_dens_liq exists; scanning by name avoids depending on its position.
    for (const auto& e : m->Record().equations) {
        if (e.name != "Rig_mole_dens_liq") continue;
        // 0.05·800/50 - 0.05·20 = 0.8 - 1 = -0.2, so the residual moves with MWL as its stream
        // says.
        EXPECT_NEAR(kvhost::Evaluate(e.tokens).value, 0.05 * 800 / 50 - 0.05 * 20, 1e-12);
    }
}

// The calls evaluated through the stand-in routines. The flash at T and P
// gives the state from which the other three flashes must find it again.
TEST_F(Flash2, CallsEvaluateAndTheFlashesAgree) {
    // Inputs of the reference flash; the other three bases must recover them.
    const double t = 0.0, p = 10.0;
    kvhost::ProcedureOptions apply;
    // With apply set, EvaluateProcedures writes each call's outputs into the model's variables.
    apply.apply = true;
    // Evaluates every call (applied twice over, so that each call sees the
    // values of the others); all succeed.
    auto evaluate = [&](QV_ModelType* m) {
        // A second round is needed because a call can read values that a later call wrote in the
        // first round.
        for (int round = 0; round < 2; ++round)
            for (const auto& e : kvhost::EvaluateProcedures(m, apply))
                EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
        std::map<std::string, std::vector<double>> residuals;
        // A final pass without apply reads residuals at the settled values. Calls sharing a label
        // overwrite one another in the map, so the last one is kept.
        for (const auto& e : kvhost::EvaluateProcedures(m)) {
            EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
            residuals[e.label] = e.residuals;
        }
        return residuals;
    };
    // The flash split satisfies the component balance.
    auto expectBalance = [&](QV_ModelType* m) {
        // LF is not read; 1 - VF stands in its place.
        const double vf = Get(m, "VF");
        double sy = 0, sx = 0;
        for (const std::string& c : kThree) {
            const std::string k = "(" + c + ")";
            EXPECT_NEAR(Get(m, "Z" + k), vf * Get(m, "Y" + k) + (1 - vf) * Get(m, "X" + k), 1e-9) << c;
            sy += Get(m, "Y" + k);
            sx += Get(m, "X" + k);
        }
        // Both phase compositions must be normalized.
        EXPECT_NEAR(sy, 1.0, 1e-9);
        EXPECT_NEAR(sx, 1.0, 1e-9);
    };

    // Carried out of the loop below, so the "Yes" run, which is last, sets the targets for the
    // other flashes.
    double vf = 0, h = 0;
    for (const char* polymer : {"No", "Yes"}) {
        SCOPED_TRACE(polymer);
        // The "Procedure" basis flashes at the given T and P.
        auto m = Make(kThree, {{"FLASHBASIS", "Procedure"}, {"POLYMERPROP", polymer}});
        ASSERT_TRUE(m);
        Set(m.get(), "T", t);
        Set(m.get(), "P", p);
        auto r = evaluate(m.get());
        // Once its outputs are applied, the flash call's residuals vanish.
        for (double v : r[std::string(polymer) == "No" ? "Proc_flash" : "Proc_flashPol"]) EXPECT_NEAR(v, 0.0, 1e-12);
        expectBalance(m.get());
        vf = Get(m.get(), "VF");
        // Mixture enthalpy from the phase enthalpies weighted by the split; ProcedurePH is given
        // it as H.
        h = vf * Get(m.get(), "HV") + (1 - vf) * Get(m.get(), "HL");
        // The split must be strictly two-phase for the inverse flashes below to have a single
        // answer to recover.
        EXPECT_GT(vf, 0.05);
        EXPECT_LT(vf, 0.95);
        EXPECT_GT(Get(m.get(), "MWV"), 16.0);
        // Vapour molar weight must be below the liquid's for this mixture.
        EXPECT_LT(Get(m.get(), "MWV"), Get(m.get(), "MWL"));
    }

    // Basis and flash label, the inputs set, the variable the flash must find, and its expected
    // value.
    struct Case {
        const char* basis;
        const char* flash;
        std::map<std::string, double> given;
        const char* found;
        double want;
    } cases[] = {
        {"ProcedurePH", "Proc_flashPH", {{"P", p}, {"H", h}}, "T", t},
        {"ProcedurePV", "Proc_flashPV", {{"P", p}, {"VF", vf}}, "T", t},
        {"ProcedureTV", "Proc_flashTV", {{"T", t}, {"VF", vf}}, "P", p},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basis);
        auto m = Make(kThree, {{"FLASHBASIS", c.basis}});
        ASSERT_TRUE(m);
        // Only the given inputs are set; the found variable keeps whatever the model started with.
        for (const auto& [path, v] : c.given) Set(m.get(), path, v);
        auto r = evaluate(m.get());
        for (double v : r[c.flash]) EXPECT_NEAR(v, 0.0, 1e-12);
        // Relative tolerance: 1e-6 for T = 0 and 1.1e-5 for P = 10.
        EXPECT_NEAR(Get(m.get(), c.found), c.want, 1e-6 * (1 + std::fabs(c.want)));
        // Each inverse flash must also reproduce the vapour fraction of the reference flash.
        EXPECT_NEAR(Get(m.get(), "VF"), vf, 1e-6);
        expectBalance(m.get());
    }

    // The rigorous equation bases: every call evaluates, and the property
    // calls agree with what they wrote.
    for (const Options& o : {Options{}, Options{{"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}}}) {
        auto m = Make(kThree, o);
        ASSERT_TRUE(m);
        Set(m.get(), "T", t);
        Set(m.get(), "P", p);
        auto r = evaluate(m.get());
        // Each property call agrees with the value it wrote, so its residual is zero.
        for (const char* label : {"Rig_enth_mol_vap", "Rig_dens_mol_vap", "Rig_MW_liq", "Rig_MW_vap"})
            for (double v : r[label]) EXPECT_NEAR(v, 0.0, 1e-12) << label;
    }
    // The local basis: the fit takes the state and hands its parameter
    // number to every local call after it; all of them evaluate, and with
    // their outputs substituted the property calls' residuals vanish.
    for (const char* damping : {"Off", "On"}) {
        auto m = Make(kThree, {{"PROPMODE", "Local"}, {"PROPDAMPING", damping}});
        ASSERT_TRUE(m);
        Set(m.get(), "T", t);
        Set(m.get(), "P", p);
        // The fit must write DSID, so its starting value is kept for comparison.
        const double before = Get(m.get(), "DSID");
        auto r = evaluate(m.get());
        EXPECT_EQ(r.count("Loc_flash2_par"), 1u);
        // A DSID equal to its starting value would mean the fit never wrote it.
        EXPECT_NE(Get(m.get(), "DSID"), before);
        // The fit call and all seven local property calls after it must each appear once, with
        // zero residuals.
        for (const char* label : {"Loc_flash2_par", "Loc_enth_mol_vap", "Loc_dens_mol_vap", "Loc_enth_mol_liq",
                                  "Loc_dens_mass_liq", "Loc_MW_liq1", "Loc_MW_vap", "Loc_kvalues1"}) {
            EXPECT_EQ(r.count(label), 1u) << label;
            for (double v : r[label]) EXPECT_NEAR(v, 0.0, 1e-12) << label;
        }
    }
}

}  // namespace
