// The exchanger's solids equations: the frame of the solids block, the
// holdups' liquid molecular weights, the non-conventional substream's
// outlet property calls and links, and its links through the holdups in
// each of the four holdup cases.
#include "exchanger_fixture.h"
#include "found.h"

#include <cstdlib>
#include <sstream>

namespace kvtest {
namespace {

int Ordinal(const std::string& name) { return std::atoi(name.c_str() + 6); }

// The statements of this block: the molecular-weight call, and each half's
// liquid molecular weights and non-conventional substream.
bool InBlock(int s) { return (s >= 754 && s <= 889) || (s >= 1094 && s <= 1228); }

// Equation names from a short form: "759[1] 764 833*2" is QV_Eqn759[1],
// QV_Eqn764, then QV_Eqn833 twice.
Names Seq(const std::string& text) {
    Names out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        int times = 1;
        if (const auto star = w.find('*'); star != std::string::npos) {
            times = std::atoi(w.c_str() + star + 1);
            w.resize(star);
        }
        for (int k = 0; k < times; ++k) out.push_back("QV_Eqn" + w);
    }
    return out;
}

// NC substreams on both sides, one NC component "COAL", the analyses over
// it with short attribute lists, and the flowsheet's default outlet layout
// (the single outlets connected).
const Options kNc = {{"SOLIDSPRESENT", "Yes"},
                     {"STREAMCLASS", "MIXNC"},
                     {"NC_IN_FEED_HOT", "Yes"},
                     {"NC_IN_FEED_COLD", "Yes"},
                     {"HOTVALIDPHASES", "Vapor-Only"},
                     {"COLDVALIDPHASES", "Vapor-Only"},
                     {"PROXANALCOMPS", "{COAL}"},
                     {"ULTANALCOMPS", "{COAL}"},
                     {"SULFANALCOMPS", "{COAL}"},
                     {"GENANALCOMPS", "{COAL}"},
                     {"ULTANALATTS", "{ASH,CARBON,SULFUR}"},
                     {"GENANALATTS", "{ELEM1}"},
                     {"NINTERVALSNC", "2"}};
// Every analysis set empty.
const Options kNoAnalyses = {{"PROXANALCOMPS", "{}"}, {"ULTANALCOMPS", "{}"}, {"SULFANALCOMPS", "{}"},
                             {"GENANALCOMPS", "{}"},  {"PROXANALATTS", "{}"}, {"ULTANALATTS", "{}"},
                             {"SULFANALATTS", "{}"},  {"GENANALATTS", "{}"}};

Options With(Options base, const Options& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}
Options Modes(const char* hotIn, const char* hotOut, const char* coldIn, const char* coldOut) {
    return {{"HOTINMODE", hotIn}, {"HOTOUTMODE", hotOut}, {"COLDINMODE", coldIn}, {"COLDOUTMODE", coldOut}};
}
const char* const D = "Dynamic";
const char* const I = "Instantaneous";

// The outlets: whether streams are connected to the single outlet ports,
// and the connections of each multi-stream outlet with their phases.
struct Outlets {
    bool single = true;
    std::vector<std::pair<std::string, std::string>> hot, cold;
};

class KorvelSolids : public ExchangerTest {
protected:
    kvhost::Library& Lib() override { return Korvel(); }

    ModelPtr Make(const Options& user, const Outlets& o = {}, const Names& comps = {"WATER"}) {
        QV_Flowsheet::Get().SetComponentList("NC1", nc_);
        QV_Flowsheet::Get().SetComponentList("CI1", {"SAND", "LIME"});
        ModelPtr m = MakeModel("KORVEL", user, comps);
        if (!m) return m;
        for (const auto& n : kvhost::Walk(m.get())) {
            if (n.path == "OUT_H" || n.path == "OUT_C") dynamic_cast<QV_PortType*>(n.model)->SetConnected(o.single);
            auto* multi = dynamic_cast<QV_MULTIPORT_BaseType*>(n.model);
            if (!multi) continue;
            for (const auto& [name, phase] : n.path == "OUTS_H" ? o.hot : o.cold) EXPECT_NE(multi->Connect(name.c_str()), nullptr);
        }
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        auto phases = [&](const char* array, const auto& connections) {
            for (const auto& [name, phase] : connections) {
                QV_VarParamProp* t = kvhost::FindByPath(m.get(), std::string(array) + "(" + name + ")");
                EXPECT_NE(t, nullptr) << name;
                if (t) {
                    EXPECT_EQ(kvhost::SetUserText(*t, phase), QV_ASSIGN_OK) << name;
                }
            }
        };
        phases("HOTOUTVALIDPHASE", o.hot);
        phases("COLDOUTVALIDPHASE", o.cold);
        const auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        return m;
    }

    Names nc_ = {"COAL"};  // the NC components

    Names Block(QV_ModelType* m) {
        Names out;
        for (const auto& e : m->Record().equations)
            if (InBlock(Ordinal(e.name))) out.push_back(e.name);
        return out;
    }
    // The names of the block's equations between two ordinals.
    Names Between(QV_ModelType* m, int from, int to) {
        Names out;
        for (const auto& e : m->Record().equations)
            if (Ordinal(e.name) >= from && Ordinal(e.name) <= to) out.push_back(e.name);
        return out;
    }
    // The first equation of a procedure call.
    const QV_RecEquation* FirstOf(QV_ModelType* m, const std::string& label) {
        for (const auto& e : m->Record().equations)
            if (e.name.rfind(label + "[", 0) == 0) return &e;
        return nullptr;
    }
    std::string Text(QV_ModelType* m, const QV_RecEquation& e) {
        const auto names = kvhost::OperandNames(m);
        return kvhost::Infix(e.tokens, [&](const QV_VarParam* v) { return names.count(v) ? names.at(v) : "?"; });
    }
    // The text of the nth equation of that name, or that there is none: a
    // statement that moved fails the comparison, naming it.
    std::string Text(QV_ModelType* m, const std::string& name, int nth = 0) {
        const QV_RecEquation* e = FindEquation(m, name, nth);
        return e ? Text(m, *e) : "no " + name;
    }
    // Every equation of the block in group G+355.
    void ExpectGroup(QV_ModelType* m) {
        int base = 0;
        bool first = true;
        for (const auto& e : m->Record().equations) {
            if (!InBlock(Ordinal(e.name))) continue;
            if (first) base = e.group - 355, first = false;
            EXPECT_EQ(e.group, base + 355) << e.name;
        }
    }
};

// The block opens on the model's solids switch, each half on its side's;
// the molecular-weight call needs a conventional-inert substream and comes
// once, before both halves.
TEST_F(KorvelSolids, FrameOpensOnTheSolidsSwitches) {
    const Options nc = With(kNc, kNoAnalyses);
    const std::string hot = "759[1] 763[1] 764 767 870 876 877 878 888 889";
    const std::string cold = "1098[1] 1100[1] 1101 1102 1209 1215 1216 1217 1227 1228";
    const struct {
        Options user;
        std::string want;
    } cases[] = {
        {{}, ""},
        {With(nc, {{"SOLIDSPRESENT", "No"}}), ""},
        {nc, hot + " " + cold},
        {With(nc, {{"NC_IN_FEED_COLD", "No"}}), hot},
        {With(nc, {{"NC_IN_FEED_HOT", "No"}}), cold},
        {With(nc, {{"STREAMCLASS", "MIXCINC"}, {"NC_IN_FEED_HOT", "No"}}), "754[1_1] 754[1_2] " + cold},
        {With(nc, {{"STREAMCLASS", "MIXCISLD"}}), "754[1_1] 754[1_2]"},
        {With(nc, {{"STREAMCLASS", "CONVEN"}}), ""},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Block(m.get()), Seq(c.want));
        ExpectGroup(m.get());
    }
}

// Each dynamic hot holdup takes the hot side's liquid (or liquid 1)
// molecular weight by the valid phases. A cold holdup is linked the same
// way: its solids outflow uses the weight, which nothing else defines.
TEST_F(KorvelSolids, HoldupsTakeTheirSidesLiquidMolecularWeights) {
    const Options base = {{"SOLIDSPRESENT", "Yes"}, {"NC_IN_FEED_HOT", "Yes"}, {"NC_IN_FEED_COLD", "Yes"}};
    const struct {
        Options user;
        std::string want;
    } cases[] = {
        {With(Modes(D, I, I, I), {{"HOTVALIDPHASES", "Vapor-Liquid"}}), "755"},
        {With(Modes(D, D, I, I), {{"HOTVALIDPHASES", "Liquid-FreeWater"}}), "756 758"},
        {With(Modes(I, D, I, I), {{"HOTVALIDPHASES", "Vapor-Liquid-FreeWater"}}), "758"},
        {With(Modes(D, D, I, I), {{"HOTVALIDPHASES", "Vapor-Only"}}), ""},
        {With(Modes("dynamic", "DYNAMIC", I, I), {{"HOTVALIDPHASES", "liquid-only"}}), "755 757"},
        {With(Modes(I, I, D, D), {{"COLDVALIDPHASES", "Vapor-Liquid-Liquid"}}), "1094 1095"},
        {With(Modes(I, I, D, D), {{"COLDVALIDPHASES", "Vapor-Liquid-FreeWater"}}), "1096 1097"},
        {With(Modes(I, I, D, I), {{"COLDVALIDPHASES", "Vapor-Liquid"}}), "1094"},
        {With(Modes(I, I, I, D), {{"COLDVALIDPHASES", "Liquid-FreeWater"}}), "1097"},
        {With(Modes(D, D, D, D), {{"HOTVALIDPHASES", "Solid-Only"}, {"COLDVALIDPHASES", "Liquid-Only"}}),
         "1094 1095"},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(With(base, c.user));
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Block(m.get()), Seq(c.want));
        ExpectHealthy(m.get());
    }
    QV_Flowsheet::Get().Reset();
    auto m = Make(With(base, With(Modes(D, I, I, D), {{"HOTVALIDPHASES", "Vapor-Liquid"},
                                                       {"COLDVALIDPHASES", "Liquid-FreeWater"}})));
    ASSERT_TRUE(m);
    EXPECT_EQ(Text(m.get(), "QV_Eqn755"), "HOTINVOL(1).MWL - HOTSIDE.MWL");
    EXPECT_EQ(Text(m.get(), "QV_Eqn1097"), "COLDOUTVOL(1).MWL1 - COLDSIDE.MWL1");
}

// One NC component in every list, the single outlets connected, no
// connection, no size distribution and no analysis: each holdup case emits
// the outlets' calls and links and then its own statements, hot and cold.
TEST_F(KorvelSolids, EachHoldupCaseEmitsItsStatements) {
    const struct {
        Options modes;
        std::string want;
    } cases[] = {
        {Modes(I, I, I, D),
         "759[1] 763[1] 764 767 870 876 877 878 888 889 "
         "1098[1] 1099 1102 1152 1153 1155 1162 1163 1164 1165 1167 1173"},
        {Modes(I, D, D, I),
         "759[1] 761 767 813 814 816 823 824 825 826 828 838 "
         "1098[1] 1100[1] 1101 1102 1181 1182 1183 1190 1191 1192 1193 1195 1201"},
        {Modes(D, I, D, D),
         "759[1] 763[1] 764 767 842 843 844 851 852 853 854 856 862 "
         "1098[1] 1099 1102 1108 1109 1110 1112 1119 1120 1121 1122 1123 1125 1131 1132"},
        {Modes(D, D, I, I),
         "759[1] 761 767 769 770 771 773 780 781 782 783 784 786 792 793 "
         "1098[1] 1100[1] 1101 1102 1209 1215 1216 1217 1227 1228"},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(With(With(kNc, kNoAnalyses), c.modes));
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Block(m.get()), Seq(c.want));
    }
}

// The hot half runs each kind of outlet statement over all outlets, the
// cold half all statements of one outlet before the next; a free-water
// connection has none. The solids leave by the first outlet (here A): only
// it gives the half its density and the side its outflow, the others take
// no flow.
TEST_F(KorvelSolids, OutletsInTheirHalfsOrder) {
    const Outlets two = {false, {{"A", "Liquid"}, {"W", "Free Water"}, {"B", "Mixed"}},
                         {{"A", "Liquid"}, {"W", "free water"}, {"B", "Mixed"}}};
    auto m = Make(With(With(kNc, kNoAnalyses), Modes(I, I, I, I)), two);
    ASSERT_TRUE(m);
    EXPECT_EQ(Between(m.get(), 759, 768), Seq("760[1] 760[1] 765[1] 766 766 768 768"));
    EXPECT_EQ(Between(m.get(), 1098, 1107), Seq("1103[1] 1105[1] 1106 1107 1103[1] 1106 1107"));
    EXPECT_EQ(Between(m.get(), 879, 887), Seq("879 885 886 887 879 885"));
    EXPECT_EQ(Text(m.get(), "QV_Eqn885", 1), "+(OUTS_H.CONNECTION(B).FM_NC(1))");
    ExpectHealthy(m.get());

    // With only the outlet holdup dynamic, the hot half interleaves the
    // outlets' links by kind, (component, attribute) by (component,
    // attribute); the cold half groups them by outlet.
    QV_Flowsheet::Get().Reset();
    const Options linked = With(kNc, {{"STREAMCLASS", "MIXNCPSD"},
                                      {"NINTERVALSNC", "1"},
                                      {"PROXANALATTS", "{ASH,MOISTURE}"},
                                      {"ULTANALATTS", "{ASH,SULFUR}"},
                                      {"SULFANALATTS", "{}"},
                                      {"GENANALATTS", "{}"}});
    m = Make(With(linked, Modes(I, D, I, D)), {true, {{"A", "Liquid"}, {"B", "Vapor"}}, {{"A", "Liquid"}, {"B", "Vapor"}}});
    ASSERT_TRUE(m);
    EXPECT_EQ(Between(m.get(), 813, 841),
              Seq("813 814 816 817 818 820 823 824 825 826 "
                  "828 829*2 830 831*2 832 833*2 832 833*2 834 835*2 834 835*2 838 841*2"));
    EXPECT_EQ(Between(m.get(), 1152, 1180),
              Seq("1152 1153 1155 1156 1157 1159 1162 1163 1164 1165 "
                  "1167 1168 1169*2 1170*2 1173 1174 1175 1176*2 1177*2 1180 1174 1175 1176*2 1177*2 1180"));
    ExpectHealthy(m.get());
}

// With both holdups dynamic the outlet holdup's inflow terms and its links
// to the outlets follow each other per component, interval and attribute.
TEST_F(KorvelSolids, BothHoldupsNestTheirLoops) {
    const Options opts = With(With(kNc, Modes(D, D, I, I)), {{"STREAMCLASS", "MIXNCPSD"},
                                                             {"PROXANALATTS", "{ASH,FC,MOISTURE}"},
                                                             {"ULTANALATTS", "{ASH,CARBON,SULFUR}"},
                                                             {"SULFANALATTS", "{PYRITIC}"},
                                                             {"GENANALATTS", "{ELEM1}"}});
    auto m = Make(opts, {true, {{"A", "Liquid"}}, {}});
    ASSERT_TRUE(m);
    EXPECT_EQ(Between(m.get(), 769, 812),
              Seq("769 770 771 773 774*2 775 776 777*2 778 779 780 781 782 783 784 786 787 "
                  "788 789 790 791 792 793 794 795 796 797 795 796 797 "
                  "798 799 800 801 802 803 804 805 806 804 805 806 807 808 809 810 811 812"));
    ExpectHealthy(m.get());
}

// A proximate component that the ultimate and sulfur analyses do not cover
// has no rows in them, and none of their elements is looked up.
TEST_F(KorvelSolids, AnalysesSkipComponentsTheyDoNotCover) {
    nc_ = {"COAL", "WOOD"};
    auto m = Make(With(With(kNc, Modes(D, D, D, I)), {{"PROXANALCOMPS", "{COAL,WOOD}"}}), {true, {{"A", "Liquid"}}, {}});
    ASSERT_TRUE(m);
    std::map<std::string, int> count;
    for (const auto& e : m->Record().equations) ++count[e.name];
    const std::map<std::string, int> want = {
        {"QV_Eqn775", 2}, {"QV_Eqn776", 4},  {"QV_Eqn777", 2},  {"QV_Eqn778", 3},  {"QV_Eqn789", 1},
        {"QV_Eqn791", 1}, {"QV_Eqn798", 2},  {"QV_Eqn804", 2},  {"QV_Eqn807", 3},  {"QV_Eqn1187", 2},
        {"QV_Eqn1188", 3}, {"QV_Eqn1197", 8}, {"QV_Eqn1198", 3}, {"QV_Eqn1200", 3},
    };
    for (const auto& [name, n] : want) EXPECT_EQ(count[name], n) << name;
    ExpectHealthy(m.get());
}

// Representative residuals against their written form.
TEST_F(KorvelSolids, ResidualsFollowTheWrittenEquations) {
    const Options full = With(kNc, {{"STREAMCLASS", "MIXNCPSD"}});
    const Outlets one = {true, {{"A", "Mixed"}}, {{"A", "Mixed"}}};
    const struct {
        Options modes;
        const char* name;
        int nth;
        const char* text;
        bool byConnection = false;  // the solids leave by connection A, the single outlet unconnected
    } cases[] = {
        {Modes(I, D, I, I), "QV_Eqn761", 0, "OUT_H.VM_NC(1) - 0.001 / HOTOUTVOL(1).RHOM_NC"},
        {Modes(I, I, I, I), "QV_Eqn764", 0, "OUT_H.VM_NC(1) - 0.001 / RHOM_NC_HOT"},
        {Modes(I, I, I, I), "QV_Eqn767", 0, "OUT_H.T_NC(1) - OUT_H.T"},
        {Modes(I, I, I, I), "QV_Eqn1106", 0, "OUTS_C.CONNECTION(A).VM_NC(1) - 0.001 / RHOM_NC_COLD"},
        {Modes(D, D, I, I), "QV_Eqn769", 0,
         "0.001 * (IN_H.FM_NC(1) * HOTINVOL(1).OUT_P_HM_NC(1)) - HOTINVOL(1).SIGMAFMHM_NC(1)"},
        {Modes(D, D, I, I), "QV_Eqn775", 0,
         "IN_H.FM_NC(1) * IN_H.ZM_NC(1,COAL) * IN_H.PROXANAL(1,COAL,MOISTURE) - "
         "HOTINVOL(1).SIGMAFMZM_NC_PROX(COAL,MOISTURE)"},
        {Modes(D, D, I, I), "QV_Eqn776", 0,
         "IN_H.FM_NC(1) * IN_H.ZM_NC(1,COAL) * (IN_H.PROXANAL(1,COAL,FC) * (1 - 0.01 * "
         "IN_H.PROXANAL(1,COAL,MOISTURE))) - HOTINVOL(1).SIGMAFMZM_NC_PROX(COAL,FC)"},
        {Modes(D, D, I, I), "QV_Eqn782", 0,
         "0.001 * (HOTSIDE.OUT_F_FM_NC(1) * HOTSIDE.OUT_F_HM_NC(1)) - HOTOUTVOL(1).SIGMAFMHM_NC(1)"},
        {Modes(D, D, I, I), "QV_Eqn788", 0, "OUT_H.PROXANAL(1,COAL,ASH) - HOTOUTVOL(1).OUT_P_PROXANAL(COAL,ASH)"},
        {Modes(D, D, I, I), "QV_Eqn791", 0,
         "OUTS_H.CONNECTION(A).ULTANAL(1,COAL,SULFUR) - HOTOUTVOL(1).OUT_P_ULTANAL(COAL,SULFUR)"},
        {Modes(D, D, I, I), "QV_Eqn795", 1,
         "HOTOUTVOL(1).SIGMAFMPSD_NC(2) - HOTINVOL(1).OUT_P_FM_NC(1) * HOTINVOL(1).OUT_P_PSD_NC(2)"},
        {Modes(D, D, I, I), "QV_Eqn804", 0,
         "HOTOUTVOL(1).SIGMAFMZM_NC_ULT(COAL,ASH) - HOTINVOL(1).OUT_P_FM_NC(1) * HOTINVOL(1).OUT_P_ZM_NC(COAL) * "
         "(HOTINVOL(1).OUT_P_ULTANAL(COAL,ASH) * (1 - 0.01 * HOTINVOL(1).OUT_P_PROXANAL(COAL,MOISTURE)))"},
        {Modes(D, D, I, I), "QV_Eqn812", 0,
         "HOTOUTVOL(1).OUT_P_GENANAL(COAL,ELEM1) - OUTS_H.CONNECTION(A).GENANAL(1,COAL,ELEM1)"},
        {Modes(I, D, I, I), "QV_Eqn815", 0,
         "0.001 * (IN_H.FM_NC(1) * OUTS_H.CONNECTION(A).HM_NC(1)) - HOTOUTVOL(1).SIGMAFMHM_NC(1)", true},
        {Modes(I, D, I, I), "QV_Eqn823", 0, "HOTSIDE.IN_F_FM_NC(1) - HOTOUTVOL(1).OUT_P_FM_NC(1)"},
        {Modes(I, D, I, I), "QV_Eqn827", 0, "HOTSIDE.OUT_F_HM_NC(1) - OUTS_H.CONNECTION(A).HM_NC(1)", true},
        {Modes(I, D, I, I), "QV_Eqn841", 0, "+(OUTS_H.CONNECTION(A).FM_NC(1))"},
        {Modes(I, I, I, D), "QV_Eqn1174", 0, "OUTS_C.CONNECTION(A).ZM_NC(1,COAL) - COLDOUTVOL(1).OUT_P_ZM_NC(COAL)"},
        {Modes(I, I, I, D), "QV_Eqn1173", 0, "OUT_C.FM_NC(1) - COLDOUTVOL(1).OUT_P_FM_NC(1)"},
        {Modes(D, I, I, I), "QV_Eqn857", 1, "OUT_H.PSD_NC(1,2) - HOTINVOL(1).OUT_P_PSD_NC(2)"},
        {Modes(D, I, I, I), "QV_Eqn866", 1,
         "OUTS_H.CONNECTION(A).ULTANAL(1,COAL,CARBON) - HOTINVOL(1).OUT_P_ULTANAL(COAL,CARBON)"},
        {Modes(I, I, I, I), "QV_Eqn871", 0, "OUT_H.PSD_NC(1,1) - IN_H.PSD_NC(1,1)"},
        {Modes(I, I, I, I), "QV_Eqn887", 0, "HOTSIDE.OUT_F_HM_NC(1) - OUTS_H.CONNECTION(A).HM_NC(1)", true},
        {Modes(I, I, I, I), "QV_Eqn885", 0, "OUTS_H.CONNECTION(A).FM_NC(1) - IN_H.FM_NC(1)", true},
        {Modes(I, I, I, I), "QV_Eqn885", 0, "+(OUTS_H.CONNECTION(A).FM_NC(1))"},
        {Modes(I, I, I, I), "QV_Eqn1228", 0, "COLDSIDE.IN_F_HM_NC(1) - IN_C.HM_NC(1)"},
    };
    const Outlets connection = {false, {{"A", "Mixed"}}, {{"A", "Mixed"}}};
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(With(full, c.modes), c.byConnection ? connection : one);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.name);
        const QV_RecEquation* e = FindEquation(m.get(), c.name, c.nth);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Text(m.get(), *e), c.text);
    }
}

// The property calls: their classes' routines, statement ids, flags and
// outputs; the analyses are bound component by component within each
// attribute. The half's density comes from the outlet the solids leave by:
// the single outlet, or the connection when the single outlet is not
// connected.
TEST_F(KorvelSolids, PropertyCallsCarryTheirIdsAndFlags) {
    const Options user =
        With(With(kNc, {{"STREAMCLASS", "MCINCPSD"}, {"PROXANALCOMPS", "{COAL,WOOD}"}}), Modes(I, I, I, I));
    const Outlets one = {true, {{"A", "Mixed"}}, {{"A", "Mixed"}}};
    const Outlets connection = {false, {{"A", "Mixed"}}, {{"A", "Mixed"}}};
    auto m = Make(user, one);
    ASSERT_TRUE(m);
    QV_Flowsheet::Get().Reset();
    auto byConnection = Make(user, connection);
    ASSERT_TRUE(byConnection);
    const struct {
        const char* label;
        int statement;
        int flag;
        const char* routine;
        const char* output;
        bool byConnection = false;
    } want[] = {
        {"QV_Eqn754", 381653760, 0, "ZU55ZI_gpizw0", "MWS_CI(SAND)"},
        {"QV_Eqn759", 381652752, 1, "EQS13_gpenth_mass_ncsolid", "OUT_H.HM_NC(1)"},
        {"QV_Eqn760", 381652080, 1, "EQS13_gpenth_mass_ncsolid", "OUTS_H.CONNECTION(A).HM_NC(1)"},
        {"QV_Eqn763", 381652416, 1, "EQS13_gpdens_mass_ncsolid", "RHOM_NC_HOT"},
        {"QV_Eqn765", 381654320, 1, "EQS13_gpdens_mass_ncsolid", "RHOM_NC_HOT", true},
        {"QV_Eqn1098", 381569424, 1, "EQS13_gpenth_mass_ncsolid", "OUT_C.HM_NC(1)"},
        {"QV_Eqn1100", 381569872, 1, "EQS13_gpdens_mass_ncsolid", "RHOM_NC_COLD"},
        {"QV_Eqn1103", 381567408, 1, "EQS13_gpenth_mass_ncsolid", "OUTS_C.CONNECTION(A).HM_NC(1)"},
        {"QV_Eqn1105", 381565392, 1, "EQS13_gpdens_mass_ncsolid", "RHOM_NC_COLD", true},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.label);
        QV_ModelType* model = w.byConnection ? byConnection.get() : m.get();
        const auto names = kvhost::OperandNames(model);
        const QV_RecEquation* e = FirstOf(model, w.label);
        ASSERT_NE(e, nullptr);
        const auto* eq = model->ProcRecord().EquationAt(static_cast<size_t>(e - model->Record().equations.data()));
        ASSERT_NE(eq, nullptr);
        EXPECT_EQ(eq->Statement(), w.statement);
        EXPECT_EQ(eq->Flag(), w.flag);
        EXPECT_STREQ(eq->Procedure()->RoutineName(), w.routine);
        const QV_ProcedureType* p = eq->Procedure();
        EXPECT_EQ(names.at(p->Element(p->InputValueCount())), w.output);
    }
    EXPECT_EQ(FirstOf(m.get(), "QV_Eqn765"), nullptr) << "one density call per half";
    const auto names = kvhost::OperandNames(m.get());
    const auto& rec = m->ProcRecord();
    // The enthalpy call on OUT_H: T, P, the one mass fraction, then the
    // proximate analysis with the component varying fastest.
    const QV_ProcedureType* p = rec.EquationAt(static_cast<size_t>(FirstOf(m.get(), "QV_Eqn759") -
                                                                   m->Record().equations.data()))
                                    ->Procedure();
    Names bound;
    for (long long i = 0; i < 7; ++i) bound.push_back(names.at(p->Element(i)));
    EXPECT_EQ(bound, (Names{"OUT_H.T", "OUT_H.P", "OUT_H.ZM_NC(1,COAL)", "OUT_H.PROXANAL(1,COAL,ASH)",
                            "OUT_H.PROXANAL(1,WOOD,ASH)", "OUT_H.PROXANAL(1,COAL,FC)", "OUT_H.PROXANAL(1,WOOD,FC)"}));
}

// Both registration passes stay in step, every stream is well formed and
// no array element is looked up that does not exist, over the holdup cases,
// the substream classes, outlet layouts and 0, 1 and 3 components.
TEST_F(KorvelSolids, EveryOptionKeepsBothPassesInStep) {
    const Options modes[] = {Modes(D, D, I, D), Modes(I, D, D, I), Modes(D, I, I, I), Modes(I, I, D, D)};
    const char* classes[] = {"MIXNC", "MIXNCPSD", "MCINCPSD"};
    const Outlets layouts[] = {{}, {false, {{"A", "Liquid"}, {"W", "Free Water"}}, {{"B", "Vapor"}, {"C", "Mixed"}}}};
    for (const Names& comps : {Names{}, Names{"WATER"}, Names{"WATER", "ETHANOL", "BENZENE"}}) {
        for (const Options& mode : modes) {
            for (const char* cls : classes) {
                for (const Outlets& layout : layouts) {
                    QV_Flowsheet::Get().Reset();
                    auto m = Make(With(With(kNc, mode), {{"STREAMCLASS", cls}, {"HOTVALIDPHASES", "Vapor-Liquid"}}),
                                  layout, comps);
                    ASSERT_TRUE(m);
                    SCOPED_TRACE(testing::Message() << comps.size() << " components, " << cls << ", "
                                                    << mode.at("HOTINMODE") << mode.at("HOTOUTMODE")
                                                    << mode.at("COLDINMODE") << mode.at("COLDOUTMODE") << ", "
                                                    << layout.hot.size() << " connections");
                    EXPECT_FALSE(Block(m.get()).empty());
                    ExpectGroup(m.get());
                    ExpectHealthy(m.get());
                }
            }
        }
    }
}

}  // namespace
}  // namespace kvtest
