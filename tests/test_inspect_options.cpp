// The texts of the options as korvel-inspect reads them: the same as the
// model reads them, ignoring case, wherever the tool tests one (its limits,
// its findings, its left-out statements, an inlet's phases); and a text that
// the valid set a model statement gives its option does not hold refused
// before anything that may follow from it.
#include "inspect_fixture.h"

#include <array>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

const std::string kLiquids = "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only ";
const std::string kInlets = "--fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 ";
// The README's steady solve with an area of its own.
std::string Water(const std::string& area) {
    return kLiquids + "--set U.SPEC=Fixed --set A_EXCH=" + area + " " + kInlets;
}
// Solids that do not flow on the hot side's way but carry heat the
// property model's enthalpy leaves out.
const std::string kSolids =
    "--components WATER --list NC1=COAL --set SOLIDSPRESENT=Yes --set STREAMCLASS=MIXNC --set NC_IN_FEED_HOT=Yes "
    "--set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed --connect OUT_H "
    "--connect OUT_C --fix-inlets IN_C:F=150,T=20,P=4 ";

// Water and ammonia at equilibrium through a reaction that makes two moles
// of ammonia from one of water: true components on both sides, whose flow
// the reaction changes. Each inlet is given whole (its reaction moves a
// state given by F, T, P and Z alone).
std::string Reacting() {
    std::string args =
        "--components WATER,AMMONIA --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
        "--global-structure Chemistry.GLOBAL=CHEMISTRY --set \"Chemistry.GLOBAL:NRXN={1}\" "
        "--set \"Chemistry.GLOBAL:CTYPE(WATER)=VLE\" --set \"Chemistry.GLOBAL:CTYPE(AMMONIA)=Dis\" "
        "--set \"Chemistry.GLOBAL:RXN_TYPE(1)=Equil\" --set \"Chemistry.GLOBAL:REAC(1)={WATER}\" "
        "--set \"Chemistry.GLOBAL:PROD(1)={AMMONIA}\" --set \"Chemistry.GLOBAL:STOIC(1,WATER)=-1\" "
        "--set \"Chemistry.GLOBAL:STOIC(1,AMMONIA)=2\" --set HOTVALIDPHASES=Liquid-Only "
        "--set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed --set A_EXCH=10 "
        "--set IN_H.T=80 --set IN_H.T.SPEC=Fixed --set IN_C.T=20 --set IN_C.T.SPEC=Fixed ";
    for (const char* port : {"IN_H", "IN_C"})
        for (const char* v : {"F=100", "P=3", "Z(WATER)=0.9", "Z(AMMONIA)=0.1", "H=-0.28", "V=0.02", "AV=0"}) {
            const std::string value = v, name = value.substr(0, value.find('='));
            args += std::string("--set \"") + port + "." + value + "\" --set \"" + port + "." + name + ".SPEC=Fixed\" ";
        }
    return args;
}
// The polymer's moments, from the feed of a side with the polymer.
const std::string kPolymer = "--components WATER,ETHANOL --option POLYMER=WATER,ETHANOL --option SEGMENTS=S1,S2 "
                             "--option POLY-ATT=ZMOM ";

std::string Replaced(std::string text, const std::string& what, const std::string& by) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

}  // namespace

// Every option whose text the tool tests, in three casings: each casing
// ends with the same status and the same findings, those the model's own
// reading of the option calls for. `{}` in a row's command is the option's
// text; the part of the output from `from` on is compared.
TEST(InspectOptions, AnOptionTheToolReadsMeansTheSameInAnyCase) {
    const struct {
        const char* what;
        std::string args;
        std::array<const char*, 3> texts;
        int status;
        std::vector<std::string> says, saysNot;
        const char* from = "\nSOLVE\n";
    } rows[] = {
        {"a co-current duty beyond the most the inlets allow",
         Water("40") + "--set A_EXCH.SPEC=Free --set Q=0.9 --set Q.SPEC=Fixed --set LMTDFLOWDIR={} --solve --summary",
         {"Cocurrent", "cocurrent", "COCURRENT"},
         1,
         {"the outlet temperatures cross, which co-current flow cannot do: the hot side leaves at 54.2899 C, the "
          "cold side at 88.295 C",
          "Q = 0.9 GJ/hr is beyond what the inlets allow: from 0 to 0.716889 GJ/hr, the most where both outlets "
          "reach 74.8778 C (co-current, however large the area)"},
         {}},
        {"a counter-current duty within what the inlets allow, beyond the co-current most",
         Water("40") + "--set A_EXCH.SPEC=Free --set Q=0.9 --set Q.SPEC=Fixed --set LMTDFLOWDIR={} --solve --summary",
         {"Countercurrent", "countercurrent", "COUNTERCURRENT"},
         0,
         {"\n  HOTSIDE.T = 54.2899441 C\n", "\n  A_EXCH = 6.303026163 m2\n", "\nRESULT ok\n"},
         {"beyond what the inlets allow", "co-current"}},
        {"counter-current with more area than the streams can use",
         Water("1000") + "--set LMTDFLOWDIR={} --solve --summary",
         {"Countercurrent", "countercurrent", "COUNTERCURRENT"},
         1,
         {"the hot side leaves at 19.9078 C, past the cold side's inlet at 20 C, which counter-current flow cannot do"},
         {}},
        {"reversed inlets with the crossover allowed",
         kLiquids + "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set HOTSIDE.T=49 --set HOTSIDE.T.SPEC=Fixed "
                    "--fix-inlets IN_H:F=100,T=48,P=6 --fix-inlets IN_C:F=150,T=50,P=4 --set LMTDMETHOD={} "
                    "--solve --summary",
         {"AllowT-Crossover", "allowt-crossover", "ALLOWT-CROSSOVER"},
         0,
         {"\n  A_EXCH = 2.45690669 m2\n", "\nRESULT ok\n"},
         {"colder than the cold side's inlet"}},
        {"no area, with heat from the surroundings",
         kLiquids + "--set U.SPEC=Fixed --set A_EXCH=0 --set Q=-0.01 --set Q.SPEC=Fixed --set UENVOUTHOT.SPEC=Free " +
             kInlets + "--connect OUT_H --connect OUT_C --set ENVHTTRANS={} --solve --summary",
         {"Yes", "yes", "YES"},
         0,
         {"\n  converged after", "\nRESULT ok\n"},
         {"no heat comes from the environment", "beyond what the inlets allow"}},
        {"solids on a side: its duty is beyond what its liquid alone gives",
         kSolids + "--set A_EXCH.SPEC=Free --set Q=1.2 --set Q.SPEC=Fixed "
                   "--fix-inlets \"IN_H:F=100,T=150,P=6,FM_NC(1)=500,ZM_NC(1,COAL)=1\" "
                   "--set HOTSIDE.SOLIDSPRESENT={} --solve --summary",
         {"Yes", "yes", "YES"},
         0,
         {"\n  A_EXCH = 19.03470998 m2\n", "\nRESULT ok\n"},
         {"beyond what the inlets allow"}},
        {"solids on a side whose liquid does not flow: the solids carry its heat",
         kSolids + "--set A_EXCH=2 --fix-inlets \"IN_H:F=0,T=150,P=6,FM_NC(1)=500,ZM_NC(1,COAL)=1\" "
                   "--set HOTSIDE.SOLIDSPRESENT={} --solve --summary",
         {"Yes", "yes", "YES"},
         0,
         {"\nRESULT ok\n"},
         {"energy is not conserved"}},
        {"true components on a side: its duty is not held to what its inlet gives",
         Water("40") + "--set A_EXCH.SPEC=Free --set Q=1.5 --set Q.SPEC=Fixed --set COLDSIDE.TRUECOMPS={} "
                       "--solve --summary",
         {"Yes", "yes", "YES"},
         1,
         {"the hot side leaves at -16.9263 C, past the cold side's inlet at 20 C"},
         {"beyond what the inlets allow"}},
        {"true components on a side within EPS: its balance holds what they generate",
         Reacting() + "--set EPS=1000 --set HOTSIDE.TRUECOMPS={} --solve --summary",
         {"Yes", "yes", "YES"},
         1,
         {"the hot side leaves at -61.2538 C, past the cold side's inlet at 20 C"},
         {"energy is not conserved"}},
        {"a flash on the equation basis converged to a state that is not the stable one",
         "--components WATER,ETHANOL --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Vapor-Liquid "
         "--set U.SPEC=Fixed --set A_EXCH=40 --fix-inlets \"IN_H:F=100,T=95,P=1.2,Z(WATER)=0.5,Z(ETHANOL)=0.5\" "
         "--fix-inlets \"IN_C:F=100,T=20,P=1,Z(WATER)=0.8,Z(ETHANOL)=0.2\" --set GLOBALFLASHBASIS={} "
         "--solve --summary",
         {"Equation", "equation", "EQUATION"},
         1,
         {"HOTSIDE.PFLASH2(1): the state it converged to (vapour fraction 0.4477 (water 0.1514), liquid fraction "
          "0.5523 (water 0.7826)) is not the stable one at 54.4968 C"},
         {}},
        {"an inlet's phases, those of the side that takes it",
         "--components WATER --set HOTVALIDPHASES={} --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
         "--set A_EXCH=40 --fix-inlets IN_H:F=100,T=150,P=6,PHASES=Liquid-Only --fix-inlets IN_C:F=150,T=20,P=4 "
         "--solve --summary",
         {"Liquid-Only", "liquid-only", "LIQUID-ONLY"},
         0,
         {"\n  Q = 1.189409754 GJ/hr\n", "\nRESULT ok\n"},
         {}},
        {"a cold inlet holdup: the cold side's moments come from it, not from the port",
         kPolymer + "--set POLYMER_IN_HOT=Yes --set POLYMER_IN_COLD=Yes --set COLDINMODE={}",
         {"Dynamic", "dynamic", "DYNAMIC"},
         0,
         {"\nLEFT-OUT STATEMENTS 2\n  (model): QV_Eqn544, 2 equations: POLSCALESET holds no SFLOW, IN_H.SEGATTS "
          "holds no SFLOW\n  COLDINVOL(1): QV_Eqn224, 2 equations"},
         {},
         "\nLEFT-OUT STATEMENTS"},
        {"a hot inlet holdup: the hot side's moments come from it, not from the port",
         kPolymer + "--set POLYMER_IN_HOT=Yes --set POLYMER_IN_COLD=Yes --set HOTINMODE={}",
         {"Dynamic", "dynamic", "DYNAMIC"},
         0,
         {"\nLEFT-OUT STATEMENTS 2\n  (model): QV_Eqn663, 2 equations: POLSCALESET holds no SFLOW, IN_C.SEGATTS "
          "holds no SFLOW\n  HOTINVOL(1): QV_Eqn224, 2 equations"},
         {},
         "\nLEFT-OUT STATEMENTS"},
        {"no polymer in the hot feed: no moments from its port",
         kPolymer + "--set POLYMER_IN_HOT={} --set POLYMER_IN_COLD=Yes",
         {"No", "no", "NO"},
         0,
         {"\nLEFT-OUT STATEMENTS 1\n  (model): QV_Eqn663, 2 equations: POLSCALESET holds no SFLOW, IN_C.SEGATTS "
          "holds no SFLOW\n\n"},
         {},
         "\nLEFT-OUT STATEMENTS"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string first;
        for (const char* text : row.texts) {
            SCOPED_TRACE(text);
            const std::string args = Replaced(row.args, "{}", text) + " KORVEL";
            const Output r = Inspect(args);
            EXPECT_EQ(r.status, row.status) << args << "\n" << r.out.substr(0, 3000);
            const size_t at = r.out.find(row.from);
            ASSERT_NE(at, std::string::npos) << args << "\n" << r.out.substr(0, 3000);
            const std::string part = r.out.substr(at);
            for (const std::string& s : row.says) EXPECT_NE(part.find(s), std::string::npos) << s << "\n" << part;
            for (const std::string& s : row.saysNot) EXPECT_EQ(part.find(s), std::string::npos) << s << "\n" << part;
            if (first.empty()) {
                first = part;
            } else {
                EXPECT_EQ(part, first);
            }
        }
    }
}

// A text that the valid set a model statement gives its option does not
// hold (LMTDMETHOD, STREAMCLASS, a chemistry's METHOD: no set of their
// type) is refused as any misspelt option is, with status 2 and the
// nearest valid texts, before what follows from it: the list the stream
// class would have followed, a member it would have made, the value its
// model refuses in turn. The set holds a text in any case.
TEST(InspectOptions, ATextOutsideTheValidSetAStatementGivesIsRefusedFirst) {
    const std::string solids = "--components WATER --list NC1=COAL,CHAR --list CI1=SAND,LIME --set SOLIDSPRESENT=Yes "
                               "--set NC_IN_FEED_HOT=Yes --set CI_IN_FEED_HOT=Yes --set HOTOUTMODE=Dynamic "
                               "--connect OUT_H ";
    const std::string chemistry = "--components WATER,AMMONIA --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
                                  "--global-structure Chemistry.GLOBAL=CHEMISTRY --summary ";
    const std::string classes = "valid: CONVEN, MCINCPSD, MIXCINC, MIXCIPSD, MIXCISLD, MIXNC, MIXNCPSD";
    const struct {
        const char* what;
        std::string args;
        int status;
        std::vector<std::string> says;  // in this order
        std::vector<std::string> saysNot;
    } rows[] = {
        {"the crossover's method misspelt", Water("200") + "--set LMTDMETHOD=AllowCrossover --solve --summary", 2,
         {"korvel-inspect: --set LMTDMETHOD=AllowCrossover: refused, not one of the valid values; valid: "
          "AllowT-Crossover, PreventT-Crossover; did you mean AllowT-Crossover?"},
         {}},
        {"the crossover's method in lower case", Water("200") + "--set LMTDMETHOD=allowt-crossover --solve --summary",
         0, {"\n  HOTSIDE.T = 20.00000004 C\n", "\nRESULT ok\n"}, {"refused"}},
        {"a stream class misspelt", solids + "--set STREAMCLASS=MIXCINCC", 2,
         {"--set STREAMCLASS=MIXCINCC: refused, not one of the valid values; " + classes + "; did you mean MIXCINC?"},
         {"no component list of the model follows"}},
        {"a stream class misspelt, with the lists it would not follow named as it does",
         Replaced(Replaced(solids, "NC1=", "NCSOLIDS="), "CI1=", "CISOLIDS=") + "--set STREAMCLASS=MIXCINCC", 2,
         {"--set STREAMCLASS=MIXCINCC: refused, not one of the valid values; " + classes}, {}},
        {"a stream class in lower case", solids + "--set STREAMCLASS=mixcinc", 0,
         {"NCSOLIDS = {COAL, CHAR}", "\nRESULT ok\n"}, {}},
        {"a stream class misspelt and a member only a valid one makes",
         "--components WATER --list NC1=COAL --set SOLIDSPRESENT=Yes --set NC_IN_FEED_HOT=Yes "
         "--set STREAMCLASS=MIXNCC --set \"IN_H.ZM_NC(1,COAL)=1\"",
         2,
         {"--set STREAMCLASS=MIXNCC: refused, not one of the valid values; " + classes + "; did you mean MIXNC?",
          "--set IN_H.ZM_NC(1,COAL): no such member"},
         {}},
        {"a chemistry's method misspelt", chemistry + "--set \"Chemistry.GLOBAL:METHOD=Lgo\"", 2,
         {"--set Chemistry.GLOBAL:METHOD=Lgo: refused, not one of the valid values; valid: Log, NoLog; did you mean "
          "Log?"},
         {"statement 15"}},
        {"a chemistry's method in lower case", chemistry + "--set \"Chemistry.GLOBAL:METHOD=log\"", 0,
         {"\nRESULT ok\n"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Output r = Inspect(row.args + " KORVEL");
        EXPECT_EQ(r.status, row.status) << row.args << "\n" << r.out.substr(0, 3000);
        size_t at = 0;
        for (const std::string& s : row.says) {
            at = r.out.find(s, at);
            EXPECT_NE(at, std::string::npos) << s << "\n" << r.out.substr(0, 3000);
            if (at == std::string::npos) break;
        }
        for (const std::string& s : row.saysNot) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        // A refusal comes before the report.
        if (row.status == 2) {
            EXPECT_EQ(r.out.find("\nRESULT"), std::string::npos);
        }
    }
}
