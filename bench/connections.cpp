// Benchmarks of a multi-stream port's connections: the exchanger's hot
// outlet port (OUTS_H) takes 1,000, 5,000 and 10,000 named connections one
// after the other, as the host connects streams, and gives them up again
// one by one. A connection adds one name to the port's set of connection
// names and one port to each array over that set, so both series should
// grow linearly in the number of connections; the growth between the two
// largest sizes is printed after the run (main.cpp).
#include "growth.h"
#include "kvhost/loader.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

kvhost::Library& Korvel() {
    static kvhost::Library lib(KV_KORVEL_LIB);
    return lib;
}

std::vector<kvhost::Connection> Connections(size_t n) {
    std::vector<kvhost::Connection> out;
    for (size_t i = 0; i < n; ++i) out.push_back({"OUTS_H", std::string("S").append(std::to_string(i + 1)), ""});
    return out;
}

// The exchanger with its multi-stream port, or null (the run is skipped).
QV_ModelType* Exchanger(benchmark::State& state) {
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return nullptr;
    }
    QV_ModelType* m = kvhost::CreateModel(Korvel(), "KORVEL");
    if (!m) state.SkipWithError("no factory");
    return m;
}

QV_MULTIPORT_BaseType* Outlets(QV_ModelType* m) {
    return dynamic_cast<QV_MULTIPORT_BaseType*>(kvhost::FindByPath(m, "OUTS_H"));
}

// Per iteration: the exchanger made, n streams connected one by one as the
// host connects them, then given up one by one in the order made, the model
// released; only the connecting or only the giving up is timed.
void Run(benchmark::State& state, bool timeConnecting) {
    const auto cs = Connections(static_cast<size_t>(state.range(0)));
    QV_Flowsheet::Get().Reset();
    QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
    for (auto _ : state) {
        state.PauseTiming();
        QV_ModelType* m = Exchanger(state);
        if (!m) return;
        QV_MULTIPORT_BaseType* outs = Outlets(m);
        if (timeConnecting) state.ResumeTiming();
        std::string error;
        for (size_t i = 0; i < cs.size() && error.empty(); ++i) error = kvhost::ConnectStream(m, cs[i]);
        if (timeConnecting) state.PauseTiming();
        const bool connected = error.empty() && outs->PortCount(false) == static_cast<int>(cs.size()) + 1;
        if (!timeConnecting) state.ResumeTiming();
        bool givenUp = true;
        for (const auto& c : cs) givenUp = outs->Disconnect(c.name.c_str()) && givenUp;
        if (!timeConnecting) state.PauseTiming();
        givenUp = givenUp && outs->PortCount(false) == 1;
        m->Release();
        state.ResumeTiming();
        if (!connected || !givenUp) {
            state.SkipWithError(error.empty() ? "a connection was not made or not given up" : error.c_str());
            return;
        }
    }
    state.counters["connections"] = static_cast<double>(cs.size());
}

void Connect(benchmark::State& state) { Run(state, true); }
void Disconnect(benchmark::State& state) { Run(state, false); }

void ConnectionCounts(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK(Connect)->Apply(ConnectionCounts);
BENCHMARK(Disconnect)->Apply(ConnectionCounts);
[[maybe_unused]] const bool kGrowth =
    kvbench::ReportGrowth("Connect", "connections") && kvbench::ReportGrowth("Disconnect", "connections");

}  // namespace
