// The exchanger solved over its options: each configuration set up as a user
// sets it up (components, lists, option sets, a chemistry, user values,
// connected outlets), both inlets fixed, solved from the host's own start,
// and checked against the independent calculation of solve_physics.h: duty
// and outlet temperatures to 1e-6, each side's component and energy
// balances closed, and the duty the heat-transfer equation gives. A case
// with holdups gives the duty of the same case without them. A case the
// physics leaves without a unique solution fails, and says why.
#include "fixture.h"
#include "kvhost/exchanger.h"
#include "kvhost/inlets.h"
#include "kvhost/parse.h"
#include "kvhost/steady.h"
#include "solve_physics.h"
#include "stability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kvphys;
using kvtest::ModelPtr;

constexpr double kEps = 1e-5;  // the exchanger's guard against division by zero

// ---------------------------------------------------------------------------
// The pressure drop of a side as its equations give it, from the inlet's
// state (the ramp that limits it is the drop itself well above the least
// pressure): the outlet pressure.
enum class Drop {
    None,
    Fixed,               // PDROPR given: 0.5 bar hot, 0.3 bar cold
    Liquid,              // C0 MWL_IN F |F| / RHOL_IN
    Vapour,              // C0 MWV_IN F |F| / (RHOV_IN (1 + P_IN / P) / 2)
    TwoPhase,            // both, by phase fraction
    VersionLiquid,       // from version 20, the inlet flashed: C0 MWL_IN F |F| / RHOL_IN
    VersionTwoPhase,     // the same with both phases' mass and volume
    VersionInletVolume,  // from version 20, the feed not flashed: C0 MW_IN F |F| V_IN
};

struct InletPhases {
    double vf = 0, lf = 1, mwv = 0, mwl = 0, rhov = 0, rhol = 0, mw = 0, v = 0;
};
inline InletPhases InletOf(const Stream& s) {
    const Comps cs = ComponentsOf(s);
    const Split sp = PhasesOf(s, s.T, s.P);
    InletPhases in;
    in.vf = sp.vf;
    in.lf = 1 - sp.vf;
    in.mwv = MeanMW(cs, sp.y);
    in.mwl = MeanMW(cs, sp.x1);
    in.rhov = 1 / VapourV(cs, sp.y, s.T, s.P);
    in.rhol = 1 / LiquidMixV(cs, sp.x1, s.T, s.P);
    in.mw = MeanMW(cs, s.z);
    in.v = (in.vf > 0 ? in.vf / in.rhov : 0) + (in.lf > 0 ? in.lf / in.rhol : 0);
    return in;
}

double OutletPressure(const Stream& s, Drop d, double c0, bool hot) {
    const InletPhases in = InletOf(s);
    const double f = s.F, ff = s.F * (std::fabs(s.F) + kEps);
    switch (d) {
        case Drop::None: return s.P;
        case Drop::Fixed: return s.P - (hot ? 0.5 : 0.3);
        case Drop::Liquid: return s.P - c0 * in.mwl * ff / in.rhol;
        case Drop::VersionLiquid: return s.P - c0 * in.mwl * ff / (in.rhol + kEps);
        case Drop::VersionInletVolume: return s.P - c0 * in.mw * ff * in.v;
        case Drop::VersionTwoPhase:
            return s.P - c0 * ff * (in.mwl * in.lf + in.mwv * in.vf) * (in.lf / (in.rhol + kEps) + in.vf / (in.rhov + kEps));
        case Drop::Vapour:
        case Drop::TwoPhase: {
            // The vapour's density is the mean of the inlet's and the
            // outlet's at the inlet's: the drop depends on the outlet P.
            auto drop = [&](double p) {
                const double vapour = in.mwv * in.vf * (f * in.vf) / (0.5 * (in.rhov * (1 + s.P / p)));
                const double liquid = d == Drop::TwoPhase ? in.mwl * in.lf * (f * in.lf) / in.rhol : 0;
                return (std::fabs(f) + kEps) * c0 * (vapour + liquid);
            };
            return Bisect([&](double p) { return p - (s.P - drop(p)); }, 0.5 * s.P, s.P);
        }
    }
    return s.P;
}

// ---------------------------------------------------------------------------
// The overall heat-transfer coefficient as each HTCOPT option gives it.
struct Htc {
    std::string option = "Fixed", basis = "Mole", hotBasis = "Mole", coldBasis = "Mole", type = "Hot Tube";
    double u = 0.85;  // U when fixed, U_REF otherwise
};
const std::vector<std::string> kHtcParameters = {
    "F_REF=50",        "UEXP=0.8",         "F_HOT_REF=120",  "F_COLD_REF=80", "UEXP_HOT=0.6",
    "UEXP_COLD=0.7",   "FM_REF=2000",      "FM_HOT_REF=1500", "FM_COLD_REF=2500", "HTC_HOT_REF=2",
    "HTC_COLD_REF=1.5", "D_I=0.02",        "D_O=0.025",       "KW=45"};

double OverallU(const Htc& h, const Stream& hot, const Stream& cold) {
    const double mh = MeanMW(ComponentsOf(hot), hot.z), mc = MeanMW(ComponentsOf(cold), cold.z);
    auto flow = [&](const std::string& basis, const Stream& s, double m, double mole, double mass) {
        return basis == "Mole" ? std::fabs(s.F) / mole : std::fabs(s.F) * m / mass;
    };
    if (h.option == "Fixed") return h.u;
    if (h.option == "Power-Law Hot") return h.u * std::pow(flow(h.basis, hot, mh, 50, 2000), 0.8);
    if (h.option == "Power-Law Cold") return h.u * std::pow(flow(h.basis, cold, mc, 50, 2000), 0.8);
    if (h.option == "Power-Law Hot-Cold")
        return h.u * std::pow(flow(h.basis, cold, mc, 80, 2500), 0.7) * std::pow(flow(h.basis, hot, mh, 120, 1500), 0.6);
    // Film coefficients and the tube wall, the tube side's divided into the
    // diameter ratio.
    const double hh = 2 * std::pow(flow(h.hotBasis, hot, mh, 120, 1500), 0.6);
    const double hc = 1.5 * std::pow(flow(h.coldBasis, cold, mc, 80, 2500), 0.7);
    const double tube = h.type == "Hot Tube" ? hh : hc, shell = h.type == "Hot Tube" ? hc : hh;
    const double wall = 1000 * 0.025 * std::log(0.025 / 0.02) / (2 * 45);
    return 1 / (1 / (shell + kEps) + (0.025 / 0.02) / (tube + kEps) + wall) - kEps;
}

// ---------------------------------------------------------------------------
struct Case {
    std::string name;
    Stream hot, cold;
    double area = 10;
    std::vector<std::string> set = {};  // user values "PATH=VALUE", a structure's "NAME:PATH=VALUE"
    std::vector<kvhost::NamedList> lists = {}, options = {};
    std::vector<kvhost::GlobalStructure> structures = {};
    bool connect = false;  // both single outlets connected
    std::map<std::string, double> hotMore = {}, coldMore = {};  // other inlet variables
    Htc htc = {};
    Drop hotDrop = Drop::None, coldDrop = Drop::None;
    double c0 = 0;
    double ft = 1;
    bool counter = true, allow = false;
    // With holdup modes set "Dynamic": the case without them, which gives
    // the duty.
    std::string without = "";
    // The vapour fraction each outlet must have, where the case is about
    // it (negative: not checked).
    double hotVF = -1, coldVF = -1;
    // Where the physics leaves no unique solution: what the solve says of
    // each side.
    std::string genuine = "";
};

const std::vector<std::string> kMBT = {"METHANOL", "BENZENE", "TOLUENE"};
const std::vector<std::string> kWE = {"WATER", "ETHANOL"};
const std::vector<std::string> kWBT = {"WATER", "BENZENE", "TOLUENE"};
const std::vector<std::string> kWB = {"WATER", "BENZENE"};
const std::vector<std::string> kGas = {"NITROGEN", "CARBON-DIOXIDE", "METHANE"};

const Stream kHotWater{{"WATER"}, {1.0}, 100, 150, 6, "Liquid-Only"};
const Stream kColdWater{{"WATER"}, {1.0}, 150, 20, 4, "Liquid-Only"};
const Stream kCondensing{kMBT, {0.3, 0.4, 0.3}, 60, 110, 1.2, "Vapor-Liquid"};
const Stream kColdLiquid{kMBT, {0.2, 0.3, 0.5}, 200, 20, 3, "Vapor-Liquid"};
const Stream kVaporising{kMBT, {0.2, 0.3, 0.5}, 60, 40, 0.3, "Vapor-Liquid"};
const Stream kHotGas{kGas, {0.7, 0.2, 0.1}, 100, 300, 5, "Vapor-Only"};
const Stream kColdGas{kGas, {0.5, 0.1, 0.4}, 80, 20, 8, "Vapor-Only"};

Case Water(const std::string& name) {
    Case c{name, kHotWater, kColdWater};
    c.area = 40;
    return c;
}

std::vector<Case> Cases() {
    std::vector<Case> out;
    auto add = [&](Case c) { out.push_back(std::move(c)); };

    // Vapour and liquid on both sides: the hot side partly condensing into a
    // cold liquid, or into a cold side that vaporises; counter- and
    // co-current, a correction factor, and an area that condenses it all.
    add({"vapour-liquid, hot condensing", kCondensing, kColdLiquid});
    {
        Case c{"vapour-liquid, cold vaporising", kCondensing, kVaporising, 20};
        c.coldVF = 0.5;  // more than half of it
        add(c);
    }
    {
        // Less of it, over more area: it leaves as vapour, which the solve
        // reaches by walking the area up from none.
        Stream cold = kVaporising;
        cold.F = 20;
        Case c{"vapour-liquid, cold vaporising completely", kCondensing, cold, 50};
        c.coldVF = 0.99;
        add(c);
    }
    {
        Case c{"vapour-liquid, co-current", kCondensing, kVaporising, 20, {"LMTDFLOWDIR=Cocurrent"}};
        c.counter = false;
        add(c);
    }
    {
        Case c{"vapour-liquid, FT 0.8", kCondensing, kColdLiquid, 10, {"FT=0.8"}};
        c.ft = 0.8;
        add(c);
    }
    {
        Case c{"vapour-liquid, full condensation", kCondensing, kColdLiquid, 200};
        c.hotVF = 0;
        add(c);
    }
    add({"water and ethanol, vapour-liquid", {kWE, {0.5, 0.5}, 100, 95, 1.2, "Vapor-Liquid"},
         {kWE, {0.8, 0.2}, 100, 20, 1.0, "Vapor-Liquid"}});

    // Every option for the overall heat-transfer coefficient.
    const struct {
        const char* name;
        Htc htc;
    } htcs[] = {
        {"Power-Law Hot, mole", {"Power-Law Hot", "Mole"}},
        {"Power-Law Hot, mass", {"Power-Law Hot", "Mass"}},
        {"Power-Law Cold, mole", {"Power-Law Cold", "Mole"}},
        {"Power-Law Cold, mass", {"Power-Law Cold", "Mass"}},
        {"Power-Law Hot-Cold, mole", {"Power-Law Hot-Cold", "Mole"}},
        {"Power-Law Hot-Cold, mass", {"Power-Law Hot-Cold", "Mass"}},
        {"Film Coefficient, hot in the tubes", {"Film Coefficient", "Mole", "Mole", "Mass", "Hot Tube"}},
        {"Film Coefficient, hot in the shell", {"Film Coefficient", "Mole", "Mass", "Mole", "Hot Shell"}},
    };
    for (const auto& h : htcs) {
        Case c = Water(std::string("HTCOPT ") + h.name);
        c.htc = h.htc;
        c.htc.u = 0.9;
        c.set = kHtcParameters;
        for (const std::string& v :
             {"HTCOPT=" + h.htc.option, "HTCBASIS=" + h.htc.basis, "HTCBASIS_HOT=" + h.htc.hotBasis,
              "HTCBASIS_COLD=" + h.htc.coldBasis, "CALCTYPE=" + h.htc.type, std::string("U_REF=0.9")})
            c.set.push_back(v);
        add(c);
    }

    // Pressure drops: fixed, and calculated for a liquid, a vapour and two
    // phases, and from block version 20 with the feed flashed or not.
    {
        Case c = Water("pressure drops fixed");
        c.set = {"PDROPR_HOT=0.5", "PDROPR_COLD=0.3"};
        c.hotDrop = c.coldDrop = Drop::Fixed;
        add(c);
    }
    const std::vector<std::string> calculated = {"PRESOPTHOT=Calculated", "PRESOPTCOLD=Calculated"};
    auto drops = [&](Case c, Drop hot, Drop cold, double c0, std::vector<std::string> more) {
        c.set = calculated;
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", c0);
        c.set.push_back(std::string("HOTSIDE.C0=") + text);
        c.set.push_back(std::string("COLDSIDE.C0=") + text);
        for (const std::string& m : more) c.set.push_back(m);
        c.hotDrop = hot;
        c.coldDrop = cold;
        c.c0 = c0;
        add(c);
    };
    const std::vector<std::string> v20 = {"HOTSIDE.BLOCKVERSION=20", "COLDSIDE.BLOCKVERSION=20"};
    std::vector<std::string> v20No = v20;
    v20No.push_back("FEEDFLASH=No");
    drops(Water("pressure drops calculated, liquid"), Drop::Liquid, Drop::Liquid, 1e-4, {});
    drops({"pressure drops calculated, vapour", kHotGas, kColdGas, 10}, Drop::Vapour, Drop::Vapour, 2e-7, {});
    drops({"pressure drops calculated, two phases", kCondensing, kColdLiquid}, Drop::TwoPhase, Drop::TwoPhase, 2e-8,
          {});
    drops(Water("pressure drops, version 20, feed flashed"), Drop::VersionLiquid, Drop::VersionLiquid, 1e-4, v20);
    drops(Water("pressure drops, version 20, feed not flashed"), Drop::VersionInletVolume, Drop::VersionInletVolume,
          1e-4, v20No);
    drops({"pressure drops, version 20, two phases, feed flashed", kCondensing, kColdLiquid}, Drop::VersionTwoPhase,
          Drop::VersionTwoPhase, 2e-8, v20);
    drops({"pressure drops, version 20, two phases, feed not flashed", kCondensing, kColdLiquid},
          Drop::VersionInletVolume, Drop::VersionInletVolume, 2e-8, v20No);

    // Vapour only, counter-current and co-current with the crossover
    // allowed, where the outlets all but meet.
    add({"vapour only", kHotGas, kColdGas, 2});
    {
        Case c{"vapour only, co-current, crossover allowed", kHotGas, kColdGas, 10,
               {"LMTDFLOWDIR=Cocurrent", "LMTDMETHOD=AllowT-Crossover"}};
        c.counter = false;
        c.allow = true;
        add(c);
    }
    {
        Case c = Water("heat from the environment");
        c.set = {"ENVHTTRANS=Yes"};
        c.connect = true;
        add(c);
    }

    // Free water, two liquids, solids.
    add({"Liquid-FreeWater", {kWE, {0.5, 0.5}, 100, 60, 3, "Liquid-FreeWater"},
         {kWE, {0.5, 0.5}, 100, 20, 1, "Liquid-FreeWater"}, 20});
    add({"Vapor-Liquid-FreeWater, two components", {kWE, {0.1, 0.9}, 100, 95, 1.2, "Vapor-Liquid-FreeWater"},
         {kWE, {0.1, 0.9}, 100, 20, 1, "Vapor-Liquid-FreeWater"}, 20});
    add({"Vapor-Liquid-FreeWater, three components",
         {kWBT, {0.4, 0.3, 0.3}, 100, 110, 1.2, "Vapor-Liquid-FreeWater"},
         {kWBT, {0.4, 0.3, 0.3}, 100, 20, 1, "Vapor-Liquid-FreeWater"}, 20});
    add({"Vapor-Liquid-Liquid", {kWBT, {0.4, 0.3, 0.3}, 100, 85, 1.2, "Vapor-Liquid-Liquid"},
         {kWBT, {0.4, 0.3, 0.3}, 100, 20, 1, "Vapor-Liquid-Liquid"}, 20});
    add({"Solid-Only", {{"WATER"}, {1.0}, 100, -20, 3, "Solid-Only"}, {{"WATER"}, {1.0}, 100, -50, 1, "Solid-Only"}, 5});
    {
        Case c = Water("non-conventional solids");
        c.lists = {{"NC1", {"COAL"}}};
        c.set = {"SOLIDSPRESENT=Yes", "STREAMCLASS=MIXNC", "NC_IN_FEED_HOT=Yes"};
        c.connect = true;
        c.hotMore = {{"FM_NC(1)", 500}, {"ZM_NC(1,COAL)", 1}};
        c.hot.ncFlow = 500;
        add(c);
    }
    {
        Case c = Water("conventional-inert solids");
        c.lists = {{"CI1", {"TOLUENE"}}};
        c.set = {"SOLIDSPRESENT=Yes", "STREAMCLASS=MIXCISLD", "CI_IN_FEED_HOT=Yes"};
        c.connect = true;
        c.hotMore = {{"F_CI(1)", 5}, {"Z_CI(1,TOLUENE)", 1}};
        c.hot.ci = "TOLUENE";
        c.hot.ciFlow = 5;
        add(c);
    }

    // True components with a chemistry, and a polymer with the attributes
    // its inlet carries.
    for (const char* phases : {"Liquid-Only", "Vapor-Liquid"}) {
        Case c{std::string("electrolyte, ") + phases, {{"WATER", "AMMONIA"}, {0.9, 0.1}, 100, 80, 3, phases},
               {{"WATER", "AMMONIA"}, {0.9, 0.1}, 100, 20, 3, phases}};
        c.options = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
        c.structures = {{"Chemistry.GLOBAL", "CHEMISTRY"}};
        c.set = {"Chemistry.GLOBAL:CTYPE(WATER)=VLE", "Chemistry.GLOBAL:CTYPE(AMMONIA)=Dis"};
        add(c);
    }
    // Ammonia as an ion, the hot feed part vapour: each side's outlet flash
    // takes its true mixture from the side, which the start must hold to
    // solve it there (its feed mixture left it two unknowns short, and the
    // easy problem of the continuation unsolved).
    for (double t : {109.24947891131515, 112.0}) {
        char name[96];
        std::snprintf(name, sizeof name, "electrolyte, ammonia an ion, hot feed in at %.6g C", t);
        Case c{name, {{"WATER", "AMMONIA"}, {0.9, 0.1}, 100, t, 3, "Vapor-Liquid"},
               {{"WATER", "AMMONIA"}, {0.85, 0.15}, 100, 20, 3, "Vapor-Liquid"}, 20};
        c.options = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
        c.structures = {{"Chemistry.GLOBAL", "CHEMISTRY"}};
        c.set = {"Chemistry.GLOBAL:CTYPE(WATER)=VLE", "Chemistry.GLOBAL:CTYPE(AMMONIA)=Ion"};
        add(c);
    }
    {
        Case c{"polymer with its inlet attributes", {kWE, {0.5, 0.5}, 100, 80, 3, "Liquid-Only"},
               {kWE, {0.5, 0.5}, 100, 20, 3, "Liquid-Only"}};
        c.options = {{"POLYMER", {"ETHANOL"}}, {"SEGMENTS", {"S1", "S2"}}, {"POLY-ATT", {"SFRAC", "SFLOW", "ZMOM", "FMOM"}}};
        c.set = {"POLYMER_IN_HOT=Yes"};
        c.hotMore = {{"POLSCALAR(ZMOM)", 0.02}, {"POLSEG(S1,SFLOW)", 0.6}, {"POLSEG(S2,SFLOW)", 0.4}};
        add(c);
    }

    // Holdup volumes "Dynamic", each alone and all four, on the condensing
    // case (the water case's are in test_solve.cpp).
    for (const std::vector<std::string>& modes :
         std::vector<std::vector<std::string>>{{"HOTINMODE"}, {"HOTOUTMODE"}, {"COLDINMODE"}, {"COLDOUTMODE"},
                                               {"HOTINMODE", "HOTOUTMODE", "COLDINMODE", "COLDOUTMODE"}}) {
        Case c{"vapour-liquid, holdups", kCondensing, kColdLiquid};
        for (const std::string& m : modes) {
            c.name += " " + m;
            c.set.push_back(m + "=Dynamic");
        }
        c.without = "vapour-liquid, hot condensing";
        add(c);
    }

    // Reach: an inlet in fewer phases than its side admits (water with
    // benzene beside free water below the three phases' temperature; all
    // vapour into a side of three phases), holdups on sides of two and
    // three phases, the condensing case hotter with all four holdups, a
    // flash on a procedure basis, local properties, and co-current flow
    // with the crossover allowed between inlets that all but meet.
    for (double t : {80.0, 90.0, 100.0})
        add({"Liquid-FreeWater, water and benzene in at " + std::to_string(static_cast<int>(t)) + " C",
             {kWB, {0.6, 0.4}, 100, t, 1.2, "Liquid-FreeWater"}, {kWB, {0.6, 0.4}, 100, 20, 1, "Liquid-FreeWater"},
             20});
    add({"Vapor-Liquid-Liquid, all vapour in", {kWBT, {0.4, 0.3, 0.3}, 100, 150, 1.2, "Vapor-Liquid-Liquid"},
         {kWBT, {0.4, 0.3, 0.3}, 100, 20, 1, "Vapor-Liquid-Liquid"}, 20});
    // A side of three phases leaving as a vapour and one liquid: the absent
    // liquid 2 ends on the trivial root of its equilibrium (liquid 1's
    // composition, its factor 0), which leaves the state determined.
    add({"Vapor-Liquid-Liquid out as a vapour and one liquid, Liquid-FreeWater cold",
         {kWBT, {0.131, 0.5446, 0.3244}, 142.96, 95.38, 1.665, "Vapor-Liquid-Liquid"},
         {kWBT, {0.2983, 0.2788, 0.4229}, 64.53, 36.724, 1.893, "Liquid-FreeWater"}, 7.248});
    // Nearly pure water on a side of three phases, leaving as a vapour and
    // one liquid, liquid 1 or liquid 2, the other absent beside it with its
    // composition: one liquid, stable, no split to determine.
    for (double water : {0.98, 0.995, 0.999}) {
        char name[96];
        std::snprintf(name, sizeof name, "Vapor-Liquid-Liquid out as a vapour and one liquid, water %g", water);
        const double rest = 1 - water;
        add({name, {kWBT, {water, 0.36 * rest, 0.64 * rest}, 86.4, 101.705, 1.099, "Vapor-Liquid-Liquid"},
             {kWBT, {0.3, 0.22147, 0.47853}, 123.72, 14.895, 1.1, "Vapor-Liquid-Liquid"}, 6.198});
    }
    {
        Case c{"vapour-liquid, cold vaporising, holdup COLDOUTMODE", kCondensing, kVaporising, 20, {"COLDOUTMODE=Dynamic"}};
        c.without = "vapour-liquid, cold vaporising";
        add(c);
    }
    const std::vector<std::string> allFour = {"HOTINMODE=Dynamic", "HOTOUTMODE=Dynamic", "COLDINMODE=Dynamic",
                                              "COLDOUTMODE=Dynamic"};
    for (const char* base : {"Vapor-Liquid-FreeWater, three components", "Vapor-Liquid-Liquid"}) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Case& c) { return c.name == base; });
        Case c = *it;
        c.name += ", all four holdups";
        c.set = allFour;
        c.without = base;
        add(c);
    }
    {
        Stream hot = kCondensing;
        hot.T = 125;
        add({"vapour-liquid, hot condensing from 125 C", hot, kColdLiquid});
        Case c{"vapour-liquid, hot condensing from 125 C, all four holdups", hot, kColdLiquid, 10, allFour};
        c.without = "vapour-liquid, hot condensing from 125 C";
        add(c);
    }
    {
        const Stream hot{kMBT, {0.3, 0.4, 0.3}, 60, 85, 1.2, "Vapor-Liquid"}, cold{kMBT, {0.2, 0.3, 0.5}, 60, 50, 0.3, "Vapor-Liquid"};
        for (const char* basis : {"Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV"})
            add({std::string("two phases in and out, flash basis ") + basis, hot, cold, 2,
                 {std::string("GLOBALFLASHBASIS=") + basis}});
    }
    add({"vapour-liquid, local properties", kCondensing, kColdLiquid, 10, {"GLOBALPROPMODE=Local"}});
    for (double apart : {0.5, 0.01}) {
        Stream hot = kHotGas;
        hot.T = kColdGas.T + apart;
        char name[96];
        std::snprintf(name, sizeof name, "vapour only, co-current, crossover allowed, inlets %g K apart", apart);
        Case c{name, hot, kColdGas, 10, {"LMTDFLOWDIR=Cocurrent", "LMTDMETHOD=AllowT-Crossover"}};
        c.counter = false;
        c.allow = true;
        add(c);
    }

    // Pure water beside free water of the same pure water: the split
    // between liquid 1 and the free water is any split. The solve
    // converges where the start left the split, and says so, with a vapour
    // (where the water condenses on one side and boils on the other) and
    // without.
    {
        Case c{"pure water, Liquid-FreeWater", {{"WATER"}, {1.0}, 100, 60, 3, "Liquid-FreeWater"},
               {{"WATER"}, {1.0}, 100, 20, 1, "Liquid-FreeWater"}, 20};
        c.genuine = "how the liquid divides between them is not determined";
        add(c);
    }
    {
        Case c{"pure water, Vapor-Liquid-FreeWater", {{"WATER"}, {1.0}, 100, 120, 1.2, "Vapor-Liquid-FreeWater"},
               {{"WATER"}, {1.0}, 100, 20, 1, "Vapor-Liquid-FreeWater"}, 20};
        c.genuine = "how the liquid divides between them is not determined";
        add(c);
    }
    return out;
}

// ---------------------------------------------------------------------------
class SolveOptions : public kvtest::KorvelTest {
protected:
    static kvhost::InletState Inlet(const Stream& s, const std::map<std::string, double>& more) {
        kvhost::InletState st;
        st.F = s.F;
        st.T = s.T;
        st.P = s.P;
        for (size_t i = 0; i < s.comps.size(); ++i) st.z[s.comps[i]] = s.z[i];
        st.more = more;
        return st;
    }

    // The case set up as a user sets it up, its inlets fixed; "" or what
    // went wrong.
    std::string Prepare(const Case& c, ModelPtr& model) {
        kvhost::Setup setup;
        setup.haveComponents = true;
        setup.components = c.hot.comps;
        setup.lists = c.lists;
        setup.options = c.options;
        setup.structures = c.structures;
        if (c.connect) setup.connections = {{"OUT_H", "", ""}, {"OUT_C", "", ""}};
        std::vector<std::string> values = c.set;
        values.push_back("HOTVALIDPHASES=" + c.hot.phases);
        values.push_back("COLDVALIDPHASES=" + c.cold.phases);
        values.push_back("A_EXCH=" + std::to_string(c.area));
        if (c.htc.option == "Fixed") {
            values.push_back("U=" + std::to_string(c.htc.u));
            values.push_back("U.SPEC=Fixed");
        }
        for (const std::string& v : values) {
            kvhost::UserValue u;
            if (std::string e = kvhost::ParseUserValue(v, u); !e.empty()) return e;
            setup.values.push_back(u);
        }
        if (std::string e = kvhost::ConfigureFlowsheet(Lib(), setup); !e.empty()) return e;
        model = Create("KORVEL");
        if (!model) return "no model";
        if (std::string e = kvhost::ConfigureModel(model.get(), setup); !e.empty()) return e;
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(model.get());
        if (!life.settled) return life.error;
        return kvhost::FixInlets(model.get(), {{"IN_H", Inlet(c.hot, c.hotMore)}, {"IN_C", Inlet(c.cold, c.coldMore)}},
                                 kvhost::ExchangerHooks());
    }

    double V(QV_ModelType* m, const std::string& path) {
        auto* v = At<QV_VarParam>(m, path);
        EXPECT_NE(v, nullptr) << path;
        return v ? v->NumericValue() : std::nan("");
    }
    // A value where the variable exists, else 0.
    double Maybe(QV_ModelType* m, const std::string& path) {
        auto* v = At<QV_VarParam>(m, path);
        return v ? v->NumericValue() : 0.0;
    }

    // Each side's components and energy close: what enters leaves, and the
    // enthalpy (the solids' with it) it gives up or takes is the duty.
    void ExpectBalances(QV_ModelType* m, const Case& c) {
        const double q = V(m, "Q");
        for (const char* side : {"HOTSIDE", "COLDSIDE"}) {
            const std::string s = side;
            const double fin = V(m, s + ".IN_F_F"), fout = V(m, s + ".OUT_P_F");
            for (const std::string& comp : c.hot.comps) {
                const double in = fin * V(m, s + ".IN_F_Z(" + comp + ")"), out = fout * V(m, s + ".OUT_P_Z(" + comp + ")");
                EXPECT_NEAR(in, out, 1e-9 * (1 + std::fabs(in))) << s << " " << comp;
            }
            double given = fin * V(m, s + ".IN_F_H") - fout * V(m, s + ".OUT_P_H");
            given += 1e-3 * (Maybe(m, s + ".IN_F_FM_NC(1)") * Maybe(m, s + ".IN_F_HM_NC(1)") -
                             Maybe(m, s + ".OUT_F_FM_NC(1)") * Maybe(m, s + ".OUT_F_HM_NC(1)"));
            given += Maybe(m, s + ".IN_F_F_CI(1)") * Maybe(m, s + ".IN_F_H_CI(1)") -
                     Maybe(m, s + ".OUT_F_F_CI(1)") * Maybe(m, s + ".OUT_F_H_CI(1)");
            EXPECT_NEAR(given, s == "HOTSIDE" ? q : -q, 1e-9 * (1 + std::fabs(q))) << s;
        }
    }
};

TEST_F(SolveOptions, EveryOptionAgainstTheIndependentCalculation) {
    std::map<std::string, double> duties;  // by case
    int converged = 0, cases = 0, genuine = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ++cases;
        QV_Flowsheet::Get().Reset();
        ModelPtr model;
        const std::string fixed = Prepare(c, model);
        ASSERT_EQ(fixed, "");
        QV_ModelType* m = model.get();
        kvhost::SteadyOptions opt;
        opt.hooks = &kvhost::ExchangerHooks();
        const std::clock_t t0 = std::clock();
        const kvhost::SteadyResult r = kvhost::SolveSteady(m, opt);
        const double cpu = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
        // One line per case: how the solve got there, and how far its duty,
        // outlet temperatures and pressures lie from the independent answer.
        auto say = [&](const std::string& deviation) {
            std::cout << "[ solve    ] " << (r.converged ? "converged" : "NOT converged") << ", " << r.iterations
                      << " iteration(s), " << r.blockIterations << " in " << r.blocks << " blocks, " << r.steps
                      << " continuation step(s), " << cpu << " s CPU, " << deviation << ": " << c.name << "\n";
        };
        if (!c.genuine.empty()) {
            say("no unique answer");
            ++genuine;
            // Not converged, or converged with findings (which make the tool
            // exit with 1) on each side, saying why.
            if (r.converged) {
                ASSERT_EQ(r.findings.size(), 2u) << kvhost::SteadyReport(r);
                for (const std::string& f : r.findings) EXPECT_NE(f.find(c.genuine), std::string::npos) << f;
            } else {
                EXPECT_NE(r.error.find(c.genuine), std::string::npos) << r.error;
            }
            continue;
        }
        if (!r.converged) say("no answer");
        ASSERT_TRUE(r.converged) << kvhost::SteadyReport(r);
        ++converged;
        EXPECT_TRUE(r.findings.empty()) << r.findings.front();

        // The independent answer.
        Exchanger x{c.hot, c.cold, 0, c.counter, c.allow};
        x.UA = OverallU(c.htc, c.hot, c.cold) * c.area;
        x.FT = c.ft;
        x.hotPout = OutletPressure(c.hot, c.hotDrop, c.c0, true);
        x.coldPout = OutletPressure(c.cold, c.coldDrop, c.c0, false);
        for (const char* end : {"INHOT", "OUTHOT", "INCOLD", "OUTCOLD"})
            if (c.connect && std::find(c.set.begin(), c.set.end(), "ENVHTTRANS=Yes") != c.set.end())
                x.envUA.push_back(V(m, std::string("UENV") + end) * V(m, std::string("AENV") + end));
        x.ambient = Maybe(m, "TAMB");
        const Answer want = Independent(x);
        double worst = 0;
        for (const auto& [got, expected] : {std::pair{V(m, "Q"), want.duty}, {V(m, "HOTSIDE.T"), want.hotOut},
                                            {V(m, "COLDSIDE.T"), want.coldOut}, {V(m, "HOTSIDE.P"), x.hotPout},
                                            {V(m, "COLDSIDE.P"), x.coldPout}})
            worst = std::max(worst, std::fabs(got - expected) / std::fabs(expected));
        char deviation[64];
        std::snprintf(deviation, sizeof deviation, "worst relative deviation %.1e", worst);
        say(deviation);
        auto near = [](double got, double expected) { return std::fabs(got - expected) <= 1e-6 * std::fabs(expected); };
        EXPECT_PRED2(near, V(m, "Q"), want.duty);
        EXPECT_PRED2(near, V(m, "HOTSIDE.T"), want.hotOut);
        EXPECT_PRED2(near, V(m, "COLDSIDE.T"), want.coldOut);
        EXPECT_PRED2(near, V(m, "HOTSIDE.P"), x.hotPout);
        EXPECT_PRED2(near, V(m, "COLDSIDE.P"), x.coldPout);
        EXPECT_NEAR(V(m, "U"), OverallU(c.htc, c.hot, c.cold), 1e-9);
        if (c.hotVF == 0) {
            EXPECT_EQ(PhasesOf(c.hot, want.hotOut, x.hotPout).vf, 0.0);
            EXPECT_NEAR(V(m, "HOTSIDE.VF"), 0, 1e-9);
        }
        if (c.coldVF >= 0) {
            EXPECT_EQ(PhasesOf(c.cold, c.cold.T, c.cold.P).vf, 0.0) << "a liquid in";
            EXPECT_GT(V(m, "COLDSIDE.VF"), c.coldVF);
        }

        // What the model states at its solution.
        ExpectBalances(m, c);
        const double q = V(m, "Q");
        const double ti = V(m, "HOTSIDE.IN_F_T"), to = V(m, "HOTSIDE.OUT_P_T"), ci = V(m, "COLDSIDE.IN_F_T"),
                     co = V(m, "COLDSIDE.OUT_P_T");
        const double lmtd = Lmtd(c.counter ? ti - co : ti - ci, c.counter ? to - ci : to - co, c.allow, ti > ci ? 1 : -1);
        EXPECT_NEAR(V(m, "LMTD"), lmtd, 1e-6 * (1 + std::fabs(lmtd)));
        EXPECT_NEAR(q, V(m, "U") * V(m, "A_EXCH") * V(m, "FT") * V(m, "LMTD") * V(m, "UCF6") + V(m, "QENV"),
                    1e-9 * (1 + std::fabs(q)));

        // With holdups, the duty of the case without them.
        duties[c.name] = q;
        if (!c.without.empty()) {
            ASSERT_TRUE(duties.count(c.without)) << "the case without holdups comes first";
            EXPECT_NEAR(q, duties[c.without], 1e-9 * std::fabs(q));
        }
    }
    std::cout << "[ solve    ] " << converged << " of " << cases - genuine << " converged, and " << genuine
              << " without a unique solution said so\n";
}

}  // namespace

namespace {

// The stand-in routines' stable state (stability.h), from which the host
// starts every flash, against the independent calculation: at states where
// the liquid model has several roots, the same phases in the same amounts
// and the same Gibbs energy as the lowest of the equilibria solve_physics.h
// finds.
TEST(StableState, TheLowestGibbsEnergyAgainstTheIndependentCalculation) {
    const std::vector<std::string> we = {"WATER", "ETHANOL"}, wb = {"WATER", "BENZENE"},
                                   wbt = {"WATER", "BENZENE", "TOLUENE"};
    const struct {
        Stream s;
        qvr::phase::PhaseSet set;
    } cases[] = {
        // A single liquid below two vapour-liquid roots; a vapour beside a
        // water-rich liquid above the liquid; the third root of three.
        {{we, {0.5, 0.5}, 0, 54.5, 1.2, "Vapor-Liquid"}, {true, 1, false}},
        {{we, {0.5, 0.5}, 0, 60, 1.2, "Vapor-Liquid"}, {true, 1, false}},
        {{we, {0.8, 0.2}, 0, 49.7, 1.0, "Vapor-Liquid"}, {true, 1, false}},
        // Liquid 1 beside free water, and a water-rich liquid alone where
        // free water would take nearly all of it.
        {{wb, {0.6, 0.4}, 0, 90, 1.2, "Liquid-FreeWater"}, {false, 1, true}},
        {{wb, {0.99, 0.01}, 0, 90, 1.2, "Liquid-FreeWater"}, {false, 1, true}},
        // A vapour beside a water-rich liquid 1, lower than the vapour
        // beside free water; a vapour with liquid 1 and free water.
        {{wbt, {0.6, 0.2, 0.2}, 0, 76.825, 1.0, "Vapor-Liquid-FreeWater"}, {true, 1, true}},
        {{wbt, {0.4, 0.3, 0.3}, 0, 80, 1.2, "Vapor-Liquid-FreeWater"}, {true, 1, true}},
        // Two liquids and a vapour, two liquids alone, the vapour and liquid
        // 1, the vapour alone.
        {{wbt, {0.4, 0.3, 0.3}, 0, 80, 1.2, "Vapor-Liquid-Liquid"}, {true, 2, false}},
        {{wbt, {0.4, 0.3, 0.3}, 0, 40, 1.2, "Vapor-Liquid-Liquid"}, {true, 2, false}},
        {{wbt, {0.4, 0.3, 0.3}, 0, 84, 1.2, "Vapor-Liquid-Liquid"}, {true, 2, false}},
        {{wbt, {0.4, 0.3, 0.3}, 0, 150, 1.2, "Vapor-Liquid-Liquid"}, {true, 2, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s.phases + " at " + std::to_string(c.s.T) + " C, water " + std::to_string(c.s.z[0]));
        qvr::phase::Mixture m;
        ASSERT_TRUE(qvr::phase::MixtureOf(c.s.comps, m));
        qvr::phase::PhaseState got;
        ASSERT_TRUE(qvr::phase::StableState(m, c.s.z, c.s.T + qvr::kT0, c.s.P, c.set, got));
        const Split want = PhasesOf(c.s, c.s.T, c.s.P);
        EXPECT_NEAR(got.vf, want.vf, 1e-9);
        EXPECT_NEAR(got.lf1, want.l1, 1e-9);
        EXPECT_NEAR(got.lf2, want.l2, 1e-9);
        EXPECT_NEAR(got.g, Gibbs(ComponentsOf(c.s), want, c.s.T, c.s.P), 1e-9);
        // Each phase present at the independent composition.
        auto same = [&](double fraction, const std::vector<double>& a, const std::vector<double>& b) {
            if (!(fraction > 0)) return;
            for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-8) << i;
        };
        same(got.vf, got.y, want.y);
        same(got.lf1, got.x1, want.x1);
        same(got.lf2, got.x2, want.x2);
    }
}

}  // namespace
