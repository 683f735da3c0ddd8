// The single-phase property sub-models of the Korvel library: members,
// numbered assignments, the branches their options select, and their
// procedure calls evaluated through the stand-in routines.
#include "fixture.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

using Names = std::vector<std::string>;

struct Member {
    const char* name;
    const char* description;  // null: none
};

class Properties : public KorvelTest {
protected:
    // The equations a model emitted: name and group offset from its base.
    std::vector<std::pair<std::string, int>> Equations(QV_ModelType* m) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& e : m->Record().equations) out.emplace_back(e.name, e.group);
        return out;
    }
    void ExpectMembers(QV_ModelType* m, const std::vector<Member>& want) {
        ASSERT_EQ(m->PropertyCount(), static_cast<int>(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            QV_Containable* p = m->Property(static_cast<int>(i));
            EXPECT_STREQ(p->Name(), want[i].name) << i;
            if (want[i].description)
                EXPECT_STREQ(p->Description(), want[i].description) << want[i].name;
            else
                EXPECT_EQ(p->Description(), nullptr) << want[i].name;
            EXPECT_EQ(p->DeclaredDirection(), 0);
            EXPECT_EQ(p->Owner(), m);
        }
    }
    const QV_Value& ValueOf(QV_ModelType* m, const std::string& path) {
        QV_VarParamProp* t = At(m, path);
        EXPECT_NE(t, nullptr) << path;
        if (auto* a = dynamic_cast<QV_Attribute*>(t)) return a->Slot().Value();
        return dynamic_cast<QV_VarParam*>(t)->CurrentValue();
    }
};

// The members of the two models as their tables give them.
const std::vector<Member> kVapourMembers = {
    {"GLOBALPROPMODE", "Global property mode"},       {"P_MAX", "Pressure upper limit (bar)"},
    {"P_MIN", "Pressure lower limit (bar)"},          {"T_MAX", "Temperature upper limit (C)"},
    {"T_MIN", "Temperature lower limit (C)"},         {"PROPMODE", "Property calculation method"},
    {"T", nullptr},     {"P", nullptr},     {"Y", nullptr},        {"H", nullptr},      {"RHO", nullptr},
    {"MW", nullptr},    {"DSID", nullptr},  {"POLYMERPROP", nullptr}, {"SEGMENTS", nullptr},
    {"ZMOMC", nullptr}, {"SFLOWC", nullptr}, {"SMOMC", nullptr}};
const std::vector<Member> kSolidMembers = {
    {"GLOBALPROPMODE", "Global property mode"}, {"P_MAX", "Pressure upper limit (bar)"},
    {"P_MIN", "Pressure lower limit (bar)"},    {"T_MAX", "Temperature upper limit (C)"},
    {"T_MIN", "Temperature lower limit (C)"},   {"PROPMODE", "Property calculation method"},
    {"T", nullptr}, {"P", nullptr}, {"X", nullptr}, {"H", nullptr}, {"RHO", nullptr}, {"MW", nullptr}};

// The road of one request: the vapour sub-model created through its factory,
// declared, assigned, set up, and its calls evaluated.
TEST_F(Properties, VapourModelFromFactoryToEvaluatedCalls) {
    auto m = Run("PROPS_VAPOR", {"WATER", "ETHANOL", "METHANE", "NITROGEN"});
    ASSERT_TRUE(m);
    ExpectMembers(m.get(), kVapourMembers);
    EXPECT_TRUE(m->ContainerDerivesFrom("model props_vapor\tv12"));
    EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_SOLID\tV12"));

    struct Want {
        const char* path;
        int stmt;
        const char* text;
    } wants[] = {{"GLOBALPROPMODE", 1, "Rigorous"}, {"P_MAX", 2, "500"},        {"P_MIN", 3, "1e-05"},
                 {"T_MAX", 4, "9726.85"},        {"T_MIN", 5, "-253.15"},      {"PROPMODE", 6, "Rigorous"},
                 {"T.LOWER", 7, "-253.15"},      {"T.UPPER", 8, "9726.85"},    {"P.LOWER", 9, "1e-05"},
                 {"P.UPPER", 10, "500"},         {"Y(WATER)", 11, "0.25"},     {"Y(NITROGEN)", 11, "0.25"},
                 {"POLYMERPROP", 12, "No"},      {"SEGMENTS", 13, "{}"}};
    for (const auto& w : wants) {
        const QV_Value& v = ValueOf(m.get(), w.path);
        EXPECT_EQ(v.Statement(), w.stmt) << w.path;
        EXPECT_EQ(v.Text(), w.text) << w.path;
        EXPECT_EQ(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
    }

    const std::vector<std::pair<std::string, int>> eqs = {
        {"Rig_enth_mol_vap[1]", 4}, {"Rig_dens_mol_vap[1]", 4}, {"Rig_molweight[1]", 5}};
    EXPECT_EQ(Equations(m.get()), eqs);
    EXPECT_TRUE(kvhost::CheckMirror(*m).ok);
    // The stand-in routines compute all three; with the outputs set to what
    // they computed, every residual vanishes.
    kvhost::ProcedureOptions apply;
    apply.apply = true;
    for (const auto& e : kvhost::EvaluateProcedures(m.get(), apply)) EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
    for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
        ASSERT_TRUE(e.ok()) << e.label << ": " << e.problem;
        for (double r : e.residuals) EXPECT_NEAR(r, 0.0, 1e-12) << e.label;
    }
    EXPECT_GT(At<QV_REALVARIABLE>(m.get(), "MW")->v(), 16.0);
    EXPECT_LT(At<QV_REALVARIABLE>(m.get(), "MW")->v(), 46.1);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// The branches: the property mode copied from the global one, and the
// polymer option that forces the rigorous mode.
TEST_F(Properties, VapourOptionsSelectTheirCalls) {
    const Names local = {"Loc_vapor_par[1]", "Loc_enth_mol_vap[1]", "Loc_dens_mol_vap[1]", "Rig_molweight[1]"};
    const Names rigorous = {"Rig_enth_mol_vap[1]", "Rig_dens_mol_vap[1]", "Rig_molweight[1]"};
    const Names polymer = {"QV_Eqn3[1]", "QV_Eqn4[1]", "Rig_molweight[1]"};
    struct Case {
        std::map<std::string, std::string> user;
        Names want;
        const char* propmode;
    } cases[] = {
        {{}, rigorous, "Rigorous"},
        {{{"GLOBALPROPMODE", "Local"}}, local, "Local"},
        {{{"PROPMODE", "rigorous"}, {"GLOBALPROPMODE", "Local"}}, rigorous, "rigorous"},
        {{{"GLOBALPROPMODE", "Local"}, {"POLYMERPROP", "yes"}}, polymer, "Rigorous"},
        {{{"POLYMERPROP", "Yes"}}, polymer, "Rigorous"},
        {{{"POLYMERPROP", "NO"}}, rigorous, "Rigorous"},
    };
    for (const auto& c : cases) {
        for (const auto& comps : {std::vector<std::string>{}, {"WATER"}, {"WATER", "ETHANOL", "METHANE"}}) {
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponents(comps);
            QV_Flowsheet::Get().SetOption("SEGMENTS", {"SEG1", "SEG2"});
            auto m = Create("PROPS_VAPOR");
            ASSERT_TRUE(m);
            for (const auto& [path, text] : c.user)
                ASSERT_EQ(kvhost::SetUserText(*At(m.get(), path), text), QV_ASSIGN_OK) << path;
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            SCOPED_TRACE(testing::Message() << comps.size() << " components, PROPMODE " << c.propmode);
            EXPECT_STREQ(At<QV_STRINGPARAMETER>(m.get(), "PROPMODE")->v(), c.propmode);
            Names got;
            for (const auto& e : Equations(m.get())) got.push_back(e.first);
            EXPECT_EQ(got, c.want);
            EXPECT_TRUE(kvhost::CheckMirror(*m).ok);
            EXPECT_TRUE(kvhost::CheckStreams(*m).ok);
            EXPECT_EQ(At<QV_Matrix>(m.get(), "Y")->ElementCount(), static_cast<int>(comps.size()));
        }
    }
}

TEST_F(Properties, SolidModelAlwaysMakesItsThreeRigorousCalls) {
    for (const char* mode : {"Rigorous", "Local"}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"CARBON", "SULFUR"});
        auto m = Create("PROPS_SOLID");
        ASSERT_TRUE(m);
        ExpectMembers(m.get(), kSolidMembers);
        ASSERT_EQ(kvhost::SetUserText(*At(m.get(), "GLOBALPROPMODE"), mode), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_STREQ(At<QV_STRINGPARAMETER>(m.get(), "PROPMODE")->v(), mode);
        for (const char* c : {"X(CARBON)", "X(SULFUR)"}) {
            EXPECT_EQ(ValueOf(m.get(), c).Real(), 0.5);
            EXPECT_EQ(ValueOf(m.get(), c).Statement(), 11);
        }
        const std::vector<std::pair<std::string, int>> eqs = {
            {"Rig_enth_mol_sol[1]", 1}, {"Rig_dens_mol_sol[1]", 2}, {"Rig_molweight[1]", 3}};
        EXPECT_EQ(Equations(m.get()), eqs);
        EXPECT_TRUE(kvhost::CheckMirror(*m).ok);
    }
}

TEST_F(Properties, EmptyComponentListAssignsNothingAndStillRegistersTheCalls) {
    for (const char* type : {"PROPS_VAPOR", "PROPS_SOLID"}) {
        auto m = Run(type, {});
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Record().equations.size(), 3u) << type;
        EXPECT_TRUE(kvhost::CheckMirror(*m).ok) << type;
    }
}

}  // namespace
