// Expression code: the token streams a model hands over, their evaluation,
// run-time conditionals, sums, and the mirror between the two passes.
#include "fixture.h"
#include "runtime/expr.h"

#include <cmath>
#include <variant>

using namespace kvtest;

namespace {

// A compact spelling of a token stream: op names, operand names, "i:1",
// "r:0.5".
std::vector<std::string> Spell(QV_ModelType* root, const std::vector<QV_Token>& toks) {
    auto names = kvhost::OperandNames(root);
    std::vector<std::string> out;
    for (const auto& t : toks) {
        switch (t.kind) {
            case QV_Token::Op: out.push_back(QV_OpName(t.op)); break;
            case QV_Token::Int: out.push_back("i:" + std::to_string(t.integer)); break;
            case QV_Token::Real: {
                char b[32];
                std::snprintf(b, sizeof b, "r:%g", t.real);
                out.push_back(b);
                break;
            }
            case QV_Token::Var: out.push_back(names.count(t.var) ? names.at(t.var) : "?"); break;
            case QV_Token::Other: out.push_back("other"); break;
        }
    }
    return out;
}

const QV_RecEquation* Eq(const QV_ModelType* m, const std::string& name, int nth = 0) {
    for (const auto& e : m->Record().equations)
        if (e.name == name && nth-- == 0) return &e;
    return nullptr;
}

using V = std::vector<std::string>;

class Expressions : public LibraryTest {};

TEST_F(Expressions, OutletFlowLawAsARunTimeConditional) {
    auto m = Run("TESTVOL", {"A", "B"});
    ASSERT_TRUE(m);
    const auto& rec = m->Record();
    const QV_RecEquation* a = Eq(m.get(), "QV_Eqn170");
    const QV_RecEquation* b = Eq(m.get(), "QV_Eqn171");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Spell(m.get(), a->tokens), (V{"Minus", "FOUT", "Plus", "FIN", "Divide", "Times", "Times", "Max", "FIN",
                                            "i:1", "GAIN", "Minus", "V", "W", "W"}));
    EXPECT_EQ(Spell(m.get(), b->tokens), (V{"Minus", "FIN", "Plus", "FOUT", "Divide", "Times", "Times", "Min", "FIN",
                                            "i:-1", "GAIN", "Minus", "V", "W", "W"}));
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
    EXPECT_EQ(Spell(m.get(), c.condition), (V{"GreaterEqual", "FIN", "i:0"}));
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
    kvhost::SetUserValue(*At(m.get(), "FIN"), QV_Value(-4.0, 0u, 0u, 0));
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
    EXPECT_EQ(Spell(m.get(), s->tokens), (V{"Minus", "HOLDT", "Sigma", "HOLD(A)", "HOLD(B)", "HOLD(C)", "EndList"}));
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
    EXPECT_EQ(Spell(m.get(), z->tokens), (V{"UnaryPlus", "Minus", "IN.F", "FIN"}));
    kvhost::SetUserValue(*At(m.get(), "HOLD(A)"), QV_Value(1.0, 0u, 0u, 0));
    kvhost::SetUserValue(*At(m.get(), "HOLD(B)"), QV_Value(2.0, 0u, 0u, 0));
    kvhost::SetUserValue(*At(m.get(), "HOLD(C)"), QV_Value(4.5, 0u, 0u, 0));
    kvhost::SetUserValue(*At(m.get(), "HOLDT"), QV_Value(10.0, 0u, 0u, 0));
    auto r = kvhost::Evaluate(s->tokens);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 10.0 - 7.5);
}

TEST_F(Expressions, EmptyComponentListGivesAnEmptySumAndNoLoopEquations) {
    auto m = Run("TESTVOL", {});
    const QV_RecEquation* s = Eq(m.get(), "QV_Eqn91");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Spell(m.get(), s->tokens), (V{"Minus", "HOLDT", "Sigma", "EndList"}));
    kvhost::SetUserValue(*At(m.get(), "HOLDT"), QV_Value(2.0, 0u, 0u, 0));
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
            ASSERT_EQ(kvhost::SetUserText(*At(m.get(), c.path), c.text), QV_ASSIGN_OK);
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
        std::vector<std::string> out;
        for (const kv::Tok& t : r.residual.tokens()) {
            switch (t.kind) {
                case kv::Tok::Op: out.push_back(QV_OpName(t.op)); break;
                case kv::Tok::Int: out.push_back("i:" + std::to_string(t.integer)); break;
                case kv::Tok::Real: out.push_back("r:" + std::to_string(t.real)); break;
                case kv::Tok::Var: out.push_back(t.var == &v ? "v" : "w"); break;
            }
        }
        return out;
    };
    using kv::ref;
    EXPECT_EQ(spell(ref(v) == 0), (V{"UnaryPlus", "v"}));
    EXPECT_EQ(spell(0 == ref(v)), (V{"UnaryMinus", "v"}));
    EXPECT_EQ(spell(ref(v) == 0.0), (V{"UnaryPlus", "v"}));
    EXPECT_EQ(spell(ref(v) == 1), (V{"Plus", "r:-1.000000", "v"}));
    EXPECT_EQ(spell(ref(v) == 2.5), (V{"Plus", "r:-2.500000", "v"}));
    EXPECT_EQ(spell(ref(v) == ref(w)), (V{"Minus", "v", "w"}));
    EXPECT_EQ(spell(ref(v) == ref(w) * ref(w)), (V{"Minus", "v", "Times", "w", "w"}));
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
