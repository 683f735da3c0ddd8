// The sizes the Korvel library takes from user input and the rules it keeps
// them to (runtime/sizes.h, constants alone), for the generic lifecycle and
// set-up: the valid range of each, the result of a set-up that holds one
// beyond it, and on a port the particle-size distributions, whose switch
// times its interval count is bounded too.
#include "kvhost/exchanger.h"

#include "kvhost/lifecycle.h"
#include "kvhost/walk.h"
#include "runtime/sizes.h"

#include <string>
#include <vector>

namespace kvhost {

namespace {

// Each distribution of a port beyond the most intervals a distribution
// holds: its switch times its interval count.
std::vector<std::string> DistributionsBeyondRange(QV_ModelType* object) {
    std::vector<std::string> out;
    if (!dynamic_cast<QV_PortType*>(object)) return out;
    auto size = [&](const char* name) { return dynamic_cast<QV_INTEGERPARAMETER*>(FindByPath(object, name)); };
    const std::pair<const char*, const char*> distributions[] = {{"PSDNC", "NINTERVALSNC"}, {"PSDCI", "NINTERVALSCI"}};
    for (const auto& [sw, intervals] : distributions) {
        const QV_INTEGERPARAMETER *a = size(sw), *b = size(intervals);
        if (a && b && !kv::distributionInRange(a->fv(), b->fv()))
            out.push_back(std::string(sw) + " " + std::to_string(a->fv()) + " times " + intervals + " " +
                          std::to_string(b->fv()) + " = " + std::to_string(static_cast<long long>(a->fv()) * b->fv()) +
                          " intervals, more than " + std::to_string(kv::kMaxIntervals));
    }
    return out;
}

}  // namespace

SizeRules ExchangerSizeRules() {
    SizeRules rules;
    for (const kv::SizeRange& r : kv::kSizeRanges) rules.ranges.push_back({r.name, r.lower, r.upper});
    rules.beyondRange = kv::kSizeBeyondRange;
    rules.beyond = DistributionsBeyondRange;
    return rules;
}

}  // namespace kvhost
