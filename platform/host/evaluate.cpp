// Expression streams: a model hands each equation over as a prefix-order
// token stream. The host parses a stream into a tree once and then checks
// it, evaluates it or prints it. Domain errors are reported with what went
// wrong, never replaced by a quiet value.
#include "kvhost/evaluate.h"
#include "kvhost/operators.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kvhost {

namespace {

// Deeper nesting than any real equation; guards the recursion against a
// corrupt stream.
constexpr int kMaxDepth = 5000;

// The nodes of a parsed stream in post-order: an operator's operands come
// before it, left to right, and the root is the last node.
struct Tree {
    struct Node {
        size_t tok;
        std::vector<int> kids;
    };
    std::vector<Node> nodes;
    int root = -1;
    std::string error;
};

std::string At(size_t pos) { return " at position " + std::to_string(pos); }

std::string OpLabel(int code) {
    const char* n = QV_OpName(code);
    if (n && std::string(n) != "?") return n;
    return "operator " + std::to_string(code);
}

int ParseAt(const std::vector<QV_Token>& t, size_t& pos, Tree& tr, int depth) {
    if (!tr.error.empty()) return -1;
    if (depth > kMaxDepth) {
        tr.error = "expression nested deeper than " + std::to_string(kMaxDepth) + " levels" + At(pos);
        return -1;
    }
    if (pos >= t.size()) {
        tr.error = "missing operand: the stream ends" + At(pos);
        return -1;
    }
    const size_t here = pos++;
    const QV_Token& tok = t[here];
    if (tok.kind == QV_Token::Var && !tok.var) {
        tr.error = "operand without a variable" + At(here);
        return -1;
    }
    if (tok.kind != QV_Token::Op) {
        tr.nodes.push_back({here, {}});
        return static_cast<int>(tr.nodes.size()) - 1;
    }

    const int arity = QV_OpArity(tok.op);
    if (arity == -2) {
        tr.error = "unknown operator code " + std::to_string(tok.op) + At(here);
        return -1;
    }
    if (tok.op == static_cast<int>(EOp::EndList)) {
        tr.error = "EndList without Sigma" + At(here);
        return -1;
    }
    std::vector<int> kids;
    if (arity == -1) {
        for (;;) {
            if (pos >= t.size()) {
                tr.error = "Sigma" + At(here) + " is not closed by EndList";
                return -1;
            }
            if (t[pos].kind == QV_Token::Op && t[pos].op == static_cast<int>(EOp::EndList)) {
                ++pos;
                break;
            }
            const int k = ParseAt(t, pos, tr, depth + 1);
            if (k < 0) return -1;
            kids.push_back(k);
        }
    } else {
        for (int i = 0; i < arity; ++i) {
            if (pos >= t.size()) {
                tr.error = OpLabel(tok.op) + At(here) + " has " + std::to_string(i) + " of its " +
                           std::to_string(arity) + " operands";
                return -1;
            }
            const int k = ParseAt(t, pos, tr, depth + 1);
            if (k < 0) return -1;
            kids.push_back(k);
        }
    }
    tr.nodes.push_back({here, std::move(kids)});
    return static_cast<int>(tr.nodes.size()) - 1;
}

Tree Parse(const std::vector<QV_Token>& t) {
    Tree tr;
    if (t.empty()) {
        tr.error = "empty stream";
        return tr;
    }
    size_t pos = 0;
    tr.root = ParseAt(t, pos, tr, 0);
    if (tr.error.empty() && pos != t.size())
        tr.error = std::to_string(t.size() - pos) + " trailing token(s) after the expression, from position " +
                   std::to_string(pos);
    if (!tr.error.empty()) tr.root = -1;
    return tr;
}

using ops::Num;

// A real literal that always reads as a real: "1.0", "0.5", "1e+20".
std::string RealText(double v) {
    std::string s = Num(v);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 'n' covers inf and nan
    return s;
}

// ---------------------------------------------------------------------------
// One walk over a parsed stream, operands before their operator: the value
// of every node and, in a derivative pass (Grad), its derivatives by the
// slots in forward mode (a dense row of `slots` per node), and with
// `magnitude` one entry more per row: the node's rounding magnitude (see
// ops::Operands). A value-only evaluation is the same walk without the
// rows. The first node that cannot be evaluated, left to right, stops the
// walk with what went wrong.
struct Pass {
    const std::vector<QV_Token>& tokens;
    const Tree& tree;
    const int* slot = nullptr;   // per token: the operand's slot, -1 for a constant; none: all constants
    const char* zero = nullptr;  // per token: a time derivative that stands for its variable; none: no such
    const TimeTerms* time = nullptr;
    size_t slots = 0;
    bool magnitude = false;     // the rows carry the rounding magnitude after the slots
    double* value = nullptr;    // per node
    double* tangent = nullptr;  // per node, `slots` (+ 1 with the magnitude) each; a derivative pass only
};

template <bool Grad, EOp Op>
void Apply(ops::Operands& o) {
    ops::Rule<Op>::Value(o);
    if constexpr (Grad)
        if (!o.Failed()) {
            ops::Rule<Op>::Derivative(o);
            o.ClearRowUnlessSet();
        }
}

// The rounding an operator's own arithmetic adds to its magnitude: none
// for a 0/1 of logic or a comparison, each partial sum for a sum of a list,
// else its result.
template <EOp Op>
double OwnRounding(const ops::Operands& o) {
    if constexpr (std::is_base_of_v<ops::Flat, ops::Rule<Op>>) {
        return 0;
    } else if constexpr (Op == EOp::Sigma) {
        double partial = 0, sum = 0;
        for (size_t i = 0; i < o.Count(); ++i) {
            partial += o[i];
            if (i > 0) sum += std::fabs(partial);
        }
        return sum;
    } else {
        return std::fabs(o.value);
    }
}

double OwnRoundingAt(int op, const ops::Operands& o) {
    switch (static_cast<EOp>(op)) {
#define QV_OPERATOR(name, ...) case EOp::name: return OwnRounding<EOp::name>(o);
#include "duviza/operators.def"
#undef QV_OPERATOR
    }
    return std::fabs(o.value);
}

template <bool Grad>
bool Walk(const Pass& p, std::string* error) {
    const size_t n = p.slots, stride = n + (p.magnitude ? 1 : 0);
    auto fail = [&](const std::string& e) {
        if (error) *error = e;
        return false;
    };
    for (size_t id = 0; id < p.tree.nodes.size(); ++id) {
        const Tree::Node& node = p.tree.nodes[id];
        const QV_Token& tok = p.tokens[node.tok];
        double& v = p.value[id];
        double* d = nullptr;
        if constexpr (Grad) {
            d = p.tangent + id * stride;
            if (tok.kind != QV_Token::Op) std::fill(d, d + stride, 0.0);  // an operator's rule sets its row
        }
        auto where = [&] { return At(node.tok); };
        switch (tok.kind) {
            case QV_Token::Real:
                v = tok.real;
                if (!std::isfinite(v)) return fail("non-finite real operand " + Num(v) + where());
                continue;
            case QV_Token::Int: v = tok.integer; continue;
            case QV_Token::Var: {
                const int s = p.slot ? p.slot[node.tok] : -1;
                // A time derivative: zero at a steady state, the difference
                // quotient of its variable in a time step.
                if (p.zero && p.zero[node.tok]) {
                    v = 0;
                    const QV_REALVARIABLE* var = static_cast<const QV_Derivative*>(tok.var)->Variable();
                    const TimeTerms* time = p.time;
                    if (!time || time->step == 0 || !var) continue;
                    const QV_REALVARIABLE& x = *var;
                    const double now = x.NumericValue(), before = time->previous ? time->previous(x) : now;
                    v = (now - before) / time->step;
                    if (!std::isfinite(v)) return fail("non-finite time derivative " + Num(v) + where());
                    if (d && s >= 0) d[s] = 1.0 / time->step;
                    // An unknown resolves to a unit of its last place, which
                    // the quotient divides by the step; then its own rounding.
                    if (d && s >= 0 && p.magnitude) d[n] = std::fabs(now) / std::fabs(time->step) + std::fabs(v);
                    continue;
                }
                v = tok.var->NumericValue();
                if (!std::isfinite(v)) return fail("non-finite operand value " + Num(v) + where());
                if (d && s >= 0) d[s] = 1.0;
                // An unknown is resolved to a unit of its last place; a
                // constant is exact.
                if (d && s >= 0 && p.magnitude) d[n] = std::fabs(v);
                continue;
            }
            case QV_Token::Other: return fail("operand \"" + std::string(tok.text.c_str()) + "\" cannot be evaluated" + where());
            case QV_Token::Op: break;
        }
        ops::Operands o(p.value, node.kids.data(), node.kids.size(), p.tangent, d, n, node.tok, error, p.magnitude);
        switch (static_cast<EOp>(tok.op)) {
#define QV_OPERATOR(name, ...) case EOp::name: Apply<Grad, EOp::name>(o); break;
#include "duviza/operators.def"
#undef QV_OPERATOR
        }
        if (o.Failed()) return false;
        v = o.value;
        if (!std::isfinite(v)) return fail("non-finite result " + Num(v) + " of " + OpLabel(tok.op) + where());
        if (d && p.magnitude) d[n] += OwnRoundingAt(tok.op, o);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Infix printing by the form and binding of each operator's row. Operands
// that bind more loosely than their operator are parenthesised, and so is a
// right operand of the same strength (which keeps "a - (b - c)" and
// "a / (b * c)" right).
using ops::Binding;

class Printer {
public:
    Printer(const std::vector<QV_Token>& t, const Tree& tr, const std::function<std::string(const QV_VarParam*)>& name)
        : m_t(t), m_tr(tr), m_name(name) {}

    // Text of a node and its binding strength.
    std::string Print(int id, Binding& prec) const {
        const Tree::Node& n = m_tr.nodes[static_cast<size_t>(id)];
        const QV_Token& tok = m_t[n.tok];
        prec = Binding::Atom;
        switch (tok.kind) {
            case QV_Token::Real:
                if (tok.real < 0 || std::signbit(tok.real)) prec = Binding::Unary;
                return RealText(tok.real);
            case QV_Token::Int:
                if (tok.integer < 0) prec = Binding::Unary;
                return std::to_string(tok.integer);
            case QV_Token::Var: {
                std::string s = m_name ? m_name(tok.var) : std::string();
                return s.empty() ? std::string("<unnamed>") : s;
            }
            case QV_Token::Other: return "<" + std::string(tok.text.c_str()) + ">";
            case QV_Token::Op: break;
        }
        const int op = tok.op;
        const ops::Printing form = ops::PrintingOf(op);
        Binding p;
        switch (form.form) {
            case ops::Form::Call: {
                std::string s = form.text;
                s += "(";
                for (size_t i = 0; i < n.kids.size(); ++i) {
                    if (i) s += ", ";
                    s += Print(n.kids[i], p);
                }
                return s + ")";
            }
            case ops::Form::Sign:
                prec = form.binding;
                return form.text + ("(" + Print(n.kids[0], p) + ")");
            case ops::Form::Infix: break;
            case ops::Form::NotPrinted: return "<" + OpLabel(op) + ">";
        }
        if (n.kids.size() != 2) return "<" + OpLabel(op) + ">";
        prec = form.binding;
        Binding lp, rp;
        std::string l = Print(n.kids[0], lp);
        std::string r = Print(n.kids[1], rp);
        // Power groups to neither side without parentheses: "(a^b)^c", "a^(b^c)".
        const bool lParen = lp < prec || (prec == Binding::Power && lp == prec) || (prec == Binding::Compare && lp == prec);
        const bool rParen = rp <= prec;
        if (lParen) l = "(" + l + ")";
        if (rParen) r = "(" + r + ")";
        return l + form.text + r;
    }

private:
    const std::vector<QV_Token>& m_t;
    const Tree& m_tr;
    const std::function<std::string(const QV_VarParam*)>& m_name;
};

}  // namespace

// ---------------------------------------------------------------------------
EvalResult Evaluate(const std::vector<QV_Token>& tokens) {
    EvalResult r;
    Tree tr = Parse(tokens);
    if (!tr.error.empty()) {
        r.ok = false;
        r.error = "malformed stream: " + tr.error;
        return r;
    }
    std::vector<double> values(tr.nodes.size());
    Pass p{tokens, tr};
    p.value = values.data();
    if (!Walk<false>(p, &r.error)) {
        r.ok = false;
        return r;
    }
    r.value = values[static_cast<size_t>(tr.root)];
    return r;
}

std::string Infix(const std::vector<QV_Token>& tokens, const std::function<std::string(const QV_VarParam*)>& name) {
    Tree tr = Parse(tokens);
    if (!tr.error.empty()) {
        // Still show what there is, token by token.
        std::string s = "<malformed: " + tr.error + ">";
        for (const QV_Token& t : tokens) {
            s += ' ';
            switch (t.kind) {
                case QV_Token::Op: s += OpLabel(t.op); break;
                case QV_Token::Real: s += RealText(t.real); break;
                case QV_Token::Int: s += std::to_string(t.integer); break;
                case QV_Token::Var: s += t.var && name ? name(t.var) : std::string("<unnamed>"); break;
                case QV_Token::Other: s += "<" + std::string(t.text.c_str()) + ">"; break;
            }
        }
        return s;
    }
    Binding prec;
    return Printer(tokens, tr, name).Print(tr.root, prec);
}

std::string CheckStream(const std::vector<QV_Token>& tokens) { return Parse(tokens).error; }

// ---------------------------------------------------------------------------
// A stream parsed once and evaluated many times with its exact first
// derivatives, in forward mode: every node carries its value and its
// derivatives by the numbered operands (a dense vector over the slots the
// caller gave the stream's operands).
struct Expression::Impl {
    std::vector<QV_Token> tokens;
    Tree tree;
    std::vector<int> slot;  // per token: the operand's slot, -1 for a constant
    std::vector<char> zero;  // per token: a time derivative that stands for its variable
    int slots = 0;
    // Scratch, sized once: values, and derivatives and the rounding
    // magnitude of every node.
    std::vector<double> value;
    std::vector<double> tangent;
};

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression::Expression(const std::vector<QV_Token>& tokens, const std::function<int(const QV_VarParam*)>& slotOf,
                       int slots, bool steady)
    : m(std::make_unique<Impl>()) {
    m->tokens = tokens;
    m->tree = Parse(m->tokens);
    m->slots = slots;
    m->slot.assign(tokens.size(), -1);
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == QV_Token::Var && tokens[i].var && slotOf) m->slot[i] = slotOf(tokens[i].var);
    m->zero.assign(tokens.size(), 0);
    for (size_t i = 0; i < tokens.size(); ++i)
        m->zero[i] = steady && tokens[i].kind == QV_Token::Var && dynamic_cast<const QV_Derivative*>(tokens[i].var);
    m->value.assign(m->tree.nodes.size(), 0.0);
    m->tangent.assign(m->tree.nodes.size() * (static_cast<size_t>(slots) + 1), 0.0);
}

const std::string& Expression::Error() const {
    static const std::string none = "not parsed";
    return m ? m->tree.error : none;
}

bool Expression::Evaluate(double& value, double* gradient, std::string* error, const TimeTerms* time,
                          double* magnitude) const {
    if (!m || !m->tree.error.empty()) {
        if (error) *error = "malformed stream: " + Error();
        return false;
    }
    Pass p{m->tokens, m->tree};
    p.slot = m->slot.data();
    p.zero = m->zero.data();
    p.time = time;
    p.slots = static_cast<size_t>(m->slots);
    p.magnitude = gradient && magnitude;
    p.value = m->value.data();
    p.tangent = m->tangent.data();
    if (!(gradient ? Walk<true>(p, error) : Walk<false>(p, error))) return false;
    value = m->value[static_cast<size_t>(m->tree.root)];
    if (gradient) {
        const size_t stride = p.slots + (p.magnitude ? 1 : 0);
        const double* row = m->tangent.data() + static_cast<size_t>(m->tree.root) * stride;
        std::copy(row, row + p.slots, gradient);
        if (p.magnitude) *magnitude = row[p.slots];
    }
    return true;
}

bool IsActive(const QV_Record& rec, const QV_RecEquation& eq) {
    if (eq.conditional < 0) return true;
    if (static_cast<size_t>(eq.conditional) >= rec.conditionals.size()) return true;
    const QV_RecConditional& c = rec.conditionals[static_cast<size_t>(eq.conditional)];
    EvalResult r = Evaluate(c.condition);
    const int active = (!r.ok || r.value != 0) ? 1 : 2;
    return eq.alternative == active;
}

std::pair<QV_VarParam*, QV_VarParam*> LinkOperands(const std::vector<QV_Token>& t) {
    if (t.size() != 3 || t[0].kind != QV_Token::Op || t[0].op != static_cast<int>(EOp::Minus) ||
        t[1].kind != QV_Token::Var || t[2].kind != QV_Token::Var || !t[1].var || !t[2].var)
        return {nullptr, nullptr};
    return {t[1].var, t[2].var};
}

}  // namespace kvhost
