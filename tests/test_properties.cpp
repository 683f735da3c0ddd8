// The single-phase property sub-models of the Korvel library: members,
// numbered assignments, the branches their options select, and their
// procedure calls evaluated through the stand-in routines.
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

using Names = std::vector<std::string>;

// Fixture helpers that flatten a created model into plain lists, so each test can compare what the
// model emitted against a literal table with EXPECT_EQ. Each helper reads the model's equation
// record or its procedure record, and the two are matched by equation index.
class Properties : public KorvelTest {
protected:
    // The equations a model emitted: name and group offset from its base.
    std::vector<std::pair<std::string, int>> Equations(QV_ModelType* m) {
        std::vector<std::pair<std::string, int>> out;
        // Kept in emission order, so a test that compares this list checks both the set of
        // equations and their order. The group is the offset the model recorded, not an absolute
        // position.
        for (const auto& e : m->Record().equations) out.emplace_back(e.name, e.group);
        return out;
    }
    // Every explicit equation: name and stream.
    std::vector<std::pair<std::string, std::string>> Streams(QV_ModelType* m) {
        std::vector<std::pair<std::string, std::string>> out;
        // The equation record and the procedure record share indices, so index i asks whether the
        // same equation is a procedure call.
        const auto& eqs = m->Record().equations;
        for (size_t i = 0; i < eqs.size(); ++i)
            if (!m->ProcRecord().IsProcedureEquation(i)) out.emplace_back(eqs[i].name, StreamText(m, eqs[i].tokens));
        return out;
    }
    // Every procedure call: its equation's name, routine, variable inputs in
    // binding order, constants, output, the flag of its equation, the mode
    // its object was built with and whether it was given no component list.
    Names Calls(QV_ModelType* m) {
        // The map from each operand pointer to its member path, such as Y(WATER). The later .at
        // lookups throw if a bound element has no name, so an unnamed binding fails loudly instead
        // of printing a blank.
        const auto names = kvhost::OperandNames(m);
        Names out;
        for (const auto& c : m->ProcRecord().Calls()) {
            QV_ProcedureType* p = c.procedure;
            // A call with no procedure object or no equation still adds one entry, so the list
            // stays index-aligned with the calls. A later test relies on this when it indexes this
            // list by the call number of an evaluation result.
            if (!p || c.equations.empty()) {
                out.push_back("(no output)");
                continue;
            }
            // The first equation of the call supplies the name at the head of the line, e.g.
            // "Rig_molweight[1]".
            const size_t pos = static_cast<size_t>(c.equations.front());
            std::string s = m->Record().equations[pos].name + " " + p->RoutineName() + ":";
            // Elements 0 to VariableInputCount-1 are the variable inputs, printed in binding
            // order.
            for (int i = 0; i < p->VariableInputCount(); ++i) s += " " + names.at(p->Element(i));
            // Inputs beyond the variable ones are counted as constants. For example 7 input values
            // with 6 variable inputs append " +1 const". A difference of zero appends nothing,
            // because the if tests k itself.
            if (long long k = p->InputValueCount() - p->VariableInputCount()) s += " +" + std::to_string(k) + " const";
            s += " ->";
            // Outputs are reached through OutputVar, separately from the inputs. The count is long
            // long, so the index is cast down for the call.
            for (long long i = 0; i < p->OutputCount(); ++i) s += " " + names.at(p->OutputVar(static_cast<int>(i)));
            // Zero flags are left out, so only calls whose equation carries a flag, such as the
            // local parameter fits with "flag 1", show it.
            if (m->ProcRecord().EquationAt(pos)->Flag()) s += " flag " + std::to_string(m->ProcRecord().EquationAt(pos)->Flag());
            if (p->Mode()) s += " mode " + std::to_string(p->Mode());
            // A null component list name prints "nolist". Calls whose object was given a list
            // print nothing here.
            if (!p->ComponentListName()) s += " nolist";
            out.push_back(s);
        }
        return out;
    }
    // The members that some equation or call mentions: the operands of the
    // explicit equations and every element bound to a call, by member name.
    std::set<std::string> Mentioned(QV_ModelType* m) {
        // Collects the bare member names that equations and calls touch, so a test can check that
        // members no selected statement needs are never referenced.
        const auto names = kvhost::OperandNames(m);
        std::set<std::string> out;
        auto add = [&](const QV_VarParam* v) {
            auto it = names.find(v);
            // The index part is cut at the first parenthesis: "X1(WATER)" becomes "X1". A name
            // without one has find return npos, and substr(0, npos) keeps the whole name. Pointers
            // the name map does not know are ignored.
            if (it != names.end()) out.insert(it->second.substr(0, it->second.find('(')));
        };
        for (const auto& e : m->Record().equations)
            for (const QV_Token& t : e.tokens)
                if (t.kind == QV_Token::Var) add(t.var);
        // Calls with no procedure object are skipped. Element indices run over the inputs and then
        // the outputs, so the bound of VariableInputCount plus OutputCount covers every bound
        // member.
        for (const auto& c : m->ProcRecord().Calls())
            if (c.procedure)
                for (long long i = 0; i < c.procedure->VariableInputCount() + c.procedure->OutputCount(); ++i)
                    add(c.procedure->Element(i));
        return out;
    }
    // The constant of every call that takes one (its last input word, the
    // number of the liquid), as the routines received it.
    std::vector<long long> LiquidNumbers(QV_ModelType* m) {
        // Evaluation runs first so the argument words read below are the ones passed to the
        // routines. Its results are discarded.
        kvhost::EvaluateProcedures(m);
        std::vector<long long> out;
        for (const auto& c : m->ProcRecord().Calls()) {
            const QV_ProcedureType* p = c.procedure;
            // Only calls with at least one constant input are kept. ArgumentWords must be
            // non-null, because the last word, at InputWords()-1, is read. The tests expect this
            // word to be 1 for the local liquid 1 calls.
            if (p && p->InputValueCount() > p->VariableInputCount() && p->ArgumentWords())
                out.push_back(p->ArgumentWords()[p->InputWords() - 1]);
        }
        return out;
    }
};

// The members of the models as their tables give them: the common first
// members, then each model's own.
const char* const kFractions = "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>";
// The type shared by the pressure and temperature limits of every model, and by the water
// molecular weight of the liquid and free-water model.
const char* const kLimit = "QV_Global<QV_REALPARAMETER>";
// The eight leading members every single-phase model declares, in table order. Only the
// description of PROPMODE varies, so it is a parameter. The liquid and free-water model writes its
// own list instead.
std::vector<Member> CommonMembers(const char* propmode) {
    return {{"GLOBALPROPMODE", "QV_Global<QV_PROPERTYMODE>", "Global property mode"},
            {"P_MAX", kLimit, "Pressure upper limit (bar)"},
            {"P_MIN", kLimit, "Pressure lower limit (bar)"},
            {"T_MAX", kLimit, "Temperature upper limit (C)"},
            {"T_MIN", kLimit, "Temperature lower limit (C)"},
            {"PROPMODE", "QV_PROPERTYMODE", propmode},
            {"T", "QV_TEMPERATURE", nullptr},
            {"P", "QV_PRESSURE", nullptr}};
}
// The five polymer members appended after the own members of the vapour, liquid and liquid and
// free-water models. The solid model lacks them.
const std::vector<Member> kPolymerMembers = {{"POLYMERPROP", "QV_YESNO", nullptr},
                                             {"SEGMENTS", "QV_STRINGSET", nullptr},
                                             {"ZMOMC", "QV_ZMOM_MASS", nullptr},
                                             {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr},
                                             {"SMOMC", "QV_SMOM_MASS", nullptr}};
// first is taken by value and each vector of rest is appended in order, so the result is first
// followed by every rest list in sequence.
std::vector<Member> Members(std::vector<Member> first, std::initializer_list<std::vector<Member>> rest) {
    for (const auto& r : rest) first.insert(first.end(), r.begin(), r.end());
    return first;
}
// Vapour: the common eight, then Y, H, RHO, MW and DSID, then the polymer five, for eighteen
// members in all.
const std::vector<Member> kVapourMembers =
    Members(CommonMembers("Property calculation method"),
            {{{"Y", kFractions, nullptr}, {"H", "QV_ENTH_MOL_VAP", nullptr}, {"RHO", "QV_DENS_MOL_VAP", nullptr},
              {"MW", "QV_MOLWEIGHT", nullptr}, {"DSID", "QV_NOTYPE", nullptr}},
             kPolymerMembers});
// Solid: the common eight and four own members. It has no DSID and no polymer members, so its
// table has no SEGMENTS or POLYMERPROP.
const std::vector<Member> kSolidMembers =
    Members(CommonMembers("Property calculation method"),
            {{{"X", kFractions, nullptr}, {"H", "QV_ENTH_MOL_SOL", nullptr}, {"RHO", "QV_DENS_MOL_SOL", nullptr},
              {"MW", "QV_MOLWEIGHT", nullptr}}});

// The road of one request: the vapour sub-model created through its factory,
// declared, assigned, set up, and its calls evaluated.
TEST_F(Properties, VapourModelFromFactoryToEvaluatedCalls) {
    // Four components, so each default mole fraction below is 1/4, which prints as 0.25.
    auto m = Run("PROPS_VAPOR", {"WATER", "ETHANOL", "METHANE", "NITROGEN"});
    ASSERT_TRUE(m);
    ExpectMembers(m.get(), kVapourMembers);
    // The container name is matched without regard to case, so the lowercase name passes while the
    // solid model's name is refused.
    EXPECT_TRUE(m->ContainerDerivesFrom("model props_vapor\tv12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_SOLID\tV12"));

    // One expected value: the member path, the statement number that assigned it, and its text.
    struct Want {
        const char* path;
        int stmt;
        const char* text;
    } wants[] = {{"GLOBALPROPMODE", 1, "Rigorous"}, {"P_MAX", 2, "500"},        {"P_MIN", 3, "1e-05"},
                 {"T_MAX", 4, "9726.85"},        {"T_MIN", 5, "-253.15"},      {"PROPMODE", 6, "Rigorous"},
                 {"T.LOWER", 7, "-253.15"},      {"T.UPPER", 8, "9726.85"},    {"P.LOWER", 9, "1e-05"},
                 {"P.UPPER", 10, "500"},         {"Y(WATER)", 11, "0.25"},     {"Y(NITROGEN)", 11, "0.25"},
                 {"POLYMERPROP", 12, "No"},      {"SEGMENTS", 13, "{}"}};
    // Y(WATER) and Y(NITROGEN) share statement 11 because one statement fills every element of Y.
    // SEGMENTS prints "{}" because no segment option was set for this run.
    for (const auto& w : wants) {
        const QV_Value& v = ValueOf(m.get(), w.path);
        EXPECT_EQ(v.Statement(), w.stmt) << w.path;
        EXPECT_EQ(v.Text(), w.text) << w.path;
        // Every listed value must start at the same first word, FirstWordAt(0).
        EXPECT_EQ(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }

    // Enthalpy and density sit at group offset 4 and molecular weight at 5. These offsets are what
    // separate the calls in the record.
    const std::vector<std::pair<std::string, int>> eqs = {
        {"Rig_enth_mol_vap[1]", 4}, {"Rig_dens_mol_vap[1]", 4}, {"Rig_molweight[1]", 5}};
    EXPECT_EQ(Equations(m.get()), eqs);
    EXPECT_TRUE(Mirrored(*m));
    // The stand-in routines compute all three; with the outputs set to what
    // they computed, every residual vanishes.
    kvhost::ProcedureOptions apply;
    // The apply pass must run first. It writes each call's computed output into its output
    // variable, and the second, non-applying pass then finds every residual within 1e-12 of zero.
    apply.apply = true;
    for (const auto& e : kvhost::EvaluateProcedures(m.get(), apply)) EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
    for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
        ASSERT_TRUE(e.ok()) << e.label << ": " << e.problem;
        for (double r : e.residuals) EXPECT_NEAR(r, 0.0, 1e-12) << e.label;
    }
    // After the apply pass MW holds the routine's result, which the test only bounds loosely
    // between 16 and 46.1.
    EXPECT_GT(FoundAt<QV_REALVARIABLE>(m.get(), "MW").v(), 16.0);
    EXPECT_LT(FoundAt<QV_REALVARIABLE>(m.get(), "MW").v(), 46.1);
    // No path lookup made during the test failed.
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// The branches: the property mode copied from the global one, and the
// polymer option that forces the rigorous mode.
TEST_F(Properties, VapourOptionsSelectTheirCalls) {
    using Eqs = std::vector<std::pair<std::string, int>>;
    // The local branch adds the parameter call Loc_vapor_par ahead of the local enthalpy and
    // density. Molecular weight stays rigorous in every branch.
    const Eqs local = {{"Loc_vapor_par[1]", 4}, {"Loc_enth_mol_vap[1]", 4}, {"Loc_dens_mol_vap[1]", 4}, {"Rig_molweight[1]", 5}};
    const Eqs rigorous = {{"Rig_enth_mol_vap[1]", 4}, {"Rig_dens_mol_vap[1]", 4}, {"Rig_molweight[1]", 5}};
    // The polymer branch emits generically named QV_Eqn3 and QV_Eqn4 at offset 4, in place of the
    // rigorous enthalpy and density.
    const Eqs polymer = {{"QV_Eqn3[1]", 4}, {"QV_Eqn4[1]", 4}, {"Rig_molweight[1]", 5}};
    // One branch case: user texts to set, the expected equations, the PROPMODE text afterwards and
    // the statement that wrote it. Statement 6 copies the global, statement 14 is the polymer
    // override, and a user value skips the check. A user PROPMODE of "rigorous" keeps its
    // lowercase text yet still selects the rigorous branch.
    struct Case {
        std::map<std::string, std::string> user;
        Eqs want;
        const char* propmode;
        int stmt;  // of PROPMODE's value; 0 for a user value
    } cases[] = {
        {{}, rigorous, "Rigorous", 6},
        {{{"GLOBALPROPMODE", "Local"}}, local, "Local", 6},
        {{{"PROPMODE", "rigorous"}, {"GLOBALPROPMODE", "Local"}}, rigorous, "rigorous", 0},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "yes"}}, polymer, "Rigorous", 14},
        {{{"POLYMERPROP", "Yes"}}, polymer, "Rigorous", 14},
        {{{"POLYMERPROP", "NO"}}, rigorous, "Rigorous", 6},
    };
    // Every case is repeated over 0, 1 and 3 components, so branch selection is shown not to
    // depend on the component count.
    for (const auto& c : cases) {
        for (const auto& comps : {std::vector<std::string>{}, {"WATER"}, {"WATER", "ETHANOL", "METHANE"}}) {
            // Reset must come before SetComponents and SetOption, and both before Create, so the
            // new model sees exactly this flowsheet state.
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponents(comps);
            QV_Flowsheet::Get().SetOption("SEGMENTS", {"SEG1", "SEG2"});
            auto m = Create("PROPS_VAPOR");
            ASSERT_TRUE(m);
            // User texts go in before the lifecycle runs, so the assignments and branch choice see
            // them.
            for (const auto& [path, text] : c.user)
                ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            SCOPED_TRACE(testing::Message() << comps.size() << " components, PROPMODE " << c.propmode);
            EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPMODE").v(), c.propmode);
            if (c.stmt) {
                EXPECT_EQ(ValueOf(m.get(), "PROPMODE").Statement(), c.stmt);
            }
            EXPECT_EQ(Equations(m.get()), c.want);
            EXPECT_TRUE(Mirrored(*m));
            EXPECT_TRUE(WellFormed(*m));
            // Y has one element per component, including zero elements for an empty list.
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "Y").ElementCount(), static_cast<int>(comps.size()));
        }
    }
}

// The arguments of every call of the vapour and solid models, in binding
// order.
TEST_F(Properties, VapourAndSolidCallsBindTheirArguments) {
    // Expected operand fragments for two components and one segment. Each starts with a space so
    // it can be appended after a routine name or another argument.
    const std::string ys = " Y(WATER) Y(ETHANOL)", xs = " X(WATER) X(ETHANOL)", segs = " ZMOMC SFLOWC(S1) SMOMC";
    struct Case {
        const char* type;
        std::map<std::string, std::string> user;
        Names calls;
    } cases[] = {
        {"PROPS_VAPOR",
         {{"PROPMODE", "Local"}},
         {"Loc_vapor_par[1] ZU55ZI_gplvpr: T P" + ys + " -> DSID flag 1 mode 5",
          "Loc_enth_mol_vap[1] ZU55ZI_vrelvex: T P" + ys + " DSID -> H nolist",
          "Loc_dens_mol_vap[1] ZU55ZI_vrelvmx: T P DSID -> RHO nolist", "Rig_molweight[1] ZU55ZI_gpi0wx:" + ys + " -> MW"}},
        {"PROPS_VAPOR",
         {{"POLYMERPROP", "Yes"}},
         {"QV_Eqn3[1] ZU55ZI_gpipenthv: T P" + ys + segs + " -> H", "QV_Eqn4[1] ZU55ZI_gpipdenv: T P" + ys + segs + " -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx:" + ys + " -> MW"}},
        {"PROPS_VAPOR",
         {},
         {"Rig_enth_mol_vap[1] ZU55ZI_gpidvhx: T P" + ys + " -> H", "Rig_dens_mol_vap[1] ZU55ZI_gpidvmx: T P" + ys + " -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx:" + ys + " -> MW"}},
        {"PROPS_SOLID",
         {{"PROPMODE", "Local"}},
         {"Rig_enth_mol_sol[1] ZU55ZI_gpisex: T P" + xs + " -> H", "Rig_dens_mol_sol[1] ZU55ZI_gpismx: T P" + xs + " -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx:" + xs + " -> MW"}},
    };
    // The solid case sets PROPMODE to Local, yet its expected calls are the rigorous ones.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL"});
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1"});
        auto m = Create(c.type);
        ASSERT_TRUE(m);
        for (const auto& [path, text] : c.user)
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        // The first expected call names the branch in any failure message.
        SCOPED_TRACE(c.calls.front());
        EXPECT_EQ(Calls(m.get()), c.calls);
    }
}

// The solid model emits the same three rigorous calls whatever the global mode. Its PROPMODE still
// copies the global text, and its equations use offsets 1, 2 and 3.
TEST_F(Properties, SolidModelAlwaysMakesItsThreeRigorousCalls) {
    for (const char* mode : {"Rigorous", "Local"}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"CARBON", "SULFUR"});
        auto m = Create("PROPS_SOLID");
        ASSERT_TRUE(m);
        ExpectMembers(m.get(), kSolidMembers);
        // GLOBALPROPMODE is set by the user, so its statement 1 is not among the checked values
        // below.
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "GLOBALPROPMODE"), mode), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPMODE").v(), mode);
        const std::pair<const char*, const char*> limits[] = {
            {"P_MAX", "500"},         {"P_MIN", "1e-05"},       {"T_MAX", "9726.85"},   {"T_MIN", "-253.15"},
            {"PROPMODE", mode},       {"T.LOWER", "-253.15"},   {"T.UPPER", "9726.85"}, {"P.LOWER", "1e-05"},
            {"P.UPPER", "500"}};
        // The limits and their copies are assigned by consecutive statements, 2 for P_MAX through
        // 10 for P.UPPER, so the counter increments once per pair.
        int stmt = 2;
        for (const auto& [path, text] : limits) {
            EXPECT_EQ(ValueOf(m.get(), path).Statement(), stmt++) << path;
            EXPECT_EQ(ValueOf(m.get(), path).Text(), text) << path;
        }
        for (const char* c : {"X(CARBON)", "X(SULFUR)"}) {
            // Two components give exactly 0.5 each, all from statement 11.
            EXPECT_EQ(ValueOf(m.get(), c).Real(), 0.5);
            EXPECT_EQ(ValueOf(m.get(), c).Statement(), 11);
        }
        const std::vector<std::pair<std::string, int>> eqs = {
            {"Rig_enth_mol_sol[1]", 1}, {"Rig_dens_mol_sol[1]", 2}, {"Rig_molweight[1]", 3}};
        EXPECT_EQ(Equations(m.get()), eqs);
        EXPECT_TRUE(Mirrored(*m));
    }
}

// An empty component list: no mole fraction exists, so nothing is divided
// by the number of components; every call still binds its composition, with
// no elements, and only the water equilibrium, whose elements are missing,
// is left out.
TEST_F(Properties, EmptyComponentListAssignsNothingAndStillRegistersTheCalls) {
    // Per model: the fraction arrays that must be empty, the equation names in order, and the call
    // lines. With no components the calls keep their T and P inputs but bind no fractions, so MW
    // reads "gpi0wx: -> MW".
    struct Case {
        const char* type;
        std::vector<const char*> fractions;
        Names equations;
        Names calls;
    } cases[] = {
        {"PROPS_VAPOR", {"Y"}, {"Rig_enth_mol_vap[1]", "Rig_dens_mol_vap[1]", "Rig_molweight[1]"},
         {"Rig_enth_mol_vap[1] ZU55ZI_gpidvhx: T P -> H", "Rig_dens_mol_vap[1] ZU55ZI_gpidvmx: T P -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx: -> MW"}},
        {"PROPS_SOLID", {"X"}, {"Rig_enth_mol_sol[1]", "Rig_dens_mol_sol[1]", "Rig_molweight[1]"},
         {"Rig_enth_mol_sol[1] ZU55ZI_gpisex: T P -> H", "Rig_dens_mol_sol[1] ZU55ZI_gpismx: T P -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx: -> MW"}},
        {"PROPS_LIQUID", {"X"}, {"Rig_enth_mol_liq[1]", "Rig_dens_mol_liq[1]", "Rig_molweight[1]", "Rig_dens_mass_liq"},
         {"Rig_enth_mol_liq[1] ZU55ZI_gpidlhx: T P -> H", "Rig_dens_mol_liq[1] ZU55ZI_gpidlmx: T P -> RHO",
          "Rig_molweight[1] ZU55ZI_gpi0wx: -> MW"}},
        {"PROPS_LWE",
         {"X1", "X2", "Z"},
         {"QV_Eqn1", "Enth_constraint", "Phase_fractions", "Equilibrium2", "Equilibrium3[1]", "Equilibrium4[1]",
          "Equilibrium5", "Rig_enth_mol_liq2[1]", "Rig_dens_mol_liq2[1]", "Rig_molweight1[1]", "Rig_mole_dens_liq1",
          "Rig_mole_dens_liq2", "Rig_enth_mol_liq1[1]", "Rig_dens_mol_liq1[1]", "Rig_klwvalues[1]"},
         {"Equilibrium3[1] ZU55ZI_spphasef: LF1 L1FACTOR -> ZFACTOR mode 20 nolist",
          "Equilibrium4[1] ZU55ZI_spphasef: LF2 L2FACTOR -> ZFACTOR mode 20 nolist",
          "Rig_enth_mol_liq2[1] ZU55ZI_gpidlhw: T P -> HL2", "Rig_dens_mol_liq2[1] ZU55ZI_gpidlmw: T P -> RHOL2",
          "Rig_molweight1[1] ZU55ZI_gpi0wx: -> MWL1", "Rig_enth_mol_liq1[1] ZU55ZI_gpidlhx: T P -> HL1",
          "Rig_dens_mol_liq1[1] ZU55ZI_gpidlmx: T P -> RHOL1", "Rig_klwvalues[1] ZU55ZI_gpiklw: T P -> KLW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QV_Flowsheet::Get().Reset();
        // Run is given an empty component list.
        auto m = Run(c.type, {});
        ASSERT_TRUE(m);
        for (const char* f : c.fractions) EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), f).ElementCount(), 0) << f;
        // The bound copies still run with no components: P.UPPER takes 500.
        EXPECT_EQ(ValueOf(m.get(), "P.UPPER").Real(), 500.0);
        Names got;
        for (const auto& e : Equations(m.get())) got.push_back(e.first);
        EXPECT_EQ(got, c.equations);
        EXPECT_EQ(Calls(m.get()), c.calls);
        EXPECT_TRUE(Mirrored(*m));
        EXPECT_TRUE(WellFormed(*m));
        // Equilibrium2 is still written with empty sums. Each Sigma list closes immediately with
        // EndList.
        for (const auto& [name, stream] : Streams(m.get()))
            if (name == "Equilibrium2") {
                EXPECT_EQ(stream, "Minus Plus L1FACTOR Sigma EndList Plus L2FACTOR Sigma EndList");
            }
    }
}

// ---------------------------------------------------------------------------
// The liquid and the liquid and free-water models.

const std::vector<Member> kLiquidMembers =
    Members(CommonMembers("Property calculation method"),
            {{{"X", kFractions, nullptr}, {"H", "QV_ENTH_MOL_LIQ", nullptr}, {"RHO", "QV_DENS_MOL_LIQ", nullptr},
              {"MW", "QV_MOLWEIGHT", nullptr}, {"RHOM", "QV_DENS_MASS_LIQ", nullptr}, {"DSID", "QV_NOTYPE", nullptr}},
             kPolymerMembers});
// The liquid and free-water model lists its own thirty-four members, including the flash settings,
// the water id and the two liquids' properties, then appends the polymer five.
const std::vector<Member> kLweMembers = Members(
    {{"GLOBALFLASHBASIS", "QV_Global<QV_FLASHMODE>", "Global flash calculation method"},
     {"GLOBALFLASHSMOOTHTOL", "QV_Global<QV_FLASHSMOOTHTOL>", "Global tolerance for SmoothEquation flash"},
     {"GLOBALPROPMODE", "QV_Global<QV_PROPERTYMODE>", "Global property mode"},
     {"MWW", kLimit, nullptr},
     {"P_MAX", kLimit, "Pressure upper limit (bar)"},
     {"P_MIN", kLimit, "Pressure lower limit (bar)"},
     {"T_MAX", kLimit, "Temperature upper limit (C)"},
     {"T_MIN", kLimit, "Temperature lower limit (C)"},
     {"WATERID", "QV_Global<QV_STRINGPARAMETER>", "Water component ID"},
     {"PROPMODE", "QV_PROPERTYMODE", "Physical property calculation method"},
     {"FLASHBASIS", "QV_FLASHMODE", "Basis for solving flash"},
     {"FLASHSMOOTHTOL", "QV_FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash"},
     {"T", "QV_TEMPERATURE", nullptr},
     {"P", "QV_PRESSURE", nullptr},
     {"X1", kFractions, nullptr},
     {"X2", kFractions, nullptr},
     {"Z", kFractions, nullptr},
     {"LF1", "QV_FRACTION", nullptr},
     {"LF2", "QV_FRACTION", nullptr},
     {"H", "QV_ENTH_MOL", nullptr},
     {"HL1", "QV_ENTH_MOL_LIQ", nullptr},
     {"HL2", "QV_ENTH_MOL_LIQ", nullptr},
     {"RHOL1", "QV_DENS_MOL_LIQ", nullptr},
     {"RHOL2", "QV_DENS_MOL_LIQ", nullptr},
     {"MWL1", "QV_MOLWEIGHT", nullptr},
     {"MWL2", "QV_MOLWEIGHT", nullptr},
     {"EFF", "QV_POS_SMALL", "Water equilibrium efficiency"},
     {"KLW", "QV_K_VALUE", nullptr},
     {"RHOML1", "QV_DENS_MASS_LIQ", nullptr},
     {"RHOML2", "QV_DENS_MASS_LIQ", nullptr},
     {"L1FACTOR", "QV_PHASEFACTOR", nullptr},
     {"L2FACTOR", "QV_PHASEFACTOR", nullptr},
     {"ZFACTOR", "QV_NOTYPE", nullptr},
     {"DSID", "QV_NOTYPE", nullptr}},
    {kPolymerMembers});

// Three components give fractions of exactly 1/3 each. WATER first matters for the liquid and
// free-water equations, whose water component is WATER.
const Names kThree = {"WATER", "ETHANOL", "BENZENE"};

// Namespace-level expected value shared by the later tests. The first test declares its own struct
// of the same shape.
struct Want {
    const char* path;
    int stmt;
    const char* text;
};

TEST_F(Properties, LiquidModelUnderItsDefaults) {
    // Two segments are set before Run, so SEGMENTS takes "{S1, S2}" at statement 13.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
    auto m = Run("PROPS_LIQUID", kThree);
    ASSERT_TRUE(m);
    ExpectMembers(m.get(), kLiquidMembers);
    EXPECT_TRUE(m->ContainerDerivesFrom("MODEL PROPS_LIQUID\tv12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_VAPOR\tV12"));
    const Want wants[] = {{"GLOBALPROPMODE", 1, "Rigorous"}, {"P_MAX", 2, "500"},      {"P_MIN", 3, "1e-05"},
                          {"T_MAX", 4, "9726.85"},        {"T_MIN", 5, "-253.15"},    {"PROPMODE", 6, "Rigorous"},
                          {"T.LOWER", 7, "-253.15"},      {"T.UPPER", 8, "9726.85"},  {"P.LOWER", 9, "1e-05"},
                          {"P.UPPER", 10, "500"},         {"POLYMERPROP", 12, "No"},  {"SEGMENTS", 13, "{S1, S2}"}};
    for (const auto& w : wants) {
        EXPECT_EQ(ValueOf(m.get(), w.path).Statement(), w.stmt) << w.path;
        EXPECT_EQ(ValueOf(m.get(), w.path).Text(), w.text) << w.path;
        EXPECT_EQ(ValueOf(m.get(), w.path).First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }
    for (const char* c : {"X(WATER)", "X(ETHANOL)", "X(BENZENE)"}) {
        // EXPECT_EQ on doubles demands that the model's assignment produce exactly the value of
        // 1.0 / 3.
        EXPECT_EQ(ValueOf(m.get(), c).Real(), 1.0 / 3) << c;
        EXPECT_EQ(ValueOf(m.get(), c).Statement(), 11) << c;
    }
    // Every liquid equation, calls and expression alike, sits at offset 6.
    const std::vector<std::pair<std::string, int>> eqs = {{"Rig_enth_mol_liq[1]", 6},
                                                          {"Rig_dens_mol_liq[1]", 6},
                                                          {"Rig_molweight[1]", 6},
                                                          {"Rig_dens_mass_liq", 6}};
    EXPECT_EQ(Equations(m.get()), eqs);
    const Names calls = {"Rig_enth_mol_liq[1] ZU55ZI_gpidlhx: T P X(WATER) X(ETHANOL) X(BENZENE) -> H",
                         "Rig_dens_mol_liq[1] ZU55ZI_gpidlmx: T P X(WATER) X(ETHANOL) X(BENZENE) -> RHO",
                         "Rig_molweight[1] ZU55ZI_gpi0wx: X(WATER) X(ETHANOL) X(BENZENE) -> MW"};
    EXPECT_EQ(Calls(m.get()), calls);
    // The liquid model has one written equation. RHOM divided by MW, minus RHO, ties the mass and
    // molar densities.
    const std::vector<std::pair<std::string, std::string>> streams = {
        {"Rig_dens_mass_liq", "Minus Divide RHOM MW RHO"}};
    EXPECT_EQ(Streams(m.get()), streams);
    EXPECT_TRUE(Mirrored(*m));
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// The local and polymer branches with their arguments, and the polymer
// option forcing the rigorous mode over a local global mode.
TEST_F(Properties, LiquidBranchesMakeTheirCalls) {
    const std::string xs = " X(WATER) X(ETHANOL) X(BENZENE)";
    // The local enthalpy and mass density carry one constant input each, the liquid number read by
    // LiquidNumbers. The local molecular weight replaces the rigorous one in this branch.
    const Names local = {"Loc_Params[1] ZU55ZI_gpllpr: T P" + xs + " -> DSID flag 1 mode 5",
                         "Loc_enth_mol_liq[1] ZU55ZI_vrellex: T" + xs + " DSID +1 const -> H nolist",
                         "Loc_dens_mass_liq[1] ZU55ZI_vrelldx: T DSID +1 const -> RHOM nolist",
                         "Loc_molweight[1] ZU55ZI_vrel0wx:" + xs + " DSID -> MW nolist"};
    // The polymer calls bind every segment flow element after the fractions: two segments give
    // SFLOWC(S1) and SFLOWC(S2).
    const Names polymer = {"QV_Eqn3[1] ZU55ZI_gpipenth: T P" + xs + " ZMOMC SFLOWC(S1) SFLOWC(S2) SMOMC -> H",
                           "QV_Eqn4[1] ZU55ZI_gpipden: T P" + xs + " ZMOMC SFLOWC(S1) SFLOWC(S2) SMOMC -> RHO",
                           "Rig_molweight[1] ZU55ZI_gpi0wx:" + xs + " -> MW"};
    struct Case {
        std::map<std::string, std::string> user;
        const char* propmode;
        int stmt;  // of PROPMODE's value; 0 for a user value
        Names calls;
        const char* expression;
    } cases[] = {
        {{{"GLOBALPROPMODE", "Local"}}, "Local", 6, local, "Loc_dens_mol_liq"},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "YES"}}, "Rigorous", 14, polymer, "Rig_dens_mass_liq"},
        {{{"PROPMODE", "Local"}, {"POLYMERPROP", "Yes"}}, "Local", 0, local, "Loc_dens_mol_liq"},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
        auto m = Create("PROPS_LIQUID");
        ASSERT_TRUE(m);
        for (const auto& [path, text] : c.user)
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        SCOPED_TRACE(c.expression);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "PROPMODE").v(), c.propmode);
        if (c.stmt) {
            EXPECT_EQ(ValueOf(m.get(), "PROPMODE").Statement(), c.stmt);
        }
        EXPECT_EQ(Calls(m.get()), c.calls);
        const std::vector<std::pair<std::string, std::string>> streams = {
            {c.expression, "Minus Divide RHOM MW RHO"}};
        EXPECT_EQ(Streams(m.get()), streams);
        // The expression follows the calls of its branch.
        EXPECT_EQ(Equations(m.get()).back().first, c.expression);
        for (const auto& e : m->Record().equations) EXPECT_EQ(e.group, 6) << e.name;
        EXPECT_TRUE(Mirrored(*m));
        // The local enthalpy and mass density are those of liquid 1.
        EXPECT_EQ(LiquidNumbers(m.get()), (std::vector<long long>(c.calls == local ? 2 : 0, 1)));
    }
}

// Checks the members, the numbered default assignments and the polymer override of the liquid and
// free-water model.
TEST_F(Properties, LweMembersAndAssignments) {
    auto m = Run("PROPS_LWE", kThree);
    ASSERT_TRUE(m);
    ExpectMembers(m.get(), kLweMembers);
    EXPECT_TRUE(m->ContainerDerivesFrom("model props_lwe\tV12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_LIQUID\tV12"));
    const Want wants[] = {
        {"GLOBALFLASHBASIS", 1, "Equation"}, {"GLOBALFLASHSMOOTHTOL", 2, "1e-06"}, {"GLOBALPROPMODE", 3, "Rigorous"},
        {"MWW", 4, "18.01528"},              {"P_MAX", 5, "500"},                  {"P_MIN", 6, "1e-05"},
        {"T_MAX", 7, "9726.85"},             {"T_MIN", 8, "-253.15"},              {"WATERID", 9, "Water"},
        {"PROPMODE", 10, "Rigorous"},        {"FLASHBASIS", 11, "Equation"},       {"FLASHSMOOTHTOL", 12, "1e-06"},
        {"T.LOWER", 13, "-253.15"},          {"T.UPPER", 14, "9726.85"},           {"P.LOWER", 15, "1e-05"},
        {"P.UPPER", 16, "500"},              {"MWL2", 20, "18.01528"},             {"EFF.SPEC", 21, "Fixed"},
        {"EFF", 22, "1"},                    {"POLYMERPROP", 23, "No"}};
    for (const auto& w : wants) {
        EXPECT_EQ(ValueOf(m.get(), w.path).Statement(), w.stmt) << w.path;
        EXPECT_EQ(ValueOf(m.get(), w.path).Text(), w.text) << w.path;
        EXPECT_EQ(ValueOf(m.get(), w.path).First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }
    // X1, X2 and Z are filled by statements 17, 18 and 19, one statement per array. The counter
    // restarts at 17 for each component, since every element of one array shares its statement.
    for (const char* c : {"WATER", "ETHANOL", "BENZENE"}) {
        int stmt = 17;
        for (const char* a : {"X1", "X2", "Z"}) {
            const std::string path = std::string(a) + "(" + c + ")";
            EXPECT_EQ(ValueOf(m.get(), path).Real(), 1.0 / 3) << path;
            EXPECT_EQ(ValueOf(m.get(), path).Statement(), stmt++) << path;
        }
    }
    // The model assigns nothing to SEGMENTS.
    EXPECT_EQ(ValueOf(m.get(), "SEGMENTS").Statement(), 0);

    // A polymer option of "yes" forces the rigorous mode over the copied
    // global one; any other text leaves the copy.
    for (const char* polymer : {"yes", "No"}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto l = Create("PROPS_LWE");
        ASSERT_TRUE(l);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(l.get(), "GLOBALPROPMODE"), "Local"), QV_ASSIGN_OK);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(l.get(), "POLYMERPROP"), polymer), QV_ASSIGN_OK);
        // Only the assignments are run, which is enough to settle PROPMODE. A forced value comes
        // from statement 24, otherwise the global copy at statement 10 stands.
        ASSERT_TRUE(kvhost::RunAssignments(l.get()).settled);
        const bool forced = std::string(polymer) == "yes";
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(l.get(), "PROPMODE").v(), forced ? "Rigorous" : "Local") << polymer;
        EXPECT_EQ(ValueOf(l.get(), "PROPMODE").Statement(), forced ? 24 : 10) << polymer;
    }
}

// The statements that copy a global take its value as it stands, a user's
// value included: the bounds of T and P, and in the liquid and free-water
// model its smoothing tolerance, flash basis and the molecular weight of
// liquid 2.
TEST_F(Properties, CopiesFollowTheGlobalsAsTheyStand) {
    struct Case {
        const char* type;
        // The liquid and free-water model has nine globals and three settings before its bounds,
        // so its T.LOWER copy is statement 13 instead of 7.
        int bounds;  // statement number of T.LOWER
    } cases[] = {{"PROPS_VAPOR", 7}, {"PROPS_SOLID", 7}, {"PROPS_LIQUID", 7}, {"PROPS_LWE", 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto m = Create(c.type);
        ASSERT_TRUE(m);
        // The globals are set by the user before the lifecycle. The copying statements must then
        // carry these texts, not the defaults.
        std::map<std::string, std::string> user = {{"T_MIN", "-100"}, {"T_MAX", "800"}, {"P_MIN", "0.5"}, {"P_MAX", "300"}};
        std::vector<Want> wants = {{"T.LOWER", c.bounds, "-100"},
                                   {"T.UPPER", c.bounds + 1, "800"},
                                   {"P.LOWER", c.bounds + 2, "0.5"},
                                   {"P.UPPER", c.bounds + 3, "300"}};
        if (std::string(c.type) == "PROPS_LWE") {
            // For the liquid and free-water model the smoothing tolerance, flash basis and water
            // molecular weight are also overridden, and their copies must follow.
            user.insert({{"GLOBALFLASHSMOOTHTOL", "0.002"}, {"GLOBALFLASHBASIS", "smoothequation"}, {"MWW", "18.5"}});
            wants.insert(wants.end(), {{"FLASHSMOOTHTOL", 12, "0.002"}, {"FLASHBASIS", 11, "smoothequation"}, {"MWL2", 20, "18.5"}});
        }
        for (const auto& [path, text] : user)
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        for (const auto& w : wants) {
            EXPECT_EQ(ValueOf(m.get(), w.path).Statement(), w.stmt) << w.path;
            EXPECT_EQ(ValueOf(m.get(), w.path).Text(), w.text) << w.path;
        }
    }
}

// The streams of the liquid and free-water equations as the tables write
// them, with the water component WATER among three.
const std::string kSigmaX1 = "Sigma X1(WATER) X1(ETHANOL) X1(BENZENE) EndList";
const std::string kSigmaX2 = "Sigma X2(WATER) X2(ETHANOL) X2(BENZENE) EndList";
// Builds the expected written streams of the liquid and free-water model in emission order, in
// prefix token form, where an "r" prefix marks a literal such as r0.5. smooth swaps Equilibrium5
// for the two smoothed relations, and mode supplies the prefix of the two mole density names.
std::vector<std::pair<std::string, std::string>> LweStreams(bool smooth, const char* mode) {
    std::vector<std::pair<std::string, std::string>> s = {{"QV_Eqn1", "Minus MWW MWL2"}};
    for (const char* c : {"WATER", "ETHANOL", "BENZENE"}) {
        const std::string z = std::string("(") + c + ")";
        // One composition balance per component: Z equals LF1 times X1 plus LF2 times X2, element
        // by element.
        s.emplace_back("Comp_constraint",
                       "Minus Z" + z + " Plus Times LF1 X1" + z + " Times LF2 X2" + z);
    }
    s.emplace_back("Enth_constraint", "Minus H Plus Times LF1 HL1 Times LF2 HL2");
    s.emplace_back("Phase_fractions", "Minus r1 Plus LF1 LF2");
    s.emplace_back("Equilibrium1", "Minus X2(WATER) Times Times KLW EFF X1(WATER)");
    s.emplace_back("Equilibrium2", "Minus Plus L1FACTOR " + kSigmaX1 + " Plus L2FACTOR " + kSigmaX2);
    if (smooth) {
        for (const char* i : {"1", "2"}) {
            const std::string f = std::string("L") + i + "FACTOR", lf = std::string("LF") + i;
            // The first liquid's relation is named Equilibrium3 and the second's Equilibrium4.
            s.emplace_back(std::string("Equilibrium") + (i[0] == '1' ? "3" : "4"),
                           "Minus " + f + " Times r0.5 Plus Minus " + f + " " + lf + " Sqrt Plus Sqr Minus " +
                               f + " " + lf + " FLASHSMOOTHTOL");
        }
    } else {
        s.emplace_back("Equilibrium5", "Plus r-1 ZFACTOR");
    }
    // One zero constraint on the second liquid per component other than the water component.
    s.emplace_back("FW_constraint", "UnaryPlus X2(ETHANOL)");
    s.emplace_back("FW_constraint", "UnaryPlus X2(BENZENE)");
    s.emplace_back(std::string(mode) + "_mole_dens_liq1", "Minus Divide Times r0.05 RHOML1 MWL1 Times r0.05 RHOL1");
    s.emplace_back(std::string(mode) + "_mole_dens_liq2", "Minus Divide Times r0.05 RHOML2 MWW Times r0.05 RHOL2");
    return s;
}

TEST_F(Properties, LweEquationsFollowTheirTables) {
    const std::string xs = " X1(WATER) X1(ETHANOL) X1(BENZENE)", segs = " ZMOMC SFLOWC(S1) SMOMC";
    // With the exact flash basis, both phase-factor calls write the shared ZFACTOR in mode 20.
    const Names phase = {"Equilibrium3[1] ZU55ZI_spphasef: LF1 L1FACTOR -> ZFACTOR mode 20 nolist",
                         "Equilibrium4[1] ZU55ZI_spphasef: LF2 L2FACTOR -> ZFACTOR mode 20 nolist"};
    // The water-phase enthalpy and density take only T and P. The molecular weight of liquid 1 is
    // rigorous here too.
    const Names water = {"Rig_enth_mol_liq2[1] ZU55ZI_gpidlhw: T P -> HL2",
                         "Rig_dens_mol_liq2[1] ZU55ZI_gpidlmw: T P -> RHOL2",
                         "Rig_molweight1[1] ZU55ZI_gpi0wx:" + xs + " -> MWL1"};
    const Names rigorous = {"Rig_enth_mol_liq1[1] ZU55ZI_gpidlhx: T P" + xs + " -> HL1",
                            "Rig_dens_mol_liq1[1] ZU55ZI_gpidlmx: T P" + xs + " -> RHOL1",
                            "Rig_klwvalues[1] ZU55ZI_gpiklw: T P" + xs + " -> KLW"};
    const Names polymer = {"QV_Eqn21[1] ZU55ZI_gpipenth: T P" + xs + segs + " -> HL1",
                           "QV_Eqn22[1] ZU55ZI_gpipden: T P" + xs + segs + " -> RHOL1",
                           "QV_Eqn23[1] ZU55ZI_gpipklw: T P" + xs + segs + " -> KLW"};
    const Names local = {
        "Loc_lwe_par[1] ZU55ZI_gpllwe: T P" + xs + " LF1 LF2 KLW HL1 HL2 RHOML1 RHOML2 RHOL1 RHOL2 MWL1 -> DSID flag 1 mode 10",
        "Loc_enth_mol_liq1[1] ZU55ZI_vrellex: T" + xs + " DSID +1 const -> HL1 nolist",
        "Loc_dens_mass_liq1[1] ZU55ZI_vrelldx: T DSID +1 const -> RHOML1 nolist",
        "Loc_molewt_liq1[1] ZU55ZI_vrel0wx:" + xs + " DSID -> MWL1 nolist",
        "Loc_enth_mol_liq2[1] ZU55ZI_vrelwex: T DSID -> HL2 nolist",
        "Loc_dens_mass_liq2[1] ZU55ZI_vrelwdx: T DSID -> RHOML2 nolist",
        "Loc_klwvalues[1] ZU55ZI_vrelklw: T DSID -> KLW nolist"};
    // Concatenates the groups of call lines in the order given, which is the emission order
    // expected.
    auto join = [](std::initializer_list<Names> parts) {
        Names all;
        for (const Names& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // One case: three option texts, the expected call lines, and the run-length group list. For
    // example {13, 3} means three consecutive equations at offset 13. The run counts sum to the
    // equation total, 21, 20 and 22 for the three cases.
    struct Case {
        const char *propmode, *polymer, *basis;
        Names calls;
        // Group offsets in emission order, collapsed into runs.
        std::vector<std::pair<int, int>> groups;
        // The equations of the phase factors and of the properties (offsets
        // 18 and 20), calls and expressions interleaved in emission order.
        Names ordered;
    } cases[] = {
        {"Rigorous", "No", "Equation", join({phase, water, rigorous}),
         {{12, 1}, {13, 3}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 3}, {19, 2}, {20, 8}},
         {"Equilibrium3[1]", "Equilibrium4[1]", "Equilibrium5", "Rig_enth_mol_liq2[1]", "Rig_dens_mol_liq2[1]",
          "Rig_molweight1[1]", "Rig_mole_dens_liq1", "Rig_mole_dens_liq2", "Rig_enth_mol_liq1[1]", "Rig_dens_mol_liq1[1]",
          "Rig_klwvalues[1]"}},
        {"Rigorous", "Yes", "smoothequation", join({water, polymer}),
         {{12, 1}, {13, 3}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 2}, {19, 2}, {20, 8}},
         {"Equilibrium3", "Equilibrium4", "Rig_enth_mol_liq2[1]", "Rig_dens_mol_liq2[1]", "Rig_molweight1[1]",
          "Rig_mole_dens_liq1", "Rig_mole_dens_liq2", "QV_Eqn21[1]", "QV_Eqn22[1]", "QV_Eqn23[1]"}},
        {"Local", "Yes", "ProcedureTV", join({phase, local}),
         {{12, 1}, {13, 3}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 3}, {19, 2}, {20, 9}},
         {"Equilibrium3[1]", "Equilibrium4[1]", "Equilibrium5", "Loc_lwe_par[1]", "Loc_enth_mol_liq1[1]",
          "Loc_dens_mass_liq1[1]", "Loc_molewt_liq1[1]", "Loc_mole_dens_liq1", "Loc_enth_mol_liq2[1]",
          "Loc_dens_mass_liq2[1]", "Loc_mole_dens_liq2", "Loc_klwvalues[1]"}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto m = Create("PROPS_LWE");
        ASSERT_TRUE(m);
        // The map visits keys in sorted order, so FLASHBASIS, POLYMERPROP, PROPMODE and SEGMENTS
        // are set in that order, not in the order written.
        for (const auto& [path, text] :
             std::map<std::string, std::string>{{"PROPMODE", c.propmode}, {"POLYMERPROP", c.polymer}, {"FLASHBASIS", c.basis}, {"SEGMENTS", "{S1}"}})
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        SCOPED_TRACE(testing::Message() << c.propmode << " " << c.polymer << " " << c.basis);
        // Only the exact lowercase text is tested here, which is the spelling the second case
        // uses.
        const bool smooth = std::string(c.basis) == "smoothequation";
        EXPECT_EQ(Streams(m.get()), LweStreams(smooth, c.propmode[0] == 'R' ? "Rig" : "Loc"));
        EXPECT_EQ(Calls(m.get()), c.calls);
        std::vector<std::pair<int, int>> groups;
        Names ordered;
        for (const auto& e : Equations(m.get())) {
            // Consecutive equations with the same offset extend the last run. A new offset opens a
            // run with count 0, which is then incremented.
            if (groups.empty() || groups.back().first != e.second) groups.emplace_back(e.second, 0);
            ++groups.back().second;
            if (e.second == 18 || e.second == 20) ordered.push_back(e.first);
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(ordered, c.ordered);
        EXPECT_TRUE(Mirrored(*m));
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
        // Only the local cases make calls with a liquid-number constant, two of them, each 1.
        EXPECT_EQ(LiquidNumbers(m.get()), (std::vector<long long>(c.propmode[0] == 'L' ? 2 : 0, 1)));
    }
}

// The mirror rule holds for every model under every combination of its
// options, over 0, 1 and 3 components and with and without segments; the
// number of equations follows the options alone.
TEST_F(Properties, EveryOptionCombinationMirrors) {
    using Options = std::map<std::string, std::string>;
    // True only when the option was set and its text equals value ignoring case. A missing key
    // gives false.
    auto is = [](const Options& o, const char* key, const char* value) {
        auto it = o.find(key);
        return it != o.end() && SUValue::CompareCI(it->second.c_str(), value) == 0;
    };
    // One model under test: its option names with their possible texts, the expected equation
    // count as a function of the options and component count, and the number of distinct call
    // labels expected over all combinations.
    struct Model {
        const char* type;
        std::vector<std::pair<std::string, Names>> options;
        std::function<size_t(const Options&, size_t)> equations;
        size_t callStatements;
    };
    const Names modes = {"Rigorous", "Local"}, yesNo = {"No", "Yes"};
    // The call label counts add up as follows. Vapour has 3 rigorous, 3 local and 2 polymer calls,
    // for 8. Liquid has 3 rigorous, 4 local and 2 polymer, for 9. The liquid and free-water model
    // has 2 phase, 3 water, 3 rigorous, 3 polymer and 7 local, for 18.
    const Model models[] = {
        {"PROPS_VAPOR", {{"PROPMODE", modes}, {"POLYMERPROP", yesNo}},
         [&](const Options& o, size_t) -> size_t { return is(o, "PROPMODE", "Rigorous") ? 3 : 4; }, 8},
        {"PROPS_SOLID", {{"PROPMODE", modes}}, [](const Options&, size_t) -> size_t { return 3; }, 3},
        {"PROPS_LIQUID", {{"PROPMODE", modes}, {"POLYMERPROP", yesNo}},
         [&](const Options& o, size_t) -> size_t { return is(o, "PROPMODE", "Rigorous") ? 4 : 5; }, 9},
        {"PROPS_LWE",
         {{"PROPMODE", modes},
          {"POLYMERPROP", yesNo},
          {"FLASHBASIS", {"Equation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV", "SmoothEquation", "SMOOTHEQUATION"}}},
         [&](const Options& o, size_t n) -> size_t {
             // For example three components, the Equation basis and Rigorous give 6 + 14 + 1 + 0 =
             // 21. SmoothEquation drops the 1, and a local mode adds 1.
             return 2 * n + 14 + !is(o, "FLASHBASIS", "SmoothEquation") + !is(o, "PROPMODE", "Rigorous");
         },
         18},
    };
    const std::vector<Names> lists = {{}, {"WATER"}, kThree};
    for (const Model& model : models) {
        // The statement identifier of every call, by its label: one fixed
        // value per call statement, distinct among them.
        std::map<std::string, int> statements;
        // Every combination of the option values, as a mixed-radix counter.
        std::vector<size_t> pick(model.options.size(), 0);
        // Enumerates every option combination. pick holds one digit per option, advanced below
        // like an odd-based counter. The liquid and free-water model runs 2 × 2 × 7 = 28
        // combinations.
        for (bool more = true; more;) {
            Options o;
            for (size_t i = 0; i < pick.size(); ++i) o[model.options[i].first] = model.options[i].second[pick[i]];
            for (const Names& comps : lists) {
                for (const char* segments : {"", "{S1,S2}"}) {
                    QV_Flowsheet::Get().Reset();
                    QV_Flowsheet::Get().SetComponents(comps);
                    auto m = Create(model.type);
                    ASSERT_TRUE(m);
                    for (const auto& [path, text] : o)
                        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK);
                    // Segments are set only when asked for and only on models that have SEGMENTS.
                    // The solid model has none, so At returns null for it.
                    if (*segments && At(m.get(), "SEGMENTS")) {
                        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "SEGMENTS"), segments), QV_ASSIGN_OK);
                    }
                    const auto life = kvhost::RunLifecycle(m.get());
                    std::string trace = std::string(model.type) + " with " + std::to_string(comps.size()) + " components";
                    for (const auto& [k, v] : o) trace += ", " + k + " " + v;
                    SCOPED_TRACE(trace + (*segments ? ", segments" : ""));
                    ASSERT_TRUE(life.settled) << life.error;
                    EXPECT_TRUE(Mirrored(*m));
                    EXPECT_TRUE(WellFormed(*m));
                    EXPECT_EQ(m->Record().equations.size(), model.equations(o, comps.size()));
                    // A member that no selected statement needs is not mentioned.
                    const auto mentioned = Mentioned(m.get());
                    // PROPMODE is set directly here, so the polymer option counts only under the
                    // rigorous mode. A user's local mode is not overridden.
                    const bool rigorous = is(o, "PROPMODE", "Rigorous"), polymer = rigorous && !is(o, "POLYMERPROP", "No");
                    const std::pair<const char*, bool> uses[] = {
                        {"DSID", !rigorous}, {"ZMOMC", polymer}, {"SMOMC", polymer},
                        {"ZFACTOR", !is(o, "FLASHBASIS", "SmoothEquation")}};
                    for (const auto& [member, used] : uses) {
                        // Only members the model declares are checked. ZFACTOR, for instance,
                        // exists only in the liquid and free-water model.
                        if (At(m.get(), member)) {
                            EXPECT_EQ(mentioned.count(member), used ? 1u : 0u) << member;
                        }
                    }
                    for (const auto& call : m->ProcRecord().Calls()) {
                        ASSERT_FALSE(call.equations.empty());
                        const auto* eq = m->ProcRecord().EquationAt(static_cast<size_t>(call.equations.front()));
                        // The first statement seen for a label is kept. Every later call with that
                        // label, in any combination, must carry the same statement.
                        const int id = statements.emplace(eq->Label(), eq->Statement()).first->second;
                        EXPECT_EQ(eq->Statement(), id) << eq->Label();
                    }
                }
            }
            more = false;
            // Increment with carry: a digit that reaches its option's count wraps to 0 and the
            // next digit advances. more stays false once every digit has wrapped.
            for (size_t i = 0; i < pick.size() && !more; ++i) {
                if (++pick[i] < model.options[i].second.size()) more = true;
                else pick[i] = 0;
            }
        }
        // The labels seen across all combinations must match the model's call statement count, and
        // their statements must all differ.
        EXPECT_EQ(statements.size(), model.callStatements) << model.type;
        std::set<int> distinct;
        for (const auto& [label, id] : statements) distinct.insert(id);
        EXPECT_EQ(distinct.size(), statements.size()) << model.type;
    }
}

// At a point where the two liquids are consistent, computed here from the
// equations' meaning, every balance, equilibrium and phase-fraction equation
// of the liquid and free-water model vanishes, under either flash basis: the
// smoothed relations, or the phase-factor calls whose shared output is held
// at 1.
TEST_F(Properties, LweEquilibriumVanishesAtAConsistentPoint) {
    // Builds a consistent point by hand and checks that every balance, equilibrium and
    // phase-fraction residual of the liquid and free-water model vanishes under both flash bases.
    for (const char* basis : {"SmoothEquation", "Procedure"}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto m = Create("PROPS_LWE");
        ASSERT_TRUE(m);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "FLASHBASIS"), basis), QV_ASSIGN_OK);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "FLASHSMOOTHTOL"), "0.01"), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        const bool smooth = std::string(basis) == "SmoothEquation";

        // Unequal fractions, so that exchanging the liquids shows. Each
        // smoothed relation f = (f - a + sqrt((f - a)^2 + tol)) / 2 holds at
        // f = tol / (4 a); the exact complementarity of the phase-factor
        // calls at f = 0, both liquids being present. The closure then fixes
        // the sum of X1.
        const double tol = 0.01, lf1 = 0.7, lf2 = 0.3;
        // Solving f = (f - a + sqrt((f - a)^2 + tol)) / 2 gives 4 f a = tol. For lf1 = 0.7 this is
        // f1 = 0.01 / 2.8 ≈ 0.003571, and then f - a ≈ -0.696429 and the square root ≈ 0.703572,
        // so the halved sum is 0.003571 again.
        const double f1 = smooth ? tol / (4 * lf1) : 0.0, f2 = smooth ? tol / (4 * lf2) : 0.0;
        // The closure asks that L1FACTOR plus the sum of X1 equal L2FACTOR plus the sum of X2,
        // which is 1. The last X1 element takes the difference f2 - f1.
        const double x1[] = {0.2, 0.5, 0.3 + (f2 - f1)}, x2[] = {1.0, 0.0, 0.0};
        // KLW is 1.0 / 0.2 = 5, so with EFF at 1 the water equilibrium gives 1 - 5 × 1 × 0.2 = 0.
        const double klw = x2[0] / x1[0], hl1 = -0.25, hl2 = -0.28, mw1 = 40.0, rho1 = 15.0, rho2 = 55.0;
        const double mww = FoundAt<QV_REALPARAMETER>(m.get(), "MWW").v();
        // H is the weighted mix of the two liquid enthalpies, and each mass density is its molar
        // density times its molecular weight. The enthalpy balance and both mole-density equations
        // then vanish. Liquid 2 uses MWW.
        std::map<std::string, double> point = {
            {"LF1", lf1},  {"LF2", lf2},     {"L1FACTOR", f1},        {"L2FACTOR", f2},       {"KLW", klw},
            {"HL1", hl1},  {"HL2", hl2},     {"H", lf1 * hl1 + lf2 * hl2}, {"ZFACTOR", 1.0},  {"MWL1", mw1},
            {"RHOL1", rho1}, {"RHOML1", rho1 * mw1}, {"RHOL2", rho2}, {"RHOML2", rho2 * mww}};
        for (int i = 0; i < 3; ++i) {
            const std::string c = "(" + kThree[static_cast<size_t>(i)] + ")";
            point["X1" + c] = x1[i];
            point["X2" + c] = x2[i];
            point["Z" + c] = lf1 * x1[i] + lf2 * x2[i];
        }
        // Every point must name an existing real variable. A null from At stops the test before
        // the value is set.
        for (const auto& [path, v] : point) {
            auto* var = At<QV_REALVARIABLE>(m.get(), path);
            ASSERT_NE(var, nullptr) << path;
            var->SetCurrentValue(v);
        }
        // EFF is not part of the point. Its assigned value of 1 is what the water equilibrium
        // relies on.
        EXPECT_EQ(FoundAt<QV_REALVARIABLE>(m.get(), "EFF").v(), 1.0);

        // The explicit equations, and the phase-factor calls.
        auto residuals = [&] {
            std::map<std::string, std::vector<double>> r;
            const auto& eqs = m->Record().equations;
            for (size_t i = 0; i < eqs.size(); ++i) {
                if (m->ProcRecord().IsProcedureEquation(i)) continue;
                const auto e = kvhost::Evaluate(eqs[i].tokens);
                EXPECT_TRUE(e.ok) << eqs[i].name << ": " << e.error;
                r[eqs[i].name].push_back(e.value);
            }
            for (const auto& e : kvhost::EvaluateProcedures(m.get()))
                if (e.label.rfind("Equilibrium", 0) == 0) {
                    EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
                    r[e.label].insert(r[e.label].end(), e.residuals.begin(), e.residuals.end());
                }
            return r;
        };
        size_t checked = 0;
        for (const auto& [name, values] : residuals())
            for (double v : values) {
                EXPECT_NEAR(v, 0.0, 1e-12) << basis << ": " << name;
                ++checked;
            }
        // Under SmoothEquation there are 14 written equations. Under Procedure there are 13
        // written equations, with Equilibrium5 instead of the two smoothed ones, and the two
        // phase-factor calls add one residual each.
        EXPECT_EQ(checked, smooth ? 14u : 15u);

        // Exchanging the two fractions breaks the balances; a phase factor
        // of liquid 2 while liquid 2 is present breaks its phase-fraction
        // relation and the closure, and leaves liquid 1's call satisfied.
        FoundAt<QV_REALVARIABLE>(m.get(), "LF1").SetCurrentValue(lf2);
        FoundAt<QV_REALVARIABLE>(m.get(), "LF2").SetCurrentValue(lf1);
        FoundAt<QV_REALVARIABLE>(m.get(), "L2FACTOR").SetCurrentValue(f2 + 0.4);
        Names broken;
        for (const auto& [name, values] : residuals())
            for (double v : values)
                if (std::abs(v) > 1e-6) broken.push_back(name);
        Names want = {"Comp_constraint", "Comp_constraint", "Comp_constraint", "Enth_constraint", "Equilibrium2"};
        if (smooth) want.push_back("Equilibrium3");
        want.push_back("Equilibrium4");
        EXPECT_EQ(broken, want) << basis;
    }
}

// Bad input gives a clear result and never a crash: a water component name
// outside the list leaves its equation out, values outside a valid list are
// refused, and components the routines do not know make the calls fail.
TEST_F(Properties, WaterComponentOutsideTheList) {
    // An unknown name and an empty name are both accepted as text. In both cases Equilibrium1 is
    // dropped and every component gets a zero constraint on liquid 2, for 2 × 3 + 15 = 21
    // equations.
    for (const char* water : {"METHANOL", ""}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto m = Create("PROPS_LWE");
        ASSERT_TRUE(m);
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "WATERID"), water), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        Names got;
        for (const auto& e : Equations(m.get())) got.push_back(e.first);
        EXPECT_EQ(std::count(got.begin(), got.end(), "Equilibrium1"), 0) << water;
        EXPECT_EQ(std::count(got.begin(), got.end(), "FW_constraint"), 3) << water;
        EXPECT_EQ(got.size(), 2 * kThree.size() + 15) << water;
        EXPECT_TRUE(Mirrored(*m)) << water;
        EXPECT_TRUE(WellFormed(*m)) << water;
    }
}

// Each refused text is set on a fresh model. The option keeps its default and the equations match
// a plain run of the same type built beforehand.
TEST_F(Properties, OptionValuesOutsideTheirListsAreRefused) {
    struct Case {
        const char* type;
        const char* path;
        const char* text;
        const char* kept;
    } cases[] = {
        {"PROPS_VAPOR", "PROPMODE", "Fast", "Rigorous"},       {"PROPS_SOLID", "GLOBALPROPMODE", "", "Rigorous"},
        {"PROPS_LIQUID", "POLYMERPROP", "Maybe", "No"},        {"PROPS_LIQUID", "PROPMODE", "Locale", "Rigorous"},
        {"PROPS_LWE", "FLASHBASIS", "Smooth", "Equation"},     {"PROPS_LWE", "GLOBALFLASHBASIS", "Flash", "Equation"},
        {"PROPS_LWE", "POLYMERPROP", "", "No"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.path << " \"" << c.text << "\"");
        auto plain = Run(c.type, kThree);
        ASSERT_TRUE(plain);
        const auto want = Equations(plain.get());
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kThree);
        auto m = Create(c.type);
        ASSERT_TRUE(m);
        // Refusal is reported by the return value, and the lifecycle still settles afterwards.
        EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), c.path), c.text), QV_ASSIGN_INVALID);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), c.path).v(), c.kept);
        EXPECT_EQ(Equations(m.get()), want);
        EXPECT_TRUE(Mirrored(*m));
    }
}

// One component unknown to the routines must make some calls fail with a negative result, while
// the calls that do not depend on it still succeed.
TEST_F(Properties, ComponentsUnknownToTheRoutinesMakeTheirCallsFail) {
    for (const char* mode : {"Rigorous", "Local"}) {
        for (const char* type : {"PROPS_VAPOR", "PROPS_SOLID", "PROPS_LIQUID", "PROPS_LWE"}) {
            SCOPED_TRACE(testing::Message() << type << " " << mode);
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponents({"WATER", "UNOBTAINIUM"});
            auto m = Create(type);
            ASSERT_TRUE(m);
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "PROPMODE"), mode), QV_ASSIGN_OK);
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            EXPECT_TRUE(Mirrored(*m));
            const Names calls = Calls(m.get());
            // The solid model stays rigorous even with a local mode, so it is not counted as
            // local.
            const bool local = std::string(mode) == "Local" && std::string(type) != "PROPS_SOLID";
            size_t failed = 0;
            for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
                // A call over the composition cannot be computed: a negative
                // result, and the output keeps its value. In local mode the
                // fit over the composition fails, and so does every local
                // call that needs its set.
                const bool composition = calls[e.call].find("(UNOBTAINIUM)") != std::string::npos;
                // The surrounding spaces match DSID among other words, both where it is an input
                // and where the fit call writes it before its flag.
                const bool fitted = local && calls[e.call].find(" DSID ") != std::string::npos;
                if (composition || fitted) {
                    EXPECT_LT(e.residual, 0) << e.label;
                    EXPECT_FALSE(e.ok()) << e.label;
                    ++failed;
                } else {
                    EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
                }
            }
            // At least one call must fail for every type and mode.
            EXPECT_GE(failed, 1u);
        }
    }
}

// An instance holds library memory while it lives and gives every block and
// byte back once it and the flowsheet's globals are released. A component
// name too long to be kept inside a string object is among the components.
TEST_F(Properties, InstancesGiveBackTheirMemory) {
    // The stats are read right after a Reset, so they exclude anything a previous type left in the
    // flowsheet.
    for (const char* type : {"PROPS_VAPOR", "PROPS_SOLID", "PROPS_LIQUID", "PROPS_LWE"}) {
        QV_Flowsheet::Get().Reset();
        const QV_AllocStats before = QV_GetAllocStats();
        {
            // The model lives only inside this block, so it is destroyed before the second Reset
            // releases the globals.
            auto m = Run(type, {"WATER", "HYDROGEN-SULFIDE", "CARBON-MONOXIDE"});
            ASSERT_TRUE(m);
            kvhost::EvaluateProcedures(m.get());
            const QV_AllocStats held = QV_GetAllocStats();
            EXPECT_GT(held.live, before.live) << type;
            EXPECT_GT(held.liveBytes, before.liveBytes) << type;
            // The total allocated bytes grow at least as much as the live bytes, since every byte
            // still live was allocated during the run.
            EXPECT_GE(held.bytes - before.bytes, static_cast<std::uint64_t>(held.liveBytes - before.liveBytes)) << type;
        }
        QV_Flowsheet::Get().Reset();
        const QV_AllocStats after = QV_GetAllocStats();
        // After both releases the live block and byte counts return to their earlier values.
        EXPECT_EQ(after.live, before.live) << type;
        EXPECT_EQ(after.liveBytes, before.liveBytes) << type;
    }
}

}  // namespace
