// Expression code: the token streams a model hands over, their evaluation,
// run-time conditionals, sums, and the mirror between the two passes.
#include "fixture.h"
#include "found.h"
#include "kvhost/evaluate.h"
#include "runtime/expr.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using namespace kvtest;

namespace {

const QV_RecEquation* Eq(const QV_ModelType* m, const std::string& name, int nth = 0) {
    for (const auto& e : m->Record().equations)
        if (e.name == name && nth-- == 0) return &e;
    return nullptr;
}

class Expressions : public LibraryTest {};

TEST_F(Expressions, OutletFlowLawAsARunTimeConditional) {
    auto m = Run("TESTVOL", {"A", "B"});
    ASSERT_TRUE(m);
    const auto& rec = m->Record();
    const QV_RecEquation* a = Eq(m.get(), "QV_Eqn170");
    const QV_RecEquation* b = Eq(m.get(), "QV_Eqn171");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(StreamText(m.get(), a->tokens), "Minus FOUT Plus FIN Divide Times Times Max FIN i1 GAIN Minus V W W");
    EXPECT_EQ(StreamText(m.get(), b->tokens), "Minus FIN Plus FOUT Divide Times Times Min FIN i-1 GAIN Minus V W W");
    // Both alternatives sit at the same index, in the same group.
    EXPECT_EQ(a->index, b->index);
    EXPECT_EQ(a->group, b->group);
    EXPECT_EQ(a->alternative, 1);
    EXPECT_EQ(b->alternative, 2);
    ASSERT_EQ(rec.conditionals.size(), 1u);
    const auto& c = rec.conditionals[0];
    EXPECT_EQ(c.name, "QV_If36");
    EXPECT_EQ(c.flag, 1);
    EXPECT_EQ(c.first, a->index);
    EXPECT_EQ(c.conditionIndex, a->index);
    EXPECT_EQ(c.endIndex, a->index);
    EXPECT_EQ(StreamText(m.get(), c.condition), "GreaterEqual FIN i0");
    // The event order of the construct.
    std::vector<int> kinds;
    for (const auto& ev : rec.pattern)
        if (ev.kind != QV_Event::Term) kinds.push_back(ev.kind);
    // Eqn91, Eqn170, Conditional, CondExpress, EndCond, Eqn171, Conditional, ...
    ASSERT_GE(kinds.size(), 7u);
    EXPECT_EQ((std::vector<int>(kinds.begin(), kinds.begin() + 7)),
              (std::vector<int>{QV_Event::Group, QV_Event::Group, QV_Event::Conditional, QV_Event::CondExpress,
                                QV_Event::EndCond, QV_Event::Group, QV_Event::Conditional}));
    // SetUpEquations: seven non-zeros per alternative, none for the condition.
    int nz = 0, conds = 0;
    bool inFirst = false;
    int perAlt[2] = {0, 0};
    for (const auto& ev : rec.setup) {
        if (ev.kind == QV_Event::Group) inFirst = ev.group == a->group;
        if (ev.kind == QV_Event::Conditional) ++conds;
        if (ev.kind == QV_Event::NonZero) {
            ++nz;
            if (inFirst && conds < 2) ++perAlt[conds];
        }
    }
    EXPECT_EQ(conds, 2);
    EXPECT_EQ(perAlt[0], 7);
    EXPECT_EQ(perAlt[1], 7);
}

TEST_F(Expressions, ConditionalPicksItsAlternativeAndResidualsEvaluate) {
    auto m = Run("TESTVOL", {"A", "B"});
    const auto& rec = m->Record();
    const QV_RecEquation* a = Eq(m.get(), "QV_Eqn170");
    const QV_RecEquation* b = Eq(m.get(), "QV_Eqn171");
    // FIN = 3, FOUT = 1 (default), GAIN = 0.5, V = 2.5, W = 2.
    EXPECT_TRUE(kvhost::IsActive(rec, *a));
    EXPECT_FALSE(kvhost::IsActive(rec, *b));
    auto r = kvhost::Evaluate(a->tokens);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 1.0 - (3.0 + 3.0 * 0.5 * 0.5 / 2.0));
    kvhost::SetUserValue(FoundAt(m.get(), "FIN"), QV_Value(-4.0, 0u, 0u, 0));
    EXPECT_FALSE(kvhost::IsActive(rec, *a));
    EXPECT_TRUE(kvhost::IsActive(rec, *b));
    r = kvhost::Evaluate(b->tokens);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, -4.0 - (1.0 + -4.0 * 0.5 * 0.5 / 2.0));
}

TEST_F(Expressions, SumOverTheComponentListAndForLoops) {
    auto m = Run("TESTVOL", {"A", "B", "C"});
    const QV_RecEquation* s = Eq(m.get(), "QV_Eqn91");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->group, m->Record().equations.front().group);
    EXPECT_EQ(StreamText(m.get(), s->tokens), "Minus HOLDT Sigma HOLD(A) HOLD(B) HOLD(C) EndList");
    // Its group is base + 310, registered with 1 + 3 non-zeros in the same order.
    ASSERT_GE(m->Record().setup.size(), 5u);
    EXPECT_EQ(m->Record().setup[0].group, s->group);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(m->Record().setup[i].kind, QV_Event::NonZero);
    // A FOR registers one equation per element under one name and group;
    // an operand that occurs twice is sent twice.
    for (int i = 0; i < 3; ++i) {
        const QV_RecEquation* e = Eq(m.get(), "Comp_hold", i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->group, s->group + 3);
    }
    const QV_RecEquation* z = Eq(m.get(), "QV_Eqn174");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(StreamText(m.get(), z->tokens), "UnaryPlus Minus IN.F FIN");
    kvhost::SetUserValue(FoundAt(m.get(), "HOLD(A)"), QV_Value(1.0, 0u, 0u, 0));
    kvhost::SetUserValue(FoundAt(m.get(), "HOLD(B)"), QV_Value(2.0, 0u, 0u, 0));
    kvhost::SetUserValue(FoundAt(m.get(), "HOLD(C)"), QV_Value(4.5, 0u, 0u, 0));
    kvhost::SetUserValue(FoundAt(m.get(), "HOLDT"), QV_Value(10.0, 0u, 0u, 0));
    auto r = kvhost::Evaluate(s->tokens);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 10.0 - 7.5);
}

TEST_F(Expressions, EmptyComponentListGivesAnEmptySumAndNoLoopEquations) {
    auto m = Run("TESTVOL", {});
    const QV_RecEquation* s = Eq(m.get(), "QV_Eqn91");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamText(m.get(), s->tokens), "Minus HOLDT Sigma EndList");
    kvhost::SetUserValue(FoundAt(m.get(), "HOLDT"), QV_Value(2.0, 0u, 0u, 0));
    auto r = kvhost::Evaluate(s->tokens);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 2.0);
    EXPECT_EQ(Eq(m.get(), "Comp_hold"), nullptr);
    int groups = 0;
    for (const auto& ev : m->Record().setup) groups += ev.kind == QV_Event::Group;
    EXPECT_EQ(groups, 4) << "Eqn91, the two alternatives and Eqn174";
}

TEST_F(Expressions, EvaluatorReportsDomainErrorsAndMalformedStreams) {
    auto tok = [](int op) {
        QV_Token t;
        t.kind = QV_Token::Op;
        t.op = op;
        return t;
    };
    auto num = [](double v) {
        QV_Token t;
        t.kind = QV_Token::Real;
        t.real = v;
        return t;
    };
    struct Case {
        std::vector<QV_Token> toks;
        bool ok;
        double value;
    } cases[] = {
        {{tok(22), num(1), num(0)}, false, 0},                       // division by zero
        {{tok(37), num(-1)}, false, 0},                              // log of a negative number
        {{tok(37), num(0)}, false, 0},                               // log of zero
        {{tok(35), num(-4)}, false, 0},                              // square root of a negative number
        {{tok(19), num(1)}, false, 0},                               // missing operand
        {{tok(19), num(1), num(2), num(3)}, false, 0},               // trailing operand
        {{tok(44), num(1), num(2)}, false, 0},                       // Sigma without EndList
        {{tok(0)}, false, 0},                                        // EndList without Sigma
        {{tok(44), tok(0)}, true, 0},                                // empty sum
        {{tok(44), num(1), tok(40), num(3), tok(0)}, true, 10},      // 1 + 3^2
        {{tok(24), num(2), num(10)}, true, 1024},
        {{tok(98), num(2), tok(15), num(3)}, true, 2},
        {{tok(99), num(2), tok(39), num(-3)}, true, 2},
        {{tok(20), tok(37), num(std::exp(1.0)), tok(35), num(9)}, true, 1 - 3},
        {{tok(5), tok(9), num(2), num(1), tok(10), num(2), num(1)}, true, 0},
        {{tok(6), tok(11), num(2), num(2), tok(10), num(2), num(1)}, true, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto r = kvhost::Evaluate(cases[i].toks);
        EXPECT_EQ(r.ok, cases[i].ok) << "case " << i << " " << r.error;
        if (r.ok && cases[i].ok) {
            EXPECT_NEAR(r.value, cases[i].value, 1e-12) << "case " << i;
        }
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
        }
        EXPECT_EQ(kvhost::CheckStream(cases[i].toks).empty(), i < 4 || i > 7) << "case " << i;
    }
}

TEST_F(Expressions, MirrorAndStreamChecksHoldForTheTestModelsAndCatchADifference) {
    struct Case {
        const char* type;
        const char* path;  // a user setting that switches optional parts on
        const char* text;
    } cases[] = {{"TESTVOL", "WITHSUB", "Yes"}, {"TESTVOL", "WITHSUB", "No"}, {"TESTMAIN", "VOL.WITHSUB", "Yes"},
                 {"TESTSUB", "T", "1.5"}};
    for (const auto& c : cases) {
        for (const auto& comps : {std::vector<std::string>{}, {"A"}, {"A", "B", "C"}}) {
            QV_Flowsheet::Get().SetComponents(comps);
            auto m = Create(c.type);
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), c.path), c.text), QV_ASSIGN_OK);
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            for (const auto& n : kvhost::Walk(m.get())) {
                EXPECT_TRUE(Mirrored(*n.model)) << c.type << " " << n.path;
                EXPECT_TRUE(WellFormed(*n.model)) << c.type << " " << n.path;
            }
        }
    }
    auto broken = Run("BROKEN", {"A"});
    auto mirror = kvhost::CheckMirror(*broken);
    EXPECT_FALSE(mirror.ok);
    EXPECT_FALSE(mirror.problems.empty());
}

}  // namespace

namespace {

// The residual forms of an equation, straight from the expression builder.
TEST(ResidualForms, ZeroSidesAndLiteralRightHandSides) {
    QV_REALVARIABLE v(true), w(true);
    auto spell = [&](const kv::Rel& r) {
        std::vector<QV_Token> out;
        for (const kv::Tok& t : r.residual.tokens()) {
            QV_Token& q = out.emplace_back();
            q.kind = t.kind == kv::Tok::Op ? QV_Token::Op
                     : t.kind == kv::Tok::Int ? QV_Token::Int
                     : t.kind == kv::Tok::Real ? QV_Token::Real
                                               : QV_Token::Var;
            q.op = t.op;
            q.integer = t.integer;
            q.real = t.real;
            q.var = t.var;
        }
        return StreamText(out, {{&v, "v"}, {&w, "w"}});
    };
    using kv::ref;
    EXPECT_EQ(spell(ref(v) == 0), "UnaryPlus v");
    EXPECT_EQ(spell(0 == ref(v)), "UnaryMinus v");
    EXPECT_EQ(spell(ref(v) == 0.0), "UnaryPlus v");
    EXPECT_EQ(spell(ref(v) == 1), "Plus r-1 v");
    EXPECT_EQ(spell(ref(v) == 2.5), "Plus r-2.5 v");
    EXPECT_EQ(spell(ref(v) == ref(w)), "Minus v w");
    EXPECT_EQ(spell(ref(v) == ref(w) * ref(w)), "Minus v Times w w");
    EXPECT_FALSE((ref(v) == ref(static_cast<QV_VarParam*>(nullptr))).residual.valid());
}

// Streams spelled as operators, variables and literals.
using Item = std::variant<EOp, QV_VarParam*, double, int>;
std::vector<QV_Token> Stream(std::initializer_list<Item> items) {
    std::vector<QV_Token> out;
    for (const Item& i : items) {
        QV_Token t;
        if (const EOp* o = std::get_if<EOp>(&i)) {
            t.kind = QV_Token::Op;
            t.op = static_cast<int>(*o);
        } else if (QV_VarParam* const* v = std::get_if<QV_VarParam*>(&i)) {
            t.kind = QV_Token::Var;
            t.var = *v;
        } else if (const double* r = std::get_if<double>(&i)) {
            t.kind = QV_Token::Real;
            t.real = *r;
        } else {
            t.kind = QV_Token::Int;
            t.integer = std::get<int>(i);
        }
        out.push_back(t);
    }
    return out;
}

// The rows of the operator table, read from the table itself.
struct OperatorRow {
    EOp op;
    const char* name;
    int arity;
};
constexpr OperatorRow kOperatorRows[] = {
#define QV_OPERATOR(name, code, arity, ...) {EOp::name, #name, arity},
#include "duviza/operators.def"
#undef QV_OPERATOR
};

// One case per row of the operator table, over the operands a, b and c: the
// stream, the operands' values, the value there and the infix text. The
// tests below run every row's case: its value, its derivatives against
// central differences, its text; a row without a case here fails them,
// named. The point is one where the operator is smooth (no kink, no domain
// edge), so that central differences hold.
struct RowCase {
    EOp op;
    std::vector<QV_Token> stream;
    std::vector<double> at;  // a, b, c
    double value;
    const char* text;
};
std::vector<RowCase> RowCases(QV_VarParam* a, QV_VarParam* b, QV_VarParam* c) {
    using E = EOp;
    return {
        {E::EndList, Stream({E::Sigma, E::EndList}), {}, 0, "sum()"},  // it closes a list
        {E::UnaryPlus, Stream({E::UnaryPlus, a}), {-2}, -2, "+(a)"},
        {E::And, Stream({E::And, a, b}), {1, 0}, 0, "a and b"},
        {E::Or, Stream({E::Or, a, b}), {0, 2}, 1, "a or b"},
        {E::Greater, Stream({E::Greater, a, b}), {2, 1}, 1, "a > b"},
        {E::Less, Stream({E::Less, a, b}), {2, 1}, 0, "a < b"},
        {E::GreaterEqual, Stream({E::GreaterEqual, a, b}), {1, 2}, 0, "a >= b"},
        {E::UnaryMinus, Stream({E::UnaryMinus, a}), {3}, -3, "-(a)"},
        {E::Plus, Stream({E::Plus, a, b}), {1.5, 2}, 3.5, "a + b"},
        {E::Minus, Stream({E::Minus, a, b}), {1.5, 2}, -0.5, "a - b"},
        {E::Times, Stream({E::Times, a, b}), {1.5, 2}, 3, "a * b"},
        {E::Divide, Stream({E::Divide, a, b}), {3, 4}, 0.75, "a / b"},
        {E::Power, Stream({E::Power, a, b}), {2, 10}, 1024, "a^b"},
        {E::Sqrt, Stream({E::Sqrt, a}), {6.25}, 2.5, "sqrt(a)"},
        {E::Ln, Stream({E::Ln, a}), {std::exp(2.0)}, 2, "ln(a)"},
        {E::Abs, Stream({E::Abs, a}), {-3}, 3, "abs(a)"},
        {E::Sqr, Stream({E::Sqr, a}), {-3}, 9, "sqr(a)"},
        {E::Sigma, Stream({E::Sigma, a, b, c, E::EndList}), {1, 2, 4}, 7, "sum(a, b, c)"},
        {E::Max, Stream({E::Max, a, b}), {1, 2}, 2, "max(a, b)"},
        {E::Min, Stream({E::Min, a, b}), {1, 2}, 1, "min(a, b)"},
    };
}

// Runs `check` on the case of every row of the operator table; a row without
// a case fails, named.
template <class Check>
void ForEveryRow(const std::vector<RowCase>& cases, Check check) {
    for (const OperatorRow& row : kOperatorRows) {
        const auto it = std::find_if(cases.begin(), cases.end(), [&](const RowCase& c) { return c.op == row.op; });
        if (it == cases.end()) {
            ADD_FAILURE() << "operator " << row.name << " (code " << static_cast<int>(row.op)
                          << ") has no case in RowCases (tests/test_expressions.cpp): give its operands, value "
                             "and infix text";
            continue;
        }
        SCOPED_TRACE(row.name);
        ASSERT_EQ(kvhost::CheckStream(it->stream), "") << "the case's stream, by the row's arity " << row.arity;
        check(*it);
    }
}

// The infix text of every operator, and the parentheses that keep the
// grouping of the stream: looser operands, a right operand of the same
// strength, powers and comparisons on either side, negative literals.
TEST(InfixText, EveryOperatorAndItsGrouping) {
    QV_REALVARIABLE a(false), b(false), c(false);
    auto name = [&](const QV_VarParam* v) { return v == &a ? "a" : v == &b ? "b" : "c"; };
    using E = EOp;
    const struct {
        std::vector<QV_Token> stream;
        const char* text;
    } cases[] = {
        {Stream({E::Plus, &a, &b}), "a + b"},
        {Stream({E::Minus, &a, E::Minus, &b, &c}), "a - (b - c)"},
        {Stream({E::Minus, E::Minus, &a, &b, &c}), "a - b - c"},
        {Stream({E::Divide, &a, E::Times, &b, &c}), "a / (b * c)"},
        {Stream({E::Times, E::Plus, &a, &b, &c}), "(a + b) * c"},
        {Stream({E::Power, E::Power, &a, &b, &c}), "(a^b)^c"},
        {Stream({E::Power, &a, E::Power, &b, &c}), "a^(b^c)"},
        {Stream({E::Power, &a, -0.5}), "a^(-0.5)"},
        {Stream({E::Times, &a, -2}), "a * -2"},
        {Stream({E::UnaryMinus, E::Plus, &a, &b}), "-(a + b)"},
        {Stream({E::UnaryPlus, &a}), "+(a)"},
        {Stream({E::Times, E::UnaryMinus, &a, &b}), "-(a) * b"},
        {Stream({E::Sigma, &a, E::Sqrt, &b, E::Ln, &c, E::Abs, &a, E::Sqr, 2.0, E::EndList}),
         "sum(a, sqrt(b), ln(c), abs(a), sqr(2.0))"},
        {Stream({E::Sigma, E::EndList}), "sum()"},
        {Stream({E::Max, &a, E::Min, &b, 1e20}), "max(a, min(b, 1e+20))"},
        {Stream({E::Or, E::And, E::Greater, &a, &b, E::Less, &b, &c, E::GreaterEqual, &a, &c}),
         "a > b and b < c or a >= c"},
        {Stream({E::And, &a, E::Or, &b, &c}), "a and (b or c)"},
        {Stream({E::Greater, E::Greater, &a, &b, &c}), "(a > b) > c"},
        {Stream({E::Less, E::Plus, &a, &b, E::Times, &b, &c}), "a + b < b * c"},
    };
    for (const auto& t : cases) EXPECT_EQ(kvhost::Infix(t.stream, name), t.text);
    // Each row of the table alone.
    ForEveryRow(RowCases(&a, &b, &c), [&](const RowCase& r) { EXPECT_EQ(kvhost::Infix(r.stream, name), r.text); });
}

// The derivatives of the evaluator against central differences: every row
// of the operator table alone, then operators combined; a time derivative
// reads zero at a steady state and as the difference quotient of its
// variable in an implicit Euler step; where no derivative exists the
// evaluation says so.
TEST(ExpressionDerivatives, EveryOperatorAgainstCentralDifferences) {
    QV_REALVARIABLE x(false), y(false), z(false);
    QV_REALVARIABLE* const operands[] = {&x, &y, &z};
    // A time derivative takes its variable's slot, as in the solver's system.
    auto slot = [&](const QV_VarParam* v) {
        return v == &x ? 0 : v == &y || v == &y.DERIVATIVE() ? 1 : v == &z ? 2 : -1;
    };
    // The value of `tokens` at `at` (x, y, z), in a time step or not, and its
    // derivatives against central differences.
    auto expect = [&](const std::vector<QV_Token>& tokens, std::vector<double> at, const kvhost::TimeTerms* time,
                      double& got) {
        at.resize(3, 0.0);
        const kvhost::Expression e(tokens, slot, 3);
        ASSERT_EQ(e.Error(), "");
        auto value = [&](const std::vector<double>& p) {
            for (size_t k = 0; k < 3; ++k) operands[k]->SetCurrentValue(p[k]);
            double v = 0;
            EXPECT_TRUE(e.Evaluate(v, nullptr, nullptr, time));
            return v;
        };
        const double v0 = value(at);
        double g[3] = {0, 0, 0};
        std::string error;
        ASSERT_TRUE(e.Evaluate(got, g, &error, time)) << error;
        EXPECT_EQ(got, v0);
        const double h = 1e-6;
        for (size_t k = 0; k < 3; ++k) {
            std::vector<double> up = at, down = at;
            up[k] += h;
            down[k] -= h;
            const double d = (value(up) - value(down)) / (2 * h);
            EXPECT_NEAR(g[k], d, 1e-6 * (1 + std::fabs(d))) << "by operand " << k;
        }
        value(at);
    };
    // Every row of the table at its case's point: its value, by the
    // value-only walk too, and its derivatives.
    ForEveryRow(RowCases(&x, &y, &z), [&](const RowCase& r) {
        double v = 0;
        expect(r.stream, r.at, nullptr, v);
        EXPECT_NEAR(v, r.value, 1e-12 * (1 + std::fabs(r.value)));
        const auto once = kvhost::Evaluate(r.stream);
        ASSERT_TRUE(once.ok) << once.error;
        EXPECT_EQ(once.value, v) << "the value-only walk";
    });
    using E = EOp;
    QV_VarParam* const dy = &y.DERIVATIVE();
    const std::vector<std::pair<const char*, std::vector<QV_Token>>> cases = {
        {"x*y + ln(x)", Stream({E::Plus, E::Times, &x, &y, E::Ln, &x})},
        {"x/y - sqrt(y)", Stream({E::Minus, E::Divide, &x, &y, E::Sqrt, &y})},
        {"x^y", Stream({E::Power, &x, &y})},
        {"(x - y)^3", Stream({E::Power, E::Minus, &x, &y, 3})},
        {"abs(-x) * +y", Stream({E::Times, E::Abs, E::UnaryMinus, &x, E::UnaryPlus, &y})},
        {"abs(y - x)", Stream({E::Abs, E::Minus, &y, &x})},
        {"max(x, y) + min(x, 2 y)", Stream({E::Plus, E::Max, &x, &y, E::Min, &x, E::Times, 2.0, &y})},
        {"sqr(x - y)", Stream({E::Sqr, E::Minus, &x, &y})},
        {"sigma(x, x y, 2.5)", Stream({E::Sigma, &x, E::Times, &x, &y, 2.5, E::EndList})},
        {"x + $y", Stream({E::Plus, &x, dy})},
    };
    const double x0 = 1.7, y0 = 0.6;
    // Each case at a steady state (a derivative zero) and in an implicit
    // Euler step of 0.25 from y = 0.5, where $y reads (y - 0.5) / 0.25.
    kvhost::TimeTerms step;
    step.step = 0.25;
    step.previous = [&](const QV_REALVARIABLE& v) { return &v == &y ? 0.5 : std::nan(""); };
    const kvhost::TimeTerms* const views[] = {nullptr, &step};
    for (const kvhost::TimeTerms* time : views)
        for (const auto& [name, tokens] : cases) {
            SCOPED_TRACE(std::string(name) + (time ? " in a time step" : ""));
            double v = 0;
            expect(tokens, {x0, y0}, time, v);
        }
    {
        const kvhost::Expression e(Stream({E::Plus, &x, dy}), slot, 3);
        x.SetCurrentValue(x0);
        y.SetCurrentValue(y0);
        double steady = 0, stepped = 0, g[3] = {0, 0, 0};
        ASSERT_TRUE(e.Evaluate(steady, nullptr));
        ASSERT_TRUE(e.Evaluate(stepped, g, nullptr, &step));
        EXPECT_EQ(steady, x0);
        EXPECT_DOUBLE_EQ(stepped, x0 + (y0 - 0.5) / 0.25);
        EXPECT_EQ(g[1], 4.0);
    }
    // No derivative: sqrt at 0 of a varying argument; a domain error.
    x.SetCurrentValue(0.0);
    double v = 0, g[3];
    std::string error;
    EXPECT_FALSE(kvhost::Expression(Stream({E::Sqrt, &x}), slot, 3).Evaluate(v, g, &error));
    EXPECT_NE(error.find("sqrt at 0"), std::string::npos) << error;
    EXPECT_FALSE(kvhost::Expression(Stream({E::Ln, &x}), slot, 3).Evaluate(v, g, &error));
    EXPECT_NE(error.find("ln of non-positive"), std::string::npos) << error;
    EXPECT_NE(kvhost::Expression(Stream({E::Plus, &x}), slot, 3).Error(), "");
}

// The rounding magnitude of an evaluation bounds the error of its computed
// value (against the same expression in long double), and is of the size
// of its terms: a difference of near operands keeps the operands' own
// rounding, a difference quotient over a short step the unknown's over the
// step.
TEST(ExpressionMagnitude, BoundsTheRoundingOfTheValue) {
    // Every row of the operator table, its operands unknowns: at least what
    // the operands at their last place move it by; nothing for a 0 or 1 of
    // logic or a comparison, which is exact.
    {
        QV_REALVARIABLE a(false), b(false), c(false);
        QV_REALVARIABLE* const operands[] = {&a, &b, &c};
        auto slot = [&](const QV_VarParam* v) { return v == &a ? 0 : v == &b ? 1 : v == &c ? 2 : -1; };
        ForEveryRow(RowCases(&a, &b, &c), [&](const RowCase& r) {
            double moved = 0, sum = 0;
            for (size_t k = 0; k < 3; ++k) operands[k]->SetCurrentValue(k < r.at.size() ? r.at[k] : 0.0);
            double v = 0, g[3] = {0, 0, 0}, magnitude = -1;
            ASSERT_TRUE(kvhost::Expression(r.stream, slot, 3).Evaluate(v, g, nullptr, nullptr, &magnitude));
            for (size_t k = 0; k < r.at.size(); ++k) {
                moved += std::fabs(g[k] * r.at[k]);
                sum += std::fabs(r.at[k]);
            }
            EXPECT_GE(magnitude, moved);
            EXPECT_LE(magnitude, 2 * (moved + std::fabs(v)) + sum);
            if (moved == 0) {
                EXPECT_EQ(magnitude, 0.0) << "a 0 or 1 of logic is exact";
            }
        });
    }

    QV_REALVARIABLE x(false), y(false), k(false);
    auto slot = [&](const QV_VarParam* v) { return v == &x ? 0 : v == &y || v == &y.DERIVATIVE() ? 1 : -1; };
    kvhost::TimeTerms step;
    step.step = 2e-6;
    const double yOld = 0.7;
    step.previous = [&](const QV_REALVARIABLE&) { return yOld; };
    using L = long double;
    using E = EOp;
    // x and y are unknowns (slots), k a fixed value, which is exact. Each
    // case's value and the size of its terms (the sum of their magnitudes),
    // of x, y and k.
    using Of = std::function<L(L, L, L)>;
    const double kk = 3e4 / 7;
    const struct {
        const char* name;
        std::vector<QV_Token> tokens;
        Of exact, terms;
    } cases[] = {
        {"x - y", Stream({E::Minus, &x, &y}), [](L a, L b, L) { return a - b; },
         [](L a, L b, L) { return std::fabs(a) + std::fabs(b); }},
        {"1000 x - 1000 y",
         Stream({E::Minus, E::Times, 1000.0, &x, E::Times, 1000.0, &y}),
         [](L a, L b, L) { return 1000 * a - 1000 * b; },
         [](L a, L b, L) { return 1000 * (std::fabs(a) + std::fabs(b)); }},
        {"k / x + ln(y) * x",
         Stream({E::Plus, E::Divide, &k, &x, E::Times, E::Ln, &y, &x}),
         [](L a, L b, L c) { return c / a + std::log(b) * a; },
         [](L a, L b, L c) { return std::fabs(c / a) + std::fabs(std::log(b) * a); }},
        // The partial sum k + x rounds at k's scale though k cancels.
        {"sigma(k, x, -k) * sqrt(x)",
         Stream({E::Times, E::Sigma, &k, &x, -kk, E::EndList, E::Sqrt, &x}),
         [](L a, L, L) { return a * std::sqrt(a); },
         [](L a, L, L c) { return (std::fabs(c) + std::fabs(a)) * std::sqrt(a); }},
        {"$y * k - x",
         Stream({E::Minus, E::Times, &y.DERIVATIVE(), &k, &x}),
         [&](L a, L b, L c) { return (b - yOld) / L(step.step) * c - a; },
         [&](L a, L b, L c) { return std::fabs(b) / L(step.step) * c + std::fabs(a); }},
    };
    const double eps = std::numeric_limits<double>::epsilon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kvhost::Expression e(c.tokens, slot, 2);
        for (const auto& [a, b] : {std::pair{0.7000000000123, 0.6999999999877}, {0.3, 0.7000001}, {1.1, 0.9}}) {
            x.SetCurrentValue(a);
            y.SetCurrentValue(b);
            k.SetCurrentValue(kk);
            double v = 0, g[2], magnitude = -1;
            ASSERT_TRUE(e.Evaluate(v, g, nullptr, &step, &magnitude));
            const L exact = c.exact(a, b, kk), terms = c.terms(a, b, kk);
            EXPECT_LE(std::fabs(static_cast<L>(v) - exact), 0.5L * eps * magnitude) << v << " " << magnitude;
            EXPECT_GE(magnitude, terms);
            EXPECT_LE(magnitude, 4 * terms);
        }
    }
}

// A stream with two faults names the first from the left, whether it is
// evaluated once, parsed for the solver, or with its derivatives.
TEST(ExpressionFaults, TheFirstFromTheLeftInEveryEvaluation) {
    QV_REALVARIABLE x(false), y(false);
    x.SetCurrentValue(-1);
    y.SetCurrentValue(0.0);
    const std::vector<QV_Token> s = Stream({EOp::Plus, EOp::Ln, &x, EOp::Divide, 1.0, &y});
    const std::string want = "ln of non-positive number -1 at position 1";
    EXPECT_EQ(kvhost::Evaluate(s).error, want);
    const kvhost::Expression e(s, [&](const QV_VarParam* v) { return v == &x ? 0 : 1; }, 2);
    double v = 0, g[2];
    for (double* gradient : {static_cast<double*>(nullptr), g}) {
        std::string error;
        EXPECT_FALSE(e.Evaluate(v, gradient, &error));
        EXPECT_EQ(error, want) << (gradient ? "with derivatives" : "value only");
    }
}

}  // namespace
