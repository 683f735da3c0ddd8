// The benchmark program: every registered benchmark through the console
// reporter, then one line per family registered with ReportGrowth: the
// ratio of the CPU time per iteration of its last two sizes in this run, and
// that ratio over the ratio of the sizes (1 is linear growth).
#include "growth.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvbench {
namespace {

struct Family {
    std::string size;
    std::vector<std::pair<double, double>> runs;  // (size, CPU time per iteration), in run order
};

std::map<std::string, Family>& Families() {
    static std::map<std::string, Family> families;
    return families;
}

// The console reporter, keeping the CPU time of every run of a family that
// asks for its growth.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto it = Families().find(r.run_name.function_name);
            if (it == Families().end()) continue;
            it->second.runs.emplace_back(std::stod(r.run_name.args), r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintGrowth() {
    for (const auto& [name, f] : Families()) {
        if (f.runs.size() < 2) continue;
        const auto& [n0, t0] = f.runs[f.runs.size() - 2];
        const auto& [n1, t1] = f.runs.back();
        if (n0 <= 0 || t0 <= 0) continue;
        std::printf("growth %s: %s %.0f -> %.0f (x%.2f), CPU time x%.2f, %.2f of linear\n", name.c_str(),
                    f.size.c_str(), n0, n1, n1 / n0, t1 / t0, (t1 / t0) / (n1 / n0));
    }
}

}  // namespace

bool ReportGrowth(const char* family, const char* size) {
    Families()[family].size = size;
    return true;
}

}  // namespace kvbench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kvbench::GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvbench::PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
