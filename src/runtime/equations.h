// The one description of a model's equations, visited by two sinks.
//
// A model writes `void Equations(kv::Eqs& q)` once. SetUpEquations runs it
// with the registration sink (SetGroupLimits and AddNonZero), JacPattern
// with the emission sink (AddEquation, AddOp and AddTerm). Both see the same
// statements in the same order under the same tests and loops, give each
// equation the same group, and register one non-zero per variable or
// parameter operand of its stream: the two passes mirror each other by
// construction. Each reads the members' current values through its own
// accessors (runtime/read.h): the Eqs is the pass's reader.
#pragma once
#include "duviza/procedure.h"
#include "runtime/alloc.h"
#include "runtime/expr.h"
#include "runtime/read.h"

#include <cstdio>
#include <type_traits>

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

// The arguments of one procedure call, in the routine's order, inputs
// first. A model writes them once, as a function of a ProcArgs; the
// procedure statement runs that function for every registration pass, and
// once beforehand without a procedure to find out whether every operand
// exists (a call with a missing operand is skipped by both passes alike).
// The sets of vectors are read through the pass's reader.
class ProcArgs {
public:
    ProcArgs(QV_DynamicProcExtensions* p, const Read& r) : m_p(p), m_read(r) {}
    bool ok() const { return m_ok; }

    // A scalar variable or parameter.
    void var(QV_VarParam* v) {
        if (!v) m_ok = false;
        else if (m_p) m_p->AddVariableArgument(v);
    }
    void var(QV_VarParam& v) { var(&v); }

    // A vector over a set: element(key) for each element, in set order, the
    // key being the element's text.
    template <class F>
    void vector(const SUValue& set, F element) {
        QV_StringSetIter it(set);
        if (m_p) {
            m_p->BeginArrayArgument();
            m_p->AddDimension(it.Elements());
        }
        while (it.Next()) add(element(m_read.name(it)));
    }
    template <class F>
    void vector(QV_Set& set, F element) {
        vector(m_read.value(set), element);
    }

    // A matrix over two sets, the first index varying fastest.
    template <class F>
    void matrix(const SUValue& first, const SUValue& second, F element) {
        QV_StringSetIter i(first), j(second);
        if (m_p) {
            m_p->BeginArrayArgument();
            m_p->AddDimension(i.Elements());
            m_p->AddDimension(j.Elements());
        }
        while (j.Next()) {
            i.Reset();
            while (i.Next()) add(element(m_read.name(i), m_read.name(j)));
        }
    }

    // Constants: values, or the current element of a set iterator.
    void integer(int v) {
        if (m_p) m_p->AddIntegerConstant(v);
    }
    void real(double v) {
        if (m_p) m_p->AddRealConstant(v);
    }
    void string(const char* v) {
        if (m_p) m_p->AddStringConstant(v);
    }
    void integerOf(QV_SetIter& it) {
        if (m_p) m_p->AddIntegerFromSet(&it);
    }
    void stringOf(QV_SetIter& it) {
        if (m_p) m_p->AddStringFromSet(&it);
    }

private:
    void add(QV_VarParam* e) {
        if (!e) m_ok = false;
        else if (m_p) m_p->AddElement(e);
    }

    QV_DynamicProcExtensions* m_p;
    Read m_read;
    bool m_ok = true;
};

class Eqs : public Read {
public:
    enum Mode { SetUp, Pattern };

    // `owner` is the model under which SetUpEquations registers procedure
    // calls: the model's container when that is a model, else (null) the
    // model itself. JacPattern registers them under the model itself.
    Eqs(QV_ModelTypeEx& model, Mode mode, int groupBase, int& n, long long*& rows, long long*& cols,
        QV_ModelTypeEx* owner = nullptr)
        : Read(mode == Pattern),
          m_model(model),
          m_owner(owner ? *owner : model),
          m_mode(mode),
          m_base(groupBase),
          m_n(n),
          m_rows(rows),
          m_cols(cols) {}

    Mode mode() const { return m_mode; }
    int count() const { return m_n; }
    int groupBase() const { return m_base; }
    QV_ModelTypeEx& model() { return m_model; }
    // Statements skipped because an operand was missing (the platform
    // counts the look-ups that found nothing).
    int skipped() const { return m_skipped; }

    // An explicit equation with group offset k.
    void equation(const Name& name, int k, const Rel& r) {
        if (!r.residual.valid()) {
            skip();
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
        // A condition with a missing operand: the whole construct is skipped
        // by both passes alike.
        if (!cond.x.valid()) {
            skip();
            return;
        }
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

    // A procedure call with group offset k, identified by `statement` (a
    // constant distinct per call statement of the library). `args` registers
    // the arguments (see ProcArgs). In SetUpEquations a temporary object
    // counts the call's equations and non-zeros; in JacPattern an allocated
    // object registers its arguments twice (sizing, then binding), creates
    // its equations and is released. SetUpEquations counts the call under
    // the registration owner, JacPattern adds it under the model itself.
    template <class P, class A>
        requires P::kHasList
    void procedure(const Name& label, int k, int statement, QV_COMPONENTLISTNAME* list, A args) {
        // The procedure keeps the model's own list (the member itself), on
        // which its routine calls are bracketed (BeginPropertiesCall).
        callProcedure<P>(label, k, statement, list, args);
    }
    template <class P, class A>
        requires(!P::kHasList)
    void procedure(const Name& label, int k, int statement, A args) {
        callProcedure<P>(label, k, statement, nullptr, args);
    }

private:
    template <class P>
    static P* newProcedure(bool setUp, QV_COMPONENTLISTNAME* list) {
        if constexpr (P::kHasList) return allocate<P>(setUp, P::kMode, list);
        else return allocate<P>(setUp, P::kMode);
    }

    template <class P, class A>
    void callProcedure(const Name& label, int k, int statement, QV_COMPONENTLISTNAME* list, A& args) {
        {
            ProcArgs check(nullptr, *this);
            args(check);
            if (!check.ok()) {
                skip();
                return;
            }
        }
        const int group = m_base + k;
        if (m_mode == SetUp) {
            auto count = [&](P& p) {
                ProcArgs a(&p, *this);
                args(a);
                // The call's non-zeros join the count the platform's model
                // part keeps.
                m_model.m_nNonZeros += static_cast<int>(p.CountEquations(&m_owner, group, &m_n));
            };
            if constexpr (P::kHasList) {
                P p(true, P::kMode, list);
                count(p);
            } else {
                P p(true, P::kMode);
                count(p);
            }
            return;
        }
        P* p = newProcedure<P>(false, list);
        if (!p) {
            skip();  // the mirror check reports the missing call
            return;
        }
        for (int pass = 0; pass < 2; ++pass) {
            ProcArgs a(p, *this);
            args(a);
            p->EndArguments();
        }
        p->AddEquations(group, statement, m_rows, m_cols, m_n, &m_model, label.c_str(), P::kEquationFlag);
        p->Release();
    }

    void skip() { ++m_skipped; }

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
    QV_ModelTypeEx& m_owner;
    Mode m_mode;
    int m_base;
    int& m_n;
    long long*& m_rows;
    long long*& m_cols;
    int m_skipped = 0;
};

}  // namespace kv
