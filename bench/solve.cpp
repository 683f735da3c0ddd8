// One steady solve of the exchanger (KORVEL, both inlets fixed, U and the
// area given) for 1, 3 and 10 components: liquid water-like streams on both
// sides, counter-current (the tests' case 1), and vapour-liquid sides with
// the hot one partly condensing (case 3). Each run reports the Newton
// iterations on the whole system, the blocks the start solved one by one
// and their iterations, and the time of one residual evaluation, one
// Jacobian evaluation and one linear solve (factorisation and solve) of
// the whole system's Newton, so that their ratios show where a solve's
// time goes. Where the start left the whole system's Newton no step to
// take, the linear solve is timed once at the solution, on the Jacobian
// there (outside the timed part, as are the lifecycle and the fixing of
// the inlets).
#include "kvhost/exchanger.h"
#include "kvhost/inlets.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"
#include "kvhost/walk.h"

#include "kvhost/sparse_lu.h"

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

kvhost::Library& Korvel() {
    static kvhost::Library lib(KV_KORVEL_LIB);
    return lib;
}

struct Case {
    std::vector<std::string> comps;
    const char* phases;
    double hotT, hotP, coldT, coldP;
    const char* area;  // m2, with U = 0.85 kW/m2/K
};

// Liquid streams of miscible liquids at 20 to 150 C and a few bar; light
// components only where the sides take vapour.
Case Liquid(size_t n) {
    static const std::vector<std::string> all = {"WATER",   "METHANOL", "ETHANOL",  "BENZENE", "TOLUENE",
                                                 "N-BUTANE", "PROPANE", "AMMONIA", "H2S",     "CO2"};
    return {{all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)}, "Liquid-Only", 150, 6, 20, 4, "40"};
}
Case VapourLiquid(size_t n) {
    static const std::vector<std::string> all = {"BENZENE", "METHANOL", "TOLUENE", "ETHANOL", "N-BUTANE",
                                                 "PROPANE", "ETHANE",   "CO2",     "METHANE", "NITROGEN"};
    return {{all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)}, "Vapor-Liquid", 110, 1.2, 20, 3, "10"};
}

kvhost::InletState Inlet(const Case& c, double f, double t, double p) {
    kvhost::InletState s;
    s.F = f;
    s.T = t;
    s.P = p;
    for (const std::string& name : c.comps) s.z[name] = 1.0 / static_cast<double>(c.comps.size());
    return s;
}

// The seconds of one factorisation and solve of the whole system's
// Jacobian at the model's values, by the sparse LU Newton uses, its rows
// scaled as Newton scales them (the column order chosen beforehand, as
// Newton chooses it once); negative where it cannot be evaluated or does
// not factorise.
double LinearSolveSeconds(QV_ModelType* m) {
    kvhost::ResidualSystem sys(m);
    std::vector<double> r;
    std::string error;
    if (!sys.Evaluate(r, true, error)) return -1;
    const auto& jacobian = sys.Jacobian();
    const kvhost::CompressedColumns a{static_cast<int>(jacobian.cols()), jacobian.outerIndexPtr(),
                                      jacobian.innerIndexPtr(), jacobian.valuePtr()};
    kvhost::SparseLU lu;
    lu.Analyse(a);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<double> scale(r.size(), 0.0);
    for (int c = 0; c < a.n; ++c)
        for (int k = a.start[c]; k < a.start[c + 1]; ++k)
            scale[static_cast<size_t>(a.rows[k])] = std::max(scale[static_cast<size_t>(a.rows[k])], std::fabs(a.values[k]));
    for (double& s : scale) s = s > 0 ? 1 / s : 1.0;
    if (!lu.Factorise(a, scale.data())) return -1;
    for (size_t i = 0; i < r.size(); ++i) r[i] *= scale[i];
    lu.Solve(r.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(r.data());
    return seconds;
}

void Solve(benchmark::State& state, Case (*make)(size_t)) {
    const Case c = make(static_cast<size_t>(state.range(0)));
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    kvhost::SteadyResult last;
    for (auto _ : state) {
        state.PauseTiming();
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(c.comps);
        QV_ModelType* m = kvhost::CreateModel(Korvel(), "KORVEL");
        if (!m) {
            state.SkipWithError("KORVEL not created");
            return;
        }
        for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
                 {"HOTVALIDPHASES", c.phases}, {"COLDVALIDPHASES", c.phases}, {"U.SPEC", "Fixed"}, {"A_EXCH", c.area}})
            kvhost::SetUserText(*kvhost::FindByPath(m, path), text);
        kvhost::RunLifecycle(m);
        const std::string fixed =
            kvhost::FixInlets(m, {{"IN_H", Inlet(c, 60, c.hotT, c.hotP)}, {"IN_C", Inlet(c, 200, c.coldT, c.coldP)}},
                              kvhost::ExchangerHooks());
        kvhost::SteadyOptions opt;
        opt.hooks = &kvhost::ExchangerHooks();
        state.ResumeTiming();
        if (fixed.empty()) last = kvhost::SolveSteady(m, opt);
        state.PauseTiming();
        if (fixed.empty() && last.converged && last.linearSolves == 0) {
            const double seconds = LinearSolveSeconds(m);
            if (seconds >= 0) last.linearSeconds = seconds, last.linearSolves = 1;
        }
        m->Release();
        state.ResumeTiming();
        if (!fixed.empty() || !last.converged) {
            state.SkipWithError(fixed.empty() ? last.error.c_str() : fixed.c_str());
            return;
        }
    }
    auto per = [](double seconds, int count) { return count ? seconds / count * 1e6 : 0.0; };
    state.counters["unknowns"] = static_cast<double>(last.columns);
    state.counters["iterations"] = last.iterations;
    state.counters["blocks"] = last.blocks;
    state.counters["block_iterations"] = last.blockIterations;
    state.counters["residual_us"] = per(last.residualSeconds, last.residualEvaluations);
    state.counters["jacobian_us"] = per(last.jacobianSeconds, last.jacobianEvaluations);
    state.counters["linear_us"] = per(last.linearSeconds, last.linearSolves);
}

BENCHMARK_CAPTURE(Solve, LiquidCounterCurrent, Liquid)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Solve, VapourLiquidCondensing, VapourLiquid)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
