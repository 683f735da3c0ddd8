// The recipe of generated classes: declaration, descriptions, the
// assignment frame with its numbered statements, precedence, and the
// equation frames' bookkeeping.
#include "fixture.h"
#include "found.h"

#include "runtime/model.h"

using namespace kvtest;

namespace {

// Fixture for the recipe tests; it adds nothing to LibraryTest, so each test here gets
// LibraryTest's setup and teardown unchanged.
class Recipe : public LibraryTest {};

// ExpectMembers takes the members in declaration order, each with its expected name and
// description; NSUB is expected to have no description.
TEST_F(Recipe, MembersAreDeclaredInOrderWithNamesDescriptionsAndDirections) {
    auto m = Create("TESTVOL");
    ASSERT_TRUE(m);
    ExpectMembers(m.get(), {{"MODE", nullptr, "Flow law"},
                            {"WITHSUB", nullptr, "Sub-model switch"},
                            {"FIN", nullptr, "Inlet flow"},
                            {"FOUT", nullptr, "Outlet flow"},
                            {"GAIN", nullptr, "Flow gain"},
                            {"V", nullptr, "Holdup volume"},
                            {"W", nullptr, "Nominal volume"},
                            {"HOLDT", nullptr, "Total holdup"},
                            {"HOLD", nullptr, "Component holdup"},
                            {"Y", nullptr, "Mole fractions"},
                            {"NSUB", nullptr, nullptr},
                            {"SUB", nullptr, "Optional sub-model"},
                            {"IN", nullptr, "Inlet", 4}});
    // The embedded port declared its own members (both levels) with itself
    // as owner.
    auto* in = dynamic_cast<QV_ModelType*>(m->FindProperty("IN"));
    // IN is looked up as an embedded model, so the cast must succeed before its own members can be
    // read.
    ASSERT_NE(in, nullptr);
    // IN holds exactly two members, F then T, and F names IN itself as owner rather than the
    // enclosing model.
    ASSERT_EQ(in->PropertyCount(), 2);
    EXPECT_STREQ(in->Property(0)->Name(), "F");
    EXPECT_STREQ(in->Property(1)->Name(), "T");
    EXPECT_EQ(in->Property(0)->Owner(), in);
}

// The cases show that the comparison ignores case but not whitespace: "model testvol\tv12"
// matches, while "Model TESTVOL V12", with a space for the tab, does not. The port matches both
// TPORT2 and its parent TPORT1, so the whole chain of levels is searched. Neither the model nor
// the port matches the other's description.
TEST_F(Recipe, ContainerDerivesFromComparesDescriptionsIgnoringCaseThroughTheChain) {
    auto m = Create("TESTVOL");
    auto* in = dynamic_cast<QV_ModelType*>(m->FindProperty("IN"));
    ASSERT_NE(in, nullptr);
    struct Case {
        QV_ModelType* obj;
        const char* name;
        bool want;
    } cases[] = {{m.get(), "model testvol\tv12", true}, {m.get(), "Model TESTVOL V12", false},
                 {in, "Port TPORT2\tV12", true},        {in, "PORT tport1\tv12", true},
                 {in, "Model TESTVOL\tV12", false},     {m.get(), "Port TPORT1\tV12", false}};
    // Streaming c.name after each check labels the case that failed.
    for (const auto& c : cases) EXPECT_EQ(c.obj->ContainerDerivesFrom(c.name), c.want) << c.name;
}

TEST_F(Recipe, StatementsCarryTheirNumbersAndBothWordsWithGapsAndSharedNumbers) {
    // Y(A) and Y(D) both expect statement 5, so one statement assigns every element of Y, and all
    // elements share its number.
    auto m = Run("TESTVOL", {"A", "B", "C", "D"});
    ASSERT_TRUE(m);
    // The expected first words come from FirstWordAt: index 0 for the top level and index 1 for
    // the port's level.
    const unsigned top = kvhost::FirstWordAt(0);
    const unsigned port = kvhost::FirstWordAt(1);
    struct Case {
        const char* path;
        int stmt;
        unsigned first;
        double value;
    } cases[] = {{"GAIN", 2, top, 0.5},   {"W", 3, top, 2.0},        {"Y(A)", 5, top, 0.25},
                 {"Y(D)", 5, top, 0.25},  {"FIN", 7, top, 3.0},      {"FOUT.LOWER", 8, top, -1},
                 // the port: each level assigns with its own first word, the
                 // derived level outranks its parent on F
                 {"IN.T", 1, port, 25.0}, {"IN.F", 2, port, 2.0}};
    for (const auto& c : cases) {
        QV_VarParamProp* t = At(m.get(), c.path);
        ASSERT_NE(t, nullptr) << c.path;
        // Attributes such as FOUT.LOWER keep their value in a slot, while variables and parameters
        // report CurrentValue; the cast decides which accessor is read.
        const QV_Value& v = dynamic_cast<QV_Attribute*>(t) ? dynamic_cast<QV_Attribute*>(t)->Slot().Value()
                                                           : dynamic_cast<QV_VarParam*>(t)->CurrentValue();
        EXPECT_EQ(v.Statement(), c.stmt) << c.path;
        EXPECT_EQ(v.First(), c.first) << c.path;
        EXPECT_EQ(v.Second(), 0u) << c.path;
        EXPECT_DOUBLE_EQ(v.Real(), c.value) << c.path;
    }
    // FOUT's lower bound compares equal to -1 as a real above, yet it is stored with Integer kind.
    EXPECT_EQ(FoundAt<QV_REALVARIABLE>(m.get(), "FOUT").LowerAttribute().Slot().Value().Kind(), QV_ValueKind::Integer);
    EXPECT_EQ(FoundAt<QV_REALVARIABLE>(m.get(), "HOLDT").SpecKind(), QV_SPEC_FIXED);
    // Statement 6 sits behind an IF that failed: nothing carries number 6.
    QV_Flowsheet::Get().SetJournal(true);
    // With the journal on, re-running the top level's assignments with first word top and second
    // word 0 records every assignment made. Not one entry may carry statement 6.
    m->ExecuteAssignments(static_cast<int>(top), 0);
    for (const auto& e : QV_Flowsheet::Get().Journal()) EXPECT_NE(e.value.Statement(), 6);
}

TEST_F(Recipe, EveryPortLevelLowersTheFirstWordByOne) {
    auto m = Create("TESTVOL");
    ASSERT_TRUE(m);
    auto& in = Found(dynamic_cast<QV_ModelType*>(m->FindProperty("IN")), "IN");
    QV_Flowsheet::Get().SetJournal(true);
    // Called with first word 5 and second word 7, the journal must hold three entries. TPORT1's
    // statement 1 comes first with word 4, then TPORT2's statements 1 and 2 with word 5. The
    // second word 7 reaches every level unchanged.
    in.ExecuteAssignments(5, 7);
    // Level 1 (TPORT1) runs first, with 5 - 1; level 2 with 5.
    const auto& j = QV_Flowsheet::Get().Journal();
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].value.First(), 4u);
    EXPECT_EQ(j[0].value.Statement(), 1);
    EXPECT_EQ(j[1].value.First(), 5u);
    EXPECT_EQ(j[1].value.Statement(), 1);
    EXPECT_EQ(j[2].value.First(), 5u);
    EXPECT_EQ(j[2].value.Statement(), 2);
    for (const auto& e : j) EXPECT_EQ(e.value.Second(), 7u);
}

TEST_F(Recipe, InternalIndexSetsAreInitialisedTwiceAndSwitchTheSubModel) {
    // One component, A, is set before creation.
    QV_Flowsheet::Get().SetComponents({"A"});
    auto m = Create("TESTVOL");
    // Setting WITHSUB to "Yes" as a user value turns the sub-model on. The lifecycle must settle,
    // and if it does not, its error is printed.
    kvhost::SetUserValue(FoundAt(m.get(), "WITHSUB"), QV_Value("Yes", 0u, 0u, 0));
    auto r = kvhost::RunLifecycle(m.get());
    ASSERT_TRUE(r.settled) << r.error;
    // NSUB is initialised by statement 12 in pass 0 and again in pass 1. The last initialisation
    // gives it size 1, so SUB holds one element.
    const auto& inits = m->Record().indexInits;
    ASSERT_GE(inits.size(), 2u);
    EXPECT_EQ(inits[0].set, "NSUB");
    EXPECT_EQ(inits[0].stmt, 12);
    EXPECT_EQ(inits[0].pass, 0);
    EXPECT_EQ(inits[1].pass, 1);
    EXPECT_EQ(inits[1].stmt, 12);
    EXPECT_EQ(inits.back().size, 1);
    // The element exists, is declared with itself as owner, and the owner's
    // statement into it outranks the sub-model's own statement 1.
    auto* t = At<QV_REALVARIABLE>(m.get(), "SUB(1).T");
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->v(), 300.0);
    // SUB(1).T reads 300 and carries statement 11, which is the owner's statement, not the
    // sub-model's statement 1.
    EXPECT_EQ(t->CurrentValue().Statement(), 11);
    // The user switches it off again: the element is released.
    kvhost::SetUserValue(FoundAt(m.get(), "WITHSUB"), QV_Value("No", 0u, 0u, 0));
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // With WITHSUB back at "No" and the lifecycle settled, SUB holds zero elements.
    EXPECT_EQ(Found(dynamic_cast<QV_Matrix*>(m->FindProperty("SUB")), "SUB").ElementCount(), 0);
}

TEST_F(Recipe, PrecedenceUserOverOwnerOverSubModelAndLaterStatementWins) {
    auto m = Run("TESTMAIN", {"A"});
    ASSERT_TRUE(m);
    // The owner's statement 1 (0.25) outranks the volume's own statement 2.
    auto* gain = At<QV_REALPARAMETER>(m.get(), "VOL.GAIN");
    ASSERT_NE(gain, nullptr);
    EXPECT_DOUBLE_EQ(gain->v(), 0.25);
    EXPECT_EQ(gain->CurrentValue().Statement(), 1);
    // A user value survives every later run of the statements.
    ASSERT_EQ(kvhost::SetUserValue(*gain, QV_Value(0.75, 0u, 0u, 0)), QV_ASSIGN_OK);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    EXPECT_DOUBLE_EQ(gain->v(), 0.75);
    EXPECT_EQ(gain->ValueSlot().Origin(), QV_Origin::User);
    // Within one model the later statement wins (MODE is set at 1 and read
    // by 6; FIN's statement 7 replaced nothing of higher rank).
    EXPECT_DOUBLE_EQ(FoundAt<QV_REALVARIABLE>(m.get(), "VOL.FIN").v(), 3.0);
}

TEST_F(Recipe, ResidualsAndJacobianReturnZero) {
    // Each of the four classes must return 0 from Residuals on a zeroed four-entry buffer, and
    // from Jacobian with a null buffer and a negative count.
    for (const char* t : {"TESTVOL", "TESTSUB", "TESTMAIN", "BROKEN"}) {
        auto m = Create(t);
        double buf[4] = {};
        EXPECT_EQ(m->Residuals(buf, 4, 1), 0) << t;
        EXPECT_EQ(m->Jacobian(nullptr, -1, 9), 0) << t;
    }
}

// Bookkeeping of the frames, on classes built in place in the test.
#define LOCALPORT_MEMBERS(M) M(QV_REALVARIABLE, X, nullptr, 0, ())
// A minimal port built in place from kv::Model over QV_GENERICPORT, with one real variable X and
// no Equations method.
class QV_LOCALPORT : public kv::Model<QV_LOCALPORT, QV_GENERICPORT> {
    KV_MEMBERS(LOCALPORT_MEMBERS)
public:
    static constexpr const char* kDescription = "Port LOCALPORT\tV12";
    KV_CONSTRUCTOR(QV_LOCALPORT)
};

#define LOCALMODEL_MEMBERS(M) M(QV_REALVARIABLE, X, nullptr, 0, ()) M(QV_REALVARIABLE, Z, nullptr, 0, ())
// A model with two real variables and two equations: eqn(1) under number 7 for X == Z*Z, and
// "Zero" under number 8 for 0 == Z.
class QV_LOCALMODEL : public kv::Model<QV_LOCALMODEL, QV_GENERICMODEL> {
    KV_MEMBERS(LOCALMODEL_MEMBERS)
public:
    static constexpr const char* kDescription = "Model LOCALMODEL\tV12";
    KV_CONSTRUCTOR(QV_LOCALMODEL)
    void Equations(kv::Eqs& q) {
        using namespace kv;
        q.equation(eqn(1), 7, ref(X) == ref(Z) * ref(Z));
        q.equation("Zero", 8, 0 == ref(Z));
    }
};

TEST(RecipeFrames, ClassWithoutEquationsAndTheCounters) {
    QV_LOCALPORT p(true, nullptr);
    EXPECT_EQ(p.kMemberCount, 1);
    // m_stLastGroup is a static member shared by every class, so each test sets it before running
    // a frame; SetUpEquations copies it into m_nGroupBase.
    QV_ModelType::m_stLastGroup = 40;
    EXPECT_EQ(p.SetUpEquations(), 0);
    EXPECT_EQ(p.Record().localEqnCount, 0);
    EXPECT_EQ(p.m_nLocalEquations, 0);
    EXPECT_EQ(p.m_nGroupBase, 40);
    long long rows[4], cols[4];
    long long *r = rows, *c = cols;
    // With no equations, JacPattern returns 0 and records no pattern entries, but it still counts
    // one reset.
    EXPECT_EQ(p.JacPattern(r, c, nullptr), 0);
    EXPECT_EQ(p.m_nPatternEntries, 0);
    EXPECT_EQ(p.Record().resets, 1);
    EXPECT_TRUE(p.Record().equations.empty());

    QV_LOCALMODEL m(true, nullptr);
    QV_ModelType::m_stLastGroup = 100;
    // Two local equations are expected to give four non-zeros, and JacPattern then writes four
    // pattern entries.
    EXPECT_EQ(m.SetUpEquations(), 2);
    EXPECT_EQ(m.m_nLocalEquations, 2);
    EXPECT_EQ(m.m_nNonZeros, 4);
    r = rows;
    c = cols;
    EXPECT_EQ(m.JacPattern(r, c, nullptr), 2);
    EXPECT_EQ(m.m_nPatternEntries, 4);
    // Each group is the base plus the equation's number: 100 + 7 = 107 and 100 + 8 = 108.
    EXPECT_EQ(m.Record().equations[0].group, 107);
    EXPECT_EQ(m.Record().equations[1].group, 108);
}

// Without a prior SetUpEquations, JacPattern takes its group base from m_stLastGroup itself, so
// equation 7 lands in group 55 + 7 = 62.
TEST(RecipeFrames, JacPatternWithoutSetUpTakesADefinedGroupBase) {
    QV_LOCALMODEL m(true, nullptr);
    QV_ModelType::m_stLastGroup = 55;
    long long rows[8], cols[8];
    long long *r = rows, *c = cols;
    m.JacPattern(r, c, nullptr);
    EXPECT_EQ(m.m_nGroupBase, 55);
    EXPECT_EQ(m.Record().equations[0].group, 62);
}

// A base level that fails both equation frames.
class QV_FAILINGBASE : public QV_GENERICMODEL {
public:
    using QV_GENERICMODEL::QV_GENERICMODEL;
    // This base level makes both frames return -2 without doing any work.
    int SetUpEquations() override { return -2; }
    int JacPattern(long long*&, long long*&, QV_EquationType**) override { return -2; }
};
// The derived level reuses LOCALMODEL's members, X and Z, and declares one equation over Z.
class QV_ONFAILINGBASE : public kv::Model<QV_ONFAILINGBASE, QV_FAILINGBASE> {
    KV_MEMBERS(LOCALMODEL_MEMBERS)
public:
    static constexpr const char* kDescription = "Model ONFAILINGBASE\tV12";
    KV_CONSTRUCTOR(QV_ONFAILINGBASE)
    void Equations(kv::Eqs& q) { q.equation("Zero", 8, 0 == kv::ref(Z)); }
};

TEST(RecipeFrames, AFailingBaseLevelEndsBothFramesWithItsResult) {
    QV_ONFAILINGBASE m(true, nullptr);
    QV_ModelType::m_stLastGroup = 20;
    EXPECT_EQ(m.SetUpEquations(), -2);
    long long rows[4], cols[4];
    long long *r = rows, *c = cols;
    // The base's -2 is passed back from both frames. The row pointer must still equal rows, and no
    // equation may be recorded, so the derived level adds nothing once its base fails.
    EXPECT_EQ(m.JacPattern(r, c, nullptr), -2);
    EXPECT_EQ(r, rows);
    EXPECT_TRUE(m.Record().equations.empty());
}

}  // namespace
