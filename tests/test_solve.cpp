// The exchanger solved: KORVEL at steady state with both inlets fixed and U
// and the area given, solved by the host's Newton solve, against an
// independent calculation written here from the stand-in's documented
// physics (docs/stand-in-physics.md): each side's enthalpy from its phases,
// the two energy balances and U A LMTD over the four terminal temperatures,
// solved by nested bisection.
#include "databank.h"
#include "exchanger.h"
#include "fixture.h"
#include "inlets.h"
#include "steady.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtest::ModelPtr;

// ---------------------------------------------------------------------------
// The documented physics, written out anew. Units: C, bar, GJ/kmol, m3/kmol.
constexpr double kR = 8314.462618;  // J/(kmol K)
constexpr double kT0 = 273.15;

const qvr::Component& Comp(const std::string& name) {
    const qvr::Component* c = qvr::FindComponent(name.c_str());
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

// Ideal-gas enthalpy: the enthalpy of formation at 25 C plus the integral of
// the heat-capacity cubic (the temperatures here stay inside 200 to 1500 K,
// where it is not held constant).
double IdealH(const qvr::Component& c, double tk) {
    auto integral = [&](double t) {
        return t * (c.cp[0] + t * (c.cp[1] / 2 + t * (c.cp[2] / 3 + t * c.cp[3] / 4)));
    };
    EXPECT_TRUE(tk >= 200 && tk <= 1500) << tk;
    return c.hf * 1e-3 + (integral(tk) - integral(298.15)) * 1e-6;
}

// Rackett volume with the small compressibility (the critical volume from
// Tc on); heat of vaporisation, 0 from Tc on.
double Tau(const qvr::Component& c, double tk) { return std::max(0.0, 1 - tk / c.tc); }
double LiquidV(const qvr::Component& c, double t, double p) {
    const double tau = Tau(c, t + kT0);
    const double zra = 0.29056 - 0.08775 * c.omega;
    return kR * c.tc / (c.pc * 1e5) * std::pow(zra, 1 + std::pow(tau, 2.0 / 7.0)) * (1 - 5e-5 * (p - 1));
}
double LiquidH(const qvr::Component& c, double t, double p) {
    const double tk = t + kT0;
    const double tau = Tau(c, tk);
    const double hvap = kR * c.tc * (7.08 * std::pow(tau, 0.354) + 10.95 * c.omega * std::pow(tau, 0.456));
    return IdealH(c, tk) - hvap * 1e-9 + LiquidV(c, t, p) * (p - 1) * 1e5 * 1e-9;
}
// Virial vapour: B from the corresponding-states correlation, linear in y.
double VapourH(const std::vector<const qvr::Component*>& cs, const std::vector<double>& y, double t, double p) {
    const double tk = t + kT0;
    double h = 0, b = 0, db = 0;
    for (size_t i = 0; i < cs.size(); ++i) {
        const qvr::Component& c = *cs[i];
        const double tr = tk / c.tc, scale = kR * c.tc / (c.pc * 1e5);
        b += y[i] * scale * (0.083 - 0.422 * std::pow(tr, -1.6) + c.omega * (0.139 - 0.172 * std::pow(tr, -4.2)));
        db += y[i] * scale / c.tc *
              (0.422 * 1.6 * std::pow(tr, -2.6) + c.omega * 0.172 * 4.2 * std::pow(tr, -5.2));
        h += y[i] * IdealH(c, tk);
    }
    return h + p * 1e5 * (b - tk * db) * 1e-9;
}

struct Stream {
    std::vector<std::string> comps;
    std::vector<double> z;
    double F, T, P;
    std::string phases;  // "Liquid-Only" or "Vapor-Liquid"
};

// The stream's molar enthalpy at T (its pressure and composition) and its
// vapour fraction: liquid only, or the equilibrium of ideal K-values
// K = Pc/P exp(5.373 (1 + w)(1 - Tc/T)) split by Rachford-Rice.
double StreamH(const Stream& s, double t, double* vf = nullptr) {
    std::vector<const qvr::Component*> cs;
    for (const auto& n : s.comps) cs.push_back(&Comp(n));
    const size_t n = cs.size();
    auto liquid = [&](const std::vector<double>& x) {
        double h = 0;
        for (size_t i = 0; i < n; ++i) h += x[i] * LiquidH(*cs[i], t, s.P);
        return h;
    };
    if (vf) *vf = 0;
    if (s.phases == "Liquid-Only") return liquid(s.z);
    std::vector<double> k(n);
    double bubble = 0, dew = 0;
    for (size_t i = 0; i < n; ++i) {
        k[i] = cs[i]->pc / s.P * std::exp(5.373 * (1 + cs[i]->omega) * (1 - cs[i]->tc / (t + kT0)));
        bubble += s.z[i] * k[i];
        dew += s.z[i] / k[i];
    }
    double beta = bubble <= 1 ? 0 : dew <= 1 ? 1 : -1;
    if (beta < 0) {
        double lo = 0, hi = 1;
        while (true) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi) break;
            double f = 0;
            for (size_t i = 0; i < n; ++i) f += s.z[i] * (k[i] - 1) / (1 + mid * (k[i] - 1));
            (f > 0 ? lo : hi) = mid;
        }
        beta = 0.5 * (lo + hi);
    }
    std::vector<double> x(n), y(n);
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) {
        x[i] = s.z[i] / (1 + beta * (k[i] - 1));
        y[i] = k[i] * x[i];
        sx += x[i];
        sy += y[i];
    }
    for (size_t i = 0; i < n; ++i) {
        x[i] /= sx;
        y[i] /= sy;
    }
    if (vf) *vf = beta;
    return beta * VapourH(cs, y, t, s.P) + (1 - beta) * liquid(x);
}

// Bisection of an increasing function to adjacent doubles.
double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    EXPECT_LT(f(lo), 0);
    EXPECT_GT(f(hi), 0);
    while (true) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) return mid;
        (f(mid) > 0 ? hi : lo) = mid;
    }
}

// The temperature at which the stream has enthalpy h.
double TemperatureAt(const Stream& s, double h) {
    return Bisect([&](double t) { return StreamH(s, t) - h; }, -60.0, 350.0);
}

// The mean temperature difference of the end differences a and b, as the
// documented routine defines it: exact where both have one sign; with the
// crossover prevented a difference below 1 mK counts as 1e-3 exp(d/1e-3 - 1);
// with it allowed, opposite signs give -a b (a + b)/(a^2 + b^2).
double Lmtd(double a, double b, bool allow) {
    if (!allow) {
        auto floor = [](double d) { return d < 1e-3 ? 1e-3 * std::exp(d / 1e-3 - 1) : d; };
        a = floor(a);
        b = floor(b);
    } else if (a * b < 0) {
        return -a * b * (a + b) / (a * a + b * b);
    }
    if (a == b) return a;
    return (a - b) / std::log(a / b);
}

struct Exchanger {
    Stream hot, cold;
    double UA = 0;              // kW/K: U in kW/m2/K times the area
    bool counter = true;
    bool allowCrossover = false;
    // Heat from the environment: U A of each end (hot in, hot out, cold in,
    // cold out) and the ambient temperature; empty when off.
    std::vector<double> envUA = {};
    double ambient = 0;
};

struct Answer {
    double hotOut = 0, coldOut = 0, duty = 0, lmtd = 0, env = 0;
};

constexpr double kGJPerHourPerKW = 3.6e-3;

// The duty Q balances both sides' enthalpy changes and U A LMTD plus the
// heat from the environment, which the model adds to the exchanged heat:
// the outer bisection over Q, each outlet by an inner bisection on its
// energy balance.
Answer Independent(const Exchanger& x) {
    const double hHot = StreamH(x.hot, x.hot.T), hCold = StreamH(x.cold, x.cold.T);
    auto solveAt = [&](double q) {
        Answer a;
        a.duty = q;
        a.hotOut = TemperatureAt(x.hot, hHot - q / x.hot.F);
        a.coldOut = TemperatureAt(x.cold, hCold + q / x.cold.F);
        const double d1 = x.counter ? x.hot.T - a.coldOut : x.hot.T - x.cold.T;
        const double d2 = x.counter ? a.hotOut - x.cold.T : a.hotOut - a.coldOut;
        a.lmtd = Lmtd(d1, d2, x.allowCrossover);
        if (!x.envUA.empty()) {
            const double t[4] = {x.hot.T, a.hotOut, x.cold.T, a.coldOut};
            for (int i = 0; i < 4; ++i) a.env += x.envUA[static_cast<size_t>(i)] * (x.ambient - t[i]) * kGJPerHourPerKW;
        }
        return a;
    };
    auto g = [&](double q) {
        const Answer a = solveAt(q);
        return q - (x.UA * a.lmtd * kGJPerHourPerKW + a.env);
    };
    // Q runs between the two sides' limits: neither outlet passes the other
    // side's inlet.
    const double qHot = x.hot.F * (hHot - StreamH(x.hot, x.cold.T));
    const double qCold = x.cold.F * (StreamH(x.cold, x.hot.T) - hCold);
    const double qmax = std::fabs(qHot) < std::fabs(qCold) ? qHot : qCold;
    const double q = qmax > 0 ? Bisect(g, 0.0, qmax) : -Bisect([&](double m) { return -g(-m); }, 0.0, -qmax);
    return solveAt(q);
}

// ---------------------------------------------------------------------------
// The derivatives of the expression evaluator, operator by operator, against
// central differences; a time derivative reads zero; where no derivative
// exists the evaluation says so.
QV_Token Op(EOp o) {
    QV_Token t;
    t.kind = QV_Token::Op;
    t.op = static_cast<int>(o);
    return t;
}
QV_Token Ref(QV_VarParam& v) {
    QV_Token t;
    t.kind = QV_Token::Var;
    t.var = &v;
    return t;
}
QV_Token Lit(double r) {
    QV_Token t;
    t.kind = QV_Token::Real;
    t.real = r;
    return t;
}
QV_Token Whole(int i) {
    QV_Token t;
    t.kind = QV_Token::Int;
    t.integer = i;
    return t;
}

TEST(ExpressionDerivatives, EveryOperatorAgainstCentralDifferences) {
    QV_REALVARIABLE x(false), y(false);
    auto slot = [&](const QV_VarParam* v) { return v == &x ? 0 : v == &y ? 1 : -1; };
    const EOp E = EOp::EndList;
    const std::vector<std::pair<const char*, std::vector<QV_Token>>> cases = {
        {"x*y + ln(x)", {Op(EOp::Plus), Op(EOp::Times), Ref(x), Ref(y), Op(EOp::Ln), Ref(x)}},
        {"x/y - sqrt(y)", {Op(EOp::Minus), Op(EOp::Divide), Ref(x), Ref(y), Op(EOp::Sqrt), Ref(y)}},
        {"x^y", {Op(EOp::Power), Ref(x), Ref(y)}},
        {"(x - y)^3", {Op(EOp::Power), Op(EOp::Minus), Ref(x), Ref(y), Whole(3)}},
        {"abs(-x) * +y", {Op(EOp::Times), Op(EOp::Abs), Op(EOp::UnaryMinus), Ref(x), Op(EOp::UnaryPlus), Ref(y)}},
        {"abs(y - x)", {Op(EOp::Abs), Op(EOp::Minus), Ref(y), Ref(x)}},
        {"max(x, y) + min(x, 2 y)",
         {Op(EOp::Plus), Op(EOp::Max), Ref(x), Ref(y), Op(EOp::Min), Ref(x), Op(EOp::Times), Lit(2), Ref(y)}},
        {"sqr(x - y)", {Op(EOp::Sqr), Op(EOp::Minus), Ref(x), Ref(y)}},
        {"sigma(x, x y, 2.5)", {Op(EOp::Sigma), Ref(x), Op(EOp::Times), Ref(x), Ref(y), Lit(2.5), Op(E)}},
        {"x + $y (zero)", {Op(EOp::Plus), Ref(x), Ref(y.DERIVATIVE())}},
    };
    const double x0 = 1.7, y0 = 0.6;
    for (const auto& [name, tokens] : cases) {
        SCOPED_TRACE(name);
        const kvhost::Expression e(tokens, slot, 2);
        ASSERT_EQ(e.Error(), "");
        auto at = [&](double a, double b) {
            x.SetCurrentValue(a);
            y.SetCurrentValue(b);
            double v = 0;
            EXPECT_TRUE(e.Evaluate(v, nullptr));
            return v;
        };
        const double value = at(x0, y0);
        double v = 0, g[2] = {0, 0};
        std::string error;
        ASSERT_TRUE(e.Evaluate(v, g, &error)) << error;
        EXPECT_EQ(v, value);
        const double h = 1e-6;
        const double dx = (at(x0 + h, y0) - at(x0 - h, y0)) / (2 * h);
        const double dy = (at(x0, y0 + h) - at(x0, y0 - h)) / (2 * h);
        EXPECT_NEAR(g[0], dx, 1e-6 * (1 + std::fabs(dx)));
        EXPECT_NEAR(g[1], dy, 1e-6 * (1 + std::fabs(dy)));
    }
    // No derivative: sqrt at 0 of a varying argument; a domain error.
    x.SetCurrentValue(0);
    double v = 0, g[2];
    std::string error;
    EXPECT_FALSE(kvhost::Expression({Op(EOp::Sqrt), Ref(x)}, slot, 2).Evaluate(v, g, &error));
    EXPECT_NE(error.find("sqrt at 0"), std::string::npos) << error;
    EXPECT_FALSE(kvhost::Expression({Op(EOp::Ln), Ref(x)}, slot, 2).Evaluate(v, g, &error));
    EXPECT_NE(error.find("ln of non-positive"), std::string::npos) << error;
    EXPECT_NE(kvhost::Expression({Op(EOp::Plus), Ref(x)}, slot, 2).Error(), "");
}

// ---------------------------------------------------------------------------
kvhost::SteadyOptions Hooked() {
    kvhost::SteadyOptions o;
    o.hooks = &kvhost::ExchangerHooks();
    return o;
}

class Solve : public kvtest::KorvelTest {
protected:
    struct Run {
        ModelPtr model;
        kvhost::SteadyResult result;
    };

    static kvhost::InletState Inlet(const Stream& s) {
        kvhost::InletState st;
        st.F = s.F;
        st.T = s.T;
        st.P = s.P;
        for (size_t i = 0; i < s.comps.size(); ++i) st.z[s.comps[i]] = s.z[i];
        return st;
    }

    // KORVEL with the user options, its outlets connected when asked, run
    // through its lifecycle, both inlets fixed, then solved.
    Run SolveModel(const Exchanger& x, const std::map<std::string, std::string>& options, bool connectOutlets,
                   double U = 0.85, double area = 40) {
        Run r;
        QV_Flowsheet::Get().SetComponents(x.hot.comps);
        r.model = Create("KORVEL");
        if (!r.model) return r;
        QV_ModelType* m = r.model.get();
        if (connectOutlets)
            for (const char* port : {"OUTS_H", "OUTS_C"})
                for (int i = 0; i < m->PropertyCount(); ++i)
                    if (std::string(port) == m->Property(i)->Name()) {
                        auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(m->Property(i));
                        EXPECT_NE(outs ? outs->Connect("A") : nullptr, nullptr) << port;
                    }
        std::map<std::string, std::string> user = options;
        user["HOTVALIDPHASES"] = x.hot.phases;
        user["COLDVALIDPHASES"] = x.cold.phases;
        user["U"] = std::to_string(U);
        user["U.SPEC"] = "Fixed";
        user["A_EXCH"] = std::to_string(area);
        for (const auto& [path, text] : user) {
            QV_VarParamProp* t = kvhost::FindByPath(m, path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path << "=" << text;
            }
        }
        const auto life = kvhost::RunLifecycle(m);
        EXPECT_TRUE(life.settled) << life.error;
        EXPECT_EQ(kvhost::FixInlets(m, {{"IN_H", Inlet(x.hot)}, {"IN_C", Inlet(x.cold)}}, kvhost::ExchangerHooks()), "");
        r.result = kvhost::SolveSteady(m, Hooked());
        EXPECT_TRUE(r.result.converged) << kvhost::SteadyReport(r.result);
        return r;
    }

    double V(QV_ModelType* m, const std::string& path) {
        auto* v = At<QV_VarParam>(m, path);
        EXPECT_NE(v, nullptr) << path;
        return v ? v->NumericValue() : std::nan("");
    }

    // The solved outlets and duty against the independent answer, and the
    // identities at the solution: the hot side's enthalpy loss is the cold
    // side's gain and the duty, and the duty is U A LMTD of the four
    // terminal temperatures plus the heat from the environment.
    void ExpectSolution(QV_ModelType* m, const Exchanger& x, const Answer& want) {
        const double th = V(m, "HOTSIDE.T"), tc = V(m, "COLDSIDE.T"), q = V(m, "Q");
        auto near = [](double got, double expected) { return std::fabs(got - expected) <= 1e-6 * std::fabs(expected); };
        EXPECT_PRED2(near, th, want.hotOut);
        EXPECT_PRED2(near, tc, want.coldOut);
        if (want.duty != 0) {
            EXPECT_PRED2(near, q, want.duty);
        } else {
            EXPECT_NEAR(q, 0.0, 1e-12);
        }
        EXPECT_DOUBLE_EQ(V(m, "UCF6"), kGJPerHourPerKW);

        const double hotLoss = x.hot.F * (V(m, "HOTSIDE.H_IN") - V(m, "HOTSIDE.H"));
        const double coldGain = x.cold.F * (V(m, "COLDSIDE.H") - V(m, "COLDSIDE.H_IN"));
        EXPECT_NEAR(hotLoss, coldGain, 1e-9 * (1 + std::fabs(q)));
        EXPECT_NEAR(hotLoss, q, 1e-9 * (1 + std::fabs(q)));
        const double d1 = x.counter ? x.hot.T - tc : x.hot.T - x.cold.T;
        const double d2 = x.counter ? th - x.cold.T : th - tc;
        const double lmtd = Lmtd(d1, d2, x.allowCrossover);
        EXPECT_NEAR(V(m, "LMTD"), lmtd, 1e-9 * (1 + std::fabs(lmtd)));
        EXPECT_NEAR(q, V(m, "U") * V(m, "A_EXCH") * lmtd * kGJPerHourPerKW + V(m, "QENV"), 1e-9 * (1 + std::fabs(q)));
        // The Jacobian the solve used agrees with differences of the
        // residuals: no wrong sign, unit factor or derivative column.
        const kvhost::JacobianCheck check = kvhost::CheckJacobian(m, 1e-4);
        for (const auto& b : check.mismatches)
            ADD_FAILURE() << b.equation << " by " << b.unknown << ": " << b.jacobian << ", differences " << b.difference;
        EXPECT_EQ(check.error, "");
        EXPECT_TRUE(check.skipped.empty()) << check.skipped.front();
        // The inlets' fixed enthalpies are the sides' own at the inlet state.
        EXPECT_NEAR(V(m, "IN_H.H"), StreamH(x.hot, x.hot.T), 1e-12);
        EXPECT_NEAR(V(m, "IN_C.H"), StreamH(x.cold, x.cold.T), 1e-12);
    }
};

const Stream kHotWater{{"WATER"}, {1.0}, 100, 150, 6, "Liquid-Only"};
const Stream kColdWater{{"WATER"}, {1.0}, 150, 20, 4, "Liquid-Only"};

// Cases 1 and 2: liquid water on both sides, counter- and co-current.
TEST_F(Solve, LiquidWaterCounterAndCoCurrent) {
    for (bool counter : {true, false}) {
        SCOPED_TRACE(counter ? "counter-current" : "co-current");
        Exchanger x{kHotWater, kColdWater, 0.85 * 40, counter};
        const Answer want = Independent(x);
        Run r = SolveModel(x, {{"LMTDFLOWDIR", counter ? "Countercurrent" : "Cocurrent"}}, false);
        ASSERT_TRUE(r.result.converged);
        ExpectSolution(r.model.get(), x, want);
        EXPECT_LE(r.result.iterations, 15);
    }
}

// Case 3: three components, vapour and liquid on both sides, the hot side
// partly condensing.
TEST_F(Solve, ThreeComponentsHotSidePartlyCondensing) {
    const std::vector<std::string> comps = {"METHANOL", "BENZENE", "TOLUENE"};
    const Stream hot{comps, {0.3, 0.4, 0.3}, 60, 110, 1.2, "Vapor-Liquid"};
    const Stream cold{comps, {0.2, 0.3, 0.5}, 200, 20, 3, "Vapor-Liquid"};
    double vfIn = 0;
    StreamH(hot, hot.T, &vfIn);
    ASSERT_GT(vfIn, 0.5);  // mostly vapour in
    Exchanger x{hot, cold, 0.85 * 10, true};
    const Answer want = Independent(x);
    double vfOut = 0;
    StreamH(hot, want.hotOut, &vfOut);
    ASSERT_GT(vfOut, 0.0);  // still two-phase out, so partly condensed
    ASSERT_LT(vfOut, vfIn);
    Run r = SolveModel(x, {}, false, 0.85, 10);
    ASSERT_TRUE(r.result.converged);
    ExpectSolution(r.model.get(), x, want);
    EXPECT_NEAR(V(r.model.get(), "HOTSIDE.VF"), vfOut, 1e-8);
}

// Case 4: heat from the environment at the four ends, which needs the
// outlet temperatures at the ports: both outlets connected. As the model
// writes it, the environment's heat is part of the duty that the hot side
// gives up and the cold side takes (Q = U A LMTD + QENV, Q = HOTSIDE.Q =
// -COLDSIDE.Q), so the hot side's loss equals the cold side's gain here too.
TEST_F(Solve, HeatFromTheEnvironment) {
    Exchanger x{kHotWater, kColdWater, 0.85 * 40, true};
    Run r = SolveModel(x, {{"ENVHTTRANS", "Yes"}}, true);
    ASSERT_TRUE(r.result.converged);
    QV_ModelType* m = r.model.get();
    for (const char* end : {"INHOT", "OUTHOT", "INCOLD", "OUTCOLD"})
        x.envUA.push_back(V(m, std::string("UENV") + end) * V(m, std::string("AENV") + end));
    x.ambient = V(m, "TAMB");
    const Answer want = Independent(x);
    ASSERT_NE(want.env, 0.0);
    ExpectSolution(m, x, want);
    EXPECT_NEAR(V(m, "QENV"), want.env, 1e-6 * std::fabs(want.env));
    EXPECT_DOUBLE_EQ(V(m, "T_OUT_HOT"), V(m, "HOTSIDE.T"));
    EXPECT_DOUBLE_EQ(V(m, "T_OUT_COLD"), V(m, "COLDSIDE.T"));
}

// Case 5: the "hot" inlet colder than the "cold" one, so that both end
// differences are crossed. Allowing the crossover, the mean difference is
// the exact (negative) one and heat flows from the cold side to the hot
// side; preventing it, the mean stays positive and vanishingly small, and
// the duty is zero to within rounding.
TEST_F(Solve, TemperatureCrossoverAllowedAndPrevented) {
    Stream hot = kHotWater, cold = kColdWater;
    hot.T = 30;
    cold.T = 80;
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "AllowT-Crossover" : "PreventT-Crossover");
        Exchanger x{hot, cold, 0.85 * 40, true, allow};
        const Answer want = allow ? Independent(x) : Answer{hot.T, cold.T, 0, 0, 0};
        Run r = SolveModel(x, {{"LMTDMETHOD", allow ? "AllowT-Crossover" : "PreventT-Crossover"}}, false);
        ASSERT_TRUE(r.result.converged);
        ExpectSolution(r.model.get(), x, want);
        if (allow) {
            EXPECT_LT(V(r.model.get(), "Q"), 0);
            EXPECT_LT(V(r.model.get(), "LMTD"), 0);
        }
    }
}

// A model whose inlets are not fixed leaves unknowns no equation reaches:
// the solve says so and does not pretend.
TEST_F(Solve, FailsHonestlyWhereTheSystemIsNotSquare) {
    QV_Flowsheet::Get().SetComponents({"WATER"});
    ModelPtr m = Create("KORVEL");
    ASSERT_TRUE(m);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    const kvhost::SteadyResult r = kvhost::SolveSteady(m.get(), Hooked());
    EXPECT_FALSE(r.converged);
    EXPECT_NE(r.error.find("not square"), std::string::npos) << r.error;
}

// What FixInlets refuses.
TEST_F(Solve, FixInletsRefusesIncompleteStates) {
    QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL"});
    ModelPtr m = Create("KORVEL");
    ASSERT_TRUE(m);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    kvhost::InletState s{100, 50, 2, {{"WATER", 0.5}, {"ETHANOL", 0.5}}, "Liquid-Only"};
    EXPECT_NE(kvhost::FixInlets(m.get(), {{"IN_H", s}}, kvhost::ExchangerHooks()).find("no state given for the inlet port IN_C"),
              std::string::npos);
    EXPECT_NE(kvhost::FixInlets(m.get(), {{"IN_H", s}, {"IN_C", s}, {"OUT_H", s}}, kvhost::ExchangerHooks()).find("not an inlet port"),
              std::string::npos);
    kvhost::InletState bad = s;
    bad.z = {{"WATER", 0.5}, {"ETHANOL", 0.4}};
    EXPECT_NE(kvhost::FixInlets(m.get(), {{"IN_H", s}, {"IN_C", bad}}, kvhost::ExchangerHooks()).find("sum to"), std::string::npos);
    bad.z = {{"WATER", 1.0}};
    EXPECT_NE(kvhost::FixInlets(m.get(), {{"IN_H", s}, {"IN_C", bad}}, kvhost::ExchangerHooks()).find("no mole fraction given for ETHANOL"),
              std::string::npos);
}

}  // namespace
