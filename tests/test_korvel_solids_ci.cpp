// The exchanger's conventional-inert solid substream: the outlet property
// calls and links of each half, then the links of the one holdup form that
// the half's inlet and outlet modes select, with their names, groups,
// streams and calls, and both registration passes in step.
#include "exchanger_fixture.h"
#include "found.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

const Names kThree = {"WATER", "ETHANOL", "METHANE"};
const Names kSolids = {"SAND", "LIME"};

// The statement number of an equation's name (QV_Eqn12 or QV_Eqn12[1]).
int Statement(const std::string& name) { return std::atoi(name.c_str() + 6); }
// Whether a statement belongs to the substream's block of either half.
bool Substream(int stmt) { return (stmt >= 890 && stmt <= 1093) || (stmt >= 1229 && stmt <= 1432); }

// Names written compactly: "890p 894 1062*2" stands for QV_Eqn890[1] (a
// procedure's equation), QV_Eqn894, and QV_Eqn1062 twice.
Names Expand(const std::string& text) {
    Names out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const auto star = token.find('*');
        const int times = star == std::string::npos ? 1 : std::atoi(token.c_str() + star + 1);
        std::string base = token.substr(0, star);
        const bool call = !base.empty() && base.back() == 'p';
        if (call) base.pop_back();
        for (int k = 0; k < times; ++k) out.push_back("QV_Eqn" + base + (call ? "[1]" : ""));
    }
    return out;
}

// The outlets of one half: whether the single outlet is connected, and the
// connections of the multi-stream outlet with their phases.
struct Outlets {
    bool single;
    std::vector<std::pair<std::string, std::string>> connections;
};

class SolidsCi : public ExchangerTest {
protected:
    // An exchanger with both halves carrying the substream over SAND and
    // LIME, user attribute families 1 (SAND) and A (LIME) over two attribute
    // names, two particle-size intervals, and the given outlets; every port,
    // side and holdup holds substream 1.
    ModelPtr Make(const Options& user, const Outlets& hot, const Outlets& cold, const Names& comps = kThree) {
        QV_Flowsheet::Get().SetComponentList("CISOLIDS", kSolids);
        QV_Flowsheet::Get().SetComponentList("CI1", kSolids);
        Options all = {{"SOLIDSPRESENT", "Yes"},
                       {"STREAMCLASS", "MIXCIPSD"},
                       {"CISOLID", "{1}"},
                       {"PSDCI", "1"},
                       {"NINTERVALSCI", "2"},
                       {"CAUSRATTS", "{ELEM1, ELEM2}"},
                       {"CAUSR1COMPS", "{SAND}"},
                       {"CAUSRACOMPS", "{LIME}"}};
        for (const char* owner : {"IN_H", "OUT_H", "IN_C", "OUT_C"}) {
            all[std::string(owner) + ".CISOLID"] = "{1}";
            all[std::string(owner) + ".PSDCI"] = "1";
        }
        for (const char* side : {"HOTSIDE", "COLDSIDE"}) {
            all[std::string(side) + ".SOLIDSPRESENT"] = "Yes";
            all[std::string(side) + ".CISOLID"] = "{1}";
        }
        for (const auto& [path, text] : user) all[path] = text;
        // A holdup exists when its mode is dynamic, in any letter case.
        for (const char* holdup : {"HOTIN", "HOTOUT", "COLDIN", "COLDOUT"}) {
            const auto mode = all.find(std::string(holdup) + "MODE");
            if (mode != all.end() && SUValue::CompareCI("Dynamic", mode->second.c_str()) == 0)
                all[std::string(holdup) + "VOL(1).CISOLID"] = "{1}";
        }
        ModelPtr m = MakeModel("KORVEL", all, comps);
        if (!m) return m;
        // The outlets are connected on the sized exchanger; the elements
        // they add take their values once sized again.
        Options late;
        for (const auto& [half, outlets] : {std::pair{'H', &hot}, std::pair{'C', &cold}}) {
            const std::string single = std::string("OUT_") + half, multi = std::string("OUTS_") + half;
            if (auto* p = dynamic_cast<QV_PortType*>(m->FindProperty(single.c_str())))
                p->SetConnected(outlets->single);
            auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(m->FindProperty(multi.c_str()));
            EXPECT_NE(outs, nullptr) << multi;
            for (const auto& [name, phase] : outlets->connections) {
                if (outs) {
                    EXPECT_NE(outs->Connect(name.c_str()), nullptr) << name;
                }
                late[(half == 'H' ? "HOTOUTVALIDPHASE(" : "COLDOUTVALIDPHASE(") + name + ")"] = phase;
                late[multi + ".CONNECTION(" + name + ").CISOLID"] = "{1}";
                late[multi + ".CONNECTION(" + name + ").PSDCI"] = "1";
            }
        }
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        for (const auto& [path, text] : late) {
            QV_VarParamProp* t = kvhost::FindByPath(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path;
            }
        }
        const auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        return m;
    }
    // The names of the equations numbered first to last, in emission order.
    Names Block(QV_ModelType* m, int first, int last) {
        Names out;
        for (const auto& e : m->Record().equations)
            if (Statement(e.name) >= first && Statement(e.name) <= last) out.push_back(e.name);
        return out;
    }
};

const Outlets kHotOutlets = {true, {{"S1", "Mixed"}, {"S2", "free water"}}};
const Outlets kColdOutlets = {false, {{"C1", "Liquid"}, {"C2", "Vapor"}}};

// Each half emits its outlet calls and links, then the statements of the
// holdup form its own modes select, in the order and numbers written for
// that form; a connection carrying free water gets none of them. The
// substream leaves by one outlet (hot: the single outlet, cold: C1): only it
// gives the half its molecular weight and density, and the holdup or side
// its enthalpy and flow; the others take no flow.
TEST_F(SolidsCi, EachHalfEmitsTheFormOfItsHoldupModes) {
    const std::string hotStatic = "890p 891p 893p 894 895p 899 900p 901 902 ";
    const std::string hotDynamic = "890p 891p 892 895p 897 900p 901 902 ";
    const std::string coldStatic = "1234p 1235p 1237p 1238 1234p 1238 1239p 1241 1241 ";
    const std::string coldDynamic = "1234p 1235p 1236 1234p 1236 1239p 1241 1241 ";
    struct Case {
        Options user;
        std::string hot, cold;
    } cases[] = {
        // Hot: no holdup. Cold: the inlet holdup only.
        {{{"COLDINMODE", "Dynamic"}},
         hotStatic +
             "1062*2 1063*2 1064*2 1069*2 1074 1075 1076 1077*2 1078*2 1079*2 1084*2 1089 1092 1093",
         coldStatic + "1354 1355*2 1356 1357 1358*2 1359*2 1360*2 1365*2 1370 1371 1372 "
                      "1387 1388*2 1389*2 1390*2 1395*2 1400 1388*2 1389*2 1390*2 1395*2 1400"},
        // Hot: both holdups. Cold: the outlet holdup only.
        {{{"HOTINMODE", "Dynamic"}, {"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}},
         hotDynamic + "903 904*2 905 906 907 909*2 910*2 911*2 916*2 921 922 923 924 925 927 928*2 929 930 "
                      "931 932 933 931 932 933 934 935 936 934 935 936 937 938 939 937 938 939 "
                      "952 953 954 952 953 954",
         coldDynamic + "1306 1307*2 1308 1310 1311*2 1312*2 1313*2 1318*2 1323 1324 1325 "
                       "1340 1341*2 1342*2 1343*2 1348*2 1353 1341*2 1342*2 1343*2 1348*2 1353"},
        // Without particle sizes. Hot: the outlet holdup only (its mode in
        // other letters). Cold: no holdup.
        {{{"PSDCI", "0"}, {"HOTOUTMODE", "dynamic"}},
         hotDynamic + "967 968*2 969 970 972*2 974*2 979*2 984 985 986 987 988*2 990*2 995*2 1000 "
                      "1002*2 1004*2 1009*2 1014",
         coldStatic + "1416*2 1418*2 1423*2 1428 1429 1430 1416*2 1418*2 1423*2 1428 1431 1432"},
        // Hot: the inlet holdup only. Cold: both holdups.
        {{{"HOTINMODE", "Dynamic"}, {"COLDINMODE", "DYNAMIC"}, {"COLDOUTMODE", "Dynamic"}},
         hotStatic + "1015 1016*2 1017 1018 1019*2 1020*2 1021*2 1026*2 1031 1032 1033 "
                     "1034 1035*2 1036*2 1037*2 1042*2 1047 1049*2 1050*2 1051*2 1056*2 1061",
         coldDynamic + "1242 1243*2 1244 1245 1247 1248*2 1249*2 1250*2 1255*2 1260 1261 1262 1263 1265 "
                       "1266 1267*2 1269 1269 1270 1272 1272 1270 1272 1272 1273 1275 1275 1273 1275 1275 "
                       "1276 1278 1278 1276 1278 1278 1291 1293 1293 1291 1293 1293"},
    };
    for (const Case& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user, kHotOutlets, kColdOutlets);
        ASSERT_TRUE(m);
        std::string trace;
        for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(Block(m.get(), 890, 1093), Expand(c.hot));
        EXPECT_EQ(Block(m.get(), 1229, 1432), Expand(c.cold));
        for (const auto& e : m->Record().equations)
            if (Substream(Statement(e.name))) {
                EXPECT_EQ(e.group, 355) << e.name;
            }
        ExpectHealthy(m.get());
    }
}

// Representative statements of every form against their written residuals.
TEST_F(SolidsCi, StreamsFollowTheWrittenEquations) {
    const Options both = {{"HOTINMODE", "Dynamic"}, {"HOTOUTMODE", "Dynamic"}};
    const Options outlet = {{"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}};
    const Options inlet = {{"HOTINMODE", "Dynamic"}, {"COLDINMODE", "Dynamic"}};
    struct Case {
        Options user;
        std::string name;
        int nth;
        std::string stream;
        bool byConnection = false;  // the hot substream leaves by S1, the single outlet unconnected
    } cases[] = {
        {{}, "QV_Eqn894", 0, "Minus OUT_H.V_CI(1) Divide i1 RHO_CI_HOT"},
        {{}, "QV_Eqn899", 0, "Minus OUTS_H.CONNECTION(S1).V_CI(1) Divide i1 RHO_CI_HOT"},
        {both, "QV_Eqn892", 0, "Minus OUT_H.V_CI(1) Divide i1 HOTOUTVOL(1).RHO_CI"},
        {{}, "QV_Eqn901", 0, "Minus OUT_H.T_CI(1) OUT_H.T"},
        {{}, "QV_Eqn1238", 1, "Minus OUTS_C.CONNECTION(C2).V_CI(1) Divide i1 RHO_CI_COLD"},
        {both, "QV_Eqn903", 0, "Minus HOTINVOL(1).MW_CI(1) MW_CI_HOT(1)"},
        {both, "QV_Eqn905", 0, "Minus Times IN_H.F_CI(1) HOTINVOL(1).OUT_P_H_CI(1) HOTINVOL(1).SIGMAFH_CI(1)"},
        {both, "QV_Eqn906", 0, "Minus HOTINVOL(1).SIGMAFH_CI(1) Times IN_H.F_CI(1) IN_H.H_CI(1)"},
        {both, "QV_Eqn910", 1,
         "Minus HOTINVOL(1).SIGMAFPSD_CI(2) Times Times IN_H.F_CI(1) MWIN_CI_HOT IN_H.PSD_CI(1,2)"},
        {both, "QV_Eqn916", 1,
         "Minus HOTINVOL(1).SIGMAFZ_CI_CAUSRA(LIME,ELEM2) Times Times IN_H.F_CI(1) IN_H.Z_CI(1,LIME) Times "
         "MWS_CI(LIME) IN_H.CAUSRA(1,LIME,ELEM2)"},
        {both, "QV_Eqn923", 0,
         "Minus Times HOTSIDE.OUT_F_F_CI(1) HOTSIDE.OUT_F_H_CI(1) HOTOUTVOL(1).SIGMAFH_CI(1)"},
        {both, "QV_Eqn926", 0, "Minus HOTSIDE.OUT_F_H_CI(1) OUTS_H.CONNECTION(S1).H_CI(1)", true},
        {both, "QV_Eqn930", 0, "UnaryPlus OUTS_H.CONNECTION(S1).F_CI(1)"},
        {both, "QV_Eqn931", 1,
         "Minus HOTOUTVOL(1).SIGMAFZ_CI(LIME) Times HOTINVOL(1).OUT_P_F_CI(1) HOTINVOL(1).OUT_P_Z_CI(LIME)"},
        {both, "QV_Eqn934", 0,
         "Minus HOTOUTVOL(1).SIGMAFPSD_CI(1) Times Times HOTINVOL(1).OUT_P_F_CI(1) MW_CI_HOT(1) "
         "HOTINVOL(1).OUT_P_PSD_CI(1)"},
        {both, "QV_Eqn936", 1, "Minus HOTOUTVOL(1).OUT_P_PSD_CI(2) OUTS_H.CONNECTION(S1).PSD_CI(1,2)"},
        {both, "QV_Eqn937", 0,
         "Minus HOTOUTVOL(1).SIGMAFZ_CI_CAUSR1(SAND,ELEM1) Times Times HOTINVOL(1).OUT_P_F_CI(1) "
         "HOTINVOL(1).OUT_P_Z_CI(SAND) Times MWS_CI(SAND) HOTINVOL(1).OUT_P_CAUSR1(SAND,ELEM1)"},
        {both, "QV_Eqn953", 0, "Minus HOTOUTVOL(1).OUT_P_CAUSRA(LIME,ELEM1) OUT_H.CAUSRA(1,LIME,ELEM1)"},
        {outlet, "QV_Eqn969", 0, "Minus Times IN_H.F_CI(1) HOTOUTVOL(1).OUT_P_H_CI(1) HOTOUTVOL(1).SIGMAFH_CI(1)"},
        {outlet, "QV_Eqn970", 0, "Minus HOTOUTVOL(1).SIGMAFH_CI(1) Times IN_H.F_CI(1) OUT_H.H_CI(1)"},
        {outlet, "QV_Eqn971", 0,
         "Minus HOTOUTVOL(1).SIGMAFH_CI(1) Times IN_H.F_CI(1) OUTS_H.CONNECTION(S1).H_CI(1)", true},
        {outlet, "QV_Eqn986", 0, "Minus HOTSIDE.OUT_F_F_CI(1) HOTSIDE.IN_F_F_CI(1)"},
        {outlet, "QV_Eqn988", 0, "Minus OUT_H.Z_CI(1,SAND) HOTOUTVOL(1).OUT_P_Z_CI(SAND)"},
        {outlet, "QV_Eqn1000", 0, "Minus OUT_H.F_CI(1) HOTOUTVOL(1).OUT_P_F_CI(1)"},
        {outlet, "QV_Eqn1306", 0, "Minus COLDOUTVOL(1).MW_CI(1) MW_CI_COLD(1)"},
        {outlet, "QV_Eqn1312", 1,
         "Minus COLDOUTVOL(1).SIGMAFPSD_CI(2) Times Times IN_C.F_CI(1) MWIN_CI_COLD IN_C.PSD_CI(1,2)"},
        {outlet, "QV_Eqn1342", 3, "Minus OUTS_C.CONNECTION(C2).PSD_CI(1,2) COLDOUTVOL(1).OUT_P_PSD_CI(2)"},
        {inlet, "QV_Eqn1017", 0, "Minus Times IN_H.F_CI(1) HOTINVOL(1).OUT_P_H_CI(1) HOTINVOL(1).SIGMAFH_CI(1)"},
        {inlet, "QV_Eqn1032", 0, "Minus HOTSIDE.IN_F_H_CI(1) HOTINVOL(1).OUT_P_H_CI(1)"},
        {inlet, "QV_Eqn1036", 1, "Minus OUT_H.PSD_CI(1,2) HOTINVOL(1).OUT_P_PSD_CI(2)"},
        {inlet, "QV_Eqn1048", 0, "Minus HOTSIDE.OUT_F_H_CI(1) OUTS_H.CONNECTION(S1).H_CI(1)", true},
        {inlet, "QV_Eqn1061", 0, "Minus OUTS_H.CONNECTION(S1).F_CI(1) HOTINVOL(1).OUT_P_F_CI(1)", true},
        {inlet, "QV_Eqn1061", 0, "UnaryPlus OUTS_H.CONNECTION(S1).F_CI(1)"},
        {inlet, "QV_Eqn1354", 0, "Minus COLDINVOL(1).MW_CI(1) MW_CI_COLD(1)"},
        {inlet, "QV_Eqn1359", 0,
         "Minus COLDINVOL(1).SIGMAFPSD_CI(1) Times Times IN_C.F_CI(1) MWIN_CI_COLD IN_C.PSD_CI(1,1)"},
        {{}, "QV_Eqn1062", 1, "Minus OUT_H.Z_CI(1,LIME) IN_H.Z_CI(1,LIME)"},
        {{}, "QV_Eqn1063", 1, "Minus OUT_H.PSD_CI(1,2) IN_H.PSD_CI(1,2)"},
        {{}, "QV_Eqn1064", 1, "Minus OUT_H.CAUSR1(1,SAND,ELEM2) IN_H.CAUSR1(1,SAND,ELEM2)"},
        {{}, "QV_Eqn1076", 0, "Minus HOTSIDE.OUT_F_H_CI(1) OUT_H.H_CI(1)"},
        {{}, "QV_Eqn1090", 0, "Minus HOTSIDE.OUT_F_F_CI(1) OUTS_H.CONNECTION(S1).F_CI(1)", true},
        {{}, "QV_Eqn1093", 0, "Minus HOTSIDE.IN_F_H_CI(1) IN_H.H_CI(1)"},
        {{}, "QV_Eqn1428", 0, "Minus OUTS_C.CONNECTION(C1).F_CI(1) IN_C.F_CI(1)"},
        {{}, "QV_Eqn1428", 1, "UnaryPlus OUTS_C.CONNECTION(C2).F_CI(1)"},
    };
    const Outlets hotConnections = {false, kHotOutlets.connections};
    for (const Case& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user, c.byConnection ? hotConnections : kHotOutlets, kColdOutlets);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.name);
        const QV_RecEquation* e = FindEquation(m.get(), c.name, c.nth);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(StreamText(m.get(), e->tokens), c.stream);
    }
}

// The property calls of both halves: their routines, statement identities
// and flags, each in group 355. The molecular weight and density of a half
// come from the outlet its substream leaves by: the single outlet, or the
// connection when the single outlet is not connected.
TEST_F(SolidsCi, PropertyCallsCarryTheirIdentities) {
    struct Call {
        std::string label;
        std::string routine;
        int statement;
        int flag;
    };
    const Call single[] = {
        {"QV_Eqn890[1]", "ZU55ZI_gpisexci", 381542096, 1},  {"QV_Eqn891[1]", "ZU55ZI_gpi0wx", 381542656, 0},
        {"QV_Eqn893[1]", "ZU55ZI_gpismxci", 381543104, 1},  {"QV_Eqn895[1]", "ZU55ZI_gpisexci", 381539968, 1},
        {"QV_Eqn900[1]", "ZU55ZI_gpi0wx", 381537952, 0},    {"QV_Eqn1229[1]", "ZU55ZI_gpisexci", 381579616, 1},
        {"QV_Eqn1230[1]", "ZU55ZI_gpi0wx", 381582192, 0},   {"QV_Eqn1232[1]", "ZU55ZI_gpismxci", 381579840, 1},
        {"QV_Eqn1234[1]", "ZU55ZI_gpisexci", 381582640, 1}, {"QV_Eqn1239[1]", "ZU55ZI_gpi0wx", 381580176, 0},
    };
    const Call connection[] = {
        {"QV_Eqn895[1]", "ZU55ZI_gpisexci", 381539968, 1},  {"QV_Eqn896[1]", "ZU55ZI_gpi0wx", 381539744, 0},
        {"QV_Eqn898[1]", "ZU55ZI_gpismxci", 381537392, 1},  {"QV_Eqn900[1]", "ZU55ZI_gpi0wx", 381537952, 0},
        {"QV_Eqn1234[1]", "ZU55ZI_gpisexci", 381582640, 1}, {"QV_Eqn1235[1]", "ZU55ZI_gpi0wx", 381582752, 0},
        {"QV_Eqn1237[1]", "ZU55ZI_gpismxci", 381582864, 1}, {"QV_Eqn1239[1]", "ZU55ZI_gpi0wx", 381580176, 0},
    };
    auto check = [&](bool connected, const auto& want) {
        QV_Flowsheet::Get().Reset();
        auto m = Make({}, {connected, {{"S1", "Mixed"}}}, {connected, {{"C1", "Mixed"}}});
        ASSERT_TRUE(m);
        std::vector<Call> got;
        const auto& eqs = m->Record().equations;
        for (size_t pos = 0; pos < eqs.size(); ++pos) {
            const QV_ProcedureEquationType* eq = m->ProcRecord().EquationAt(pos);
            if (!eq || !Substream(Statement(eqs[pos].name))) continue;
            EXPECT_EQ(eqs[pos].group, 355) << eqs[pos].name;
            got.push_back({eqs[pos].name, eq->Procedure()->RoutineName(), eq->Statement(), eq->Flag()});
        }
        ASSERT_EQ(got.size(), std::size(want));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].label, want[i].label);
            EXPECT_EQ(got[i].routine, want[i].routine) << want[i].label;
            EXPECT_EQ(got[i].statement, want[i].statement) << want[i].label;
            EXPECT_EQ(got[i].flag, want[i].flag) << want[i].label;
        }
    };
    check(true, single);
    check(false, connection);
}

// Without the substream, or without solids on a half, that half emits none
// of these statements.
TEST_F(SolidsCi, NothingWithoutTheSubstream) {
    struct Case {
        Options user;
        bool hot, cold;
    } cases[] = {
        {{{"CISOLID", "{}"}}, false, false},
        {{{"HOTSIDE.SOLIDSPRESENT", "No"}}, false, true},
        {{{"COLDSIDE.SOLIDSPRESENT", "No"}, {"HOTINMODE", "Dynamic"}}, true, false},
    };
    for (const Case& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user, kHotOutlets, kColdOutlets);
        ASSERT_TRUE(m);
        EXPECT_EQ(Block(m.get(), 890, 1093).empty(), !c.hot);
        EXPECT_EQ(Block(m.get(), 1229, 1432).empty(), !c.cold);
        ExpectHealthy(m.get());
    }
}

// An outlet links only the particle-size intervals its own distribution
// shares with its source: none when it has no distribution, those of the
// source when it has more.
TEST_F(SolidsCi, IntervalLinksFollowThePortsDistributions) {
    struct Case {
        Options user;
        std::vector<std::pair<int, std::string>> blocks;
    } cases[] = {
        {{{"HOTOUTMODE", "Dynamic"}, {"OUT_H.PSDCI", "0"}}, {{973, "973*2"}, {989, ""}, {1003, "1003*2"}}},
        {{{"HOTOUTMODE", "Dynamic"}, {"OUT_H.PSDCI", "2"}}, {{989, "989*2"}, {1003, "1003*2"}}},
        {{{"IN_H.PSDCI", "0"}}, {{1062, "1062*2"}, {1063, ""}, {1078, ""}}},
        {{{"OUT_H.PSDCI", "0"}}, {{1063, ""}, {1078, "1078*2"}}},
    };
    for (const Case& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user, kHotOutlets, kColdOutlets);
        ASSERT_TRUE(m);
        for (const auto& [stmt, names] : c.blocks) EXPECT_EQ(Block(m.get(), stmt, stmt), Expand(names)) << stmt;
        ExpectHealthy(m.get());
    }
}

// An attribute family naming a component outside the substream's list: the
// inflows that need its mole fraction or molecular weight are left out by
// both passes alike, while the links between attribute values stay.
TEST_F(SolidsCi, FamilyComponentOutsideTheListIsLeftOut) {
    auto m = Make({{"CAUSR1COMPS", "{SAND, CLAY}"}, {"HOTOUTMODE", "Dynamic"}}, {true, {}}, {false, {}});
    ASSERT_TRUE(m);
    EXPECT_EQ(Block(m.get(), 974, 974), Expand("974*2"));
    EXPECT_EQ(Block(m.get(), 990, 990), Expand("990*4"));
    const QV_RecEquation* e = FindEquation(m.get(), "QV_Eqn990", 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(StreamText(m.get(), e->tokens), "Minus OUT_H.CAUSR1(1,CLAY,ELEM1) HOTOUTVOL(1).OUT_P_CAUSR1(CLAY,ELEM1)");
    EXPECT_TRUE(Healthy(m.get(), false));
}

// Both registration passes stay in step and every stream is well formed
// under every pair of holdup forms, with and without particle sizes and
// outlets, over no, one and three components.
TEST_F(SolidsCi, EveryFormKeepsBothPassesInStep) {
    const char* modes[] = {"Instantaneous", "Dynamic"};
    const Outlets none = {false, {}};
    int run = 0;
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree})
        for (int form = 0; form < 4; ++form) {
            ++run;
            QV_Flowsheet::Get().Reset();
            const Options user = {{"HOTINMODE", modes[form & 1]},
                                  {"HOTOUTMODE", modes[form >> 1]},
                                  {"COLDINMODE", modes[(form + run) & 1]},
                                  {"COLDOUTMODE", modes[((form + run) >> 1) & 1]},
                                  {"PSDCI", run % 2 ? "1" : "0"}};
            auto m = Make(user, run % 3 ? kHotOutlets : none, run % 3 ? none : kColdOutlets, comps);
            ASSERT_TRUE(m);
            SCOPED_TRACE(testing::Message() << comps.size() << " components, form " << form);
            EXPECT_FALSE(Block(m.get(), 890, 1093).empty());
            EXPECT_FALSE(Block(m.get(), 1229, 1432).empty());
            ExpectHealthy(m.get());
        }
}

}  // namespace
