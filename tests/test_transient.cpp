// The holdup volumes over time: a holdup on its own and the exchanger with
// its holdups "Dynamic", solved at steady state, given a step in an inlet
// and integrated by the host's implicit Euler, against bookkeeping written
// here from the model's own definitions:
//  - every component's moles held change by the sum over the steps of
//    h (in - out), the energy E = M H - UCF13 P V (+ EQUIPMASS EQUIPCP T /
//    UCF18 with the vessel's heat capacity) by the sum of h (enthalpy in -
//    out), h in hours; implicit Euler keeps both exactly;
//  - a first-order response has the time constant the definitions give:
//    the composition M/F, the level rho VOL / (F V_GAIN), M from the
//    documented molar volumes (documented_physics.h);
//  - TIMESCALER 60 and 3600 give the same response in hours;
//  - the end state is the steady state of the new inputs.
#include "documented_physics.h"
#include "fixture.h"
#include "kvhost/exchanger.h"
#include "kvhost/inlets.h"
#include "kvhost/report_transient.h"
#include "kvhost/steady.h"
#include "kvhost/transient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtest::ModelPtr;
using namespace kvtest::physics;

using Values = std::vector<std::pair<std::string, double>>;

struct Stream {
    double F = 0, T = 0, P = 0;
    std::vector<double> z;
};

std::string Text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A value of the model.
double Get(QV_ModelType* m, const std::string& path) {
    auto* v = dynamic_cast<QV_VarParam*>(kvhost::FindByPath(m, path));
    EXPECT_NE(v, nullptr) << path;
    return v ? v->NumericValue() : std::nan("");
}

// A user value, fixed when asked.
void Set(QV_ModelType* m, const std::string& path, const std::string& text, bool fixed = false) {
    QV_VarParamProp* t = kvhost::FindByPath(m, path);
    ASSERT_NE(t, nullptr) << path;
    EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path << "=" << text;
    if (fixed) {
        QV_VarParamProp* spec = kvhost::FindByPath(m, path + ".SPEC");
        ASSERT_NE(spec, nullptr) << path;
        EXPECT_EQ(kvhost::SetUserText(*spec, "Fixed"), QV_ASSIGN_OK) << path;
    }
}

// What one holdup holds and lets through, read from its members: the
// moles of each component, the energy E by its definition, and their
// flows in and out (per hour). Forward and reverse flow, the decant
// outlet, the vessel's heat capacity; `carried` are further holdups whose
// flows the case names (attributes, the distribution).
struct Carried {
    std::string name;
    std::function<double(QV_ModelType*)> held, net;  // holdup; in - out per hour
};

struct HoldupBooks {
    std::string prefix;  // "" or "HOTOUTVOL(1)."
    std::vector<std::string> comps;
    bool reverse = false, decant = false, vessel = false;
    std::vector<Carried> carried;

    double V(QV_ModelType* m, const std::string& member) const { return Get(m, prefix + member); }
    // Each balanced quantity: the components' moles, E, then the carried ones.
    std::vector<double> Held(QV_ModelType* m) const {
        std::vector<double> out;
        for (const std::string& c : comps) out.push_back(V(m, "MC(" + c + ")"));
        // The internal energy as its statements define it (GJ): UCF13 turns
        // bar m3 into GJ, UCF18 kJ into GJ.
        double e = V(m, "M") * V(m, "H") - 1e-4 * V(m, "P") * V(m, "V");
        if (vessel) e += V(m, "EQUIPMASS") * V(m, "EQUIPCP") * V(m, "T") / 1e6;
        out.push_back(e);
        for (const Carried& k : carried) out.push_back(k.held(m));
        return out;
    }
    // In - out per hour of each, in the same order.
    std::vector<double> Net(QV_ModelType* m) const {
        const double fin = V(m, "IN_F_F"), fout = V(m, "OUT_P_F");
        const double fwd = decant && !reverse ? V(m, "OUT_WD_F") : 0.0;
        auto split = [&](double f, const std::string& fwd_, const std::string& rev) {
            return reverse ? std::max(0.0, f) * V(m, fwd_) + std::min(0.0, f) * V(m, rev) : f * V(m, fwd_);
        };
        std::vector<double> out;
        for (const std::string& c : comps) {
            const std::string k = "(" + c + ")";
            double net = split(fin, "IN_F_Z" + k, "IN_F_ZREV" + k) - split(fout, "OUT_P_Z" + k, "OUT_P_ZREV" + k);
            if (fwd != 0) net -= fwd * V(m, "OUT_WD_Z" + k);
            out.push_back(net);
        }
        double net = split(fin, "IN_F_H", "IN_F_HREV") - split(fout, "OUT_P_H", "OUT_P_HREV");
        if (fwd != 0) net -= fwd * V(m, "OUT_WD_H");
        out.push_back(net);
        for (const Carried& k : carried) out.push_back(k.net(m));
        return out;
    }
};

// A transient run: the steady state, the change at time 0, the steps; per
// step the values followed and each holdup's held quantities, and the
// integral of in - out over the steps (hours).
struct Response {
    bool ok = false;
    kvhost::TransientResult result;
    std::vector<std::vector<double>> followed;              // per point (start, then each step)
    std::vector<std::vector<double>> start, end, integral;  // per holdup
};

struct Case {
    const char* label;
    std::vector<std::string> comps;
    std::map<std::string, std::vector<std::string>> sets;  // option sets of the flowsheet
    std::map<std::string, std::string> user;               // options before the lifecycle
    std::function<void(QV_ModelType*)> fix;                // inputs fixed and a start, after it
    std::function<std::string(QV_ModelType*)> change;      // the step at time 0
    double end;                                            // hours
    int steps;
    std::vector<std::string> follow;  // values whose trajectories are compared
    // The time constant (hours) of the first followed value's response,
    // from the definitions; 0: none checked.
    std::function<double()> tau;
    std::function<std::vector<Carried>(const std::string& prefix)> carried = nullptr;
    // Whether the end is the steady state of the new inputs (steps that
    // reach far beyond the time constants).
    bool settles = true;
};

class Transient : public kvtest::KorvelTest {
protected:
    // A liquid holdup of water and ethanol on its own (1 m3, 100 kmol/hr
    // at 60 C and 3 bar) at its steady state; null where it is not.
    // A holdup on its own, set up as the case sets it up and solved at
    // steady state (null where it does not converge).
    ModelPtr SolvedHoldup(const Case& c);
    ModelPtr SolvedLiquidHoldup();

    ModelPtr Build(const Case& c, const std::string& type, const std::string& scaler, double seconds) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(c.comps);
        for (const auto& [name, elements] : c.sets) QV_Flowsheet::Get().SetOption(name, elements);
        ModelPtr m = Create(type);
        if (!m) return m;
        for (const auto& [path, text] : c.user) Set(m.get(), path, text);
        Set(m.get(), scaler, Text(seconds));
        const auto life = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(life.settled) << life.error;
        c.fix(m.get());
        return m;
    }

    // The books of every holdup of the tree.
    std::vector<HoldupBooks> Books(QV_ModelType* m, const Case& c) {
        std::vector<HoldupBooks> out;
        for (const kvhost::Node& n : kvhost::Walk(m)) {
            if (kvhost::TypeName(n.model) != "QV_KORVELDYNVOL") continue;
            HoldupBooks b;
            b.prefix = n.path.empty() ? "" : n.path + ".";
            b.comps = c.comps;
            auto* rflow = dynamic_cast<QV_LOGICALPARAMETER*>(QV_Flowsheet::Get().Global("GLOBALRFLOW"));
            b.reverse = rflow && rflow->v() && Get(n.model, "PDRIVEN") != 0;
            b.decant = Get(n.model, "DECANT") != 0;
            auto* heat = dynamic_cast<QV_STRINGPARAMETER*>(kvhost::FindByPath(n.model, "EQHEATCAP"));
            b.vessel = heat && heat->v() && std::string(heat->v()) == "Yes";
            if (c.carried) b.carried = c.carried(b.prefix);
            out.push_back(b);
        }
        return out;
    }

    // The case with the model's time unit `seconds`, its end and steps in
    // hours converted to that unit.
    Response Integrate(const Case& c, const std::string& type, const std::string& scaler, double seconds) {
        Response run;
        ModelPtr model = Build(c, type, scaler, seconds);
        if (!model) return run;
        QV_ModelType* m = model.get();
        kvhost::SteadyOptions so;
        so.hooks = &kvhost::ExchangerHooks();
        const kvhost::SteadyResult steady = kvhost::SolveSteady(m, so);
        EXPECT_TRUE(steady.converged) << kvhost::SteadyReport(steady);
        if (!steady.converged) return run;
        const std::vector<HoldupBooks> books = Books(m, c);
        EXPECT_FALSE(books.empty());
        auto follow = [&] {
            std::vector<double> v;
            for (const std::string& p : c.follow) v.push_back(Get(m, p));
            return v;
        };
        run.followed.push_back(follow());
        for (const HoldupBooks& b : books) {
            run.start.push_back(b.Held(m));
            run.integral.push_back(std::vector<double>(run.start.back().size(), 0.0));
        }
        kvhost::TransientOptions to;
        to.hooks = so.hooks;
        to.end = c.end * 3600 / seconds;
        to.steps = c.steps;
        const double hours = c.end / c.steps;
        to.observe = [&](int, double) {
            run.followed.push_back(follow());
            for (size_t i = 0; i < books.size(); ++i) {
                const std::vector<double> net = books[i].Net(m);
                for (size_t k = 0; k < net.size(); ++k) run.integral[i][k] += hours * net[k];
            }
        };
        run.result = kvhost::Integrate(m, to, [&] { return c.change(m); });
        EXPECT_TRUE(run.result.completed) << kvhost::TransientText(run.result);
        EXPECT_EQ(run.result.unit.seconds, seconds);
        if (!run.result.completed) return run;
        for (const HoldupBooks& b : books) run.end.push_back(b.Held(m));
        run.ok = true;
        if (!c.settles) return run;

        // The end state is the steady state of the new inputs: a steady
        // solve from it stays there.
        kvhost::ResidualSystem sys(m);
        const std::vector<double> reached = sys.Values();
        kvhost::SteadyOptions again = so;
        again.initialise = false;
        const kvhost::SteadyResult settled = kvhost::SolveSteady(m, again);
        EXPECT_TRUE(settled.converged) << kvhost::SteadyReport(settled);
        const std::vector<double> solved = sys.Values();
        double worst = 0;
        std::string where;
        for (size_t i = 0; i < solved.size(); ++i) {
            const double d =
                std::fabs(reached[i] - solved[i]) / std::max({std::fabs(solved[i]), std::fabs(reached[i]), 1e-6});
            if (d > worst) worst = d, where = sys.ColumnName(i);
        }
        EXPECT_LE(worst, 1e-8) << "end state against the steady solve, worst at " << where;
        return run;
    }

    // The balances of every holdup over the run, relative to what it holds:
    // to 1e-9, or to what the Newton tolerance of each step leaves of a
    // balance over the run (a residual of 1e-9 per hour, each step, in all
    // the run's hours times 1e-9), where the holdup is small. The worst
    // error of the moles (and what they carry) and of the energy.
    static std::pair<double, double> ExpectBalances(const Case& c, const Response& run) {
        double worstMoles = 0, worstEnergy = 0;
        for (size_t i = 0; i < run.start.size(); ++i)
            for (size_t k = 0; k < run.start[i].size(); ++k) {
                const double changed = run.end[i][k] - run.start[i][k], flowed = run.integral[i][k];
                const double scale = std::max({std::fabs(run.start[i][k]), std::fabs(run.end[i][k]), 1e-12});
                const double err = std::fabs(changed - flowed) / scale;
                (k == c.comps.size() ? worstEnergy : worstMoles) =
                    std::max(k == c.comps.size() ? worstEnergy : worstMoles, err);
                EXPECT_LE(err, std::max(1e-9, c.end * 1e-9 / scale))
                    << "holdup " << i << " quantity " << k << ": changed by " << changed << ", its flows allow "
                    << flowed;
            }
        return {worstMoles, worstEnergy};
    }

    void Check(const Case& c, const std::string& type, const std::string& scaler) {
        SCOPED_TRACE(c.label);
        const Response hours = Integrate(c, type, scaler, 3600);
        if (!hours.ok) return;
        const auto [worstMoles, worstEnergy] = ExpectBalances(c, hours);
        // The time constant of the first followed value: implicit Euler
        // maps a first-order lag of time constant tau to deviations from
        // the end that shrink by tau / (tau + h) a step, so each step's
        // ratio gives tau without the step's own error.
        double tau = 0, want = 0;
        if (c.tau) {
            want = c.tau();
            const double h = c.end / c.steps, last = hours.followed.back()[0];
            const double d0 = hours.followed[0][0] - last;
            int counted = 0;
            for (size_t n = 1; n < hours.followed.size(); ++n) {
                const double before = hours.followed[n - 1][0] - last, now = hours.followed[n][0] - last;
                if (std::fabs(before) < 1e-3 * std::fabs(d0)) break;
                const double t = h * now / (before - now);
                EXPECT_NEAR(t, want, 0.02 * want) << "step " << n;
                tau += t;
                ++counted;
            }
            EXPECT_GT(counted, 3);
            tau /= std::max(counted, 1);
        }
        // The same response in hours with the model's time in minutes.
        const Response minutes = Integrate(c, type, scaler, 60);
        double worstScale = 0;
        if (minutes.ok) {
            ASSERT_EQ(minutes.followed.size(), hours.followed.size());
            for (size_t n = 0; n < hours.followed.size(); ++n)
                for (size_t k = 0; k < c.follow.size(); ++k) {
                    const double a = hours.followed[n][k], b = minutes.followed[n][k];
                    const double err = std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-12});
                    worstScale = std::max(worstScale, err);
                    EXPECT_LE(err, 1e-7) << c.follow[k] << " at step " << n << ": " << a << " in hours, " << b
                                         << " in minutes";
                }
        }
        std::printf(
            "[ figures  ] %s: %d steps, %d Newton iterations, %.3g s CPU; worst balance error moles (and what they "
            "carry) %.2g, "
            "energy %.2g; time constant %.6g h against %.6g h (%+.3g %%); TIMESCALER 60 against 3600 %.2g\n",
            c.label, hours.result.steps, hours.result.iterations, hours.result.cpuSeconds, worstMoles, worstEnergy, tau,
            want, want > 0 ? 100 * (tau - want) / want : 0.0, worstScale);
    }
};

// ---------------------------------------------------------------------------
// A holdup on its own: its inlet fixed (flow, composition, the enthalpy its
// own property model gives at the inlet's temperature and pressure,
// pressure, AV), its set volume fixed; started at its inlet's state.

std::vector<const qvr::Component*> Comps(const std::vector<std::string>& names) {
    std::vector<const qvr::Component*> out;
    for (const std::string& n : names) out.push_back(&Comp(n));
    return out;
}

// The enthalpy and molar volume of a stream in the holdup's own property
// model; for a liquid with a polymer, whose property model takes the
// polymer's attributes too, from the documented liquid (ideal mixing).
std::pair<double, double> HoldupState(QV_ModelType* holdup, const Stream& s, const std::vector<std::string>& comps) {
    if (Get(holdup, "POLYMERPROP") != 0) {
        double h = 0;
        for (size_t i = 0; i < comps.size(); ++i) h += s.z[i] * LiquidH(Comp(comps[i]), s.T, s.P);
        return {h, LiquidMixV(Comps(comps), s.z, s.T, s.P)};
    }
    for (const kvhost::Node& n : kvhost::Walk(holdup)) {
        if (n.model == holdup) continue;
        const kvhost::PropertyModel pm = kvhost::PropertyModelOf(n.model);
        if (!pm.model) continue;
        std::vector<double> z;
        for (const std::string& c : pm.components)
            z.push_back(s.z[static_cast<size_t>(std::find(comps.begin(), comps.end(), c) - comps.begin())]);
        const kvhost::SteadyResult r = kvhost::SolvePropertyModel(pm, s.T, s.P, z);
        EXPECT_TRUE(r.converged) << kvhost::SteadyReport(r);
        double v = 0;
        std::string why;
        EXPECT_TRUE(kvhost::MolarVolume(pm, v, why)) << why;
        return {pm.H->NumericValue(), v};
    }
    ADD_FAILURE() << "no property model";
    return {0, 0};
}

// The stream entering by `prefix` ("IN_F_" or, in reverse flow, the outlet's
// "OUT_P_" with its ZREV and HREV) at a state: its composition and
// enthalpy fixed; the flow and pressure are the inlet's.
std::string Enter(QV_ModelType* m, const std::vector<std::string>& comps, const Stream& s, bool reverse = false) {
    const std::string z = reverse ? "OUT_P_ZREV(" : "IN_F_Z(", h = reverse ? "OUT_P_HREV" : "IN_F_H";
    for (size_t i = 0; i < comps.size(); ++i) Set(m, z + comps[i] + ")", Text(s.z[i]), true);
    Set(m, h, Text(HoldupState(m, s, comps).first), true);
    Set(m, "IN_F_F", Text(s.F), true);
    Set(m, "IN_F_P", Text(s.P), true);
    return "";
}

// The holdup's inputs at a state and volume, and its start: the state the
// steady solve starts from, its inlet's.
void Standalone(QV_ModelType* m, const std::vector<std::string>& comps, const Stream& s, double vol,
                bool reverse = false) {
    Enter(m, comps, s, reverse);
    if (reverse) {
        for (size_t i = 0; i < comps.size(); ++i) Set(m, "IN_F_Z(" + comps[i] + ")", Text(s.z[i]), true);
        Set(m, "IN_F_H", Text(Get(m, "OUT_P_HREV")), true);
        Set(m, "OUT_P_AVREV", "0", true);
    }
    Set(m, "IN_F_AV", "0", true);
    Set(m, "VOL", Text(vol), true);
    for (const char* start : {"T", "IN_F_T"}) Set(m, start, Text(s.T));
    Set(m, "P", Text(s.P));
    Set(m, "H", Text(Get(m, reverse ? "OUT_P_HREV" : "IN_F_H")));
    for (size_t i = 0; i < comps.size(); ++i) Set(m, "Z(" + comps[i] + ")", Text(s.z[i]));
    for (const char* flow : {"OUT_P_F", "F_OUTR"}) Set(m, flow, Text(s.F));
    Set(m, "V", Text(vol));
    const double held = vol / HoldupState(m, s, comps).second;
    Set(m, "M", Text(held));
    for (size_t i = 0; i < comps.size(); ++i) Set(m, "MC(" + comps[i] + ")", Text(held * s.z[i]));
}

const std::vector<std::string> kWaterEthanol = {"WATER", "ETHANOL"};

// The liquid's molar holdup at a state from the documented molar volume:
// VOL / v.
double LiquidHoldup(const Stream& s, double vol) {
    return vol / LiquidMixV(Comps(kWaterEthanol), s.z, s.T, s.P);
}
const std::vector<std::string> kGas = {"NITROGEN", "METHANE"};
// A polymer's inlet: its distribution's two points and its attributes.
const Values kPolymerIn = {{"W(1)", 0.3}, {"W(2)", 0.7}, {"POLSCALAR(ZMOM)", 0.002}, {"POLSEG(A,SFLOW)", 0.004}};

// A liquid holdup of water and ethanol carrying a polymer (ethanol) with
// its distribution, two points, and its attributes, whose inlet's points
// and attributes step up by a quarter; integrated `end` hours in `steps`.
// Each point's equation is written scaled by 1000 on both sides.
Case DistributionHoldup(double end, int steps) {
    static const Stream liquid{100, 60, 3, {0.6, 0.4}};
    return {"polymer with the distribution: its points and attributes",
             kWaterEthanol,
             {{"POLYMER", {"ETHANOL"}}, {"SEGMENTS", {"A"}}},
             {{"VALIDPHASES", "Liquid-Only"},
              {"POLYMERPROP", "true"},
              {"ATTS", "{ZMOM}"},
              {"SEGATTS", "{SFLOW}"},
              {"POLSCALESET", "{ZMOM, SFLOW}"},
              {"DISTRIBUTION", "On"},
              {"RSET", "{1, 2}"}},
             [](QV_ModelType* m) {
                 Standalone(m, kWaterEthanol, liquid, 1.0);
                 for (const char* scale : {"POLSCALES(ZMOM)", "POLSCALES(SFLOW)"}) Set(m, scale, "1");
                 for (const auto& [path, value] : kPolymerIn) {
                     Set(m, "IN_F_" + path, Text(value), true);
                     Set(m, "OUT_P_" + path, Text(value));
                 }
             },
             [](QV_ModelType* m) {
                 for (const auto& [path, value] : kPolymerIn) Set(m, "IN_F_" + path, Text(value * 1.25));
                 return std::string();
             },
             end,
             steps,
             {"OUT_P_W(1)", "OUT_P_W(2)", "OUT_P_POLSCALAR(ZMOM)", "T"},
             // Each point of the distribution is carried with the polymer's
             // moles: MC dW/dt = F z (W_in - W), the time constant M / F.
             [] { return LiquidHoldup(liquid, 1.0) / liquid.F; },
             [](const std::string& at) {
                 // The polymer's mass flow: F z MWS; the distribution's points
                 // and the attributes held per polymer mass.
                 auto polymer = [at](QV_ModelType* m, const char* stream) {
                     return Get(m, at + stream + "F") * Get(m, at + stream + "Z(ETHANOL)");
                 };
                 std::vector<Carried> out;
                 for (const std::string r : {"1", "2"})
                     out.push_back({"W(" + r + ")",
                                    [at, r](QV_ModelType* m) {
                                        return Get(m, at + "OUT_P_W(" + r + ")") * Get(m, at + "MC(ETHANOL)");
                                    },
                                    [at, r, polymer](QV_ModelType* m) {
                                        return polymer(m, "IN_F_") * Get(m, at + "IN_F_W(" + r + ")") -
                                               polymer(m, "OUT_P_") * Get(m, at + "OUT_P_W(" + r + ")");
                                    }});
                 for (const std::string a : {"POLSCALAR(ZMOM)", "POLSEG(A,SFLOW)"})
                     out.push_back(
                         {a,
                          [at, a](QV_ModelType* m) {
                              return Get(m, at + "OUT_P_" + a) * Get(m, at + "MC(ETHANOL)") * Get(m, at + "MWS(ETHANOL)");
                          },
                          [at, a, polymer](QV_ModelType* m) {
                              return Get(m, at + "MWS(ETHANOL)") * (polymer(m, "IN_F_") * Get(m, at + "IN_F_" + a) -
                                                                    polymer(m, "OUT_P_") * Get(m, at + "OUT_P_" + a));
                          }});
                 return out;
             }};
}

TEST_F(Transient, HoldupOnItsOwn) {
    const Stream liquid{100, 60, 3, {0.6, 0.4}}, liquidAfter{100, 64, 3, {0.605, 0.395}};
    const Stream gas{100, 100, 5, {0.7, 0.3}}, gasAfter{100, 100, 5, {0.6, 0.4}};
    const Stream twoPhase{100, 80, 1.2, {0.5, 0.5}}, twoPhaseAfter{120, 80, 1.2, {0.53, 0.47}};
    const Stream freeWater{100, 40, 2, {0.5, 0.5}}, freeWaterAfter{120, 40, 2, {0.55, 0.45}};
    const Stream back{-50, 60, 3, {0.6, 0.4}}, backAfter{-50, 60, 3, {0.605, 0.395}};
    const std::vector<std::string> waterBenzene = {"WATER", "BENZENE"};
    const std::vector<Case> cases = {
        {"Liquid-Only, composition and temperature, with the vessel's heat capacity",
         kWaterEthanol,
         {},
         {{"VALIDPHASES", "Liquid-Only"}, {"EQHEATCAP", "Yes"}},
         [&](QV_ModelType* m) {
             Standalone(m, kWaterEthanol, liquid, 1.0);
             Set(m, "EQUIPMASS", "800", true);
             Set(m, "EQUIPCP", "0.5", true);
         },
         [&](QV_ModelType* m) { return Enter(m, kWaterEthanol, liquidAfter); },
         40 * LiquidHoldup(liquidAfter, 1.0) / 100,
         40,
         {"Z(WATER)", "T", "M"},
         [&] { return LiquidHoldup(liquidAfter, 1.0) / liquidAfter.F; }},
        {"Liquid-Only, the set volume, V_GAIN 2",
         kWaterEthanol,
         {},
         {{"VALIDPHASES", "Liquid-Only"}},
         [&](QV_ModelType* m) {
             Standalone(m, kWaterEthanol, liquid, 1.0);
             Set(m, "V_GAIN", "2", true);
         },
         [&](QV_ModelType* m) { return Set(m, "VOL", "1.25"), std::string(); },
         40 * LiquidHoldup(liquid, 1.25) / 100,
         40,
         {"M", "V", "T"},
         // The level: rho VOL / (F V_GAIN), rho the molar density.
         [&] { return LiquidHoldup(liquid, 1.25) / (liquid.F * 2); }},
        {"Vapor-Only, composition",
         kGas,
         {},
         {{"VALIDPHASES", "Vapor-Only"}},
         [&](QV_ModelType* m) { Standalone(m, kGas, gas, 10.0); },
         [&](QV_ModelType* m) { return Enter(m, kGas, gasAfter); },
         40 * 10.0 / VapourV(Comps(kGas), gas.z, gas.T, gas.P) / gas.F,
         40,
         {"Z(NITROGEN)", "T", "M"},
         [&] { return 10.0 / VapourV(Comps(kGas), gasAfter.z, gasAfter.T, gasAfter.P) / gasAfter.F; }},
        {"Vapor-Liquid, flow and composition",
         kWaterEthanol,
         {},
         {{"VALIDPHASES", "Vapor-Liquid"}},
         [&](QV_ModelType* m) { Standalone(m, kWaterEthanol, twoPhase, 50.0); },
         [&](QV_ModelType* m) { return Enter(m, kWaterEthanol, twoPhaseAfter); },
         1.0,
         40,
         {"T", "M", "VF"},
         nullptr},
        {"Liquid-FreeWater with a decant outlet, flow and composition",
         waterBenzene,
         {},
         // The decant's fraction of the inlet comes from a procedure call
         // that takes IN_F_AV: fixed before its registration.
         {{"VALIDPHASES", "Liquid-FreeWater"}, {"DECANT", "true"}, {"IN_F_AV", "0"}, {"IN_F_AV.SPEC", "Fixed"}},
         [&](QV_ModelType* m) { Standalone(m, waterBenzene, freeWater, 1.0); },
         [&](QV_ModelType* m) { return Enter(m, waterBenzene, freeWaterAfter); },
         8.0,
         40,
         {"T", "M", "OUT_WD_F"},
         nullptr},
        {"reverse flow: the outlet's reverse stream",
         kWaterEthanol,
         {},
         {{"VALIDPHASES", "Liquid-Only"}, {"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}},
         [&](QV_ModelType* m) { Standalone(m, kWaterEthanol, back, 1.0, true); },
         [&](QV_ModelType* m) { return Enter(m, kWaterEthanol, backAfter, true); },
         40 * LiquidHoldup(backAfter, 1.0) / 50,
         40,
         {"Z(WATER)", "T", "M"},
         [&] { return LiquidHoldup(backAfter, 1.0) / -backAfter.F; }},
        DistributionHoldup(40 * LiquidHoldup(liquid, 1.0) / 100, 40),
    };
    for (const Case& c : cases) Check(c, "KORVELDYNVOL", "TIMESCALER");
}

// The inlet the liquid holdup's tests step to at time 0.
const Stream kLiquidAfter{100, 80, 3, {0.5, 0.5}};

// An hour in `steps` steps, with the model's hooks.
kvhost::TransientOptions OneHour(int steps) {
    kvhost::TransientOptions to;
    to.hooks = &kvhost::ExchangerHooks();
    to.end = 1;
    to.steps = steps;
    return to;
}

ModelPtr Transient::SolvedHoldup(const Case& c) {
    ModelPtr model = Build(c, "KORVELDYNVOL", "TIMESCALER", 3600);
    kvhost::SteadyOptions so;
    so.hooks = &kvhost::ExchangerHooks();
    if (model && !kvhost::SolveSteady(model.get(), so).converged) model.reset();
    return model;
}

ModelPtr Transient::SolvedLiquidHoldup() {
    const Stream liquid{100, 60, 3, {0.6, 0.4}};
    return SolvedHoldup({"",
                         kWaterEthanol,
                         {},
                         {{"VALIDPHASES", "Liquid-Only"}},
                         [&](QV_ModelType* m) { Standalone(m, kWaterEthanol, liquid, 1.0); },
                         nullptr,
                         1,
                         4,
                         {},
                         nullptr});
}

// A step whose Newton iteration does not converge ends the integration and
// says where and why, as a failed solve does: here one iteration allowed.
// The model keeps the last point that converged (here the start), not the
// iterate where the step stopped.
TEST_F(Transient, AFailedStepSaysWhereAndWhy) {
    ModelPtr model = SolvedLiquidHoldup();
    ASSERT_TRUE(model);
    QV_ModelType* m = model.get();
    kvhost::TransientOptions to = OneHour(4);
    to.maxIterations = 1;
    int observed = 0;
    to.observe = [&](int, double) { ++observed; };
    kvhost::ResidualSystem sys(m);
    const std::vector<double> start = sys.Values();
    const kvhost::TransientResult r = kvhost::Integrate(m, to, [&] { return Enter(m, kWaterEthanol, kLiquidAfter); });
    EXPECT_EQ(sys.Values(), start);
    EXPECT_EQ(r.valuesTime, 0.0);
    ASSERT_FALSE(r.failure.largestSteps.empty());
    EXPECT_NE(r.failure.largestSteps[0].value, 0.0) << "the iterate had moved";
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.failedStep, 1);
    EXPECT_EQ(observed, 0);
    // The start, and the state just after the change: no step.
    ASSERT_EQ(r.trajectory.size(), 2u);
    EXPECT_EQ(r.trajectory[1].time, 0.0);
    EXPECT_TRUE(r.trajectory[1].afterChange);
    const std::string text = kvhost::TransientText(r);
    EXPECT_NE(text.find("NOT COMPLETED after 0 step(s)\n  step 1 of 4, from time 0 to 0.25, did not converge, nor in "
                        "pieces down to 0.000244141 h from time "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(": not converged in 1 iterations\n"), std::string::npos) << text;
    EXPECT_NE(text.find("largest residuals:\n    (model): "), std::string::npos) << text;
    EXPECT_NE(text.find("the model holds the values of time 0, the last point that converged"), std::string::npos)
        << text;
    // The report's values say which point they are, in text and JSON.
    kvhost::LifecycleResult life;
    life.settled = true;
    kvhost::ReportOptions ro;
    ro.transient = &r;
    const std::string report = kvhost::Report(m, "KORVELDYNVOL", life, ro);
    EXPECT_NE(report.find("\nVALUES\n  (the last point the integration reached, time 0 h: step 1 did not converge from "
                          "there)\n"),
              std::string::npos)
        << report.substr(report.find("\nVALUES"), 200);
    ro.json = true;
    EXPECT_NE(kvhost::Report(m, "KORVELDYNVOL", life, ro).find("\"valuesTime\": 0,"), std::string::npos);
    EXPECT_FALSE(r.failure.largestResiduals.empty());

    // The CSV file of a run that failed stays as it was; the points
    // computed go beside it, marked partial by their name, in place of one
    // an earlier run left. A run that never stepped writes nothing; one
    // that completed replaces the file whole and leaves no partial file.
    const std::string csv = "transient-failed-step.csv", partial = csv + ".partial";
    auto read = [](const std::string& path) {
        std::string text;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
            std::fclose(f);
        }
        return text;
    };
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // The points of a run as its sink would have had them.
    auto write = [&](const kvhost::TransientResult& run) {
        kvhost::TrajectoryCsv file(csv);
        for (const kvhost::TransientPoint& p : run.trajectory) file.Add(run, p);
        return file.Finish(run);
    };
    EXPECT_EQ(kvhost::WriteWhole(csv, "before\n"), "");
    EXPECT_EQ(kvhost::WriteWhole(partial, "stale\n"), "");
    EXPECT_EQ(write(r), "the integration did not complete: " + csv + " is left as it was; the 2 point(s) computed, to "
                        "time 0 h, are in " + partial);
    EXPECT_EQ(read(csv), "before\n");
    EXPECT_EQ(read(partial).rfind("time [h],", 0), 0u) << read(partial);
    EXPECT_EQ(lines(read(partial)), 3);
    kvhost::TransientResult refused = r;
    refused.failedStep = 0;
    refused.trajectory.resize(1);
    EXPECT_EQ(write(refused), "the integration did not complete: " + csv + " is left as it was; nothing written");
    EXPECT_EQ(read(csv), "before\n");
    EXPECT_EQ(read(partial), "");
    EXPECT_EQ(kvhost::WriteWhole(partial, "stale\n"), "");
    refused.completed = true;
    EXPECT_EQ(write(refused), "");
    EXPECT_EQ(lines(read(csv)), 2);
    EXPECT_EQ(read(partial), "");
    std::remove(csv.c_str());
}

// The sink has every point as it comes (the start, the state after the
// change, each step); the result keeps of the steps one in `every` and the
// last that converged, so that what an integration holds does not grow with
// its steps. Each case: the steps, the most kept, the steps kept.
TEST_F(Transient, TheSinkHasEveryPointAndTheResultABoundedFew) {
    const struct {
        int steps, kept;
        std::vector<int> shown;
    } cases[] = {
        {4, 100, {1, 2, 3, 4}},
        {10, 3, {4, 8, 10}},
        {12, 3, {4, 8, 12}},
        {7, 1, {7}},
        {5, 0, {1, 2, 3, 4, 5}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.steps) + " steps, at most " + std::to_string(k.kept) + " kept");
        ModelPtr model = SolvedLiquidHoldup();
        ASSERT_TRUE(model);
        QV_ModelType* m = model.get();
        kvhost::TransientOptions to = OneHour(k.steps);
        to.keptSteps = k.kept;
        std::vector<std::pair<int, bool>> sunk;  // step, after the change
        std::vector<double> lastValues;
        to.sink = [&](const kvhost::TransientResult& r, const kvhost::TransientPoint& p) {
            EXPECT_EQ(r.unit.name, "h");
            sunk.emplace_back(p.step, p.afterChange);
            lastValues.clear();
            for (const kvhost::NamedValue& v : p.values) lastValues.push_back(v.value);
        };
        const kvhost::TransientResult r = kvhost::Integrate(m, to, [&] { return Enter(m, kWaterEthanol, kLiquidAfter); });
        ASSERT_TRUE(r.completed) << kvhost::TransientText(r);
        std::vector<std::pair<int, bool>> every = {{0, false}, {0, true}};
        for (int step = 1; step <= k.steps; ++step) every.emplace_back(step, false);
        EXPECT_EQ(sunk, every);
        EXPECT_EQ(r.points, every.size());
        EXPECT_EQ(r.stepsTaken, k.steps);
        std::vector<int> kept;
        for (const kvhost::TransientPoint& p : r.trajectory) kept.push_back(p.step);
        std::vector<int> expected = {0, 0};
        expected.insert(expected.end(), k.shown.begin(), k.shown.end());
        EXPECT_EQ(kept, expected);
        // The last kept is the last point, as the sink had it.
        std::vector<double> last;
        for (const kvhost::NamedValue& v : r.trajectory.back().values) last.push_back(v.value);
        EXPECT_EQ(last, lastValues);
        EXPECT_EQ(r.trajectory.back().time, 1.0);
    }
}

// ---------------------------------------------------------------------------
// The exchanger with one, two and all four holdups "Dynamic": both inlets
// fixed at a consistent state, U and the area given; the step in the hot
// inlet keeps the inlet consistent through the inlet hook.

kvhost::InletState Inlet(const Stream& s, const std::vector<std::string>& comps) {
    kvhost::InletState st;
    st.F = s.F;
    st.T = s.T;
    st.P = s.P;
    for (size_t i = 0; i < comps.size(); ++i) st.z[comps[i]] = s.z[i];
    return st;
}

// The exchanger's inputs: both inlets fixed at a state.
std::function<void(QV_ModelType*)> FixedExchanger(const std::vector<std::string>& comps, const Stream& h,
                                                  const Stream& c) {
    return [comps, h, c](QV_ModelType* m) {
        EXPECT_EQ(kvhost::FixInlets(m, {{"IN_H", Inlet(h, comps)}, {"IN_C", Inlet(c, comps)}}, kvhost::ExchangerHooks()),
                  "");
    };
}

// Fixed values changed at time 0, a changed inlet kept consistent.
std::function<std::string(QV_ModelType*)> StepChange(const Values& changes) {
    return [changes](QV_ModelType* m) { return kvhost::ChangeFixedValues(m, changes, kvhost::ExchangerHooks()); };
}

// Both sides' valid phases, U and the area given, and more options.
std::map<std::string, std::string> Sides(const char* phases, double area,
                                         const std::map<std::string, std::string>& more) {
    std::map<std::string, std::string> o = {{"HOTVALIDPHASES", phases},
                                            {"COLDVALIDPHASES", phases},
                                            {"U", "0.85"},
                                            {"U.SPEC", "Fixed"},
                                            {"A_EXCH", std::to_string(area)}};
    for (const auto& [k, v] : more) o[k] = v;
    return o;
}

// Liquid on both sides, 10 m2, and more options.
std::map<std::string, std::string> LiquidExchanger(const std::map<std::string, std::string>& more) {
    return Sides("Liquid-Only", 10, more);
}

const std::vector<std::string> kWater = {"WATER"};
const Stream kHotWater{100, 150, 6, {1.0}}, kColdWater{150, 20, 4, {1.0}};

// Water through the exchanger with its hot outlet holdup "Dynamic", the hot
// inlet stepped from 150 to 160 C; integrated `end` hours in `steps`.
Case HotOutletHoldup(double end, int steps, std::function<double()> tau = nullptr) {
    return {"exchanger, the hot outlet holdup",
            kWater,
            {},
            LiquidExchanger({{"HOTOUTMODE", "Dynamic"}}),
            FixedExchanger(kWater, kHotWater, kColdWater),
            StepChange({{"IN_H.T", 160}}),
            end,
            steps,
            {"HOTOUTVOL(1).T", "HOTSIDE.T", "Q"},
            std::move(tau)};
}

TEST_F(Transient, ExchangerHoldups) {
    const Stream hotMix{100, 150, 6, {0.6, 0.4}}, coldMix{150, 20, 4, {0.9, 0.1}};
    // The hot outlet holdup's molar holdup at its steady temperature, from
    // the documented liquid volume; found from the solve of the case.
    double hotOutT = 0;
    const std::vector<Case> cases = {
        // The holdup's temperature follows its inlet's as its enthalpy
        // does: M dH/dt = F (H_in - H), the time constant M / F.
        HotOutletHoldup(20, 40, [&] { return 1.0 / LiquidV(Comp("WATER"), hotOutT, kHotWater.P) / kHotWater.F; }),
        {"exchanger, both outlet holdups",
         kWaterEthanol,
         {},
         LiquidExchanger({{"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}}),
         FixedExchanger(kWaterEthanol, hotMix, coldMix),
         StepChange({{"IN_H.T", 160}, {"IN_H.Z(WATER)", 0.55}, {"IN_H.Z(ETHANOL)", 0.45}}),
         20,
         40,
         {"HOTOUTVOL(1).T", "COLDOUTVOL(1).T", "HOTOUTVOL(1).Z(WATER)", "Q"},
         nullptr},
        {"exchanger, all four holdups",
         kWaterEthanol,
         {},
         LiquidExchanger({{"HOTINMODE", "Dynamic"},
                          {"HOTOUTMODE", "Dynamic"},
                          {"COLDINMODE", "Dynamic"},
                          {"COLDOUTMODE", "Dynamic"}}),
         FixedExchanger(kWaterEthanol, hotMix, coldMix),
         StepChange({{"IN_H.T", 160}, {"IN_H.F", 120}, {"IN_C.T", 25}}),
         20,
         40,
         {"HOTINVOL(1).T", "HOTOUTVOL(1).T", "COLDINVOL(1).T", "COLDOUTVOL(1).T", "Q"},
         nullptr},
    };
    // Holdups on sides of two and three phases, started from the steady
    // state the continuation reaches from no area, the hot flow stepped:
    // the cold outlet holdup of a side that vaporises (50 m3, a holdup of
    // about a kmol of mostly vapour), all four on sides of a vapour and two
    // liquids or a liquid and free water, and all four on the condensing
    // case from 125 C.
    const std::vector<std::string> mbt = {"METHANOL", "BENZENE", "TOLUENE"}, wbt = {"WATER", "BENZENE", "TOLUENE"};
    const std::map<std::string, std::string> allFour = {
        {"HOTINMODE", "Dynamic"}, {"HOTOUTMODE", "Dynamic"}, {"COLDINMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}};
    const Stream condensing{60, 110, 1.2, {0.3, 0.4, 0.3}}, vaporising{60, 40, 0.3, {0.2, 0.3, 0.5}},
        coldLiquid{200, 20, 3, {0.2, 0.3, 0.5}}, condensing125{60, 125, 1.2, {0.3, 0.4, 0.3}},
        threeHot{100, 85, 1.2, {0.4, 0.3, 0.3}}, threeCold{100, 20, 1, {0.4, 0.3, 0.3}};
    // Four hours in 20 steps after the hot flow steps by a tenth.
    auto held = [&](const char* label, const std::vector<std::string>& comps,
                    const std::map<std::string, std::string>& user, const Stream& hot, const Stream& cold,
                    std::vector<std::string> follow) {
        return Case{label, comps, {}, user, FixedExchanger(comps, hot, cold), StepChange({{"IN_H.F", 1.1 * hot.F}}),
                    4, 20, std::move(follow), nullptr};
    };
    const std::vector<std::string> outlets = {"HOTOUTVOL(1).T", "COLDOUTVOL(1).T", "Q"};
    const std::vector<Case> phased = {
        held("exchanger, the cold outlet holdup of a vaporising side", mbt,
             Sides("Vapor-Liquid", 20, {{"COLDOUTMODE", "Dynamic"}, {"VOLOUTCOLD", "50"}}), condensing,
             vaporising, {"COLDOUTVOL(1).T", "COLDOUTVOL(1).M", "Q"}),
        held("exchanger, all four holdups, a vapour and two liquids", wbt,
             Sides("Vapor-Liquid-Liquid", 20, allFour), threeHot, threeCold, outlets),
        held("exchanger, all four holdups, a vapour, a liquid and free water", wbt,
             Sides("Vapor-Liquid-FreeWater", 20, allFour), {100, 110, 1.2, {0.4, 0.3, 0.3}}, threeCold,
             outlets),
        held("exchanger, all four holdups, condensing from 125 C", mbt, Sides("Vapor-Liquid", 10, allFour),
             condensing125, coldLiquid, outlets),
    };
    for (const Case& c : phased) Check(c, "KORVEL", "GLOBALTIMESCALER");

    // The first case's steady holdup temperature, for its time constant.
    {
        ModelPtr m = Build(cases[0], "KORVEL", "GLOBALTIMESCALER", 3600);
        ASSERT_TRUE(m);
        kvhost::SteadyOptions so;
        so.hooks = &kvhost::ExchangerHooks();
        ASSERT_TRUE(kvhost::SolveSteady(m.get(), so).converged);
        ASSERT_EQ(cases[0].change(m.get()), "");
        ASSERT_TRUE(kvhost::SolveSteady(m.get(), so).converged);
        hotOutT = Get(m.get(), "HOTOUTVOL(1).T");
    }
    for (const Case& c : cases) Check(c, "KORVEL", "GLOBALTIMESCALER");
}

// Steps across a phase boundary, each step's result checked against the
// books: a water holdup at 5 bar whose inlet steps from liquid at 140 C to
// steam at 200 C (its last liquid boils away some steps later: with steps
// of 0.005 h and of 0.00015625 h) and back (liquid appears in the first
// step), and the steam condenser whose hot outlet holdup is "Dynamic", its
// cooling water stepped down (the hot outlet goes from condensate to
// condensate and steam at once: the state just after the change and the
// first step are reached along the change) and up (vapour leaves the
// holdup in the first step), and a steam cooler whose cooling water and
// area jump (its outlet condenses at once, the holdup's vapour goes in
// step 4). Each completes, in whole steps. Every step in which the
// holdup's vapour fraction reaches or leaves 0 or 1 is named, with the
// holdup by what it computes, and no other; apart from them, the steps
// whose first Newton iteration did not get across, with the phase state
// that it was restarted on.
TEST_F(Transient, StepsAcrossAPhaseBoundary) {
    const Stream water{100, 140, 5, {1.0}}, steam{100, 200, 5, {1.0}};
    auto holdup = [&](const char* label, const Stream& from, const Stream& to, int steps, bool settles) {
        return Case{label,
                    kWater,
                    {},
                    {{"VALIDPHASES", "Vapor-Liquid"}},
                    [from](QV_ModelType* m) { Standalone(m, kWater, from, 1.0); },
                    [to](QV_ModelType* m) { return Enter(m, kWater, to); },
                    0.2,
                    steps,
                    {"T", "M", "VF"},
                    nullptr,
                    nullptr,
                    settles};
    };
    const Stream condensing{100, 150, 3, {1.0}};
    auto condenser = [&](const char* label, double before, double after, int steps) {
        return Case{label,
                    kWater,
                    {},
                    {{"HOTVALIDPHASES", "Vapor-Liquid"},
                     {"COLDVALIDPHASES", "Liquid-Only"},
                     {"U", "0.85"},
                     {"U.SPEC", "Fixed"},
                     {"A_EXCH", "20"},
                     {"HOTOUTMODE", "Dynamic"}},
                    FixedExchanger(kWater, condensing, {before, 20, 4, {1.0}}),
                    StepChange({{"IN_C.F", after}}),
                    1,
                    steps,
                    {"HOTOUTVOL(1).T", "HOTOUTVOL(1).M", "HOTOUTVOL(1).VF"},
                    nullptr,
                    nullptr,
                    false};
    };
    Case cooler = condenser("steam cooled: cooling water and area stepped up", 10, 400, 600);
    cooler.user["U"] = "1";
    cooler.user["A_EXCH"] = "1";
    cooler.fix = FixedExchanger(kWater, {20, 200, 5, {1.0}}, {10, 20, 4, {1.0}});
    cooler.change = StepChange({{"IN_C.F", 400}, {"A_EXCH", 30}});
    cooler.end = 3;
    const std::string contents = "PFLASH2(1), the holdup's contents";
    const std::string hotContents = "HOTOUTVOL(1).PFLASH2(1), the hot outlet holdup's contents";
    const std::string hotOutlet = "HOTSIDE.PFLASH2(1), the hot side's outlet";
    const struct {
        Case c;
        const char* type;
        std::string holdup;                   // the holdup's flash as the report names it
        std::vector<std::string> afterChange;  // the phases that change just after the change
        std::vector<std::string> restartedOn;  // the first step restarted on a phase state: that state
        bool along;  // the state just after the change and step 1 reached along the change
    } cases[] = {
        {holdup("the last liquid boils away", water, steam, 40, true), "KORVELDYNVOL", contents, {},
         {contents + ": the liquid vanishes"}, false},
        {holdup("the last liquid boils away, steps of 0.00015625 h", water, steam, 1280, true), "KORVELDYNVOL",
         contents, {}, {contents + ": the liquid vanishes"}, false},
        {holdup("liquid appears in the steam", steam, water, 10, false), "KORVELDYNVOL", contents, {},
         {contents + ": the liquid appears"}, false},
        {condenser("the condenser's cooling water stepped down", 1000, 300, 10), "KORVEL", hotContents,
         {hotOutlet + ": the vapour appears"}, {}, true},
        {condenser("the condenser's cooling water stepped up", 300, 1000, 100), "KORVEL", hotContents,
         {hotOutlet + ": the vapour vanishes"},
         {hotOutlet + ": the vapour vanishes", hotContents + ": the vapour vanishes"}, false},
        {cooler, "KORVEL", hotContents, {hotOutlet + ": the vapour vanishes"},
         {hotOutlet + ": the vapour vanishes", hotContents + ": the vapour vanishes"}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.label);
        const Response run = Integrate(k.c, k.type, k.type == std::string("KORVEL") ? "GLOBALTIMESCALER" : "TIMESCALER",
                                       3600);
        if (!run.ok) continue;
        ExpectBalances(k.c, run);
        const kvhost::TransientResult& r = run.result;
        EXPECT_EQ(r.stepsInPieces, 0);
        EXPECT_EQ(r.afterChangeAlong, k.along);
        EXPECT_EQ(r.firstStepAlong, k.along);
        EXPECT_EQ(r.afterChangePhases, k.afterChange);
        EXPECT_EQ(r.phaseRestartSteps.empty() ? std::vector<std::string>{} : r.phaseRestartSteps[0].lines,
                  k.restartedOn);
        // The steps in which the holdup's vapour fraction (the last value
        // followed) reaches or leaves 0 or 1 (to 1e-12: a step may leave a
        // fraction of 1e-21 where there is none), against those the result
        // names for the holdup's flash.
        std::vector<int> crossed, named;
        auto phases = [](double vf) { return std::make_pair(vf > 1e-12, vf < 1 - 1e-12); };
        for (size_t s = 1; s < run.followed.size(); ++s)
            if (phases(run.followed[s - 1].back()) != phases(run.followed[s].back()))
                crossed.push_back(static_cast<int>(s));
        for (const kvhost::TransientResult::NamedStep& n : r.phaseChangeSteps)
            for (const std::string& line : n.lines)
                if (line.rfind(k.holdup + ": ", 0) == 0) named.push_back(n.step);
        EXPECT_FALSE(crossed.empty());
        EXPECT_EQ(named, crossed);
        EXPECT_EQ(r.stepsWithPhaseChanges, static_cast<int>(r.phaseChangeSteps.size()));
    }

    // Where no iteration gets across (here two Newton iterations allowed a
    // step), the failure says which phase vanishes or appears, and when.
    ModelPtr model = SolvedHoldup(cases[0].c);
    ASSERT_TRUE(model);
    QV_ModelType* m = model.get();
    kvhost::TransientOptions to;
    to.hooks = &kvhost::ExchangerHooks();
    to.end = 0.2;
    to.steps = 40;
    to.maxIterations = 2;
    const kvhost::TransientResult r = kvhost::Integrate(m, to, [&] { return cases[0].c.change(m); });
    EXPECT_EQ(r.failedStep, 3);
    EXPECT_EQ(r.error,
              "step 3 of 40, from time 0.01 to 0.015, did not converge, nor in pieces down to 4.88281e-06 h from time "
              "0.0123242: a phase boundary lies there (PFLASH2(1), the holdup's contents: the vapour appears) and no "
              "iteration got across it: not converged in 2 iterations");
}

}  // namespace

namespace {

// Steps far shorter than the time constants, to the shortest the tool takes
// over two hours (1,000,000 steps: 2e-6 h) and shorter: a difference
// quotient over a step of h has terms of |x| / h, whose rounding lies far
// above any fixed tolerance, and the distribution's points are written
// scaled by 1000 on both sides. Each step converges, the balances hold over
// the steps, and the slope of the response at time 0 is the same whatever
// the step.
TEST_F(Transient, ShortStepsConverge) {
    const struct {
        std::function<Case(double, int)> make;
        const char* type;
        const char* scaler;
        std::vector<double> steps;  // hours
    } cases[] = {
        {DistributionHoldup, "KORVELDYNVOL", "TIMESCALER", {2e-3, 2e-6, 1e-9}},
        {[](double end, int steps) { return HotOutletHoldup(end, steps); }, "KORVEL", "GLOBALTIMESCALER", {2e-6, 1e-9}},
    };
    for (const auto& c : cases) {
        std::vector<double> slopes;
        for (double h : c.steps) {
            Case run = c.make(3 * h, 3);
            run.settles = false;
            SCOPED_TRACE(std::string(run.label) + ", steps of " + Text(h) + " h");
            const Response r = Integrate(run, c.type, c.scaler, 3600);
            ASSERT_TRUE(r.ok);
            ExpectBalances(run, r);
            slopes.push_back((r.followed.back()[0] - r.followed.front()[0]) / (3 * h));
            EXPECT_NE(slopes.back(), 0.0) << run.follow[0] << " moves";
        }
        // The two shortest steps see the same slope, to the first-order
        // error of the longer one.
        const double a = slopes[slopes.size() - 2], b = slopes.back();
        EXPECT_NEAR(a, b, 1e-4 * std::fabs(b));
    }
}

}  // namespace

namespace {

// A water holdup of 3 m3 at 2 bar, at its steady state with its inlet
// liquid at 100 C, whose inlet's enthalpy steps up (to the inlet's
// `after`): the holdup boils, and its level control (V_GAIN) lets the
// contents out. Newton from the step before misses several of these steps
// whole, which each have a solution in the stable phase state.
Case BoilingHoldup(const char* label, double gain, double after, double end, int steps) {
    static const Stream liquid{100, 100, 2, {1.0}};
    return Case{label,
                kWater,
                {},
                {{"VALIDPHASES", "Vapor-Liquid"}},
                [gain](QV_ModelType* m) {
                    Standalone(m, kWater, liquid, 3.0);
                    Set(m, "IN_F_H", "-0.28108568151438712", true);
                    Set(m, "V_GAIN", Text(gain));
                },
                [after](QV_ModelType* m) {
                    Set(m, "IN_F_H", Text(after), true);
                    return std::string();
                },
                end,
                steps,
                {"M", "VF"},
                nullptr,
                nullptr,
                false};
}

// Every step is a step of the fixed length where the step has a solution:
// the holdup's books balance step by step with h (a step taken in pieces
// would balance only over its pieces), and none is taken in pieces. The
// step to 0.15 h of four is the only solution of that step in the stable
// phase state (M 3.4426 kmol, VF 0.141); in pieces it lands on M 0.2003
// kmol, VF 0.959. Where pieces are still taken, the report names each
// such step, in the text and the JSON, and the header claims no fixed
// steps.
TEST_F(Transient, StepsOfTheFixedLength) {
    const struct {
        Case c;
        size_t step;     // a step whose values are known (0: none)
        double M, VF;    // there
    } cases[] = {
        {BoilingHoldup("four steps, the second missed from the first", 4, -0.23772053520620179, 0.3, 4), 2, 3.4426,
         0.1409},
        {BoilingHoldup("eight steps, a stiffer level control", 20, -0.23772053520620179, 0.3, 8), 0, 0, 0},
        {BoilingHoldup("two steps, a hotter inlet", 1, -0.22, 0.3, 2), 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.label);
        const Response run = Integrate(k.c, "KORVELDYNVOL", "TIMESCALER", 3600);
        if (!run.ok) continue;
        ExpectBalances(k.c, run);
        const kvhost::TransientResult& r = run.result;
        EXPECT_EQ(r.stepsInPieces, 0);
        EXPECT_TRUE(r.piecedSteps.empty());
        EXPECT_GT(r.stepsRestarted, 0);
        const std::string text = kvhost::TransientText(r);
        EXPECT_NE(text.find(" fixed step(s) of "), std::string::npos) << text;
        EXPECT_NE(text.find(" step(s) converged whole only from another start than the step before"),
                  std::string::npos)
            << text;
        if (k.step > 0) {
            ASSERT_GT(run.followed.size(), k.step);
            EXPECT_NEAR(run.followed[k.step][0], k.M, 1e-4);
            EXPECT_NEAR(run.followed[k.step][1], k.VF, 1e-4);
        }
    }

    // Where three Newton iterations are allowed a step, the first of two
    // converges only in pieces, and stays so: named with its time and
    // pieces in the text and the JSON, under a header of no fixed steps.
    const Case pieced = BoilingHoldup("", 20, -0.23772053520620179, 0.3, 2);
    ModelPtr model = SolvedHoldup(pieced);
    ASSERT_TRUE(model);
    QV_ModelType* m = model.get();
    kvhost::TransientOptions to;
    to.hooks = &kvhost::ExchangerHooks();
    to.end = 0.3;
    to.steps = 2;
    to.maxIterations = 3;
    const kvhost::TransientResult r = kvhost::Integrate(m, to, [&] { return pieced.change(m); });
    EXPECT_TRUE(r.completed) << r.error;
    EXPECT_EQ(r.stepsInPieces, 1);
    ASSERT_EQ(r.piecedSteps.size(), 1u);
    EXPECT_EQ(r.piecedSteps[0].step, 1);
    EXPECT_EQ(r.piecedSteps[0].time, 0.15);
    EXPECT_GT(r.piecedSteps[0].pieces, 1);
    const std::string pieces = std::to_string(r.piecedSteps[0].pieces);
    const std::string text = kvhost::TransientText(r);
    EXPECT_NE(text.find("  implicit Euler, 2 step(s) of 0.15 h to time 0.3 h, 1 of them taken in pieces, named below "
                        "(the model's time unit: 3600 s)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("fixed step"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  1 step(s) converged only in pieces (the rest of the step halved until a piece converged), "
                        "each ending on the step's time:\n    step 1 (to time 0.15 h) in " +
                        pieces + " pieces\n"),
              std::string::npos)
        << text;
    kvhost::LifecycleResult life;
    life.settled = true;
    kvhost::ReportOptions ro;
    ro.transient = &r;
    ro.json = true;
    EXPECT_NE(kvhost::Report(m, "KORVELDYNVOL", life, ro)
                  .find("\"stepsInPieces\": 1,\n    \"piecedSteps\": [\n      {\n        \"step\": 1,\n        "
                        "\"time\": 0.15,\n        \"pieces\": " +
                        pieces + "\n      }\n    ],"),
              std::string::npos);
}

}  // namespace
