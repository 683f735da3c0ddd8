// Benchmarks of the procedure-call layer: registering a call (both passes of
// a model), evaluating residuals with and without a routine call, and
// Jacobian rows from the routine and by forward differences, against the
// stand-in routines.
#include "duviza/standin.h"
#include "procedures/procedures.h"
#include "runtime/equations.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

namespace {

const char* const kComponents[] = {"WATER",   "METHANE",         "ETHANE",          "PROPANE",  "N-BUTANE", "NITROGEN",
                                   "OXYGEN",  "ARGON",           "CARBON-DIOXIDE",  "CARBON-MONOXIDE",
                                   "HYDROGEN", "AMMONIA",        "METHANOL",        "ETHANOL",  "BENZENE",  "TOLUENE",
                                   "HYDROGEN-SULFIDE"};

// A model base holding T, P, a composition over n components and outputs.
struct Setup {
    explicit Setup(int n) {
        std::vector<std::string> comps(kComponents, kComponents + n);
        QV_Flowsheet::Get().SetComponents(comps);
        t = &var(150.0);
        p = &var(3.0);
        for (int i = 0; i < n; ++i) y.push_back(&var(1.0 / n));
        out = &var(0.0);
    }
    QV_REALVARIABLE& var(double v) {
        QV_REALVARIABLE& x = vars.emplace_back(true);
        x.SetCurrentValue(v);
        return x;
    }
    QV_REALVARIABLE* fraction(const char* c) {
        const SUValue& s = static_cast<QV_STRINGSET&>(list).Value();
        for (int i = 0; i < s.SetSize(); ++i)
            if (s.KeyAt(i) == c) return y[static_cast<size_t>(i)];
        return nullptr;
    }
    // The arguments of a T, P, composition call.
    auto tpy() {
        return [this](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            a.vector(static_cast<QV_STRINGSET&>(list), [this](const char* c) { return fraction(c); });
            a.var(out);
        };
    }
    auto composition() {
        return [this](kv::ProcArgs& a) {
            a.vector(static_cast<QV_STRINGSET&>(list), [this](const char* c) { return fraction(c); });
            a.var(out);
        };
    }
    template <class C, class A>
    C* emit(A args) {
        int n = 0;
        long long* none = nullptr;
        kv::Eqs q(owner, kv::Eqs::Pattern, 0, n, none, none);
        q.procedure<C>("B", 1, 1, &list, args);
        return static_cast<C*>(owner.ProcRecord().Calls().back().procedure);
    }

    std::deque<QV_REALVARIABLE> vars;
    QV_COMPONENTLISTNAME list;
    QV_GENERICMODEL owner{true, nullptr};
    QV_REALVARIABLE *t, *p, *out;
    std::vector<QV_REALVARIABLE*> y;
};

// SetUpEquations and JacPattern of one molecular-weight call.
void BM_RegisterCall(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    auto args = s.composition();
    for (auto _ : state) {
        int n = 0;
        long long* none = nullptr;
        kv::Eqs setup(s.owner, kv::Eqs::SetUp, 0, n, none, none);
        setup.procedure<QVProc_PMOLWEIGHT>("B", 1, 1, &s.list, args);
        s.owner.ResetExpressions();
        kv::Eqs pattern(s.owner, kv::Eqs::Pattern, 0, n, none, none);
        pattern.procedure<QVProc_PMOLWEIGHT>("B", 1, 1, &s.list, args);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_RegisterCall)->Arg(2)->Arg(8)->Arg(17);

// Residuals at an unchanged point: packing and comparing, no routine call.
void BM_ResidualUnchanged(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    auto* p = s.emit<QVProc_PENTH_MOL_VAP>(s.tpy());
    double v;
    int count = 0;
    p->EvaluateResiduals(&v, &count);
    for (auto _ : state) {
        count = 0;
        benchmark::DoNotOptimize(p->EvaluateResiduals(&v, &count));
    }
}
BENCHMARK(BM_ResidualUnchanged)->Arg(2)->Arg(17);

// Residuals at a new point each time: one call of the vapour enthalpy
// routine with its derivatives.
void BM_ResidualChanged(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    auto* p = s.emit<QVProc_PENTH_MOL_VAP>(s.tpy());
    double v, t = 150.0;
    for (auto _ : state) {
        t = t > 200 ? 150.0 : t + 0.01;
        s.t->SetCurrentValue(t);
        int count = 0;
        benchmark::DoNotOptimize(p->EvaluateResiduals(&v, &count));
    }
}
BENCHMARK(BM_ResidualChanged)->Arg(2)->Arg(17);

// Jacobian rows by forward differences: one routine call per fraction.
void BM_JacobianForwardDifferences(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Setup s(n);
    auto* p = s.emit<QVProc_PMOLWEIGHT>(s.composition());
    std::vector<double> rows(static_cast<size_t>(n) + 1);
    double y0 = 1.0 / n;
    for (auto _ : state) {
        y0 = y0 > 0.9 ? 1.0 / n : y0 + 1e-3;
        s.y[0]->SetCurrentValue(y0);
        int count = 0;
        benchmark::DoNotOptimize(p->EvaluateJacobian(rows.data(), &count));
    }
}
BENCHMARK(BM_JacobianForwardDifferences)->Arg(2)->Arg(8)->Arg(17);

// Jacobian rows from the routine's derivatives: one call per new point.
void BM_JacobianFromRoutine(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Setup s(n);
    auto* p = s.emit<QVProc_PDENS_MOL_VAP>(s.tpy());
    std::vector<double> rows(static_cast<size_t>(n) + 3);
    double t = 150.0;
    for (auto _ : state) {
        t = t > 200 ? 150.0 : t + 0.01;
        s.t->SetCurrentValue(t);
        int count = 0;
        benchmark::DoNotOptimize(p->EvaluateJacobian(rows.data(), &count));
    }
}
BENCHMARK(BM_JacobianFromRoutine)->Arg(2)->Arg(17);

}  // namespace
