// Benchmarks of the procedure-call layer: registering a call (both passes of
// a model), evaluating residuals with and without a routine call, and
// Jacobian rows from the routine and by forward differences, against the
// stand-in routines. Each residual path is also timed in turn with what it
// cannot do without (main.cpp prints the ratios): the unchanged path with a
// plain comparison of its packed inputs, the changed path with the bare
// routine call.
#include "duviza/standin.h"
#include "growth.h"
#include "kvhost/evaluate.h"
#include "kvhost/loader.h"
#include "kvhost/setup.h"
#include "procedures/procedures.h"
#include "runtime/equations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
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

// The residual of a vapour-enthalpy call over T, P and the composition,
// evaluated once when made (its arguments packed, its routine found).
class Residual {
public:
    using Proc = QVProc_PENTH_MOL_VAP;
    explicit Residual(Setup& s) : m_s(s), m_p(s.emit<Proc>(s.tpy())) { Evaluate(); }
    Proc* Procedure() const { return m_p; }
    // At the point where the last evaluation was.
    void Unchanged() { benchmark::DoNotOptimize(Evaluate()); }
    // At a new temperature each time.
    void Changed() {
        m_t = m_t > 200 ? 150.0 : m_t + 0.01;
        m_s.t->SetCurrentValue(m_t);
        benchmark::DoNotOptimize(Evaluate());
    }

private:
    int Evaluate() {
        int count = 0;
        return m_p->EvaluateResiduals(&m_value, &count);
    }
    Setup& m_s;
    Proc* m_p;
    double m_value = 0, m_t = 150.0;
};

// Residuals at an unchanged point: packing and comparing, no routine call.
void BM_ResidualUnchanged(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    Residual r(s);
    for (auto _ : state) r.Unchanged();
}
BENCHMARK(BM_ResidualUnchanged)->Arg(2)->Arg(17);

// Residuals at a new point each time: one call of the vapour enthalpy
// routine with its derivatives.
void BM_ResidualChanged(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    Residual r(s);
    for (auto _ : state) r.Changed();
}
BENCHMARK(BM_ResidualChanged)->Arg(2)->Arg(17);

// What the unchanged path cannot do without: each input's value read as the
// template reads it and compared with its packed copy, and the residual of
// the output against the routine's last value.
class PlainComparison {
public:
    explicit PlainComparison(Setup& s) : m_out(s.out) {
        m_inputs = {s.t, s.p};
        m_inputs.insert(m_inputs.end(), s.y.begin(), s.y.end());
        for (QV_VarParam* e : m_inputs) m_packed.push_back(kv::proc::RealOf(e));
    }
    void operator()() {
        bool changed = false;
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            const double x = kv::proc::RealOf(m_inputs[i]);
            if (std::isunordered(x, m_packed[i]) || x != m_packed[i]) {
                m_packed[i] = x;
                changed = true;
            }
        }
        double residual = kv::proc::RealOf(m_out) - m_routineValue;
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(residual);
        benchmark::ClobberMemory();
    }

private:
    std::vector<QV_VarParam*> m_inputs;
    std::vector<double> m_packed;
    QV_VarParam* m_out;
    double m_routineValue = 0.0;
};

// What the changed path cannot do without: the routine itself, called with
// the arguments the procedure packed (the temperature's word moved as the
// changed path moves the temperature) inside the component bracket it
// reads.
class BareRoutineCall {
public:
    using Proc = QVProc_PENTH_MOL_VAP;
    BareRoutineCall(Setup& s, Proc* p)
        : m_list(s.list),
          m_lib(QV_RoutineLibraryPath(p->LibraryName())),
          m_routine(reinterpret_cast<kv::proc::Routine14>(m_lib.Symbol(p->RoutineName()))),
          m_words(p->ArgumentWords(), p->ArgumentWords() + p->TotalWords()),
          m_dims(static_cast<size_t>(Proc::kDims) + 1),
          m_derivatives(static_cast<size_t>(p->DerivativeCount()) + 1),
          m_firstOutputDim(p->FirstOutputDim()),
          m_inOffsets(p->ArgOffsetEntry(0)),
          m_outOffsets(p->ArgOffsetEntry(Proc::kIn)),
          m_outputs(p->OutputCount()),
          m_inputs(p->InputValueCount()),
          m_passLong(p->Serial()),
          m_passInt(p->Mode()),
          m_tWord(static_cast<size_t>(p->ArgWordOffset(0))) {
        for (int i = 0; i < p->DimCount(); ++i) m_dims[static_cast<size_t>(i)] = p->Dim(i);
    }
    bool Found() const { return m_routine != nullptr; }
    bool Failed() const { return m_ifail != 0; }
    void operator()() {
        m_t = m_t > 200 ? 150.0 : m_t + 0.01;
        std::memcpy(&m_words[m_tWord], &m_t, sizeof m_t);
        double* in = reinterpret_cast<double*>(m_words.data());
        long long type = kv::proc::kCallDerivatives;
        m_ifail = 1;
        m_list.BeginPropertiesCall();
        m_routine(in, m_dims.data(), in, m_dims.data() + m_firstOutputDim, m_inOffsets, m_outOffsets, &m_ifail,
                  &m_passLong, m_passReal, &m_passInt, m_derivatives.data(), &m_outputs, &m_inputs, &type);
        m_list.EndPropertiesCall();
        benchmark::ClobberMemory();
    }

private:
    QV_COMPONENTLISTNAME& m_list;
    kvhost::Library m_lib;
    kv::proc::Routine14 m_routine;
    std::vector<long long> m_words, m_dims;
    std::vector<double> m_derivatives;
    int m_firstOutputDim;
    long long *m_inOffsets, *m_outOffsets;
    long long m_outputs, m_inputs, m_passLong, m_passInt, m_ifail = 0;
    double m_passReal[2] = {0, 0};
    size_t m_tWord;
    double m_t = 150.0;
};

// Times a path and its baseline in alternating batches of `batch` calls
// each, so that whatever the machine does at the moment falls on both
// alike; the counters are each one's time per call and the ratio, each the
// median over the pairs of batches (a batch that the machine interrupted
// is an outlier the median passes over).
template <class Path, class Baseline>
void Alternate(benchmark::State& state, int batch, Path&& path, Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> paths, baselines, ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < batch; ++k) path();
        const Clock::time_point t1 = Clock::now();
        for (int k = 0; k < batch; ++k) baseline();
        const Clock::time_point t2 = Clock::now();
        const double a = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double b = std::chrono::duration<double, std::nano>(t2 - t1).count();
        paths.push_back(a / batch);
        baselines.push_back(b / batch);
        if (b > 0) ratios.push_back(a / b);
    }
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["path_ns"] = median(paths);
    state.counters["baseline_ns"] = median(baselines);
    state.counters["ratio"] = median(ratios);
}

// The unchanged path against a plain comparison of its packed inputs.
void BM_ResidualUnchangedOverhead(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    Residual r(s);
    Alternate(state, 256, [&] { r.Unchanged(); }, PlainComparison(s));
}
BENCHMARK(BM_ResidualUnchangedOverhead)->Arg(2)->Arg(17);

// The changed path against the bare routine call.
void BM_ResidualChangedOverhead(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    Residual r(s);
    BareRoutineCall bare(s, r.Procedure());
    if (!bare.Found()) {
        state.SkipWithError("routine not found");
        return;
    }
    Alternate(state, 8, [&] { r.Changed(); }, bare);
    if (bare.Failed()) state.SkipWithError("the routine failed");
}
BENCHMARK(BM_ResidualChangedOverhead)->Arg(2)->Arg(17);

// The layer's own cost as a ratio that holds from run to run, where the
// times themselves vary with the machine.
[[maybe_unused]] const bool kRatios =
    kvbench::ReportRatio("BM_ResidualUnchangedOverhead", "the unchanged path over a plain comparison of its packed inputs",
                         2) &&
    kvbench::ReportRatio("BM_ResidualChangedOverhead", "the changed path over the bare routine call", 2);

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
