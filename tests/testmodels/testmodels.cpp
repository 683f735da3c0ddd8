// A small model library for the tests, built with the same recipe, runtime
// and export scheme as Korvel. It exercises members, numbered statements
// (with IF, FOR and internal index sets), sub-models in arrays, a two-level
// port chain, explicit equations, sums and a run-time conditional.
#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "runtime/model.h"
#include "types/arrays.h"

using namespace kv;

// ---------------------------------------------------------------------------
// A two-level port chain.
#define TPORT1_MEMBERS(M) M(QV_REALVARIABLE, F, "Flow", 0, ())

class QV_TPORT1 : public Model<QV_TPORT1, QV_GENERICPORT> {
    KV_MEMBERS(TPORT1_MEMBERS)
public:
    static constexpr const char* kDescription = "Port TPORT1\tV12";
    KV_CONSTRUCTOR(QV_TPORT1)
    void AssignBody(Assignments& a) { a.set(1, *F, 1.0); }
};

#define TPORT2_MEMBERS(M) M(QV_REALVARIABLE, T, "Temperature", 0, ())

class QV_TPORT2 : public Model<QV_TPORT2, QV_TPORT1> {
    KV_MEMBERS(TPORT2_MEMBERS)
public:
    static constexpr const char* kDescription = "Port TPORT2\tV12";
    KV_CONSTRUCTOR(QV_TPORT2)
    void AssignBody(Assignments& a) {
        a.set(1, *T, 25.0);
        a.set(2, *F, 2.0);  // the derived level outranks its parent's statement
    }
};

// ---------------------------------------------------------------------------
// A sub-model held in an array over an internal index set.
#define TESTSUB_MEMBERS(M)                             \
    M(QV_REALVARIABLE, T, "Sub-model temperature", 0, ()) \
    M(QV_REALPARAMETER, TREF, "Reference temperature", 0, ())

class QV_TESTSUB : public Model<QV_TESTSUB, QV_GENERICMODEL> {
    KV_MEMBERS(TESTSUB_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTSUB\tV12";
    KV_CONSTRUCTOR(QV_TESTSUB)
    void AssignBody(Assignments& a) {
        a.set(1, *T, 250.0);
        a.set(2, *TREF, 273.15);
    }
    void Equations(Eqs& q) { q.equation("Sub_T", 1, ref(*T) == ref(*TREF)); }
};

// ---------------------------------------------------------------------------
// A holdup volume with the outlet-flow law and the total holdup.
using RealArrS = QV_ARRAY_S<QV_REALVARIABLE, QV_REALVARIABLE>;
using SubArr = QV_ARRAY_I<QV_TESTSUB, QV_TESTSUB>;

#define TESTVOL_MEMBERS(M)                                     \
    M(QV_STRINGPARAMETER, MODE, "Flow law", 0, ())             \
    M(QV_STRINGPARAMETER, WITHSUB, "Sub-model switch", 0, ())  \
    M(QV_REALVARIABLE, FIN, "Inlet flow", 0, ())               \
    M(QV_REALVARIABLE, FOUT, "Outlet flow", 0, ())             \
    M(QV_REALPARAMETER, GAIN, "Flow gain", 0, ())              \
    M(QV_REALVARIABLE, V, "Holdup volume", 0, ())              \
    M(QV_REALVARIABLE, W, "Nominal volume", 0, ())             \
    M(QV_REALVARIABLE, HOLDT, "Total holdup", 0, ())           \
    M(RealArrS, HOLD, "Component holdup", 0, (ComponentSet())) \
    M(RealArrS, Y, "Mole fractions", 0, (ComponentSet()))      \
    M(QV_INTEGERSET, NSUB, nullptr, 0, ())                     \
    M(SubArr, SUB, "Optional sub-model", 0, (NSUB))            \
    M(QV_TPORT2, IN, "Inlet", 4, ())

class QV_TESTVOL : public Model<QV_TESTVOL, QV_GENERICMODEL> {
    KV_MEMBERS(TESTVOL_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTVOL\tV12";
    KV_CONSTRUCTOR(QV_TESTVOL)

    bool withSub(const kv::Read& r) { return SUValue::CompareCI(r.text(*WITHSUB), "Yes") == 0; }

    void AssignIndexSets(Assignments& a) { a.indexSet(12, *NSUB, withSub(a) ? 1 : 0); }

    void AssignBody(Assignments& a) {
        a.set(1, *MODE, "Linear");
        a.set(2, *GAIN, 0.5);
        a.set(3, *W, 2.0);
        a.set(4, *V, 2.5);
        const SUValue& comps = ComponentSet().v();
        kv::EachName(a, comps, [&](const char* c) { a.set(5, Y.Find(c), 1.0 / SetElementCount(comps)); });
        if (SUValue::CompareCI((*MODE).v(), "None") == 0) a.set(6, *FIN, 0.0);
        a.set(7, *FIN, 3.0);
        a.set(8, (*FOUT).LOWER(), -1);
        a.set(9, (*HOLDT).SPEC(), kv::kSpecFixed);
        a.set(10, *WITHSUB, "No");
        if (withSub(a)) a.set(11, SUB.Find(1) ? &*SUB.Find(1)->T : nullptr, 300.0);
    }

    void Equations(Eqs& q) {
        const SUValue& comps = q.value(ComponentSet());
        q.equation(eqn(91), 310, ref(*HOLDT) == sigma(q, comps, [&](const char* c) { return ref(HOLD.Find(c)); }));
        X x = ref(*FOUT), y = ref(*FIN), g = ref(*GAIN), v = ref(*V), w = ref(*W);
        q.runtimeIf(
            "QV_If36", y >= 0, [&] { q.equation(eqn(170), 312, x == y + max(y, 1) * g * (v - w) / w); },
            [&] { q.equation(eqn(171), 312, y == x + min(y, -1) * g * (v - w) / w); });
        kv::EachName(q, comps, [&](const char* c) {
            q.equation("Comp_hold", 313, ref(HOLD.Find(c)) == ref(Y.Find(c)) * ref(*HOLDT));
        });
        q.equation(eqn(174), 314, ref(*IN.F) - ref(*FIN) == 0);
    }
};

// ---------------------------------------------------------------------------
// A main model holding a volume: the owner's statement into the sub-model
// outranks the sub-model's own.
#define TESTMAIN_MEMBERS(M) M(QV_TESTVOL, VOL, "Volume", 0, ())

class QV_TESTMAIN : public Model<QV_TESTMAIN, QV_GENERICMODEL> {
    KV_MEMBERS(TESTMAIN_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTMAIN\tV12";
    KV_CONSTRUCTOR(QV_TESTMAIN)
    void AssignBody(Assignments& a) { a.set(1, *VOL.GAIN, 0.25); }
};

// ---------------------------------------------------------------------------
// A model whose internal index set flips on every pass: its structure never
// settles.
#define FLIPFLOP_MEMBERS(M)          \
    M(QV_INTEGERSET, NS, nullptr, 0, ()) \
    M(SubArr, SUB, nullptr, 0, (NS))

class QV_FLIPFLOP : public Model<QV_FLIPFLOP, QV_GENERICMODEL> {
    KV_MEMBERS(FLIPFLOP_MEMBERS)
public:
    static constexpr const char* kDescription = "Model FLIPFLOP\tV12";
    KV_CONSTRUCTOR(QV_FLIPFLOP)
    void AssignIndexSets(Assignments& a) {
        if (a.pass() == 0) a.indexSet(1, *NS, Holds(a, SUB, 1) ? 0 : 1);
        else a.indexSet(1, *NS, (*NS).v().SetSize());
    }
};

// ---------------------------------------------------------------------------
// A model whose two registration passes were made to differ on purpose: its
// SetUpEquations forgets one operand that its JacPattern emits.
#define BROKEN_MEMBERS(M)            \
    M(QV_REALVARIABLE, A, nullptr, 0, ()) \
    M(QV_REALVARIABLE, B, nullptr, 0, ())

class QV_BROKEN : public Model<QV_BROKEN, QV_GENERICMODEL> {
    KV_MEMBERS(BROKEN_MEMBERS)
public:
    static constexpr const char* kDescription = "Model BROKEN\tV12";
    KV_CONSTRUCTOR(QV_BROKEN)
    int SetUpEquations() override {
        int n = QV_GENERICMODEL::SetUpEquations();
        m_nGroupBase = QV_ModelType::m_stLastGroup;
        SetGroupLimits(m_nGroupBase + 1);
        ++n;
        AddNonZero(*A);
        return SetLocalEqnCount(n);
    }
    int JacPattern(long long*& rows, long long*& cols, QV_EquationType** t) override {
        ResetExpressions();
        int n = QV_GENERICMODEL::JacPattern(rows, cols, t);
        AddEquation("QV_Eqn1", n, m_nGroupBase + 1);
        AddOp(EOp::Minus, n - 1);
        AddTerm(*A, rows, cols, n - 1);
        AddTerm(*B, rows, cols, n - 1);
        return n;
    }
};

// ---------------------------------------------------------------------------
// A model whose statements name an element its array does not hold: one
// assignment and one equation are left out, each after one that is not.
#define TESTMISSING_MEMBERS(M)                 \
    M(QV_REALVARIABLE, X, nullptr, 0, ())      \
    M(RealArrS, Y, nullptr, 0, (ComponentSet()))

class QV_TESTMISSING : public Model<QV_TESTMISSING, QV_GENERICMODEL> {
    KV_MEMBERS(TESTMISSING_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTMISSING\tV12";
    KV_CONSTRUCTOR(QV_TESTMISSING)
    void AssignBody(Assignments& a) {
        a.set(1, *X, 2.0);
        a.set(2, Y.Find("NOPE"), 1.0);
    }
    void Equations(Eqs& q) {
        q.equation("First", 1, ref(*X) == 1);
        q.equation("Second", 1, ref(Y.Find("NOPE")) == 0);
    }
};

// ---------------------------------------------------------------------------
// A model that assigns and reads members past their operator* on purpose,
// as a library that forgot one would: its own and a sub-model's. What it
// does with the member itself reaches nothing the platform holds.
#define BYPASS_MEMBERS(M)                    \
    M(QV_REALVARIABLE, X, nullptr, 0, ())    \
    M(QV_REALPARAMETER, K, nullptr, 0, ())   \
    M(QV_INTEGERSET, NSUB, nullptr, 0, ())   \
    M(SubArr, SUB, nullptr, 0, (NSUB))

class QV_BYPASS : public Model<QV_BYPASS, QV_GENERICMODEL> {
    KV_MEMBERS(BYPASS_MEMBERS)
public:
    static constexpr const char* kDescription = "Model BYPASS\tV12";
    KV_CONSTRUCTOR(QV_BYPASS)
    void AssignIndexSets(Assignments& a) { a.indexSet(1, *NSUB, 1); }
    void AssignBody(Assignments& a) {
        a.set(2, *K, 2.0);
        a.set(3, X, 3.0);  // past operator*
        if (QV_TESTSUB* sub = SUB.Find(1)) a.set(4, sub->TREF, 280.0);  // past operator*
    }
    void Equations(Eqs& q) { q.equation("Bypass", 1, ref(*X) == ref(K)); }  // K past operator*
};

KV_EXPORT_MODEL(TESTVOL, QV_TESTVOL, QV_GENERICMODEL)
KV_EXPORT_MODEL(BYPASS, QV_BYPASS, QV_GENERICMODEL)
KV_EXPORT_MODEL(TESTMISSING, QV_TESTMISSING, QV_GENERICMODEL)
KV_EXPORT_MODEL(TESTSUB, QV_TESTSUB, QV_GENERICMODEL)
KV_EXPORT_MODEL(FLIPFLOP, QV_FLIPFLOP, QV_GENERICMODEL)
KV_EXPORT_MODEL(BROKEN, QV_BROKEN, QV_GENERICMODEL)
KV_EXPORT_MAIN_MODEL(QV_TESTMAIN, QV_GENERICMODEL)
