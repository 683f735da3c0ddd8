// One-line functions that the generated model code shares, and the loops
// over set values.
#pragma once
#include "duviza/core.h"
#include "duviza/procedure.h"
#include "runtime/read.h"

#include <string>
#include <unordered_set>

namespace kv {

// The type code of a set value, without the kind of its elements: a set
// value made from it is empty.
constexpr unsigned short kSetTypeCode = 8;
// An empty set value.
inline QV_SetValue EmptySet() { return QV_SetValue(kSetTypeCode); }
// A copy of a set value as a string-set value. A set value is copied only
// as a QV_StrSetValue or a QV_IntSetValue made from it; this one also
// copies a QV_StrSetValue (a function handing out a set value it built),
// which has no copy constructor of its own.
inline QV_StrSetValue StrSetCopy(const SUValue& v) { return QV_StrSetValue(v); }

// The string set of component names of a component list.
inline QV_Set& SetOf(QV_COMPONENTLISTNAME& list) { return static_cast<QV_STRINGSET&>(*list); }

// The option of a name of a component list ("SEGMENTS", ...), read through
// its v().
inline QV_ComponentListOption Option(QV_COMPONENTLISTNAME& list, const char* name) {
    QV_ComponentListOptionArray& options = *list;
    return (*options)(name);
}

// The size of a set (the language's set-size function).
int SetElementCount(const SUValue& set);
// The integer at the start of a text, 0 when it does not start with one (the
// C rule); out-of-range text is clamped instead of being undefined.
int StringToInteger(const char* text);
// The integer a value stands for: the first element of a non-empty set (a
// text element read as StringToInteger reads it), else 0.
int ValueToInteger(const SUValue& value);
// x truncated toward zero; NaN gives 0 and values beyond the range of int
// give its nearest end.
int RealToInteger(double x);
// Nonzero when the string is an element of the set.
int StringInSet(const char* s, const SUValue& set);
// The elements of a set, read once, for testing many names against it:
// a test costs the length of the name where `set >= name` may scan the whole
// set, so that a loop over one set testing each element against another stays
// linear. It answers as the set answered when it was read (names compare
// ignoring case; an integer set holds the texts of its integers) and does
// not follow later changes of the set. The operation's reader reads the
// elements.
class NameSet {
public:
    NameSet(const Read& r, const SUValue& set);
    bool contains(const char* name) const;
    bool contains(int i) const;

private:
    bool m_int;
    std::unordered_set<std::string> m_names;  // case-folded
    std::unordered_set<int> m_ints;
};
// 1 when b is false, else 0.
int LogicalNot(bool b);
inline double Square(double x) { return x * x; }

// f(name) for every element of a set, in set order, through the platform's
// set iterators (an integer element as its text, "3"); f(i) for every
// element of a set of integers. The operation's reader reads the elements.
template <class F>
void EachName(const Read& r, const SUValue& set, F f) {
    QV_StringSetIter it(set);
    while (it.Next()) f(r.name(it));
}
template <class F>
void EachInteger(const Read& r, const SUValue& set, F f) {
    QV_IntegerSetIter it(set);
    while (it.Next()) f(r.number(it));
}
// Whether an integer is an element of a set (compared as the platform
// compares a key: its decimal text).
bool HoldsInteger(const SUValue& set, int i);

}  // namespace kv
