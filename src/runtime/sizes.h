// Sizes taken from user input.
//
// A few integer parameters say how large sets, arrays and the loops over
// them are: the numbers of particle-size intervals, the switches that
// multiply them into a port's interval set, the number of sample points of
// the molecular-weight distribution and the number of catalyst sites. A
// user gives them, directly or through a flowsheet option, so each has a
// valid range here whose upper end lies far above any real use. The range is
// given to the parameter when it is declared (a member) or made (a global),
// and the platform refuses a value outside it as it refuses any invalid
// value: the previous value stays and the model goes on with it.
//
// The code that sizes something from these values does not rely on that
// refusal alone, since a value can reach a parameter on other paths: it
// reads them through boundedCount and boundedProduct, which give no element
// for a negative value and never more than the limit.
#pragma once
#include <climits>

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

// The declared valid range of the integer parameters of one name, wherever
// a model declares or links them.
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

// A count read from a size: none when negative, at most `limit`.
constexpr int boundedCount(long long n, int limit) {
    return n <= 0 ? 0 : n >= limit ? limit : static_cast<int>(n);
}

// A count that is the product of two sizes, formed in 64 bits: none when
// either factor is below 1 (two negatives give none too), at most `limit`.
constexpr int boundedProduct(long long a, long long b, int limit) {
    if (a <= 0 || b <= 0) return 0;
    return boundedCount(a > limit || b > limit ? static_cast<long long>(limit) : a * b, limit);
}

// A product of two sizes as asked for: formed in 64 bits, none when either
// factor is below 1, at most the largest int. For a value the platform
// judges (a set it refuses beyond its size limit), never for a count the
// library sizes or loops by.
constexpr int requestedProduct(long long a, long long b) {
    if (a <= 0 || b <= 0) return 0;
    return a > INT_MAX / b ? INT_MAX : static_cast<int>(a * b);
}

// The intervals of a distribution: its switch (PSDCI, PSDNC) times the
// interval count, as a size.
constexpr int distributionSize(long long distributionSwitch, long long intervals) {
    return boundedProduct(distributionSwitch, intervals, kMaxIntervals);
}

// The interval count of a global link (NINTERVALSCI, NINTERVALSNC) as a size.
template <class Link>
int intervalsOf(Link& link) {
    return boundedCount(link.GlobalLink()->v(), kMaxIntervals);
}

}  // namespace kv
