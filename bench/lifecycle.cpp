// Benchmarks of the property models' whole lifecycle, loaded from the Korvel
// library as the platform loads it: factory, sizing and assignments,
// SetUpEquations and JacPattern, then one residual pass (every procedure
// call's residuals and every explicit equation's value), for 1, 10 and 100
// components; and the memory one instance holds.
//
// The stand-in routines know only the components of their databank, and
// refuse a call over any other. Component lists are therefore taken from the
// databank first and made up to the wanted size with synthetic names: the
// lifecycle up to JacPattern is measured at every size, the residual pass
// only where every component is known (1 and 10; 100 exceeds the databank).
#include "host.h"
#include "databank.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Components(size_t n) {
    std::vector<std::string> out;
    for (const auto& c : qvr::Databank()) {
        if (out.size() == n) break;
        out.emplace_back(c.name);
    }
    while (out.size() < n) out.push_back("SYNTH" + std::to_string(out.size()));
    return out;
}

bool AllKnown(size_t n) { return n <= qvr::Databank().size(); }

kvhost::Library& Korvel() {
    static kvhost::Library lib(KV_KORVEL_LIB);
    return lib;
}

// One pass over what the solver asks at a point: the residuals of every
// registered call, then the value of every explicit equation.
double ResidualPass(QV_ModelType* m) {
    kvhost::ProcedureOptions opt;
    opt.jacobian = false;
    double sum = 0;
    for (const auto& e : kvhost::EvaluateProcedures(m, opt))
        for (double r : e.residuals) sum += r;
    const auto& eqs = m->Record().equations;
    for (size_t i = 0; i < eqs.size(); ++i)
        if (!m->ProcRecord().IsProcedureEquation(i)) sum += kvhost::Evaluate(eqs[i].tokens).value;
    return sum;
}

// Factory to JacPattern (and the residual pass where the routines know every
// component), then Release. Counters: the equations of one instance, and the
// blocks and bytes it holds from the platform allocator after JacPattern
// (the last iteration's: the flowsheet's global parameters, made by the
// first instance and shared by all, are not counted).
void Lifecycle(benchmark::State& state, const char* type) {
    const size_t n = static_cast<size_t>(state.range(0));
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    QV_Flowsheet::Get().Reset();
    QV_Flowsheet::Get().SetComponents(Components(n));
    const bool residuals = AllKnown(n);
    double equations = 0, blocks = 0, bytes = 0;
    for (auto _ : state) {
        const QV_AllocStats before = QV_GetAllocStats();
        QV_ModelType* m = kvhost::CreateModel(Korvel(), type);
        if (!m) {
            state.SkipWithError("no factory");
            return;
        }
        const auto life = kvhost::RunLifecycle(m);
        if (!life.settled) {
            state.SkipWithError(life.error.c_str());
            m->Release();
            return;
        }
        const QV_AllocStats held = QV_GetAllocStats();
        if (residuals) benchmark::DoNotOptimize(ResidualPass(m));
        equations = static_cast<double>(m->Record().equations.size());
        blocks = static_cast<double>(held.live - before.live);
        bytes = static_cast<double>(held.liveBytes - before.liveBytes);
        m->Release();
    }
    state.counters["components"] = static_cast<double>(n);
    state.counters["equations"] = equations;
    state.counters["residual_pass"] = residuals ? 1 : 0;
    state.counters["held_blocks"] = blocks;
    state.counters["held_bytes"] = bytes;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond); }

BENCHMARK_CAPTURE(Lifecycle, PROPS_VAPOR, "PROPS_VAPOR")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_SOLID, "PROPS_SOLID")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_LIQUID, "PROPS_LIQUID")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_LWE, "PROPS_LWE")->Apply(Sizes);

}  // namespace
