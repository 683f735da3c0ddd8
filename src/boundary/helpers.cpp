/*
 * Implements the shared conversions and set tests declared in helpers.h over the platform's
 * SUValue set values. Integer results are clamped into int's range instead of overflowing, and
 * missing or non-numeric input gives 0. NameSet reads a set once into a hash set, case-folding
 * names, so that later membership tests need not scan the set again.
 */
#include "boundary/helpers.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

int SetElementCount(const SUValue& set) { return set.SetSize(); }

// strtoll's end pointer separates "0" from text with no digits: "abc" leaves end at text and gives
// 0, "12ab" gives 12, and "99999999999" clamps to INT_MAX.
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
    // A set value (type code 8) of names (1) or of integers (2).
    const int t = value.ValueType();
    if ((t & 8) == 0 || value.SetSize() == 0) return 0;
    return (t & (1 | 4)) != 0 ? StringToInteger(value.String(0)) : value.Integer(0);
}

// The clamping happens before the cast because converting a double outside int's range is
// undefined; 3.9 gives 3 and -3.9 gives -3.
int RealToInteger(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

int StringInSet(const char* s, const SUValue& set) { return set >= s; }

namespace {
// A name as the platform compares it (SUValue::CompareCI): every byte
// lowered.
std::string Folded(const char* name) {
    std::string out(name ? name : "");
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

NameSet::NameSet(const Read& r, const SUValue& set) : m_int((set.ValueType() & 2) != 0) {
    const size_t n = static_cast<size_t>(set.SetSize());
    if (m_int) {
        m_ints.reserve(n);
        EachInteger(r, set, [&](int i) { m_ints.insert(i); });
    } else {
        m_names.reserve(n);
        EachName(r, set, [&](const char* name) { m_names.insert(Folded(name)); });
    }
}

bool NameSet::contains(const char* name) const {
    if (!name) return false;
    if (!m_int) return m_names.count(Folded(name)) != 0;
    // An integer set holds a text that is exactly one of its integers.
    char* end = nullptr;
    const long long v = std::strtoll(name, &end, 10);
    // The whole text must parse: "3" matches the element 3, while "3x" and "" match nothing.
    if (end == name || *end || v < INT_MIN || v > INT_MAX) return false;
    return m_ints.count(static_cast<int>(v)) != 0;
}

bool NameSet::contains(int i) const {
    return m_int ? m_ints.count(i) != 0 : m_names.count(std::to_string(i)) != 0;
}

int LogicalNot(bool b) { return b ? 0 : 1; }

bool HoldsInteger(const SUValue& set, int i) {
    // 16 bytes hold the longest int text, "-2147483648", plus its terminator.
    char key[16];
    std::snprintf(key, sizeof key, "%d", i);
    return (set >= key) != 0;
}

}  // namespace kv
