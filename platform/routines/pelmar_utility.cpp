// The utility routines of "Pelmar": a guarded quotient, a limit, a ramp
// against a minimum, and the log-mean temperature difference of a
// two-stream exchanger. Each returns its derivatives when asked (call type
// 4); none ever hands back a value that is not a number: bad input leaves
// the failure flag set instead.
#include "databank.h"
#include "routine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using qvr::Call;
using qvr::Finite;

// ---------------------------------------------------------------------------
// Quotient x / y, regularised as x y / (y^2 + e^2): the same as x / y to
// double precision wherever |y| >= 1e-10, 0 at y = 0, bounded by |x| / (2 e),
// and smooth for every divisor, negative ones included.
constexpr double kDivideGuard = 1e-20;

bool Divide(Call& c) {
    const double x = c.In(0), y = c.In(1);
    if (!Finite(x) || !Finite(y)) return false;
    double q, dx, dy;
    if (std::fabs(y) > kDivideGuard) {
        const double r = kDivideGuard / y, s = 1 + r * r;
        q = x / y / s;
        dx = 1 / y / s;
        dy = -(x / y) / y * (1 - r * r) / (s * s);
    } else {
        const double r = y / kDivideGuard, s = 1 + r * r;
        q = x / kDivideGuard * r / s;
        dx = r / s / kDivideGuard;
        dy = x / kDivideGuard / kDivideGuard * (1 - r * r) / (s * s);
    }
    c.SetOut(0, q);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, dx);
        c.SetDerivative(0, 1, dy);
    }
    return true;
}

// ---------------------------------------------------------------------------
// x held between lo and hi (sharp). A value on a bound follows x. Bounds in
// the wrong order are an error, not something to guess at.
bool Limit(Call& c) {
    const double x = c.In(0), lo = c.In(1), hi = c.In(2);
    if (!Finite(x) || !Finite(lo) || !Finite(hi) || lo > hi) return false;
    c.SetOut(0, std::min(std::max(x, lo), hi));
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, x >= lo && x <= hi ? 1.0 : 0.0);
        c.SetDerivative(0, 1, x < lo ? 1.0 : 0.0);
        c.SetDerivative(0, 2, x > hi ? 1.0 : 0.0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// x ramped by a controlling value v against its minimum m: x r(t), with
// t = (v - m) / w over the width w = max(|m|, 1e-10) and r the smooth step
// 3t^2 - 2t^3 on [0, 1] (0 below, 1 above). The output follows x once v is
// a width clear of the minimum (twice a positive minimum) and vanishes as v
// comes down to it.
constexpr double kRampFloor = 1e-10;

bool MinRamp(Call& c) {
    const double x = c.In(0), v = c.In(1), m = c.In(2);
    if (!Finite(x) || !Finite(v) || !Finite(m)) return false;
    const bool floored = std::fabs(m) <= kRampFloor;
    const double w = floored ? kRampFloor : std::fabs(m);
    const double t = (v - m) / w;
    double r = 0, dr = 0;
    if (t >= 1) {
        r = 1;
    } else if (t > 0) {
        r = t * t * (3 - 2 * t);
        dr = 6 * t * (1 - t);
    }
    c.SetOut(0, x * r);
    if (c.WantsDerivatives()) {
        const double dw = floored ? 0.0 : (m < 0 ? -1.0 : 1.0);
        c.SetDerivative(0, 0, r);
        c.SetDerivative(0, 1, x * dr / w);
        c.SetDerivative(0, 2, x * dr * (-1 - t * dw) / w);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Log-mean temperature difference.
//
// Inputs: cold inlet, hot inlet, cold outlet, hot outlet (C), and the flow
// direction. Counter-current, the end differences are a = hot in - cold out
// and b = hot out - cold in; co-current a = hot in - cold in and
// b = hot out - cold out. The mean is (a - b) / ln(a / b), written as
// m u / atanh(u) with m = (a + b) / 2 and u = (a - b) / (a + b), so that it
// is exact at a = b (the mean is a) and taken from a series where |u| is
// small, without 0/0 or cancellation.
//
// A plain direction ("Countercurrent", "Cocurrent") prevents a crossover: a
// difference d below 1 mK is replaced by 1e-3 exp(d / 1e-3 - 1), which meets
// d with its slope at 1 mK and stays positive, so the mean stays positive and
// falls off steeply as a difference goes through zero.
//
// An "X" direction allows a crossover: differences of one sign give the
// exact mean (negative when both are negative), so heat may run from the
// "cold" side to the "hot" one. Differences of opposite signs are a state
// no exchanger reaches: heat runs from the warmer inlet, so one end has
// crossed, the one whose sign is not that of hot in - cold in. The mean
// there takes that end's sign, -s p q / (p + q) with p, q the magnitudes of
// the ends and s the sign of hot in - cold in: 0 where the crossed end is 0
// and where the other end is, so it meets the exact mean on both sides, and
// it moves with the crossed end. A duty U A times the mean then has no root
// at a crossed state: crossing takes more duty in the heat's direction than
// the mean gives in any. With equal inlets (no direction) the mean of
// opposite ends is -a b (a + b) / (a^2 + b^2), 0 where either end is; the
// mean of opposite ends jumps where the inlets pass each other (they are
// fixed in a solve).
constexpr double kSeriesBelow = 5e-3;   // |u| under which the series is used
constexpr double kClosest = 1e-3;       // K: where prevention starts
constexpr double kZero = 1e-150;        // K: a smaller difference counts as 0

struct Mean {
    double value;
    double sa, sb;  // a dL/da and b dL/db: finite even where a or b is not
};

// The mean of two differences that are positive or have underflowed to 0,
// with their logarithms (which stay exact when a difference underflows).
Mean LogMean(double a, double la, double b, double lb) {
    const double sum = a + b;
    if (!(sum > 0)) return {0, 0, 0};
    const double u = (a - b) / sum;
    if (std::fabs(u) < kSeriesBelow) {
        // u / atanh(u) = 1 - u^2/3 - 4u^4/45 - 44u^6/945 - ...
        const double u2 = u * u;
        const double g = 1 - u2 * (1.0 / 3 + u2 * (4.0 / 45 + u2 * (44.0 / 945)));
        const double dg = -u * (2.0 / 3 + u2 * (16.0 / 45 + u2 * (264.0 / 945)));
        return {sum / 2 * g, a * (g / 2 + dg * b / sum), b * (g / 2 - dg * a / sum)};
    }
    const double d = la - lb, diff = a - b;
    return {diff / d, (a * d - diff) / (d * d), (diff - b * d) / (d * d)};
}

struct Lmtd {
    double value, da, db;  // the mean and its derivatives by a and b
};

Lmtd Prevented(double a, double b) {
    // The difference as the mean sees it, its logarithm, and the factor that
    // turns a scaled partial into a derivative by the difference itself.
    auto kept = [](double d, double& f, double& lf, double& scale) {
        if (d >= kClosest) {
            f = d;
            lf = std::log(d);
            scale = 1 / d;
        } else {
            lf = std::log(kClosest) + d / kClosest - 1;
            f = std::exp(lf);
            scale = 1 / kClosest;
        }
    };
    double fa, la, ka, fb, lb, kb;
    kept(a, fa, la, ka);
    kept(b, fb, lb, kb);
    const Mean m = LogMean(fa, la, fb, lb);
    return {m.value, m.sa * ka, m.sb * kb};
}

// `direction`: the sign of hot in - cold in, the way heat runs.
Lmtd CrossoverAllowed(double a, double b, double direction) {
    if (std::fabs(a) < kZero) a = 0;
    if (std::fabs(b) < kZero) b = 0;
    if (a > 0 && b > 0) {
        const Mean m = LogMean(a, std::log(a), b, std::log(b));
        return {m.value, m.sa / a, m.sb / b};
    }
    if (a < 0 && b < 0) {
        // The mirror image: L(a, b) = -L(-a, -b).
        const Mean m = LogMean(-a, std::log(-a), -b, std::log(-b));
        return {-m.value, m.sa / -a, m.sb / -b};
    }
    if (a == 0 && b == 0) return {0, 0.5, 0.5};  // the limit along a = b
    if (direction != 0) {
        // Opposite signs, or one end 0: the crossed end e (not of the
        // heat's sign) and the other, f. L = e |f| / (|e| + |f|), with
        // dL/de = f^2 / (|e| + |f|)^2 and dL/df = -e^2 / (|e| + |f|)^2.
        const bool aCrossed = direction > 0 ? a <= 0 : a >= 0;
        const double e = aCrossed ? a : b, f = aCrossed ? b : a;
        const double p = std::fabs(e), q = std::fabs(f), sum = p + q;
        const double value = e * (q / sum), de = (q / sum) * (q / sum), df = -(p / sum) * (p / sum);
        return aCrossed ? Lmtd{value, de, df} : Lmtd{value, df, de};
    }
    // Opposite signs with equal inlets: scaled so that nothing overflows;
    // the derivatives are of degree 0 and need no scale.
    const double s = std::max(std::fabs(a), std::fabs(b));
    const double x = a / s, y = b / s, q = x * x + y * y;
    const double n = -x * y * (x + y);
    return {s * n / q, ((-2 * x * y - y * y) * q - n * 2 * x) / (q * q),
            ((-x * x - 2 * x * y) * q - n * 2 * y) / (q * q)};
}

enum class Arrangement { Counter, Co };

// The flow direction: one of the four names, ignoring letter case and blanks
// or NULs around it.
bool ReadDirection(const char* field, Arrangement& arrangement, bool& allowCrossover) {
    std::string s(field, ConstProcValue::kStringWidth);
    const size_t end = s.find_last_not_of(std::string(" \0", 2));
    const size_t begin = s.find_first_not_of(std::string(" \0", 2));
    s = end == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const struct {
        const char* name;
        Arrangement arrangement;
        bool allow;
    } kDirections[] = {{"countercurrent", Arrangement::Counter, false},
                       {"cocurrent", Arrangement::Co, false},
                       {"countercurrentx", Arrangement::Counter, true},
                       {"cocurrentx", Arrangement::Co, true}};
    for (const auto& d : kDirections)
        if (s == d.name) {
            arrangement = d.arrangement;
            allowCrossover = d.allow;
            return true;
        }
    return false;
}

bool LogMeanTemperatureDifference(Call& c) {
    const double coldIn = c.In(0), hotIn = c.In(1), coldOut = c.In(2), hotOut = c.In(3);
    for (double t : {coldIn, hotIn, coldOut, hotOut})
        if (!Finite(t) || t <= -qvr::kT0) return false;
    Arrangement arrangement;
    bool allow;
    if (!ReadDirection(c.InText(4), arrangement, allow)) return false;
    const bool counter = arrangement == Arrangement::Counter;
    const double a = counter ? hotIn - coldOut : hotIn - coldIn;
    const double b = counter ? hotOut - coldIn : hotOut - coldOut;
    const double direction = hotIn > coldIn ? 1 : hotIn < coldIn ? -1 : 0;
    const Lmtd l = allow ? CrossoverAllowed(a, b, direction) : Prevented(a, b);
    c.SetOut(0, l.value);
    if (c.WantsDerivatives()) {
        c.SetDerivative(0, 0, counter ? -l.db : -l.da);
        c.SetDerivative(0, 1, l.da);
        c.SetDerivative(0, 2, counter ? -l.da : -l.db);
        c.SetDerivative(0, 3, l.db);
        c.SetDerivative(0, 4, 0.0);
    }
    return true;
}

}  // namespace

QV_ROUTINE(ZU55ZI_spdivi, 2, Divide)
QV_ROUTINE(ZU55ZI_splim, 3, Limit)
QV_ROUTINE(ZU55ZI_spminrmp, 3, MinRamp)
QV_ROUTINE(ZU55ZI_splmtd, 5, LogMeanTemperatureDifference)
