// The benchmark program: every registered benchmark through the console
// reporter, then one line per family registered with ReportGrowth: the
// ratio of the CPU time per iteration of its two largest sizes in this run,
// and that ratio over the ratio of the sizes (1 is linear growth); one line
// per size of a family registered with ReportRatio: the ratio it counted of
// a path's time to its baseline's, timed in turn; and one line per run
// registered with ReportPeak: its peak memory against the figure the docs
// give. On a
// machine whose speed varies, `--benchmark_enable_random_interleaving=true`
// runs the repetitions of all sizes in a random order, so that a slow spell
// does not fall on one size alone.
//
// The C library keeps the memory that an instance frees for the next one
// (no trimming of the heap, no blocks mapped apart): otherwise it hands
// large blocks back to the kernel after every instance and takes them again
// in the next, and on a virtual machine the page faults of that churn cost
// more than the lifecycle itself at 300 components, and vary from run to run
// several-fold. `--kv_default_heap` measures with the C library's defaults.
#include "growth.h"

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvbench {
namespace {

struct Sized {
    double nonZeros = 0;        // the run's "nonzeros" counter, 0 without one
    std::vector<double> times;  // CPU time per iteration of every repetition
};

struct Family {
    std::string size;
    std::map<double, Sized> runs;  // by size, whatever order they ran in
};

std::map<std::string, Family>& Families() {
    static std::map<std::string, Family> families;
    return families;
}

struct Peak {
    std::string family, what;
    double size = 0, limitMB = 0;
    double peakMB = -1;  // -1 until the run reports it
};

std::vector<Peak>& Peaks() {
    static std::vector<Peak> peaks;
    return peaks;
}

struct Ratio {
    std::string what;
    double limit = 0;
    std::map<double, std::vector<double>> values;  // the "ratio" of each repetition, by size
};

std::map<std::string, Ratio>& Ratios() {
    static std::map<std::string, Ratio> ratios;
    return ratios;
}

// The console reporter, keeping the CPU time of every run of a family that
// asks for its growth.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            for (Peak& p : Peaks())
                if (auto c = r.counters.find("peak_MB");
                    c != r.counters.end() && p.family == r.run_name.function_name && p.size == std::stod(r.run_name.args))
                    p.peakMB = c->second.value;
            if (auto q = Ratios().find(r.run_name.function_name); q != Ratios().end())
                if (auto c = r.counters.find("ratio"); c != r.counters.end())
                    q->second.values[std::stod(r.run_name.args)].push_back(c->second.value);
            auto it = Families().find(r.run_name.function_name);
            if (it == Families().end()) continue;
            Sized& sized = it->second.runs[std::stod(r.run_name.args)];
            if (auto nz = r.counters.find("nonzeros"); nz != r.counters.end()) sized.nonZeros = nz->second.value;
            sized.times.push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The growth from the least CPU time of each size's repetitions: on a
// loaded machine the least disturbed repetition is the closest to the cost.
void PrintGrowth() {
    for (const auto& [name, f] : Families()) {
        if (f.runs.size() < 2) continue;
        const auto& [n1, b] = *f.runs.rbegin();
        const auto& [n0, a] = *std::next(f.runs.rbegin());
        const double t0 = *std::min_element(a.times.begin(), a.times.end());
        const double t1 = *std::min_element(b.times.begin(), b.times.end());
        if (n0 <= 0 || t0 <= 0) continue;
        std::printf("growth %s: %s %.0f -> %.0f (x%.2f), CPU time x%.2f (least of %zu and %zu repetitions), "
                    "%.2f of linear",
                    name.c_str(), f.size.c_str(), n0, n1, n1 / n0, t1 / t0, a.times.size(), b.times.size(),
                    (t1 / t0) / (n1 / n0));
        if (a.nonZeros > 0) std::printf("; pattern non-zeros x%.2f", b.nonZeros / a.nonZeros);
        std::printf("\n");
    }
}

// Each size's ratio, the median of its repetitions' where there are several.
void PrintRatios() {
    for (auto& [family, r] : Ratios())
        for (auto& [size, values] : r.values) {
            std::sort(values.begin(), values.end());
            const double ratio = values[values.size() / 2];
            std::printf("overhead %s/%.0f: x%.2f, %s (%zu repetition(s)), %s the x%.0f the docs give\n",
                        family.c_str(), size, ratio, r.what.c_str(), values.size(),
                        ratio <= r.limit ? "within" : "ABOVE", r.limit);
        }
}

void PrintPeaks() {
    for (const Peak& p : Peaks()) {
        if (p.peakMB < 0) continue;
        std::printf("memory %s: %s: peak %.0f MB, %s the %.0f MB the docs give\n", p.family.c_str(), p.what.c_str(),
                    p.peakMB, p.peakMB <= p.limitMB ? "within" : "ABOVE", p.limitMB);
    }
}

}  // namespace

bool ReportGrowth(const char* family, const char* size) {
    Families()[family].size = size;
    return true;
}

bool ReportRatio(const char* family, const char* what, double limit) {
    Ratios()[family] = {what, limit, {}};
    return true;
}

bool ReportPeak(const char* family, double size, const char* what, double limitMB) {
    Peaks().push_back({family, what, size, limitMB});
    return true;
}

}  // namespace kvbench

int main(int argc, char** argv) {
    bool defaultHeap = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kv_default_heap") == 0)
            defaultHeap = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
#if defined(__GLIBC__)
    if (!defaultHeap) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#else
    defaultHeap = true;  // only the GNU C library is told to keep it
#endif
    std::printf("heap: %s\n", defaultHeap ? "the C library's defaults" : "freed memory kept for the next instance");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, as the library's own reporter chooses them.
    kvbench::GrowthReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                             : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvbench::PrintGrowth();
    kvbench::PrintRatios();
    kvbench::PrintPeaks();
    benchmark::Shutdown();
    return 0;
}
