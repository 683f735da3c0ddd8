// The structure of the exchanger's equation system in configurations where
// a statement could determine a variable twice or leave one to nobody: the
// solids of a side with several outlets, the decant outlet of a holdup under
// reverse flow, a cold holdup dynamic on its own, sides without solid feeds
// while solids are present, and a polymer whose attribute selection lacks a
// moment. Each exchanger has its inlets connected and given.
#include "found.h"
#include "structure_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;
using kvhost::TimeView;

namespace {

using Connections = std::vector<std::pair<std::string, std::string>>;

// Which outlets carry streams: the single outlet ports, the multi-stream
// connections of each side with their phases, and other ports by name
// (a decant port).
struct Layout {
    bool single = true;
    Connections hot, cold;
    Names ports;
};

// Every hot-side solids setting of the cases: the NC substream over COAL and
// CHAR and the CI substream over SAND and LIME, without analyses.
const Options kSolids = {{"SOLIDSPRESENT", "Yes"},  {"STREAMCLASS", "MIXCINC"}, {"NC_IN_FEED_HOT", "Yes"},
                         {"CI_IN_FEED_HOT", "Yes"}, {"PROXANALCOMPS", "{}"},    {"ULTANALCOMPS", "{}"},
                         {"SULFANALCOMPS", "{}"},   {"GENANALCOMPS", "{}"},     {"PROXANALATTS", "{}"},
                         {"ULTANALATTS", "{}"},     {"SULFANALATTS", "{}"},     {"GENANALATTS", "{}"}};

Options With(Options o, const Options& more) {
    for (const auto& [k, v] : more) o[k] = v;
    return o;
}
Options HotModes(const char* in, const char* out) { return {{"HOTINMODE", in}, {"HOTOUTMODE", out}}; }

int Statement(const std::string& row) {
    const size_t at = row.find("QV_Eqn");
    return at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 6);
}

class ExchangerStructure : public StructureTest {
protected:
    kvhost::Library& Lib() override { return Korvel(); }

    ModelPtr Make(const Options& user, const Layout& o = {}, const Names& comps = {"WATER"}) {
        QV_Flowsheet::Get().SetComponentList("NC1", {"COAL", "CHAR"});
        QV_Flowsheet::Get().SetComponentList("CI1", {"SAND", "LIME"});
        ModelPtr m = MakeModel("KORVEL", user, comps);
        if (!m) return m;
        for (const char* p : {"OUT_H", "OUT_C"}) FoundAt<QV_PortType>(m.get(), p).SetConnected(o.single);
        for (const auto& p : o.ports) FoundAt<QV_PortType>(m.get(), p).SetConnected(true);
        for (const auto& [port, connections] : {std::pair{"OUTS_H", &o.hot}, std::pair{"OUTS_C", &o.cold}})
            for (const auto& [name, phase] : *connections)
                EXPECT_NE(FoundAt<QV_MULTIPORT_BaseType>(m.get(), port).Connect(name.c_str()), nullptr) << name;
        for (const char* p : {"IN_H", "IN_C"}) FoundAt<QV_PortType>(m.get(), p).SetConnected(true);
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        for (const auto& [array, connections] :
             {std::pair{"HOTOUTVALIDPHASE", &o.hot}, std::pair{"COLDOUTVALIDPHASE", &o.cold}})
            for (const auto& [name, phase] : *connections)
                EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), std::string(array) + "(" + name + ")"), phase),
                          QV_ASSIGN_OK);
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        for (const char* p : {"IN_H", "IN_C"}) EXPECT_GT(FixStream(At<QV_ModelType>(m.get(), p)), 0) << p;
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        return m;
    }
    // The column of a variable, -1 when it is given or does not occur.
    static int Column(const kvhost::StructureAnalysis& a, QV_ModelType* m, const std::string& path) {
        const auto it = a.system.column.find(dynamic_cast<QV_VarParam*>(kvhost::FindByPath(m, path)));
        return it == a.system.column.end() ? -1 : it->second;
    }
    static bool Holds(const std::vector<int>& set, int i) { return std::binary_search(set.begin(), set.end(), i); }
};

// A side whose solids leave by several outlets: every outlet takes their
// state, one of them their flow, so that the side's outflow, its enthalpy
// and the half's solid properties each have one equation. With a liquid and
// a vapour connection the whole system is square in every holdup case and
// both views; with the single outlet besides, the over-constrained part
// holds no more surplus equations than the same outlets without solids
// (where the outlets' temperature and pressure reports make it).
TEST_F(ExchangerStructure, SolidsLeaveByOneOfSeveralOutlets) {
    const Layout byPhase = {false, {{"A", "Liquid"}, {"B", "Vapor"}}, {}, {}};
    const Layout withSingle = {true, {{"A", "Liquid"}, {"B", "Mixed"}}, {}, {}};
    const char* const D = "Dynamic";
    const char* const I = "Instantaneous";
    for (const Options& modes : {HotModes(I, I), HotModes(I, D), HotModes(D, I), HotModes(D, D)}) {
        SCOPED_TRACE(modes.at("HOTINMODE") + std::string(" ") + modes.at("HOTOUTMODE"));
        QV_Flowsheet::Get().Reset();
        auto m = Make(With(With(kSolids, modes), {{"HOTVALIDPHASES", "Vapor-Liquid"}}), byPhase);
        ASSERT_TRUE(m);
        for (TimeView view : {TimeView::Steady, TimeView::Dynamic}) {
            const auto a = Analyse(m.get(), view);
            EXPECT_TRUE(a.parts.NonSingular()) << kvhost::StructureText(a);
            EXPECT_EQ(a.parts.DegreesOfFreedom(), 0) << Summary(a);
        }
        // Connection B takes none of the solids' flow.
        for (const auto& e : m->Record().equations) {
            const std::string text = StreamText(m.get(), e.tokens);
            if (text.find("CONNECTION(B).FM_NC(1)") != std::string::npos ||
                text.find("CONNECTION(B).F_CI(1)") != std::string::npos) {
                EXPECT_EQ(text.rfind("UnaryPlus OUTS_H.CONNECTION(B).F", 0), 0u) << e.name << ": " << text;
            }
        }
        ExpectHealthy(m.get());

        long long surplus[2] = {};
        for (const bool solids : {false, true}) {
            QV_Flowsheet::Get().Reset();
            m = Make(With(With(solids ? kSolids : Options{}, modes), {{"HOTVALIDPHASES", "Liquid-Only"}}), withSingle);
            ASSERT_TRUE(m);
            const auto a = Analyse(m.get());
            surplus[solids] = static_cast<long long>(a.parts.overRows.size() - a.parts.overCols.size());
            for (const std::string& row : a.RowNames(a.SurplusRows())) {
                const int s = Statement(row);
                EXPECT_FALSE(row.rfind("(model)", 0) == 0 && s >= 754 && s <= 1432) << row;
            }
        }
        EXPECT_GT(surplus[0], 0);
        EXPECT_EQ(surplus[1], surplus[0]);
    }
}

// Under reverse flow the holdup's balances carry no decant outflow: its
// decant flow is held at zero and so determined, though a decant port is
// bound to it.
TEST_F(ExchangerStructure, DecantFlowOfAHoldupUnderReverseFlowIsDetermined) {
    auto m = Make({{"HOTOUTMODE", "Dynamic"},
                   {"HOTVALIDPHASES", "Vapor-Liquid-FreeWater"},
                   {"GLOBALRFLOW", "true"},
                   {"GLOBALPDRIVEN", "true"}},
                  {true, {}, {}, {"OUT_HWD"}}, {"WATER", "BENZENE"});
    ASSERT_TRUE(m);
    EXPECT_EQ(ValueOf(m.get(), "HOTOUTVOL(1).DECANT").Text(), "True");
    const auto& held = FoundAt<QV_ModelType>(m.get(), "HOTOUTVOL(1)").Record().equations;
    EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const QV_RecEquation& e) { return e.name == "QV_Eqn94"; }), 2)
        << "the reverse-flow balances";
    for (TimeView view : {TimeView::Steady, TimeView::Dynamic}) {
        const auto a = Analyse(m.get(), view);
        for (const char* path : {"HOTOUTVOL(1).OUT_WD_F", "OUT_HWD.F"}) {
            const int c = Column(a, m.get(), path);
            ASSERT_GE(c, 0) << path;
            EXPECT_FALSE(Holds(a.parts.underCols, c)) << path << "\n" << kvhost::StructureText(a);
            EXPECT_GE(a.parts.matching.rowOfCol[static_cast<size_t>(c)], 0) << path;
        }
    }
}

// A cold holdup dynamic on its own takes the cold side's liquid molecular
// weight, which its solids outflow uses and nothing else determines: the
// system stays square, the weight in its square part.
TEST_F(ExchangerStructure, ALoneColdHoldupTakesItsSidesLiquidWeight) {
    const Options cold = {{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MIXCINC"},  {"NC_IN_FEED_HOT", "No"},
                          {"CI_IN_FEED_HOT", "No"}, {"NC_IN_FEED_COLD", "Yes"},  {"CI_IN_FEED_COLD", "Yes"},
                          {"COLDVALIDPHASES", "Vapor-Liquid"}, {"PROXANALCOMPS", "{}"}, {"ULTANALCOMPS", "{}"},
                          {"SULFANALCOMPS", "{}"}, {"GENANALCOMPS", "{}"}};
    for (const char* mode : {"COLDINMODE", "COLDOUTMODE"}) {
        SCOPED_TRACE(mode);
        QV_Flowsheet::Get().Reset();
        auto m = Make(With(cold, {{mode, "Dynamic"}}));
        ASSERT_TRUE(m);
        const std::string holdup = std::string(mode) == "COLDINMODE" ? "COLDINVOL(1)" : "COLDOUTVOL(1)";
        const std::string link = std::string(mode) == "COLDINMODE" ? "QV_Eqn1094" : "QV_Eqn1095";
        EXPECT_EQ(std::count_if(m->Record().equations.begin(), m->Record().equations.end(),
                                [&](const QV_RecEquation& e) { return e.name == link; }),
                  1)
            << link << ": the cold side's liquid molecular weight to " << holdup;
        for (TimeView view : {TimeView::Steady, TimeView::Dynamic}) {
            const auto a = Analyse(m.get(), view);
            EXPECT_TRUE(a.parts.NonSingular()) << kvhost::StructureText(a);
            const int c = Column(a, m.get(), holdup + ".MWL");
            ASSERT_GE(c, 0);
            EXPECT_TRUE(Holds(a.parts.squareCols, c));
        }
        ExpectHealthy(m.get());
    }
}

// With solids present but no solid feed, the structure is that of a run
// whose sides are told from the start that they carry no solids.
TEST_F(ExchangerStructure, NoSolidFeedMatchesSidesToldSoFromTheStart) {
    const Options solids = {{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MCINCPSD"}, {"HOTINMODE", "Dynamic"},
                            {"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}};
    for (const Names& comps : {Names{}, Names{"WATER"}, Names{"WATER", "ETHANOL", "METHANE"}}) {
        SCOPED_TRACE(comps.size());
        std::vector<std::string> summaries, under;
        for (const bool told : {false, true}) {
            QV_Flowsheet::Get().Reset();
            Options user = solids;
            if (told) user = With(user, {{"HOTSIDE.SOLIDSPRESENT", "No"}, {"COLDSIDE.SOLIDSPRESENT", "No"}});
            auto m = Make(user, {}, comps);
            ASSERT_TRUE(m);
            const auto a = Analyse(m.get(), TimeView::Dynamic);
            summaries.push_back(Summary(a) + ", " + std::to_string(a.system.rows.size()) + " rows");
            const auto names = a.ColNames(a.parts.underCols);
            under.push_back(std::to_string(names.size()));
        }
        EXPECT_EQ(summaries[0], summaries[1]);
        EXPECT_EQ(under[0], under[1]);
    }
}

// A polymer whose attribute selection lacks the zeroth moment: the feed's
// moment link is left out (counted as a skipped statement) and the side's
// zeroth moment is the one variable left to give; with the moment selected
// the system is square.
TEST_F(ExchangerStructure, AMomentThePolymerDoesNotCarryIsLeftToGive) {
    for (const char* atts : {"{ZMOM, SMOM}", "{SMOM}"}) {
        SCOPED_TRACE(atts);
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("POLYMER", {"ETHANOL"});
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
        Options user = {{"POLYMER_IN_HOT", "Yes"},  {"CATALYST_IN_HOT", "No"},   {"POLYMER_IN_COLD", "No"},
                        {"CATALYST_IN_COLD", "No"}, {"HOTSIDE.SEGMENTS", "{A, B}"}, {"SITES", "{}"},
                        {"ATTS", atts},             {"SEGMENTS", "{A, B}"},      {"POLSCALESET", "{ZMOM, SFLOW, SMOM}"},
                        {"DISTRIBUTION", "Off"}};
        for (const char* port : {"IN_H", "OUT_H"})
            user = With(user, {{std::string(port) + ".ATTS", atts},
                               {std::string(port) + ".SEGMENTS", "{A, B}"},
                               {std::string(port) + ".SEGATTS", "{SFLOW}"}});
        auto m = Make(user, {}, {"WATER", "ETHANOL", "METHANE"});
        ASSERT_TRUE(m);
        const bool carried = std::string(atts) == "{ZMOM, SMOM}";
        const auto a = Analyse(m.get());
        EXPECT_TRUE(a.parts.overRows.empty()) << Summary(a);
        EXPECT_EQ(a.parts.DegreesOfFreedom(), carried ? 0 : 1) << Summary(a);
        const int c = Column(a, m.get(), "HOTSIDE.ZMOMC");
        ASSERT_GE(c, 0);
        EXPECT_EQ(Holds(a.parts.underCols, c), !carried);
        EXPECT_EQ(MissingInPattern(m.get()), Names{}) << "the link is left out without a look-up";
        EXPECT_EQ(LeftOutStatements(m.get()), carried ? Names{} : Names{"QV_Eqn543"});
        ExpectHealthy(m.get());
    }
}

}  // namespace
