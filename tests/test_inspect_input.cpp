// What korvel-inspect is given is used as given or refused, saying why:
// names in any letter case are the members they find (an inlet's `t` is
// its T, with the enthalpy computed anew; `f` after `F` is F twice), a
// value the tool computes itself is refused rather than replaced, every
// number has one grammar, and a refusal says what would have been taken.
#include "inspect_fixture.h"
#include "kvhost/remedies.h"
#include "kvhost/text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// Water on both sides of the exchanger, U and the area given, the hot
// outlet with a holdup; the cold inlet fixed, the hot one as each case
// gives it.
const std::string kWater =
    "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
    "--set A_EXCH=10 --set HOTOUTMODE=Dynamic --fix-inlets IN_C:F=150,T=20,P=4 ";
const std::string kHot = kWater + "--fix-inlets IN_H:F=100,T=150,P=6 ";
// The hot side's property model at an outlet of 90 C, the area free, and
// its density given free.
const std::string kOutletAt90 =
    "--set A_EXCH.SPEC=Free --set \"HOTSIDE.PLIQ(1).T=90\" --set \"HOTSIDE.PLIQ(1).T.SPEC=Fixed\" "
    "--set \"HOTSIDE.PLIQ(1).RHOM=3\" ";

struct Case {
    const char* what;
    std::string args;
    int status;
    std::vector<std::string> says;  // fragments of the output, each present
};

const Case kCases[] = {
    // Letter case: a name is the member it finds, with everything that
    // follows from it. The hot inlet stepped to 160 C as `in_h.t` ends
    // where `IN_H.T` does (Q 1.112252063 at 2 h), its enthalpy computed anew.
    {"a step of in_h.t", kHot + "--integrate 2:10 --step-change in_h.t=160 KORVEL", 0,
     {"\n         2 1.112252063 ", "RESULT ok"}},
    {"an inlet in lower case", kWater + "--fix-inlets \"in_h:f=100,t=170,p=6,z(water)=1,phases=liquid-only\" --solve KORVEL",
     0, {"IN_H.T = 170  [variable, user", "\n  converged after"}},
    {"t after T", kHot.substr(0, kHot.size() - 1) + ",t=170 --solve KORVEL", 2, {"--fix-inlets: IN_H: t given twice"}},
    {"f after F", kWater + "--fix-inlets IN_H:F=100,f=50,T=150,P=6 --solve KORVEL", 2, {"IN_H: f given twice"}},
    {"one port in two cases", kHot + "--fix-inlets in_h:F=1,T=1,P=1 --solve KORVEL", 2, {"in_h given twice"}},
    {"one change in two cases", kHot + "--integrate 2:2 --step-change IN_H.T=160 --step-change in_h.t=170 KORVEL", 2,
     {"--step-change: in_h.t given twice"}},
    {"a model type in lower case", "--components WATER korveldynvol", 0, {"MODEL KORVELDYNVOL ", "RESULT ok"}},
    {"a global of the main model on a side in lower case",
     "--set VALIDPHASES=Liquid-Only --set GLOBALFLASHBASIS=Procedure korvelside", 2,
     {"--set GLOBALFLASHBASIS: no such member"}},
    {"a view in another case", "--components WATER --structure=Steady KORVEL", 0, {"steady view"}},

    // A value the tool computes from the inlet's state is not one to give.
    {"an inlet's enthalpy", kWater + "--fix-inlets IN_H:F=100,T=150,P=6,H=5 --solve KORVEL", 2,
     {"--fix-inlets: IN_H.H = 5: not a value to give: it is computed from the inlet's state"}},
    {"an inlet's molar volume", kWater + "--fix-inlets IN_H:F=100,T=150,P=6,v=5 --solve KORVEL", 2,
     {"--fix-inlets: IN_H.V = 5: not a value to give"}},
    {"a step of an inlet's enthalpy", kHot + "--integrate 2:2 --step-change IN_H.H=0 KORVEL", 1,
     {"the change at time 0 was refused:\n    IN_H.H = 0: not a value to give"}},

    // A value of an inlet given by --fix-inlets and by --set as well, in
    // either order and any letter case: its value, one the state computes,
    // a fraction or its specification. An AV the state takes as it stands
    // keeps what --set gave it.
    {"a flow by both options", kHot + "--set IN_H.F=200 KORVEL", 2,
     {"--fix-inlets: IN_H.F given twice, by --fix-inlets IN_H and by --set IN_H.F=200"}},
    {"a flow by both options, --set first", "--set IN_H.F=200 " + kHot + "KORVEL", 2,
     {"--fix-inlets: IN_H.F given twice, by --fix-inlets IN_H and by --set IN_H.F=200"}},
    {"a temperature in lower case and a pressure", kHot + "--set in_h.t=170 --set IN_C.P=3 KORVEL", 2,
     {"--fix-inlets: IN_H.T given twice, by --fix-inlets IN_H and by --set in_h.t=170",
      "--fix-inlets: IN_C.P given twice, by --fix-inlets IN_C and by --set IN_C.P=3"}},
    {"an enthalpy the state computes", kHot + "--set IN_H.H=-0.27 KORVEL", 2,
     {"--fix-inlets: IN_H.H given twice, by --fix-inlets IN_H and by --set IN_H.H=-0.27"}},
    {"a fraction", kHot + "--set \"IN_H.Z(WATER)=1\" KORVEL", 2,
     {"--fix-inlets: IN_H.Z(WATER) given twice, by --fix-inlets IN_H and by --set IN_H.Z(WATER)=1"}},
    {"a specification", kHot + "--set IN_H.T.SPEC=Free KORVEL", 2,
     {"--fix-inlets: IN_H.T.SPEC given twice, by --fix-inlets IN_H and by --set IN_H.T.SPEC=Free"}},
    {"an AV as it stands", kHot + "--set IN_H.AV=0.5 KORVEL", 0, {"IN_H.AV = 0.5  [variable, user"}},

    // The property model that computes an inlet's enthalpy is the side's
    // own, its outlet's: fixing the inlet, or stepping it, only lends it.
    // A value the user fixed there holds (the hot outlet at 90 C, the area
    // solved for it), before the solve, after it and over the step; one
    // given free is where the solve starts.
    {"a value fixed in the receiving side's property model", kHot + kOutletAt90 + "KORVEL", 0,
     {"HOTSIDE.PLIQ(1).T = 90  [variable, user", "HOTSIDE.PLIQ(1).RHOM = 3  [variable, user"}},
    {"the same solved", kHot + kOutletAt90 + "--solve --summary KORVEL", 0,
     {"\n  HOTSIDE.T = 90 C\n", "A_EXCH = 10 given, 2.444078018 after the steady solve",
      "HOTSIDE.PLIQ(1).RHOM = 3 given, 822.5053699 after the steady solve: the equations determine it", "RESULT ok"}},
    {"the same over a step of the inlet", kHot + kOutletAt90 + "--integrate 2:2 --step-change IN_H.T=160 KORVEL", 0,
     {"\n         2 0.6816583979             160            90 ", "RESULT ok"}},

    // One component's fraction is 1, stepped as given.
    {"a fraction of one component stepped", kHot + "--integrate 2:2 --step-change \"IN_H.Z(WATER)=0.5\" KORVEL", 1,
     {"the change at time 0 was refused:\n    IN_H: mole fractions sum to 0.5, not 1"}},
    {"a fraction of one component fixed", kWater + "--fix-inlets \"IN_H:F=100,T=150,P=6,Z(WATER)=0.5\" KORVEL", 2,
     {"--fix-inlets: IN_H: mole fractions sum to 0.5, not 1"}},

    // One grammar for every number, the text in the message.
    {"an empty file name", kHot + "--integrate 2:2 --csv \"\" KORVEL", 2, {"--csv needs FILE, got an empty value"}},
    {"an empty file name after =", kHot + "--integrate 2:2 --csv= KORVEL", 2, {"--csv needs FILE, got an empty value"}},
    {"a hexadecimal time", kHot + "--integrate 0x10:10 KORVEL", 2,
     {"--integrate: TIME needs a number (such as 150, -0.5 or 1e-3), got \"0x10\""}},
    {"a blank before a time", kHot + "--integrate \" 2:10\" KORVEL", 2, {"TIME needs a number", "got \" 2\""}},
    {"a plus sign on the steps", kHot + "--integrate 2:+10 KORVEL", 2,
     {"--integrate: STEPS needs a whole number, got \"+10\""}},
    {"too many steps", kHot + "--integrate 2:1000001 KORVEL", 2,
     {"STEPS needs a whole number from 1 to 1000000, got \"1000001\""}},
    {"a blank after =", kHot + "--integrate 2:2 --step-change \"IN_H.T= 160\" KORVEL", 2,
     {"--step-change: IN_H.T needs a number (such as 150, -0.5 or 1e-3), got \" 160\""}},
    {"a blank at the end", kHot + "--integrate 2:2 --step-change \"IN_H.T=160 \" KORVEL", 2,
     {"IN_H.T needs a number", "got \"160 \""}},
    {"an inlet's temperature beyond any number", kWater + "--fix-inlets IN_H:F=100,T=1e999,P=6 KORVEL", 2,
     {"--fix-inlets: IN_H.T needs a number of at most 1.7976931348623157e308 in size and, other than 0, at least 2.2250738585072014e-308, got "
      "\"1e999\""}},
    {"a value too small for a double", "--components WATER --set A_EXCH=1e-400 KORVEL", 2,
     {"--set A_EXCH=1e-400: refused, needs a number of at most 1.7976931348623157e308 in size and, other than 0, at least 2.2250738585072014e-308, "
      "got \"1e-400\""}},
    {"an inlet's infinite temperature", kWater + "--fix-inlets IN_H:F=100,T=inf,P=6 KORVEL", 2,
     {"--fix-inlets: IN_H.T needs a number", "got \"inf\""}},
    {"a hexadecimal value", "--components WATER --set A_EXCH=0x10 KORVEL", 2,
     {"--set A_EXCH=0x10: refused, needs a number (such as 150, -0.5 or 1e-3), got \"0x10\""}},
    {"a plus sign on a value", "--components WATER --set A_EXCH=+10 KORVEL", 2, {"got \"+10\""}},
    {"a plus sign on a whole number", "--components WATER --set NOUTSH=+2 KORVEL", 2,
     {"--set NOUTSH=+2: refused, needs a whole number, got \"+2\""}},
    {"a word a logical does not take", "--components WATER --set POLYMERPROP=ture KORVELDYNVOL", 2,
     {"--set POLYMERPROP=ture: refused, takes true or false (true/false, yes/no, 1/0), got \"ture\""}},
    {"a parameter stepped", kHot + "--integrate 2:2 --step-change GLOBALTIMESCALER=60 KORVEL", 2,
     {"--step-change: GLOBALTIMESCALER is a parameter, not a variable: only fixed variables change"}},

    // A refusal names what would have been taken.
    {"an unknown component", "--components WATERR KORVEL", 2,
     {"unknown component WATERR: the property routines know WATER, METHANE, ", "TOLUENE"}},
    {"an option value not valid", "--components WATER --set HOTVALIDPHASES=Liquid KORVEL", 2,
     {"--set HOTVALIDPHASES=Liquid: refused, not one of the valid values; valid: ", "Liquid-Only"}},
    {"a misspelt model type", "--components WATER KORVL", 2,
     {"cannot create KORVL: no factory for model type KORVL in ", "(its model types: ", "KORVEL, KORVELDYNVOL, KORVELSIDE"}},
    {"a global structure of no type", "--components WATER --global-structure C=CHEMISTY KORVEL", 2,
     {"no factory for model type CHEMISTY", "CHEMISTRY"}},
    {"the help", "--help", 0,
     {"Model types of ", "KORVEL, KORVELDYNVOL", "Components (--components) the stand-in's property routines know:",
      "WATER", "HOTVALIDPHASES, COLDVALIDPHASES: ", "Liquid-Only", "LMTDFLOWDIR: ", "docs/structure.md"}},

    // Where the trajectory goes is checked before the run.
    {"a CSV in no directory", kHot + "--integrate 2:2 --csv no-such-directory/t.csv KORVEL", 2,
     {"--csv: no directory no-such-directory to write no-such-directory/t.csv in"}},
    {"a CSV that is a directory", kHot + "--integrate 2:2 --csv . KORVEL", 2, {"--csv: . is a directory"}},
};

TEST(InspectInput, IsUsedAsGivenOrRefusedSayingWhy) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out.substr(0, 3000);
        for (const std::string& s : c.says)
            EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out.substr(0, 3000);
        // Status 2 refuses before the report.
        if (c.status == 2) {
            EXPECT_EQ(r.out.find("\nRESULT"), std::string::npos) << c.args;
        }
    }
}

// A name that names nothing is met with the nearest that does, where one
// is close: letter case ignored, a swap of two letters one edit, ties all
// named, a name far from every other or a one-letter name left alone.
TEST(InspectInput, AMisspeltNameGetsTheNearestValidOne) {
    const std::vector<std::string> known = {"WATER", "ETHANE",         "ETHANOL",  "METHANOL", "T",
                                            "U",     "HOTVALIDPHASES", "NCSOLIDS", "CISOLIDS"};
    const struct {
        const char* given;
        std::vector<std::string> nearest;
    } names[] = {
        {"WATERR", {"WATER"}}, {"watr", {"WATER"}},     {"WAETR", {"WATER"}}, {"ETHANL", {"ETHANE", "ETHANOL"}},
        {"METANOL", {"METHANOL"}}, {"HOTVALIDPHASE", {"HOTVALIDPHASES"}}, {"X", {}}, {"NOPE", {}},
        {"ETHYL ALCOHOL", {}}, {"water", {}},
        // A numbered name none is close to: the names that begin with its
        // letters, two at least.
        {"NC2", {"NCSOLIDS"}}, {"CI12", {"CISOLIDS"}}, {"N2", {}}, {"NC", {}},
    };
    for (const auto& n : names) EXPECT_EQ(kvhost::NearestNames(n.given, known), n.nearest) << n.given;
    // More than three as near: those that keep most of the name's
    // beginning, all of them where that tells none apart.
    const std::vector<std::string> many = {"ASSMOM_SCALE", "DSSMOM_SCALE", "LSMOM_SCALE", "LSTMOM_SCALE",
                                           "UCF1",         "UCF12",        "UCF13",       "UCF15"};
    EXPECT_EQ(kvhost::NearestNames("LSSMOM_SCALE", many), (std::vector<std::string>{"LSMOM_SCALE", "LSTMOM_SCALE"}));
    EXPECT_EQ(kvhost::NearestNames("UCF11", many), (std::vector<std::string>{"UCF1", "UCF12", "UCF13", "UCF15"}));

    // The tool: the message with the nearest name, then (for an option) the
    // usage line alone, never the whole help; status 2 either way.
    const struct {
        std::string args;
        std::string says;  // "" where no name is close: no suggestion
    } cases[] = {
        {"--structur KORVEL", "unknown option --structur; did you mean --structure?\nusage: korvel-inspect [OPTION]... MODEL"},
        {"--jsn KORVEL", "unknown option --jsn; did you mean --json?"},
        {"--nothing-like-it KORVEL", ""},
        {"--components WATER KORVL", "; did you mean KORVEL?"},
        {"--components WATERR KORVEL", "(docs/stand-in-physics.md); did you mean WATER?"},
        {"--components WATERR,ETHANL KORVEL", "did you mean WATER for WATERR, ETHANE or ETHANOL for ETHANL?"},
        {"--components \"WATER, ETHYL ALCOHOL\" KORVEL", ""},
        {"--components WATER --set HOTVALIDPHASE=Liquid-Only KORVEL", "--set HOTVALIDPHASE: no such member; did you mean HOTVALIDPHASES?"},
        {"--components WATER --set HOTVALIDPHASES=Liquid-Olny KORVEL", "Vapor-Only; did you mean Liquid-Only?"},
        {"--components WATER --set \"IN_HH.Z(WATR)=1\" KORVEL", "did you mean IN_H.Z(WATER)?"},
        {"--components WATER --set IN_H.T.SEPC=Fixed KORVEL", "did you mean IN_H.T.SPEC?"},
        {"--components WATER --set NOPE=1 KORVEL", ""},
        {"--components WATER --connect IN_HH KORVEL", "no port IN_HH; did you mean IN_H?"},
        {"--components WATER --option SEGMENT=S1 KORVEL", "did you mean SEGMENTS?"},
        {"--components WATER --global-structure C=CHEMISTY KORVEL", "did you mean CHEMISTRY?"},
        {"--components WATER --solve --column HOTSDE.T KORVEL", "--column: HOTSDE.T: no such variable or parameter; did you mean HOTSIDE.T?"},
        {kHot + "--integrate 2:2 --step-change IN_H.TT=1 KORVEL", "--step-change: IN_H.TT: no such variable; did you mean IN_H.T?"},
        {kWater + "--fix-inlets IN_HH:F=30,T=200,P=12 KORVEL",
         "--fix-inlets: IN_HH is not an inlet port of the model; did you mean IN_H?"},
        {kWater + "--fix-inlets \"IN_H:F=30,T=200,P=12,Z(WATR)=1\" KORVEL",
         "which is not a component of the flowsheet; did you mean WATER?"},
        {kWater + "--fix-inlets IN_H:F=30,T=200,P=12,PHASES=Liquid-Olny KORVEL",
         "the inlet's state is computed in those; did you mean Liquid-Only?"},
        {"--components WATER --list NC2=COAL KORVEL", "(lists followed: NCSOLIDS, CISOLIDS); did you mean NCSOLIDS?"},
        {"--components WATER --list NC2=COAL --set SOLIDSPRESENT=Yes --set STREAMCLASS=MIXNC KORVEL",
         "did you mean NC1?"},
        {"--components WATER --set A_EXCH.SPEC=Fixd KORVEL",
         "--set A_EXCH.SPEC=Fixd: refused, takes Fixed, Free or Initial, got \"Fixd\"; did you mean Fixed?"},
        {"--components WATER --set POLYMERPROP=ture KORVELDYNVOL", "got \"ture\"; did you mean true?"},
        {"--components WATER --structure=stedy KORVEL", "takes steady or dynamic, got \"stedy\"; did you mean steady?"},
    };
    for (const auto& c : cases) {
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        if (c.says.empty()) {
            EXPECT_EQ(r.out.find("did you mean"), std::string::npos) << c.args << "\n" << r.out;
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        }
        EXPECT_EQ(r.out.find("\n  --lib PATH"), std::string::npos) << c.args << ": the whole help\n" << r.out;
        EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 2) << c.args << "\n" << r.out;
    }
}

// A hint names a way out that the user can take, and taking it gets past
// what the hint was about: a fixed value no equation reads is named with
// the options under which one does, an inlet whose reactions move its
// composition is to be given in full, a misspelt name with every name as
// near, a member reached through a reference to a global structure with the
// structure's path for it, and an array's element that does not exist with
// the options that make it; a value the solve replaced or no equation reads with a way to
// hold it, or what would read it. `then` is the run with the hint taken,
// which must not say `gone` any more, and prints `holds` where that shows
// the hint doing what it says.
TEST(InspectInput, AHintGivesAWayOut) {
    const std::string liquids = "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only ";
    const std::string exchanger =
        "--set U.SPEC=Fixed --set A_EXCH=10 --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 --solve ";
    const std::string vapourFraction =
        "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set HOTSIDE.VF=0.5 --set HOTSIDE.VF.SPEC=Fixed "
        "--fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 --solve KORVEL";
    // Both sides with the flowsheet's chemistry; water forming ammonia at
    // equilibrium there, each inlet given by --fix-inlets or in full by --set.
    const std::string chemistry = "--components WATER,AMMONIA --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
                                  "--global-structure Chemistry.GLOBAL=CHEMISTRY ";
    const std::string reacting =
        chemistry + "--set \"Chemistry.GLOBAL:NRXN={1}\" "
        "--set \"Chemistry.GLOBAL:CTYPE(WATER)=VLE\" --set \"Chemistry.GLOBAL:CTYPE(AMMONIA)=Dis\" "
        "--set \"Chemistry.GLOBAL:RXN_TYPE(1)=Equil\" --set \"Chemistry.GLOBAL:REAC(1)={WATER}\" "
        "--set \"Chemistry.GLOBAL:PROD(1)={AMMONIA}\" --set \"Chemistry.GLOBAL:STOIC(1,WATER)=-1\" "
        "--set \"Chemistry.GLOBAL:STOIC(1,AMMONIA)=1\" --set HOTVALIDPHASES=Liquid-Only "
        "--set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed --set A_EXCH=10 ";
    std::string inFull;
    for (const char* port : {"IN_H", "IN_C"})
        for (const char* v : {"F=100", "P=3", "Z(WATER)=0.9", "Z(AMMONIA)=0.1", "H=-0.28", "V=0.02", "AV=0"}) {
            const std::string value = v, name = value.substr(0, value.find('='));
            inFull += std::string("--set \"") + port + "." + value + "\" --set \"" + port + "." + name + ".SPEC=Fixed\" ";
        }
    inFull += "--set IN_H.T=80 --set IN_H.T.SPEC=Fixed --set IN_C.T=20 --set IN_C.T.SPEC=Fixed ";
    // The steady example, with a hot outlet holdup; the test models' volume
    // with its sub-model, whose temperature follows a parameter.
    const std::string steady = liquids +
                               "--set U.SPEC=Fixed --set A_EXCH=40 --fix-inlets IN_H:F=100,T=150,P=6 "
                               "--fix-inlets IN_C:F=150,T=20,P=4 ";
    const std::string holdup = steady + "--set HOTOUTMODE=Dynamic ";
    // Three components, the hot inlet as the steady example's.
    const std::string mixture =
        "--components WATER,ETHANOL,METHANOL --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only "
        "--set U.SPEC=Fixed --set A_EXCH=40 "
        "--fix-inlets \"IN_H:F=100,T=150,P=6,Z(WATER)=0.5,Z(ETHANOL)=0.3,Z(METHANOL)=0.2\" ";
    const std::string volume = std::string("--lib ") + KV_TESTMODELS_LIB +
                               " --components A --set WITHSUB=Yes --set V.SPEC=Fixed --set W.SPEC=Fixed "
                               "--set IN.F.SPEC=Fixed ";
    const std::string followsVolume =
        "it follows VOLOUTHOT, which is fixed, through QV_Eqn38 of (model) (VOLOUTHOT - HOTOUTVOL(1).VOL = 0)";
    const std::string followsReference =
        "it follows SUB(1).TREF, a parameter, through Sub_T of SUB(1) (SUB(1).T - SUB(1).TREF = 0)";
    const struct {
        const char* what;
        std::string args;
        int status;
        std::vector<std::string> says;
        std::string then, gone;  // the run with the hint taken; "" where the hint names a member that is there
        std::string holds = "";  // what that run prints where the hint does what it says
    } cases[] = {
        {"a vapour fraction fixed on a liquid side", liquids + vapourFraction, 1,
         {"A_EXCH (Exchanger area) is free", "; HOTSIDE.VF (Outlet molar vapor fraction) is fixed by a user value, "
          "but no equation reads it with HOTVALIDPHASES=Liquid-Only, so it determines nothing: one reads it with "
          "HOTVALIDPHASES=Vapor-Liquid, Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid"},
         "--components WATER --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only " + vapourFraction,
         "not square"},
        {"an inlet whose components react",
         reacting + "--fix-inlets \"IN_H:F=100,T=80,P=3,Z(WATER)=0.9,Z(AMMONIA)=0.1\" "
                    "--fix-inlets \"IN_C:F=100,T=20,P=3,Z(WATER)=0.9,Z(AMMONIA)=0.1\" --solve KORVEL",
         2,
         {"--fix-inlets: IN_H: the state is not one that HOTSIDE.PELIQ(1) (Liquid-Only) can compute: its reactions at "
          "equilibrium (EQRESID(1)) move the composition off the one given",
          "give the inlet with --set instead, at the state its reactions reach: IN_H.F, T, P, Z, H, V and AV, each "
          "with its SPEC=Fixed"},
         reacting + inFull + "--solve KORVEL", "not square"},
        {"more than three names as near", "--components WATER --set HOTSIDE.RHOO=1 KORVEL", 2,
         {"--set HOTSIDE.RHOO: no such member; did you mean HOTSIDE.RHO, HOTSIDE.RHOL or HOTSIDE.RHOV?"}, "", ""},
        // The report names a chemistry's members below the reference that
        // reaches it; they are set through the structure.
        {"a member through a reference to a global structure",
         chemistry + "--set HOTSIDE.CHEMISTRYNAME.METHOD=NoLog --summary KORVEL", 2,
         {"--set HOTSIDE.CHEMISTRYNAME.METHOD: no such member; HOTSIDE.CHEMISTRYNAME is a reference to the global "
          "structure Chemistry.GLOBAL: set its METHOD through the structure (--set \"Chemistry.GLOBAL:METHOD=NoLog\")"},
         chemistry + "--set \"Chemistry.GLOBAL:METHOD=NoLog\" KORVEL", "no such member",
         "\n  HOTSIDE.CHEMISTRYNAME.METHOD = NoLog  [parameter, user"},
        {"one misspelt there", chemistry + "--set COLDSIDE.CHEMISTRYNAME.METHD=NoLog --summary KORVEL", 2,
         {"--set COLDSIDE.CHEMISTRYNAME.METHD: no such member; COLDSIDE.CHEMISTRYNAME is a reference to the global "
          "structure Chemistry.GLOBAL, which has no member METHD; did you mean --set \"Chemistry.GLOBAL:METHOD=NoLog\"?"},
         "", ""},
        {"an inlet's value misspelt", "--components WATER --fix-inlets IN_H:FF=100 KORVEL", 2,
         {"--fix-inlets: IN_H: F, T and P are all needed, none is given; did you mean F for FF?"}, "", ""},
        {"an inlet's phases under a misspelt key",
         liquids + "--fix-inlets IN_H:F=100,T=150,P=6,PHASE=Liquid-Only --fix-inlets IN_C:F=150,T=20,P=4 KORVEL", 2,
         {"--fix-inlets: IN_H.PHASE needs a number (such as 150, -0.5 or 1e-3), got \"Liquid-Only\"; did you mean "
          "PHASES?"},
         liquids + "--fix-inlets IN_H:F=100,T=150,P=6,PHASES=Liquid-Only --fix-inlets IN_C:F=150,T=20,P=4 KORVEL",
         "did you mean"},
        {"a number under that key", liquids + "--fix-inlets IN_H:F=100,T=150,P=6,PHASE=1 --fix-inlets IN_C:F=150,T=20,P=4 KORVEL",
         2, {"--fix-inlets: IN_H.PHASE: no such variable; did you mean PHASES?"}, "", ""},
        {"an element of a holdup that is not there", "--components WATER --set \"HOTOUTVOL(1).T=3\" KORVEL", 2,
         {"--set HOTOUTVOL(1).T: no such member: HOTOUTVOL has no element 1 (it has none); HOTOUTVOL(1) exists with "
          "HOTOUTMODE=Dynamic or MODE=Dynamic"},
         "--components WATER --set HOTOUTMODE=Dynamic --set \"HOTOUTVOL(1).T=3\" KORVEL", "no such member"},
        {"a column of a holdup that is not there", liquids + exchanger + "--column \"HOTOUTVOL(1).T\" KORVEL", 2,
         {"--column: HOTOUTVOL(1).T: no such variable or parameter: HOTOUTVOL has no element 1 (it has none); "
          "HOTOUTVOL(1) exists with HOTOUTMODE=Dynamic or MODE=Dynamic"},
         liquids + exchanger + "--set HOTOUTMODE=Dynamic --column \"HOTOUTVOL(1).T\" KORVEL", "no such"},
        {"a change of a holdup that is not there", steady + "--integrate 1:1 --step-change \"HOTOUTVOL(1).V_GAIN=2\" KORVEL",
         2,
         {"--step-change: HOTOUTVOL(1).V_GAIN: no such variable: HOTOUTVOL has no element 1 (it has none); "
          "HOTOUTVOL(1) exists with HOTOUTMODE=Dynamic or MODE=Dynamic"},
         steady + "--set HOTOUTMODE=Dynamic --integrate 1:1 --step-change \"HOTOUTVOL(1).V_GAIN=2\" KORVEL", "no such"},
        // A value the solve replaces is a note: the run keeps its status.
        {"a value the equations determine", steady + "--set HOTSIDE.T=60 --solve --summary KORVEL", 0,
         {"\nUSER VALUES REPLACED 1\n  HOTSIDE.T = 60 given, 20.64375024 after the steady solve: the equations "
          "determine it, so the value given is only where the solve starts; to hold it, fix it (--set "
          "HOTSIDE.T.SPEC=Fixed) and free a value in its place\n\nSOLVE\n",
          "HOTSIDE.T = 20.64375024 C", "\nRESULT ok\n"},
         steady + "--set HOTSIDE.T=60 --set HOTSIDE.T.SPEC=Fixed --set A_EXCH.SPEC=Free --solve --summary KORVEL",
         "HOTSIDE.T = 60 given"},
        {"a value that follows a fixed one", holdup + "--set \"HOTOUTVOL(1).VOL=0.02\" --solve --summary KORVEL", 0,
         {"HOTOUTVOL(1).VOL = 0.02 given, 1 after the steady solve: " + followsVolume +
              "; to hold it, give VOLOUTHOT (--set VOLOUTHOT=0.02)",
          "HOTOUTVOL(1).V = 1 m3", "\nRESULT ok\n"},
         holdup + "--set VOLOUTHOT=0.02 --solve --summary KORVEL", "USER VALUES REPLACED"},
        {"the same in JSON", holdup + "--set \"HOTOUTVOL(1).VOL=0.02\" --solve --summary --json KORVEL", 0,
         {"\"userValuesReplaced\": {\n    \"count\": 1,", "\"path\": \"HOTOUTVOL(1).VOL\",\n        \"given\": \"0.02\",\n"
          "        \"value\": 1,\n        \"by\": \"the steady solve\",\n        \"follows\": {\n          \"path\": "
          "\"VOLOUTHOT\",\n          \"fixed\": true,",
          "\"hold\": \"give VOLOUTHOT (--set VOLOUTHOT=0.02)\"", "\"result\": \"ok\""},
         "", ""},
        {"a value that follows a parameter", volume + "--set \"SUB(1).T=5\" --solve --summary TESTVOL", 0,
         {"SUB(1).T = 5 given, 273.15 after the steady solve: " + followsReference +
          "; to hold it, give SUB(1).TREF (--set SUB(1).TREF=5)"},
         volume + "--set \"SUB(1).TREF=5\" --solve --summary TESTVOL", "USER VALUES REPLACED"},
        {"a value that follows an inlet's", steady + "--set HOTSIDE.TIN=100 --solve --summary KORVEL", 0,
         {"HOTSIDE.TIN = 100 given, 150 after the steady solve: it follows IN_H.T, which is fixed, through QV_Eqn213 "
          "of HOTSIDE (HOTSIDE.IN_F_T - HOTSIDE.TIN = 0), QV_Eqn28 of (model) (IN_H.T - HOTSIDE.IN_F_T = 0); to hold "
          "it, give IN_H.T in --fix-inlets IN_H (T=100)"},
         liquids + "--set U.SPEC=Fixed --set A_EXCH=40 --fix-inlets IN_H:F=100,T=100,P=6 "
                   "--fix-inlets IN_C:F=150,T=20,P=4 --solve --summary KORVEL",
         "USER VALUES REPLACED"},
        // Each way printed to hold a value of a fixed inlet is one
        // --fix-inlets takes, and holds the value: a fraction with the
        // composition as a whole. Where none does, the line says why in its
        // place: a value computed from the inlet's state, the one
        // component's fraction, a state --fix-inlets refuses.
        {"a fraction that follows an inlet's",
         mixture + "--fix-inlets \"IN_C:F=150,T=20,P=4,Z(WATER)=0.5,Z(ETHANOL)=0.3,Z(METHANOL)=0.2\" --set "
                   "\"COLDSIDE.IN_F_Z(WATER)=0.6\" --solve --summary KORVEL",
         0,
         {"COLDSIDE.IN_F_Z(WATER) = 0.6 given, 0.5 after the steady solve: it follows IN_C.Z(WATER), which is fixed, "
          "through QV_Eqn254 of (model) (IN_C.Z(WATER) - COLDSIDE.IN_F_Z(WATER) = 0); to hold it, give IN_C.Z(WATER) "
          "in --fix-inlets IN_C with the other fractions making up the rest "
          "(Z(WATER)=0.6,Z(ETHANOL)=0.24,Z(METHANOL)=0.16)\n"},
         mixture + "--fix-inlets \"IN_C:F=150,T=20,P=4,Z(WATER)=0.6,Z(ETHANOL)=0.24,Z(METHANOL)=0.16\" --set "
                   "\"COLDSIDE.IN_F_Z(WATER)=0.6\" --solve --summary KORVEL",
         "USER VALUES REPLACED"},
        {"values of an inlet that nothing given there holds",
         steady + "--set COLDSIDE.IN_F_H=-0.28 --set COLDSIDE.IN_F_V=0.02 --set \"COLDSIDE.IN_F_Z(WATER)=0.7\" "
                  "--set HOTSIDE.TIN=-300 --solve --summary KORVEL",
         0,
         {"(IN_C.H - COLDSIDE.IN_F_H = 0); IN_C.H cannot be given: it is computed from the inlet's state (F, T, P and "
          "composition) by the object that receives the stream\n",
          "(IN_C.V - COLDSIDE.IN_F_V = 0); IN_C.V cannot be given: it is computed from the inlet's state",
          "(IN_C.Z(WATER) - COLDSIDE.IN_F_Z(WATER) = 0); IN_C.Z(WATER) cannot be 0.7: WATER is the only component, so "
          "its mole fraction is 1\n",
          "(IN_H.T - HOTSIDE.IN_F_T = 0); IN_H.T cannot be held at -300: --fix-inlets IN_H refuses T=-300 (IN_H: the "
          "state is not one that HOTSIDE.PLIQ(1) (Liquid-Only) can compute: fixed values refused before solving: T = "
          "-300 is below its lower bound -253.15)\n",
          "\nRESULT ok\n"},
         "", ""},
        // An internal index set follows the options; given as they make it,
        // it is not replaced.
        {"an index set the options size otherwise", "--components WATER --set \"QV_HOTOUTVOL_SET1={1}\" --summary KORVEL",
         0, {"\nUSER VALUES REPLACED 1\n  QV_HOTOUTVOL_SET1 = {1} given, {} after the lifecycle: statement 160 of its "
             "model assigned it\n"},
         "--components WATER --set HOTOUTMODE=Dynamic --set \"QV_HOTOUTVOL_SET1={1}\" --summary KORVEL",
         "USER VALUES REPLACED"},
        // The set given is read as the member reads it: blanks, a leading
        // zero and an element twice still give the set {1}.
        {"an index set the options make smaller",
         "--components WATER --set HOTOUTMODE=Dynamic --set \"QV_HOTOUTVOL_SET1={1, 2}\" --summary KORVEL", 0,
         {"\nUSER VALUES REPLACED 1\n  QV_HOTOUTVOL_SET1 = {1, 2} given, {1} after the lifecycle: statement 160 of its "
          "model assigned it\n"},
         "--components WATER --set HOTOUTMODE=Dynamic --set \"QV_HOTOUTVOL_SET1={ 01, 1 }\" --summary KORVEL",
         "USER VALUES REPLACED"},
        // A change of a value that follows a fixed one names that one.
        {"a change of a value that follows a fixed one",
         holdup + "--integrate 2:2 --step-change \"HOTOUTVOL(1).VOL=0.02\" KORVEL", 2,
         {"--step-change: HOTOUTVOL(1).VOL is not fixed: only fixed values change; " + followsVolume +
          ": change that instead (--step-change VOLOUTHOT=0.02)"},
         holdup + "--integrate 2:2 --step-change VOLOUTHOT=0.02 KORVEL", "is not fixed"},
        {"a change of a value that follows a parameter",
         volume + "--integrate 1:1 --step-change \"SUB(1).T=6\" TESTVOL", 2,
         {"--step-change: SUB(1).T is not fixed: only fixed values change; " + followsReference +
          ", which does not change over time"},
         "", ""},
        // A way that names a value given already changes it: a second
        // --set or --step-change of it is refused.
        {"a value that follows one given already",
         holdup + "--set VOLOUTHOT=0.5 --set \"HOTOUTVOL(1).VOL=0.02\" --solve --summary KORVEL", 0,
         {"HOTOUTVOL(1).VOL = 0.02 given, 0.5 after the steady solve: " + followsVolume +
          "; to hold it, give VOLOUTHOT (change --set VOLOUTHOT=0.5 to 0.02)\n"},
         holdup + "--set VOLOUTHOT=0.02 --set \"HOTOUTVOL(1).VOL=0.02\" --solve --summary KORVEL", "USER VALUES",
         "HOTOUTVOL(1).V = 0.02 m3"},
        {"a value to fix whose specification is given already",
         steady + "--set HOTSIDE.T.SPEC=Free --set HOTSIDE.T=60 --solve --summary KORVEL", 0,
         {"to hold it, fix it (change --set HOTSIDE.T.SPEC=Free to Fixed) and free a value in its place\n"},
         steady + "--set HOTSIDE.T.SPEC=Fixed --set HOTSIDE.T=60 --set A_EXCH.SPEC=Free --solve --summary KORVEL",
         "HOTSIDE.T = 60 given", "HOTSIDE.T = 60 C"},
        {"a change of a value that follows one changed already",
         holdup + "--integrate 2:2 --step-change VOLOUTHOT=0.5 --step-change \"HOTOUTVOL(1).VOL=0.02\" KORVEL", 2,
         {"; " + followsVolume + ": change that instead (change --step-change VOLOUTHOT=0.5 to 0.02)\n"},
         holdup + "--integrate 2:2 --step-change VOLOUTHOT=0.02 --summary KORVEL", "is not fixed", "\nRESULT ok\n"},
        // Where an equation alone sets a variable, no value freed lets it be
        // fixed: the line names the equation, and the option under which
        // others determine it, from values that can be freed. Freeing one
        // there holds the value (the ambient temperature solved for).
        {"a value an equation alone sets", steady + "--set QENV=0.1 --solve --summary KORVEL", 0,
         {"QENV = 0.1 given, 0 after the steady solve: QV_Eqn503 of (model) (+(QENV) = 0) determines it alone with "
          "ENVHTTRANS=No, so no value freed in its place lets it be fixed; to hold it, give ENVHTTRANS=Yes (--set "
          "ENVHTTRANS=Yes), under which equations that read a value that can be freed determine it; then fix it (--set "
          "QENV.SPEC=Fixed) and free such a value in its place\n"},
         steady + "--set ENVHTTRANS=Yes --connect OUT_H --connect OUT_C --set QENV=0.1 --solve --summary KORVEL",
         "determines it alone", "to hold it, fix it (--set QENV.SPEC=Fixed) and free a value in its place\n"},
        {"a value an equation alone sets whatever the options",
         steady + "--set OUT_H.SLIP=2 --solve --summary KORVEL", 0,
         {"OUT_H.SLIP = 2 given, 1 after the steady solve: QV_Eqn1 of (model) (-1.0 + OUT_H.SLIP = 0) determines it "
          "alone, so no value freed in its place lets it be fixed\n"},
         "", ""},
        {"those fixed with values freed",
         steady + "--set QENV=0.1 --set QENV.SPEC=Fixed --set OUT_H.SLIP=2 --set OUT_H.SLIP.SPEC=Fixed "
                  "--set A_EXCH.SPEC=Free --set FT.SPEC=Free --solve --summary KORVEL",
         1, {"the system is structurally singular", "free 2 of them: OUT_H.SLIP, QENV (Rate of env. ht.)"}, "", ""},
        {"the same fixed with the option and a value freed",
         steady + "--set ENVHTTRANS=Yes --connect OUT_H --connect OUT_C --set QENV=-0.001 --set QENV.SPEC=Fixed "
                  "--set TAMB.SPEC=Free --solve --summary KORVEL",
         0, {"QENV = -0.001 GJ/hr", "\nRESULT ok\n"}, "", ""},
        // A value no equation of the solved system reads determines
        // nothing: the line says what would read it, and with that the
        // solve determines the value (or it determines the solve).
        {"a value of an outlet with no stream", steady + "--set OUT_H.T=60 --solve --summary KORVEL", 0,
         {"\nUSER VALUES UNREAD 1\n  OUT_H.T = 60 given: no equation of the solved system reads it, so it determines "
          "nothing: one reads it with a stream connected to OUT_H (--connect OUT_H)\n\nSOLVE\n",
          "\nRESULT ok\n"},
         steady + "--connect OUT_H --set OUT_H.T=60 --solve --summary KORVEL", "USER VALUES UNREAD",
         "OUT_H.T = 60 given, 20.64375024 after the steady solve"},
        {"a vapour fraction given on a liquid side", steady + "--set COLDSIDE.VF=0.3 --solve --summary KORVEL", 0,
         {"COLDSIDE.VF = 0.3 given: no equation of the solved system reads it with COLDVALIDPHASES=Liquid-Only, so it "
          "determines nothing: one reads it with COLDVALIDPHASES=Vapor-Liquid, Vapor-Liquid-FreeWater or "
          "Vapor-Liquid-Liquid\n"},
         "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Vapor-Liquid --set U.SPEC=Fixed "
         "--set A_EXCH=40 --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 "
         "--set COLDSIDE.VF=0.3 --solve --summary KORVEL",
         "USER VALUES UNREAD", "COLDSIDE.VF = 0.3 given, 0 after the steady solve"},
        {"its specification, in JSON", steady + "--set COLDSIDE.VF.SPEC=Fixed --solve --summary --json KORVEL", 0,
         {"\"userValuesUnread\": {\n    \"count\": 1,", "\"path\": \"COLDSIDE.VF.SPEC\",\n        \"given\": \"Fixed\",\n"
          "        \"variable\": \"COLDSIDE.VF\",\n        \"readWith\": [\n          \"COLDVALIDPHASES=Vapor-Liquid\",",
          "\"connect\": null,", "\"result\": \"ok\""},
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, c.status) << r.out.substr(0, 3000);
        for (const std::string& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out.substr(0, 3000);
        if (c.then.empty()) continue;
        const Output taken = Inspect(c.then);
        EXPECT_NE(taken.status, 2) << taken.out.substr(0, 3000);
        EXPECT_EQ(taken.out.find(c.gone), std::string::npos) << taken.out.substr(0, 3000);
        EXPECT_NE(taken.out.find(c.holds), std::string::npos) << c.holds << "\n" << taken.out.substr(0, 3000);
    }
}

// The search for the options under which an equation reads a fixed value
// makes models anew; what their set-ups give the flowsheet's external
// properties stays theirs. The user's model keeps the FEEDFLASH its sides
// take from the exchanger, as the exchanger holds it, though the search
// tried the exchanger's FEEDFLASH=No.
TEST(InspectInput, TheSearchForAHintLeavesTheUsersModelAsItWasSetUp) {
    const Output r = Inspect(
        "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
        "--set A_EXCH.SPEC=Free --set HOTSIDE.VF=0.5 --set HOTSIDE.VF.SPEC=Fixed --fix-inlets IN_H:F=100,T=150,P=6 "
        "--fix-inlets IN_C:F=150,T=20,P=4 --solve KORVEL");
    ASSERT_NE(r.out.find("one reads it with HOTVALIDPHASES=Vapor-Liquid"), std::string::npos) << r.out.substr(0, 3000);
    // A value's line up to the end of where it came from: "Yes  [parameter,
    // model, statement ..., second 0]".
    auto value = [&](const std::string& path) {
        const size_t at = r.out.find("\n  " + path + " = ");
        if (at == std::string::npos) return "no line for " + path;
        const size_t from = at + path.size() + 6;
        return r.out.substr(from, r.out.find(']', from) + 1 - from);
    };
    const std::string block = value("FEEDFLASH");
    EXPECT_EQ(block.substr(0, 5), "Yes  ");
    for (const char* side : {"HOTSIDE.FEEDFLASH", "COLDSIDE.FEEDFLASH"}) EXPECT_EQ(value(side), block) << side;
}

// A report's JSON without what it says of the values a user gave: its USER
// VALUES sections, and the entry of each of `paths` in its list of values.
std::string WithoutValuesGiven(std::string json, const std::vector<std::string>& paths) {
    for (const char* section : {"userValuesUnread", "userValuesReplaced"}) {
        const size_t at = json.find("\n  \"" + std::string(section) + "\": {");
        if (at != std::string::npos) json.erase(at, json.find("\n  },", at) + 5 - at);
    }
    for (const std::string& path : paths) {
        const size_t at = json.find("\n    {\n      \"path\": \"" + path + "\",\n      \"value\"");
        if (at != std::string::npos) json.erase(at, json.find("\n    }", at + 1) + 7 - at);
    }
    return json;
}

// The line where two JSON texts first differ, with the path of the entry
// it belongs to.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    auto lineAt = [&](const std::string& s) {
        const size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t start = from == std::string::npos ? 0 : from + 1;
        return s.substr(start, s.find('\n', at) - start);
    };
    const size_t path = a.rfind("\"path\": ", at);
    const std::string entry = path == std::string::npos ? "" : a.substr(path, a.find('\n', path) - path);
    return entry + ":\n  " + lineAt(a) + "\n  " + lineAt(b);
}

// The searches for what would read a value no equation reads, and for the
// option under which one an equation alone determines could be held, make
// models of their own, each in a flowsheet of its own (global parameters,
// externals and structures). The run's report is the one it gives without
// those values, but for what it says of them: the same statement records
// of the globals the property models share (P_MAX, P_MIN), though models
// made with other phases assign them in other statements.
TEST(InspectInput, SearchesLeaveTheUsersModelAndFlowsheetAsTheyFoundThem) {
    const std::string water =
        "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
        "--set A_EXCH=40 --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 ";
    const std::string electrolyte =
        "--components WATER,AMMONIA --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
        "--global-structure Chemistry.GLOBAL=CHEMISTRY --set \"Chemistry.GLOBAL:CTYPE(WATER)=VLE\" "
        "--set \"Chemistry.GLOBAL:CTYPE(AMMONIA)=Dis\" --set HOTVALIDPHASES=Liquid-Only "
        "--set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed --set A_EXCH=40 "
        "--fix-inlets \"IN_H:F=100,T=80,P=3,Z(WATER)=0.9,Z(AMMONIA)=0.1\" "
        "--fix-inlets \"IN_C:F=100,T=20,P=3,Z(WATER)=0.9,Z(AMMONIA)=0.1\" ";
    auto holdup = [](const std::string& phases) {
        return "--components WATER --set VALIDPHASES=" + phases +
               " --set VOL=1 --set VOL.SPEC=Fixed --set IN_F_F=100 --set IN_F_F.SPEC=Fixed --set IN_F_P=5 "
               "--set IN_F_P.SPEC=Fixed --set \"IN_F_Z(WATER)=1\" --set \"IN_F_Z(WATER).SPEC=Fixed\" --set IN_F_AV=0 "
               "--set IN_F_AV.SPEC=Fixed --set IN_F_H=-0.277221478919613 --set IN_F_H.SPEC=Fixed --set T=140 --set P=5 ";
    };
    std::string side = "--components WATER --set VALIDPHASES=Liquid-Only ";
    for (const char* fixed : {"IN_F_F=100", "IN_F_P=5", "IN_F_Z(WATER)=1", "IN_F_H=-0.28", "IN_F_AV=0", "Q=0.5",
                              "PDROPR=0", "OTHERSIDEOUTT=20", "TIN=150"}) {
        const std::string kv = fixed, name = kv.substr(0, kv.find('='));
        side += "--set \"" + kv + "\" --set \"" + name + ".SPEC=Fixed\" ";
    }
    const struct {
        const char* what;
        std::string args, model;
        std::vector<std::string> given;  // member=value, each met by a search
    } cases[] = {
        {"a global the user sets and a value an equation alone determines", water, "KORVEL", {"TAMB=30", "QENV=0.1"}},
        {"a value of an outlet with no stream", water, "KORVEL", {"OUT_H.T=60"}},
        {"a vapour fraction on a side with a global chemistry", electrolyte, "KORVEL", {"COLDSIDE.VF=0.3"}},
        {"a holdup taking vapour", holdup("Vapor-Liquid"), "KORVELDYNVOL", {"EQUIPCP=0.5"}},
        {"a holdup of liquid", holdup("Liquid-Only"), "KORVELDYNVOL", {"VF=0.3", "EQUIPCP=0.5"}},
        {"a side of liquid", side, "KORVELSIDE", {"RHOV=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sets;
        std::vector<std::string> paths;
        for (const std::string& g : c.given) {
            sets += "--set " + g + " ";
            paths.push_back(g.substr(0, g.find('=')));
        }
        const Output with = Inspect(c.args + sets + "--solve --json " + c.model);
        const Output without = Inspect(c.args + "--solve --json " + c.model);
        ASSERT_EQ(with.status, 0) << with.out.substr(0, 3000);
        ASSERT_EQ(without.status, 0) << without.out.substr(0, 3000);
        for (const std::string& path : paths)
            EXPECT_NE(with.out.find("\"path\": \"" + path + "\",\n        \"given\""), std::string::npos)
                << path << " has no note";
        const std::string a = WithoutValuesGiven(with.out, paths), b = WithoutValuesGiven(without.out, paths);
        EXPECT_TRUE(a == b) << FirstDifference(a, b);
    }
}

// An inlet named in lower case is fixed at the state the upper case gives:
// the same duty from the same enthalpy.
TEST(InspectInput, AnInletInAnyCaseSolvesAlike) {
    auto duty = [](const std::string& inlet) {
        const Output r = Inspect(kWater + "--fix-inlets " + inlet + " --solve KORVEL");
        EXPECT_EQ(r.status, 0) << r.out.substr(r.out.find("\nSOLVE"));
        const size_t at = r.out.find("\nSOLVE\n  Q = ");
        return at == std::string::npos ? std::string("none") : r.out.substr(at, r.out.find('\n', at + 8) - at);
    };
    EXPECT_EQ(duty("in_h:f=100,t=170,p=6"), duty("IN_H:F=100,T=170,P=6"));
}

// A multi-stream port's connections are a set of names, which holds at
// most 10,000: the one past them is refused naming that limit.
class InputSetUp : public KorvelTest {};

TEST_F(InputSetUp, TheConnectionPastTheLimitNamesIt) {
    QV_Flowsheet::Get().SetComponents({"WATER"});
    ModelPtr m = Create("KORVEL");
    ASSERT_NE(m, nullptr);
    for (int i = 1; i <= QV_Set::kMaxElements; ++i)
        ASSERT_EQ(kvhost::ConnectStream(m.get(), {"OUTS_H", "C" + std::to_string(i), ""}), "") << i;
    EXPECT_EQ(kvhost::ConnectStream(m.get(), {"OUTS_H", "X", ""}),
              "OUTS_H:X: the port holds at most 10000 connections and has them all");
}

// A member whose array lacks the element is met with the options that make
// the element, found on models made anew, one for each option value tried.
// Nine such members in one set-up make no more models than one does (a model
// costs as much as the user's: a search for each would take nine times as
// long), and each gets the line it gets alone. Whether an element exists is
// a matter of the tree the sizing and the assignments leave: the models set
// up no equations and form no pattern (which would cost more than the rest
// of such a model), so neither operation reads a value meanwhile.
TEST_F(InputSetUp, OneSearchServesEveryMemberThatNeedsIt) {
    // The holdups' elements exist with their mode Dynamic alone.
    const std::vector<std::string> holdups = {"HOTOUTVOL", "COLDOUTVOL", "HOTINVOL", "COLDINVOL"};
    std::vector<std::string> paths, lines;
    for (const char* option : {"DISTRIBUTION", "EQHEATCAP", "TRUECOMPS"})
        for (const std::string& holdup : holdups) {
            if (paths.size() == 9) break;
            paths.push_back(holdup + "(1)." + option + ".VALID");
            lines.push_back("--set " + paths.back() + ": no such member: " + holdup + " has no element 1 (it has none); " +
                            holdup + "(1) exists with " + holdup.substr(0, holdup.size() - 3) + "MODE=Dynamic or MODE=Dynamic");
        }
    // The set-up's lines with a valid-value list for each path, and the
    // models its search made.
    auto configure = [&](const std::vector<std::string>& given, int& made) {
        QV_Flowsheet::Get().Reset();
        kvhost::Setup s;
        s.haveComponents = true;
        s.components = {"WATER", "ETHANOL", "METHANE"};
        for (const std::string& path : given) s.values.push_back({"", path, "{On,Off,BOGUS}"});
        s.make = [&] {
            ++made;
            return kvhost::CreateModel(Lib(), "KORVEL");
        };
        EXPECT_EQ(kvhost::ConfigureFlowsheet(Lib(), s), "");
        ModelPtr m = Create("KORVEL");
        return m ? kvhost::ConfigureModel(m.get(), s) : std::string("no model");
    };
    int one = 0, nine = 0;
    const QV_AccessorReads before = QV_GetAccessorReads();
    EXPECT_EQ(configure({paths[0]}, one), lines[0]);
    std::string all;
    for (const std::string& line : lines) all += (all.empty() ? "" : "\n") + line;
    EXPECT_EQ(configure(paths, nine), all);
    EXPECT_GT(one, 10) << "each value of each option of the model is tried";
    EXPECT_EQ(nine, one);
    const QV_AccessorReads after = QV_GetAccessorReads();
    EXPECT_GT(after.values[QV_RecMissing::Assignments], before.values[QV_RecMissing::Assignments]);
    for (const QV_RecMissing::Pass pass : {QV_RecMissing::Setup, QV_RecMissing::Pattern}) {
        EXPECT_EQ(after.values[pass], before.values[pass]) << "reads of pass " << pass;
        EXPECT_EQ(after.readOnly[pass], before.readOnly[pass]) << "reads of pass " << pass;
    }
}

// A set-up says its tree is settled only where its last sizing settled and
// nothing was given after it; a round of assignments then changes no set
// or array. A set-up that waited for nothing never sized the tree; one
// whose value found its member after the sizing gave it there.
TEST_F(InputSetUp, ASetUpSaysWhenItLeftItsTreeSettled) {
    const struct {
        const char* what;
        std::vector<kvhost::UserValue> values;
        bool settled;
    } cases[] = {
        {"nothing waits", {{"", "HOTOUTMODE", "Dynamic"}}, false},
        {"a member that never comes", {{"", "HOTOUTVOL(1).T", "3"}}, true},
        {"a member that comes with the sizing", {{"", "HOTOUTMODE", "Dynamic"}, {"", "HOTOUTVOL(1).T", "3"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QV_Flowsheet::Get().Reset();
        kvhost::Setup s;
        s.haveComponents = true;
        s.components = {"WATER"};
        s.values = c.values;
        ASSERT_EQ(kvhost::ConfigureFlowsheet(Lib(), s), "");
        ModelPtr m = Create("KORVEL");
        ASSERT_NE(m, nullptr);
        bool settled = !c.settled;
        kvhost::ConfigureModel(m.get(), s, &settled);
        EXPECT_EQ(settled, c.settled);
        if (!settled) continue;
        const std::uint64_t version = QV_Flowsheet::Get().StructureVersion();
        EXPECT_EQ(kvhost::RunAssignments(m.get()).rounds, 1);
        EXPECT_EQ(QV_Flowsheet::Get().StructureVersion(), version);
    }
}

// A model made for a search lives in a flowsheet of its own: it reaches
// globals, externals and global structures of its own (the structures made
// as the set-up made the user's), and what its lifecycle records of uses,
// refusals and equation groups goes with it. The flowsheet holds the user's
// objects again after, with the values and statement records they had.
TEST_F(InputSetUp, AModelMadeApartHasAFlowsheetOfItsOwn) {
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER", "AMMONIA"};
    s.options = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    s.structures = {{"Chemistry.GLOBAL", "CHEMISTRY"}};
    s.values = {{"Chemistry.GLOBAL", "CTYPE(AMMONIA)", "Ion"}, {"", "HOTVALIDPHASES", "Liquid-Only"}};
    s.make = [&] { return kvhost::CreateModel(Lib(), "KORVEL"); };
    s.library = &Lib();
    ASSERT_EQ(kvhost::ConfigureFlowsheet(Lib(), s), "");
    ModelPtr user = Create("KORVEL");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(kvhost::ConfigureModel(user.get(), s), "");
    ASSERT_TRUE(kvhost::RunLifecycle(user.get()).settled);
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    auto id = [](const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); };
    // What the flowsheet holds, each object by name (a global with its value
    // and where it came from), and the sizes of its records.
    auto held = [&] {
        std::vector<std::string> out;
        const QV_Flowsheet::Mark names = fs.Held();
        for (const std::string& n : names.globals) {
            auto* v = dynamic_cast<QV_VarParam*>(fs.Global(n));
            out.push_back(n + " " + id(fs.Global(n)) +
                          (v ? " = " + v->CurrentValue().Text() + " statement " + std::to_string(v->CurrentValue().Statement())
                             : ""));
        }
        for (const std::string& n : names.externals) out.push_back(n + " " + id(fs.External(n)));
        for (const std::string& n : names.structures) out.push_back(n + " " + id(fs.Structure(n)));
        out.push_back("refusals " + std::to_string(fs.Refusals().size()) + ", journal " +
                      std::to_string(fs.Journal().size()) + ", uses " + std::to_string(fs.DirectUses().size()) +
                      ", last group " + std::to_string(QV_ModelType::m_stLastGroup));
        return out;
    };
    // Nothing stored under a name that held nothing is no object of it.
    fs.SetExternal("NOTHING", nullptr);
    EXPECT_EQ(fs.Held().externals.count("NOTHING"), 0u);
    const std::vector<std::string> before = held();
    // The user's objects by kind and name: none of them is the model made
    // anew's.
    const QV_Flowsheet::Mark names = fs.Held();
    ASSERT_FALSE(names.globals.empty());
    ASSERT_EQ(names.structures.count("CHEMISTRY.GLOBAL"), 1u);
    std::map<std::string, const QV_Containable*> users;
    for (const std::string& n : names.globals) users["global " + n] = fs.Global(n);
    for (const std::string& n : names.externals) users["external " + n] = fs.External(n);
    for (const std::string& n : names.structures) users["structure " + n] = fs.Structure(n);
    {
        const kvhost::ModelApart apart(
            &s, [&] { return kvhost::MakeSetUpWith(s, {{"", "HOTOUTMODE", "Dynamic"}}); });
        ASSERT_NE(apart.get(), nullptr);
        for (const auto& [what, object] : users) {
            const std::string name = what.substr(what.find(' ') + 1);
            const QV_Containable* now = what[0] == 'g' ? fs.Global(name)
                                        : what[0] == 'e' ? fs.External(name)
                                                         : fs.Structure(name);
            EXPECT_NE(now, object) << what;
        }
        auto* own = dynamic_cast<QV_ModelType*>(fs.Structure("Chemistry.GLOBAL"));
        ASSERT_NE(own, nullptr);
        // Made as the set-up made the user's, not as a reference makes one.
        const auto* ctype = At<QV_VarParam>(own, "CTYPE(AMMONIA)");
        ASSERT_NE(ctype, nullptr);
        EXPECT_EQ(ctype->CurrentValue().Text(), "Ion");
        QV_DirectUse use;
        use.member = "APART";
        use.use = "read";
        fs.RecordDirectUse(use);
        // A refusal and a journal entry of the model made anew.
        QV_VarParamProp* option = At(apart.get(), "HOTOUTMODE");
        ASSERT_NE(option, nullptr);
        fs.Record(option, QV_Value(), QV_ASSIGN_INVALID, QV_Origin::Model);
        fs.SetJournal(true);
        fs.Record(option, QV_Value(), QV_ASSIGN_OK, QV_Origin::Model);
        fs.SetJournal(false);
    }
    EXPECT_EQ(held(), before);
    // A set-up that does not give the library shares the user's structure.
    kvhost::Setup without = s;
    without.library = nullptr;
    {
        const kvhost::ModelApart apart(&without, without.make);
        ASSERT_NE(apart.get(), nullptr);
        EXPECT_EQ(fs.Structure("Chemistry.GLOBAL"), users["structure CHEMISTRY.GLOBAL"]);
    }
    EXPECT_EQ(held(), before);
}

// The models a search for a hint makes are not the run's: the uses past
// operator* that they record (each here records one, as a library with such
// a use would) leave the record the run's report reads as it was.
TEST_F(InputSetUp, ASearchLeavesTheRecordOfUsesAsItWas) {
    QV_Flowsheet::Get().Reset();
    kvhost::Setup s;
    s.haveComponents = true;
    s.components = {"WATER"};
    s.values.push_back({"", "HOTOUTVOL(1).DISTRIBUTION.VALID", "{On,Off}"});
    int made = 0;
    s.make = [&] {
        ++made;
        QV_DirectUse hint;
        hint.member = "HINT";
        hint.use = "read";
        QV_Flowsheet::Get().RecordDirectUse(hint);
        return kvhost::CreateModel(Lib(), "KORVEL");
    };
    ASSERT_EQ(kvhost::ConfigureFlowsheet(Lib(), s), "");
    QV_DirectUse own;
    own.member = "X";
    own.use = "assigned";
    QV_Flowsheet::Get().RecordDirectUse(own);
    ModelPtr m = Create("KORVEL");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(kvhost::ConfigureModel(m.get(), s).find("HOTOUTVOL(1) exists with HOTOUTMODE=Dynamic"), std::string::npos);
    EXPECT_GT(made, 0);
    std::vector<std::string> record;
    for (const QV_DirectUse& u : QV_Flowsheet::Get().DirectUses())
        record.push_back(u.Text() + " x" + std::to_string(u.count));
    EXPECT_EQ(record, std::vector<std::string>{"X assigned x1"});
    QV_Flowsheet::Get().RestoreDirectUses({});  // the run's own use, made up here
}

}  // namespace
