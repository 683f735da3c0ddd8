// Shared pieces of the procedure tests: an owner that registers calls the
// way a model does, a fixture with free variables and a component list, and
// the one table of procedure classes, which each group of classes extends
// from its own test file.
#pragma once
#include "fixture.h"

#include "procedures/procedures.h"
#include "routine.h"
#include "runtime/equations.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvtest {

constexpr double kSentinel = -12345.0;

// A model base that owns registered calls, and the registration of one call
// the way a model's JacPattern makes it.
struct Owner {
    QV_GENERICMODEL model{true, nullptr};
    int n = 0;
    long long* rows = nullptr;
    long long* cols = nullptr;

    template <class C, class A>
    C* Emit(const kv::Name& label, A args, QV_COMPONENTLISTNAME* list = nullptr, int k = 7) {
        const size_t before = model.ProcRecord().Calls().size();
        kv::Eqs q(model, kv::Eqs::Pattern, 0, n, rows, cols);
        if constexpr (C::kHasList) q.procedure<C>(label, k, 99, list, args);
        else q.procedure<C>(label, k, 99, args);
        if (model.ProcRecord().Calls().size() == before) return nullptr;
        return static_cast<C*>(model.ProcRecord().Calls().back().procedure);
    }

    // SetUpEquations' side: the non-zeros and equations one call counts.
    template <class C, class A>
    std::pair<int, int> Count(A args, QV_COMPONENTLISTNAME* list = nullptr) {
        const int nz = model.m_nNonZeros, eqs = n;
        long long* none = nullptr;
        kv::Eqs q(model, kv::Eqs::SetUp, 0, n, none, none);
        if constexpr (C::kHasList) q.procedure<C>("L", 7, 99, list, args);
        else q.procedure<C>("L", 7, 99, args);
        return {model.m_nNonZeros - nz, n - eqs};
    }
};

class ProcedureFixture : public ::testing::Test {
public:
    void SetUp() override {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
        QV_ProcedureType::SetAlwaysCall(false);
        QV_SetAllocFailure(-1);
    }
    void TearDown() override {
        QV_ProcedureType::SetAlwaysCall(false);
        QV_Flowsheet::Get().Reset();
    }

    // A free variable holding a default value (never assigned).
    QV_REALVARIABLE& Var(double v, double lo = -1e35, double hi = 1e35) {
        QV_REALVARIABLE& x = vars.emplace_back(true);
        x.SetCurrentValue(v);
        x.LowerAttribute().Slot().SetDefault(QV_Value(lo, 0u));
        x.UpperAttribute().Slot().SetDefault(QV_Value(hi, 0u));
        return x;
    }
    static void Fix(QV_REALVARIABLE& x) { x.SpecAttribute().AssignFrom(QV_Value(QV_SPEC_FIXED, 0u, 0u, 0), QV_Origin::User); }

    static std::vector<double> Jacobian(QV_ProcedureType& p, int* status = nullptr) {
        std::vector<double> rows(64, kSentinel);
        int count = 0;
        const int r = p.EvaluateJacobian(rows.data(), &count);
        if (status) *status = r;
        rows.resize(static_cast<size_t>(count));
        return rows;
    }
    static double Residual(QV_ProcedureType& p, int* status = nullptr) {
        double v[2] = {kSentinel, kSentinel};
        int count = 0;
        const int r = p.EvaluateResiduals(v, &count);
        if (status) *status = r;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(v[1], kSentinel) << "one output, one slot";
        return v[0];
    }

    std::deque<QV_REALVARIABLE> vars;
    QV_COMPONENTLISTNAME list;
    Owner owner;
};

// An update controller that records the variables a procedure wrote back.
struct WatchUpdates : QV_IncrementalUpdate {
    std::vector<QV_VarParam*> changed;
    void VariableChanged(QV_VarParam* v, bool) override { changed.push_back(v); }
};

// One row of the table of procedure classes: the class's name and how to
// check it against its stand-in routine. Rows register themselves, group by
// group, so the one table test runs them all.
struct ClassRow {
    const char* name;
    const char* shape;
    bool routineDerivatives;
    void (*check)(ProcedureFixture&, const ClassRow&);
};
std::vector<const ClassRow*>& ClassRows();
struct RegisterRows {
    template <size_t N>
    explicit RegisterRows(const ClassRow (&rows)[N]) {
        for (const ClassRow& r : rows) ClassRows().push_back(&r);
    }
};


// The check of a procedure class against its stand-in routine, driven by the
// row's shape: the inputs in argument order, then '|', then the outputs.
// T temperature, P pressure, y composition over the component list, g
// segment flows over the segments, z a scalar (a polymer moment, a fraction,
// a property), D a fitted vapour parameter set, d a fitted liquid parameter
// set, i the liquid number (an integer constant 1, a word without a
// Jacobian column), o a scalar output. It checks the word layout and sizes,
// the equation and its count, one bracketed routine call of the right type,
// change detection, and Jacobian rows against central differences.
template <class C>
inline void CheckClass(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(C::kName, row.name);
    const QV_StrSetValue segments(std::vector<std::string>{"S1", "S2"});
    const SUValue& comps = static_cast<QV_STRINGSET&>(f.list).Value();
    const long long n = comps.SetSize(), m = segments.SetSize();

    // The inputs in argument order, as the call binds them.
    std::vector<QV_REALVARIABLE*> in;
    std::vector<char> kind;
    int constants = 0;
    std::map<std::string, QV_REALVARIABLE*> y, seg;
    const double fractions[] = {0.5, 0.3, 0.2};
    const char* s = row.shape;
    for (; *s && *s != '|'; ++s) {
        switch (*s) {
            case 'T': in.push_back(&f.Var(120.0, -253.15, 9726.85)); kind.push_back('T'); break;
            case 'P': in.push_back(&f.Var(2.0, 1e-5, 500)); kind.push_back('P'); break;
            case 'z': in.push_back(&f.Var(0.5)); kind.push_back('z'); break;
            case 'D':
            case 'd': in.push_back(&f.Var(0.0)); kind.push_back(*s); break;
            case 'i': ++constants; break;
            case 'y':
                for (int i = 0; i < n; ++i) {
                    in.push_back(&f.Var(fractions[i]));
                    kind.push_back('y');
                    y[comps.KeyAt(i)] = in.back();
                }
                break;
            case 'g':
                for (int i = 0; i < m; ++i) {
                    in.push_back(&f.Var(0.1 * (i + 1)));
                    kind.push_back('g');
                    seg[segments.KeyAt(i)] = in.back();
                }
                break;
            default: FAIL() << "shape " << row.shape;
        }
    }
    QV_REALVARIABLE& out = f.Var(0.0);
    auto args = [&](kv::ProcArgs& a) {
        size_t i = 0;
        for (const char* c = row.shape; *c && *c != '|'; ++c) {
            if (*c == 'y') {
                a.vector(comps, [&](const char* k) { return y[k]; });
                i += static_cast<size_t>(n);
            } else if (*c == 'g') {
                a.vector(segments, [&](const char* k) { return seg[k]; });
                i += static_cast<size_t>(m);
            } else if (*c == 'i') {
                a.integer(1);
            } else {
                a.var(in[i++]);
            }
        }
        a.var(out);
    };
    // A local parameter set fitted at the standard point (T and P as above
    // and the fractions): a vapour set for D, a liquid set for d, each a
    // call of the owner of the class's call (a number names a fit to the
    // calls of its own model alone).
    auto fitted = [&](auto fitClass) {
        using F = typename decltype(fitClass)::type;
        Owner& fit = f.owner;
        std::map<std::string, QV_REALVARIABLE*> fy;
        for (int c = 0; c < n; ++c) fy[comps.KeyAt(c)] = &f.Var(fractions[c]);
        QV_REALVARIABLE &t = f.Var(120.0), &pressure = f.Var(2.0), &dsid = f.Var(0.0);
        auto* par = fit.Emit<F>(
            "Fit",
            [&](kv::ProcArgs& a) {
                a.var(t);
                a.var(pressure);
                a.vector(comps, [&](const char* k) { return fy[k]; });
                a.var(dsid);
            },
            &f.list);
        EXPECT_NE(par, nullptr);
        return par ? dsid.v() - ProcedureFixture::Residual(*par) : 0.0;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (kind[i] == 'D') in[i]->SetCurrentValue(fitted(std::type_identity<QVProc_PVAPOR_PAR>{}));
        if (kind[i] == 'd') in[i]->SetCurrentValue(fitted(std::type_identity<QVProc_PLIQUID_PAR>{}));
    }

    // Registration: word layout, sizes, one equation of 1 + inputs terms.
    C* p = f.owner.Emit<C>("L", args, &f.list);
    ASSERT_NE(p, nullptr);
    const int inputWords = static_cast<int>(in.size()) + constants;
    EXPECT_EQ(p->InputWords(), inputWords);
    EXPECT_EQ(p->TotalWords(), inputWords + 1);
    std::vector<long long> dims, wantDims;
    for (int d = 0; d < p->DimCount(); ++d) dims.push_back(p->Dim(d));
    for (const char* c = row.shape; *c != '|'; ++c)
        if (*c == 'y' || *c == 'g') wantDims.push_back(*c == 'y' ? n : m);
    EXPECT_EQ(dims, wantDims);
    const QV_RecEquation& eq = f.owner.model.Record().equations.back();
    EXPECT_EQ(eq.name, "L[1]");
    EXPECT_EQ(eq.tokens.size(), in.size() + 1);
    EXPECT_EQ(f.owner.Count<C>(args, &f.list), std::make_pair(static_cast<int>(in.size()) + 1, 1));

    // The routine: called once, with derivatives when it supplies them,
    // bracketed when the class has a component list.
    const auto bracket = QV_GetPropertiesCallStats();
    int status = 0;
    const double r0 = ProcedureFixture::Residual(*p, &status);
    EXPECT_EQ(status, QV_PROC_CALLED) << p->LastError();
    EXPECT_TRUE(std::isfinite(r0));
    EXPECT_EQ(p->LastCallType(), row.routineDerivatives ? QV_CALL_DERIVATIVES : QV_CALL_VALUES);
    EXPECT_EQ(QV_GetPropertiesCallStats().begins - bracket.begins, C::kHasList ? 1 : 0);
    EXPECT_EQ(QV_GetPropertiesCallStats().depth, 0);
    EXPECT_EQ(ProcedureFixture::Residual(*p, &status), r0);
    EXPECT_EQ(status, 0) << "unchanged inputs make no call";

    // Jacobian rows: from the routine or one perturbation per input, and
    // equal to central differences of the residual.
    const long long before = p->RoutineCalls();
    const std::vector<double> rows = ProcedureFixture::Jacobian(*p, &status);
    EXPECT_GE(status, 0);
    EXPECT_EQ(p->RoutineCalls() - before, row.routineDerivatives ? 0 : static_cast<long long>(in.size()));
    ASSERT_EQ(rows.size(), in.size() + 1);
    EXPECT_EQ(rows[0], 1.0);
    for (size_t j = 0; j < in.size(); ++j) {
        if (kind[j] == 'D' || kind[j] == 'd') {
            EXPECT_EQ(rows[j + 1], 0.0) << "a parameter set's number has no slope";
            continue;
        }
        const double x = in[j]->v(), d = 1e-4 * std::max(1.0, std::fabs(x));
        in[j]->SetCurrentValue(x + d);
        const double up = ProcedureFixture::Residual(*p);
        in[j]->SetCurrentValue(x - d);
        const double down = ProcedureFixture::Residual(*p);
        in[j]->SetCurrentValue(x);
        const double central = (up - down) / (2 * d);
        EXPECT_NEAR(rows[j + 1], central, 1e-4 * std::max(1e-6, std::fabs(central))) << "input " << j << " (" << kind[j] << ")";
    }
}

}  // namespace kvtest
