// The chemistry structure and the electrolyte flash sub-model of the Korvel
// library: members, the species sets the chemistry derives, the reference by
// name, the model's assignments, its statements under every option, their
// streams and values, and its procedure calls through the stand-in routines.
#include "duviza/structure.h"
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

using Names = std::vector<std::string>;

// One reaction as the user enters it: `no` is the index in every element path such as RXN_TYPE(no)
// or STOIC(no,comp). `reac` and `prod` become the REAC and PROD set texts. `stoic` maps each
// component to its coefficient, and its sign does not decide the side.
struct Reaction {
    int no;
    const char* type;
    Names reac, prod;
    std::map<std::string, double> stoic;
    const char* status = "On";
};

// A whole chemistry's user data. `ctype` and `csalt` are keyed by component, `reactions` feeds
// NRXN and the reaction-indexed arrays, and `salts` lists the reaction numbers written to NSRXN.
struct Chemistry {
    std::map<std::string, std::string> ctype;
    std::map<std::string, int> csalt;
    std::vector<Reaction> reactions;
    std::vector<int> salts;
    const char* status = "On";
};

// Builds set text with bare commas, e.g. {"1","2"} gives "{1,2}" and an empty list gives "{}".
// Sets read back from a model come with ", " between members, so input and output texts differ.
std::string SetText(const Names& n) {
    std::string s = "{";
    for (size_t i = 0; i < n.size(); ++i) s += (i ? "," : "") + n[i];
    return s + "}";
}

// Water as the solvent, ammonia as a dissociating species, carbon dioxide as
// the salt of reaction 2.
const Names kComps = {"WATER", "AMMONIA", "CARBON-DIOXIDE"};
// Reaction 2 is the only salt reaction, and CSALT ties carbon dioxide to it. Reactions 1 and 3 are
// of types Equil and Dis, so each of the three reaction paths is present.
Chemistry SmallChemistry() {
    Chemistry c;
    c.ctype = {{"WATER", "VLE"}, {"AMMONIA", "Dis"}, {"CARBON-DIOXIDE", "Salt"}};
    c.csalt = {{"CARBON-DIOXIDE", 2}};
    c.reactions = {
        {1, "Equil", {"WATER"}, {"AMMONIA"}, {{"WATER", -1}, {"AMMONIA", 1}}},
        {2, "Salt", {"CARBON-DIOXIDE"}, {"WATER", "AMMONIA"}, {{"CARBON-DIOXIDE", -1}, {"WATER", 1}, {"AMMONIA", 2}}},
        {3, "Dis", {"AMMONIA"}, {"WATER"}, {{"AMMONIA", -1}, {"WATER", 1}}},
    };
    c.salts = {2};
    return c;
}

// Fixture that builds chemistries and flash models on the flowsheet reached through
// QV_Flowsheet::Get(). Each test picks its components there before creating anything.
class Eflash : public KorvelTest {
protected:
    // Sets a user value; unless required, a target the current component
    // list lacks is left out (a chemistry over fewer components).
    void Set(QV_ModelType* m, const std::string& path, const std::string& text, bool required = false) {
        // FindByPath yields null when the current components or reaction sets do not produce the
        // path. With `required` false, such a value is dropped without a failure.
        QV_VarParamProp* t = kvhost::FindByPath(m, path);
        EXPECT_TRUE(t || !required) << path;
        // A missing, optional target compares OK against itself. So only a real assignment can
        // fail here, and the path is printed with the failure.
        EXPECT_EQ(t ? kvhost::SetUserText(*t, text) : QV_ASSIGN_OK, QV_ASSIGN_OK) << path;
    }
    // A chemistry made through its factory, given its data by the user and
    // kept by the flowsheet under `name`.
    QV_ModelType* Register(const std::string& name, const Chemistry& ch) {
        // release() moves the factory's reference out of the ModelPtr so it is not dropped at
        // scope end. The flowsheet takes that reference over below.
        QV_ModelType* s = Create("CHEMISTRY").release();
        if (!s) return nullptr;
        std::vector<int> all;
        for (const auto& r : ch.reactions) all.push_back(r.no);
        Names nos, salts;
        for (int r : all) nos.push_back(std::to_string(r));
        for (int r : ch.salts) salts.push_back(std::to_string(r));
        // Reaction and salt sets go in first and are settled by the next run. Element paths such
        // as RXN_TYPE(1) only exist once those sets have sized their arrays, and Set would
        // otherwise skip them silently.
        Set(s, "NRXN", SetText(nos));
        Set(s, "NSRXN", SetText(salts));
        Set(s, "STATUS", ch.status);
        EXPECT_TRUE(kvhost::RunAssignments(s).settled);
        // A type or salt index for a component not on the flowsheet is skipped by Set, because it
        // is not required.
        for (const auto& [c, t] : ch.ctype) Set(s, "CTYPE(" + c + ")", t);
        for (const auto& [c, r] : ch.csalt) Set(s, "CSALT(" + c + ")", std::to_string(r));
        for (const auto& r : ch.reactions) {
            const std::string i = std::to_string(r.no);
            Set(s, "RXN_TYPE(" + i + ")", r.type);
            Set(s, "RXN_STATUS(" + i + ")", r.status);
            Set(s, "REAC(" + i + ")", SetText(r.reac));
            Set(s, "PROD(" + i + ")", SetText(r.prod));
            // std::to_string of a double writes six decimals, e.g. -1 becomes "-1.000000".
            for (const auto& [c, nu] : r.stoic) Set(s, "STOIC(" + i + "," + c + ")", std::to_string(nu));
        }
        // This second run derives R1, R2, P1, P2, GENARRAY and RXNSET from the data just given.
        EXPECT_TRUE(kvhost::RunAssignments(s).settled);
        QV_Flowsheet::Get().SetStructure(name, s);  // takes over our reference
        return s;
    }
    // An electrolyte flash naming chemistry CHEM1, with user values (given
    // once its arrays are sized), run through its lifecycle.
    ModelPtr Flash(const std::map<std::string, std::string>& user = {}) {
        // The chemistry name is set and settled before any user value. That way CHEM resolves and
        // arrays such as EXT and W take their sizes from the chemistry.
        ModelPtr m = Create("PROPS_EFLASH");
        if (!m) return m;
        // A CHEMISTRYNAME in `user` replaces CHEM1 here, and it is set once more, with the same
        // text, in the loop below.
        Set(m.get(), "CHEMISTRYNAME", user.count("CHEMISTRYNAME") ? user.at("CHEMISTRYNAME") : "CHEM1");
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        // User values are required, so a misspelled or unsized path fails the test instead of
        // vanishing.
        for (const auto& [path, text] : user) Set(m.get(), path, text, true);
        // The model is returned even when the lifecycle does not settle. The failure is recorded
        // by the expectation below.
        auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        return m;
    }
    // Set text as the model reports it, e.g. "{1, 2, 3}".
    std::string SetOf(QV_ModelType* m, const std::string& path) { return FoundAt<QV_Set>(m, path).Value().Text(); }
    // Equation names in record order, with repeats kept, because the statement tests compare whole
    // sequences.
    Names EquationNames(QV_ModelType* m) {
        Names out;
        for (const auto& e : m->Record().equations) out.push_back(e.name);
        return out;
    }
    // A stream as text, operands by path (the chemistry's prefixed with
    // CHEM.).
    std::string Stream(QV_ModelType* m, QV_ModelType* chem, const std::vector<QV_Token>& tokens) {
        // emplace never overwrites, so a variable named by both the model and the chemistry keeps
        // the model's name.
        auto names = kvhost::OperandNames(m);
        for (const auto& [v, n] : kvhost::OperandNames(chem)) names.emplace(v, "CHEM." + n);
        return StreamText(tokens, names);
    }
};

// ---------------------------------------------------------------------------
// Chemistry structure

TEST_F(Eflash, NewChemistryHoldsItsDefaultsAndNoReactions) {
    // Components come before Create so that CSALT and RXNSET are sized over these three names.
    QV_Flowsheet::Get().SetComponents(kComps);
    ModelPtr s = Create("CHEMISTRY");
    ASSERT_TRUE(s);
    // The description holds a tab before the version. ContainerDerivesFrom ignores case but needs
    // the whole text, version included, as the next two lines show.
    EXPECT_STREQ(s->QV_DefaultDESCRIPTION(), "Structure CHEMISTRY\tV12");
    EXPECT_TRUE(s->ContainerDerivesFrom("structure chemistry\tv12"));
    EXPECT_FALSE(s->ContainerDerivesFrom("Structure CHEMISTRY"));
    // A fresh structure holds only the reference owned by `s`.
    EXPECT_EQ(s->RefCount(), 1u);
    const std::vector<Member> members = {
        {"NRXN", nullptr, "Total number of reactions"},
        {"NSRXN", nullptr, "Number of salt reactions"},
        {"METHOD", nullptr, "Log-transformed formulation option"},
        {"STATUS", nullptr, "Reaction Status"},
        {"CTYPE", nullptr, "Component types"},
        {"CSALT", nullptr, "Index of corresponding salt reaction number by component"},
        {"RXN_STATUS", nullptr, "Reaction status"},
        {"RXN_TYPE", nullptr, "Reaction type"},
        {"RXN_FORM", nullptr, "Reaction form"},
        {"STOIC", nullptr, "Reaction stoichiomerty"},
        {"REAC", nullptr, "List of reactants"},
        {"PROD", nullptr, "List of products"},
        {"ESCALE", nullptr, "Equation Scale Factor"},
        {"XTOL", nullptr, "Composition smoothing tolerance"},
        {"XTOL2", nullptr, "Composition smoothing tolerance squared"},
        {"STOL", nullptr, "Salt smoothing tolerance"},
        {"ALOG", nullptr, "Log of composition smoothing tolerance"},
        {"DLOG", nullptr, "Inverse of Composition smoothing tolerance"},
        {"R1ARRAY", nullptr, nullptr},
        {"R2ARRAY", nullptr, nullptr},
        {"P1ARRAY", nullptr, nullptr},
        {"P2ARRAY", nullptr, nullptr},
        {"R1", nullptr, nullptr},
        {"R2", nullptr, nullptr},
        {"P1", nullptr, nullptr},
        {"P2", nullptr, nullptr},
        {"GENARRAY", nullptr, nullptr},
        {"RXNSET", nullptr, nullptr}};
    // Guards the expected count, so that a member dropped from or added to the list cannot go
    // unnoticed.
    ASSERT_EQ(members.size(), 28u);
    ExpectMembers(s.get(), members);

    auto r = kvhost::RunLifecycle(s.get());
    ASSERT_TRUE(r.settled) << r.error;
    // `stmt` is the number of the statement that last gave the value. STATUS shows 0 with its
    // default On.
    struct Want {
        const char* path;
        int stmt;
        const char* text;
    } wants[] = {{"NRXN", 1, "{}"},         {"NSRXN", 2, "{}"},       {"METHOD.VALID", 3, "{Log, NoLog}"},
                 {"METHOD", 4, "NoLog"},    {"CSALT(WATER)", 5, "0"}, {"CSALT(CARBON-DIOXIDE)", 5, "0"},
                 {"ESCALE", 9, "1"},        {"XTOL", 10, "1e-30"},    {"XTOL2", 11, "1e-60"},
                 {"STOL", 12, "0.001"},     {"DLOG", 14, "1e+30"},    {"RXNSET(AMMONIA)", 29, "{}"},
                 {"STATUS", 0, "On"}};
    for (const auto& w : wants) {
        EXPECT_EQ(ValueOf(s.get(), w.path).Statement(), w.stmt) << w.path;
        EXPECT_EQ(ValueOf(s.get(), w.path).Text(), w.text) << w.path;
    }
    // ALOG is ln(XTOL) = ln(1e-30) ≈ -69.08. Alongside it, XTOL2 = 1e-60 is XTOL squared and DLOG
    // = 1e+30 is its inverse.
    EXPECT_NEAR(FoundAt<QV_REALPARAMETER>(s.get(), "ALOG").v(), std::log(1e-30), 1e-12);
    EXPECT_EQ(ValueOf(s.get(), "ALOG").Statement(), 13);
    // With NRXN empty, every reaction-indexed array has no elements.
    for (const char* a : {"RXN_STATUS", "RXN_TYPE", "STOIC", "REAC", "R1", "GENARRAY"})
        EXPECT_EQ(FoundAt<QV_Matrix>(s.get(), a).ElementCount(), 0) << a;
    // RXNSET is indexed by component, so it has one element per component even with no reactions.
    EXPECT_EQ(FoundAt<QV_Matrix>(s.get(), "RXNSET").ElementCount(), 3);
    // No equations, no pattern.
    EXPECT_TRUE(s->Record().setup.empty());
    EXPECT_TRUE(s->Record().equations.empty());
    // With null buffers and zero sizes, both report zero entries.
    EXPECT_EQ(s->Residuals(nullptr, 0, 0), 0);
    EXPECT_EQ(s->Jacobian(nullptr, 0, 0), 0);
}

// Species of magnitude 1 and 2 on either side; in salt reactions salts and
// dissociating species stay out; every component's reactions.
TEST_F(Eflash, ChemistryDerivesItsSpeciesSets) {
    // The types differ in case ("salt", "DIS") from those of other tests. The expected sets below
    // still treat B as a salt and C as dissociating.
    QV_Flowsheet::Get().SetComponents({"A", "B", "C", "D", "E"});
    Chemistry ch;
    ch.ctype = {{"A", "Ion"}, {"B", "salt"}, {"C", "DIS"}, {"D", "VLE"}, {"E", "Ion"}};
    // Worked split for reaction 2: A at -1 goes to R1, B at -2 to R2, D at 1 to P1 and C at 2 to
    // P2. Magnitude chooses the set, and the side chooses R or P. Reaction 7 has magnitudes 0.5,
    // 1.5, 3 and 0, so all four of its sets are empty.
    ch.reactions = {
        {2, "Equil", {"A", "B"}, {"C", "D"}, {{"A", -1}, {"B", -2}, {"C", 2}, {"D", 1}}},
        {5, "SALT", {"B", "C", "D"}, {"A", "E"}, {{"B", -1}, {"C", 1}, {"D", -2}, {"A", 1}, {"E", -2}}},
        {7, "Dis", {"A", "B", "C"}, {"D"}, {{"A", 0.5}, {"B", 1.5}, {"C", 3}, {"D", 0}}},
        {0, "Equil", {"E"}, {}, {{"E", 1}}},
    };
    QV_ModelType* s = Register("X", ch);
    ASSERT_TRUE(s);
    struct Want {
        const char* path;
        const char* set;
    } wants[] = {{"R1(2)", "{A}"},      {"R2(2)", "{B}"},    {"P1(2)", "{D}"},    {"P2(2)", "{C}"},
                 {"R1(5)", "{}"},       {"R2(5)", "{D}"},    {"P1(5)", "{A}"},    {"P2(5)", "{E}"},
                 {"R1(7)", "{}"},       {"R2(7)", "{}"},     {"P1(7)", "{}"},     {"P2(7)", "{}"},
                 {"R1(0)", "{E}"},      {"RXNSET(A)", "{2, 5, 7}"}, {"RXNSET(D)", "{2, 5, 7}"},
                 {"RXNSET(E)", "{5}"}};
    for (const auto& w : wants) EXPECT_EQ(SetOf(s, w.path), w.set) << w.path;
    // GENARRAY holds the reaction number where the component takes part and 0 where it does not.
    // This makes reaction 0 read 0 either way.
    EXPECT_EQ(ValueOf(s, "GENARRAY(5,E)").Integer(), 5);
    EXPECT_EQ(ValueOf(s, "GENARRAY(0,E)").Integer(), 0);
    EXPECT_EQ(ValueOf(s, "GENARRAY(2,E)").Integer(), 0);
    // The salt path and the other path carry their own numbers.
    EXPECT_EQ(ValueOf(s, "R1ARRAY(2,A)").Statement(), 16);
    EXPECT_EQ(ValueOf(s, "P2ARRAY(5,E)").Statement(), 23);
    EXPECT_EQ(ValueOf(s, "R1(2)").Statement(), 19);
    EXPECT_EQ(ValueOf(s, "P2(5)").Statement(), 26);

    // A coefficient changed since the last run moves its species from one
    // set to the other instead of leaving it in both.
    Set(s, "STOIC(2,A)", "2");
    ASSERT_TRUE(kvhost::RunAssignments(s).settled);
    EXPECT_EQ(SetOf(s, "R1(2)"), "{}");
    EXPECT_EQ(SetOf(s, "R2(2)"), "{A, B}");
    // No lookup during the derivations missed its target.
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// The reference reaches the structure of its name, makes one when the name
// designates none, and refuses a structure of another type.
TEST_F(Eflash, ReferenceReachesStructuresByName) {
    QV_Flowsheet::Get().SetComponents(kComps);
    // The registered chemistry is kept by the flowsheet, so the raw pointer stays valid through
    // the test.
    QV_ModelType* chem = Register("CHEM1", SmallChemistry());
    ASSERT_TRUE(chem);
    auto m = Flash();
    ASSERT_TRUE(m);
    auto* ref = At<QV_GlobalStructureRefBase>(m.get(), "CHEM");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ValueOf(m.get(), "CHEM").Text(), "CHEM1");
    // The reference's value is the name text, given by statement 8.
    EXPECT_EQ(ValueOf(m.get(), "CHEM").Statement(), 8);
    EXPECT_EQ(ref->Dereference(), chem);
    // The structure's own name value holds the name it was registered under.
    EXPECT_STREQ(static_cast<QV_StructureType*>(chem)->v().v(), "CHEM1");
    // The name the model started with ("") got a structure of its own.
    auto* made = dynamic_cast<QV_ModelType*>(QV_Flowsheet::Get().Structure(""));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->QV_DefaultDESCRIPTION(), "Structure CHEMISTRY\tV12");
    EXPECT_EQ(made->RefCount(), 1u);  // the flowsheet's only
    // A chemistry structure passes the reference's type check.
    EXPECT_TRUE(ref->IsStructureOfType(chem));

    // A structure of another type under the name: refused, and the model
    // works as with an empty chemistry.
    ModelPtr other = Create("PROPS_VAPOR");
    ASSERT_TRUE(other);
    EXPECT_FALSE(ref->IsStructureOfType(other.get()));
    // SetStructure takes over a reference while `other` keeps its own. This extra one keeps the
    // two from dropping the same count.
    other->AddRef();
    QV_Flowsheet::Get().SetStructure("NOTCHEM", other.get());
    // The name reaches a PROPS_VAPOR model, which the type check refuses. CHEM stays unresolved,
    // the local sets are empty and EXT has no elements, but the model still mirrors.
    auto n = Flash({{"CHEMISTRYNAME", "NOTCHEM"}});
    ASSERT_TRUE(n);
    EXPECT_EQ(FoundAt<QV_GlobalStructureRefBase>(n.get(), "CHEM").Dereference(), nullptr);
    EXPECT_EQ(SetOf(n.get(), "NRXN"), "{}");
    EXPECT_EQ(FoundAt<QV_Matrix>(n.get(), "EXT").ElementCount(), 0);
    EXPECT_TRUE(Mirrored(*n));
    // Named anew, the same model reaches the chemistry.
    Set(n.get(), "CHEMISTRYNAME", "chem1", true);
    ASSERT_TRUE(kvhost::RunLifecycle(n.get()).settled);
    EXPECT_EQ(FoundAt<QV_GlobalStructureRefBase>(n.get(), "CHEM").Dereference(), chem);
    EXPECT_EQ(SetOf(n.get(), "NRXN"), "{1, 2, 3}");
}

// A chemistry that the model's reference made, its name designating none,
// is driven by the host like a model: sized, assigned, set up and emitted,
// and the model reads what its assignments gave.
TEST_F(Eflash, HostDrivesTheChemistryTheReferenceMade) {
    QV_Flowsheet::Get().SetComponents(kComps);
    // No structure is registered as NEWCHEM, so resolving the name creates one on the flowsheet.
    auto m = Flash({{"CHEMISTRYNAME", "NEWCHEM"}});
    ASSERT_TRUE(m);
    auto* made = dynamic_cast<QV_ModelType*>(QV_Flowsheet::Get().Structure("NEWCHEM"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FoundAt<QV_GlobalStructureRefBase>(m.get(), "CHEM").Dereference(), made);
    EXPECT_EQ(ValueOf(made, "METHOD").Text(), "NoLog");
    EXPECT_EQ(ValueOf(made, "METHOD").Statement(), 4);
    EXPECT_EQ(ValueOf(made, "XTOL").Statement(), 10);
    EXPECT_EQ(ValueOf(made, "RXNSET(AMMONIA)").Statement(), 29);
    // The made chemistry sized CTYPE over the three components, although no user data reached it.
    EXPECT_EQ(FoundAt<QV_Matrix>(made, "CTYPE").ElementCount(), 3);
    EXPECT_EQ(ValueOf(m.get(), "METHOD").Text(), "NoLog");
    // The model's METHOD takes the chemistry's NoLog under its own statement 15, not the
    // chemistry's 4.
    EXPECT_EQ(ValueOf(m.get(), "METHOD").Statement(), 15);
    // The made structure contributes no equations, and its record counts one reset.
    EXPECT_EQ(made->Record().localEqnCount, 0);
    EXPECT_EQ(made->Record().resets, 1);
    // The walk holds it once, at the reference, on the flowsheet's level.
    int seen = 0;
    // Each walked node carries its model, its path from the walked model and its depth. The made
    // chemistry must appear once.
    for (const auto& n : kvhost::Walk(m.get()))
        if (n.model == made) {
            ++seen;
            EXPECT_EQ(n.path, "CHEM");
            EXPECT_EQ(n.depth, 0);
        }
    EXPECT_EQ(seen, 1);
}

// The local reaction sets are handed over once per assignment call, under
// the number of the statement that last shaped them, so that a settled model
// assigned again leaves the structure standing.
TEST_F(Eflash, OneAssignmentCallSetsEachReactionSetOnce) {
    QV_Flowsheet::Get().SetComponents(kComps);
    ASSERT_TRUE(Register("CHEM1", SmallChemistry()));
    auto m = Flash();
    ASSERT_TRUE(m);
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    // The structure version is taken before the extra assignment call. If it is unchanged
    // afterwards, the model's structure was not rebuilt.
    const auto version = fs.StructureVersion();
    // Only the single ExecuteAssignments call below is journaled, so each entry comes from that
    // call.
    fs.SetJournal(true);
    m->ExecuteAssignments(kvhost::FirstWordAt(0), 0);
    fs.SetJournal(false);
    EXPECT_EQ(fs.StructureVersion(), version);
    std::map<std::string, std::vector<int>> stmts;
    for (const auto& e : fs.Journal())
        for (const char* set : {"NRXN", "NSRXN"})
            if (e.target == At(m.get(), set)) stmts[set].push_back(e.value.Statement());
    // Exactly one hand-over each, under statements 71 and 73. These are the numbers the
    // assignments test reads back for these sets.
    EXPECT_EQ(stmts["NRXN"], std::vector<int>{71});
    EXPECT_EQ(stmts["NSRXN"], std::vector<int>{73});
    // The journal lives on the flowsheet reached through Get(), so it is emptied before the next
    // test.
    fs.ClearJournal();
}

// The library gives the platform allocator back only what it took from it:
// no name or text the platform made (long component names, past any short
// string buffer) reaches MyFree through the chemistry, the model or their
// procedure calls (MyFree would abort the test).
TEST_F(Eflash, LibraryFreesNothingThePlatformAllocated) {
    // Each name is 26 to 30 characters long, well past the component names used elsewhere.
    const std::string w = "WATER-OF-THE-AQUEOUS-PHASE", a = "AMMONIA-DISSOLVED-IN-WATER",
                      c = "CARBON-DIOXIDE-AS-A-SOLID-SALT";
    QV_Flowsheet::Get().SetComponents({w, a, c});
    Chemistry ch;
    ch.ctype = {{w, "VLE"}, {a, "Dis"}, {c, "Salt"}};
    ch.csalt = {{c, 2}};
    ch.reactions = {{1, "Equil", {w}, {a}, {{w, -1}, {a, 1}}},
                    {2, "Salt", {c}, {w, a}, {{c, -1}, {w, 1}, {a, 2}}},
                    {3, "Dis", {a}, {w}, {{a, -1}, {w, 1}}}};
    ch.salts = {2};
    ASSERT_TRUE(Register("CHEM1", ch));
    // SmoothEquation together with T and P set lets the smoothing statements and the procedure
    // calls run with these long names.
    auto m = Flash({{"T", "60"}, {"P", "2"}, {"GLOBALFLASHBASIS", "SmoothEquation"}});
    ASSERT_TRUE(m);
    EXPECT_EQ(SetOf(m.get(), "NRXN"), "{1, 2, 3}");
    // The calls are evaluated without writing outputs back, which is enough to pass the names
    // through every routine.
    kvhost::EvaluateProcedures(m.get());
    // The model drops its reference to the chemistry before the flowsheet reset releases the
    // structures. Both releases happen inside this test body.
    m.reset();
    QV_Flowsheet::Get().Reset();
}

// ---------------------------------------------------------------------------
// Electrolyte flash: members, sizing, assignments

TEST_F(Eflash, MembersAndSizingFollowTheChemistry) {
    QV_Flowsheet::Get().SetComponents(kComps);
    Chemistry ch = SmallChemistry();
    // A fourth reaction, a salt one, with a species that is no component.
    ch.reactions.push_back({4, "salt", {"SODIUM"}, {"WATER"}, {{"WATER", 1}}});
    // The chemistry now has two salt reactions, 2 and 4, although the local set will hold only 2.
    ch.salts = {2, 4};
    ASSERT_TRUE(Register("CHEM1", ch));
    auto m = Flash();
    ASSERT_TRUE(m);
    const std::vector<Member> members = {
        {"GLOBALFLASHBASIS", nullptr, "Global flash calculation method"},
        {"GLOBALFLASHSMOOTHTOL", nullptr, "Global tolerance for SmoothEquation flash"},
        {"P_MAX", nullptr, "Pressure upper limit (bar)"},
        {"P_MIN", nullptr, "Pressure lower limit (bar)"},
        {"T_MAX", nullptr, "Temperature upper limit (C)"},
        {"T_MIN", nullptr, "Temperature lower limit (C)"},
        {"CHEMISTRYNAME", nullptr, nullptr},
        {"CHEM", nullptr, nullptr},
        {"NRXN", nullptr, "Set of all local reactions"},
        {"NSRXN", nullptr, "Set of local salt reactions"},
        {"VALIDPHASES", nullptr, nullptr},
        {"FLASHSMOOTHTOL", nullptr, "Tolerance for SmoothEquation Flash"},
        {"EFFTYPE", nullptr, "Efficiency type"},
        {"FLASHBASIS", nullptr, "Basis for solving flash"},
        {"METHOD", nullptr, "Log-transformed formulation option"},
        {"T_25", nullptr, nullptr},
        {"P_1", nullptr, nullptr},
        {"APPROXSOLIDDEN", nullptr, "Yes to calculate solid density at std. T & P"},
        {"ENTROPYCALCULATION", nullptr, "Flag for perform entropy calculation"},
        {"MATERIALBALANCE", nullptr, "Flag for perform material balance"},
        {"ENERGYBALANCE", nullptr, "Flag for perform energy balance"},
        {"TCRXNS", nullptr, "'NO' to disable electrolyte reactions"},
        {"FF", nullptr, "Feed fraction"},
        {"ZF", nullptr, "Feed mole fractions"},
        {"HF", nullptr, "Feed enthalpy"},
        {"LSF", nullptr, "Liquid+salt fraction"},
        {"XS", nullptr, "Liquid+salt mole fractions"},
        {"HLS", nullptr, "Liquid+salt enthalpy"},
        {"SLS", nullptr, "Liquid+salt entropy"},
        {"RHOLS", nullptr, "Liquid+salt density"},
        {"RHOMLS", nullptr, "Liquid+salt mass density"},
        {"MWLS", nullptr, "Liquid+salt mole weight"},
        {"LF", nullptr, "Liquid fraction"},
        {"X", nullptr, "Liquid mole fractions"},
        {"XT", nullptr, nullptr},
        {"XLOG", nullptr, "Log of liquid mole fractions"},
        {"HL", nullptr, "Liquid enthalpy"},
        {"SL", nullptr, "Liquid entropy"},
        {"RHOL", nullptr, "Liquid density"},
        {"RHOML", nullptr, "Liquid mass density"},
        {"MWL", nullptr, "Liquid mole weight"},
        {"VF", nullptr, "Vapor fraction"},
        {"VFR", nullptr, nullptr},
        {"Y", nullptr, "Vapor mole fractions"},
        {"HV", nullptr, "Vapor enthalpy"},
        {"SV", nullptr, "Vapor entropy"},
        {"RHOV", nullptr, "Vapor density"},
        {"MWV", nullptr, "Vapor mole weight"},
        {"TF", nullptr, "True fraction"},
        {"ZT", nullptr, "True mole fractions"},
        {"HT", nullptr, "True enthalpy"},
        {"ST", nullptr, "True entropy"},
        {"W", nullptr, "Salt phase compositions"},
        {"HS", nullptr, "Salt phase enthalpies"},
        {"SS", nullptr, "Salt phase entropies"},
        {"RHOS", nullptr, "Salt phase densities"},
        {"RHOMS", nullptr, "Salt phase mass densities"},
        {"MWS", nullptr, "Salt phase mole weights"},
        {"SF", nullptr, "Salt phase fractions"},
        {"SFACTOR", nullptr, "Salt phase slack"},
        {"SFACTORLOG", nullptr, "Log of salt phase slack"},
        {"VF1", nullptr, "Vapor fraction (salt free)"},
        {"LF1", nullptr, "Liquid fraction (salt free)"},
        {"VFACTOR", nullptr, "Vapor phase slack"},
        {"LFACTOR", nullptr, "Liquid phase slack"},
        {"ZFACTOR", nullptr, nullptr},
        {"GEN", nullptr, "Component generation"},
        {"KVLE", nullptr, "Phase equilibrium K-values"},
        {"EFF", nullptr, "Component VLE efficiency"},
        {"YIN", nullptr, nullptr},
        {"RESID", nullptr, "Phase equilibrium residuals"},
        {"KTOL", nullptr, "Minimum value for equilibrium K value"},
        {"EQRESID", nullptr, "Phase equilibrium residuals"},
        {"EXT", nullptr, "Extent of reaction"},
        {"T", nullptr, "Temperature"},
        {"P", nullptr, "Pressure"},
        {"PT", nullptr, nullptr},
        {"XSALT", nullptr, nullptr},
        {"XIONPROD", nullptr, nullptr}};
    // Guards the count of 79 members, so an accidental change to the list shows.
    ASSERT_EQ(members.size(), 79u);
    ExpectMembers(m.get(), members);
    EXPECT_TRUE(m->ContainerDerivesFrom("MODEL PROPS_EFLASH\tV12"));

    // Arrays follow the chemistry's sets, whatever the local ones hold.
    EXPECT_EQ(SetOf(m.get(), "NRXN"), "{1, 2, 3}");
    EXPECT_EQ(SetOf(m.get(), "NSRXN"), "{2}");
    // Sizes worked out from the chemistry. W is 2 salt reactions × 3 components = 6, EXT and
    // EQRESID span all 4 reactions, and HS, SFACTORLOG, XSALT and XIONPROD span the 2 salt
    // reactions.
    std::map<std::string, int> sizes = {{"ZF", 3}, {"XLOG", 3}, {"RESID", 3}, {"W", 6},       {"HS", 2},
                                        {"SFACTORLOG", 2}, {"XSALT", 2}, {"XIONPROD", 2}, {"EQRESID", 4}, {"EXT", 4}};
    for (const auto& [a, n] : sizes) EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), a).ElementCount(), n) << a;
    // The salt arrays of reaction 4 are bounded and initialised but left
    // out of the salt compositions.
    EXPECT_EQ(ValueOf(m.get(), "SFACTOR(4)").Statement(), 38);
    EXPECT_EQ(ValueOf(m.get(), "W(4,WATER)").Statement(), 0);
    EXPECT_EQ(ValueOf(m.get(), "W(2,WATER)").Statement(), 83);
}

TEST_F(Eflash, AssignmentsGiveDefaultsAndChemistryValues) {
    // With four components, the uniform start is q = 1/4 = 0.25, the value the compositions below
    // take.
    QV_Flowsheet::Get().SetComponents({"WATER", "AMMONIA", "CARBON-DIOXIDE", "METHANE"});
    Chemistry ch = SmallChemistry();
    // Methane, an ion here, is a product of magnitude 2 of the salt reaction.
    ch.ctype["METHANE"] = "Ion";
    // Methane joins reaction 2's products at coefficient 2. It is an Ion and so stays in the salt
    // reaction's sets, unlike ammonia.
    ch.reactions[1].prod.push_back("METHANE");
    ch.reactions[1].stoic["METHANE"] = 2;
    ASSERT_TRUE(Register("CHEM1", ch));
    // Carbon dioxide and methane each take part in reaction 2 only: both give
    // its extent, methane last.
    auto m = Flash({{"GEN(CARBON-DIOXIDE)", "0.3"}, {"GEN(METHANE)", "0.5"}});
    ASSERT_TRUE(m);
    const double q = 0.25;
    struct Want {
        const char* path;
        int stmt;
        const char* text;
    } wants[] = {
        {"GLOBALFLASHBASIS", 1, "Equation"}, {"GLOBALFLASHSMOOTHTOL", 2, "1e-06"}, {"P_MAX", 3, "500"},
        {"T_MIN", 6, "-253.15"},             {"FLASHSMOOTHTOL", 11, "1e-06"},      {"EFFTYPE", 12, "Vaporization"},
        {"FLASHBASIS", 13, "Equation"},      {"METHOD.VALID", 14, "{Log, NoLog}"}, {"METHOD", 15, "NoLog"},
        {"T_25", 16, "25"},                  {"P_1", 17, "1.01325"},               {"TCRXNS", 0, "Yes"},
        {"VALIDPHASES", 0, "Vapor-Liquid"},  {"XS(WATER)", 24, "0.25"},            {"XT(AMMONIA)", 27, "0.25"},
        {"X(WATER)", 26, "0.25"},            {"X(AMMONIA)", 76, "0"},              {"X(CARBON-DIOXIDE)", 76, "0"},
        {"Y(METHANE)", 77, "0"},             {"Y(AMMONIA)", 77, "0"},              {"VFR.LOWER", 30, "-1"},
        {"VFR.UPPER", 31, "2"},              {"SF(2).UPPER", 34, "1"},             {"KVLE(WATER).SPEC", 53, "Fixed"},
        {"EQRESID(3).SPEC", 61, "Fixed"},    {"EXT(1)", 63, "0"},                  {"T.LOWER", 64, "-253.15"},
        {"PT.UPPER", 70, "500"},             {"NRXN", 71, "{1, 2, 3}"},            {"NSRXN", 73, "{2}"},
        {"W(2,CARBON-DIOXIDE)", 78, "1"},    {"W(2,METHANE)", 83, "0"},            {"XSALT(2)", 79, "0.25"},
        {"SFACTOR(2)", 80, "0"},             {"EXT(2)", 84, "0.25"},               {"KTOL", 60, "1e-30"}};
    for (const auto& w : wants) {
        EXPECT_EQ(ValueOf(m.get(), w.path).Statement(), w.stmt) << w.path;
        EXPECT_EQ(ValueOf(m.get(), w.path).Text(), w.text) << w.path;
    }
    // Defaults written as whole numbers keep integer kind, e.g. T_25 = 25 and SFACTOR(2) = 0.
    EXPECT_EQ(ValueOf(m.get(), "T_25").Kind(), QV_ValueKind::Integer);
    EXPECT_EQ(ValueOf(m.get(), "SFACTOR(2)").Kind(), QV_ValueKind::Integer);
    // X(METHANE) keeps q, so XLOG(METHANE) = ln 0.25 ≈ -1.386.
    EXPECT_DOUBLE_EQ(ValueOf(m.get(), "XLOG(METHANE)").Real(), std::log(q));
    // Ion product of reaction 2: P1 = {WATER}, P2 = {METHANE} (ammonia, of
    // type Dis, stays out of a salt reaction's sets).
    EXPECT_DOUBLE_EQ(ValueOf(m.get(), "XIONPROD(2)").Real(), q * q * q);
    EXPECT_EQ(ValueOf(m.get(), "XIONPROD(2)").Statement(), 75);
    // Once settled, a further run looks up nothing that is missing.
    const auto missing = QV_Flowsheet::Get().MissingFinds();
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing);
}

// The initial salt slack from the salt's fraction and the ion product, and
// the initial extents, at their edges.
TEST_F(Eflash, SaltSlacksAndExtentsAtTheirThresholds) {
    QV_Flowsheet::Get().SetComponents(kComps);
    Chemistry ch = SmallChemistry();
    // With ammonia gone from reaction 2, it keeps one product, so P2(2) is empty.
    ch.reactions[1].prod = {"WATER"};  // P1(2) = {WATER}: the ion product is X(WATER)
    ch.reactions[1].stoic.erase("AMMONIA");
    ASSERT_TRUE(Register("CHEM1", ch));
    struct Case {
        const char* xs;
        const char* x;
        int stmt;
        const char* sfactor;
    } cases[] = {{"0.5", "0.1", 80, "0"},      {"1e-05", "1e-11", 81, "1"},
                 {"1e-05", "1e-10", 82, "0.1"}, {"1e-06", "0.2", 82, "0.1"}};
    for (const auto& c : cases) {
        // Each case builds a fresh model on the same CHEM1.
        auto m = Flash({{"XS(CARBON-DIOXIDE)", c.xs}, {"X(WATER)", c.x}});
        ASSERT_TRUE(m);
        EXPECT_EQ(ValueOf(m.get(), "SFACTOR(2)").Statement(), c.stmt) << c.xs << " " << c.x;
        EXPECT_EQ(ValueOf(m.get(), "SFACTOR(2)").Text(), c.sfactor) << c.xs << " " << c.x;
    }
    // Extents: CO2 takes part in reaction 2 only; a zero coefficient, a
    // vapour-only model or reactions switched off give none.
    struct Extent {
        std::map<std::string, std::string> user;
        int stmt;
        const char* ext;
    } extents[] = {{{{"GEN(CARBON-DIOXIDE)", "0.4"}}, 84, "-0.4"},
                   {{{"GEN(CARBON-DIOXIDE)", "0.4"}, {"TCRXNS", "no"}}, 63, "0"},
                   {{{"GEN(CARBON-DIOXIDE)", "0.4"}, {"VALIDPHASES", "vapor-only"}}, 63, "0"}};
    for (const auto& e : extents) {
        auto m = Flash(e.user);
        ASSERT_TRUE(m);
        EXPECT_EQ(ValueOf(m.get(), "EXT(2)").Statement(), e.stmt);
        EXPECT_EQ(ValueOf(m.get(), "EXT(2)").Text(), e.ext);
    }
    auto* chem = dynamic_cast<QV_ModelType*>(QV_Flowsheet::Get().Structure("CHEM1"));
    // The coefficient change stays on CHEM1 and is settled by the chemistry's own assignment run
    // before the next model reads it.
    Set(chem, "STOIC(2,CARBON-DIOXIDE)", "0");
    ASSERT_TRUE(kvhost::RunAssignments(chem).settled);
    auto m = Flash({{"GEN(CARBON-DIOXIDE)", "0.4"}});
    EXPECT_EQ(ValueOf(m.get(), "EXT(2)").Text(), "0");
    // With the coefficient at 0, EXT(2) stays 0 and finite instead of taking a quotient by that
    // coefficient.
    EXPECT_TRUE(std::isfinite(ValueOf(m.get(), "EXT(2)").Real()));
}

// ---------------------------------------------------------------------------
// Electrolyte flash: statements

const Names kVapourLiquidDefault = {
    "True_Fix", "True_mole", "True_enth", "True_comp", "True_comp", "True_comp_salt",
    "Mole_liq_salt", "Rig_enth_mol_liq_salt", "Rig_dens_mol_liq_salt", "Rig_dens_mas_liq_salt", "Rig_MW_liq_salt[1]",
    "Liq_salt_comp", "Liq_salt_comp", "Liq_salt_comp", "Rig_enth_mol_liq[1]", "Rig_dens_mol_liq[1]",
    "Rig_dens_mas_liq", "Rig_MW_liq[1]", "Rig_enth_mol_vap[1]", "Rig_dens_mol_vap[1]", "Rig_MW_vap[1]",
    "QV_Eqn35", "QV_Eqn36[1]", "Salt_comp_zero", "Salt_comp_zero", "Salt_comp_one",
    "Rig_enth_mol_salt[1]", "Rig_dens_mol_salt[1]", "Rig_dens_mas_salt", "Rig_MW_sol[1]",
    "Required_VF", "Vapor_Fraction", "Liquid_Fraction", "LFactorEq[1]", "VFactorEq[1]", "Flash",
    "VLE[1_1]", "VLE[1_2]", "VLE[1_3]", "Salt_comp", "Equilibrium[1]", "SaltEquilibrium[1]", "Dis_Rxn",
    "Extent", "Extent", "Extent"};

// Each case's option set must give exactly this sequence of equation names, repeats included, e.g.
// one VLE, Liq_salt_comp and Extent entry per component.
TEST_F(Eflash, OptionsSelectTheirStatements) {
    QV_Flowsheet::Get().SetComponents(kComps);
    Chemistry off = SmallChemistry();
    // Only the copy registered as OFF has reaction 1 switched off. CHEM1 gets the unmodified
    // chemistry, and the last case selects OFF to obtain Equilibrium_off.
    off.reactions[0].status = "Off";
    ASSERT_TRUE(Register("CHEM1", SmallChemistry()));
    ASSERT_TRUE(Register("OFF", off));
    struct Case {
        std::map<std::string, std::string> user;
        Names want;
    } cases[] = {
        {{}, kVapourLiquidDefault},
        {{{"VALIDPHASES", "Vapor-Only"}, {"GLOBALFLASHBASIS", "Equation"}, {"MATERIALBALANCE", "Yes"}, {"ENERGYBALANCE", "yes"},
          {"ENTROPYCALCULATION", "Yes"}},
         {"Material_Bal", "Component_Bal", "Component_Bal", "Component_Bal", "Energy_Bal", "True_Fix",
          "Rig_enth_mol_vap[1]", "Rig_entr_mol_vap[1]", "Rig_dens_mol_vap[1]", "Rig_molweight[1]"}},
        {{{"VALIDPHASES", "Liquid-Only"}, {"GLOBALFLASHBASIS", "SmoothEquation"}, {"ENTROPYCALCULATION", "Yes"},
          {"APPROXSOLIDDEN", "Yes"}, {"TCRXNS", "No"}},
         {"True_Fix", "True_mole", "True_enth", "True_entr", "True_comp", "True_comp", "True_comp_salt",
          "Mole_liq_salt", "Rig_enth_mol_liq_salt", "Rig_entr_mol_liq_salt", "Rig_dens_mol_liq_salt",
          "Rig_dens_mas_liq_salt", "Rig_MW_liq_salt[1]", "Liq_salt_comp", "Liq_salt_comp", "Liq_salt_comp",
          "Rig_enth_mol_liq[1]", "Rig_entr_mol_liq[1]", "Rig_dens_mol_liq[1]", "Rig_dens_mas_liq", "Rig_MW_liq[1]",
          "Salt_Factor", "Salt_comp_zero", "Salt_comp_zero", "Salt_comp_one", "Rig_enth_mol_salt[1]",
          "Rig_entr_mol_salt[1]", "Rig_dens_mol_salt[1]", "Rig_dens_mas_salt", "Rig_MW_sol[1]", "Salt_comp",
          "QV_Eqn63", "QV_Eqn63", "QV_Eqn63"}},
        {{{"VALIDPHASES", "Solid-Only"}, {"EFFTYPE", "Murphree"}, {"CHEMISTRYNAME", "OFF"},
          {"GLOBALFLASHBASIS", "Equation"}},
         {"True_Fix", "Mole_liq_salt", "Rig_enth_mol_liq_salt", "Rig_dens_mol_liq_salt", "Rig_dens_mas_liq_salt",
          "Rig_MW_liq_salt[1]", "Liq_salt_comp", "Liq_salt_comp", "Liq_salt_comp", "Rig_enth_mol_liq[1]",
          "Rig_dens_mol_liq[1]", "Rig_dens_mas_liq", "Rig_MW_liq[1]", "QV_Eqn35", "QV_Eqn36[1]", "Salt_comp_zero",
          "Salt_comp_zero", "Salt_comp_one", "Rig_enth_mol_salt[1]", "Rig_dens_mol_salt[1]", "Rig_dens_mas_salt",
          "Rig_MW_sol[1]", "Salt_comp", "Equilibrium_off", "SaltEquilibrium[1]", "Dis_Rxn", "Extent", "Extent",
          "Extent"}},
    };
    for (const auto& c : cases) {
        // Each case builds a new model against the same registered chemistries.
        auto m = Flash(c.user);
        ASSERT_TRUE(m);
        EXPECT_EQ(EquationNames(m.get()), c.want);
        // Each model must mirror between the two passes.
        EXPECT_TRUE(Mirrored(*m));
    }
    // Murphree in place of vaporization; statement 43 in place of 42 binds
    // the standard conditions.
    auto m = Flash({{"EFFTYPE", "Murphree"}, {"APPROXSOLIDDEN", "Yes"}, {"GLOBALFLASHBASIS", "Equation"}});
    ASSERT_TRUE(m);
    Names names = EquationNames(m.get());
    EXPECT_EQ(std::count(names.begin(), names.end(), "VLE_Murphree[1_3]"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "VLE[1_1]"), 0);
    // Groups: 9 for the true fraction, 10 for the true totals, 11 for the rest.
    const int base = m->Record().equations.front().group - 9;
    for (const auto& e : m->Record().equations) {
        // rfind with position 0 is a prefix test. True_Fix takes group 9, other True_ names take
        // 10 and everything else 11.
        const int want = e.name == "True_Fix" ? 9 : e.name.rfind("True_", 0) == 0 ? 10 : 11;
        EXPECT_EQ(e.group - base, want) << e.name;
    }
}

// Every option combination over 0, 1 and 3 components mirrors between the
// two passes and emits well-formed streams.
TEST_F(Eflash, EveryOptionCombinationMirrors) {
    // Zero, one and three components make 3 × 5 phase options × 64 flag combinations = 960 models.
    for (const Names& comps : {Names{}, Names{"WATER"}, kComps}) {
        // The flowsheet is reset each round, so the previous round's CHEM1 and its components are
        // gone before the re-registration.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(comps);
        ASSERT_TRUE(Register("CHEM1", SmallChemistry()));
        for (const char* phases : {"Vapor-Liquid", "Liquid-Only", "Vapor-Only", "Solid-Only", "Vapor-Liquid-Liquid"})
            for (int bits = 0; bits < 64; ++bits) {
                // `>>` binds tighter than `&`, so this reads bit b of `bits`. For example, bits =
                // 20 (binary 10100) gives Yes for bits 2 and 4 and No for bit 3. Bit 5 drives both
                // balance flags together.
                auto yn = [&](int b) { return std::string(bits >> b & 1 ? "Yes" : "No"); };
                auto m = Flash({{"VALIDPHASES", phases},
                                {"GLOBALFLASHBASIS", bits & 1 ? "SmoothEquation" : "Equation"},
                                {"EFFTYPE", bits & 2 ? "Murphree" : "Vaporization"},
                                {"ENTROPYCALCULATION", yn(2)}, {"APPROXSOLIDDEN", yn(3)},
                                {"TCRXNS", yn(4)}, {"MATERIALBALANCE", yn(5)}, {"ENERGYBALANCE", yn(5)}});
                ASSERT_TRUE(m);
                // The trace names the component count, the phase option and the bit pattern in
                // every failure below.
                SCOPED_TRACE(testing::Message() << comps.size() << " components, " << phases << ", " << bits);
                EXPECT_TRUE(Mirrored(*m));
                EXPECT_TRUE(WellFormed(*m));
                // The local equation count must equal the number of recorded equations.
                EXPECT_EQ(m->Record().localEqnCount, static_cast<int>(m->Record().equations.size()));
            }
    }
}

// The streams of the Part's table, and residuals evaluated at a point
// computed here.
TEST_F(Eflash, StreamsAndValuesOfTheExplicitEquations) {
    QV_Flowsheet::Get().SetComponents(kComps);
    QV_ModelType* chem = Register("CHEM1", SmallChemistry());
    ASSERT_TRUE(chem);
    const std::map<std::string, std::string> point = {
        {"GLOBALFLASHBASIS", "SmoothEquation"}, {"MATERIALBALANCE", "Yes"}, {"FF", "1.3"}, {"TF", "1.1"},
        {"GEN(WATER)", "0.05"}, {"GEN(AMMONIA)", "-0.02"}, {"GEN(CARBON-DIOXIDE)", "0.01"}, {"ZF(WATER)", "0.6"},
        {"ZT(WATER)", "0.7"}, {"LSF", "0.8"}, {"LF", "0.7"}, {"XS(AMMONIA)", "0.3"}, {"X(AMMONIA)", "0.2"},
        {"SF(2)", "0.1"}, {"W(2,AMMONIA)", "0.4"}, {"SFACTOR(2)", "0.3"}, {"VFACTOR", "0.2"}, {"VF1", "0.6"},
        {"LF1", "0.45"}, {"EXT(1)", "0.5"}, {"EXT(2)", "0.25"}, {"EXT(3)", "0.125"}};
    auto m = Flash(point);
    ASSERT_TRUE(m);
    // Reads any value, user-given or assigned, such as RHOML, whose values this test does not fix.
    auto v = [&](const std::string& path) { return ValueOf(m.get(), path).Real(); };
    // STOL is the chemistry's default 0.001, and it is squared in the stream. FLASHSMOOTHTOL keeps
    // its default 1e-6, and it enters Vapor_Factor unsquared.
    const double stol = 0.001, smooth = 1e-6;
    struct Want {
        const char* name;
        int nth;
        const char* stream;
        // Streams are in prefix form. "rN" is a real literal, and Sigma … EndList sums its
        // operands. For example, "Plus r-1 TF" is TF − 1.
        double residual;
    } wants[] = {
        {"Material_Bal", 0, "Plus FF Minus Sigma GEN(WATER) GEN(AMMONIA) GEN(CARBON-DIOXIDE) EndList TF",
         v("FF") + (v("GEN(WATER)") + v("GEN(AMMONIA)") + v("GEN(CARBON-DIOXIDE)") - v("TF"))},
        {"Component_Bal", 0, "Plus Times FF ZF(WATER) Minus GEN(WATER) Times TF ZT(WATER)",
         v("FF") * v("ZF(WATER)") + (v("GEN(WATER)") - v("TF") * v("ZT(WATER)"))},
        {"True_Fix", 0, "Plus r-1 TF", v("TF") - 1},
        {"Liq_salt_comp", 1,
         "UnaryMinus Times CHEM.ESCALE Minus Minus Times LSF XS(AMMONIA) Times LF X(AMMONIA) Sigma Times SF(2) "
         "W(2,AMMONIA) EndList",
         -(1.0 * ((v("LSF") * v("XS(AMMONIA)") - v("LF") * v("X(AMMONIA)")) - v("SF(2)") * v("W(2,AMMONIA)")))},
        {"Rig_dens_mas_liq", 0, "Minus Divide Times r0.05 RHOML MWL Times r0.05 RHOL",
         0.05 * v("RHOML") / v("MWL") - 0.05 * v("RHOL")},
        {"Salt_Factor", 0,
         "Minus SFACTOR(2) Times r0.5 Plus Minus SFACTOR(2) SF(2) Sqrt Plus Sqr Minus SFACTOR(2) SF(2) Sqr "
         "CHEM.STOL",
         v("SFACTOR(2)") - 0.5 * ((v("SFACTOR(2)") - v("SF(2)")) +
                                  std::sqrt(std::pow(v("SFACTOR(2)") - v("SF(2)"), 2) + stol * stol))},
        {"Vapor_Factor", 0,
         "Minus VFACTOR Times r0.5 Plus Minus VFACTOR VF1 Sqrt Plus Sqr Minus VFACTOR VF1 FLASHSMOOTHTOL",
         v("VFACTOR") - 0.5 * ((v("VFACTOR") - v("VF1")) + std::sqrt(std::pow(v("VFACTOR") - v("VF1"), 2) + smooth))},
        {"Liquid_Fraction", 0, "Plus LF1 Plus r-1 VF1", v("LF1") + (-1 + v("VF1"))},
        {"Salt_comp_one", 0, "Plus r-1 W(2,CARBON-DIOXIDE)", v("W(2,CARBON-DIOXIDE)") - 1},
        {"Salt_comp_zero", 0, "UnaryPlus W(2,WATER)", v("W(2,WATER)")},
        {"Extent", 0,
         "Minus GEN(WATER) Sigma Times CHEM.STOIC(1,WATER) EXT(1) Times CHEM.STOIC(2,WATER) EXT(2) Times "
         "CHEM.STOIC(3,WATER) EXT(3) EndList",
         v("GEN(WATER)") - (-1 * v("EXT(1)") + 1 * v("EXT(2)") + 1 * v("EXT(3)"))},
        {"Extent", 2, "Minus GEN(CARBON-DIOXIDE) Sigma Times CHEM.STOIC(2,CARBON-DIOXIDE) EXT(2) EndList",
         v("GEN(CARBON-DIOXIDE)") + v("EXT(2)")},
    };
    for (const auto& w : wants) {
        const QV_RecEquation* e = FindEquation(m.get(), w.name, w.nth);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(Stream(m.get(), chem, e->tokens), w.stream) << w.name;
        // The tokens are evaluated directly, so the check covers the stream itself and not the
        // model's own residual code.
        auto r = kvhost::Evaluate(e->tokens);
        ASSERT_TRUE(r.ok) << w.name << ": " << r.error;
        EXPECT_NEAR(r.value, w.residual, 1e-12) << w.name;
        // Every listed equation must be active in the record under this option set.
        EXPECT_TRUE(kvhost::IsActive(m->Record(), *e));
    }
}

// The procedure calls of the default model reach the stand-in routines and
// agree with them once their outputs hold what the routines computed.
TEST_F(Eflash, ProcedureCallsEvaluateThroughTheRoutines) {
    QV_Flowsheet::Get().SetComponents(kComps);
    ASSERT_TRUE(Register("CHEM1", SmallChemistry()));
    auto m = Flash({{"T", "60"}, {"P", "2"}, {"ENTROPYCALCULATION", "Yes"}});
    ASSERT_TRUE(m);
    // With `apply`, each routine's outputs are written back into the model. The second, plain
    // evaluation then sees the values they computed.
    kvhost::ProcedureOptions apply;
    apply.apply = true;
    auto first = kvhost::EvaluateProcedures(m.get(), apply);
    ASSERT_FALSE(first.empty());
    Names labels;
    for (const auto& e : first) {
        labels.push_back(e.label);
        EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
    }
    // These labels must appear among the evaluated calls.
    for (const char* l : {"Equilibrium", "SaltEquilibrium", "VLE", "Rig_entr_mol_salt", "QV_Eqn36"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;
    for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
        // Labels are skipped by name, prefix (rfind at 0) or substring. The remaining calls define
        // their outputs explicitly, so after the applied pass each residual must vanish to 1e-12.
        if (e.label == "VLE" || e.label == "Equilibrium" || e.label == "SaltEquilibrium" || e.label.rfind("QV_", 0) == 0 ||
            e.label.find("Factor") != std::string::npos)
            continue;  // residual forms: not reduced to zero by substitution
        for (double r : e.residuals) EXPECT_NEAR(r, 0.0, 1e-12) << e.label;
    }
}

}  // namespace
