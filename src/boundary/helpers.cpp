#include "boundary/helpers.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace kv {

int SetElementCount(const SUValue& set) { return set.SetSize(); }

int StringToInteger(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int ValueToInteger(const SUValue& value) {
    if (value.SetSize() == 0) return 0;
    return value.IsInteger() ? value.IntegerAt(0) : StringToInteger(value.StringAt(0));
}

int RealToInteger(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

int StringInSet(const char* s, const SUValue& set) { return set >= s; }

int LogicalNot(bool b) { return b ? 0 : 1; }

}  // namespace kv
