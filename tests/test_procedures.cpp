// Procedure calls: registration, procedure equations, the change-detected
// routine call, residuals and Jacobian rows, the procedure classes against
// the stand-in routines, and models that make procedure calls.
#include "found.h"
#include "procedure_fixture.h"

#include "kvhost/procedure_calls.h"
#include "procedures/procedures.h"
#include "routine.h"
#include "runtime/equations.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kvtest;

// A function-local static is built on its first call, so RegisterRows objects in any test file can
// add rows during static initialisation whatever order the files are initialised in.
std::vector<const ClassRow*>& kvtest::ClassRows() {
    static std::vector<const ClassRow*> rows;
    return rows;
}

// ---------------------------------------------------------------------------
// Test-only classes on in-process routines: "testlib" is a Fortran library,
// "testclib" a C one.
// clang-format off
#define TEST_PROCEDURES(P) \
    P(TEST_ONE,      1, 1, 0, 2, NOLIST, 0, 0, (0, 0),          (4, 4),          (1),       KV_PROC_NO_HOOKS,    "one",     "testlib") \
    P(TEST_MULTI,    1, 4, 3, 2, NOLIST, 0, 0, (1, 0, 1, 1, 0), (4, 4, 4, 4, 4), (1),       KV_PROC_NO_HOOKS,    "multi",   "testlib") \
    P(TEST_EMPTY,    1, 1, 2, 2, NOLIST, 0, 0, (1, 1),          (4, 4),          (1),       KV_PROC_NO_HOOKS,    "empty",   "testlib") \
    P(TEST_NOINPUT,  0, 1, 0, 2, NOLIST, 0, 0, (0),             (4),             (),        KV_PROC_NO_HOOKS,    "noinput", "testlib") \
    P(TEST_STRINGS,  3, 1, 1, 2, NOLIST, 0, 0, (0, 1, 0, 0),    (5, 5, 4, 4),    (0, 1, 1), KV_PROC_NO_HOOKS,    "strings", "testlib") \
    P(TEST_CSTRINGS, 3, 1, 1, 2, NOLIST, 0, 0, (0, 1, 0, 0),    (5, 5, 4, 4),    (0, 1, 1), KV_PROC_NO_HOOKS,    "strings", "testclib") \
    P(TEST_POSTSET,  3, 1, 1, 1, NOLIST, 0, 0, (0, 1, 0, 0),    (2, 4, 4, 4),    (1, 1, 0), KV_PROC_POSTSET,     "postset", "testlib") \
    P(TEST_KIND4,    2, 1, 1, 4, LIST,   0, 1, (0, 1, 0),       (4, 4, 4),       (1, 1),    KV_PROC_DERIVATIVES, "kind4",   "testlib") \
    P(TEST_NOLIB,    1, 1, 0, 2, NOLIST, 0, 0, (0, 0),          (4, 4),          (1),       KV_PROC_NO_HOOKS,    "one",     "nosuchlib") \
    P(TEST_NOROUTINE,1, 1, 0, 2, NOLIST, 0, 0, (0, 0),          (4, 4),          (1),       KV_PROC_NO_HOOKS,    "nosuch",  "vrel")
// clang-format on
TEST_PROCEDURES(KV_PROCEDURE_CLASS)

namespace {

// What the fake routines saw, and what "one" computes.
struct Fake {
    // Routine calls since g was last reset; a call that fails still counts.
    int calls = 0;
    // Call type of the last call; -1 until one is made.
    long long lastType = -1;
    std::vector<double> seen;  // the first input of each call
    // What "one" returns, by default twice its input: an input of 4 gives 8 and the equation's
    // residual 0 - 8.
    std::function<double(double)> one = [](double x) { return 2 * x; };
    // Returns true for an input the routine should fail at; by default none.
    std::function<bool(double)> fails = [](double) { return false; };
    std::vector<long long> rows, cols;  // kind 4: the index arrays received
    std::string text0, text1;           // strings: the fields received
    // Set only by the C variant of StringsBody.
    bool pointersOk = false;            // C strings: the words after the fields point at them
};
// One global, because the routines are registered as plain entry points that carry no state of
// their own; SetUp and the case loops reset it with Fake{}.
Fake g;

// Counts the call and records its input before asking fails, so a failing call still shows in
// calls and seen; on failure no output is written.
bool OneBody(qvr::Call& c) {
    ++g.calls;
    g.lastType = c.Type();
    g.seen.push_back(c.In(0));
    if (g.fails(c.In(0))) return false;
    c.SetOut(0, g.one(c.In(0)));
    return true;
}

// Sums the first input's elements and writes sum + k into output k, over every element an array
// output has; with inputs 1, 2, 3 the outputs are 6, 7, 7 and 9, and an output with no elements
// gets nothing.
bool MultiBody(qvr::Call& c) {
    ++g.calls;
    double sum = 0;
    for (long long i = 0; i < c.InDim(0); ++i) sum += c.In(0, i);
    c.SetOut(0, sum);
    for (long long i = 0; i < c.OutDim(0); ++i) c.SetOut(1, sum + 1, i);
    for (long long i = 0; i < c.OutDim(1); ++i) c.SetOut(2, sum + 2, i);
    c.SetOut(3, sum + 3);
    return true;
}

// Takes no input, so every call sees the same inputs; it always writes 42.
bool NoInputBody(qvr::Call& c) {
    ++g.calls;
    c.SetOut(0, 42.0);
    return true;
}

// Fortran or C string layout chosen by template argument: each string occupies kStringWidth bytes,
// the scalar input one field and the vector input n fields.
template <bool Fortran>
bool StringsBody(qvr::Call& c) {
    ++g.calls;
    const long long n = c.InDim(0);
    g.text0.assign(c.InText(0), ConstProcValue::kStringWidth);
    g.text1.assign(c.InText(1), static_cast<size_t>(n * ConstProcValue::kStringWidth));
    // The C layout follows the n fields with n eight-byte words, each pointing at its field;
    // memcpy reads each word without assuming alignment.
    if (!Fortran) {
        g.pointersOk = true;
        const char* words = c.InText(1, n);
        for (long long i = 0; i < n; ++i) {
            const char* p;
            std::memcpy(&p, words + i * 8, sizeof p);
            g.pointersOk = g.pointersOk && p == c.InText(1, i);
        }
    }
    // The output is the real third input, so r = 3.5 gives the residual -3.5.
    c.SetOut(0, c.In(2));
    return true;
}

// Rewrites its vector input (+1 each; an element at 10 becomes not a
// number) and its scalar (+1); returns the integer constant.
bool PostsetBody(qvr::Call& c) {
    ++g.calls;
    for (long long i = 0; i < c.InDim(0); ++i) c.SetIn(1, c.In(1, i) == 10 ? std::nan("") : c.In(1, i) + 1, i);
    c.SetIn(2, c.In(2) + 1);
    // The integer constant arrives in its own word and is read with InInteger: 7 gives the
    // residual 0 - 7.
    c.SetOut(0, static_cast<double>(c.InInteger(0)));
    return true;
}

// Kind 4: the sum of its inputs, every derivative 1.
void Kind4(long long* type, double* in, long long* inDims, double* out, long long*, long long* inOff, long long* outOff,
           long long*, double*, long long*, long long* nDeriv, long long* rows, long long* cols, long long*, double* deriv,
           long long* ifail) {
    // Offsets index one shared input buffer; subtracting the first input's offset makes them
    // relative to in. The output is the scalar plus each vector element: 1 + 2 + 3 + 4 = 10.
    ++g.calls;
    g.lastType = *type;
    const long long base = inOff[0];
    double sum = in[inOff[0] - base];
    for (long long i = 0; i < inDims[0]; ++i) sum += in[inOff[1] - base + i];
    out[outOff[0] - base] = sum;
    // Keeps the index arrays as passed so the test can compare them; derivatives are written only
    // for a derivatives call.
    g.rows.assign(rows, rows + *nDeriv);
    g.cols.assign(cols, cols + *nDeriv);
    if (*type == QV_CALL_DERIVATIVES)
        for (long long k = 0; k < *nDeriv; ++k) deriv[k] = 1.0;
    *ifail = 0;
}

// Converts an entry point to the void* that QV_RegisterRoutine takes.
template <class F>
void* Entry(F f) {
    return reinterpret_cast<void*>(f);
}

// Registers the in-process routines before each test and drops them after, so each test starts
// with calls at zero and the default behaviour of one and fails.
class Procedures : public ProcedureFixture {
public:
    void SetUp() override {
        ProcedureFixture::SetUp();
        g = Fake{};
        // The number given to qvr::Entry matches the first number of the routine's TEST_PROCEDURES
        // row.
        QV_RegisterRoutine("testlib", "one", Entry(&qvr::Entry<1, OneBody>));
        QV_RegisterRoutine("testlib", "multi", Entry(&qvr::Entry<1, MultiBody>));
        QV_RegisterRoutine("testlib", "noinput", Entry(&qvr::Entry<0, NoInputBody>));
        QV_RegisterRoutine("testlib", "strings", Entry(&qvr::Entry<3, StringsBody<true>>));
        QV_RegisterRoutine("testlib", "postset", Entry(&qvr::Entry<3, PostsetBody>));
        QV_RegisterRoutine("testlib", "kind4", Entry(&Kind4));
        // The same routine name under a second library, the only registration that passes false as
        // its last argument.
        QV_RegisterRoutine("testclib", "strings", Entry(&qvr::Entry<3, StringsBody<false>>), false);
    }
    void TearDown() override {
        // Both libraries are unregistered before the base fixture tears down.
        QV_UnregisterRoutines("testlib");
        QV_UnregisterRoutines("testclib");
        ProcedureFixture::TearDown();
    }
};

// ---------------------------------------------------------------------------
// The library's procedure classes against the stand-in routines. A row per
// class: its argument shapes (CheckClass, procedure_fixture.h) and whether
// the routine supplies the derivatives.

#define ROW(NAME, SHAPE, DERIVS) {"QVProc_" #NAME, SHAPE, DERIVS, &CheckClass<QVProc_##NAME>}
// Each row: class name, the argument shape CheckClass checks, whether the routine supplies
// derivatives, and the CheckClass instance for that class.
const ClassRow kClassRows[] = {
    ROW(PDENS_MOL_VAP, "TPy|o", true),        ROW(PDENS_MOL_VAPL, "TPD|o", true),
    ROW(PDENS_MOL_VAPP, "TPyzgz|o", false),   ROW(PENTH_MOL_VAP, "TPy|o", true),
    ROW(PENTH_MOL_VAPL, "TPyD|o", true),      ROW(PENTH_MOL_VAPP, "TPyzgz|o", false),
    ROW(PMOLWEIGHT, "y|o", false),            ROW(PVAPOR_PAR, "TPy|o", false),
    ROW(PDENS_MOL_SOL_PK, "TPy|o", false),    ROW(PENTH_MOL_SOL_PK, "TPy|o", false),
};
#undef ROW
// Adds these rows to ClassRows during static initialisation, before any test runs.
const RegisterRows kVapourSolidRows(kClassRows);

TEST_F(Procedures, EveryClassAgainstItsRoutine) {
    // An empty table would let the loops below pass with nothing checked.
    ASSERT_FALSE(ClassRows().empty());
    // Every class of the library's class tables has its row here.
#define KV_CLASS_NAME(NAME, ...) "QVProc_" #NAME,
    // The class names are generated from KV_PROCEDURES itself, so a class added there without a
    // row fails here.
    const char* const classes[] = {KV_PROCEDURES(KV_CLASS_NAME)};
#undef KV_CLASS_NAME
    for (const char* name : classes)
        EXPECT_TRUE(std::any_of(ClassRows().begin(), ClassRows().end(),
                                [&](const ClassRow* row) { return std::strcmp(row->name, name) == 0; }))
            << "the procedure class " << name
            << " has no row in the procedure tests' class table (ROW in the tests/test_procedures*.cpp of its group)";
    // Then every registered row runs its own check against this fixture.
    for (const ClassRow* row : ClassRows()) row->check(*this, *row);
}

// KV_PROCEDURES is how the tests reach every class (its routine above, its
// script entry in test_korvel.cpp): a group's table in src/procedures that
// it does not list would leave that group's classes untested.
TEST(ProcedureGroups, KvProceduresListsEveryGroupTable) {
    namespace fs = std::filesystem;
    // Reads a whole file into one string.
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string all = read(fs::path(KV_PROCEDURES_DIR) / "procedures.h");
    const size_t at = all.find("#define KV_PROCEDURES(P)");
    ASSERT_NE(at, std::string::npos) << "src/procedures/procedures.h defines no KV_PROCEDURES";
    // Only the define's own line is searched: a group table listed on a continuation line after it
    // counts as missing.
    const std::string listed = all.substr(at, all.find('\n', at) - at);
    // Matches group tables named KV_<word>_PROCEDURES(P); KV_PROCEDURES has nothing between KV_
    // and _PROCEDURES, so the define in procedures.h is not taken for a group.
    const std::regex table(R"(#define (KV_\w+_PROCEDURES)\(P\))");
    int groups = 0;
    for (const auto& file : fs::directory_iterator(KV_PROCEDURES_DIR)) {
        const std::string text = read(file.path());
        // Every match counts toward groups, listed or not.
        for (std::sregex_iterator m(text.begin(), text.end(), table), end; m != end; ++m, ++groups)
            EXPECT_NE(listed.find((*m)[1].str() + "(P)"), std::string::npos)
                << (*m)[1] << " of src/procedures/" << file.path().filename().string()
                << " is not listed in KV_PROCEDURES (src/procedures/procedures.h)";
    }
    // At least five group tables must be found, so a directory that yields no tables cannot pass.
    EXPECT_GE(groups, 5);
}

// ---------------------------------------------------------------------------
TEST_F(Procedures, EquationsAreNamedByOutputArgumentAndElement) {
    // Outputs: a scalar, a vector over {A, B}, a vector over nothing, a
    // scalar; one of the three inputs is fixed.
    QV_REALVARIABLE &x1 = Var(1), &x2 = Var(2), &x3 = Var(3);
    // Fixing x2 leaves x1 and x3 as the solver inputs each equation names.
    Fix(x2);
    QV_REALVARIABLE &o1 = Var(0), &a = Var(0), &b = Var(0), &o4 = Var(0);
    const QV_StrSetValue ab(std::vector<std::string>{"A", "B"}), none;
    const QV_StrSetValue three(std::vector<std::string>{"1", "2", "3"});
    QV_REALVARIABLE* xs[] = {&x1, &x2, &x3};
    auto args = [&](kv::ProcArgs& p) {
        // Keys "1" to "3" pick x1 to x3 by their first character.
        p.vector(three, [&](const char* k) { return xs[k[0] - '1']; });
        p.var(o1);
        p.vector(ab, [&](const char* k) { return k[0] == 'A' ? &a : &b; });
        p.vector(none, [&](const char*) { return &a; });
        p.var(o4);
    };
    // Equations are numbered from owner.n, which Emit advances: 10 to 13 for four equations,
    // leaving 14.
    owner.n = 10;
    auto* p = owner.Emit<QVProc_TEST_MULTI>("Flash", args);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FirstOutputDim(), 1);
    EXPECT_EQ(p->InputWords(), 3);
    // Words: 3 inputs, 1 scalar output, 2 for {A, B}, none for the empty set, 1 scalar.
    EXPECT_EQ(p->TotalWords(), 3 + 1 + 2 + 0 + 1);
    const auto& eqs = owner.model.Record().equations;
    ASSERT_EQ(eqs.size(), 4u);
    // An equation is named after the call label and the output's number, with the element number
    // after an underscore for a vector output; the third output has no elements, so no name
    // carries 3.
    const char* names[] = {"Flash[1]", "Flash[2_1]", "Flash[2_2]", "Flash[4]"};
    QV_REALVARIABLE* outs[] = {&o1, &a, &b, &o4};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(eqs[i].name, names[i]);
        // Indexes follow registration order from 10, and all four equations share one group and
        // one statement.
        EXPECT_EQ(eqs[i].index, 10 + static_cast<int>(i));
        EXPECT_EQ(eqs[i].group, 7);
        const QV_ProcedureEquationType* e = owner.model.ProcRecord().EquationAt(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ElementNumber(), static_cast<int>(i) + 1);
        EXPECT_EQ(e->Index(), 10 + static_cast<int>(i));
        EXPECT_EQ(e->Statement(), 99);
        // The output, then the inputs that are solver variables.
        ASSERT_EQ(eqs[i].tokens.size(), 3u);
        // Token order: the output first, then x1 and x3; fixed x2 is no token.
        EXPECT_EQ(eqs[i].tokens[0].var, outs[i]);
        EXPECT_EQ(eqs[i].tokens[1].var, &x1);
        EXPECT_EQ(eqs[i].tokens[2].var, &x3);
    }
    EXPECT_EQ(owner.n, 14);
    EXPECT_TRUE(owner.model.Record().faults.empty());
    // Count gives 12 nonzeros and 4 equations: 4 equations with 3 tokens each.
    EXPECT_EQ(owner.Count<QVProc_TEST_MULTI>(args), std::make_pair(12, 4)) << "4 equations x (2 solver inputs + 1)";
    ASSERT_EQ(owner.model.ProcRecord().Calls().size(), 1u);
    EXPECT_EQ(owner.model.ProcRecord().Calls()[0].equations.size(), 4u);

    // Every output element's residual; the routine writes sum + k.
    std::vector<double> res(8, kSentinel);
    int count = 0;
    EXPECT_EQ(p->EvaluateResiduals(res.data(), &count), QV_PROC_CALLED);
    EXPECT_EQ(count, 4);
    // Each residual is the output's value minus the computed one: 0 - 6, 0 - 7, 0 - 7, 0 - 9 for
    // x1, x2, x3 = 1, 2, 3.
    EXPECT_EQ(res, (std::vector<double>{-6, -7, -7, -9, kSentinel, kSentinel, kSentinel, kSentinel}));
}

TEST_F(Procedures, ACallWithoutOutputElementsRegistersNoEquationAndIsReleased) {
    QV_REALVARIABLE& x = Var(1);
    const QV_StrSetValue one(std::vector<std::string>{"A"}), none;
    // Live allocations before the call, to show the procedure leaves none behind.
    const auto live = QV_GetAllocStats().live;
    // The input vector has one element and the output vector none, so no output element can form
    // an equation.
    auto* p = owner.Emit<QVProc_TEST_EMPTY>("Empty", [&](kv::ProcArgs& a) {
        a.vector(one, [&](const char*) { return &x; });
        a.vector(none, [&](const char*) { return &x; });
    });
    EXPECT_EQ(p, nullptr) << "the call is registered without a procedure";
    ASSERT_EQ(owner.model.ProcRecord().Calls().size(), 1u);
    EXPECT_TRUE(owner.model.Record().equations.empty());
    EXPECT_EQ(QV_GetAllocStats().live, live) << "the model's Release was the last reference";
}

TEST_F(Procedures, StringsAndConstantsInTheArgumentBuffer) {
    QV_STRINGPARAMETER s1(true), s2(true);
    s1.AssignFrom(QV_Value("X1", 0u, 0u, 0), QV_Origin::User);
    // s2's text is longer than one field, to show where each layout cuts it.
    s2.AssignFrom(QV_Value("A-NAME-LONGER-THAN-ONE-FIELD-OF-FORTY-CHARACTERS", 0u, 0u, 0), QV_Origin::User);
    QV_REALVARIABLE &r = Var(3.5), &out = Var(0);
    const QV_StrSetValue two(std::vector<std::string>{"1", "2"});
    // A constant given again in the binding pass replaces the first one;
    // there it comes from the current element of a set.
    const QV_StrSetValue names(std::vector<std::string>{"NEW"});
    // Next positions the iterator on NEW, the element stringOf binds.
    QV_SetIter it(names);
    it.Next();
    // The sizing pass gives OLD and the binding pass NEW from the set; NEW is what must reach the
    // buffer.
    auto args = [&](kv::ProcArgs& a, bool binding) {
        if (binding) a.stringOf(it);
        else a.string("OLD");
        a.vector(two, [&](const char* k) { return k[0] == '1' ? &s1 : &s2; });
        a.var(r);
        a.var(out);
    };
    struct Case {
        bool fortran;
        int inputWords;  // 5 for the scalar, 10 for the two fields (+2 pointer words in C), 1 real
        std::string field0, field1;
    } cases[] = {
        {true, 16, "NEW" + std::string(37, ' '), "X1" + std::string(38, ' ') + "A-NAME-LONGER-THAN-ONE-FIELD-OF-FORTY-CH"},
        {false, 18, "NEW" + std::string(37, '\0'), "X1" + std::string(38, '\0') + "A-NAME-LONGER-THAN-ONE-FIELD-OF-FORTY-C" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fortran ? "Fortran" : "C");
        g = Fake{};
        QV_ProcedureType* p;
        if (c.fortran) p = kv::allocate<QVProc_TEST_STRINGS>(false, 0);
        else p = kv::allocate<QVProc_TEST_CSTRINGS>(false, 0);
        auto* ext = dynamic_cast<QV_DynamicProcExtensions*>(p);
        ASSERT_NE(ext, nullptr);
        // Two argument passes on one object, each closed by EndArguments: the first sizes, the
        // second binds.
        kv::ProcArgs sizing(ext, kv::Read::ReadOnly()), binding(ext, kv::Read::ReadOnly());
        args(sizing, false);
        ext->EndArguments();
        args(binding, true);
        ext->EndArguments();
        EXPECT_EQ(p->InputWords(), c.inputWords);
        EXPECT_EQ(p->TotalWords(), c.inputWords + 1);
        EXPECT_EQ(Residual(*p), -3.5);
        EXPECT_EQ(g.text0, c.field0);
        EXPECT_EQ(g.text1, c.field1);
        EXPECT_TRUE(c.fortran || g.pointersOk);
        // Allocated directly rather than through the owner, so the test releases it itself.
        p->Release();
    }
}

TEST_F(Procedures, TheRoutineRunsOnlyWhenSomethingChanged) {
    QV_REALVARIABLE& x = Var(1.5);
    QV_REALVARIABLE& y = Var(0);
    // TEST_ONE takes x in and writes y; TEST_NOINPUT takes no input and writes y.
    auto* one = owner.Emit<QVProc_TEST_ONE>("One", [&](kv::ProcArgs& a) {
        a.var(x);
        a.var(y);
    });
    auto* none = owner.Emit<QVProc_TEST_NOINPUT>("None", [&](kv::ProcArgs& a) { a.var(y); });
    ASSERT_TRUE(one && none);
    auto values = [&](QV_ProcedureType* p, int times) {
        for (int i = 0; i < times; ++i) Residual(*p);
    };
    // Expected calls: repeated inputs call once, a changed input calls again, and an input that is
    // not a number or a routine without inputs calls every time. Two precalls then a value call
    // give 2, a value call then two postcalls give 2, a postcall after a failed call returns 0
    // with no further call, and type 7 is refused with no call.
    struct Case {
        const char* what;
        std::function<void()> run;
        int calls;
    } cases[] = {
        {"same inputs twice", [&] { values(one, 2); }, 1},
        {"a changed input", [&] { values(one, 1); x.SetCurrentValue(2.5); values(one, 1); }, 2},
        {"an input that is not a number", [&] { x.SetCurrentValue(std::nan("")); values(one, 3); }, 3},
        {"no inputs", [&] { values(none, 3); }, 3},
        {"always call", [&] { QV_ProcedureType::SetAlwaysCall(true); values(one, 3); QV_ProcedureType::SetAlwaysCall(false); }, 3},
        {"precall twice, then values", [&] { one->CallRoutine(QV_CALL_PRECALL, true); one->CallRoutine(QV_CALL_PRECALL, true); values(one, 1); }, 2},
        {"postcall twice", [&] { values(one, 1); one->CallRoutine(QV_CALL_POSTCALL, true); one->CallRoutine(QV_CALL_POSTCALL, true); }, 2},
        {"postcall after a failure", [&] { g.fails = [](double) { return true; }; values(one, 1); EXPECT_EQ(one->CallRoutine(QV_CALL_POSTCALL, true), 0); }, 1},
        {"an unknown call type", [&] { EXPECT_EQ(one->CallRoutine(7, true), QV_PROC_CALL_TYPE); }, 0},
    };
    // Each case first moves x to a value no earlier call has seen, so its first evaluation calls
    // the routine.
    double fresh = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.SetCurrentValue(++fresh);  // a point no call has seen
        g = Fake{};
        c.run();
        EXPECT_EQ(g.calls, c.calls);
    }
}

// A member declared with a platform class is bound through its operator*,
// as the object it stands for. Bound as itself (an input or an output) it
// is a use past operator*, recorded by name when the call is handed over,
// whether or not the call is ever evaluated.
TEST_F(Procedures, AMemberBoundAsItselfIsRecordedByName) {
    QV_Container holder;
    QV_REALPARAMETER floor(true);
    QV_REALVARIABLE out(true);
    // Both members are added to holder by name, which is how the uses below are recorded as
    // FRAC_MIN and OUT_AV.
    floor.AddProperty(&holder, "FRAC_MIN", nullptr, static_cast<QV_Direction>(0), false);
    out.AddProperty(&holder, "OUT_AV", nullptr, static_cast<QV_Direction>(0), false);
    // Bound through operator*: nothing is recorded.
    ASSERT_TRUE(owner.Emit<QVProc_TEST_ONE>("Through", [&](kv::ProcArgs& a) {
        a.var(*floor);
        a.var(*out);
    }));
    EXPECT_TRUE(QV_Flowsheet::Get().DirectUses().empty());
    // Bound as themselves: each is recorded, after the entry for OUT_AV made a term.
    ASSERT_TRUE(owner.Emit<QVProc_TEST_ONE>("Past", [&](kv::ProcArgs& a) {
        a.var(floor);
        a.var(out);
    }));
    const std::vector<std::string> want = {"OUT_AV made a term", "FRAC_MIN bound as a procedure argument",
                                           "OUT_AV bound as a procedure argument"};
    std::vector<std::string> uses;
    for (const QV_DirectUse& u : QV_Flowsheet::Get().DirectUses()) uses.push_back(u.Text());
    EXPECT_EQ(uses, want);
}

// A procedure keeps a component list member of the model that made the
// call. One that keeps the list a member stands for (what its operator*
// gives), another object's member or a list no object declared fails the
// streams check, which names what it keeps.
TEST_F(Procedures, AProcedureKeepsAComponentListMemberOfItsOwnModel) {
    QV_Container holder;
    // A model added to holder as HOTSIDE, whose component list stands for another object's member
    // in the cases below.
    QV_GENERICMODEL side(true, nullptr);
    side.AddProperty(&holder, "HOTSIDE", nullptr, static_cast<QV_Direction>(0), false);
    QV_REALVARIABLE& x = Var(1);
    std::vector<QV_REALVARIABLE*> v = {&Var(2), &Var(3), &Var(4)};
    QV_REALVARIABLE& out = Var(0);
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    auto args = [&](kv::ProcArgs& a) {
        a.var(x);
        // Maps a key to a vector element by its position in comps: the first key to v[0], the
        // second to v[1], any other to v[2].
        a.vector(comps, [&](const char* k) { return v[static_cast<size_t>(comps.KeyAt(0) == k ? 0 : comps.KeyAt(1) == k ? 1 : 2)]; });
        a.var(out);
    };
    struct Case {
        const char* what;
        std::function<QV_COMPONENTLISTNAME*(QV_ModelType&)> kept;
        std::vector<std::string> problems;
    };
    // Only the model's own member gives no problem; each other choice gives one problem that names
    // what is kept.
    const Case cases[] = {
        {"the member", [](QV_ModelType& m) { return &m.ComponentList(); }, {}},
        {"the list it stands for", [](QV_ModelType& m) { return &*m.ComponentList(); },
         {"2 procedure call(s) keep the list that ComponentList stands for, not ComponentList itself (the first: "
          "routine kind4)"}},
        {"the list another model's member stands for", [&](QV_ModelType&) { return &*side.ComponentList(); },
         {"2 procedure call(s) keep the list that HOTSIDE.ComponentList stands for, not HOTSIDE.ComponentList itself "
          "(the first: routine kind4)"}},
        {"another model's member", [&](QV_ModelType&) { return &side.ComponentList(); },
         {"2 procedure call(s) keep HOTSIDE.ComponentList, a component list of another object, not one of this "
          "model's (the first: routine kind4)"}},
        {"a list no object declared", [&](QV_ModelType&) { return &list; },
         {"2 procedure call(s) keep a list no object declared, not a component list of this model (the first: "
          "routine kind4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Owner per case, so the calls of one case do not count in the next.
        Owner o;
        // Two calls per model, which the problem texts count as "2 procedure call(s)", naming the
        // first by its routine.
        for (const char* label : {"K1", "K2"}) ASSERT_NE(o.Emit<QVProc_TEST_KIND4>(label, args, c.kept(o.model)), nullptr);
        EXPECT_EQ(kvhost::CheckStreams(o.model).problems, c.problems);
    }
}

// A fault of the library's is told from a failure at the values: a routine
// that computes over the components of a call that keeps no component list
// fails whatever the values; one that fails at the values given (a
// pressure below zero) is no fault of the library's.
TEST_F(Procedures, ALibrarysFaultIsToldFromAFailureAtTheValues) {
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    const std::string noList =
        "its routine ZU55ZI_gpidvmx computes over the components of its call, but the call keeps no component list";
    // Only the case with no list at a valid pressure must report ev.fault; with no list and a
    // pressure below zero the fault text is empty.
    const struct {
        const char* what;
        bool keepsList;
        double pressure;
        bool ok;
        std::string fault;
    } cases[] = {
        {"its model's list, a state it computes", true, 1.0, true, ""},
        {"its model's list, a pressure below zero", true, -1.0, false, ""},
        {"no list", false, 1.0, false, noList},
        {"no list, a pressure below zero", false, -1.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Owner o;
        QV_REALVARIABLE &t = Var(100), &p = Var(c.pressure), &rho = Var(0);
        // Mole fractions summing to 1 over the three components of list.
        std::map<std::string, QV_REALVARIABLE*> y = {{"WATER", &Var(0.2)}, {"ETHANOL", &Var(0.3)}, {"METHANE", &Var(0.5)}};
        auto args = [&](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            a.vector(comps, [&](const char* k) { return y.at(k); });
            a.var(rho);
        };
        ASSERT_NE(o.Emit<QVProc_PDENS_MOL_VAP>("L", args, c.keepsList ? &o.model.ComponentList() : nullptr), nullptr);
        // Evaluates call 0 of the model.
        const kvhost::ProcedureEvaluation ev = kvhost::EvaluateProcedureCall({&o.model, "", 0}, 0);
        EXPECT_EQ(ev.ok(), c.ok) << ev.problem;
        EXPECT_EQ(ev.fault, c.fault);
    }
}

TEST_F(Procedures, FailuresAreReturnedAndLeaveTheSlotsAlone) {
    QV_REALVARIABLE &x = Var(2), &y = Var(0);
    auto args = [&](kv::ProcArgs& a) {
        a.var(x);
        a.var(y);
    };
    auto* one = owner.Emit<QVProc_TEST_ONE>("One", args);
    auto* nolib = owner.Emit<QVProc_TEST_NOLIB>("NoLib", args);
    // vrel is a library that is found, as RoutineLibrariesAreFoundByNameIgnoringCase checks, so
    // this call fails at the routine name.
    auto* noroutine = owner.Emit<QVProc_TEST_NOROUTINE>("NoRoutine", args);
    ASSERT_TRUE(one && nolib && noroutine);
    struct Case {
        const char* what;
        QV_ProcedureType* p;
        std::function<void()> arrange;
        int status;
    } cases[] = {
        {"the routine sets its failure flag", one, [] { g.fails = [](double) { return true; }; }, QV_PROC_ROUTINE_FAILED},
        {"the routine returns no number", one, [] { g.one = [](double) { return std::nan(""); }; }, QV_PROC_BAD_OUTPUTS},
        {"no such library", nolib, [] {}, QV_PROC_NO_LIBRARY},
        {"no such routine", noroutine, [] {}, QV_PROC_NO_ROUTINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from Fake{} and then sets the failure it needs.
        g = Fake{};
        c.arrange();
        // The failed output's slot keeps its sentinel while count still moves past it.
        double v[2] = {kSentinel, kSentinel};
        int count = 0;
        EXPECT_EQ(c.p->EvaluateResiduals(v, &count), c.status);
        EXPECT_EQ(count, 1) << "the slot is skipped";
        EXPECT_EQ(v[0], kSentinel);
        EXPECT_FALSE(c.p->LastError().empty());
        // A failed call still yields a Jacobian row of the registered length, 2 entries.
        std::vector<double> rows = Jacobian(*c.p);
        EXPECT_EQ(rows.size(), 2u);
    }
}

TEST_F(Procedures, RegistrationBeyondTheClassIsRefusedNotWritten) {
    QV_REALVARIABLE &x = Var(2), &y = Var(0), &z = Var(0);
    struct Case {
        const char* what;
        std::function<void(QV_DynamicProcExtensions&)> args;
    } cases[] = {
        {"one argument too many", [&](QV_DynamicProcExtensions& p) { p.AddVariableArgument(&x); p.AddVariableArgument(&y); p.AddVariableArgument(&z); }},
        {"a size for a scalar", [&](QV_DynamicProcExtensions& p) { p.BeginArrayArgument(); p.AddDimension(5); p.AddElement(&x); p.AddVariableArgument(&y); }},
        {"a constant as the output", [&](QV_DynamicProcExtensions& p) { p.AddVariableArgument(&x); p.AddRealConstant(1.0); }},
        {"the output missing", [&](QV_DynamicProcExtensions& p) { p.AddVariableArgument(&x); }},
        {"a null element", [&](QV_DynamicProcExtensions& p) { p.AddVariableArgument(&x); p.AddVariableArgument(nullptr); }},
    };
    // Each argument list breaks TEST_ONE's shape of one scalar input and one scalar output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* p = kv::allocate<QVProc_TEST_ONE>(false, 0);
        // Both passes get the same argument list, as a registration runs it twice.
        for (int pass = 0; pass < 2; ++pass) {
            c.args(*p);
            p->EndArguments();
        }
        // A refused registration leaves the object not ready: evaluation returns a negative status
        // and writes nothing.
        EXPECT_LT(p->Ready(), 0);
        double v[2] = {kSentinel, kSentinel};
        int count = 0;
        EXPECT_LT(p->EvaluateResiduals(v, &count), 0);
        EXPECT_EQ(v[0], kSentinel);
        p->Release();
    }
    // A set-up object never gets buffers: it can be counted, not evaluated.
    QVProc_TEST_ONE setup(true, 0);
    setup.AddVariableArgument(&x);
    setup.AddVariableArgument(&y);
    EXPECT_EQ(setup.Ready(), QV_PROC_NOT_READY);
    EXPECT_EQ(setup.CallRoutine(QV_CALL_VALUES, true), QV_PROC_NOT_READY);
}

// ---------------------------------------------------------------------------
TEST_F(Procedures, ForwardDifferencesStepInsideTheBounds) {
    // The cases expect a step of 1e-6 times the larger of |x| and 1, toward the side with room:
    // 300 gives 3e-4, 0.5 gives 1e-6, -4 gives 4e-6; at the upper bound 2 it goes down; with 5e-7
    // room up and less below it takes 5e-7, with more room below -5e-7; with lo equal to hi there
    // is no step.
    struct Case {
        double x, lo, hi;
        double h;  // the step taken; 0 when there is no room
    } cases[] = {
        {300, -1e35, 1e35, 3e-4}, {0.5, -1e35, 1e35, 1e-6}, {1, -1e35, 1e35, 1e-6}, {-4, -1e35, 1e35, 4e-6},
        {2, -1e35, 2, -2e-6},     {0, -1e-7, 5e-7, 5e-7},   {0, -5e-7, 1e-7, -5e-7}, {3, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " in [" << c.lo << ", " << c.hi << "]");
        Owner o;
        QV_REALVARIABLE &x = Var(c.x, c.lo, c.hi), &y = Var(0);
        auto* p = o.Emit<QVProc_TEST_ONE>("One", [&](kv::ProcArgs& a) {
            a.var(x);
            a.var(y);
        });
        g = Fake{};
        const std::vector<double> rows = Jacobian(*p);
        ASSERT_EQ(rows.size(), 2u);
        // No room: only the base call is made and the entry for x is 0.
        if (c.h == 0) {
            EXPECT_EQ(g.seen.size(), 1u);
            EXPECT_EQ(rows[1], 0.0);
        } else {
            ASSERT_EQ(g.seen.size(), 2u);
            // The second call saw x + h; f(x) = 2x gives -2 as the derivative of the residual y -
            // 2x.
            EXPECT_NEAR(g.seen[1] - c.x, c.h, 1e-9 * std::fabs(c.h));
            EXPECT_NEAR(rows[1], -2.0, 1e-6);
        }
        // The variable is back at its value; it took the perturbed value as an
        // assignment over its default, and keeps the assignment.
        EXPECT_EQ(x.v(), c.x);
        EXPECT_FALSE(x.IsDefaultAssignment());
    }
}

TEST_F(Procedures, ForwardDifferencesClampAnOverflowingQuotient) {
    // Just below the largest double; an entry beyond it is clamped to this value with its sign.
    const double kClamp = 1.79769313486231e308;
    struct Case {
        double jump;  // f jumps by this away from the base point
        bool atUpper; // the step goes down
        double entry;
    } cases[] = {{1e303, false, -kClamp}, {-1e303, false, kClamp}, {1e303, true, kClamp}, {1e-3, false, -1e3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jump);
        Owner o;
        QV_REALVARIABLE &x = Var(1, -10, c.atUpper ? 1 : 10), &y = Var(0);
        auto* p = o.Emit<QVProc_TEST_ONE>("One", [&](kv::ProcArgs& a) {
            a.var(x);
            a.var(y);
        });
        g = Fake{};
        // f is 0 at the base point x = 1 and jumps everywhere else.
        g.one = [&](double v) { return v == 1 ? 0.0 : c.jump; };
        const std::vector<double> rows = Jacobian(*p);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(rows[1], c.entry, std::fabs(c.entry) * 1e-9);
        EXPECT_TRUE(std::isfinite(rows[1]));
    }
}

TEST_F(Procedures, JacobianRowsAreKeptPerPointAndFailedColumnsAreNot) {
    QV_REALVARIABLE &x = Var(4), &y = Var(0);
    auto* p = owner.Emit<QVProc_TEST_ONE>("One", [&](kv::ProcArgs& a) {
        a.var(x);
        a.var(y);
    });
    // Two requests at one point: one pass of differences.
    const std::vector<double> first = Jacobian(*p);
    const int calls = g.calls;
    EXPECT_EQ(Jacobian(*p), first);
    // No routine call: the rows for this point are served again.
    EXPECT_EQ(g.calls, calls);
    // After the pass the buffer holds f(x) at the unperturbed inputs.
    EXPECT_EQ(Residual(*p), 0 - 8.0);
    EXPECT_EQ(g.calls, calls);

    // A failed perturbation: the column is 0, the result says so, and the
    // next request takes the differences again instead of serving them.
    x.SetCurrentValue(5);
    // Only x = 5, the base point, succeeds, so every perturbed call fails.
    g.fails = [](double v) { return v != 5; };
    int status = 0;
    std::vector<double> rows = Jacobian(*p, &status);
    EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
    // The output entry stays 1, the failed column is 0, and x is back at 5.
    EXPECT_EQ(rows, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(x.v(), 5.0);
    g.fails = [](double) { return false; };
    // The failure was not kept, so this request takes the differences again.
    rows = Jacobian(*p, &status);
    EXPECT_GE(status, 0);
    EXPECT_NEAR(rows[1], -2.0, 1e-6);

    // An input the update controller leaves out: a zero column, no call.
    struct Exclude : QV_IncrementalUpdate {
        // Leaves every variable out of the updates.
        bool IncludesVariable(QV_VarParam*) override { return false; }
    } exclude;
    p->SetUpdateController(&exclude);
    x.SetCurrentValue(6);
    g = Fake{};
    rows = Jacobian(*p);
    EXPECT_EQ(rows, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(g.calls, 1) << "only the call at the point itself";
    p->SetUpdateController(nullptr);

    // A variable fixed since registration: the row keeps its registered
    // shape, and the request fails.
    Fix(x);
    std::vector<double> buf(4, kSentinel);
    int count = 0;
    // Fixing x after registration changes the pattern: the call returns QV_PROC_PATTERN, fills the
    // two registered entries and leaves buf[2] untouched.
    EXPECT_EQ(p->EvaluateJacobian(buf.data(), &count), QV_PROC_PATTERN);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buf[2], kSentinel);
}

TEST_F(Procedures, PostsetWritesFlaggedSolverInputsBack) {
    QV_REALVARIABLE &free = Var(1), &fixed = Var(2), &scalar = Var(3), &out = Var(0);
    Fix(fixed);
    const QV_StrSetValue two(std::vector<std::string>{"A", "B"});
    // Arguments: the integer 7, the vector {free, fixed}, the scalar, then out.
    auto* p = owner.Emit<QVProc_TEST_POSTSET>("Post", [&](kv::ProcArgs& a) {
        a.integer(7);
        a.vector(two, [&](const char* k) { return k[0] == 'A' ? &free : &fixed; });
        a.var(scalar);
        a.var(out);
    });
    ASSERT_NE(p, nullptr);
    // Records which variables the write-back reports as changed.
    WatchUpdates watch;
    p->SetUpdateController(&watch);
    EXPECT_EQ(Residual(*p), -7.0) << "the constant is packed in its own word";
    // free goes from 1 to 2 through the routine's +1.
    EXPECT_EQ(free.v(), 2.0);
    EXPECT_FALSE(free.IsDefaultAssignment()) << "a default is replaced by an assignment";
    EXPECT_EQ(fixed.v(), 2.0) << "not a solver variable";
    EXPECT_EQ(scalar.v(), 3.0) << "its post-set flag is 0";
    EXPECT_EQ(watch.changed, std::vector<QV_VarParam*>{&free});
    // A value that is not a number is not written back.
    free.SetCurrentValue(10);
    watch.changed.clear();
    Residual(*p);
    EXPECT_EQ(free.v(), 10.0);
    EXPECT_TRUE(watch.changed.empty());
}

TEST_F(Procedures, KindFourCallsWithTheDenseIndexArrays) {
    QV_REALVARIABLE& x = Var(1);
    std::vector<QV_REALVARIABLE*> v = {&Var(2), &Var(3), &Var(4)};
    QV_REALVARIABLE& out = Var(0);
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    auto* p = owner.Emit<QVProc_TEST_KIND4>("K4", [&](kv::ProcArgs& a) {
        a.var(x);
        a.vector(comps, [&](const char* k) { return v[static_cast<size_t>(comps.KeyAt(0) == k ? 0 : comps.KeyAt(1) == k ? 1 : 2)]; });
        a.var(out);
    }, &list);
    ASSERT_NE(p, nullptr);
    // Snapshot of the properties-call counters, so the change made by one evaluation can be read
    // off.
    const auto bracket = QV_GetPropertiesCallStats();
    // 0 - (1 + 2 + 3 + 4).
    EXPECT_EQ(Residual(*p), -10.0);
    EXPECT_EQ(g.lastType, QV_CALL_DERIVATIVES);
    // Dense one-based arrays for one output row and four input columns.
    EXPECT_EQ(g.rows, (std::vector<long long>{1, 1, 1, 1}));
    EXPECT_EQ(g.cols, (std::vector<long long>{1, 2, 3, 4}));
    EXPECT_EQ(QV_GetPropertiesCallStats().begins - bracket.begins, 1);
    // Output entry 1, then -1 for each input from the routine's derivatives of 1; the same call
    // supplied them, so calls stays 1.
    EXPECT_EQ(Jacobian(*p), (std::vector<double>{1, -1, -1, -1, -1}));
    EXPECT_EQ(g.calls, 1);
}

TEST_F(Procedures, ObjectsLiveAsLongAsTheirOwnerHoldsThem) {
    const auto live = QV_GetAllocStats().live;
    {
        Owner o;
        QV_REALVARIABLE &x = Var(1), &y = Var(0);
        auto* p = o.Emit<QVProc_TEST_ONE>("One", [&](kv::ProcArgs& a) {
            a.var(x);
            a.var(y);
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->RefCount(), 2u) << "the equation's and the call's";
        Jacobian(*p);  // allocates the store and the saved outputs
        EXPECT_GT(QV_GetAllocStats().live, live);
    }
    // Leaving the scope drops the owner, which releases both references and everything the
    // procedure allocated.
    EXPECT_EQ(QV_GetAllocStats().live, live);

    // DestroyAndFree frees the storage only with bit 0.
    void* mem = MyAllocate(sizeof(QVProc_TEST_ONE));
    auto* p = ::new (mem) QVProc_TEST_ONE(false, 0);
    const auto frees = QV_GetAllocStats().frees;
    p->DestroyAndFree(0);
    EXPECT_EQ(QV_GetAllocStats().frees, frees);
    MyFree(mem);
    p = kv::allocate<QVProc_TEST_ONE>(false, 0);
    // Bit 0 set: the object's storage is freed too, returning live to where it started.
    p->DestroyAndFree(1);
    EXPECT_EQ(QV_GetAllocStats().live, live);
}

// A local model fitted by a call belongs to the model that holds the call:
// its number names it to that model's calls alone, and it goes with the
// model, with the model's calls registered anew, with a flowsheet reset and
// when the same call's refit fails.
TEST_F(Procedures, AFitBelongsToTheModelThatMadeIt) {
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    std::map<std::string, QV_REALVARIABLE*> y;
    const double fractions[] = {0.5, 0.3, 0.2};
    // Each component of list gets its fraction, 0.5, 0.3 and 0.2 in key order.
    for (int i = 0; i < comps.SetSize(); ++i) y[comps.KeyAt(i)] = &Var(fractions[i]);
    QV_REALVARIABLE& p = Var(2.0, 1e-5, 500);
    // A model with a vapour fit at T (a T below absolute zero fails it).
    struct Model {
        Owner o;
        QV_REALVARIABLE *t, *dsid;
        QVProc_PVAPOR_PAR* fit;
    };
    auto make = [&](double t) {
        auto m = std::make_unique<Model>();
        m->t = &Var(t, -1e35, 1e35);
        m->dsid = &Var(1.0);
        // The fit's output is DSID, so its residual is DSID minus the fitted number.
        m->fit = m->o.Emit<QVProc_PVAPOR_PAR>("Fit", [&](kv::ProcArgs& a) {
            a.var(m->t);
            a.var(p);
            a.vector(comps, [&](const char* k) { return y[k]; });
            a.var(m->dsid);
        }, &list);
        return m;
    };
    // Runs the model's fit; its number lands in DSID when it succeeds.
    auto fit = [&](Model& m) {
        int status = 0;
        const double r = Residual(*m.fit, &status);
        // DSID - r sets DSID to the number the routine computed; on failure DSID keeps its value.
        if (status == QV_PROC_CALLED) m.dsid->SetCurrentValue(m.dsid->v() - r);
        return status;
    };
    // A vapour density of the model's calls from the fit a number names.
    auto read = [&](Model& m, double number) {
        // A separate density call made by m's owner, which passes the number as its DSID input.
        QV_REALVARIABLE &t = Var(120.0), &dsid = Var(number), &rho = Var(0.0);
        auto* c = m.o.Emit<QVProc_PDENS_MOL_VAPL>("Rho", [&](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            a.var(dsid);
            a.var(rho);
        });
        int status = 0;
        // A null c leaves status 0.
        if (c) Residual(*c, &status);
        return status;
    };
    struct Case {
        const char* what;
        // What happens after model A's fit; the model whose call then reads
        // A's number (A, or B: a model whose own fit failed).
        std::function<Model&(Model& a, Model& b, std::unique_ptr<Model>& owned)> then;
        int want;
    } cases[] = {
        {"its own call", [](Model& a, Model&, auto&) -> Model& { return a; }, QV_PROC_CALLED},
        {"its own call after a refit elsewhere",
         [&](Model& a, Model&, auto&) -> Model& {
             const double number = a.dsid->v();
             a.t->SetCurrentValue(150.0);
             EXPECT_EQ(fit(a), QV_PROC_CALLED);
             EXPECT_EQ(a.dsid->v(), number) << "a refit keeps the caller's number";
             return a;
         },
         QV_PROC_CALLED},
        {"another model's call", [](Model&, Model& b, auto&) -> Model& { return b; }, QV_PROC_ROUTINE_FAILED},
        {"its own call after a failed refit",
         [&](Model& a, Model&, auto&) -> Model& {
             a.t->SetCurrentValue(-300.0);
             EXPECT_EQ(fit(a), QV_PROC_ROUTINE_FAILED);
             return a;
         },
         QV_PROC_ROUTINE_FAILED},
        {"its own call after its calls are registered anew",
         [](Model& a, Model&, auto&) -> Model& {
             // Registering A's calls anew drops the fit its number named.
             a.o.model.ResetExpressions();
             return a;
         },
         QV_PROC_ROUTINE_FAILED},
        {"its own call after a flowsheet reset",
         [](Model& a, Model&, auto&) -> Model& {
             // A reset clears the components too, so they are set again before the read.
             QV_Flowsheet::Get().Reset();
             QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
             return a;
         },
         QV_PROC_ROUTINE_FAILED},
        {"another model's call after the model is released",
         [](Model& a, Model& b, auto& owned) -> Model& {
             // The serial names the call whose state QV_CallerState keeps.
             const long long caller = a.fit->Serial();
             EXPECT_NE(QV_CallerState::Of(caller), nullptr);
             // Releasing A, held by owned, removes the state kept for its fit.
             owned.reset();
             EXPECT_EQ(QV_CallerState::Of(caller), nullptr) << "nothing is kept for a call no model holds";
             return b;
         },
         QV_PROC_ROUTINE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fits at 120; B fails at -300, so B's DSID keeps its initial 1.0, the same number A's
        // fit took.
        std::unique_ptr<Model> a = make(120.0), b = make(-300.0);
        Model& first = *a;
        ASSERT_EQ(fit(first), QV_PROC_CALLED);
        EXPECT_EQ(fit(*b), QV_PROC_ROUTINE_FAILED);
        EXPECT_EQ(b->dsid->v(), 1.0) << "B's DSID keeps the number A's fit took";
        ASSERT_EQ(first.dsid->v(), 1.0) << "each model numbers its fits from the first";
        const double number = first.dsid->v();
        // then may change A, release it through owned (which is a), and chooses the model that
        // reads.
        Model& reader = c.then(first, *b, a);
        EXPECT_EQ(read(reader, number), c.want);
    }
}

TEST_F(Procedures, RoutineLibrariesAreFoundByNameIgnoringCase) {
    // vrel must be found in the routine directory; lookups ignore letter case, and an unknown name
    // gives an empty path.
    const std::string vrel = QV_RoutineLibraryPath("vrel");
    ASSERT_FALSE(vrel.empty()) << "in " << QV_RoutineDirectory();
    EXPECT_EQ(QV_RoutineLibraryPath("VREL"), vrel);
    EXPECT_FALSE(QV_RoutineLibraryPath("ruroveruv").empty());
    EXPECT_EQ(QV_RoutineLibraryPath("pelmar"), QV_RoutineLibraryPath("Pelmar"));
    EXPECT_FALSE(QV_RoutineLibraryPath("Pelmar").empty());
    EXPECT_TRUE(QV_RoutineLibraryPath("nosuchlib").empty());
}

// ---------------------------------------------------------------------------
// Models that make procedure calls.
class ProcedureModels : public LibraryTest {
protected:
    // The recorded equation of that name, or null.
    const QV_RecEquation* Eq(QV_ModelType* m, const std::string& name) {
        for (const auto& e : m->Record().equations)
            if (e.name == name) return &e;
        return nullptr;
    }
    // The evaluation with that label, or null.
    static const kvhost::ProcedureEvaluation* Find(const std::vector<kvhost::ProcedureEvaluation>& v,
                                                  const std::string& label) {
        for (const auto& e : v)
            if (e.label == label) return &e;
        return nullptr;
    }
};

TEST_F(ProcedureModels, VapourModelRegistersAndEvaluatesItsCalls) {
    auto m = Run("TESTVAP", {"WATER", "ETHANOL"});
    ASSERT_TRUE(m);
    EXPECT_TRUE(Mirrored(*m));
    EXPECT_TRUE(WellFormed(*m));
    struct Want {
        const char* name;
        int group;
    } wants[] = {{"Sum_Y", 4}, {"Rig_enthalpy[1]", 5}, {"QV_Eqn8[1]", 5}, {"Rig_molweight[1]", 5}};
    for (const Want& w : wants) {
        const QV_RecEquation* e = Eq(m.get(), w.name);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(e->group, w.group) << w.name;
    }
    EXPECT_EQ(m->m_nNonZeros, 2 + 5 + 5 + 3) << "Sum_Y; H and RHO: 1 + T, P, 2 fractions; MW: 1 + 2 fractions";

    // Three calls, molecular weight, enthalpy and density, each of which must evaluate.
    const auto evals = kvhost::EvaluateProcedures(m.get());
    ASSERT_EQ(evals.size(), 3u);
    for (const auto& e : evals) EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
    const auto* mw = Find(evals, "Rig_molweight");
    const auto* h = Find(evals, "Rig_enthalpy");
    const auto* rho = Find(evals, "QV_Eqn8");
    ASSERT_TRUE(mw && h && rho);
    // Equal fractions of WATER and ETHANOL: the average of their molar masses.
    EXPECT_NEAR(mw->computed[0], 0.5 * 18.015 + 0.5 * 46.069, 1e-9);
    // 100 C and 1 bar: nearly ideal, a little denser.
    const double ideal = 1e5 / (8314.462618 * 373.15);
    EXPECT_GT(rho->computed[0], ideal);
    EXPECT_LT(rho->computed[0], 1.05 * ideal);
    // Half formation enthalpies of the two, plus a little heating.
    EXPECT_NEAR(h->computed[0], 0.5 * (-0.2418 - 0.2348), 0.006);
    // One row entry for the output plus T, P and the two fractions.
    EXPECT_EQ(h->rows.size(), 5u);
}

TEST_F(ProcedureModels, LocalBranchReproducesTheRigorousOneAtTheFitPoint) {
    std::map<std::string, double> values[2];
    const char* modes[] = {"Rigorous", "Local"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(modes[i]);
        QV_Flowsheet::Get().SetComponents({"WATER", "METHANE"});
        ModelPtr m = Create("TESTVAP");
        ASSERT_TRUE(m);
        // PROPMODE picks the branch the model evaluates.
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "PROPMODE"), modes[i]), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_TRUE(Mirrored(*m));
        kvhost::ProcedureOptions opt;
        // apply writes the computed outputs into the model, so each residual is then 0.
        opt.apply = true;
        for (const auto& e : kvhost::EvaluateProcedures(m.get(), opt)) {
            EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
            values[i][e.label] = e.computed.empty() ? 0 : e.computed[0];
            for (double r : e.residuals) EXPECT_NEAR(r, 0.0, 1e-12) << e.label << " after substitution";
        }
        values[i]["H"] = FoundAt<QV_REALVARIABLE>(m.get(), "H").v();
        values[i]["RHO"] = FoundAt<QV_REALVARIABLE>(m.get(), "RHO").v();
        if (i == 1) {
            EXPECT_GE(FoundAt<QV_REALVARIABLE>(m.get(), "DSID").v(), 1.0) << "the number of a parameter set";
        }
    }
    // Local must match Rigorous at the fit point to 1e-12 for H and RHO.
    EXPECT_NEAR(values[1]["H"], values[0]["H"], 1e-12);
    EXPECT_NEAR(values[1]["RHO"], values[0]["RHO"], 1e-12);
}

TEST_F(ProcedureModels, PolymerBranchSizesComponentsThenSegments) {
    QV_Flowsheet::Get().SetComponents({"ETHANE", "PROPANE", "N-BUTANE"});
    // Two segments, given as a flowsheet option.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
    ModelPtr m = Create("TESTVAP");
    ASSERT_TRUE(m);
    ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "POLYMER"), "Yes"), QV_ASSIGN_OK);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    EXPECT_TRUE(Mirrored(*m));
    const auto& calls = m->ProcRecord().Calls();
    ASSERT_EQ(calls.size(), 3u);
    auto* h = dynamic_cast<QVProc_PENTH_MOL_VAPP*>(calls[0].procedure);
    ASSERT_NE(h, nullptr);
    // The enthalpy call's array is sized components first (3), then segments (2).
    ASSERT_EQ(h->DimCount(), 2);
    EXPECT_EQ(h->Dim(0), 3);
    EXPECT_EQ(h->Dim(1), 2);
    for (const auto& e : kvhost::EvaluateProcedures(m.get())) EXPECT_TRUE(e.ok()) << e.label << ": " << e.problem;
}

TEST_F(ProcedureModels, CallsInConditionalsAndSkippedCallsStayMirrored) {
    auto m = Run("TESTSWITCH", {"WATER", "ETHANOL"});
    ASSERT_TRUE(m);
    EXPECT_TRUE(Mirrored(*m));
    EXPECT_TRUE(WellFormed(*m));
    const QV_Record& rec = m->Record();
    // One conditional with one equation in each branch: branch 0's is a procedure equation, and
    // branch 1's shares its index.
    ASSERT_EQ(rec.conditionals.size(), 1u);
    const auto& c = rec.conditionals[0];
    ASSERT_EQ(c.equations[0].size(), 1u);
    ASSERT_EQ(c.equations[1].size(), 1u);
    const auto& procEq = rec.equations[static_cast<size_t>(c.equations[0][0])];
    EXPECT_EQ(procEq.name, "QV_Eqn1[1]");
    EXPECT_TRUE(m->ProcRecord().IsProcedureEquation(static_cast<size_t>(c.equations[0][0])));
    EXPECT_EQ(rec.equations[static_cast<size_t>(c.equations[1][0])].index, procEq.index);
    // The call with a missing operand is in neither pass.
    EXPECT_EQ(m->ProcRecord().Calls().size(), 2u);
    EXPECT_EQ(m->ProcRecord().Counts().size(), 2u);
    // QV_Eqn3, the call with a missing operand, is not registered; QV_Eqn4 is.
    EXPECT_EQ(Eq(m.get(), "QV_Eqn3[1]"), nullptr);
    EXPECT_NE(Eq(m.get(), "QV_Eqn4[1]"), nullptr);
}

TEST_F(ProcedureModels, MirrorCheckComparesProcedureCalls) {
    auto m = Run("BROKENPROC", {"WATER"});
    ASSERT_TRUE(m);
    // The first problem must name the procedure call in both group 1 and group 2.
    const auto r = kvhost::CheckMirror(*m);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.problems.empty());
    EXPECT_NE(r.problems[0].find("procedure call in group 1"), std::string::npos) << r.problems[0];
    EXPECT_NE(r.problems[0].find("procedure call in group 2"), std::string::npos) << r.problems[0];
}

TEST_F(ProcedureModels, InspectListsProcedureCallsWithTheirValues) {
    // Runs the inspect tool as a child process on TESTVAP, once as text and once with --json.
    const std::string cmd = std::string(KV_INSPECT_EXE) + " --lib " + KV_TESTMODELS_LIB + " --components WATER,ETHANOL TESTVAP";
    for (bool json : {false, true}) {
#if defined(_WIN32)
        FILE* f = _popen((cmd + (json ? " --json" : "")).c_str(), "r");
#else
        FILE* f = popen((cmd + (json ? " --json" : "")).c_str(), "r");
#endif
        ASSERT_NE(f, nullptr);
        std::string out;
        char buf[4096];
        // The child's whole output is read before it is closed.
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
#if defined(_WIN32)
        EXPECT_EQ(_pclose(f), 0) << out.substr(0, 2000);
#else
        // pclose gives a wait status; only a normal exit with code 0 passes.
        const int st = pclose(f);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out.substr(0, 2000);
#endif
        // Fragments that must each appear somewhere in the output; their order is not checked.
        const std::vector<std::string> wants =
            json ? std::vector<std::string>{"\"procedures\"", "\"label\": \"Rig_molweight\"",
                                            "\"class\": \"QVProc_PMOLWEIGHT\"", "\"routine\": \"ZU55ZI_gpi0wx\"",
                                            "\"library\": \"vrel\"", "32.042"}
                 : std::vector<std::string>{"Rig_molweight (group 5): QVProc_PMOLWEIGHT, routine ZU55ZI_gpi0wx of vrel",
                                            "inputs: Y(WATER) Y(ETHANOL)", "MW = 1, routine 32.042",
                                            "Rig_enthalpy (group 5): QVProc_PENTH_MOL_VAP", "RESULT ok"};
        for (const std::string& w : wants) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out.substr(0, 3000);
    }
}

}  // namespace
