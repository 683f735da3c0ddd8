// One-line functions that the generated model code shares.
#pragma once
#include "duviza/core.h"

namespace kv {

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
// 1 when b is false, else 0.
int LogicalNot(bool b);
inline double Square(double x) { return x * x; }

}  // namespace kv
