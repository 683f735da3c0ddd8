// Benchmarks of korvel-inspect's work as a user meets it.
//
// Growth: per iteration what the tool does for one model, in this process:
// the flowsheet and the model set up from the options, the lifecycle, the
// check of what the options reached, and the report as text (thrown away),
// at 1,000 and 10,000 of
//   - connections of the exchanger's hot outlet port (`--connect OUTS_H:Si`),
//   - reactions of a chemistry an electrolyte flash follows
//     (`--set CHEM1:NRXN={1..n}`),
//   - components of each of the two solids lists (`--list NC1=...`,
//     `--list CI1=...`), through the hot outlet's holdup volume;
// the growth of the CPU time between the two sizes is printed after the run
// (main.cpp): near 10 for work that grows with its input.
//
// Hints: the exchanger's set-up refused for 1 and 9 members of holdups that
// are not there, each met with the options that make its holdup (one search
// on models made anew serves all of them): a growth near 1, not 9.
//
// ToolHintOverRun: the same refusal for 1 and 9 members over the whole run
// of the set-up without them, up to its report, the two timed in turn in
// each iteration so that what the machine does at the moment falls on both
// alike: what a user waits for the hint against what the run takes. The
// search makes a model anew for each option value of the exchanger, but
// only sizes it and runs its assignments (no equations, no pattern, no
// report); the ratio is printed after the run against the figure
// docs/architecture.md gives.
//
// Notes: the exchanger of water (U and the area given, both inlets fixed)
// solved, with 1 and 9 values given that no equation of the solved system
// reads, each met with what would read it: the options under which one
// does (every option value of the exchanger tried on a model made anew)
// and the streams that would (a model made with each outlet connected).
// One search serves all of them: a growth near 1, not 9.
// ToolNotesOverSolve: the solve with one such value and its note over the
// solve without it, timed in turn; the ratio is printed after the run
// against the figure docs/architecture.md gives.
//
// Memory: the tool itself, run as a child process, on a holdup volume whose
// three arrays over the catalyst sites and the site attributes have n × n
// combinations (`--set SITES={1..n} --set SITEATTS={A1..An}`), alone and
// with the polymer balances over them (`--set POLYMERPROP=true`): its peak
// resident memory and its time, up to 500 × 500 (the bound of an array over
// several sets: the largest accepted case) and at 1,000 × 1,000 (beyond it:
// refused, status 3, before anything is sized). After the run a line compares the peak of the
// largest accepted case with the figure the README and docs/architecture.md
// give.
#include "growth.h"
#include "kvhost/exchanger.h"
#include "kvhost/inlets.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/report.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"
#include "kvhost/uservalues.h"

#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#endif

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

kvhost::Library& Korvel() {
    static kvhost::Library lib(KV_KORVEL_LIB);
    return lib;
}

std::vector<std::string> Numbered(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

std::string SetOf(const std::vector<std::string>& elements) {
    std::string s = "{";
    for (size_t i = 0; i < elements.size(); ++i) s += (i ? "," : "") + elements[i];
    return s + "}";
}

// What the tool does with its options for one model, up to the report;
// "" when all of it ran.
std::string RunTool(const kvhost::Setup& setup, const std::string& type) {
    std::string error = kvhost::ConfigureFlowsheet(Korvel(), setup);
    QV_ModelType* m = nullptr;
    if (error.empty()) {
        m = kvhost::CreateModel(Korvel(), type, &error);
        if (!m) error = "cannot create " + type + ": " + error;
    }
    if (error.empty()) error = kvhost::ConfigureModel(m, setup);
    if (error.empty()) {
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(m);
        error = life.settled ? kvhost::CheckConfiguration(m, setup) : life.error;
        if (error.empty()) benchmark::DoNotOptimize(kvhost::Report(m, type, life, {}).size());
    }
    if (m) m->Release();
    QV_Flowsheet::Get().Reset();
    return error;
}

// With `refused`, the options are refused, saying that.
void Tool(benchmark::State& state, kvhost::Setup (*options)(int n), const char* type, const char* refused = nullptr) {
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    const kvhost::Setup setup = options(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string error = RunTool(setup, type);
        if (refused ? error.find(refused) == std::string::npos : !error.empty()) {
            state.SkipWithError((refused ? "not refused with \"" + std::string(refused) + "\": " + error : error).c_str());
            return;
        }
    }
    state.counters["size"] = static_cast<double>(state.range(0));
}

kvhost::Setup Connections(int n) {
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER"};
    for (const std::string& name : Numbered("S", n)) s.connections.push_back({"OUTS_H", name, "Liquid"});
    return s;
}

kvhost::Setup Reactions(int n) {
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER", "AMMONIA"};
    s.structures = {{"CHEM1", "CHEMISTRY"}};
    std::vector<std::string> rxns;
    for (int r = 1; r <= n; ++r) rxns.push_back(std::to_string(r));
    s.values = {{"CHEM1", "NRXN", SetOf(rxns)}, {"", "CHEMISTRYNAME", "CHEM1"}};
    return s;
}

kvhost::Setup SolidsLists(int n) {
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER"};
    s.lists = {{"NC1", Numbered("NC", n)}, {"CI1", Numbered("CI", n)}};
    s.connections = {{"OUT_H", "", ""}};
    s.values = {{"", "SOLIDSPRESENT", "Yes"},  {"", "STREAMCLASS", "MIXCINC"}, {"", "NC_IN_FEED_HOT", "Yes"},
                {"", "CI_IN_FEED_HOT", "Yes"}, {"", "HOTOUTMODE", "Dynamic"}};
    return s;
}

// Valid-value lists for n members of the exchanger's holdups that are not
// there ("HOTOUTVOL(1).DISTRIBUTION.VALID"), on three components; the
// models made anew for the hints are the library's.
kvhost::Setup MembersNotThere(int n) {
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER", "ETHANOL", "METHANE"};
    for (const char* option : {"DISTRIBUTION", "EQHEATCAP", "TRUECOMPS"})
        for (const char* holdup : {"HOTOUTVOL", "COLDOUTVOL", "HOTINVOL", "COLDINVOL"})
            if (s.values.size() < static_cast<size_t>(n))
                s.values.push_back({"", std::string(holdup) + "(1)." + option + ".VALID", "{On,Off,BOGUS}"});
    s.make = [] { return kvhost::CreateModel(Korvel(), "KORVEL"); };
    return s;
}

void ToolHintOverRun(benchmark::State& state) {
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    const kvhost::Setup refused = MembersNotThere(static_cast<int>(state.range(0)));
    kvhost::Setup run = refused;
    run.values.clear();
    std::vector<double> ratios;
    for (auto _ : state) {
        const std::clock_t t0 = std::clock();
        const std::string hint = RunTool(refused, "KORVEL");
        const std::clock_t t1 = std::clock();
        const std::string ran = RunTool(run, "KORVEL");
        const std::clock_t t2 = std::clock();
        if (hint.find("exists with") == std::string::npos || !ran.empty()) {
            state.SkipWithError(("no hint, or the run refused: " + hint + ran).c_str());
            return;
        }
        if (t2 > t1) ratios.push_back(static_cast<double>(t1 - t0) / static_cast<double>(t2 - t1));
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// The exchanger of water with U and the area given; `n` values (up to 9)
// that no equation of its solved system reads.
kvhost::Setup SolvedWater(int n) {
    static const std::vector<kvhost::UserValue> unread = {
        {"", "TAMB", "30"},           {"", "OUT_H.T", "60"},          {"", "OUT_C.T", "30"},
        {"", "OUT_H.P", "3"},         {"", "COLDSIDE.VF", "0.3"},     {"", "HOTSIDE.VF", "0.3"},
        {"", "D_I", "0.02"},          {"", "HOTSIDE.PDROPC", "0.1"},  {"", "COLDSIDE.PDROPC", "0.1"}};
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER"};
    s.values = {{"", "HOTVALIDPHASES", "Liquid-Only"}, {"", "COLDVALIDPHASES", "Liquid-Only"},
                {"", "U.SPEC", "Fixed"}, {"", "A_EXCH", "40"}};
    s.values.insert(s.values.end(), unread.begin(), unread.begin() + std::min<std::ptrdiff_t>(n, 9));
    s.make = [] { return kvhost::CreateModel(Korvel(), "KORVEL"); };
    s.library = &Korvel();
    return s;
}

// A model set up as `s` says with `more` streams connected, through its
// lifecycle, its inlets fixed (as the tool makes them for a search); null
// where it cannot be made.
QV_ModelType* SolvableWater(const kvhost::Setup& s, const std::vector<kvhost::Connection>& more) {
    auto inlet = [](double f, double t, double p) {
        kvhost::InletState state;
        state.F = f;
        state.T = t;
        state.P = p;
        return state;
    };
    static const std::map<std::string, kvhost::InletState> inlets = {{"IN_H", inlet(100, 150, 6)},
                                                                     {"IN_C", inlet(150, 20, 4)}};
    QV_ModelType* m = kvhost::CreateModel(Korvel(), "KORVEL");
    if (!m) return nullptr;
    kvhost::Setup with = s;
    with.connections.insert(with.connections.end(), more.begin(), more.end());
    if (kvhost::ConfigureModel(m, with).empty() && kvhost::RunLifecycle(m).error.empty() &&
        kvhost::FixInlets(m, inlets, kvhost::ExchangerHooks(), s.values).empty())
        return m;
    m->Release();
    return nullptr;
}

// The steady solve of `s`, and with `notes` what became of its user values;
// "" where it converged and the notes name `unread` values unread.
std::string SolveWithNotes(const kvhost::Setup& s, bool notes, size_t unread) {
    std::string error = kvhost::ConfigureFlowsheet(Korvel(), s);
    QV_ModelType* m = error.empty() ? SolvableWater(s, {}) : nullptr;
    if (error.empty() && !m) error = "the exchanger was not made";
    if (m) {
        kvhost::SteadyOptions so;
        so.hooks = &kvhost::ExchangerHooks();
        const kvhost::SteadyResult solved = kvhost::SolveSteady(m, so);
        if (!solved.converged) error = solved.error;
        const kvhost::ModelMaker make = [&s](const std::vector<kvhost::Connection>& more) {
            return SolvableWater(s, more);
        };
        if (notes && error.empty()) {
            const size_t named = kvhost::NotesOnUserValues(m, s.values, true, {}, &s, make).unread.size();
            if (named != unread) error = std::to_string(named) + " values named unread, not " + std::to_string(unread);
        }
        m->Release();
    }
    QV_Flowsheet::Get().Reset();
    return error;
}

void ToolNotes(benchmark::State& state) {
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const kvhost::Setup setup = SolvedWater(n);
    for (auto _ : state)
        if (const std::string error = SolveWithNotes(setup, true, static_cast<size_t>(n)); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    state.counters["size"] = n;
}

void ToolNotesOverSolve(benchmark::State& state) {
    if (!Korvel().IsOpen()) {
        state.SkipWithError(Korvel().Error().c_str());
        return;
    }
    const kvhost::Setup noted = SolvedWater(1), plain = SolvedWater(0);
    std::vector<double> ratios;
    for (auto _ : state) {
        const std::clock_t t0 = std::clock();
        const std::string withNotes = SolveWithNotes(noted, true, 1);
        const std::clock_t t1 = std::clock();
        const std::string without = SolveWithNotes(plain, false, 0);
        const std::clock_t t2 = std::clock();
        if (!withNotes.empty() || !without.empty()) {
            state.SkipWithError((withNotes + without).c_str());
            return;
        }
        if (t2 > t1) ratios.push_back(static_cast<double>(t1 - t0) / static_cast<double>(t2 - t1));
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

void GrowthSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK_CAPTURE(Tool, Connections, &Connections, "KORVEL")->Apply(GrowthSizes);
BENCHMARK_CAPTURE(Tool, Reactions, &Reactions, "PROPS_EFLASH")->Apply(GrowthSizes);
BENCHMARK_CAPTURE(Tool, SolidsLists, &SolidsLists, "KORVEL")->Apply(GrowthSizes);
BENCHMARK_CAPTURE(Tool, Hints, &MembersNotThere, "KORVEL", "exists with")
    ->Arg(1)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(ToolHintOverRun)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ToolNotes)->Name("Tool/Notes")->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ToolNotesOverSolve)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
[[maybe_unused]] const bool kGrowth = kvbench::ReportGrowth("Tool/Connections", "connections") &&
                                      kvbench::ReportGrowth("Tool/Reactions", "reactions") &&
                                      kvbench::ReportGrowth("Tool/SolidsLists", "components per list") &&
                                      kvbench::ReportGrowth("Tool/Hints", "members met with a hint") &&
                                      kvbench::ReportGrowth("Tool/Notes", "user values unread") &&
                                      kvbench::ReportRatio("ToolHintOverRun",
                                                           "the refusal with its hint over the run without it", 20) &&
                                      kvbench::ReportRatio("ToolNotesOverSolve",
                                                           "the solve with a note on a value unread over the solve", 20);

#if defined(__linux__)
// The tool run as a child process with its output thrown away: its exit
// status, its peak resident memory and its CPU time.
//
// The peak is the high-water mark of the child's own memory after its exec
// (VmHWM), read just before it exits: the child stops there for this
// process, which traces it for that alone. The kernel's ru_maxrss of a
// child is no measure of it, since a process created from this one starts
// from this process's resident memory (all of it that the earlier
// benchmarks left, the heap being kept), and keeps that as its peak.
struct Child {
    int status = -1;
    double peakMB = 0, cpuSeconds = 0;
};

// VmHWM of a live process in MB, -1 where it cannot be read.
double PeakOf(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024.0;
}

Child RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child out;
    const pid_t pid = fork();
    if (pid < 0) return out;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    bool optioned = false;
    for (;;) {
        if (wait4(pid, &status, 0, &ru) != pid) return out;
        if (!WIFSTOPPED(status)) break;
        int deliver = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            out.peakMB = PeakOf(pid);
        } else if (WSTOPSIG(status) == SIGTRAP && !optioned) {
            // The stop after the exec: from here on, stop once more at the exit.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            optioned = true;
        } else {
            deliver = WSTOPSIG(status);  // the child's own signals go on to it
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    return out;
}

// The holdup volume with n sites by n site attributes, as a user gives them,
// with or without the polymer balances over them.
void ToolMemory(benchmark::State& state, bool polymer) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> sites;
    for (int i = 1; i <= n; ++i) sites.push_back(std::to_string(i));
    std::vector<std::string> args = {KV_INSPECT_EXE,          "--lib",  KV_KORVEL_LIB,
                                     "--components",          "WATER",  "--set",
                                     "SITES=" + SetOf(sites), "--set",  "SITEATTS=" + SetOf(Numbered("A", n))};
    if (polymer)
        for (const char* v : {"POLYMERPROP=true", "POLYMER={WATER}"}) args.insert(args.end(), {"--set", v});
    args.push_back("KORVELDYNVOL");
    // Sets beyond the bound are refused (status 3) before anything is sized.
    const int want = 1LL * n * n > QV_Matrix::kMaxCombinations ? 3 : 0;
    Child last;
    for (auto _ : state) {
        last = RunChild(args);
        if (last.status != want) {
            state.SkipWithError(("korvel-inspect exited with status " + std::to_string(last.status) + ", not " +
                                 std::to_string(want))
                                    .c_str());
            return;
        }
        if (last.peakMB < 0) {
            state.SkipWithError("the peak memory of korvel-inspect could not be read");
            return;
        }
        state.SetIterationTime(last.cpuSeconds);
    }
    const double combinations = static_cast<double>(n) * n;
    state.counters["combinations"] = combinations;
    state.counters["peak_MB"] = last.peakMB;
    state.counters["KB_per_combination"] = last.peakMB * 1024.0 / combinations;
}

void SiteSizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(300)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK_CAPTURE(ToolMemory, Sites, false)->Apply(SiteSizes);
BENCHMARK_CAPTURE(ToolMemory, SitesPolymer, true)->Apply(SiteSizes);
// The figures the README and docs/architecture.md give for the largest
// accepted case, 500 × 500.
[[maybe_unused]] const bool kPeaks =
    kvbench::ReportPeak("ToolMemory/Sites", 500, "three arrays over 500 x 500 sites and attributes", 630) &&
    kvbench::ReportPeak("ToolMemory/SitesPolymer", 500, "the same with the polymer balances over them", 1200);
#endif

}  // namespace
