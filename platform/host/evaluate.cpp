// Expression streams: a model hands each equation over as a prefix-order
// token stream. The host parses a stream into a tree once and then checks
// it, evaluates it or prints it. Domain errors are reported with what went
// wrong, never replaced by a quiet value.
#include "host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

namespace {

// Deeper nesting than any real equation; guards the recursion against a
// corrupt stream.
constexpr int kMaxDepth = 5000;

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
    const int id = static_cast<int>(tr.nodes.size());
    tr.nodes.push_back({here, {}});
    const QV_Token& tok = t[here];
    if (tok.kind == QV_Token::Var && !tok.var) {
        tr.error = "operand without a variable" + At(here);
        return -1;
    }
    if (tok.kind != QV_Token::Op) return id;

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
    tr.nodes[static_cast<size_t>(id)].kids = std::move(kids);
    return id;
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

std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A real literal that always reads as a real: "1.0", "0.5", "1e+20".
std::string RealText(double v) {
    std::string s = Num(v);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 'n' covers inf and nan
    return s;
}

// ---------------------------------------------------------------------------
class Evaluator {
public:
    explicit Evaluator(const std::vector<QV_Token>& t, const Tree& tr) : m_t(t), m_tr(tr) {}

    bool Eval(int id, double& out) {
        const Tree::Node& n = m_tr.nodes[static_cast<size_t>(id)];
        const QV_Token& tok = m_t[n.tok];
        switch (tok.kind) {
            case QV_Token::Real: out = tok.real; return Finite(out, "real operand", n.tok);
            case QV_Token::Int: out = tok.integer; return true;
            case QV_Token::Var: out = tok.var->NumericValue(); return Finite(out, "operand value", n.tok);
            case QV_Token::Other:
                return Fail("operand \"" + tok.text + "\" cannot be evaluated" + At(n.tok));
            case QV_Token::Op: break;
        }
        std::vector<double> a(n.kids.size());
        for (size_t i = 0; i < n.kids.size(); ++i)
            if (!Eval(n.kids[i], a[i])) return false;
        const std::string where = At(n.tok);
        switch (static_cast<EOp>(tok.op)) {
            case EOp::UnaryPlus: out = a[0]; break;
            case EOp::UnaryMinus: out = -a[0]; break;
            case EOp::And: out = (a[0] != 0 && a[1] != 0) ? 1 : 0; break;
            case EOp::Or: out = (a[0] != 0 || a[1] != 0) ? 1 : 0; break;
            case EOp::Greater: out = a[0] > a[1] ? 1 : 0; break;
            case EOp::Less: out = a[0] < a[1] ? 1 : 0; break;
            case EOp::GreaterEqual: out = a[0] >= a[1] ? 1 : 0; break;
            case EOp::Plus: out = a[0] + a[1]; break;
            case EOp::Minus: out = a[0] - a[1]; break;
            case EOp::Times: out = a[0] * a[1]; break;
            case EOp::Divide:
                if (a[1] == 0) return Fail("division by zero" + where + " (numerator " + Num(a[0]) + ")");
                out = a[0] / a[1];
                break;
            case EOp::Power:
                if (a[0] < 0 && std::floor(a[1]) != a[1])
                    return Fail("power with negative base " + Num(a[0]) + " and non-integer exponent " + Num(a[1]) +
                                where);
                if (a[0] == 0 && a[1] < 0)
                    return Fail("power of zero with negative exponent " + Num(a[1]) + where);
                out = std::pow(a[0], a[1]);
                break;
            case EOp::Sqrt:
                if (a[0] < 0) return Fail("sqrt of negative number " + Num(a[0]) + where);
                out = std::sqrt(a[0]);
                break;
            case EOp::Ln:
                if (a[0] <= 0) return Fail("ln of non-positive number " + Num(a[0]) + where);
                out = std::log(a[0]);
                break;
            case EOp::Abs: out = std::fabs(a[0]); break;
            case EOp::Sqr: out = a[0] * a[0]; break;
            case EOp::Sigma:
                out = 0;
                for (double v : a) out += v;
                break;
            case EOp::Max: out = std::fmax(a[0], a[1]); break;
            case EOp::Min: out = std::fmin(a[0], a[1]); break;
            case EOp::EndList:
                return Fail("EndList without Sigma" + where);  // the parser rejects this already
        }
        if (!std::isfinite(out)) return Fail("non-finite result " + Num(out) + " of " + OpLabel(tok.op) + where);
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    bool Finite(double v, const char* what, size_t pos) {
        if (std::isfinite(v)) return true;
        return Fail(std::string("non-finite ") + what + " " + Num(v) + At(pos));
    }
    bool Fail(const std::string& e) {
        m_error = e;
        return false;
    }

    const std::vector<QV_Token>& m_t;
    const Tree& m_tr;
    std::string m_error;
};

// ---------------------------------------------------------------------------
// Infix printing. Binding strength, loosest first; operands that bind more
// loosely than their operator are parenthesised, and so is a right operand
// of the same strength (which keeps "a - (b - c)" and "a / (b * c)" right).
enum Prec : int { POr = 1, PAnd, PCompare, PAdd, PMul, PUnary, PPower, PAtom };

int PrecOf(int op) {
    switch (static_cast<EOp>(op)) {
        case EOp::Or: return POr;
        case EOp::And: return PAnd;
        case EOp::Greater:
        case EOp::Less:
        case EOp::GreaterEqual: return PCompare;
        case EOp::Plus:
        case EOp::Minus: return PAdd;
        case EOp::Times:
        case EOp::Divide: return PMul;
        case EOp::UnaryPlus:
        case EOp::UnaryMinus: return PUnary;
        case EOp::Power: return PPower;
        default: return PAtom;
    }
}

const char* InfixSymbol(int op) {
    switch (static_cast<EOp>(op)) {
        case EOp::Or: return " or ";
        case EOp::And: return " and ";
        case EOp::Greater: return " > ";
        case EOp::Less: return " < ";
        case EOp::GreaterEqual: return " >= ";
        case EOp::Plus: return " + ";
        case EOp::Minus: return " - ";
        case EOp::Times: return " * ";
        case EOp::Divide: return " / ";
        case EOp::Power: return "^";
        default: return nullptr;
    }
}

const char* FunctionName(int op) {
    switch (static_cast<EOp>(op)) {
        case EOp::Sqrt: return "sqrt";
        case EOp::Ln: return "ln";
        case EOp::Abs: return "abs";
        case EOp::Sqr: return "sqr";
        case EOp::Sigma: return "sum";
        case EOp::Max: return "max";
        case EOp::Min: return "min";
        default: return nullptr;
    }
}

class Printer {
public:
    Printer(const std::vector<QV_Token>& t, const Tree& tr, const std::function<std::string(const QV_VarParam*)>& name)
        : m_t(t), m_tr(tr), m_name(name) {}

    // Text of a node and its binding strength.
    std::string Print(int id, int& prec) const {
        const Tree::Node& n = m_tr.nodes[static_cast<size_t>(id)];
        const QV_Token& tok = m_t[n.tok];
        prec = PAtom;
        switch (tok.kind) {
            case QV_Token::Real:
                if (tok.real < 0 || std::signbit(tok.real)) prec = PUnary;
                return RealText(tok.real);
            case QV_Token::Int:
                if (tok.integer < 0) prec = PUnary;
                return std::to_string(tok.integer);
            case QV_Token::Var: {
                std::string s = m_name ? m_name(tok.var) : std::string();
                return s.empty() ? std::string("<unnamed>") : s;
            }
            case QV_Token::Other: return "<" + tok.text + ">";
            case QV_Token::Op: break;
        }
        const int op = tok.op;
        if (const char* f = FunctionName(op)) {
            std::string s = f;
            s += "(";
            for (size_t i = 0; i < n.kids.size(); ++i) {
                int p;
                if (i) s += ", ";
                s += Print(n.kids[i], p);
            }
            return s + ")";
        }
        if (op == static_cast<int>(EOp::UnaryMinus) || op == static_cast<int>(EOp::UnaryPlus)) {
            int p;
            prec = PUnary;
            return std::string(op == static_cast<int>(EOp::UnaryMinus) ? "-" : "+") + "(" + Print(n.kids[0], p) + ")";
        }
        const char* sym = InfixSymbol(op);
        if (!sym || n.kids.size() != 2) return "<" + OpLabel(op) + ">";
        prec = PrecOf(op);
        int lp, rp;
        std::string l = Print(n.kids[0], lp);
        std::string r = Print(n.kids[1], rp);
        // Power groups to neither side without parentheses: "(a^b)^c", "a^(b^c)".
        const bool lParen = lp < prec || (prec == PPower && lp == prec) || (prec == PCompare && lp == prec);
        const bool rParen = rp <= prec;
        if (lParen) l = "(" + l + ")";
        if (rParen) r = "(" + r + ")";
        return l + sym + r;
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
    Evaluator ev(tokens, tr);
    double v = 0;
    if (!ev.Eval(tr.root, v)) {
        r.ok = false;
        r.error = ev.Error();
        return r;
    }
    r.value = v;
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
                case QV_Token::Other: s += "<" + t.text + ">"; break;
            }
        }
        return s;
    }
    int prec;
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
    // Scratch, sized once: values and derivatives of every node.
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
    m->tangent.assign(m->tree.nodes.size() * static_cast<size_t>(slots), 0.0);
}

const std::string& Expression::Error() const {
    static const std::string none = "not parsed";
    return m ? m->tree.error : none;
}

bool Expression::Evaluate(double& value, double* gradient, std::string* error, const TimeTerms* time) const {
    if (!m || !m->tree.error.empty()) {
        if (error) *error = "malformed stream: " + Error();
        return false;
    }
    const Tree& tr = m->tree;
    const size_t n = static_cast<size_t>(m->slots);
    const bool wantGrad = gradient != nullptr;
    auto fail = [&](const std::string& e) {
        if (error) *error = e;
        return false;
    };
    // A node's kids come after it in prefix order: evaluate from the last.
    for (size_t id = tr.nodes.size(); id-- > 0;) {
        const Tree::Node& node = tr.nodes[id];
        const QV_Token& tok = m->tokens[node.tok];
        double& v = m->value[id];
        double* d = wantGrad ? m->tangent.data() + id * n : nullptr;
        if (d) std::fill(d, d + n, 0.0);
        auto where = [&] { return At(node.tok); };
        switch (tok.kind) {
            case QV_Token::Real:
                v = tok.real;
                if (!std::isfinite(v)) return fail("non-finite real operand " + Num(v) + where());
                continue;
            case QV_Token::Int: v = tok.integer; continue;
            case QV_Token::Var: {
                const int s = m->slot[node.tok];
                // A time derivative: zero at a steady state, the difference
                // quotient of its variable in a time step.
                if (m->zero[node.tok]) {
                    v = 0;
                    const QV_REALVARIABLE* var = static_cast<const QV_Derivative*>(tok.var)->Variable();
                    if (!time || time->step == 0 || !var) continue;
                    const QV_REALVARIABLE& x = *var;
                    const double now = x.NumericValue(), before = time->previous ? time->previous(x) : now;
                    v = (now - before) / time->step;
                    if (!std::isfinite(v)) return fail("non-finite time derivative " + Num(v) + where());
                    if (d && s >= 0) d[s] = 1.0 / time->step;
                    continue;
                }
                v = tok.var->NumericValue();
                if (!std::isfinite(v)) return fail("non-finite operand value " + Num(v) + where());
                if (d && s >= 0) d[s] = 1.0;
                continue;
            }
            case QV_Token::Other: return fail("operand \"" + tok.text + "\" cannot be evaluated" + where());
            case QV_Token::Op: break;
        }
        const std::vector<int>& k = node.kids;
        auto val = [&](size_t i) { return m->value[static_cast<size_t>(k[i])]; };
        auto tan = [&](size_t i) { return m->tangent.data() + static_cast<size_t>(k[i]) * n; };
        // d = ca * d(kid 0) + cb * d(kid 1)
        auto combine = [&](double ca, double cb) {
            if (!d) return;
            const double* a = tan(0);
            const double* b = k.size() > 1 ? tan(1) : nullptr;
            for (size_t j = 0; j < n; ++j) d[j] = ca * a[j] + (b ? cb * b[j] : 0.0);
        };
        auto constant = [&](size_t i) {
            if (!d) return true;
            const double* a = tan(i);
            for (size_t j = 0; j < n; ++j)
                if (a[j] != 0) return false;
            return true;
        };
        switch (static_cast<EOp>(tok.op)) {
            case EOp::UnaryPlus: v = val(0); combine(1, 0); break;
            case EOp::UnaryMinus: v = -val(0); combine(-1, 0); break;
            case EOp::And: v = (val(0) != 0 && val(1) != 0) ? 1 : 0; break;
            case EOp::Or: v = (val(0) != 0 || val(1) != 0) ? 1 : 0; break;
            case EOp::Greater: v = val(0) > val(1) ? 1 : 0; break;
            case EOp::Less: v = val(0) < val(1) ? 1 : 0; break;
            case EOp::GreaterEqual: v = val(0) >= val(1) ? 1 : 0; break;
            case EOp::Plus: v = val(0) + val(1); combine(1, 1); break;
            case EOp::Minus: v = val(0) - val(1); combine(1, -1); break;
            case EOp::Times: v = val(0) * val(1); combine(val(1), val(0)); break;
            case EOp::Divide: {
                const double a = val(0), b = val(1);
                if (b == 0) return fail("division by zero" + where() + " (numerator " + Num(a) + ")");
                v = a / b;
                combine(1 / b, -a / (b * b));
                break;
            }
            case EOp::Power: {
                const double a = val(0), b = val(1);
                if (a < 0 && std::floor(b) != b)
                    return fail("power with negative base " + Num(a) + " and non-integer exponent " + Num(b) + where());
                if (a == 0 && b < 0) return fail("power of zero with negative exponent " + Num(b) + where());
                v = std::pow(a, b);
                // d(a^b) = b a^(b-1) da + a^b ln(a) db; the second term only
                // where the exponent varies, which needs a positive base.
                const double da = b == 0 ? 0.0 : b * std::pow(a, b - 1);
                double db = 0;
                if (!constant(1)) {
                    if (a <= 0) return fail("power with varying exponent at non-positive base " + Num(a) + where());
                    db = v * std::log(a);
                }
                if (d && !std::isfinite(da) && !constant(0))
                    return fail("power " + Num(a) + "^" + Num(b) + " has no finite derivative" + where());
                combine(std::isfinite(da) ? da : 0.0, db);
                break;
            }
            case EOp::Sqrt: {
                const double a = val(0);
                if (a < 0) return fail("sqrt of negative number " + Num(a) + where());
                v = std::sqrt(a);
                if (a == 0 && !constant(0)) return fail("sqrt at 0 has no finite derivative" + where());
                combine(a == 0 ? 0.0 : 0.5 / v, 0);
                break;
            }
            case EOp::Ln: {
                const double a = val(0);
                if (a <= 0) return fail("ln of non-positive number " + Num(a) + where());
                v = std::log(a);
                combine(1 / a, 0);
                break;
            }
            // At a kink the derivative of the side that holds from there on
            // upwards: abs at 0 as +x, max and min of equal operands as the
            // first.
            case EOp::Abs: v = std::fabs(val(0)); combine(val(0) < 0 ? -1.0 : 1.0, 0); break;
            case EOp::Sqr: v = val(0) * val(0); combine(2 * val(0), 0); break;
            case EOp::Sigma:
                v = 0;
                for (size_t i = 0; i < k.size(); ++i) {
                    v += val(i);
                    if (d) {
                        const double* a = tan(i);
                        for (size_t j = 0; j < n; ++j) d[j] += a[j];
                    }
                }
                break;
            case EOp::Max: {
                const bool first = !(val(1) > val(0));
                v = first ? val(0) : val(1);
                combine(first ? 1 : 0, first ? 0 : 1);
                break;
            }
            case EOp::Min: {
                const bool first = !(val(1) < val(0));
                v = first ? val(0) : val(1);
                combine(first ? 1 : 0, first ? 0 : 1);
                break;
            }
            case EOp::EndList: return fail("EndList without Sigma" + where());
        }
        if (!std::isfinite(v)) return fail("non-finite result " + Num(v) + " of " + OpLabel(tok.op) + where());
    }
    value = m->value[static_cast<size_t>(tr.root)];
    if (gradient) std::copy(m->tangent.begin(), m->tangent.begin() + static_cast<std::ptrdiff_t>(n), gradient);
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

}  // namespace kvhost
