// Sizes taken from user input.
//
// A few integer parameters say how large sets, arrays and the loops over
// them are: the numbers of particle-size intervals, the switches that
// multiply them into a port's interval set, the number of sample points of
// the molecular-weight distribution and the number of catalyst sites. A
// user gives them, directly or through a flowsheet option, so each has a
// valid range here whose upper end lies far above any real use. The
// platform is told none of these ranges, and it takes any 32-bit value.
//
// So the library keeps to them itself, wherever a model declares or links a
// parameter of one of these names (and, on a port, to the most intervals a
// distribution holds):
// - a size beyond its range sizes nothing: the counts read through
//   boundedCount and boundedProduct give no element for it, never a set cut
//   down to the limit;
// - the model's SetUpEquations then registers nothing and returns
//   kSizeBeyondRange, and its JacPattern emits nothing and returns the same:
//   a negative result of SetUpEquations is how a model tells the platform
//   that it cannot be set up.
// A host may hand the platform these ranges as well (ours can), so that a
// value outside one is refused where it is given; the library does not rely
// on it.
#pragma once
#include "runtime/read.h"

#include <climits>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace kv {

// Particle-size intervals of a substream (NINTERVALSCI, NINTERVALSNC), and
// the most intervals a port's distribution (switch × intervals) holds.
constexpr int kMaxIntervals = 10000;
// The distribution switches of a port or holdup (PSDCI, PSDNC): 0 off, 1 on,
// a larger value multiplies the interval count.
constexpr int kMaxDistributionSwitch = kMaxIntervals;
// Sample points of the molecular-weight distribution (NPTSMWD).
constexpr int kMaxDistributionPoints = 10000;
// Catalyst sites (NSITES).
constexpr int kMaxSites = 1000;

// The result of SetUpEquations (and JacPattern) of a model that holds a size
// beyond its range. The library's own failure, apart from any negative
// result that the platform's base operation returns and the model passes on.
constexpr int kSizeBeyondRange = -30;

// The valid range of the integer parameters of one name, wherever a model
// declares or links them.
struct SizeRange {
    const char* name;
    int lower;
    int upper;
};

// UPPER sizes nothing (the points are NPTSMWD) but is the largest sample
// point, whose logarithm places the points: it is at least 1.
inline constexpr SizeRange kSizeRanges[] = {
    {"NINTERVALSCI", 0, kMaxIntervals},
    {"NINTERVALSNC", 0, kMaxIntervals},
    {"PSDCI", 0, kMaxDistributionSwitch},
    {"PSDNC", 0, kMaxDistributionSwitch},
    {"NPTSMWD", 0, kMaxDistributionPoints},
    {"NSITES", 0, kMaxSites},
    {"UPPER", 1, INT_MAX},
};

// The place of a name in kSizeRanges (as a member is named: upper case), or
// -1 for a parameter that sizes nothing.
constexpr int sizeRangeIndex(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kSizeRanges)); ++i)
        if (name == kSizeRanges[i].name) return i;
    return -1;
}

constexpr bool inRange(const SizeRange& r, long long v) { return r.lower <= v && v <= r.upper; }

// Whether a member named by kSizeRanges[I] holds a value of its range: an
// integer parameter, or a link to the global one. A member of another name
// (I = -1) sizes nothing.
template <int I, class M>
bool memberSizeInRange(const Read& r, M& member) {
    if constexpr (I < 0) {
        return true;
    } else if constexpr (std::is_base_of_v<QV_INTEGERPARAMETER, M>) {
        return inRange(kSizeRanges[I], r.value(*member));
    } else {
        static_assert(std::is_base_of_v<QV_INTEGERPARAMETER, std::remove_pointer_t<decltype(member.GlobalLink())>>,
                      "a size is an integer parameter or a link to one");
        return inRange(kSizeRanges[I], r.value(*member.GlobalLink()));
    }
}

// A count read from a size: none when negative or beyond `limit`.
constexpr int boundedCount(long long n, int limit) { return n <= 0 || n > limit ? 0 : static_cast<int>(n); }

// A count that is the product of two sizes, formed without overflow: none
// when either factor is below 1 (two negatives give none too) or the product
// lies beyond `limit`.
constexpr int boundedProduct(long long a, long long b, int limit) {
    if (a <= 0 || b <= 0 || a > limit || b > limit) return 0;
    return boundedCount(a * b, limit);
}

// The intervals of a distribution: its switch (PSDCI, PSDNC) times the
// interval count, as a size.
constexpr int distributionSize(long long distributionSwitch, long long intervals) {
    return boundedProduct(distributionSwitch, intervals, kMaxIntervals);
}

// Whether a distribution's switch times the interval count lies within what
// a distribution holds (a factor below 1 makes an empty one, which does).
constexpr bool distributionInRange(long long distributionSwitch, long long intervals) {
    return distributionSwitch <= 0 || intervals <= 0 || distributionSize(distributionSwitch, intervals) > 0;
}

// The interval count of a global link (NINTERVALSCI, NINTERVALSNC) as a size.
template <class Link>
int intervalsOf(const Read& r, Link& link) {
    return boundedCount(r.value(*link.GlobalLink()), kMaxIntervals);
}

}  // namespace kv
