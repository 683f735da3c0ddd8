// Benchmarks of the models' whole lifecycle, loaded from the Korvel library
// as the platform loads it: factory, sizing and assignments, SetUpEquations
// and JacPattern, then one residual pass (every procedure call's residuals
// and every explicit equation's value), and the memory one instance holds:
// the property models for 1, 10 and 100 components, the exchanger for 1, 10,
// 100 and 300 components, its holdup volume with solids for 10, 1,000 and
// 10,000 particle-size intervals, and the exchanger with non-conventional
// solids and a dynamic inlet holdup for 1,000 to 10,000 intervals. The growth
// of the two largest sizes of each family is printed after the run
// (main.cpp).
//
// The stand-in routines know only the components of their databank, and
// refuse a call over any other. Component lists are therefore taken from the
// databank first and made up to the wanted size with synthetic names: the
// lifecycle up to JacPattern is measured at every size, the residual pass
// only where every component is known (1 and 10; 100 exceeds the databank).
#include "databank.h"
#include "growth.h"
#include "kvhost/evaluate.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>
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

// User values of a model, set through the host before its lifecycle (a
// flowsheet global set through any model's link stays set for the next).
struct UserValue {
    std::string path, text;
};
using UserValues = std::function<std::vector<UserValue>(size_t n)>;
// Named component lists of the flowsheet (the solids lists).
using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;

// What one instance handed over: its equations, and the blocks and bytes it
// held from the platform allocator after JacPattern.
struct Instance {
    std::string error;  // "" when the lifecycle ran
    double equations = 0, blocks = 0, bytes = 0;
    double nonZeros = 0;  // the pattern entries of every object (when counted)
};

// Factory, user values, lifecycle to JacPattern (and the residual pass where
// the routines know every component), then Release.
Instance RunInstance(const char* type, const std::vector<UserValue>& user, bool residuals, bool countNonZeros) {
    Instance out;
    const QV_AllocStats before = QV_GetAllocStats();
    QV_ModelType* m = kvhost::CreateModel(Korvel(), type);
    if (!m) {
        out.error = "no factory";
        return out;
    }
    for (const UserValue& u : user) {
        QV_VarParamProp* t = kvhost::FindByPath(m, u.path);
        if (!t || kvhost::SetUserText(*t, u.text) != QV_ASSIGN_OK) out.error = "cannot set " + u.path + "=" + u.text;
    }
    if (out.error.empty()) {
        const auto life = kvhost::RunLifecycle(m);
        if (!life.settled) out.error = life.error;
    }
    if (out.error.empty()) {
        const QV_AllocStats held = QV_GetAllocStats();
        if (residuals) benchmark::DoNotOptimize(ResidualPass(m));
        out.equations = static_cast<double>(m->Record().equations.size());
        out.blocks = static_cast<double>(held.live - before.live);
        out.bytes = static_cast<double>(held.liveBytes - before.liveBytes);
        if (countNonZeros)
            for (const kvhost::Node& node : kvhost::Walk(m)) out.nonZeros += node.model->m_nNonZeros;
    }
    m->Release();
    return out;
}

// The lifecycle of one instance per iteration. The size n is the number of
// components, or, with `user` given, what `user` makes of it over
// `components` components. One instance runs untimed first, so that every
// timed one finds the flowsheet's global parameters made (they are shared by
// all instances and not counted in what one holds); it also counts the
// pattern entries of all objects, the part of the work that grows with the
// square of the components where a procedure call's outputs depend on all of
// its inputs.
void Run(benchmark::State& state, const char* type, size_t components, const UserValues& user,
         const Lists& lists = {}) {
    const size_t n = static_cast<size_t>(state.range(0));
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    QV_Flowsheet::Get().Reset();
    QV_Flowsheet::Get().SetComponents(Components(components));
    for (const auto& [name, comps] : lists) QV_Flowsheet::Get().SetComponentList(name, comps);
    const bool residuals = AllKnown(components);
    const std::vector<UserValue> values = user ? user(n) : std::vector<UserValue>();
    const Instance first = RunInstance(type, values, residuals, true);
    if (!first.error.empty()) {
        state.SkipWithError(first.error.c_str());
        return;
    }
    Instance last = first;
    for (auto _ : state) {
        last = RunInstance(type, values, residuals, false);
        if (!last.error.empty()) {
            state.SkipWithError(last.error.c_str());
            return;
        }
    }
    state.counters["components"] = static_cast<double>(components);
    if (user) state.counters["size"] = static_cast<double>(n);
    state.counters["equations"] = last.equations;
    state.counters["nonzeros"] = first.nonZeros;
    state.counters["residual_pass"] = residuals ? 1 : 0;
    state.counters["held_blocks"] = last.blocks;
    state.counters["held_bytes"] = last.bytes;
}

void Lifecycle(benchmark::State& state, const char* type) {
    Run(state, type, static_cast<size_t>(state.range(0)), nullptr);
}

// The holdup volume with solids present in both substreams, each with a
// particle-size distribution over n intervals, over three known components.
void Intervals(benchmark::State& state, const char* type) {
    Run(state, type, 3, [](size_t n) {
        const std::string count = std::to_string(n);
        return std::vector<UserValue>{{"NINTERVALSCI", count}, {"NINTERVALSNC", count}, {"SOLIDSPRESENT", "Yes"},
                                      {"NCSOLID", "{1}"},      {"CISOLID", "{1}"},      {"PSDNC", "1"},
                                      {"PSDCI", "1"}};
    });
}

// The exchanger with a non-conventional solids substream (two components)
// carrying a size distribution over n intervals in the hot feed, through a
// dynamic inlet holdup, over three known components.
void SolidsIntervals(benchmark::State& state, const char* type) {
    Run(
        state, type, 3,
        [](size_t n) {
            return std::vector<UserValue>{{"NINTERVALSNC", std::to_string(n)},
                                          {"SOLIDSPRESENT", "Yes"},
                                          {"STREAMCLASS", "MIXNCPSD"},
                                          {"NC_IN_FEED_HOT", "Yes"},
                                          {"HOTINMODE", "Dynamic"}};
        },
        {{"NC1", {"COAL", "CHAR"}}});
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond); }
// The families whose growth is printed run three repetitions of each size.
void ExchangerSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Repetitions(3);
}
void IntervalSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}
void SolidsIntervalSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK_CAPTURE(Lifecycle, PROPS_VAPOR, "PROPS_VAPOR")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_SOLID, "PROPS_SOLID")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_LIQUID, "PROPS_LIQUID")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, PROPS_LWE, "PROPS_LWE")->Apply(Sizes);
BENCHMARK_CAPTURE(Lifecycle, KORVEL, "KORVEL")->Apply(ExchangerSizes);
BENCHMARK_CAPTURE(Intervals, KORVELDYNVOL, "KORVELDYNVOL")->Apply(IntervalSizes);
BENCHMARK_CAPTURE(SolidsIntervals, KORVEL, "KORVEL")->Apply(SolidsIntervalSizes);
[[maybe_unused]] const bool kGrowth = kvbench::ReportGrowth("Lifecycle/KORVEL", "components") &&
                                      kvbench::ReportGrowth("Intervals/KORVELDYNVOL", "intervals") &&
                                      kvbench::ReportGrowth("SolidsIntervals/KORVEL", "intervals");

}  // namespace
