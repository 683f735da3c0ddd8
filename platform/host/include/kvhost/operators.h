// The host's side of the operator table (duviza/operators.def): how each
// operator prints, and its rule, the value and the derivative by its
// operands. The evaluator (evaluate.cpp) dispatches on the table's rows, so
// a row without its rule here does not compile.
#pragma once
#include "duviza/standin/model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace kvhost::ops {

// A number as messages and printed streams show it.
inline std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// ---------------------------------------------------------------------------
// Printing: the form and binding columns of the table.
enum class Form { NotPrinted, Sign, Infix, Call };
enum class Binding { Or = 1, And, Compare, Add, Mul, Unary, Power, Atom };
struct Printing {
    Form form = Form::NotPrinted;
    Binding binding = Binding::Atom;
    const char* text = "";
};

inline Printing PrintingOf(int code) {
    switch (code) {
#define QV_OPERATOR(name, number, arity, form, binding, text) \
    case number: return {Form::form, Binding::binding, text};
#include "duviza/operators.def"
#undef QV_OPERATOR
        default: return {};
    }
}

// ---------------------------------------------------------------------------
// One operator node as its rule sees it: the operands' values, the result
// the rule sets, and in a derivative pass the operands' derivatives by the
// slots (rows of `slots` doubles) and the node's own row, zero unless the
// rule sets it. A rule that finds no value or no derivative calls Fail.
//
// With `magnitude`, each row carries one more entry after the slots: the
// node's rounding magnitude, a bound on the error of its computed value in
// units of the rounding (a running error bound, to first order). The rules
// need not know it: Chain and Add carry it with the magnitudes of their
// coefficients, |ca| m(a) + |cb| m(b), and the evaluator adds the node's
// own rounding after the rule.
class Operands {
public:
    Operands(const double* values, const int* kids, size_t count, const double* tangents, double* row, size_t slots,
             size_t position, std::string* error, bool magnitude = false)
        : m_values(values), m_kids(kids), m_count(count), m_tangents(tangents), m_row(row), m_slots(slots),
          m_stride(slots + (magnitude ? 1 : 0)), m_position(position), m_error(error) {}

    size_t Count() const { return m_count; }
    double operator[](size_t i) const { return m_values[m_kids[i]]; }
    double value = 0;

    // Derivative pass only.
    // Whether operand i depends on any slot.
    bool Varies(size_t i) const {
        const double* a = Tangent(i);
        for (size_t j = 0; j < m_slots; ++j)
            if (a[j] != 0) return true;
        return false;
    }
    // The node's derivative: ca times operand 0's plus cb times operand 1's.
    void Chain(double ca, double cb = 0) {
        const double* a = Tangent(0);
        const double* b = m_count > 1 ? Tangent(1) : nullptr;
        for (size_t j = 0; j < m_slots; ++j) m_row[j] = ca * a[j] + (b ? cb * b[j] : 0.0);
        if (m_stride > m_slots)
            m_row[m_slots] = std::fabs(ca) * a[m_slots] + (b ? std::fabs(cb) * b[m_slots] : 0.0);
        m_set = true;
    }
    // Adds operand i's derivative to the node's.
    void Add(size_t i) {
        if (!m_set) ClearRow();
        const double* a = Tangent(i);
        for (size_t j = 0; j < m_stride; ++j) m_row[j] += a[j];
    }
    // After the rule: a derivative it did not set is zero.
    void ClearRowUnlessSet() {
        if (!m_set) ClearRow();
    }

    // " at position N": where the operator stands in its stream.
    std::string Where() const { return " at position " + std::to_string(m_position); }
    void Fail(const std::string& what) {
        m_failed = true;
        if (m_error) *m_error = what;
    }
    bool Failed() const { return m_failed; }

private:
    const double* Tangent(size_t i) const { return m_tangents + static_cast<size_t>(m_kids[i]) * m_stride; }
    void ClearRow() {
        std::fill(m_row, m_row + m_stride, 0.0);
        m_set = true;
    }

    const double* m_values;
    const int* m_kids;
    size_t m_count;
    const double* m_tangents;
    double* m_row;
    size_t m_slots;
    size_t m_stride;  // the row's length: the slots, and the magnitude when carried
    size_t m_position;
    std::string* m_error;
    bool m_failed = false;
    bool m_set = false;  // the row holds the node's derivative
};

// ---------------------------------------------------------------------------
// The rules, one per row: Value sets o.value from the operands, Derivative
// (called after Value, in a derivative pass) sets the node's derivative.
// A domain error is reported, never replaced by a quiet value.
template <EOp>
struct Rule;

// Logic and comparisons: 1 or 0, flat wherever the derivative exists.
struct Flat {
    static void Derivative(Operands&) {}
};

// EndList only closes a Sigma's operands; the parser never makes it a node.
template <>
struct Rule<EOp::EndList> : Flat {
    static void Value(Operands& o) { o.Fail("EndList without Sigma" + o.Where()); }
};

template <>
struct Rule<EOp::UnaryPlus> {
    static void Value(Operands& o) { o.value = o[0]; }
    static void Derivative(Operands& o) { o.Chain(1); }
};

template <>
struct Rule<EOp::UnaryMinus> {
    static void Value(Operands& o) { o.value = -o[0]; }
    static void Derivative(Operands& o) { o.Chain(-1); }
};

template <>
struct Rule<EOp::And> : Flat {
    static void Value(Operands& o) { o.value = (o[0] != 0 && o[1] != 0) ? 1 : 0; }
};

template <>
struct Rule<EOp::Or> : Flat {
    static void Value(Operands& o) { o.value = (o[0] != 0 || o[1] != 0) ? 1 : 0; }
};

template <>
struct Rule<EOp::Greater> : Flat {
    static void Value(Operands& o) { o.value = o[0] > o[1] ? 1 : 0; }
};

template <>
struct Rule<EOp::Less> : Flat {
    static void Value(Operands& o) { o.value = o[0] < o[1] ? 1 : 0; }
};

template <>
struct Rule<EOp::GreaterEqual> : Flat {
    static void Value(Operands& o) { o.value = o[0] >= o[1] ? 1 : 0; }
};

template <>
struct Rule<EOp::Plus> {
    static void Value(Operands& o) { o.value = o[0] + o[1]; }
    static void Derivative(Operands& o) { o.Chain(1, 1); }
};

template <>
struct Rule<EOp::Minus> {
    static void Value(Operands& o) { o.value = o[0] - o[1]; }
    static void Derivative(Operands& o) { o.Chain(1, -1); }
};

template <>
struct Rule<EOp::Times> {
    static void Value(Operands& o) { o.value = o[0] * o[1]; }
    static void Derivative(Operands& o) { o.Chain(o[1], o[0]); }
};

template <>
struct Rule<EOp::Divide> {
    static void Value(Operands& o) {
        if (o[1] == 0) return o.Fail("division by zero" + o.Where() + " (numerator " + Num(o[0]) + ")");
        o.value = o[0] / o[1];
    }
    static void Derivative(Operands& o) {
        const double a = o[0], b = o[1];
        o.Chain(1 / b, -a / (b * b));
    }
};

template <>
struct Rule<EOp::Power> {
    static void Value(Operands& o) {
        const double a = o[0], b = o[1];
        if (a < 0 && std::floor(b) != b)
            return o.Fail("power with negative base " + Num(a) + " and non-integer exponent " + Num(b) + o.Where());
        if (a == 0 && b < 0) return o.Fail("power of zero with negative exponent " + Num(b) + o.Where());
        o.value = std::pow(a, b);
    }
    // d(a^b) = b a^(b-1) da + a^b ln(a) db; the second term only where the
    // exponent varies, which needs a positive base.
    static void Derivative(Operands& o) {
        const double a = o[0], b = o[1];
        const double da = b == 0 ? 0.0 : b * std::pow(a, b - 1);
        double db = 0;
        if (o.Varies(1)) {
            if (a <= 0) return o.Fail("power with varying exponent at non-positive base " + Num(a) + o.Where());
            db = o.value * std::log(a);
        }
        if (!std::isfinite(da) && o.Varies(0))
            return o.Fail("power " + Num(a) + "^" + Num(b) + " has no finite derivative" + o.Where());
        o.Chain(std::isfinite(da) ? da : 0.0, db);
    }
};

template <>
struct Rule<EOp::Sqrt> {
    static void Value(Operands& o) {
        if (o[0] < 0) return o.Fail("sqrt of negative number " + Num(o[0]) + o.Where());
        o.value = std::sqrt(o[0]);
    }
    static void Derivative(Operands& o) {
        if (o[0] == 0 && o.Varies(0)) return o.Fail("sqrt at 0 has no finite derivative" + o.Where());
        o.Chain(o[0] == 0 ? 0.0 : 0.5 / o.value);
    }
};

template <>
struct Rule<EOp::Ln> {
    static void Value(Operands& o) {
        if (o[0] <= 0) return o.Fail("ln of non-positive number " + Num(o[0]) + o.Where());
        o.value = std::log(o[0]);
    }
    static void Derivative(Operands& o) { o.Chain(1 / o[0]); }
};

// At a kink the derivative is that of the side that holds from there on
// upwards: abs at 0 as +x, max and min of equal operands as the first.
template <>
struct Rule<EOp::Abs> {
    static void Value(Operands& o) { o.value = std::fabs(o[0]); }
    static void Derivative(Operands& o) { o.Chain(o[0] < 0 ? -1.0 : 1.0); }
};

template <>
struct Rule<EOp::Max> {
    static bool First(const Operands& o) { return !(o[1] > o[0]); }
    static void Value(Operands& o) { o.value = First(o) ? o[0] : o[1]; }
    static void Derivative(Operands& o) { o.Chain(First(o) ? 1 : 0, First(o) ? 0 : 1); }
};

template <>
struct Rule<EOp::Min> {
    static bool First(const Operands& o) { return !(o[1] < o[0]); }
    static void Value(Operands& o) { o.value = First(o) ? o[0] : o[1]; }
    static void Derivative(Operands& o) { o.Chain(First(o) ? 1 : 0, First(o) ? 0 : 1); }
};

template <>
struct Rule<EOp::Sqr> {
    static void Value(Operands& o) { o.value = o[0] * o[0]; }
    static void Derivative(Operands& o) { o.Chain(2 * o[0]); }
};

// The sum of a list of any length (empty: 0).
template <>
struct Rule<EOp::Sigma> {
    static void Value(Operands& o) {
        o.value = 0;
        for (size_t i = 0; i < o.Count(); ++i) o.value += o[i];
    }
    static void Derivative(Operands& o) {
        for (size_t i = 0; i < o.Count(); ++i) o.Add(i);
    }
};

}  // namespace kvhost::ops
