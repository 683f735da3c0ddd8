// The exchanger solved: KORVEL at steady state with both inlets fixed and U
// and the area given, solved by the host's Newton solve, against the
// independent calculation of solve_physics.h, written from the stand-in's
// documented physics (docs/stand-in-physics.md): each side's enthalpy from
// its phases, the two energy balances and U A LMTD over the four terminal
// temperatures, solved by nested root finding. And what the solve reports:
// refused inlets and fixed values, singular systems, crossed outlets, a
// time step's difference quotients.
#include "fixture.h"
#include "found.h"
#include "inspect_fixture.h"
#include "kvhost/exchanger.h"
#include "kvhost/freedom.h"
#include "kvhost/inlets.h"
#include "kvhost/names.h"
#include "kvhost/sparse_lu.h"
#include "kvhost/steady.h"
#include "solve_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtest::FoundAt;
using kvtest::ModelPtr;

using namespace kvphys;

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

    // KORVEL with the user options, its outlets connected when asked (and
    // the streams of `connect`), run through its lifecycle and both inlets
    // fixed; `fixed` says what FixInlets refused ("" when nothing).
    ModelPtr Prepare(const Exchanger& x, const std::map<std::string, std::string>& options, bool connectOutlets,
                     double U, double area, std::string& fixed, const std::vector<kvhost::Connection>& connect = {}) {
        QV_Flowsheet::Get().SetComponents(x.hot.comps);
        ModelPtr model = Create("KORVEL");
        if (!model) return model;
        QV_ModelType* m = model.get();
        for (const kvhost::Connection& c : connect) EXPECT_EQ(kvhost::ConnectStream(m, c), "") << c.port;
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
        fixed = kvhost::FixInlets(m, {{"IN_H", Inlet(x.hot)}, {"IN_C", Inlet(x.cold)}}, kvhost::ExchangerHooks());
        return model;
    }

    // The same, then solved: converged, to a solution that breaks no
    // physical limit (or breaks the one `finding` names, alone).
    Run SolveModel(const Exchanger& x, const std::map<std::string, std::string>& options, bool connectOutlets,
                   double U = 0.85, double area = 40, const std::string& finding = "") {
        Run r;
        std::string fixed;
        r.model = Prepare(x, options, connectOutlets, U, area, fixed);
        EXPECT_EQ(fixed, "");
        if (!r.model || !fixed.empty()) return r;
        r.result = kvhost::SolveSteady(r.model.get(), Hooked());
        EXPECT_TRUE(r.result.converged) << kvhost::SteadyReport(r.result);
        if (finding.empty()) {
            EXPECT_TRUE(r.result.findings.empty()) << r.result.findings.front();
        } else {
            EXPECT_EQ(r.result.findings.size(), 1u) << kvhost::SteadyReport(r.result);
            EXPECT_NE(kvhost::SteadyReport(r.result).find(finding), std::string::npos) << kvhost::SteadyReport(r.result);
        }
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
        const double lmtd = Lmtd(d1, d2, x.allowCrossover, x.hot.T > x.cold.T ? 1 : -1);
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
        EXPECT_NEAR(V(m, "IN_H.H"), StreamH(x.hot, x.hot.T, x.hot.P), 1e-12);
        EXPECT_NEAR(V(m, "IN_C.H"), StreamH(x.cold, x.cold.T, x.cold.P), 1e-12);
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
    StreamH(hot, hot.T, hot.P, &vfIn);
    ASSERT_GT(vfIn, 0.5);  // mostly vapour in
    Exchanger x{hot, cold, 0.85 * 10, true};
    const Answer want = Independent(x);
    double vfOut = 0;
    StreamH(hot, want.hotOut, hot.P, &vfOut);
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

// Holdup volumes "Dynamic", each alone and all four together: at a steady
// state a holdup lets out what it takes in, at its inlet's state, so the
// outlets and the duty are those of the exchanger without holdups. Started
// anywhere else, its energy balance over the holdup sent the iteration far
// below absolute zero.
TEST_F(Solve, HoldupVolumesAtSteadyStateChangeNothing) {
    const Exchanger x{kHotWater, kColdWater, 0.85 * 40, true};
    const Answer want = Independent(x);
    const std::vector<std::vector<std::string>> cases = {
        {"HOTINMODE"}, {"HOTOUTMODE"}, {"COLDINMODE"}, {"COLDOUTMODE"},
        {"HOTINMODE", "HOTOUTMODE", "COLDINMODE", "COLDOUTMODE"}};
    for (const auto& modes : cases) {
        std::map<std::string, std::string> options;
        std::string trace;
        for (const std::string& mode : modes) {
            options[mode] = "Dynamic";
            trace += mode + " ";
        }
        SCOPED_TRACE(trace);
        Run r = SolveModel(x, options, false);
        ASSERT_TRUE(r.result.converged);
        ExpectSolution(r.model.get(), x, want);
        EXPECT_LE(r.result.iterations, 15);
    }
}

// Case 5: the "hot" inlet colder than the "cold" one, so that both end
// differences are crossed. Allowing the crossover, the mean difference is
// the exact (negative) one and heat flows from the cold side to the hot
// side; preventing it, the mean stays positive and vanishingly small, and
// the duty is zero to within rounding: a solution the equations hold, which
// is reported as a finding (heat cannot flow from the colder stream).
TEST_F(Solve, TemperatureCrossoverAllowedAndPrevented) {
    Stream hot = kHotWater, cold = kColdWater;
    hot.T = 30;
    cold.T = 80;
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "AllowT-Crossover" : "PreventT-Crossover");
        Exchanger x{hot, cold, 0.85 * 40, true, allow};
        const Answer want = allow ? Independent(x) : Answer{hot.T, cold.T, 0, 0, 0};
        Run r = SolveModel(x, {{"LMTDMETHOD", allow ? "AllowT-Crossover" : "PreventT-Crossover"}}, false, 0.85, 40,
                           allow ? "" : "the hot side's inlet at 30 C is colder than the cold side's inlet at 80 C");
        ASSERT_TRUE(r.result.converged);
        ExpectSolution(r.model.get(), x, want);
        if (allow) {
            EXPECT_LT(V(r.model.get(), "Q"), 0);
            EXPECT_LT(V(r.model.get(), "LMTD"), 0);
        }
    }
}

// A system the solver refuses for its structure says, from the structural
// analysis, what to give or what to free, by what it is: a design value set
// free, with what could be given in its place; one value too many fixed,
// with those to free one of; outlets whose streams the equations need
// (heat from the environment reads the outlet temperatures), found by
// making the model again with each connected, with the multi-stream outlet
// that does as well. The remedy named is the one that works: with it the
// system is square.
TEST_F(Solve, ARefusedStructureSaysWhatToGiveOrFree) {
    const Exchanger x{kHotWater, kColdWater, 0.85 * 40, true};
    const struct {
        std::map<std::string, std::string> options;
        std::vector<std::string> says;
        bool probe = false;
    } cases[] = {
        {{{"A_EXCH.SPEC", "Free"}},
         {"not square: 88 equations, 89 unknowns (1 degree of freedom); 1 unknown that no equation determines: "
          "A_EXCH (Exchanger area) is free, its specification set so by a user value: fix it, or give another value "
          "in its place (LMTD, LMTD_CORR, Q)"}},
        {{{"Q", "1"}, {"Q.SPEC", "Fixed"}},
         {"not square: 88 equations, 87 unknowns (-1 degrees of freedom); 1 equation more than the unknowns it "
          "determines",
          "free one of them: Q (Duty), U (Overall heat transfer coefficient), fixed by a user value; the model's "
          "design values A_EXCH, FT, PDROPR_COLD, PDROPR_HOT; a variable of the stream of the inlet IN_C or IN_H"}},
        {{{"ENVHTTRANS", "Yes"}}, {"(2 degrees of freedom); 2 unknowns that no equation determines: nothing determines"}},
        {{{"ENVHTTRANS", "Yes"}},
         {"(2 degrees of freedom); 2 unknowns that no equation determines: the outlets OUT_H and OUT_C have no stream "
          "connected, and the equations need their streams: connected, they determine 2 unknowns more; a stream "
          "connected to OUTS_H does in place of OUT_H; a stream connected to OUTS_C does in place of OUT_C ("},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.front());
        std::string fixed;
        ModelPtr model = Prepare(x, c.options, false, 0.85, 40, fixed);
        ASSERT_EQ(fixed, "");
        kvhost::SteadyResult r = kvhost::SolveSteady(model.get(), Hooked());
        ASSERT_FALSE(r.converged);
        // Each model the probe makes records a use past operator* (as a
        // library with one would): the run's record stays as it was.
        const size_t uses = QV_Flowsheet::Get().DirectUses().size();
        if (c.probe)
            kvhost::AddConnectionRemedies(r, model.get(), [&](const std::vector<kvhost::Connection>& more) {
                QV_DirectUse probe;
                probe.member = "PROBE";
                probe.use = "read";
                QV_Flowsheet::Get().RecordDirectUse(probe);
                std::string refused;
                ModelPtr other = Prepare(x, c.options, false, 0.85, 40, refused, more);
                return refused.empty() ? other.release() : nullptr;
            });
        EXPECT_EQ(QV_Flowsheet::Get().DirectUses().size(), uses);
        for (const std::string& want : c.says) EXPECT_NE(r.error.find(want), std::string::npos) << r.error;
        if (!c.probe) continue;
        std::string fixedToo;
        ModelPtr remedied = Prepare(x, c.options, false, 0.85, 40, fixedToo, {{"OUT_H", "", ""}, {"OUT_C", "", ""}});
        const kvhost::SteadyResult solved = kvhost::SolveSteady(remedied.get(), Hooked());
        EXPECT_TRUE(solved.converged) << solved.error;
    }
}

// A fixed value the inlets cannot give is named with the limit they set,
// against the independent enthalpies of solve_physics.h: a duty beyond the
// most the streams exchange with any area (counter-current: the hot stream
// cooled to the cold inlet, which here takes up less heat than the cold
// stream heated to the hot inlet; co-current: both outlets at the one
// temperature where the two duties agree), a hot outlet above its inlet.
// Where the solve does not converge the line comes first; where it converges
// past the other side's inlet (the mean difference's floor lets it) the
// finding is joined by the fixed value that caused it. A hot inlet colder
// than the cold one exchanges nothing with the crossover prevented: that
// cause comes first, with what allowing it allows (the hot stream heated
// to the cold inlet), which is the limit when it is allowed.
TEST_F(Solve, AFixedValueBeyondWhatTheInletsAllowIsNamedWithTheLimit) {
    // What a stream gives up from one temperature to another, at its inlet's
    // pressure.
    auto duty = [](const Stream& s, double from, double to) { return s.F * (StreamH(s, from, s.P) - StreamH(s, to, s.P)); };
    // The number after `after` in a text.
    auto number = [](const std::string& text, const std::string& after) {
        const size_t at = text.find(after);
        return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + after.size()));
    };
    const double counterLimit = duty(kHotWater, 150, 20);
    ASSERT_LT(counterLimit, duty(kColdWater, 150, 20));
    const double meet = Bisect([&](double t) { return duty(kColdWater, t, 20) - duty(kHotWater, 150, t); }, 20, 150);
    Stream bigHot = kHotWater, smallCold = kColdWater;
    bigHot.F = 300;
    smallCold.F = 50;
    const double coldLimit = duty(smallCold, 150, 20);
    const double hotFloor = Bisect([&](double t) { return coldLimit - duty(bigHot, 150, t); }, 20, 150);
    Stream coolHot = kHotWater, warmCold = kColdWater;
    coolHot.T = 48;
    warmCold.T = 50;
    const double reversedLimit = duty(coolHot, 48, 50);
    ASSERT_LT(-reversedLimit, -duty(warmCold, 48, 50));
    const double reversedColdOut = Bisect([&](double t) { return -reversedLimit - duty(warmCold, 50, t); }, 48, 50);
    auto reversed = [](const std::string& given) {
        return "the hot side's inlet at 48 C is colder than the cold side's inlet at 50 C: heat cannot flow from the "
               "colder stream to the warmer, and with the crossover prevented the mean temperature difference stays "
               "at its floor, so nothing is exchanged: no duty but 0 is possible, whatever the area, and " +
               given + " is beyond that; LMTDMETHOD=AllowT-Crossover lets heat run from the cold side to the hot: ";
    };
    const std::map<std::string, std::string> areaFree = {{"A_EXCH.SPEC", "Free"}};
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(areaFree.begin(), areaFree.end());
        return more;
    };
    const struct {
        Stream hot, cold;
        std::map<std::string, std::string> options;
        std::string says;
        const char* after;  // where the limit follows in the text
        double limit;
        bool converges;
    } cases[] = {
        {kHotWater, kColdWater, with({{"Q", "5"}, {"Q.SPEC", "Fixed"}}),
         "Q = 5 GJ/hr is beyond what the inlets allow: from 0 to ", "from 0 to ", counterLimit, false},
        {kHotWater, kColdWater, with({{"Q", "-1"}, {"Q.SPEC", "Fixed"}}),
         "Q = -1 GJ/hr is beyond what the inlets allow: from 0 to ", "from 0 to ", counterLimit, false},
        {kHotWater, kColdWater, with({{"HOTSIDE.T", "160"}, {"HOTSIDE.T.SPEC", "Fixed"}}),
         "HOTSIDE.T = 160 C is beyond what the inlets allow: the hot side leaves from 20 C to 150 C: at its inlet's "
         "150 C nothing is exchanged, at 20 C the most the inlets allow, ",
         "the most the inlets allow, ", counterLimit, false},
        {kHotWater, kColdWater, with({{"LMTDFLOWDIR", "Cocurrent"}, {"Q", "5"}, {"Q.SPEC", "Fixed"}}),
         "Q = 5 GJ/hr is beyond what the inlets allow", "where both outlets reach ", meet, false},
        {bigHot, smallCold, with({{"HOTSIDE.T", "100"}, {"HOTSIDE.T.SPEC", "Fixed"}}),
         "HOTSIDE.T = 100 C is beyond what the inlets allow: the hot side leaves from ", "the hot side leaves from ",
         hotFloor, true},
        {coolHot, warmCold, with({{"Q", "0.5"}, {"Q.SPEC", "Fixed"}}), reversed("Q = 0.5 GJ/hr") + "from 0 to ",
         "from 0 to ", reversedLimit, false},
        {coolHot, warmCold, with({{"Q", "-0.01"}, {"Q.SPEC", "Fixed"}}), reversed("Q = -0.01 GJ/hr") + "from 0 to ",
         "from 0 to ", reversedLimit, false},
        {coolHot, warmCold, with({{"COLDSIDE.T", "30"}, {"COLDSIDE.T.SPEC", "Fixed"}}),
         reversed("COLDSIDE.T = 30 C") + "the cold side leaves from ", "the cold side leaves from ", reversedColdOut,
         false},
        {coolHot, warmCold, with({{"LMTDMETHOD", "AllowT-Crossover"}, {"Q", "0.5"}, {"Q.SPEC", "Fixed"}}),
         "Q = 0.5 GJ/hr is beyond what the inlets allow: from 0 to ", "from 0 to ", reversedLimit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::string fixed;
        ModelPtr model = Prepare(Exchanger{c.hot, c.cold, 0, true}, c.options, false, 0.85, 40, fixed);
        ASSERT_EQ(fixed, "");
        const kvhost::SteadyResult r = kvhost::SolveSteady(model.get(), Hooked());
        ASSERT_EQ(r.converged, c.converges) << kvhost::SteadyReport(r);
        // The cause first: the error, or the first finding, before the
        // crossing it causes.
        const std::string said = c.converges ? (r.findings.empty() ? "" : r.findings.front()) : r.error;
        EXPECT_EQ(said.find(c.says), 0u) << said;
        EXPECT_NEAR(number(said, c.after), c.limit, 1e-5 * std::fabs(c.limit)) << said;
        if (c.converges) {
            EXPECT_EQ(r.findings.size(), 2u) << kvhost::SteadyReport(r);
        }
    }
}

// The limit holds at the pressures the sides reach: with a pressure change,
// each outlet is taken at the inlet's pressure less the change, so the
// limit is the independent one at those pressures, and a solve on each side
// of it confirms it: a value just within is not called beyond (and here
// converges), one just beyond fails and names the limit. An outlet's vapour
// fraction is held to the span of the outlet's as a temperature is; a mean
// temperature difference to at most its value where nothing is exchanged,
// and at least its value where the most is.
// With the crossover allowed, heat runs from a warmer cold inlet.
TEST_F(Solve, ALimitWithAPressureChangeHoldsAtThePressuresTheSidesReach) {
    auto number = [](const std::string& text, const std::string& after) {
        const size_t at = text.find(after);
        return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + after.size()));
    };
    auto text = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.10g", v);
        return std::string(b);
    };
    // What a stream takes up from its inlet to an outlet at (t, p).
    auto taken = [](const Stream& s, double t, double p) { return s.F * (StreamH(s, t, p) - StreamH(s, s.T, s.P)); };
    auto vapour = [](const Stream& s, double t, double p) {
        double vf = 0;
        StreamH(s, t, p, &vf);
        return vf;
    };
    const std::vector<std::string> we = {"WATER", "ETHANOL"}, mbt = {"METHANOL", "BENZENE", "TOLUENE"},
                                   wbt = {"WATER", "BENZENE", "TOLUENE"};
    // Water and ethanol, the hot stream cooled to the cold inlet at 0.8 bar
    // limits; the cold outlet at 0.8 bar takes that up.
    const Stream weHot{we, {0.5, 0.5}, 80, 110, 1.2, "Vapor-Liquid"}, weCold{we, {0.8, 0.2}, 100, 20, 1.0, "Vapor-Liquid"};
    const double weDuty = -taken(weHot, 20, 0.8);
    const double weOut = Bisect([&](double t) { return taken(weCold, t, 0.8) - weDuty; }, 20, 110);
    // Methanol, benzene and toluene: the cold stream, heated to the hot
    // inlet at 1.2 bar, limits, and boils further there than at its inlet's
    // 1.5 bar.
    const Stream hcHot{mbt, {0.3, 0.4, 0.3}, 200, 90, 1.2, "Vapor-Liquid"},
        hcCold{mbt, {0.2, 0.3, 0.5}, 40, 20, 1.5, "Vapor-Liquid"};
    const double hcDuty = taken(hcCold, 90, 1.2);
    ASSERT_GT(taken(hcCold, 90, 1.2), 1.05 * taken(hcCold, 90, 1.5));
    // Steam condensing on benzene and toluene: the steam cooled to the cold
    // inlet limits, which leaves the cold outlet far short of 0.9 vapour.
    const Stream steam{wbt, {1, 0, 0}, 20, 135, 3, "Vapor-Liquid"}, bt{wbt, {0, 0.5, 0.5}, 50, 96.6, 1.2, "Vapor-Liquid"};
    const double btDuty = -taken(steam, 96.6, 3);
    const double btOut = Bisect([&](double t) { return taken(bt, t, 1.2) - btDuty; }, 96.6, 135);
    const double btVapour = vapour(bt, btOut, 1.2);
    const double btNeeds = taken(bt, Bisect([&](double t) { return vapour(bt, t, 1.2) - 0.9; }, 96.6, 200), 1.2);
    // A fixed mean temperature difference: at most where nothing is
    // exchanged, each outlet where it holds its inlet's enthalpy at the
    // pressure it reaches (water: the inlets' difference).
    const double weHotSame = Bisect([&](double t) { return taken(weHot, t, 0.8); }, 20, 150);
    const double weColdSame = Bisect([&](double t) { return taken(weCold, t, 0.8); }, 0, 110);
    const double weMean = Lmtd(weHot.T - weColdSame, weHotSame - weCold.T, false, 1);
    // and at least where the most is exchanged, where the model's floor of
    // a terminal difference keeps the mean above 0: water counter-current,
    // the hot stream cooled to the cold inlet; co-current, both outlets at
    // one temperature.
    const double waterDuty = -taken(kHotWater, kColdWater.T, kHotWater.P);
    const double waterOut = Bisect([&](double t) { return taken(kColdWater, t, kColdWater.P) - waterDuty; }, 20, 150);
    const double waterLeast = Lmtd(kHotWater.T - waterOut, 0, false, 1);
    const double waterMeet = Bisect(
        [&](double t) { return taken(kColdWater, t, kColdWater.P) + taken(kHotWater, t, kHotWater.P); }, 20, 150);
    const double coLeast = Lmtd(kHotWater.T - kColdWater.T, waterMeet - waterMeet, false, 1);
    // Water heated by a colder stream, the crossover allowed: the hot
    // stream heated to the cold inlet limits.
    Stream coolHot = kHotWater, warmCold = kColdWater;
    coolHot.T = 48;
    warmCold.T = 50;
    const double reversedDuty = -taken(coolHot, 50, coolHot.P);

    const struct {
        std::string name;
        Stream hot, cold;
        std::map<std::string, std::string> options;
        std::string path;   // the fixed value
        double beyond;      // a value far beyond the limit, on the side the limit bounds
        std::string after;  // where the limit follows in the text
        double limit;       // the independent one
        double within;      // how far within or beyond the limit the two solves go
        std::string more;   // what else the line says
        double needs = std::nan("");  // a vapour fraction's: the duty it takes
    } cases[] = {
        {"water and ethanol, the cold outlet", weHot, weCold,
         {{"PDROPR_HOT", "0.4"}, {"PDROPR_COLD", "0.2"}}, "COLDSIDE.T", 95, " to ", weOut, 0.05,
         "the cold side leaves at 0.8 bar from "},
        {"water and ethanol, the duty", weHot, weCold,
         {{"PDROPR_HOT", "0.4"}, {"PDROPR_COLD", "0.2"}}, "Q", 5, "from 0 to ", weDuty, 0.002 * weDuty,
         "where the hot side leaves at the cold inlet's 20 C and 0.8 bar"},
        {"methanol, benzene and toluene, the duty", hcHot, hcCold,
         {{"PDROPR_HOT", "0.4"}, {"PDROPR_COLD", "0.3"}}, "Q", 9, "from 0 to ", hcDuty, 0.002 * hcDuty,
         "where the cold side leaves at the hot inlet's 90 C and 1.2 bar"},
        {"benzene and toluene evaporated, the vapour fraction", steam, bt,
         {{"U", "1.0"}}, "COLDSIDE.VF", 0.9, " with a vapour fraction from 0 to ", btVapour, 0.01,
         "the cold side leaves with a vapour fraction from ", btNeeds},
        {"water, the mean temperature difference", kHotWater, kColdWater, {}, "LMTD", 200, " to ", 130, 0.01,
         " where nothing is exchanged, "},
        {"water, the least mean temperature difference", kHotWater, kColdWater, {}, "LMTD", 1, "from ", waterLeast,
         0.01, " at the most the inlets allow, "},
        {"water co-current, the least mean temperature difference", kHotWater, kColdWater,
         {{"LMTDFLOWDIR", "Cocurrent"}}, "LMTD", 1, "from ", coLeast, 0.01, "where both outlets reach "},
        {"water and ethanol, the mean temperature difference", weHot, weCold,
         {{"PDROPR_HOT", "0.4"}, {"PDROPR_COLD", "0.2"}}, "LMTD", 200, " to ", weMean, 0.01,
         " where nothing is exchanged"},
        {"water heated by a colder stream, the crossover allowed", coolHot, warmCold,
         {{"LMTDMETHOD", "AllowT-Crossover"}}, "Q", -1, "from 0 to ", reversedDuty, 0.002 * std::fabs(reversedDuty),
         "where the hot side leaves at the cold inlet's 50 C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto solve = [&](double value) {
            std::map<std::string, std::string> options = c.options;
            options["A_EXCH.SPEC"] = "Free";
            options[c.path] = text(value);
            options[c.path + ".SPEC"] = "Fixed";
            std::string fixed;
            ModelPtr model = Prepare(Exchanger{c.hot, c.cold, 0, true}, options, false, 0.85, 10, fixed);
            EXPECT_EQ(fixed, "");
            return kvhost::SolveSteady(model.get(), Hooked());
        };
        // What a solve says of the value: the cause first, the error where
        // it does not converge, the first finding where it does (a solution
        // past the limit, by less than the crossing's tolerance too).
        auto said = [](const kvhost::SteadyResult& r) {
            return r.converged ? (r.findings.empty() ? std::string() : r.findings.front()) : r.error;
        };
        const std::string beyond = c.path + " = ";
        const kvhost::SteadyResult far = solve(c.beyond);
        ASSERT_EQ(said(far).find(beyond), 0u) << kvhost::SteadyReport(far);
        EXPECT_NE(said(far).find(c.more), std::string::npos) << said(far);
        const double limit = number(said(far), c.after);
        EXPECT_NEAR(limit, c.limit, 1e-5 * std::fabs(c.limit) + 1e-5) << said(far);
        if (!std::isnan(c.needs)) {
            EXPECT_NEAR(number(said(far), " needs "), c.needs, 1e-4 * c.needs) << said(far);
        }
        // The limit bounds the value from above where the far value lies
        // above it.
        const double toward = c.beyond > limit ? 1 : -1;
        const kvhost::SteadyResult within = solve(limit - toward * c.within);
        EXPECT_TRUE(within.converged && within.findings.empty()) << kvhost::SteadyReport(within);
        const kvhost::SteadyResult past = solve(limit + toward * c.within);
        EXPECT_FALSE(past.converged && past.findings.empty()) << kvhost::SteadyReport(past);
        EXPECT_EQ(said(past).find(beyond), 0u) << kvhost::SteadyReport(past);
        EXPECT_NEAR(number(said(past), c.after), limit, 1e-9 * std::fabs(limit)) << said(past);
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
    for (const char* port : {"IN_H", "IN_C"})
        EXPECT_NE(r.error.find(std::string("the stream of the inlet ") + port + " is not given"), std::string::npos)
            << r.error;
}

// What FixInlets refuses.
TEST_F(Solve, FixInletsRefusesIncompleteStates) {
    QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL"});
    ModelPtr m = Create("KORVEL");
    ASSERT_TRUE(m);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    kvhost::InletState s{100, 50, 2, {{"WATER", 0.5}, {"ETHANOL", 0.5}}, "", {}};
    auto fix = [&](const std::map<std::string, kvhost::InletState>& states) {
        return kvhost::FixInlets(m.get(), states, kvhost::ExchangerHooks());
    };
    EXPECT_NE(fix({{"IN_H", s}}).find("no state given for the inlet port IN_C"), std::string::npos);
    EXPECT_NE(fix({{"IN_H", s}, {"IN_C", s}, {"OUT_H", s}}).find("not an inlet port"), std::string::npos);
    kvhost::InletState bad = s;
    bad.z = {{"WATER", 0.5}, {"ETHANOL", 0.4}};
    EXPECT_NE(fix({{"IN_H", s}, {"IN_C", bad}}).find("sum to"), std::string::npos);
    bad.z = {{"WATER", 1.0}};
    EXPECT_NE(fix({{"IN_H", s}, {"IN_C", bad}}).find("no mole fraction given for ETHANOL"), std::string::npos);
}

// ---------------------------------------------------------------------------
// What the solve reports is true.

// The vapour-liquid split of the liquid model the side's flash equations
// use (K = gamma Psat / P, water and the other group mixing as a Margules
// pair with A = 4) for water and one other component: the fixed points of
// liquid composition -> K-values -> Rachford-Rice -> liquid composition, by
// bisection on the water fraction of the liquid; the one with vapour and
// liquid both present. The molar enthalpy of the stream there.
double ActivityFlashH(const Stream& s, double t, double* vf) {
    const qvr::Component &w = Comp(s.comps[0]), &o = Comp(s.comps[1]);
    const double tk = t + kT0;
    auto psat = [&](const qvr::Component& c) { return c.pc * std::exp(5.373 * (1 + c.omega) * (1 - c.tc / tk)); };
    // For a liquid water fraction xw: the split's own liquid water fraction,
    // with the vapour fraction and compositions.
    double beta = 0, y[2], x[2];
    auto split = [&](double xw) {
        const double k[2] = {psat(w) / s.P * std::exp(4 * (1 - xw) * (1 - xw)), psat(o) / s.P * std::exp(4 * xw * xw)};
        auto rr = [&](double b) {
            return s.z[0] * (k[0] - 1) / (1 + b * (k[0] - 1)) + s.z[1] * (k[1] - 1) / (1 + b * (k[1] - 1));
        };
        if (rr(0) <= 0 || rr(1) >= 0) return std::nan("");  // one phase only at these K-values
        beta = Bisect([&](double b) { return -rr(b); }, 0.0, 1.0);
        for (int i = 0; i < 2; ++i) {
            x[i] = s.z[static_cast<size_t>(i)] / (1 + beta * (k[i] - 1));
            y[i] = k[i] * x[i];
        }
        return x[0] - xw;
    };
    // The two-phase fixed point on the water-rich side, where the split's
    // water fraction falls from above the trial one to below it.
    const double xw = Bisect([&](double v) { return -split(v); }, 0.9, 0.999);
    split(xw);
    if (vf) *vf = beta;
    const std::vector<const qvr::Component*> cs = {&w, &o};
    return beta * VapourH(cs, {y[0], y[1]}, t, s.P) +
           (1 - beta) * (x[0] * LiquidH(w, t, s.P) + x[1] * LiquidH(o, t, s.P));
}

// With no area nothing is exchanged, so each outlet leaves at its inlet's
// state, for every valid-phase option: each inlet's enthalpy comes from the
// property model that computes the receiving side's outlet. For water and
// ethanol the hot inlet is the two-phase state of the side's own flash
// (vapour fraction 0.896 at 80 C); computed with other K-values than the
// flash's, it left the hot side at 63.76 C.
TEST_F(Solve, NothingExchangedLeavesEveryOutletAtItsInlet) {
    const std::vector<std::string> we = {"WATER", "ETHANOL"}, wbt = {"WATER", "BENZENE", "TOLUENE"};
    const std::vector<double> half = {0.5, 0.5}, mix = {0.4, 0.3, 0.3};
    const struct {
        Stream hot, cold;
    } cases[] = {
        {{we, half, 100, 150, 1.2, "Vapor-Only"}, {we, half, 100, 120, 1, "Vapor-Only"}},
        {{we, half, 100, 60, 3, "Liquid-Only"}, {we, half, 100, 20, 1, "Liquid-Only"}},
        {{we, half, 100, 80, 1.2, "Vapor-Liquid"}, {we, {0.8, 0.2}, 100, 20, 1, "Vapor-Liquid"}},
        {{we, half, 100, 60, 3, "Liquid-FreeWater"}, {we, half, 100, 20, 1, "Liquid-FreeWater"}},
        {{wbt, mix, 100, 80, 1.2, "Vapor-Liquid-FreeWater"}, {wbt, mix, 100, 20, 1, "Vapor-Liquid-FreeWater"}},
        {{wbt, mix, 100, 80, 1.2, "Vapor-Liquid-Liquid"}, {wbt, mix, 100, 20, 1, "Vapor-Liquid-Liquid"}},
        {{{"WATER"}, {1.0}, 100, -20, 3, "Solid-Only"}, {{"WATER"}, {1.0}, 100, -50, 1, "Solid-Only"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hot.phases);
        std::string fixed;
        ModelPtr model = Prepare(Exchanger{c.hot, c.cold}, {}, false, 0.85, 0, fixed);
        ASSERT_EQ(fixed, "");
        QV_ModelType* m = model.get();
        const kvhost::SteadyResult r = kvhost::SolveSteady(m, Hooked());
        ASSERT_TRUE(r.converged) << kvhost::SteadyReport(r);
        EXPECT_NEAR(V(m, "Q"), 0, 1e-9);
        EXPECT_NEAR(V(m, "HOTSIDE.T"), c.hot.T, 1e-9);
        EXPECT_NEAR(V(m, "COLDSIDE.T"), c.cold.T, 1e-9);
        if (c.hot.comps == we && c.hot.phases == std::string("Vapor-Liquid")) {
            double vf = 0;
            EXPECT_NEAR(V(m, "IN_H.H"), ActivityFlashH(c.hot, c.hot.T, &vf), 1e-12);
            EXPECT_NEAR(V(m, "HOTSIDE.VF"), vf, 1e-9);
            EXPECT_NEAR(vf, 0.896, 1e-3);
        }
    }
}

// An inlet state its receiving side cannot take is refused by name, each
// port's problems on a line of their own: a value that is not a number, a
// pressure beyond the property model's bounds or where the vapour has no
// molar volume left, phases other than the side's, a fraction of a
// component not in the flowsheet. None of it is the library's fault. A
// property model that computes no state, whatever the state, is: its
// routines computing over the components of calls that keep no component
// list (as where the procedures were given none) is named as that.
TEST_F(Solve, FixInletsRefusesWhatTheReceivingSideCannotTake) {
    const Stream liquid{{"WATER"}, {1.0}, 100, 150, 6, "Liquid-Only"},
        vapour{{"WATER"}, {1.0}, 100, 300, 5, "Vapor-Only"};
    const struct {
        Stream hot;
        kvhost::InletState state;
        std::vector<std::string> says;
        bool library = false;
    } cases[] = {
        {liquid, {100, HUGE_VAL, 6, {}, "", {}}, {"IN_H.T = inf is not a finite number"}},
        {liquid, {std::nan(""), 150, HUGE_VAL, {}, "", {}}, {"IN_H.F = nan is not a finite number", "IN_H.P = inf"}},
        {liquid, {100, 150, 6, {}, "Vapor-Only", {}}, {"PHASES=Vapor-Only is not the valid phases of HOTSIDE"}},
        {liquid, {100, 150, 6, {{"WATER", 1.0}, {"NITROGEN", 0.0}}, "", {}}, {"NITROGEN, which is not a component"}},
        {vapour, {100, 300, 5e6, {}, "", {}}, {"HOTSIDE.PVAP(1)", "P = 5e+06 is above its upper bound 500"}},
        // At 300 C water's second virial coefficient leaves the vapour a
        // molar volume RT/P + B of a fraction of the liquid's at 400 bar.
        {vapour, {100, 300, 400, {}, "", {}}, {"the state is not one that HOTSIDE.PVAP(1) (Vapor-Only) can compute"}},
        {liquid,
         {100, 150, 6, {}, "", {}},
         {"IN_H: HOTSIDE.PLIQ(1) (Liquid-Only) can compute no state, by a fault of the library's: HOTSIDE.PLIQ(1) "
          "Rig_enth_mol_liq: its routine ZU55ZI_gpidlhx computes over the components of its call, but the call keeps "
          "no component list"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.front());
        Stream cold = c.hot;
        cold.T = 20;
        cold.phases = "Liquid-Only";
        std::string fixed;
        ModelPtr model = Prepare(Exchanger{c.hot, cold}, {}, false, 0.85, 40, fixed);
        ASSERT_EQ(fixed, "");
        bool library = false;
        QV_SetPropertiesCallsUnbracketed(c.library);
        fixed = kvhost::FixInlets(model.get(), {{"IN_H", c.state}, {"IN_C", Inlet(cold)}}, kvhost::ExchangerHooks(), {},
                                  &library);
        QV_SetPropertiesCallsUnbracketed(false);
        for (const std::string& want : c.says) EXPECT_NE(fixed.find(want), std::string::npos) << fixed;
        EXPECT_EQ(library, c.library);
        if (!c.library) {
            EXPECT_EQ(fixed.find("IN_C"), std::string::npos) << fixed;
        }
    }
}

// A property model with chosen specifications, run through its lifecycle.
class SolveProperties : public kvtest::KorvelTest {
protected:
    ModelPtr Model(const std::string& type, const std::vector<std::string>& comps,
                   const std::vector<std::pair<std::string, std::string>>& values) {
        QV_Flowsheet::Get().SetComponents(comps);
        ModelPtr m = Create(type);
        if (!m) return m;
        std::vector<kvhost::UserValue> user;
        for (const auto& [path, text] : values) user.push_back({"", path, text});
        EXPECT_EQ(kvhost::ApplyUserValues(m.get(), user), "");
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        return m;
    }
};

// A solve that cannot be true stops and says why, naming the parts, with no
// residual norm it never evaluated: a fixed value outside its bounds, a
// structurally singular system (the vapour's molecular weight fixed with its
// composition, its pressure left to no equation: the pressure to give, one
// of the two fixed values to free), residuals that cannot be evaluated where
// it starts (with the routine's physical reason where it gives one).
TEST_F(SolveProperties, StopsWhereTheSolveCannotBeTrue) {
    const std::pair<std::string, std::string> fixedT = {"T.SPEC", "Fixed"}, fixedY = {"Y(WATER).SPEC", "Fixed"},
                                              fixedP = {"P.SPEC", "Fixed"};
    const struct {
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> says;
        bool evaluated;
    } cases[] = {
        {{fixedT, {"T", "-260"}, fixedY, fixedP}, {"T = -260 is below its lower bound -253.15"}, false},
        {{fixedT, fixedY, {"MW.SPEC", "Fixed"}, {"MW", "18.015"}},
         {"structurally singular", "nothing determines P:", "free one of them: MW, Y(WATER), fixed by a user value"},
         false},
        {{fixedT, {"T", "300"}, fixedY, fixedP, {"P", "499"}},
         {"cannot be evaluated at the start", "Rig_enth_mol_vap"},
         false},
        // Water at 20 C and 50 bar has no vapour root: the routine's reason,
        // with the pressure below which one exists, and its name and flag.
        {{fixedT, {"T", "20"}, fixedY, fixedP, {"P", "50"}},
         {"the routine reported a failure: no vapour exists at 20 C and 50 bar: the vapour's compressibility factor "
          "1 + BP/RT is -0.509542 there, not positive (second virial coefficient B = -0.735867 m3/kmol); at that "
          "temperature a vapour of that composition exists only below 33.1226 bar (ZU55ZI_gpidvhx, failure flag 1)"},
         false},
        {{fixedT, {"T", "20"}, fixedY, fixedP, {"P", "30"}}, {}, true},
        {{fixedT, {"T", "20"}, fixedY, fixedP, {"P", "33.13"}}, {"no vapour exists at 20 C and 33.13 bar"}, false},
        {{fixedT, {"T", "300"}, fixedY, fixedP, {"P", "5"}}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.empty() ? "a consistent state" : c.says.front());
        ModelPtr m = Model("PROPS_VAPOR", {"WATER"}, c.values);
        ASSERT_TRUE(m);
        const kvhost::SteadyResult r = kvhost::SolveSteady(m.get(), Hooked());
        EXPECT_EQ(r.converged, c.says.empty()) << kvhost::SteadyReport(r);
        for (const std::string& want : c.says) EXPECT_NE(r.error.find(want), std::string::npos) << r.error;
        EXPECT_EQ(r.HasFinalNorm(), c.evaluated);
        EXPECT_EQ(r.largestResiduals.empty(), !c.evaluated);
        const std::string text = kvhost::SteadyReport(r);
        EXPECT_EQ(text.find("final residual norm") != std::string::npos, c.evaluated) << text;
    }
}

// Zero residuals at a point where the Jacobian is singular are no solution
// of a square system: liquid water beside free water of the same pure water,
// split half and half, satisfies every equation, yet nothing fixes the split.
TEST_F(SolveProperties, ASingularJacobianAtZeroResidualsIsNotConverged) {
    ModelPtr model =
        Model("PROPS_LWE", {"WATER"},
              {{"T.SPEC", "Fixed"}, {"T", "50"}, {"P.SPEC", "Fixed"}, {"P", "2"}, {"Z(WATER).SPEC", "Fixed"}});
    ASSERT_TRUE(model);
    QV_ModelType* m = model.get();
    kvhost::SteadyResult r = kvhost::SolveSteady(m, Hooked());
    ASSERT_TRUE(r.converged) << kvhost::SteadyReport(r);
    FoundAt<QV_VarParam>(m, "LF1").SetCurrentValue(0.5);
    FoundAt<QV_VarParam>(m, "LF2").SetCurrentValue(0.5);
    kvhost::SteadyOptions asIs = Hooked();
    asIs.initialise = false;
    r = kvhost::SolveSteady(m, asIs);
    ASSERT_TRUE(r.HasFinalNorm());
    EXPECT_LE(r.FinalNorm(), 1e-9) << "the split is a solution of the equations";
    EXPECT_FALSE(r.converged);
    EXPECT_NE(r.error.find("singular at the solution"), std::string::npos) << r.error;
}

// The Jacobian check compares every unknown or says which it could not: at
// a pressure just below the one where the vapour has no molar volume left,
// the residuals cannot be evaluated a step above it.
TEST_F(SolveProperties, JacobianCheckNamesTheUnknownsItCouldNotCompare) {
    ModelPtr model = Model("PROPS_VAPOR", {"WATER"}, {{"T.SPEC", "Fixed"}, {"T", "300"}, {"Y(WATER).SPEC", "Fixed"}});
    ASSERT_TRUE(model);
    QV_ModelType* m = model.get();
    auto& p = FoundAt<QV_VarParam>(m, "P");
    kvhost::ResidualSystem sys(m);
    auto evaluates = [&](double pressure) {
        p.SetCurrentValue(pressure);
        std::vector<double> r;
        std::string why;
        return sys.Evaluate(r, false, why);
    };
    double lo = 1, hi = 499;
    ASSERT_TRUE(evaluates(lo));
    ASSERT_FALSE(evaluates(hi));
    while (hi - lo > 1e-9 * hi) (evaluates(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
    p.SetCurrentValue(lo * (1 - 1e-7));
    sys.ApplyCalls();  // the outputs at their routines' values there
    const kvhost::JacobianCheck check = kvhost::CheckJacobian(sys);
    EXPECT_EQ(check.error, "");
    EXPECT_TRUE(check.mismatches.empty());
    ASSERT_EQ(check.skipped.size(), 1u);
    EXPECT_EQ(check.skipped.front().rfind("P (", 0), 0u) << check.skipped.front();
    EXPECT_FALSE(check.ok());
    p.SetCurrentValue(5);
    sys.ApplyCalls();
    EXPECT_TRUE(kvhost::CheckJacobian(sys).ok());
}

// The co-current vapour exchanger allowing a crossover: its mean
// temperature difference, continued to ends of opposite signs with the sign
// of the crossed end, leaves the equations one root, the physical one, where
// the outlets all but meet (they are less than a microkelvin apart): the
// solve reaches it, and nothing crosses. Continued with the sign of a + b,
// the equations had two more roots with the outlets crossed, and the solve
// reached one of them. Then the findings for terminal temperatures set by
// hand against each flow arrangement: in counter-current flow the outlets
// may cross but neither may pass the other side's inlet; a crossing within
// the floor of the mean difference (a few mK) is none.
TEST_F(Solve, ASolutionWhoseOutletsCrossSaysSo) {
    const std::vector<std::string> comps = {"NITROGEN", "CARBON-DIOXIDE", "METHANE"};
    const Stream hot{comps, {0.7, 0.2, 0.1}, 100, 300, 5, "Vapor-Only"},
        cold{comps, {0.5, 0.1, 0.4}, 80, 20, 8, "Vapor-Only"};
    std::string fixed;
    ModelPtr model = Prepare(Exchanger{hot, cold}, {{"LMTDFLOWDIR", "Cocurrent"}, {"LMTDMETHOD", "AllowT-Crossover"}},
                             false, 0.85, 10, fixed);
    ASSERT_EQ(fixed, "");
    QV_ModelType* m = model.get();
    const kvhost::SteadyResult r = kvhost::SolveSteady(m, Hooked());
    ASSERT_TRUE(r.converged) << kvhost::SteadyReport(r);
    EXPECT_TRUE(r.findings.empty()) << r.findings.front();
    EXPECT_NEAR(V(m, "HOTSIDE.T"), V(m, "COLDSIDE.T"), 1e-5);
    EXPECT_NEAR(V(m, "Q"), 0.43291, 1e-5);

    const struct {
        const char* arrangement;
        double hotIn, hotOut, coldIn, coldOut;
        const char* says;  // "" for no finding
    } cases[] = {
        {"Cocurrent", 300, 65, 20, 292, "the outlet temperatures cross"},
        {"Cocurrent", 300, 150, 20, 150.01, ""},
        {"Countercurrent", 300, 65, 20, 292, ""},
        {"Countercurrent", 300, 65, 20, 310, "the cold side leaves at 310 C, past the hot side's inlet at 300 C"},
        {"Countercurrent", 300, 10, 20, 200, "the hot side leaves at 10 C, past the cold side's inlet at 20 C"},
        // Heat from the cold side's inlet to the hot side's.
        {"Cocurrent", 30, 60, 80, 50, "the outlet temperatures cross"},
        {"Cocurrent", 30, 50, 80, 60, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arrangement) + " " + std::to_string(c.hotOut) + " " + std::to_string(c.coldOut));
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m, "LMTDFLOWDIR"), c.arrangement), QV_ASSIGN_OK);
        const std::pair<const char*, double> set[] = {{"HOTSIDE.IN_F_T", c.hotIn},
                                                      {"HOTSIDE.OUT_P_T", c.hotOut},
                                                      {"COLDSIDE.IN_F_T", c.coldIn},
                                                      {"COLDSIDE.OUT_P_T", c.coldOut}};
        for (const auto& [path, t] : set) FoundAt<QV_VarParam>(m, path).SetCurrentValue(t);
        const std::vector<std::string> findings = kvhost::ExchangerFindings(m);
        if (*c.says == 0) {
            EXPECT_TRUE(findings.empty()) << findings.front();
        } else {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_NE(findings[0].find(c.says), std::string::npos) << findings[0];
        }
    }
}

// The residuals in an implicit Euler step (each derivative read as
// (x - x_old) / h) on the same rows and unknowns as the steady state: the
// holdup volume's accumulation rows change by the step's difference
// quotient, and the Jacobian under the step agrees with differences.
TEST_F(SolveProperties, ATimeStepReadsEachDerivativeAsItsDifferenceQuotient) {
    ModelPtr model = Model("KORVELDYNVOL", {"WATER", "ETHANOL"}, {});
    ASSERT_TRUE(model);
    kvhost::ResidualSystem sys(model.get());
    std::vector<double> steady, stepped;
    std::string why;
    ASSERT_TRUE(sys.Evaluate(steady, true, why)) << why;
    std::vector<double> jSteady(sys.System().nonZeros), jStep;
    std::vector<std::pair<size_t, size_t>> at;
    sys.ForEachEntry([&](size_t r, size_t c, double v) {
        at.emplace_back(r, c);
        jSteady[at.size() - 1] = v;
    });
    // Every variable stood 0.1 lower at the start of a step of 0.5.
    std::map<const QV_REALVARIABLE*, double> before;
    for (const auto& [operand, name] : kvhost::OperandNames(model.get()))
        if (auto* v = dynamic_cast<const QV_REALVARIABLE*>(operand)) before[v] = v->NumericValue() - 0.1;
    kvhost::TimeTerms step;
    step.step = 0.5;
    step.previous = [&](const QV_REALVARIABLE& v) { return before.at(&v); };
    sys.SetTime(step);
    ASSERT_TRUE(sys.Evaluate(stepped, true, why)) << why;
    sys.ForEachEntry([&](size_t, size_t, double v) { jStep.push_back(v); });
    size_t changed = 0;
    for (size_t k = 0; k < at.size(); ++k) {
        const double dj = jStep[k] - jSteady[k];
        if (dj == 0) continue;
        // r changes by c (x - x_old) / h where its entry changes by c / h.
        const size_t row = at[k].first;
        EXPECT_NEAR(stepped[row] - steady[row], 0.1 * dj, 1e-9 * (1 + std::fabs(dj))) << sys.RowName(row);
        ++changed;
    }
    EXPECT_GT(changed, 0u) << "the holdup has accumulation rows";
    const kvhost::JacobianCheck check = kvhost::CheckJacobian(sys);
    EXPECT_EQ(check.error, "");
    for (const auto& b : check.mismatches) ADD_FAILURE() << b.equation << " by " << b.unknown;
}

// A residual is resolved within its tolerance or within the rounding floor
// of its own terms, and no further: at a solution whose residuals lie above
// 1e-9 within their floors the solve converges and names them, and with
// the unknown of such a row moved a few times its floor the same point is
// not converged. An implicit Euler step of 2e-6 h after a step in the hot
// inlet: the water the holdup holds, whose difference quotient over the
// step resolves to 2e-8, moved by a relative 1e-12 (a few thousand units of
// its last place). The co-current vapour exchanger whose outlets all but
// meet: the mean temperature difference, which the temperatures at their
// last place leave a floor of a relative 2e-8, moved by 1e-7.
TEST_F(Solve, AResidualIsResolvedToItsOwnRoundingAndNoFurther) {
    const std::vector<std::string> gas = {"NITROGEN", "CARBON-DIOXIDE", "METHANE"};
    const struct {
        const char* label;
        Exchanger x;
        std::map<std::string, std::string> options;
        double area;
        double step;  // 0: steady
        const char* row;
        const char* moved;
        double by;
    } cases[] = {
        {"a step of 2e-6 h",
         {kHotWater, kColdWater},
         {{"HOTOUTMODE", "Dynamic"}},
         10,
         2e-6,
         "HOTOUTVOL(1): QV_Eqn100",
         "HOTOUTVOL(1).MC(WATER)",
         1e-12},
        {"co-current outlets less than a microkelvin apart",
         {{gas, {0.7, 0.2, 0.1}, 100, 300, 5, "Vapor-Only"}, {gas, {0.5, 0.1, 0.4}, 80, 20, 8, "Vapor-Only"}},
         {{"LMTDFLOWDIR", "Cocurrent"}, {"LMTDMETHOD", "AllowT-Crossover"}},
         10,
         0,
         "(model): QV_Eqn493",
         "LMTD",
         1e-7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string fixed;
        ModelPtr model = Prepare(c.x, c.options, false, 0.85, c.area, fixed);
        ASSERT_EQ(fixed, "");
        QV_ModelType* m = model.get();
        ASSERT_TRUE(kvhost::SolveSteady(m, Hooked()).converged);
        kvhost::ResidualSystem sys(m);
        std::map<const QV_REALVARIABLE*, double> before;
        kvhost::TimeTerms time;
        if (c.step > 0) {
            for (const auto& [operand, name] : kvhost::OperandNames(m))
                if (auto* v = dynamic_cast<const QV_REALVARIABLE*>(operand)) before[v] = v->NumericValue();
            ASSERT_EQ(kvhost::ChangeFixedValues(m, {{"IN_H.T", 160}}, kvhost::ExchangerHooks()), "");
            time.step = c.step;
            time.previous = [&](const QV_REALVARIABLE& v) { return before.at(&v); };
            sys.SetTime(time);
        }
        kvhost::NewtonResult r = kvhost::SolveNewton(sys);
        ASSERT_TRUE(r.converged) << r.error;
        ASSERT_GT(r.aboveToleranceCount, 0u) << "the floor is above the tolerance here";
        EXPECT_GT(r.FinalNorm(), 1e-9);
        ASSERT_FALSE(r.aboveTolerance.empty());
        EXPECT_NE(r.aboveTolerance[0].name.find(c.row), std::string::npos) << r.aboveTolerance[0].name;
        for (const kvhost::ResolvedResidual& v : r.aboveTolerance) EXPECT_LE(std::fabs(v.residual), v.floor) << v.name;

        kvhost::NewtonOptions look;
        look.maxIterations = 0;
        EXPECT_TRUE(kvhost::SolveNewton(sys, look).converged) << "the point itself";
        auto& moved = FoundAt<QV_VarParam>(m, c.moved);
        const double solved = moved.NumericValue();
        moved.SetCurrentValue(solved * (1 + c.by));
        r = kvhost::SolveNewton(sys, look);
        EXPECT_FALSE(r.converged) << "moved by a relative " << c.by;
        EXPECT_EQ(r.error, "not converged in 0 iterations");
        r = kvhost::SolveNewton(sys);
        EXPECT_TRUE(r.converged) << r.error;
        EXPECT_NEAR(moved.NumericValue(), solved, 0.5 * c.by * std::fabs(solved)) << "back at the solution";
    }
}

// ---------------------------------------------------------------------------
// The sparse LU the Newton steps use, on matrices given densely (zeros left
// out of the pattern): each factorised twice on one analysis, the second
// time with values that move the pivots to other rows, with and without
// rows scaled over twelve orders of magnitude; each solve against a known
// solution. A singular matrix is refused, naming a column it could not
// pivot.
TEST(SparseLU, FactorisesAgainAndAgainOnOnePattern) {
    using Dense = std::vector<std::vector<double>>;
    struct Compressed {
        std::vector<int> start, rows;
        std::vector<double> values;
        kvhost::CompressedColumns view;
    };
    auto compress = [](const Dense& a, Compressed& c) {
        const int n = static_cast<int>(a.size());
        c.start.assign(1, 0);
        c.rows.clear();
        c.values.clear();
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i)
                if (a[static_cast<size_t>(i)][static_cast<size_t>(j)] != 0) {
                    c.rows.push_back(i);
                    c.values.push_back(a[static_cast<size_t>(i)][static_cast<size_t>(j)]);
                }
            c.start.push_back(static_cast<int>(c.rows.size()));
        }
        c.view = {n, c.start.data(), c.rows.data(), c.values.data()};
    };
    // A banded matrix with a zero diagonal and couplings far off the band,
    // 40 unknowns, from a fixed sequence.
    Dense big(40, std::vector<double>(40, 0.0));
    unsigned seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) % 1000 / 100.0 - 5; };
    for (size_t i = 0; i < 40; ++i) {
        big[i][(i + 1) % 40] = next();
        big[i][(i + 39) % 40] = next();
        big[i][(i * 7 + 3) % 40] = next() + 10;
    }
    const struct {
        const char* name;
        Dense a, again;
    } cases[] = {
        {"2 x 2, no diagonal", {{0, 2}, {3, 0}}, {{0, 5}, {-1, 0}}},
        {"4 x 4 with fill",
         {{4, 1, 0, 1}, {1, 4, 1, 0}, {0, 1, 4, 1}, {1, 0, 1, 4}},
         {{1e-3, 1, 0, 1}, {1, 1e-3, 1, 0}, {0, 1, 1e-3, 1}, {1, 0, 1, 1e-3}}},
        {"40 x 40", big, [&] {
             Dense b = big;
             for (auto& row : b)
                 for (double& v : row) v = v != 0 ? v * (1 + 0.5 * next()) : 0.0;
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.a.size();
        Compressed m;
        compress(c.a, m);
        kvhost::SparseLU lu;
        lu.Analyse(m.view);
        EXPECT_TRUE(lu.AnalysedFor(m.view));
        for (const Dense* a : {&c.a, &c.again})
            for (bool scaled : {false, true}) {
                // The same pattern: the values change in place.
                Compressed values;
                compress(*a, values);
                ASSERT_EQ(values.rows, m.rows);
                m.values = values.values;
                std::vector<double> scale(n);
                for (size_t i = 0; i < n; ++i) scale[i] = scaled ? std::pow(10.0, static_cast<double>(i % 13) - 6) : 1;
                ASSERT_TRUE(lu.Factorise(m.view, scale.data()));
                std::vector<double> x(n), b(n, 0.0);
                for (size_t j = 0; j < n; ++j) x[j] = 1.0 + static_cast<double>(j) / 3;
                for (size_t i = 0; i < n; ++i)
                    for (size_t j = 0; j < n; ++j) b[i] += (*a)[i][j] * x[j];
                lu.Solve(b.data());
                for (size_t j = 0; j < n; ++j) EXPECT_NEAR(b[j], x[j], 1e-10 * std::fabs(x[j])) << j;
                for (size_t j = 0; j < n; ++j) EXPECT_GT(std::fabs(lu.Pivot(j)), 1e-12 * lu.ColumnMax(j)) << j;
            }
    }
    // Singular: a column that is structurally empty is refused; of two
    // columns alike one is refused or has a pivot that vanishes to rounding.
    // A column whose entries cancel to exactly zero is refused, or bridged
    // when asked, and a consistent right-hand side is then solved.
    {
        Compressed m;
        compress({{1, 0, 2}, {3, 0, 1}, {0, 0, 4}}, m);
        kvhost::SparseLU lu;
        lu.Analyse(m.view);
        EXPECT_FALSE(lu.Factorise(m.view));
        EXPECT_EQ(lu.FailedColumn(), 1);
        compress({{1, 2, 2}, {3, 1, 1}, {0, 4, 4}}, m);
        lu.Analyse(m.view);
        if (lu.Factorise(m.view)) {
            EXPECT_LE(std::min(std::fabs(lu.Pivot(1)) / lu.ColumnMax(1), std::fabs(lu.Pivot(2)) / lu.ColumnMax(2)),
                      1e-12);
        } else {
            EXPECT_GE(lu.FailedColumn(), 1);
        }
        compress({{1, 1}, {1, 1}}, m);
        lu.Analyse(m.view);
        EXPECT_FALSE(lu.Factorise(m.view));
        EXPECT_EQ(lu.FailedColumn(), 1);
        ASSERT_TRUE(lu.Factorise(m.view, nullptr, true));
        EXPECT_EQ(lu.Bridged(), 1);
        double b[2] = {2, 2};
        lu.Solve(b);
        EXPECT_NEAR(b[0] + b[1], 2, 1e-12);
    }
}

}  // namespace

namespace {

// Where the stand-in's liquid model gives one state several roots, the
// solve ends on the stable one (lowest Gibbs energy among the states the
// side's phases admit) or says that it did not (a finding); a flash on a
// procedure basis at a state of one phase is refused with the unknowns its
// equations leave undetermined. Each case as it ends: converged with no
// finding, converged with the finding, or refused by FixInlets.
TEST_F(Solve, EachRootEndsStableOrSaysSo) {
    const std::vector<std::string> we = {"WATER", "ETHANOL"}, wbt = {"WATER", "BENZENE", "TOLUENE"},
                                   mbt = {"METHANOL", "BENZENE", "TOLUENE"};
    const Stream vllHot{wbt, {0.4, 0.3, 0.3}, 100, 110, 1.2, "Vapor-Liquid-Liquid"},
        vllCold{wbt, {0.4, 0.3, 0.3}, 100, 20, 1, "Vapor-Liquid-Liquid"};
    const Stream fwHot{wbt, {0.6, 0.2, 0.2}, 100, 150, 1.2, "Vapor-Liquid-FreeWater"},
        fwCold{wbt, {0.6, 0.2, 0.2}, 100, 20, 1, "Vapor-Liquid-FreeWater"};
    const Stream mbtHot{mbt, {0.3, 0.4, 0.3}, 60, 110, 1.2, "Vapor-Liquid"},
        mbtCold{mbt, {0.2, 0.3, 0.5}, 200, 20, 3, "Vapor-Liquid"};
    enum class Ends { Stable, Finding, Refused };
    const struct {
        const char* what;
        Stream hot, cold;
        double area;
        std::map<std::string, std::string> options;
        Ends ends;
        std::vector<std::string> says;
    } cases[] = {
        // The hot outlet at 54.5 C: a vapour beside a water-rich liquid,
        // where the liquid alone is lower; no state of one liquid and a
        // vapour is stable there for the duty (the stable state jumps).
        {"water and ethanol, a vapour where the liquid alone is lower",
         {we, {0.5, 0.5}, 100, 95, 1.2, "Vapor-Liquid"},
         {we, {0.8, 0.2}, 100, 20, 1, "Vapor-Liquid"},
         40,
         {},
         Ends::Finding,
         {"HOTSIDE.PFLASH2(1): the state it converged to (vapour fraction 0.4477", "is not the stable one at 54.49",
          "liquid fraction 1 (water 0.5) has a lower Gibbs energy"}},
        // Reached first with one liquid where two are lower; the solve
        // iterates again from the stable split and ends there.
        {"three phases where one liquid was reached first", vllHot, vllCold, 20, {}, Ends::Stable, {}},
        // The cold outlet a vapour beside free water where a water-rich
        // liquid 1 beside the vapour is lower (and the hot one a vapour
        // beside a liquid where liquid 1 and free water are); restarted from
        // the stable states, the solve does not reach them.
        {"a vapour and free water where a vapour and liquid 1 are lower", fwHot, fwCold, 20, {}, Ends::Finding,
         {"COLDSIDE.PFLASH2W(1): the state it converged to (vapour fraction 0.765793", "free water fraction 0.234207",
          "vapour fraction 0.742092 (water 0.4684), liquid 1 fraction 0.257908 (water 0.9788) has a lower Gibbs energy",
          "HOTSIDE.PFLASH2W(1): the state it converged to"}},
        // The procedure bases at a state of one phase: the absent phase's
        // factor and the required vapour fraction are determined only
        // together.
        {"flash basis Procedure, one phase in", mbtHot, mbtCold, 10, {{"GLOBALFLASHBASIS", "Procedure"}}, Ends::Refused,
         {"IN_H: the state is not one that HOTSIDE.PFLASH2(1) (Vapor-Liquid) can compute: the Jacobian is singular",
          "undetermined together (a direction of the Jacobian's null space): VFR, LFACTOR",
          "IN_C: the state is not one that COLDSIDE.PFLASH2(1)", "VFR, VFACTOR"}},
        {"flash basis ProcedurePH, one phase in", mbtHot, mbtCold, 10, {{"GLOBALFLASHBASIS", "ProcedurePH"}},
         Ends::Refused, {"HOTSIDE.PFLASH2(1)", "VFR, LFACTOR", "COLDSIDE.PFLASH2(1)", "VFR, VFACTOR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QV_Flowsheet::Get().Reset();
        std::string fixed;
        ModelPtr model = Prepare(Exchanger{c.hot, c.cold}, c.options, false, 0.85, c.area, fixed);
        ASSERT_TRUE(model);
        if (c.ends == Ends::Refused) {
            for (const std::string& want : c.says) EXPECT_NE(fixed.find(want), std::string::npos) << fixed;
            continue;
        }
        ASSERT_EQ(fixed, "");
        const kvhost::SteadyResult r = kvhost::SolveSteady(model.get(), Hooked());
        ASSERT_TRUE(r.converged) << kvhost::SteadyReport(r);
        if (c.ends == Ends::Stable) {
            EXPECT_TRUE(r.findings.empty()) << r.findings.front();
            continue;
        }
        std::string all;
        for (const std::string& f : r.findings) all += f + "\n";
        for (const std::string& want : c.says) EXPECT_NE(all.find(want), std::string::npos) << all;
    }
}

}  // namespace

namespace {

// The tool's verdict on a command line: its exit status, the texts it
// prints, in that order (standard error joined), and those it must not.
struct Verdict {
    std::string args;
    int status;
    std::vector<std::string> shows, hides = {};
};

// Each case run; the outputs, in the order of the cases.
std::vector<std::string> ExpectVerdicts(const std::vector<Verdict>& cases) {
    std::vector<std::string> outputs;
    for (const Verdict& c : cases) {
        SCOPED_TRACE(c.args);
        const kvtest::Output r = kvtest::Inspect(c.args);
        EXPECT_EQ(r.status, c.status) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        size_t at = 0;
        for (const std::string& s : c.shows) {
            const size_t found = r.out.find(s, at);
            EXPECT_NE(found, std::string::npos) << s << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
            if (found != std::string::npos) at = found + s.size();
        }
        for (const std::string& s : c.hides) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
        outputs.push_back(r.out);
    }
    return outputs;
}

// The number printed after `after` in a text; NaN where it is not there.
double NumberAfter(const std::string& text, const std::string& after) {
    const size_t at = text.find(after);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + after.size()));
}

// A pressure drop, given or calculated, beyond what the inlet's pressure
// allows: the model's ramp holds the outlet between P_MIN and twice it,
// which the equations allow and no stream does. Converged, it is a
// finding; not converged, the cause named first. Each line names the drop,
// the drop applied and the inlet's pressure; a drop within is none.
TEST(SolveVerdicts, APressureDropBeyondTheInletIsNamed) {
    const std::string toluene =
        "--components TOLUENE,WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only "
        "--set U.SPEC=Fixed --set U=0.5 --set A_EXCH=30 --set PRESOPTHOT=Calculated "
        "--fix-inlets \"IN_H:F=80,T=150,P=8,Z(TOLUENE)=1,Z(WATER)=0\" "
        "--fix-inlets \"IN_C:F=300,T=25,P=4,Z(TOLUENE)=0,Z(WATER)=1\" --solve --summary ";
    const std::string water = "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only "
                              "--set U.SPEC=Fixed --set A_EXCH=10 --fix-inlets IN_H:F=100,T=150,P=3 "
                              "--fix-inlets IN_C:F=150,T=20,P=4 --solve --summary ";
    const std::string air = "--components NITROGEN,OXYGEN,WATER --set HOTVALIDPHASES=Vapor-Only "
                            "--set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed --set A_EXCH=10 --set PDROPR_HOT=5 "
                            "--fix-inlets \"IN_H:F=100,T=150,P=3,Z(NITROGEN)=0.79,Z(OXYGEN)=0.21,Z(WATER)=0\" "
                            "--fix-inlets \"IN_C:F=150,T=20,P=4,Z(NITROGEN)=0,Z(OXYGEN)=0,Z(WATER)=1\" --solve --summary ";
    const std::string finding = "\nRESULT FAILED: the solution breaks a physical limit (its findings)\n";
    const std::string drop = "pressure drop";
    const std::vector<std::string> out = ExpectVerdicts({
        {toluene + "--set HOTSIDE.C0=2e-4 KORVEL", 1,
         {"the hot side's pressure drop HOTSIDE.PDROPC = 15.0418 bar (calculated) is beyond what its inlet's 8 bar "
          "allows: at most 7.99998 bar, which leaves the outlet at twice P_MIN (2e-05 bar); the model's ramp applies "
          "PDROP_HOT = 7.99998 bar in its place and holds the outlet at 1.52125e-05 bar, which is no operating point",
          finding}},
        {toluene + "--set HOTSIDE.C0=1 KORVEL", 1, {"HOTSIDE.PDROPC = 75209 bar (calculated) is beyond", finding}},
        {toluene + "--set HOTSIDE.C0=1e-4 KORVEL", 0, {"\nRESULT ok\n"}, {drop}},
        {water + "--set PDROPR_HOT=5 KORVEL", 1,
         {"the hot side's pressure drop PDROPR_HOT = 5 bar (given) is beyond what its inlet's 3 bar allows: at most "
          "2.99998 bar",
          "applies PDROP_HOT = 2.99998 bar in its place and holds the outlet at 1.56707e-05 bar", finding}},
        // The most as printed is within: the outlet at twice P_MIN.
        {water + "--set PDROPR_HOT=2.99998 KORVEL", 0, {"HOTSIDE.P = 2e-05 bar", "\nRESULT ok\n"}, {drop}},
        {water + "--set PDROPR_COLD=4.5 KORVEL", 1,
         {"the cold side's pressure drop PDROPR_COLD = 4.5 bar (given) is beyond what its inlet's 4 bar allows",
          "applies PDROP_COLD = 3.99998 bar in its place", finding}},
        {air + "KORVEL", 1, {"the hot side's pressure drop PDROPR_HOT = 5 bar (given) is beyond what its inlet's 3 bar",
                             finding}},
        // A side that takes a liquid cannot compute one at the outlet's
        // pressure: the cause first, before how the solve failed.
        {"--components WATER --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
         "--set A_EXCH=10 --set PDROPR_HOT=5 --fix-inlets IN_H:F=100,T=150,P=3 --fix-inlets IN_C:F=150,T=20,P=4 "
         "--solve --summary KORVEL",
         1,
         {"NOT CONVERGED", "the hot side's pressure drop PDROPR_HOT = 5 bar (given) is beyond what its inlet's 3 bar",
          "the continuation of A_EXCH from 0 to 10 stopped", "\nRESULT FAILED: the steady state did not converge\n"}},
    });
    // The drop calculated is the liquid correlation's at the inlet,
    // C0 MWL F (|F| + EPS) / RHOL_IN, independently.
    const Stream hot{{"TOLUENE", "WATER"}, {1, 0}, 80, 150, 8, "Liquid-Only"};
    const Comps cs = ComponentsOf(hot);
    const double calculated = 2e-4 * MeanMW(cs, hot.z) * hot.F * (hot.F + 1e-5) * LiquidMixV(cs, hot.z, hot.T, hot.P);
    EXPECT_NEAR(NumberAfter(out[0], "HOTSIDE.PDROPC = "), calculated, 1e-5 * calculated);
}

// A limit is printed within itself, rounded towards its inside, so that a
// value entered as printed is not called beyond it; and the hint for a
// vapour fraction across which the outlet's stable state jumps says so,
// where a temperature at the jump would name a state that no duty reaches.
TEST(SolveVerdicts, ALimitIsPrintedWithinItAndAJumpIsNoState) {
    const struct {
        double limit, inside;
        const char* printed;
    } limits[] = {
        {4.0890251, 0, "4.08902"},     {4.08903, 0, "4.08903"},      {-4.0890251, 0, "-4.08902"},
        {4.0890251, 10, "4.08903"},    {9.9999996, 0, "9.99999"},    {0.99999996, 0, "0.999999"},
        {1.0000004, 2, "1.00001"},     {2e-5, 0, "2e-05"},           {5000, -HUGE_VAL, "5000"},
        {57.963245, 110, "57.9633"},   {57.963245, 20, "57.9632"},   {1.5e-5, 1, "1.5e-05"},
    };
    for (const auto& l : limits) EXPECT_EQ(kvhost::LimitText(l.limit, l.inside), l.printed) << l.limit;

    const std::string ethanol =
        "--components WATER,ETHANOL --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Vapor-Liquid --set U=0.85 "
        "--set U.SPEC=Fixed --set A_EXCH=10 --set PDROPR_HOT=0.4 --set PDROPR_COLD=0.2 --set LMTDFLOWDIR=Cocurrent "
        "--set A_EXCH.SPEC=Free --set HOTSIDE.VF=0.336916 --set HOTSIDE.VF.SPEC=Fixed "
        "--fix-inlets \"IN_H:F=80,T=110,P=1.2,Z(WATER)=0.5,Z(ETHANOL)=0.5\" "
        "--fix-inlets \"IN_C:F=100,T=20,P=1.0,Z(WATER)=0.8,Z(ETHANOL)=0.2\" --solve --summary ";
    const std::string fourComponents =
        "--components PROPANE,N-BUTANE,BENZENE,TOLUENE --set HOTVALIDPHASES=Vapor-Liquid "
        "--set COLDVALIDPHASES=Vapor-Liquid --set U=0.85 --set U.SPEC=Fixed --set A_EXCH=10 --set A_EXCH.SPEC=Free "
        "--set Q.SPEC=Fixed --fix-inlets "
        "\"IN_H:F=100,T=140,P=1.5,Z(PROPANE)=0.05,Z(N-BUTANE)=0.05,Z(BENZENE)=0.45,Z(TOLUENE)=0.45\" --fix-inlets "
        "\"IN_C:F=120,T=0,P=5,Z(PROPANE)=0.45,Z(N-BUTANE)=0.45,Z(BENZENE)=0.05,Z(TOLUENE)=0.05\" --solve ";
    const std::string finding = "\nRESULT FAILED: the solution breaks a physical limit (its findings)\n";
    ExpectVerdicts({
        {ethanol + "KORVEL", 1,
         {"HOTSIDE.VF = 0.336916 is beyond what the inlets allow: the hot side leaves at 0.8 bar with a vapour fraction "
          "from 0.673833 to 1: at 108.703 C nothing is exchanged, at 57.9633 C the most the inlets allow, 1.37397 "
          "GJ/hr, where both outlets reach 57.9633 C (co-current, however large the area); the outlet's vapour "
          "fraction jumps from 0 to 0.59009 at 50.1699 C, where its stable state changes its phases, so no duty gives "
          "0.336916",
          finding},
         {" needs "}},
        {ethanol + "--set PRESOPTHOT=Calculated KORVEL", 1,
         {"the outlet's vapour fraction jumps from 0 to ", ", so no duty gives 0.336916", finding}, {" needs "}},
        {fourComponents + "--set Q=4.08903 KORVEL", 1,
         {"Q = 4.08903 GJ/hr is beyond what the inlets allow: from 0 to 4.08902 GJ/hr, the most where the cold side "
          "leaves at the hot inlet's 140 C"}},
        // The limit as printed is not called beyond (so near it the area
        // grows past what Newton reaches).
        {fourComponents + "--set Q=4.08902 KORVEL", 1, {"\nRESULT FAILED: the steady state did not converge\n"},
         {"is beyond"}},
    });
    // The jump is the stable state's, independently: all liquid just
    // below 50.1699 C at 0.8 bar, more vapour than 0.336916 just above.
    const Stream hot{{"WATER", "ETHANOL"}, {0.5, 0.5}, 80, 110, 1.2, "Vapor-Liquid"};
    EXPECT_EQ(PhasesOf(hot, 50.1699 - 1e-3, 0.8).vf, 0);
    EXPECT_GT(PhasesOf(hot, 50.1699 + 1e-3, 0.8).vf, 0.5);
}

// Water with a trace of benzene beside free water: liquid 1 holds the
// benzene and free water is pure water, so the stable state is one of the
// two liquids, which the solver tells apart no better than its tolerance.
// Where no outlet takes one apart from the other, that split changes no
// value a user reads and is no finding; where a free-water outlet does,
// and for pure water, whose two liquids are one, it stays one.
TEST(SolveVerdicts, OneLiquidBesideFreeWaterIsNoFindingWhereItsSplitChangesNothingRead) {
    auto run = [](const std::string& phases, double benzene, const std::string& more = "") {
        const std::string z = benzene < 0 ? "" : ",Z(WATER)=" + kvhost::NumberText(1 - benzene, "%.15g") +
                                                     ",Z(BENZENE)=" + kvhost::NumberText(benzene, "%.15g");
        return std::string("--components ") + (benzene < 0 ? "WATER" : "WATER,BENZENE") + " --set HOTVALIDPHASES=" +
               phases + " --set COLDVALIDPHASES=" + phases + " --set U=0.85 --set U.SPEC=Fixed --set A_EXCH=20 " +
               more + "--fix-inlets \"IN_H:F=100,T=95,P=3" + z + "\" --fix-inlets \"IN_C:F=150,T=20,P=4" + z +
               "\" --solve --summary KORVEL";
    };
    const std::string same = ": liquid 1 and liquid 2 have the same composition, so how the liquid divides between "
                             "them is not determined";
    const std::string ok = "\nRESULT ok\n";
    const std::vector<std::string> out = ExpectVerdicts({
        {run("Liquid-FreeWater", 1e-9), 0, {ok}, {same}},
        {run("Liquid-FreeWater", 1e-12), 0, {ok}, {same}},
        {run("Liquid-FreeWater", 1e-3), 0, {ok}, {same}},
        {run("Vapor-Liquid-FreeWater", 1e-9), 0, {ok}, {same}},
        {run("Liquid-FreeWater", -1), 1, {"HOTSIDE.PLIQW(1)" + same, "COLDSIDE.PLIQW(1)" + same}},
        {run("Liquid-FreeWater", 0), 1, {"HOTSIDE.PLIQW(1)" + same, "COLDSIDE.PLIQW(1)" + same}},
        // The hot side's free water leaves by an outlet of its own.
        {run("Liquid-FreeWater", 1e-9, "--connect OUTS_H:A=Liquid --connect \"OUTS_H:B=Free Water\" "), 1,
         {"HOTSIDE.PLIQW(1)" + same}, {"COLDSIDE.PLIQW(1)" + same}},
    });
    // The outlets are water's to the trace.
    for (const char* value : {"HOTSIDE.T = ", "COLDSIDE.T = ", "Q = "})
        EXPECT_NEAR(NumberAfter(out[0], value), NumberAfter(out[4], value), 1e-6 * std::fabs(NumberAfter(out[4], value)))
            << value;
}

}  // namespace
