// korvel-inspect reaches from its command line the branches that the tests
// reach through the host: connected ports and matched variables, the
// connections of a multi-stream port with their phases, the solids lists,
// polymer and catalyst option sets, a chemistry with salts and reactions,
// globals, port variables' specifications and names with blanks. What would
// go nowhere is refused with status 2 and a message.
#include "inspect_fixture.h"
#include "kvhost/output.h"
#include "kvhost/parse.h"
#include "kvhost/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

// The report line of a value ("  PATH = ...") or, with an empty path, any
// text of the report.
struct Shown {
    std::string path;
    std::string holds;
};

std::string LineOf(const std::string& out, const std::string& path) {
    const std::string head = "\n  " + path + " = ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return {};
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

struct Reach {
    const char* branch;
    std::string args;
    std::vector<Shown> shows;
};

const std::string kSolids =
    "--components WATER --list NC1=COAL,CHAR --list CI1=SAND,LIME --set STREAMCLASS=MIXCINC "
    "--set SOLIDSPRESENT=Yes --set NC_IN_FEED_HOT=Yes --set CI_IN_FEED_HOT=Yes ";
const std::string kChemistry =
    "--global-structure CHEM1=CHEMISTRY --set \"CHEM1:NRXN={1,2}\" --set \"CHEM1:NSRXN={2}\" "
    "--set \"CHEM1:CTYPE(WATER)=VLE\" --set \"CHEM1:CTYPE(CARBON-DIOXIDE)=Salt\" "
    "--set \"CHEM1:CSALT(CARBON-DIOXIDE)=2\" --set \"CHEM1:RXN_TYPE(1)=Equil\" --set \"CHEM1:RXN_TYPE(2)=Salt\" "
    "--set \"CHEM1:REAC(2)={CARBON-DIOXIDE}\" --set \"CHEM1:PROD(2)={WATER,AMMONIA}\" "
    "--set \"CHEM1:STOIC(2,CARBON-DIOXIDE)=-1\" --set \"CHEM1:STOIC(2,WATER)=1\" --set \"CHEM1:STOIC(2,AMMONIA)=2\" ";

const Reach kReaches[] = {
    {"a connected inlet with one matched variable: its reverse-flow state is fixed",
     "--components WATER,ETHANOL --set GLOBALRFLOW=true --connect IN_C --match IN_C.TREV KORVEL",
     {{"IN_C.TREV", "spec Fixed matched"},
      {"IN_C.HREV", "spec Free unit"},
      {"IN_H.TREV", "spec Free unit"},
      {"", "\n  IN_C  port  QV_APPORT  input  connected  \""},
      {"", "\n  IN_H  port  QV_APPORT  input  \"Hot"}}},
    {"every variable of a port matched, array elements too",
     "--components WATER,ETHANOL --set GLOBALRFLOW=true --connect IN_C --match IN_C KORVEL",
     {{"IN_C.HREV", "spec Fixed matched"}, {"IN_C.ZREV(WATER)", "spec Fixed matched"}}},
    {"connections of a multi-stream outlet with their phases; a free-water outlet switches the decant on",
     "--components WATER --connect OUTS_H:A=Liquid --connect \"OUTS_H:B=Free Water\" KORVEL",
     {{"NOUTSH", "2  [parameter, model, statement 268"},
      {"HOTOUTVALIDPHASE(A)", "Liquid  [parameter, user"},
      {"HOTOUTVALIDPHASE(B)", "Free Water  [parameter, user"},
      {"HOTSIDE.DECANT", "True  [parameter, model, statement 329"},
      {"OUTS_H.CONNECTION(B).F", "[variable"}}},
    {"a connected decant port",
     "--components WATER --connect OUT_HWD KORVEL",
     {{"HOTSIDE.DECANT", "True  [parameter, model"}, {"COLDSIDE.DECANT", "False"}}},
    {"non-conventional and conventional-inert solids lists, a dynamic outlet holdup",
     kSolids + "--set HOTOUTMODE=Dynamic --connect OUT_H KORVEL",
     {{"NCSOLIDS", "{COAL, CHAR}"},
      {"CISOLIDS", "{SAND, LIME}"},
      {"", "QV_Eqn813 (group"},
      {"", "IN_H.FM_NC(1) * HOTOUTVOL(1).OUT_P_HM_NC(1)"}}},
    {"solids lists of a holdup by its own list names",
     "--components WATER --list NCSOLIDS=COAL --list CISOLIDS=SAND --set SOLIDSPRESENT=Yes "
     "--set \"NCSOLID={1}\" --set \"CISOLID={1}\" KORVELDYNVOL",
     {{"M_NC(COAL)", "[variable"}, {"M_CI(SAND)", "[variable"}, {"OUT_P_FM_NC(1)", "[variable"}}},
    {"two polymer components and segments",
     "--components WATER,ETHANOL --option POLYMER=WATER,ETHANOL --option SEGMENTS=S1,S2 --set POLYMERPROP=true "
     "--set \"ATTS={ZMOM}\" KORVELDYNVOL",
     {{"POLYMER", "{WATER, ETHANOL}  [set, model"}, {"SEGMENTS", "{S1, S2}"}, {"", "QV_Eqn219 (group"},
      {"", "$MSCALAR(ZMOM)"}}},
    {"two catalyst components with sites",
     "--components WATER,ETHANOL --option CATALYST=WATER,ETHANOL --set CATALYSTPROP=true --set \"SITES={1,2}\" "
     "--set \"CATSITEATTS={D}\" --set \"CATATTS={C1,C2}\" KORVELDYNVOL",
     {{"CATALYST", "{WATER, ETHANOL}  [set, model"}, {"", "QV_Eqn196 (group"}}},
    {"the option set of sites", "--components WATER --option SITES=3 KORVEL",
     {{"NSITES", "3  [parameter, model, statement 373"}}},
    {"an electrolyte flash with a chemistry's salts and reactions",
     "--components WATER,AMMONIA,CARBON-DIOXIDE " + kChemistry + "--set CHEMISTRYNAME=CHEM1 PROPS_EFLASH",
     {{"CHEM.NSRXN", "{2}  [set, user"},
      {"NSRXN", "{2}  [set, model"},
      {"", "Salt_comp_one (group"},
      {"", "SaltEquilibrium[1] (group"}}},
    {"the exchanger's sides with the flowsheet's chemistry",
     "--components WATER,AMMONIA,CARBON-DIOXIDE --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
     "--global-structure Chemistry.GLOBAL=CHEMISTRY --set \"Chemistry.GLOBAL:NRXN={1}\" KORVEL",
     {{"HOTSIDE.CHEMID", "Chemistry.GLOBAL"},
      {"HOTSIDE.TRUECOMPS", "Yes"},
      {"HOTSIDE.CHEMISTRYNAME.NRXN", "{1}  [set, user"},
      {"HOTSIDE.PEFLASH2(1).NRXN", "{1}  [set, model"}}},
    {"an electrolyte flash without components: its method read from its chemistry at the fixed point",
     "PROPS_EFLASH", {{"METHOD", "NoLog  [parameter, model, statement 15"}, {"", "\nREFUSED MODEL VALUES 0\n"}}},
    {"a global structure of another type, refused by the reference",
     "--components WATER --global-structure NOTCHEM=PROPS_VAPOR --set CHEMISTRYNAME=NOTCHEM PROPS_EFLASH",
     {{"CHEM", "NOTCHEM"}, {"NRXN", "{}  [set, model, statement 9"}}},
    // A component the property routines do not know is refused where they
    // are called: names with blanks on the test models' ports.
    {"component and connection names with blanks",
     std::string("--lib ") + KV_TESTMODELS_LIB +
         " --components \" WATER , ETHYL ALCOHOL \" --set \"IN.Z( ETHYL ALCOHOL )=0.25\" "
         "--connect \"OUTS: S 1 \" TESTMULTI",
     {{"IN.Z(ETHYL ALCOHOL)", "0.25  [variable, user"}, {"OUTS.CONNECTION(S 1).Z(ETHYL ALCOHOL)", "[variable"}}},
    {"a connection's name and phase with blanks", "--components WATER --connect \"OUTS_H: S 1 =Vapor\" KORVEL",
     {{"HOTOUTVALIDPHASE(S 1)", "Vapor  [parameter, user"}, {"OUTS_H.CONNECTION(S 1).Z(WATER)", "[variable"}}},
    {"specifications of port and connection variables",
     "--components WATER --connect OUTS_H:A --set IN_H.T.SPEC=Fixed --set \"IN_H.Z(WATER).SPEC=Fixed\" "
     "--set \"OUTS_H.CONNECTION(A).F.SPEC=Fixed\" KORVEL",
     {{"IN_H.T", "spec Fixed"}, {"IN_H.Z(WATER)", "spec Fixed"}, {"OUTS_H.CONNECTION(A).F", "spec Fixed"},
      {"IN_H.F", "spec Free"}}},
    {"a global that only a sub-model links", "--components WATER --set GLOBALPROPMODE=Local KORVELSIDE",
     {{"PFLASH2(1).GLOBALPROPMODE", "Local  [parameter, user"}}},
};

class InspectTool : public ::testing::Test {};

TEST_F(InspectTool, CommandLinesReachTheirBranches) {
    for (const Reach& c : kReaches) {
        SCOPED_TRACE(c.branch);
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("\nRESULT ok"), std::string::npos);
        for (const Shown& s : c.shows) {
            if (s.path.empty()) {
                EXPECT_NE(r.out.find(s.holds), std::string::npos) << s.holds;
                continue;
            }
            const std::string line = LineOf(r.out, s.path);
            EXPECT_NE(line.find(s.holds), std::string::npos) << s.path << " holds " << s.holds << ", line: " << line;
        }
    }
}

// The same set-up in JSON: the value a connection's phase was given, the
// connected port and the matched variable.
TEST_F(InspectTool, JsonShowsTheSetUp) {
    const Output r =
        Inspect("--components WATER --connect OUTS_C:X=Vapor --connect IN_H --match IN_H.TREV --json KORVEL");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"path\": \"COLDOUTVALIDPHASE(X)\""), std::string::npos);
    EXPECT_NE(r.out.find("\"path\": \"OUTS_C.CONNECTION(X).F\""), std::string::npos);
    // The object of a path in the members or in the values.
    auto entry = [&](const char* list, const std::string& path) {
        const size_t at = r.out.find("\"path\": \"" + path + "\"", r.out.find(std::string("\"") + list + "\": ["));
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('}', at) - at);
    };
    EXPECT_NE(entry("members", "IN_H").find("\"connected\": true"), std::string::npos);
    EXPECT_NE(entry("members", "IN_C").find("\"connected\": false"), std::string::npos);
    EXPECT_NE(entry("values", "IN_H.TREV").find("\"matched\": true"), std::string::npos);
    EXPECT_NE(entry("values", "IN_H.HREV").find("\"matched\": false"), std::string::npos);
}

// The report names the outlet each side's solids leave by: the single
// outlet when it is connected, else the first connection made that does not
// carry the vapour alone, whatever the connections' names; none without
// solids. The JSON says the same (shown for the two orders).
TEST_F(InspectTool, ReportNamesTheOutletTheSolidsLeaveBy) {
    const struct {
        std::string args;
        const char* hot;
        const char* cold;
        bool json = false;
    } cases[] = {
        {kSolids + "--connect OUTS_H:Z=Liquid --connect OUTS_H:A=Mixed", "OUTS_H.CONNECTION(Z)", nullptr, true},
        {kSolids + "--connect OUTS_H:A=Mixed --connect OUTS_H:Z=Liquid", "OUTS_H.CONNECTION(A)", nullptr, true},
        {kSolids + "--set HOTOUTMODE=Dynamic --connect OUTS_H:A=Vapor --connect OUTS_H:Z=Liquid",
         "OUTS_H.CONNECTION(Z)", nullptr},
        {kSolids + "--set NC_IN_FEED_COLD=Yes --connect OUTS_H:A=Liquid --connect OUT_H --connect OUTS_C:Y=Vapor",
         "OUT_H", "OUTS_C.CONNECTION(Y)"},
        {"--components WATER --connect OUTS_H:A=Liquid", nullptr, nullptr},
    };
    auto shown = [](const char* port) { return port ? std::string(port) : std::string("none"); };
    auto quoted = [](const char* port) { return port ? std::string(1, '"').append(port) + "\"" : std::string("null"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Output r = Inspect(c.args + " KORVEL");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nSOLIDS OUTLETS hot " + shown(c.hot) + ", cold " + shown(c.cold) + "\n\nCHECKS\n"),
                  std::string::npos)
            << r.out.substr(r.out.find("\nSKIPPED"), 400);
        if (!c.json) continue;
        r = Inspect(c.args + " --json KORVEL");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\"solidsOutlets\": {\n    \"hot\": " + quoted(c.hot) + ",\n    \"cold\": " + quoted(c.cold) +
                             "\n  },\n  \"checks\": ["),
                  std::string::npos);
    }
    // Models other than the exchanger have no such line.
    EXPECT_EQ(Inspect("--components WATER KORVELDYNVOL").out.find("SOLIDS OUTLETS"), std::string::npos);
}

// The polymer moments that the exchanger and its holdups leave out on their
// own test of a key (no look-up fails, only their equations are missing) are
// named with the keys their sets lack, in the text and the JSON; the result
// stays ok. Carried moments name nothing.
TEST_F(InspectTool, StatementsLeftOutOnTheModelsOwnTestAreNamed) {
    const std::string polymer = "--components WATER,ETHANOL --option POLYMER=WATER,ETHANOL --option SEGMENTS=S1,S2 ";
    const struct {
        const char* what;
        std::string args;
        std::string text;  // the section, whole
        const char* json;  // a statement of it in the JSON; null: none
    } cases[] = {
        {"each side's zeroth moment and a holdup's, without ZMOM",
         polymer + "--option POLY-ATT=SFLOW --set POLYMER_IN_HOT=Yes --set POLYMER_IN_COLD=Yes "
                   "--set HOTOUTMODE=Dynamic KORVEL",
         "LEFT-OUT STATEMENTS 3\n"
         "  (model): QV_Eqn543: POLSCALESET holds no ZMOM, IN_H.ATTS holds no ZMOM\n"
         "  (model): QV_Eqn662: POLSCALESET holds no ZMOM, IN_C.ATTS holds no ZMOM\n"
         "  HOTOUTVOL(1): QV_Eqn223: HOTOUTVOL(1).POLSCALESET holds no ZMOM, HOTOUTVOL(1).ATTS holds no ZMOM\n",
         R"j({
        "object": "HOTOUTVOL(1)",
        "statement": "QV_Eqn223",
        "equations": 1,
        "missing": [
          "HOTOUTVOL(1).POLSCALESET holds no ZMOM",
          "HOTOUTVOL(1).ATTS holds no ZMOM"
        ]
      })j"},
        {"the segment flows, one equation per segment, on the hot side and in the cold inlet holdup",
         polymer + "--option POLY-ATT=ZMOM --set POLYMER_IN_HOT=Yes --set POLYMER_IN_COLD=Yes "
                   "--set COLDINMODE=Dynamic KORVEL",
         "LEFT-OUT STATEMENTS 2\n"
         "  (model): QV_Eqn544, 2 equations: POLSCALESET holds no SFLOW, IN_H.SEGATTS holds no SFLOW\n"
         "  COLDINVOL(1): QV_Eqn224, 2 equations: COLDINVOL(1).POLSCALESET holds no SFLOW, "
         "COLDINVOL(1).SEGATTS holds no SFLOW\n",
         R"j("statement": "QV_Eqn544",
        "equations": 2,)j"},
        {"with sites: the per-site moments summed over them",
         polymer + "--option SITES=2 --option POLY-ATT=SSFLOW --set POLYMER_IN_HOT=Yes --set POLYMER_IN_COLD=Yes "
                   "--set COLDOUTMODE=Dynamic KORVEL",
         "LEFT-OUT STATEMENTS 3\n"
         "  (model): QV_Eqn547: POLSCALESET holds no SZMOM, IN_H.SITEATTS holds no SZMOM\n"
         "  (model): QV_Eqn666: POLSCALESET holds no SZMOM, IN_C.SITEATTS holds no SZMOM\n"
         "  COLDOUTVOL(1): QV_Eqn231: COLDOUTVOL(1).POLSCALESET holds no SZMOM, COLDOUTVOL(1).SITEATTS holds no "
         "SZMOM\n",
         R"j("statement": "QV_Eqn666",)j"},
        {"a holdup alone", "--components WATER,ETHANOL --set POLYMERPROP=Yes KORVELDYNVOL",
         "LEFT-OUT STATEMENTS 1\n  (model): QV_Eqn223: POLSCALESET holds no ZMOM, ATTS holds no ZMOM\n",
         R"j("object": "",
        "statement": "QV_Eqn223",)j"},
        {"every moment carried", polymer + "--option POLY-ATT=ZMOM,SFLOW --set POLYMER_IN_HOT=Yes KORVEL",
         "LEFT-OUT STATEMENTS 0\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Output r = Inspect(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nSKIPPED LOOK-UPS 0\n\n" + c.text + "\nREFUSED MODEL VALUES 0\n"), std::string::npos)
            << r.out.substr(std::min(r.out.find("\nSKIPPED"), r.out.size()), 800);
        EXPECT_NE(r.out.find("\nRESULT ok\n"), std::string::npos);
        r = Inspect("--json " + c.args);
        EXPECT_EQ(r.status, 0);
        const size_t at = r.out.find("\"leftOut\": {");
        ASSERT_NE(at, std::string::npos);
        const std::string section = r.out.substr(at, r.out.find("\"refused\": {", at) - at);
        const std::string count = c.text.substr(20, c.text.find('\n') - 20);
        EXPECT_NE(section.find("\"count\": " + count + ","), std::string::npos) << section;
        if (c.json) {
            EXPECT_NE(section.find(c.json), std::string::npos) << c.json << "\n" << section;
        }
    }
}

TEST_F(InspectTool, UsageErrorsExitWithStatusTwoAndSayWhatIsWrong) {
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--connect IN_X KORVEL", "no port IN_X"},
        {"--connect IN_H.T KORVEL", "IN_H.T is not a port"},
        {"--connect IN_H:S1 KORVEL", "IN_H is a single port: it takes no named connection (S1)"},
        {"--connect IN_H=Liquid KORVEL", "a phase belongs to a named connection"},
        {"--connect OUTS_H KORVEL", "OUTS_H takes several streams: name the connection"},
        {"--connect OUTS_H:A --connect OUTS_H:a KORVEL", "OUTS_H:a is connected already"},
        {"--connect OUTS_H:A=Gas KORVEL", "bad phase Gas for OUTS_H:A (not one of the valid values; valid: Free Water"},
        {"--connect OUTS_H: KORVEL", "no connection name"},
        {"--list NCX=COAL KORVEL", "no component list of the model follows the list NCX (lists followed: NCSOLIDS"},
        {"--list NC1=COAL KORVEL", "follows the list NC1"},
        {"--list POLYMER=WATER KORVEL", "POLYMER is an option set, not a component list"},
        {"--list COAL KORVEL", "--list: needs NAME=A,B,..."},
        {"--option SEGMENT=S1 KORVEL", "unknown option set SEGMENT"},
        {"--match IN_X.T KORVEL", "no variable or port IN_X.T"},
        {"--match HOTSIDE KORVEL", "HOTSIDE is neither a variable nor a port"},
        {"--set NOPE=1 KORVEL", "--set NOPE: no such member"},
        {"--set C:NRXN={1} KORVEL", "no global structure C given"},
        {"--global-structure C=NOSUCH KORVEL", "cannot create global structure C of type NOSUCH"},
        {"--global-structure C=CHEMISTRY KORVEL", "no structure reference of the model names the global structure C"},
        {"--global-structure C=CHEMISTRY --global-structure c=CHEMISTRY KORVEL", "global structure c given twice"},
        {"--json=yes KORVEL", "--json takes no value"},
        {"--structur KORVEL", "unknown option --structur"},
        // What is given twice.
        {"--components ETHANOL KORVEL", "--components given twice"},
        {"--connect IN_H --connect IN_H KORVEL", "IN_H is connected already"},
        {"--set T_IN_HOT=1 --set T_IN_HOT=2 KORVEL", "a value for T_IN_HOT is given twice"},
        {"--list NC1=COAL,ASH,COAL KORVEL", "component list NC1 lists COAL twice"},
        {"--solve --solve KORVEL", "--solve given twice"},
        {"--fix-inlets IN_H:F=100,F=5,T=1,P=1 KORVEL", "IN_H: F given twice"},
        {"--fix-inlets IN_H:F=1,T=1,P=1 --fix-inlets IN_H:F=2,T=1,P=1 KORVEL", "IN_H given twice"},
        // An integration's options.
        {"--step-change IN_H.T=160 KORVEL", "--step-change needs --integrate"},
        {"--integrate 2 KORVEL", "--integrate: needs TIME:STEPS, got \"2\""},
        {"--integrate 2:10 --step-change IN_H.T=1 --step-change IN_H.T=2 KORVEL", "IN_H.T given twice"},
        {"--integrate 2:10 --step-change NOPE=1 KORVEL", "--step-change: NOPE: no such variable"},
        {"--integrate 2:10 --step-change IN_H.T=1 KORVEL", "--step-change: IN_H.T is not fixed"},
        // A followed value.
        {"--column Q KORVEL", "--column needs --solve or --integrate"},
        {"--solve --column Q --column q KORVEL", "--column: q given twice"},
        {"--solve --column NOPE KORVEL", "--column: NOPE: no such variable or parameter"},
        {"--solve --column HOTSIDE KORVEL", "--column: HOTSIDE: neither a variable nor a real parameter"},
        {"--summary=yes KORVEL", "--summary takes no value"},
    };
    for (const auto& c : cases) {
        const Output r = Inspect("--components WATER " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out.substr(0, 1500);
        EXPECT_EQ(r.out.find("\nRESULT"), std::string::npos) << c.args << ": no report";
    }
    const Output r = Inspect("--components WATER,water KORVEL");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("component water is listed twice"), std::string::npos) << r.out.substr(0, 1500);
}

const std::string kLiquidExchanger =
    "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
    "--fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 ";
// The README's exchanger with a hot outlet holdup.
const std::string kHoldup = kLiquidExchanger + "--set A_EXCH=10 --set HOTOUTMODE=Dynamic ";

// A water holdup of 3 m3 at 2 bar with its inlet liquid at 100 C and its
// level control's gain 4.
const std::string kBoilingHoldup =
    "--components WATER --set VALIDPHASES=Vapor-Liquid --set VOL=3 --set VOL.SPEC=Fixed --set IN_F_F=100 "
    "--set IN_F_F.SPEC=Fixed --set IN_F_P=2 --set IN_F_P.SPEC=Fixed --set \"IN_F_Z(WATER)=1\" "
    "--set \"IN_F_Z(WATER).SPEC=Fixed\" --set IN_F_AV=0 --set IN_F_AV.SPEC=Fixed --set IN_F_H=-0.28108568151438712 "
    "--set IN_F_H.SPEC=Fixed --set IN_F_T=100 --set T=100 --set P=2 --set V_GAIN=4 ";

std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
        std::fclose(f);
    }
    return text;
}

// The fields of a CSV line (no field of these is quoted).
std::vector<std::string> Fields(const std::string& line) { return kvhost::SplitList(line, true); }

// A run's status, the texts its output must show and those it must not;
// the end of the output with each text missed.
void ExpectRun(const Output& r, int status, const std::vector<std::string>& shows,
               const std::vector<std::string>& hides = {}) {
    EXPECT_EQ(r.status, status);
    const std::string tail = r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    for (const std::string& s : shows) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << tail;
    for (const std::string& s : hides) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
}

// The largest residual of an equation that holds (an active one) in a
// full report's text or JSON; HUGE_VAL where one could not be evaluated
// or there is no equation.
double LargestActiveResidual(const std::string& out, bool json) {
    const size_t from = out.find(json ? "\n  \"equations\": [" : "\nEQUATIONS\n");
    if (from == std::string::npos) return HUGE_VAL;
    const size_t to = std::min(out.find(json ? "\n  \"conditionals\": " : "\n\n", from + 1), out.size());
    const std::string residual = json ? "\"residual\": " : "  residual ";
    double largest = -1;
    for (size_t at = out.find(residual, from); at < to; at = out.find(residual, at + 1)) {
        const char* number = out.c_str() + at + residual.size();
        char* end = nullptr;
        const double r = std::strtod(number, &end);
        if (end == number) return HUGE_VAL;
        // The rest of the equation's entry (its line) says whether it is active.
        const std::string rest = out.substr(at, out.find(json ? "}" : "\n", at) - at);
        if (rest.find(json ? "\"active\": false" : ", inactive]") == std::string::npos)
            largest = std::max(largest, std::fabs(r));
    }
    return largest < 0 ? HUGE_VAL : largest;
}

// What a solve and an integration show: the summary alone, the units of
// the headline values, the outlet pressures, the verdict before the values
// of a solve that did not converge, the origin of solved values and the
// variables outside the solved system, numbers in the JSON, the columns a
// step and --column add, a model that holds nothing over time, the
// progress of a long integration; a solve that ends ok reports the state
// it solved, every active equation's residual within its tolerance (also
// where the limits of a fixed duty solved parts of the model again on the
// way). Each command line with its status, the texts it must show and
// those it must not.
TEST_F(InspectTool, SolveAndIntegrationShowWhatAnEngineerLooksFor) {
    const struct {
        std::string args;
        int status;
        std::vector<std::string> shows, hides;
    } cases[] = {
        {kLiquidExchanger + "--set A_EXCH=40 --solve --summary KORVEL",
         0,
         {"MODEL KORVEL \"", "\n\nSOLVE\n  Q = 1.189409754 GJ/hr\n  HOTSIDE.TIN = 150 C\n  HOTSIDE.T = 20.64375024 C\n"
          "  HOTSIDE.P = 6 bar\n  COLDSIDE.TIN = 20 C\n", "  COLDSIDE.P = 4 bar\n", "  A_EXCH = 40 m2\n",
          "  converged after ", "\nRESULT ok\n"},
         {"\nMEMBERS\n", "\nVALUES\n", "\nEQUATIONS\n", "\nPROCEDURES\n", "SKIPPED LOOK-UPS", "\nCHECKS\n",
          "HOTSIDE.VF"}},
        {kLiquidExchanger + "--set A_EXCH=40 --solve KORVEL",
         0,
         {"\n  Q = 1.189409754  [variable, solved] lower", "\n  HOTSIDE.T = 20.64375024  [variable, solved] lower",
          "\n  A_EXCH = 40  [variable, user, statement 0, first 0, second 0] lower",
          "\n  COLDSIDE.VF = 0.5  [variable, default, not in the system] lower",
          "\n  (model): mirror ok, streams ok\n", "\n\nSOLVE\n  Q = "},
         {}},
        {kLiquidExchanger + "--set A_EXCH=-5 --solve --summary KORVEL",
         1,
         {"\nSOLVE\n  NOT CONVERGED after 0 iteration(s)",
          "    A_EXCH = -5 is below its lower bound 0\n  unsolved, where the solve stopped (no solution):\n    Q = 1 "
          "GJ/hr\n",
          "\nRESULT FAILED: fixed values were refused before solving: A_EXCH = -5 is below its lower bound 0\n"},
         {"\nSOLVE\n  Q = "}},
        {kLiquidExchanger + "--set A_EXCH=-5 --solve KORVEL", 1, {"\n  Q = 1  [variable, unsolved] lower"}, {}},
        // Heat from the environment reads the outlets' temperatures: the
        // outlets the equations need, found on models the tool makes as it
        // made this one (its inlets fixed, its values given); with them
        // connected it solves.
        {kLiquidExchanger + "--set A_EXCH=40 --set ENVHTTRANS=Yes --solve --summary KORVEL",
         1,
         {"(2 degrees of freedom); 2 unknowns that no equation determines: the outlets OUT_H and OUT_C have no "
          "stream connected, and the equations need their streams: connected, they determine 2 unknowns more; a "
          "stream connected to OUTS_H does in place of OUT_H"},
         {}},
        {kLiquidExchanger + "--set A_EXCH=40 --set ENVHTTRANS=Yes --connect OUT_H --solve --summary KORVEL",
         1,
         {"(1 degree of freedom); 1 unknown that no equation determines: the outlet OUT_C has no stream connected"},
         {"OUT_H has"}},
        {kLiquidExchanger + "--set A_EXCH=40 --set ENVHTTRANS=Yes --connect OUT_H --connect OUTS_C:S1 --solve --summary "
                            "KORVEL",
         0,
         {"\nRESULT ok\n"},
         {}},
        // A model whose set-up failed is not solved, and says so.
        {"--components WATER --option SITES=5000 --no-size-ranges --solve --summary KORVEL",
         3,
         {"\nSOLVE\n  NOT CONVERGED after 0 iteration(s); 0 equations, 0 unknowns\n  not solved: the lifecycle did not "
          "complete\n"},
         {}},
        // The findings solve parts of the system again on the way; the
        // report reads the state the solve left as the solve left it: a
        // value the model gave as an integer stays one, and no procedure
        // is called anew for the report.
        {kLiquidExchanger + "--set A_EXCH=40 --solve --json KORVEL",
         0,
         {"\"path\": \"A_EXCH\",\n      \"value\": 40,\n", "\"path\": \"NINTERVALSCI\",\n      \"value\": 10,\n",
          "\"path\": \"UEXP\",\n      \"value\": 1,\n      \"kind\": \"variable\",\n      "
          "\"valueKind\": \"integer\",\n",
          "\"value\": 1.1894097540948998,\n      \"kind\": \"variable\",\n      \"valueKind\": \"real\",\n      "
          "\"statement\": 0,\n      \"first\": 0,\n      \"second\": 0,\n      \"origin\": \"solved\"",
          "\"unit\": null,\n      \"inSystem\": false\n",
          "\"name\": \"Q\",\n        \"value\": 1.1894097540948998,\n        \"unit\": \"GJ/hr\",\n        "
          "\"inSystem\": true\n"},
         {"\"value\": \"40\"", "\"residuals\": 1,"}},
        // A fixed duty within what the inlets allow, the area free.
        {kLiquidExchanger + "--set A_EXCH.SPEC=Free --set Q=0.9 --set Q.SPEC=Fixed --solve KORVEL",
         0,
         {"\n  HOTSIDE.PLIQ(1).T = 54.2899441  [variable, solved]", "\n  A_EXCH = 6.303026163 m2\n", "\nRESULT ok\n"},
         {}},
        {kLiquidExchanger + "--set A_EXCH.SPEC=Free --set Q=0.9 --set Q.SPEC=Fixed --solve --json KORVEL",
         0,
         {"\"path\": \"HOTSIDE.PLIQ(1).T\",\n      \"value\": 54.28994410484649,", "\"result\": \"ok\""},
         {}},
        {kLiquidExchanger + "--set A_EXCH=40 --solve --json --summary KORVEL",
         0,
         {"\"solve\": {", "\"checks\": ["},
         {"\n  \"members\": [", "\n  \"values\": [", "\n  \"equations\": [", "\n  \"procedures\": ["}},
        // A stepped variable and a followed one are columns, with units, by
        // the names the model gives them; a path of a headline value adds
        // none.
        {kHoldup + "--integrate 2:4 --step-change in_h.f=300 --column \"hotoutvol(1).p\" --column q --summary KORVEL",
         0,
         {"  IN_H.F = 100 kmol/hr\n  HOTOUTVOL(1).P = 6 bar\n",
          "  time 0 is the state before the change, 0+ the state just after it (what the holdups hold as it was, "
          "every other value at once)\n  time [h]   Q [GJ/hr] HOTSIDE.TIN [C]",
          " HOTOUTVOL(1).V [m3] IN_H.F [kmol/hr] HOTOUTVOL(1).P [bar]\n", "\n        0+ ", "\nRESULT ok\n"},
         {"korvel-inspect: --integrate: step", "in_h.f", "hotoutvol", " q [GJ/hr]", "\n  q = "}},
        // Without a holdup each step is a steady state; a long integration
        // says how far it got.
        {kLiquidExchanger + "--set A_EXCH=40 --integrate 2:1000 --step-change IN_H.T=160 --summary KORVEL",
         0,
         {"\n  no equation reads a time derivative (the model holds nothing over time): each step is the steady state "
          "at the fixed values of its time\n",
          "korvel-inspect: --integrate: step 100 of 1000, time 0.2 h\n",
          "korvel-inspect: --integrate: step 900 of 1000, time 1.8 h\n", "\nRESULT ok\n",
          "\n  one step in 10 of the 1000 shown, and the last (--csv writes every step)\n"},
         {"step 1000 of 1000"}},
        // A boiling water holdup whose step to 0.15 h Newton misses from the
        // step before: it is reached whole all the same (the only solution
        // of that step in the stable phase state), not in pieces.
        {kBoilingHoldup + "--integrate 0.3:4 --step-change IN_F_H=-0.23772053520620179 --column VF --summary "
                          "KORVELDYNVOL",
         0,
         {"  implicit Euler, 4 fixed step(s) of 0.075 h to time 0.3 h ", "\n      0.15 118.8332635  3.442554834 ",
          " 0.1409072412\n", " step(s) converged whole only from another start than the step before",
          "\nRESULT ok\n"},
         {"in pieces"}},
        {kBoilingHoldup + "--integrate 0.3:4 --step-change IN_F_H=-0.23772053520620179 --json --summary KORVELDYNVOL",
         0,
         {"\"M\": 3.44255", "\"stepsInPieces\": 0,\n    \"piecedSteps\": [],\n    \"stepsRestarted\": "},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Inspect(c.args);
        ExpectRun(r, c.status, c.shows, c.hides);
        const bool solved = c.status == 0 && c.args.find("--solve") != std::string::npos;
        if (solved && c.args.find("--summary") == std::string::npos) {
            EXPECT_LE(LargestActiveResidual(r.out, c.args.find("--json") != std::string::npos), 1e-9);
        }
    }
}

// The arguments of an exchanger with electrolyte sides: the components
// with the chemistry's type of each, the cold side's phases (the hot side's
// are Vapor-Liquid), the area and the inlets' states past their flows.
std::string ElectrolyteSides(const std::vector<std::pair<std::string, std::string>>& types,
                             const std::string& coldPhases, const std::string& area, const std::string& hot,
                             const std::string& cold) {
    std::string comps, chemistry;
    for (const auto& [c, type] : types) {
        comps += (comps.empty() ? "" : ",") + c;
        chemistry += "--set \"Chemistry.GLOBAL:CTYPE(" + c + ")=" + type + "\" ";
    }
    return "--components " + comps + " --option CHEMISTRY=GLOBAL --option TRUE-COMP=Yes "
           "--global-structure Chemistry.GLOBAL=CHEMISTRY " + chemistry +
           "--set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=" + coldPhases +
           " --set U.SPEC=Fixed --set A_EXCH=" + area + " --fix-inlets \"IN_H:F=100," + hot +
           "\" --fix-inlets \"IN_C:F=100," + cold + "\" ";
}

// Sides of water and ammonia as an ion (hydrogen sulphide with them in
// one case), whose electrolyte flashes converge from the state that fixing
// the inlets left them in: each solves to its outlets, a cold side of one
// liquid too, and integrates from there over a step of the hot inlet. A
// way to hold a value of the inlet is worked out on the solved model
// without moving it: the report reads the solution.
TEST_F(InspectTool, ElectrolyteSidesSolveFromTheInletsState) {
    const std::vector<std::pair<std::string, std::string>> ammonia = {{"WATER", "VLE"}, {"AMMONIA", "Ion"}},
                                                           sulphide = {{"WATER", "VLE"}, {"AMMONIA", "Ion"},
                                                                       {"HYDROGEN-SULFIDE", "VLE"}};
    const std::string hot = "P=3,Z(WATER)=0.9,Z(AMMONIA)=0.1", cold = "T=20,P=3,Z(WATER)=0.85,Z(AMMONIA)=0.15";
    const struct {
        std::string args;
        std::vector<std::string> shows;
    } cases[] = {
        {ElectrolyteSides(ammonia, "Vapor-Liquid", "20", "T=120," + hot, cold) + "--solve --summary KORVEL",
         {"  Q = 1.363764978 GJ/hr\n", "  HOTSIDE.T = 61.93847053 C\n", "  COLDSIDE.T = 109.9935546 C\n"}},
        {ElectrolyteSides(ammonia, "Vapor-Liquid", "40", "T=125," + hot, cold) + "--solve --summary KORVEL",
         {"  Q = 2.136393127 GJ/hr\n", "  HOTSIDE.T = 61.18662636 C\n", "  COLDSIDE.T = 119.7426747 C\n"}},
        {ElectrolyteSides(sulphide, "Vapor-Liquid", "40",
                          "T=120,P=3,Z(WATER)=0.8,Z(AMMONIA)=0.1,Z(HYDROGEN-SULFIDE)=0.1",
                          "T=20,P=3,Z(WATER)=0.85,Z(AMMONIA)=0.1,Z(HYDROGEN-SULFIDE)=0.05") +
             "--solve --summary KORVEL",
         {"  Q = 1.961634987 GJ/hr\n", "  HOTSIDE.T = 78.74337318 C\n", "  COLDSIDE.T = 118.331581 C\n"}},
        {ElectrolyteSides(ammonia, "Liquid-Only", "20", "T=80," + hot, cold) + "--solve --summary KORVEL",
         {"  Q = 0.4973311203 GJ/hr\n", "  HOTSIDE.T = 30.83172842 C\n", "  COLDSIDE.T = 74.08606377 C\n"}},
        {ElectrolyteSides(ammonia, "Vapor-Liquid", "20", "T=120," + hot, cold) +
             "--set HOTSIDE.TIN=100 --solve KORVEL",
         {"give IN_H.T in --fix-inlets IN_H (T=100)",
          "\n  HOTSIDE.PEFLASH2(1).T = 61.93847053  [variable, solved]",
          "\n  HOTSIDE.PEFLASH2(1).LF = 0.8921851043  [variable, solved]"}},
        // Integrated from that solution, the hot inlet stepped.
        {ElectrolyteSides(ammonia, "Vapor-Liquid", "20", "T=120," + hot, cold) +
             "--set HOTOUTMODE=Dynamic --integrate 1:2 --step-change IN_H.T=125 --summary KORVEL",
         {"\n         0 1.363764978             120   61.93847053 ",
          "\n         1 1.784790286             125   89.94650447 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::vector<std::string> shows = c.shows;
        shows.push_back("\nRESULT ok\n");
        ExpectRun(Inspect(c.args), 0, shows);
    }
}

// Sides of water, ammonia and hydrogen sulphide whose electrolyte flashes
// do not converge from the state that fixing the inlets left them in, but
// do from their values before (their defaults): the solve starts again
// there and says so, to the solution a solve from the defaults reaches
// (balances closed), the integration from it too. A side that converges
// from the inlets' state keeps that solution, which the defaults do not
// reach; where neither start converges, the first's failure is shown.
TEST_F(InspectTool, ElectrolyteSidesStartAgainFromTheirDefaults) {
    auto types = [](const std::string& ammonia, const std::string& sulphide) {
        return std::vector<std::pair<std::string, std::string>>{
            {"WATER", "VLE"}, {"AMMONIA", ammonia}, {"HYDROGEN-SULFIDE", sulphide}};
    };
    auto z = [](const std::string& water, const std::string& ammonia, const std::string& sulphide) {
        return "Z(WATER)=" + water + ",Z(AMMONIA)=" + ammonia + ",Z(HYDROGEN-SULFIDE)=" + sulphide;
    };
    const std::string again = "\n  started again from the values fixing the inlets moved, as they were before: "
                              "from the inlets' state the solve did not converge in ";
    const std::string lean = "T=120,P=3," + z("0.85", "0.1", "0.05"), rich = "T=100,P=3," + z("0.8", "0.1", "0.1");
    const std::string noSulphide = "T=20,P=3," + z("0.85", "0.15", "0");
    const struct {
        std::string args;
        int status;
        std::vector<std::string> shows, hides;
    } cases[] = {
        {ElectrolyteSides(types("Ion", "Ion"), "Vapor-Liquid", "20", lean, "T=20,P=3," + z("0.85", "0.1", "0.05")) +
             "--solve --summary KORVEL",
         0,
         {again + "76 iteration(s)\n", "  Q = 1.52867696 GJ/hr\n", "  HOTSIDE.T = 81.45280806 C\n",
          "  COLDSIDE.T = 113.0737404 C\n"},
         {}},
        {ElectrolyteSides(types("Ion", "Ion"), "Vapor-Liquid", "20", lean, "T=20,P=3," + z("0.85", "0.1", "0.05")) +
             "--solve --summary --json KORVEL",
         0,
         {"\"firstStartIterations\": 76,", "\"converged\": true,"},
         {}},
        {ElectrolyteSides(types("Ion", "Ion"), "Liquid-Only", "40", lean, "T=20,P=3," + z("0.8", "0.15", "0.05")) +
             "--solve --summary KORVEL",
         0,
         {again + "46 iteration(s)\n", "  Q = 1.036769445 GJ/hr\n", "  HOTSIDE.T = 104.2570673 C\n",
          "  COLDSIDE.T = 119.9959658 C\n"},
         {}},
        {ElectrolyteSides(types("Dis", "Ion"), "Vapor-Liquid", "10", lean, noSulphide) + "--solve --summary KORVEL",
         0,
         {again + "42 iteration(s)\n", "  Q = 1.173446757 GJ/hr\n", "  HOTSIDE.T = 99.6517943 C\n",
          "  COLDSIDE.T = 105.3932597 C\n"},
         {}},
        // The integration starts from the steady state the second start
        // reached.
        {ElectrolyteSides(types("Ion", "Ion"), "Vapor-Liquid", "40", rich, "T=25,P=3," + z("0.85", "0.15", "0")) +
             "--set HOTOUTMODE=Dynamic --integrate 1:2 --step-change IN_H.T=105 --summary KORVEL",
         0,
         {again + "38 iteration(s)\n", "\n         0 0.9041112271             100   42.04045065 ",
          "\n         1   1.04531765             105    46.9253589 "},
         {}},
        // Converged from the inlets' state: no second start.
        {ElectrolyteSides(types("Dis", "Ion"), "Vapor-Liquid", "10", "T=100,P=3," + z("0.85", "0.1", "0.05"),
                          noSulphide) +
             "--solve --summary KORVEL",
         0,
         {"  Q = 0.7002068039 GJ/hr\n", "  HOTSIDE.T = 53.44014059 C\n", "  COLDSIDE.T = 85.17774382 C\n"},
         {"started again"}},
        // Neither start converges: the first start's report.
        {ElectrolyteSides(types("Dis", "Ion"), "Vapor-Liquid", "40", "T=100,P=1.5," + z("0.8", "0.1", "0.1"),
                          "T=25,P=1.5," + z("0.85", "0.15", "0")) +
             "--solve --summary KORVEL",
         1,
         {"\n  NOT CONVERGED after 42 iteration(s); 184 equations, 184 unknowns\n",
          "the start solved the 138 blocks of the block-triangular order one by one in 137 iteration(s)\n",
          "    Q = 5.443712281 GJ/hr\n", "\nRESULT FAILED: the steady state did not converge\n"},
         {"started again"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::vector<std::string> shows = c.shows;
        if (c.status == 0 && c.args.find("--json") == std::string::npos) shows.push_back("\nRESULT ok\n");
        ExpectRun(Inspect(c.args), c.status, shows, c.hides);
    }
}

// Every step in which a flash's phases change is named, the flash by its
// path and by what it computes (a holdup's contents, a side's outlet or
// inlet), and so is the state just after the change; apart from them, the
// steps that converged only when restarted on the phase state a Newton
// step pointed to. Steam cooled by a jump of the cooling water and the
// area: the outlet condenses at once, the holdup's vapour is gone only in
// step 4, though step 1 was restarted on a state without it. The text and
// the JSON; a holdup whose steam appears and whose liquid then boils away;
// a side's inlet stepped below its dew point; a liquid holdup, where
// nothing changes phase.
TEST_F(InspectTool, PhaseChangesAreNamedByTheStepTheyHappenIn) {
    const std::string cooler =
        "--components WATER --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
        "--set U=1.0 --set A_EXCH=1 --set HOTOUTMODE=Dynamic --fix-inlets IN_H:F=20,T=200,P=5 --fix-inlets "
        "IN_C:F=10,T=20,P=4 --integrate 3:600 --step-change IN_C.F=400 --step-change A_EXCH=30 --column "
        "\"HOTOUTVOL(1).VF\" --summary ";
    const std::string outlet = "HOTSIDE.PFLASH2(1), the hot side's outlet: the vapour vanishes";
    const std::string contents = "HOTOUTVOL(1).PFLASH2(1), the hot outlet holdup's contents: the vapour vanishes";
    const std::string holdup = "PFLASH2(1), the holdup's contents: ";
    const struct {
        std::string args;
        std::vector<std::string> shows, hides;
    } cases[] = {
        {cooler + "KORVEL",
         {"\n  just after the change (time 0+) a phase vanished or appeared:\n    " + outlet +
              "\n  in 1 step(s) a phase vanished or appeared:\n    step 4 (to time 0.02 h): " + contents +
              "\n  in 1 step(s) the iteration converged only when restarted on the phase state a Newton step pointed "
              "to:\n    step 1 (to time 0.005 h), restarted on: " +
              outlet + "; " + contents + "\n\nRESULT ok\n"},
         {}},
        {cooler + "--json KORVEL",
         {"\"afterChangePhases\": [\n      \"" + outlet +
              "\"\n    ],\n    \"stepsWithPhaseChanges\": 1,\n    \"phaseChangeSteps\": [\n      {\n        "
              "\"step\": 4,\n        \"time\": 0.02,\n        \"changed\": [\n          \"" +
              contents + "\"\n        ]\n      }\n    ],",
          "\"stepsRestartedOnPhases\": 1,\n    \"phaseRestartSteps\": [\n      {\n        \"step\": 1,\n        "
          "\"time\": 0.005,\n        \"restartedOn\": [\n          \"" +
              outlet + "\",\n          \"" + contents + "\"\n        ]"},
         {}},
        {kBoilingHoldup + "--integrate 0.3:4 --step-change IN_F_H=-0.23772053520620179 --summary KORVELDYNVOL",
         {"\n  in 2 step(s) a phase vanished or appeared:\n    step 1 (to time 0.075 h): " + holdup +
          "the vapour appears\n    step 4 (to time 0.3 h): " + holdup +
          "the liquid vanishes\n  in 1 step(s) the iteration converged only when restarted on the phase state a "
          "Newton step pointed to:\n    step 1 (to time 0.075 h), restarted on: " +
          holdup + "the vapour appears\n"},
         {}},
        {"--components WATER --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
         "--set A_EXCH=20 --set HOTOUTMODE=Dynamic --set PRESOPTHOT=Calculated --fix-inlets IN_H:F=100,T=150,P=3 "
         "--fix-inlets IN_C:F=1000,T=20,P=4 --integrate 1:10 --step-change IN_H.T=120 --summary KORVEL",
         {"\n  just after the change (time 0+) a phase vanished or appeared:\n    HOTSIDE.PFLASH2_IN(1), the hot side's "
          "inlet: the vapour vanishes, the liquid appears\n"},
         {" step(s) a phase vanished"}},
        {kHoldup + "--integrate 2:10 --step-change IN_H.T=160 --summary KORVEL",
         {"\nRESULT ok\n"},
         {"a phase vanished", "restarted on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRun(Inspect(c.args), 0, c.shows, c.hides);
    }
}

// Standard output alone (standard error dropped) and the exit status.
Output InspectOut(const std::string& args) {
    Output r;
    r.out = RunCommand(std::string(KV_INSPECT_EXE) + " " + args + " 2>" + kNull, &r.status);
    return r;
}

// One RESULT line ends the run, its last line, and says what the exit
// status says: the report, the solve, the integration and the Jacobian
// check come before it, with or without --summary; the JSON's "ok" (its
// first key) agrees, and its "result" is the last.
TEST_F(InspectTool, OneResultLineEndsTheRunAndAgreesWithItsStatus) {
    const struct {
        std::string args;
        int status;
        std::string result;
    } cases[] = {
        {kLiquidExchanger + "--set A_EXCH=40 --solve", 0, "ok"},
        // Fixed values refused before solving are the reason, each named,
        // not a solve that did not converge (one that ran and did not
        // converge says so); an integration from there does not complete.
        {kLiquidExchanger + "--set A_EXCH=-5 --solve", 1,
         "FAILED: fixed values were refused before solving: A_EXCH = -5 is below its lower bound 0"},
        {kLiquidExchanger + "--set A_EXCH=-5 --set U=-1 --set HOTOUTMODE=Dynamic --integrate 2:2", 1,
         "FAILED: fixed values were refused before solving: A_EXCH = -5 is below its lower bound 0, U = -1 is below "
         "its lower bound 1e-05, U_REF = -1 is below its lower bound 0; the integration did not complete"},
        {kLiquidExchanger + "--set ENVHTTRANS=Yes --set A_EXCH.SPEC=Free --set Q=3 --set Q.SPEC=Fixed --connect OUT_H "
                            "--connect OUT_C --solve",
         1, "FAILED: the steady state did not converge"},
        {kLiquidExchanger + "--set A_EXCH=2000 --solve", 1,
         "FAILED: the solution breaks a physical limit (its findings)"},
        {kHoldup + "--integrate 2:2 --step-change IN_H.T=-300", 1, "FAILED: the integration did not complete"},
        {kLiquidExchanger + "--set A_EXCH=40 --solve --check-jacobian", 0, "ok"},
        {"--components WATER,ETHANOL --option SITES=1001 --option POLY-ATT=ZMOM,SZMOM --set POLYMER_IN_HOT=Yes", 3,
         "REFUSED MODEL VALUES"},
        // A refused value and a set-up that failed: both reasons.
        {"--components WATER,ETHANOL --option SITES=1001 --option POLY-ATT=ZMOM,SZMOM --set POLYMER_IN_HOT=Yes "
         "--list CI1=SAND --set SOLIDSPRESENT=Yes --set STREAMCLASS=MIXCIPSD --set CI_IN_FEED_HOT=Yes "
         "--set IN_H.PSDCI=2 --set IN_H.NINTERVALSCI=6000",
         3,
         "REFUSED MODEL VALUES; FAILED: SetUpEquations of IN_H returned -30: a size beyond the range the library "
         "gives it: PSDCI 2 times NINTERVALSCI 6000 = 12000 intervals, more than 10000"},
    };
    for (const auto& c : cases)
        for (const std::string form : {"", "--summary ", "--json ", "--json --summary "}) {
            const bool json = form.find("--json") != std::string::npos;
            SCOPED_TRACE(form + c.args);
            const Output r = InspectOut(c.args + " " + form + "KORVEL");
            EXPECT_EQ(r.status, c.status);
            const std::string last =
                json ? "\n  \"result\": \"" + c.result + "\"\n}\n" : "\nRESULT " + c.result + "\n";
            const size_t at = r.out.find(json ? "\n  \"result\": " : "\nRESULT ");
            EXPECT_EQ(at, r.out.size() - std::min(r.out.size(), last.size())) << r.out.substr(std::min(at, r.out.size()));
            EXPECT_EQ(r.out.substr(std::min(at, r.out.size())), last);
            if (json) {
                EXPECT_EQ(r.out.rfind(std::string("{\n  \"ok\": ") + (c.status == 0 ? "true" : "false") + ",\n", 0), 0u);
            }
        }
}

// A library that uses a member past its operator* reaches nothing the
// platform holds with that use: the run fails, naming the owner, the
// member, the use, how often and in which pass, in the text (with
// --summary too), the JSON and the RESULT line. The test models' BYPASS
// does so with its own members and a sub-model's in an array, in each of
// the lifecycle's two rounds.
TEST_F(InspectTool, AMemberUsedPastItsOperatorStarFailsTheRunNamingIt) {
    const std::string lib = std::string("--lib ") + KV_TESTMODELS_LIB + " ";
    const std::string result =
        "FAILED: members used past their operator*: X assigned, SUB(1).TREF assigned, K made a term";
    for (const std::string form : {"", "--summary "}) {
        SCOPED_TRACE(form);
        const Output r = InspectOut(lib + form + "BYPASS");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nUSES PAST OPERATOR* 3\n"
                             "  (model): X assigned, 2 time(s), in the lifecycle\n"
                             "  SUB(1): TREF assigned, 2 time(s), in the lifecycle\n"
                             "  (model): K made a term, 1 time(s), in the lifecycle\n\n"
                             "RESULT " + result + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(r.out.ends_with("\nRESULT " + result + "\n"));
    }
    const Output json = InspectOut(lib + "--json --summary BYPASS");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.rfind("{\n  \"ok\": false,", 0), 0u);
    EXPECT_NE(json.out.find("\"usesPastOperator\": {\n    \"count\": 3,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"object\": \"SUB(1)\",\n        \"member\": \"TREF\",\n        \"use\": \"assigned\",\n"
                            "        \"count\": 2,\n        \"passes\": [\n          \"the lifecycle\"\n        ]"),
              std::string::npos)
        << json.out;
    EXPECT_TRUE(json.out.ends_with("\"result\": \"" + result + "\"\n}\n")) << json.out;
    // The test models' others reach every member through its operator*.
    const Output clean = InspectOut(lib + "TESTVOL");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out.find("USES PAST OPERATOR*"), std::string::npos);
}

#ifndef _WIN32
// A report that cannot be written (a full device, standard output closed)
// ends the run with status 1 and says why on standard error, the text, the
// JSON and the help alike.
TEST_F(InspectTool, AReportThatCannotBeWrittenFailsTheRun) {
    const std::string lost =
        "korvel-inspect: the report could not be written to standard output: " + std::string(std::strerror(ENOSPC));
    const struct {
        std::string args, says;
    } cases[] = {
        {"--components WATER --json KORVEL >/dev/full", lost},
        {"--components WATER --summary KORVEL >/dev/full", lost},
        {kLiquidExchanger + "--set A_EXCH=40 --solve KORVEL >/dev/full", lost},
        {"--help >/dev/full", lost},
        {"--components WATER --json KORVEL >&-", "korvel-inspect: standard output is closed: the report has nowhere to go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        // Standard error to the pipe, standard output where the case says.
        const std::string err = RunCommand(std::string(KV_INSPECT_EXE) + " " + c.args.substr(0, c.args.rfind(' ')) +
                                               " 2>&1 " + c.args.substr(c.args.rfind(' ') + 1),
                                           &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, c.says + "\n");
    }
}
#endif

// A followed value that no equation of the system reads holds what its
// origin gave it (a gas's inlet density outside the system is its default
// of 20 kmol/m3): the SOLVE section, the trajectory, the CSV header and the
// JSON mark it, so that it does not pass for a result; a value the system
// reads is not marked.
TEST_F(InspectTool, AValueOutsideTheSystemIsMarkedAsNoResult) {
    const std::string gas =
        "--components NITROGEN --set HOTVALIDPHASES=Vapor-Only --set COLDVALIDPHASES=Vapor-Only --set U.SPEC=Fixed "
        "--set A_EXCH=10 --fix-inlets IN_H:F=100,T=150,P=10 --fix-inlets IN_C:F=150,T=20,P=10 "
        "--column HOTSIDE.RHO_IN --column \"HOTSIDE.PVAP(1).RHO\" --summary ";
    const std::string csv = "korvel-inspect-outside.csv";
    const struct {
        std::string args;
        std::vector<std::string> shows;
    } cases[] = {
        {gas + "--solve KORVEL",
         {"\n  HOTSIDE.RHO_IN = 20 kmol/m3  (not in the system: no equation reads it, so this is no result)\n",
          "\n  HOTSIDE.PVAP(1).RHO = 0.4094091476 kmol/m3\n"}},
        {gas + "--solve --json KORVEL",
         {"\"name\": \"HOTSIDE.RHO_IN\",\n        \"value\": 20,\n        \"unit\": \"kmol/m3\",\n        "
          "\"inSystem\": false\n",
          "\"unit\": \"kmol/m3\",\n        \"inSystem\": true\n"}},
        {gas + "--integrate 1:2 --csv " + csv + " KORVEL",
         {"\n  not in the system (no equation reads them, so their values are no result): HOTSIDE.RHO_IN\n",
          "\n  HOTSIDE.RHO_IN = 20 kmol/m3  (not in the system"}},
        {gas + "--integrate 1:2 --json KORVEL",
         {"\"inSystem\": {\n", "\"HOTSIDE.RHO_IN\": false,\n", "\"HOTSIDE.PVAP(1).RHO\": true\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const std::string& s : c.shows) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    }
    const std::string header = ReadFile(csv).substr(0, ReadFile(csv).find('\n') + 1);
    std::remove(csv.c_str());
    EXPECT_NE(header.find(",HOTSIDE.RHO_IN [kmol/m3] (not in the system),HOTSIDE.PVAP(1).RHO [kmol/m3]\n"),
              std::string::npos)
        << header;
}

// A fixed value that only a procedure call reads is that call's input, not
// a value outside the system: a flash's efficiency, which the equilibrium
// call of the cold side reads (at 0.5 the cold outlet leaves at 141 C in
// place of 123.8 C). The values, the SOLVE section, the trajectory and the
// JSON name the call, each where it shows what is in the system, and no
// note calls the value unread.
TEST_F(InspectTool, AValueOnlyAProcedureCallReadsIsNamedAsItsInput) {
    const std::string eff = "COLDSIDE.PFLASH2(1).EFF(TOLUENE)", call = "COLDSIDE.PFLASH2(1) Rig_Equilibrium1a";
    const std::string run =
        "--components WATER,BENZENE,TOLUENE --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Vapor-Liquid "
        "--set U=1.5 --set A_EXCH=20 --fix-inlets \"IN_H:F=30,T=200,P=8,Z(WATER)=1,Z(BENZENE)=0,Z(TOLUENE)=0\" "
        "--fix-inlets \"IN_C:F=60,T=90,P=2,Z(WATER)=0,Z(BENZENE)=0.4,Z(TOLUENE)=0.6\" --set \"" +
        eff + "=0.5\" --column \"" + eff + "\" ";
    const std::string input = "an input of the procedure call " + call;
    const struct {
        std::string args;
        std::vector<std::string> shows;  // in this order
        std::vector<std::string> absent;
    } cases[] = {
        {run + "--solve KORVEL",
         {"\n  " + eff + " = 0.5  [variable, user, statement 0, first 0, second 0, " + input + "] lower 0",
          "\n  COLDSIDE.T = 140.9820994 C\n", "\n  " + eff + " = 0.5  (" + input + ")\n", "\nRESULT ok\n"},
         {eff + " = 0.5  [variable, user, statement 0, first 0, second 0, not in the system", "USER VALUES UNREAD"}},
        {run + "--solve --json KORVEL",
         {"\"path\": \"" + eff + "\",\n      \"value\": 0.5,",
          "\"inSystem\": true,\n      \"inputOf\": [\n        \"" + call + "\"\n      ]\n    }",
          "\"name\": \"" + eff + "\",\n        \"value\": 0.5,\n        \"unit\": null,\n        \"inSystem\": true,\n"
          "        \"inputOf\": [\n          \"" + call + "\"\n        ]\n      }"},
         {"\"userValuesUnread\""}},
        {run + "--integrate 1:2 --summary KORVEL", {"\n  " + eff + " is " + input + "\n  time [h]", "\nRESULT ok\n"},
         {"not in the system"}},
        {run + "--integrate 1:2 --json KORVEL",
         {"\"" + eff + "\": true\n    },\n    \"inputOf\": {\n      \"" + eff + "\": [\n        \"" + call +
          "\"\n      ]\n    },"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Inspect(c.args);
        EXPECT_EQ(r.status, 0) << r.out.substr(0, 3000);
        size_t at = 0;
        for (const std::string& s : c.shows) {
            at = r.out.find(s, at);
            ASSERT_NE(at, std::string::npos) << s << "\n" << r.out.substr(0, 3000);
        }
        for (const std::string& s : c.absent) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    }
}

// The trajectory's file is the one the user names, written whole: a file
// its owner write-protected is refused before the run and kept, a link is
// written through and stays a link, a partial file an earlier run left
// goes once the file is whole. The file has every step; the text a bounded
// few, evenly spaced, and the last.
TEST_F(InspectTool, TheTrajectoryFileIsWrittenWholeWhereTheUserNamesIt) {
    namespace fs = std::filesystem;
    const std::string run = kLiquidExchanger + "--set A_EXCH=40 --step-change IN_H.T=160 --summary ";
    const fs::path dir = "korvel-inspect-trajectory-files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "t.csv").string();

    kvhost::WriteWhole(file, "kept\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Output r = Inspect(run + "--integrate 2:2 --csv " + file + " KORVEL");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("korvel-inspect: --csv: cannot write " + file + ": " + std::strerror(EACCES) +
                         " (the file is write-protected, mode 0444)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\nRESULT"), std::string::npos);
    EXPECT_EQ(ReadFile(file), "kept\n");
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);

    kvhost::WriteWhole(file + ".partial", "stale\n");
    r = Inspect(run + "--integrate 2:1000 --csv " + file + " KORVEL");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(file + ".partial"));
    const std::string lines = ReadFile(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1003);  // the header, 0, 0+ and every step
    const size_t table = r.out.find("\n  time [h] ");
    ASSERT_NE(table, std::string::npos) << r.out;
    const size_t end = r.out.find("\n  completed: ", table);
    EXPECT_EQ(std::count(r.out.begin() + static_cast<long>(table) + 1, r.out.begin() + static_cast<long>(end), '\n'),
              102);  // the header, 0, 0+ and 100 steps, the last without its line end
    EXPECT_NE(r.out.find("\n      1.98 1.291176985 "), std::string::npos);
    EXPECT_NE(r.out.find("\n         2 1.291176985 "), std::string::npos);
    EXPECT_EQ(r.out.find("\n     1.982 "), std::string::npos);
#ifndef _WIN32
    fs::create_symlink("t.csv", dir / "link.csv");
    r = Inspect(run + "--integrate 2:3 --csv " + (dir / "link.csv").string() + " KORVEL");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
    const std::string linked = ReadFile(file);
    EXPECT_EQ(std::count(linked.begin(), linked.end(), '\n'), 6);
#endif
    fs::remove_all(dir);
}

// --integrate solves the steady state, changes fixed values at time 0 (an
// inlet's enthalpy with its temperature) and prints the trajectory in the
// model's time unit, as text, JSON and CSV: time 0 before the change and
// just after it, when the exchanger's outlet has followed the inlet and the
// holdup after it still holds what it held. A change it cannot make stops
// it with status 1, says why, and leaves the CSV file as it was.
TEST_F(InspectTool, IntegratePrintsTheTrajectoryAfterAStep) {
    const std::string csv = "korvel-inspect-trajectory.csv";
    std::remove(csv.c_str());
    Output r = Inspect(kHoldup + "--integrate 2:10 --step-change IN_H.T=160 --csv " + csv + " KORVEL");
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.find("\nSOLVE"));
    const size_t at = r.out.find("\nTRANSIENT\n");
    ASSERT_NE(at, std::string::npos);
    const std::string transient = r.out.substr(at);
    EXPECT_NE(transient.find("10 fixed step(s) of 0.2 h to time 2 h (the model's time unit: 3600 s)"),
              std::string::npos)
        << transient;
    EXPECT_NE(transient.find("time [h]"), std::string::npos);
    EXPECT_NE(transient.find("HOTOUTVOL(1).T [C]"), std::string::npos);
    EXPECT_NE(transient.find("\n         2 "), std::string::npos) << transient;
    EXPECT_NE(transient.find("  completed: "), std::string::npos);
    EXPECT_NE(r.out.find("\nVALUES\n  (at the end of the integration, time 2 h)\n"), std::string::npos);
    const std::string lines = ReadFile(csv);
    std::remove(csv.c_str());
    EXPECT_EQ(lines.rfind("time [h],Q [GJ/hr],HOTSIDE.TIN [C],HOTSIDE.T [C],HOTSIDE.P [bar],", 0), 0u) << lines;
    // The header, time 0 before and after the change, and 10 steps.
    std::vector<std::vector<std::string>> rows;
    for (size_t from = 0, end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1)
        rows.push_back(Fields(lines.substr(from, end - from)));
    ASSERT_EQ(rows.size(), 13u) << lines;
    auto column = [&](const std::string& head) {
        return static_cast<size_t>(std::find(rows[0].begin(), rows[0].end(), head) - rows[0].begin());
    };
    auto number = [&](size_t row, const std::string& head) { return std::stod(rows[row].at(column(head))); };
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(rows[2][0], "0");
    EXPECT_EQ(rows[12][0], "2");
    EXPECT_EQ(number(1, "IN_H.T [C]"), 150);
    EXPECT_EQ(number(2, "IN_H.T [C]"), 160);
    // The exchanger holds nothing: its duty and outlet are where the steps
    // leave them at once; the holdup's contents have not moved yet.
    for (const char* jumps : {"Q [GJ/hr]", "HOTSIDE.T [C]", "COLDSIDE.T [C]"})
        EXPECT_NEAR(number(2, jumps), number(12, jumps), 1e-9 * std::fabs(number(12, jumps))) << jumps;
    EXPECT_GT(std::fabs(number(2, "Q [GJ/hr]") - number(1, "Q [GJ/hr]")), 0.05);
    for (const char* held : {"HOTOUTVOL(1).T [C]", "HOTOUTVOL(1).M [kmol]"})
        EXPECT_EQ(number(2, held), number(1, held)) << held;

    r = Inspect(kHoldup + "--integrate 2:2 --step-change IN_H.T=160 --json KORVEL");
    EXPECT_EQ(r.status, 0);
    for (const char* key : {"\"transient\": {", "\"completed\": true", "\"name\": \"h\"", "\"failedStep\": null",
                            "\"HOTOUTVOL(1).T\": ", "\"valuesTime\": 2,", "\"aboveTolerance\": {", "\"states\": ",
                            "\"units\": {\n      \"Q\": \"GJ/hr\",", "\"time\": 0,\n        \"step\": 0,\n        \"afterChange\": true,"})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;

    // Steps of 2e-6 h, those of the most steps the option takes over 2 h,
    // each resolved to the rounding floor of its difference quotients.
    r = Inspect(kHoldup + "--integrate 6e-6:3 --step-change IN_H.T=160 KORVEL");
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.find("\nTRANSIENT"));
    EXPECT_NE(r.out.find("3 fixed step(s) of 2e-06 h"), std::string::npos);
    EXPECT_NE(r.out.find("  completed: "), std::string::npos);

    // Runs that do not reach the end leave an existing CSV file as it was
    // and say so: a temperature the side's liquid model cannot take, and a
    // steady state that is not solved (an area below its bound).
    const struct {
        std::string args, shows;
    } unfinished[] = {
        {kHoldup + "--step-change IN_H.T=-300",
         "NOT COMPLETED\n  the change at time 0 was refused:\n    IN_H.T = -300 is below its lower bound"},
        {kLiquidExchanger + "--set A_EXCH=-5 --set HOTOUTMODE=Dynamic",
         "NOT COMPLETED\n  not integrated: the steady state it starts from was not solved\n"},
    };
    for (const auto& c : unfinished) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(kvhost::WriteWhole(csv, "kept\n"), "");
        r = Inspect(c.args + " --integrate 2:2 --csv " + csv + " --summary KORVEL");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("korvel-inspect: --csv: the integration did not complete: " + csv +
                             " is left as it was; nothing written\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\nRESULT FAILED: "), std::string::npos);
        EXPECT_NE(r.out.find("the integration did not complete; the trajectory was not written\n"), std::string::npos);
        EXPECT_EQ(ReadFile(csv), "kept\n");
        EXPECT_EQ(ReadFile(csv + ".partial"), "");
    }
    std::remove(csv.c_str());
#ifndef _WIN32
    // A device that takes nothing: the failure shows at the close.
    r = Inspect(kHoldup + "--integrate 2:2 --step-change IN_H.T=160 --csv /dev/full --summary KORVEL");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("korvel-inspect: --csv: cannot write /dev/full: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nRESULT FAILED: the trajectory was not written\n"), std::string::npos) << r.out;
#endif
}

namespace {

// A run of the exchanger, its status and what its output shows.
struct ShownCase {
    const char* what;
    std::string args;
    int status;
    std::vector<std::string> says;  // in the output, in this order
};

// The output from the line `from` on, which must show each of `says` in
// that order.
std::string ShownInOrder(const std::string& out, const std::string& from, const std::vector<std::string>& says) {
    const std::string section = out.substr(std::min(out.find(from), out.size()));
    size_t at = 0;
    for (const std::string& s : says) {
        at = section.find(s, at);
        EXPECT_NE(at, std::string::npos) << s << "\n" << section;
        if (at == std::string::npos) break;
    }
    return section;
}

}  // namespace

// A solution the equations hold but that breaks a physical limit they do
// not state ends with a finding and status 1, in a steady solve and at any
// step of an integration (the first step where it holds is named); the
// same exchanger on the right side of each limit ends with status 0.
TEST_F(InspectTool, SolutionsThatBreakAPhysicalLimitEndWithAFinding) {
    const std::string water =
        "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed ";
    const std::string cold = "--fix-inlets IN_C:F=150,T=20,P=4 ";
    const std::string dynamic = "--set HOTOUTMODE=Dynamic --fix-inlets IN_H:F=100,T=150,P=6 " + cold;
    const ShownCase cases[] = {
        {"a hot stream that does not flow still heats the cold one",
         water + "--set A_EXCH=40 --fix-inlets IN_H:F=0,T=150,P=6 " + cold + "--solve",
         1,
         {"energy is not conserved on the hot side: its stream does not flow (HOTSIDE.F = 0 kmol/hr, at most EPS = "
          "1e-05), yet it gives up 0.7378083698 GJ/hr (HOTSIDE.Q)"}},
        {"neither stream flows",
         water + "--set A_EXCH=40 --fix-inlets IN_H:F=0,T=150,P=6 --fix-inlets IN_C:F=0,T=20,P=4 --solve",
         1,
         {"energy is not conserved on the hot side", "yet it gives up 4.50284436e-05 GJ/hr (HOTSIDE.Q)",
          "energy is not conserved on the cold side", "yet it takes up 4.50284436e-05 GJ/hr (COLDSIDE.Q)"}},
        {"no flow and no area: nothing is exchanged",
         water + "--set A_EXCH=0 --fix-inlets IN_H:F=0,T=150,P=6 " + cold + "--solve",
         0,
         {"\n  converged after"}},
        {"reversed inlets with the crossover prevented",
         water + "--set A_EXCH=40 --fix-inlets IN_H:F=100,T=48,P=6 --fix-inlets IN_C:F=150,T=50,P=4 --solve",
         1,
         {"the hot side's inlet at 48 C is colder than the cold side's inlet at 50 C: heat cannot flow from the "
          "colder stream to the warmer"}},
        {"reversed inlets with the crossover allowed: heat flows from the cold side",
         water + "--set A_EXCH=40 --set LMTDMETHOD=AllowT-Crossover --fix-inlets IN_H:F=100,T=48,P=6 "
                 "--fix-inlets IN_C:F=150,T=50,P=4 --solve",
         0,
         {"\n  Q = -0.01738"}},
        {"the hot flow stepped down: its outlet passes the cold inlet at every step",
         water + "--set A_EXCH=40 " + dynamic + "--integrate 20:4 --step-change IN_H.F=10",
         1,
         {"\nSOLVE\n", "\n  converged after", "\n  completed: ",
          "\n  from step 1 (time 5 h) the solution breaks a physical limit, at 4 of 4 step(s):\n    the hot side "
          "leaves at 19.8893 C, past the cold side's inlet at 20 C"}},
        {"the area stepped up",
         water + "--set A_EXCH=5 " + dynamic + "--integrate 20:4 --step-change A_EXCH=2000",
         1,
         {"\n  from step 1 (time 5 h) the solution breaks a physical limit, at 4 of 4 step(s):\n    the hot side "
          "leaves at 19.8044 C"}},
        {"both inlets stepped below the cold side's holdup: the state just after the change breaks it, the step "
         "after it not",
         water + "--set A_EXCH=5 --set COLDINMODE=Dynamic --fix-inlets IN_H:F=100,T=150,P=6 " + cold +
             "--integrate 100:1 --step-change IN_H.T=15 --step-change IN_C.T=10",
         1,
         {"\n  completed: ",
          "\n  just after the change (time 0+) the solution breaks a physical limit:\n    the hot side's inlet at 15 C "
          "is colder than the cold side's inlet at 20 C"}},
        {"the hot side's drop stepped past its inlet's pressure: its outlet is held at the ramp's floor",
         water + "--set A_EXCH=10 " + dynamic + "--integrate 1:2 --step-change PDROPR_HOT=7",
         1,
         {"\n  completed: ",
          "\n  just after the change (time 0+) the solution breaks a physical limit:\n    the hot side's pressure drop "
          "PDROPR_HOT = 7 bar (given) is beyond what its inlet's 6 bar allows: at most 5.99998 bar, which leaves the "
          "outlet at twice P_MIN (2e-05 bar); the model's ramp applies PDROP_HOT = 5.99998 bar in its place and holds "
          "the outlet at 1.7621e-05 bar, which is no operating point\n",
          "\n  from step 1 (time 0.5 h) the solution breaks a physical limit, at 2 of 2 step(s):\n    the hot side's "
          "pressure drop PDROPR_HOT = 7 bar (given)"}},
        {"a step that breaks nothing", water + "--set A_EXCH=10 " + dynamic + "--integrate 2:2 --step-change IN_H.T=160",
         0,
         {"\n  completed: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Output r = Inspect(c.args + " KORVEL");
        EXPECT_EQ(r.status, c.status);
        const std::string solve = ShownInOrder(r.out, "\nSOLVE\n", c.says);
        if (c.status == 0) {
            EXPECT_EQ(solve.find("breaks a physical limit"), std::string::npos) << solve;
        }
    }
    // The JSON names the findings of the solve, and the integration's step,
    // time and findings.
    const Output r = Inspect(water + "--set A_EXCH=40 " + dynamic +
                             "--integrate 20:4 --step-change IN_H.F=10 --json KORVEL");
    EXPECT_EQ(r.status, 1);
    const size_t at = r.out.find("\"transient\": {");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(r.out.find("\"findings\": {\n      \"step\": 1,\n      \"time\": 5,\n      \"steps\": 4,\n      "
                         "\"found\": [\n        \"the hot side leaves at 19.8893 C",
                         at),
              std::string::npos)
        << r.out.substr(at, 3000);
    // The exchanger holds nothing: just after the change it is where the
    // steps find it. The state just after the change has its own key.
    EXPECT_NE(r.out.find("\"afterChangeFindings\": [\n      \"the hot side leaves at 19.8893 C", at), std::string::npos)
        << r.out.substr(at, 3000);
    const Output after = Inspect(water + "--set A_EXCH=5 --set COLDINMODE=Dynamic --fix-inlets IN_H:F=100,T=150,P=6 " +
                                 cold + "--integrate 100:1 --step-change IN_H.T=15 --step-change IN_C.T=10 --json KORVEL");
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.out.find("\"afterChangeFindings\": [\n      \"the hot side's inlet at 15 C is colder"), std::string::npos)
        << after.out.substr(std::min(after.out.find("\"transient\": {"), after.out.size()), 3000);
}

// A run that fails names what made it fail, first. A pressure drop stepped
// past its inlet's pressure is named where the state just after the change
// or a step does not converge, as the steady solve names it (steam at 5
// bar, benzene at 1.5 bar); a drop within names none. An integration does
// not start from a steady state that breaks a physical limit, and says
// what it breaks. A fixed duty the inlets at such a point cannot give is
// named there, from the stream each side takes in at that point (a
// holdup's, where one feeds the side); so it is, first, at a point that
// converges and shows what it causes, but for a drop beyond the inlet,
// which that point names itself. A steady solve names, before the
// solver's words, a hot inlet colder than the cold one where the crossover
// is prevented, a mean temperature difference beyond the inlets' span and
// a duty asked of no area.
TEST_F(InspectTool, FailingRunsNameTheirCause) {
    auto side = [](const std::string& component, const std::string& inlet) {
        return "--components " + component +
               " --set HOTVALIDPHASES=Vapor-Liquid --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
               "--set A_EXCH=1 --set HOTOUTMODE=Dynamic --fix-inlets IN_H:" +
               inlet + " --fix-inlets IN_C:F=10,T=20,P=4 --summary ";
    };
    const std::string steam = side("WATER", "F=20,T=200,P=5"), benzene = side("BENZENE", "F=20,T=120,P=1.5");
    const std::string water =
        "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only --set U.SPEC=Fixed "
        "--set A_EXCH=40 --set HOTOUTMODE=Dynamic --summary ";
    const std::string drop = "the hot side's pressure drop PDROPR_HOT = ";
    // A duty fixed with the area free, the hot inlet stepped from 150 to 30 C.
    const std::string liquid = "--components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only ";
    const std::string duty = liquid + "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set Q=0.5 --set Q.SPEC=Fixed ";
    const std::string inlets = "--fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4 ";
    const std::string stepped = "--integrate 2:4 --step-change IN_H.T=30 --summary ";
    const std::string beyond = "Q = 0.5 GJ/hr is beyond what the inlets allow: from 0 to ";
    // A duty within the inlets' most (1.19 GJ/hr) that a colder hot inlet
    // leaves beyond it, where the floor of the mean difference lets the
    // points converge.
    const std::string sevenBar =
        "7 bar (given) is beyond what its inlet's 6 bar allows: at most 5.99998 bar, which leaves the outlet at twice "
        "P_MIN (2e-05 bar); the model's ramp applies PDROP_HOT = 5.99998 bar in its place and holds the outlet at "
        "1.7621e-05 bar, which is no operating point";
    const std::string nearMost = liquid + "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set Q=1.1 --set Q.SPEC=Fixed ";
    const ShownCase cases[] = {
        {"steam's drop stepped past its inlet's 5 bar",
         steam + "--integrate 1:4 --step-change PDROPR_HOT=5.5",
         1,
         {"\n  the state just after the change could not be computed (" + drop +
              "5.5 bar (given) is beyond what its inlet's 5 bar allows: at most 4.99998 bar, which leaves the outlet "
              "at twice P_MIN (2e-05 bar); the model's ramp applies PDROP_HOT = 4.99998 bar in its place and holds the "
              "outlet at 1.81401e-05 bar, which is no operating point; the line search found no decrease",
          "\n  NOT COMPLETED after 0 step(s)\n  " + drop + "5.5 bar (given) is beyond what its inlet's 5 bar allows",
          "which is no operating point\n  step 1 of 4, from time 0 to 0.25, did not converge",
          "\nRESULT FAILED: the integration did not complete\n"}},
        {"benzene's drop stepped past its inlet's 1.5 bar",
         benzene + "--integrate 1:4 --step-change PDROPR_HOT=2.25",
         1,
         {"\n  the state just after the change could not be computed (" + drop +
              "2.25 bar (given) is beyond what its inlet's 1.5 bar allows: at most 1.49998 bar",
          "\n  NOT COMPLETED after 0 step(s)\n  " + drop + "2.25 bar (given) is beyond what its inlet's 1.5 bar allows",
          "which is no operating point\n  step 1 of 4, from time 0 to 0.25, did not converge"}},
        {"benzene's steady state, which those start from", benzene + "--integrate 1:4", 0, {"\n  completed: "}},
        {"steam's drop stepped within its inlet's pressure", steam + "--integrate 1:4 --step-change PDROPR_HOT=1", 0,
         {"\n  completed: "}},
        {"reversed inlets: the steady state breaks a limit, and is no start",
         water + "--fix-inlets IN_H:F=100,T=48,P=6 --fix-inlets IN_C:F=150,T=50,P=4 --integrate 1:1",
         1,
         {"\n  NOT COMPLETED\n  not integrated: the steady state it starts from breaks a physical limit:\n    the hot "
          "side's inlet at 48 C is colder than the cold side's inlet at 50 C: heat cannot flow",
          "\nRESULT FAILED: the solution breaks a physical limit (its findings); the integration did not complete\n"}},
        {"a fixed duty the stepped inlet cannot give, named at 0+ and at the step",
         duty + "--set HOTOUTMODE=Dynamic " + inlets + stepped,
         1,
         {"\n  the state just after the change could not be computed (" + beyond +
              "0.0847643 GJ/hr, the most where the hot side leaves at the cold inlet's 20 C (counter-current, however "
              "large the area); the line search found no decrease",
          "\n  NOT COMPLETED after 0 step(s)\n  " + beyond + "0.0847643 GJ/hr",
          "\n  step 1 of 4, from time 0 to 0.5, did not converge",
          "\nRESULT FAILED: the integration did not complete\n"}},
        {"an inlet holdup passes its warm water on at 0+; the step fails where the pieces cooled it too far",
         duty + "--set HOTINMODE=Dynamic " + inlets + stepped,
         1,
         {"\n  NOT COMPLETED after 1 step(s)\n  " + beyond +
              "0.348406 GJ/hr, the most where the hot side leaves at the cold inlet's 20 C (counter-current, however "
              "large the area); the hot side takes in 96.5541 kmol/hr at 61.7743 C there, from the holdup before it"
              "\n  step 2 of 4, from time 0.5 to 1, did not converge, nor in pieces down to 0.000488281 h from time "
              "0.82959"}},
        {"a fixed duty the stepped inlet cannot give at converged points: named before the crossing it causes",
         nearMost + "--set HOTOUTMODE=Dynamic " + inlets + "--integrate 2:4 --step-change IN_H.T=140 --summary ",
         1,
         {"\n  just after the change (time 0+) the solution breaks a physical limit:\n    Q = 1.1 GJ/hr is beyond what "
          "the inlets allow: from 0 to 1.09421 GJ/hr, the most where the hot side leaves at the cold inlet's 20 C "
          "(counter-current, however large the area)\n    the hot side leaves at 19.3132 C, past the cold side's "
          "inlet at 20 C",
          "\n  from step 1 (time 0.5 h) the solution breaks a physical limit, at 4 of 4 step(s):\n    Q = 1.1 GJ/hr "
          "is beyond what the inlets allow: from 0 to 1.09421 GJ/hr",
          ")\n    the hot side leaves at 19.3132 C, past"}},
        {"a fixed duty past the inlets by less than a crossing's tolerance: named alone at 0+ and at the end",
         nearMost + "--set HOTOUTMODE=Dynamic " + inlets + "--integrate 2:4 --step-change IN_H.T=140.55 --summary ",
         1,
         {"\n  just after the change (time 0+) the solution breaks a physical limit:\n    Q = 1.1 GJ/hr is beyond what "
          "the inlets allow: from 0 to 1.0997 GJ/hr, the most where the hot side leaves at the cold inlet's 20 C "
          "(counter-current, however large the area)\n  at the end (time 2 h) the solution breaks a physical "
          "limit:\n    Q = 1.1 GJ/hr is beyond what the inlets allow: from 0 to 1.0997 GJ/hr",
          "\nRESULT FAILED: the state just after the change breaks a physical limit (its findings); the state at the "
          "end breaks a physical limit (its findings)\n"}},
        {"an inlet holdup: the duty named where a step first breaks it, from the stream the side takes in there",
         nearMost + "--set HOTINMODE=Dynamic " + inlets + "--integrate 2:4 --step-change IN_H.T=140 --summary ",
         1,
         {"\n  from step 4 (time 2 h) the solution breaks a physical limit, at 1 of 4 step(s):\n    Q = 1.1 GJ/hr is "
          "beyond what the inlets allow: from 0 to 1.09742 GJ/hr, the most where the hot side leaves at the cold "
          "inlet's 20 C (counter-current, however large the area); the hot side takes in 99.8783 kmol/hr at 140.456 C "
          "there, from the holdup before it\n    the hot side leaves at 19.6945 C, past"}},
        {"a crossing with the area fixed: no fixed value to name before it",
         water + inlets + "--integrate 20:4 --step-change IN_H.F=10",
         1,
         {"(time 0+) the solution breaks a physical limit:\n    the hot side leaves at 19.8893 C, past",
          "at 4 of 4 step(s):\n    the hot side leaves at 19.8893 C, past"}},
        {"a drop beyond the inlet at converged points, a duty fixed too: the drop alone, named once",
         duty + "--set HOTOUTMODE=Dynamic " + inlets + "--integrate 1:2 --step-change PDROPR_HOT=7 --summary ",
         1,
         {"(time 0+) the solution breaks a physical limit:\n    " + drop + sevenBar +
              "\n  from step 1 (time 0.5 h) the solution breaks a physical limit, at 2 of 2 step(s):\n    " + drop +
              sevenBar + "\n\nRESULT FAILED"}},
        {"reversed inlets, the crossover prevented: the cause before the solver's words",
         liquid + "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set HOTSIDE.T=49 --set HOTSIDE.T.SPEC=Fixed "
                  "--fix-inlets IN_H:F=100,T=48,P=6 --fix-inlets IN_C:F=150,T=50,P=4 --solve --summary ",
         1,
         {"\n  NOT CONVERGED after ",
          "\n  the hot side's inlet at 48 C is colder than the cold side's inlet at 50 C: heat cannot flow from the "
          "colder stream to the warmer, and with the crossover prevented the mean temperature difference stays at "
          "its floor, so nothing is exchanged: no duty but 0 is possible, whatever the area, and HOTSIDE.T = 49 C is "
          "beyond that; LMTDMETHOD=AllowT-Crossover lets heat run from the cold side to the hot: the hot side leaves "
          "from 48 C to 50 C: ",
          "\n  the line search found no decrease", "\nRESULT FAILED: the steady state did not converge\n"}},
        {"a mean temperature difference beyond the inlets' span",
         liquid + "--set U.SPEC=Fixed --set A_EXCH.SPEC=Free --set LMTD=200 --set LMTD.SPEC=Fixed " + inlets +
             "--solve --summary ",
         1,
         {"\n  LMTD = 200 C is beyond what the inlets allow: from 3.49895 to 130 C: 130 C where nothing is exchanged, "
          "3.49895 C at the most the inlets allow, 1.19483 GJ/hr, ",
          "\n  the line search found no decrease"}},
        {"heat from the environment: a duty below 0 with no area is no limit's, but QENV's",
         liquid + "--set U.SPEC=Fixed --set ENVHTTRANS=Yes --set A_EXCH=0 --set Q=-0.001 --set Q.SPEC=Fixed "
                  "--set TAMB.SPEC=Free --connect OUT_H --connect OUT_C " +
             inlets + "--solve --summary ",
         0,
         {"\n  Q = -0.001 GJ/hr\n", "\n  QENV = -0.001 GJ/hr\n", "\nRESULT ok\n"}},
        {"heat from the environment: a duty past the most the inlets allow still crosses the outlets",
         liquid + "--set U.SPEC=Fixed --set ENVHTTRANS=Yes --set A_EXCH.SPEC=Free --set Q=3 --set Q.SPEC=Fixed "
                  "--connect OUT_H --connect OUT_C " +
             inlets + "--solve --summary ",
         1,
         {"\n  Q = 3 GJ/hr is beyond what the inlets allow: from 0 to 1.19483 GJ/hr, the most where the hot side "
          "leaves at the cold inlet's 20 C (counter-current, however large the area); heat from the environment "
          "(ENVHTTRANS=Yes) moves the end where nothing is exchanged, not the end of the most\n",
          "\nRESULT FAILED: the steady state did not converge\n"}},
        {"no area: a duty with the coefficient free",
         liquid + "--set A_EXCH=0 --set U.SPEC=Free --set Q=1 --set Q.SPEC=Fixed " + inlets + "--solve --summary ",
         1,
         {"\n  A_EXCH = 0 m2 exchanges nothing, and no heat comes from the environment: no duty but 0 is possible, "
          "and Q = 1 GJ/hr is beyond that\n  the line search found no decrease"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Output r = Inspect(c.args + " KORVEL");
        EXPECT_EQ(r.status, c.status);
        const bool integrates = c.args.find("--integrate") != std::string::npos;
        const std::string transient = ShownInOrder(r.out, integrates ? "\nTRANSIENT\n" : "\nSOLVE\n", c.says);
        if (c.status == 0) {
            EXPECT_EQ(r.out.find("pressure drop"), std::string::npos) << transient;
        }
    }
    // The JSON's errors name the drop first too.
    const Output json = Inspect(steam + "--integrate 1:4 --step-change PDROPR_HOT=5.5 --json KORVEL");
    EXPECT_EQ(json.status, 1);
    for (const std::string key : {"\"error\": \"", "\"afterChangeError\": \""})
        EXPECT_NE(json.out.find(key + drop + "5.5 bar (given)"), std::string::npos) << key << json.out;
}

// A run that stops before its report, after the library used a member past
// its operator*, names each use on standard error before what stopped it,
// which may come of it, and ends with 1: the library's fault, not the
// user's. Each place a run stops early after the library's code ran; a run
// whose library used none stops with 2 as before.
TEST_F(InspectTool, ARunStoppedShortNamesTheUsesPastOperatorStarFirst) {
    const std::string lib = std::string("--lib ") + KV_TESTMODELS_LIB + " ";
    const std::string head =
        "korvel-inspect: the library used members past their operator* (what stops the run may come of it):\n";
    const std::string lifecycle = head +
                                  "korvel-inspect:   (model): X assigned, 2 time(s), in the lifecycle\n"
                                  "korvel-inspect:   SUB(1): TREF assigned, 2 time(s), in the lifecycle\n"
                                  "korvel-inspect:   (model): K made a term, 1 time(s), in the lifecycle\n";
    const struct {
        std::string args;
        int status;
        std::string says;  // the whole output
    } cases[] = {
        {"--fix-inlets IN:F=1,T=1,P=1 BYPASS", 1,
         lifecycle + "korvel-inspect: --fix-inlets: IN is not an inlet port of the model\n"},
        {"--set NOPE=1 BYPASS", 1,
         head + "korvel-inspect:   (model): X assigned, 2 time(s), in the set-up\n"
                "korvel-inspect:   SUB(1): TREF assigned, 2 time(s), in the set-up\n"
                "korvel-inspect: --set NOPE: no such member\n"},
        {"--list NC1=A BYPASS", 1,
         lifecycle + "korvel-inspect: no component list of the model follows the list NC1 (lists followed: none)\n"},
        {"--step-change X=1 --integrate 1:1 BYPASS", 1,
         lifecycle + "korvel-inspect: --step-change: X is not fixed: only fixed values change; it follows K, a "
                     "parameter, through Bypass of (model) (X - K = 0), which does not change over time\n"},
        {"--column NOPE --solve BYPASS", 1, lifecycle + "korvel-inspect: --column: NOPE: no such variable or parameter\n"},
        {"--components A --fix-inlets IN:F=1,T=1,P=1 TESTVOL", 2,
         "korvel-inspect: --fix-inlets: IN: no object of the model takes the stream of IN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Output r = Inspect(lib + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.says);
    }
#ifndef _WIN32
    // Standard output closed: the run stops before the solve, the uses on
    // standard error all the same.
    int status = -1;
    const std::string err = RunCommand(std::string(KV_INSPECT_EXE) + " " + lib + "--solve BYPASS 2>&1 >&-", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "korvel-inspect: standard output is closed: the report has nowhere to go\n" + lifecycle);
#endif
}

// The pieces the tool and the tests share: lists keep inner blanks, and
// the texts of connections and values split where users expect.
TEST(Setup, ListsAndTextsSplitWhereUsersExpect) {
    using V = std::vector<std::string>;
    EXPECT_EQ(kvhost::SplitList(" WATER , ETHYL ALCOHOL,,\tMETHANE "), (V{"WATER", "ETHYL ALCOHOL", "METHANE"}));
    EXPECT_EQ(kvhost::SplitList(""), V{});
    EXPECT_EQ(kvhost::SplitList("A,,B", true), (V{"A", "", "B"}));

    kvhost::Connection c;
    EXPECT_EQ(kvhost::ParseConnection("OUTS_H:S 1=Free Water", c), "");
    EXPECT_EQ(c.port + "|" + c.name + "|" + c.phase, "OUTS_H|S 1|Free Water");
    EXPECT_EQ(kvhost::ParseConnection("IN_H", c), "");
    EXPECT_EQ(c.port + "|" + c.name + "|" + c.phase, "IN_H||");
    EXPECT_NE(kvhost::ParseConnection("OUTS_H:S1=", c), "");
    EXPECT_NE(kvhost::ParseConnection(":S1", c), "");

    const struct {
        const char* text;
        const char* object;
        const char* path;
        const char* value;
    } values[] = {{"CHEM1:NRXN={1,2}", "CHEM1", "NRXN", "{1,2}"},
                  {"Chemistry.GLOBAL:CTYPE(WATER)=Salt", "Chemistry.GLOBAL", "CTYPE(WATER)", "Salt"},
                  {"Y(A:B)=0.5", "", "Y(A:B)", "0.5"},
                  {"T=a=b", "", "T", "a=b"}};
    for (const auto& v : values) {
        kvhost::UserValue u;
        EXPECT_EQ(kvhost::ParseUserValue(v.text, u), "") << v.text;
        EXPECT_EQ(u.object + "|" + u.path + "|" + u.text, std::string(v.object) + "|" + v.path + "|" + v.value);
    }
    kvhost::UserValue u;
    for (const char* bad : {"=1", "T", ":T=1", "CHEM1:=1"}) EXPECT_NE(kvhost::ParseUserValue(bad, u), "") << bad;
}

// An inlet's state reads its items at commas outside parentheses, so that a
// solids fraction keeps its two keys; an integration reads its end and steps.
TEST(Setup, InletStatesAndIntegrationsReadAsUsersWriteThem) {
    std::map<std::string, kvhost::InletState> inlets;
    EXPECT_EQ(kvhost::ParseInlet("IN_H:F=100,T=150,P=6,Z(WATER)=1,ZM_NC(1,COAL)=1,PHASES=Liquid-Only", inlets), "");
    ASSERT_EQ(inlets.count("IN_H"), 1u);
    const kvhost::InletState& s = inlets["IN_H"];
    EXPECT_EQ(std::vector<double>({s.F, s.T, s.P}), std::vector<double>({100, 150, 6}));
    EXPECT_EQ(s.z, (std::map<std::string, double>{{"WATER", 1}}));
    EXPECT_EQ(s.more, (std::map<std::string, double>{{"ZM_NC(1,COAL)", 1}}));
    EXPECT_EQ(s.phases, "Liquid-Only");
    EXPECT_EQ(kvhost::ParseInlet("IN_C:F=1,T=2", inlets), "IN_C: F, T and P are all needed, P is not given");
    EXPECT_EQ(inlets.count("IN_C"), 0u);

    std::vector<kvhost::FixedChange> changes;
    EXPECT_EQ(kvhost::ParseChange("IN_H.Z(A=B)=0.5", changes), "");
    EXPECT_EQ(changes, (std::vector<kvhost::FixedChange>{{"IN_H.Z(A=B)", 0.5}}));

    double end = 0;
    int steps = 0;
    EXPECT_EQ(kvhost::ParseIntegrate("2.5:40", end, steps), "");
    EXPECT_EQ(std::make_pair(end, steps), std::make_pair(2.5, 40));
    for (const char* bad : {"0:4", "inf:4", "2:0", "2:1000001", "2:4x", ":4"})
        EXPECT_NE(kvhost::ParseIntegrate(bad, end, steps), "") << bad;
}

}  // namespace
