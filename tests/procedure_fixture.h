// Shared pieces of the procedure tests: an owner that registers calls the
// way a model does, a fixture with free variables and a component list, and
// the one table of procedure classes, which each group of classes extends
// from its own test file.
#pragma once
#include "fixture.h"

#include "procedures/procedures.h"
#include "routine.h"
#include "runtime/equations.h"

#include <deque>
#include <string>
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
        x.LOWER().Slot().SetDefault(QV_Value(lo, 0u));
        x.UPPER().Slot().SetDefault(QV_Value(hi, 0u));
        return x;
    }
    static void Fix(QV_REALVARIABLE& x) { x.SPEC().AssignFrom(QV_Value(QV_SPEC_FIXED, 0u, 0u, 0), QV_Origin::User); }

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

}  // namespace kvtest
