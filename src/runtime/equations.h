// The one description of a model's equations, visited by two sinks.
//
// A model writes `void Equations(kv::Eqs& q)` once. SetUpEquations runs it
// with the registration sink (SetGroupLimits and AddNonZero), JacPattern
// with the emission sink (AddEquation, AddOp and AddTerm). Both see the same
// statements in the same order under the same tests and loops, give each
// equation the same group, and register one non-zero per variable or
// parameter operand of its stream: the two passes mirror each other by
// construction.
#pragma once
#include "runtime/expr.h"

#include <cstdio>

namespace kv {

// An equation's name: the statement's label, or QV_Eqn followed by the
// statement's ordinal.
class Name {
public:
    Name(const char* label) : m_p(label) {}
    static Name eqn(int ordinal) {
        Name n(nullptr);
        std::snprintf(n.m_buf, sizeof n.m_buf, "QV_Eqn%d", ordinal);
        n.m_p = n.m_buf;
        return n;
    }
    Name(const Name& o) : m_p(o.m_p == o.m_buf ? m_buf : o.m_p) {
        for (unsigned i = 0; i < sizeof m_buf; ++i) m_buf[i] = o.m_buf[i];
    }
    const char* c_str() const { return m_p; }

private:
    const char* m_p;
    char m_buf[24] = {};
};
inline Name eqn(int ordinal) { return Name::eqn(ordinal); }

class Eqs {
public:
    enum Mode { SetUp, Pattern };

    Eqs(QV_ModelTypeEx& model, Mode mode, int groupBase, int& n, long long*& rows, long long*& cols)
        : m_model(model), m_mode(mode), m_base(groupBase), m_n(n), m_rows(rows), m_cols(cols) {}

    Mode mode() const { return m_mode; }
    int count() const { return m_n; }
    int groupBase() const { return m_base; }
    QV_ModelTypeEx& model() { return m_model; }
    // Statements skipped because an operand was missing.
    int skipped() const { return m_skipped; }

    // An explicit equation with group offset k.
    void equation(const Name& name, int k, const Rel& r) {
        if (!r.residual.valid()) {
            ++m_skipped;
            return;
        }
        const int group = m_base + k;
        if (m_mode == SetUp) {
            m_model.SetGroupLimits(group);
            ++m_n;
            for (const Tok& t : r.residual.tokens())
                if (t.kind == Tok::Var) m_model.AddNonZero(*t.var);
            return;
        }
        m_model.AddEquation(name.c_str(), m_n, group);
        emit(r.residual, m_n - 1);
    }

    // A run-time conditional: the platform picks `then` while `cond` holds,
    // else `otherwise`; both alternatives register the same number of
    // equations at the same indices.
    template <class Then, class Else>
    void runtimeIf(const char* name, const Cond& cond, Then then, Else otherwise) {
        const int s = m_n;
        then();
        m_model.AddConditional();
        if (m_mode == Pattern) {
            m_model.AddCondExpress(s, name, 1);
            emit(cond.x, m_n - 1);
            m_model.EndCondExpress(m_n - 1);
        }
        m_n = s;
        otherwise();
        m_model.AddConditional();
    }

private:
    void emit(const X& x, int e) {
        for (const Tok& t : x.tokens()) {
            switch (t.kind) {
                case Tok::Op: m_model.AddOp(static_cast<EOp>(t.op), e); break;
                case Tok::Real: m_model.AddTerm(t.real, e); break;
                case Tok::Int: m_model.AddTerm(t.integer, e); break;
                case Tok::Var: m_model.AddTerm(*t.var, m_rows, m_cols, e); break;
            }
        }
    }

    QV_ModelTypeEx& m_model;
    Mode m_mode;
    int m_base;
    int& m_n;
    long long*& m_rows;
    long long*& m_cols;
    int m_skipped = 0;
};

}  // namespace kv
