// Expressions of model equations, built in prefix order.
//
// A model writes each equation once as an expression of these values; the
// same expression then drives both registration passes (see equations.h), so
// the operator stream of JacPattern and the non-zeros of SetUpEquations come
// from one description and cannot drift apart.
#pragma once
#include "duviza/model.h"
#include "runtime/read.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace kv {

// One token of a prefix stream.
struct Tok {
    enum Kind : unsigned char { Op, Real, Int, Var };
    Kind kind;
    int op = 0;
    double real = 0;
    int integer = 0;
    QV_VarParam* var = nullptr;
};

// An expression: its prefix token stream. `valid()` is false when an operand
// was missing (an array element that does not exist); such a statement is
// skipped by both passes alike.
class X {
public:
    X(int v) : m_t{{Tok::Int, 0, 0, v, nullptr}} {}
    X(double v) : m_t{{Tok::Real, 0, v, 0, nullptr}} {}
    static X term(QV_VarParam* v) {
        X x;
        if (v)
            x.m_t.push_back({Tok::Var, 0, 0, 0, v});
        else
            x.m_ok = false;
        return x;
    }
    static X op(EOp code, std::initializer_list<const X*> args) {
        X x;
        x.m_t.push_back({Tok::Op, static_cast<int>(code), 0, 0, nullptr});
        for (const X* a : args) x.append(*a);
        return x;
    }
    void append(const X& o) {
        m_t.insert(m_t.end(), o.m_t.begin(), o.m_t.end());
        m_ok = m_ok && o.m_ok;
    }
    void push(EOp code) { m_t.push_back({Tok::Op, static_cast<int>(code), 0, 0, nullptr}); }
    bool valid() const { return m_ok; }
    const std::vector<Tok>& tokens() const { return m_t; }
    // A single literal, and its value.
    bool isLiteral() const { return m_t.size() == 1 && (m_t[0].kind == Tok::Int || m_t[0].kind == Tok::Real); }
    double literal() const { return m_t[0].kind == Tok::Int ? m_t[0].integer : m_t[0].real; }
    // A single literal zero (int 0 or real 0.0).
    bool isZero() const {
        return m_t.size() == 1 && ((m_t[0].kind == Tok::Int && m_t[0].integer == 0) ||
                                   (m_t[0].kind == Tok::Real && m_t[0].real == 0.0));
    }

private:
    X() = default;
    std::vector<Tok> m_t;
    bool m_ok = true;
};

// Operands.
inline X ref(QV_VarParam& v) { return X::term(&v); }
inline X ref(QV_VarParam* v) { return X::term(v); }
// A variable's time derivative.
inline X ddt(QV_Variable& v) { return X::term(&v.DERIVATIVE()); }

// Operators.
inline X operator+(const X& a, const X& b) { return X::op(EOp::Plus, {&a, &b}); }
inline X operator-(const X& a, const X& b) { return X::op(EOp::Minus, {&a, &b}); }
inline X operator*(const X& a, const X& b) { return X::op(EOp::Times, {&a, &b}); }
inline X operator/(const X& a, const X& b) { return X::op(EOp::Divide, {&a, &b}); }
inline X pow(const X& a, const X& b) { return X::op(EOp::Power, {&a, &b}); }
inline X max(const X& a, const X& b) { return X::op(EOp::Max, {&a, &b}); }
inline X min(const X& a, const X& b) { return X::op(EOp::Min, {&a, &b}); }
inline X sqrt(const X& a) { return X::op(EOp::Sqrt, {&a}); }
inline X ln(const X& a) { return X::op(EOp::Ln, {&a}); }
inline X abs(const X& a) { return X::op(EOp::Abs, {&a}); }
inline X sqr(const X& a) { return X::op(EOp::Sqr, {&a}); }

// A sum over the current elements of a set: f(key) for each, in set order,
// the key being the element's text ("3" for an integer element), read
// through the pass's reader.
template <class F>
X sigma(const Read& r, const SUValue& set, F f) {
    X x = X::op(EOp::Sigma, {});
    QV_StringSetIter it(set);
    while (it.Next()) x.append(f(r.name(it)));
    x.push(EOp::EndList);
    return x;
}
template <class F>
X sigma(const Read& r, QV_Set& set, F f) {
    return sigma(r, r.value(set), f);
}

// A condition of a run-time conditional.
struct Cond {
    X x;
};
inline Cond operator>(const X& a, const X& b) { return {X::op(EOp::Greater, {&a, &b})}; }
inline Cond operator<(const X& a, const X& b) { return {X::op(EOp::Less, {&a, &b})}; }
inline Cond operator>=(const X& a, const X& b) { return {X::op(EOp::GreaterEqual, {&a, &b})}; }
inline Cond operator&&(const Cond& a, const Cond& b) { return {X::op(EOp::And, {&a.x, &b.x})}; }
inline Cond operator||(const Cond& a, const Cond& b) { return {X::op(EOp::Or, {&a.x, &b.x})}; }

// An equation lhs = rhs; its residual is lhs - rhs, +lhs when rhs is 0,
// -rhs when lhs is 0, and -c + lhs (the negated literal first, as a real)
// when rhs is another literal c.
struct Rel {
    X residual;
};
inline Rel operator==(const X& lhs, const X& rhs) {
    if (rhs.isZero()) return {X::op(EOp::UnaryPlus, {&lhs})};
    if (lhs.isZero()) return {X::op(EOp::UnaryMinus, {&rhs})};
    if (rhs.isLiteral()) {
        const X negated(-rhs.literal());
        return {X::op(EOp::Plus, {&negated, &lhs})};
    }
    return {X::op(EOp::Minus, {&lhs, &rhs})};
}

}  // namespace kv
