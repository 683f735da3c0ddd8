// The exchanger's outlet slip fixes, inlet links and heat-transfer
// relations: which statements its options switch on, in which order and
// groups, the streams of representative statements, the three run-time
// conditionals on the flow directions, and the duty and log-mean
// temperature difference at a consistent point.
#include "exchanger_fixture.h"
#include "found.h"
#include "kvhost/procedure_calls.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

const Names kThree = {"WATER", "ETHANOL", "METHANE"};
const Options kReverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};

Options With(Options base, const Options& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

// The statement number of a QV_Eqn name (QV_Eqn493[1] too); 0 for a named
// equation.
int Ordinal(const std::string& name) { return name.rfind("QV_Eqn", 0) == 0 ? std::atoi(name.c_str() + 6) : 0; }

// Whether an equation belongs to the statements under test: the slip
// fixes, the inlet links and the heat-transfer relations.
bool Ours(const std::string& name) {
    const int n = Ordinal(name);
    return (n >= 1 && n <= 37) || (n >= 227 && n <= 261) || (n >= 451 && n <= 503) || name.rfind("HTC_", 0) == 0;
}

// The group offset of each statement under test, as the block index gives it.
int GroupOf(const std::string& name) {
    const int n = Ordinal(name);
    if (n == 0) return 352;
    const std::pair<int, int> first[] = {{1, 328},   {2, 329},   {3, 330},   {227, 332}, {451, 334}, {452, 335},
                                         {453, 336}, {454, 337}, {455, 338}, {469, 339}, {481, 340}, {482, 341},
                                         {483, 342}, {484, 343}, {486, 344}, {487, 345}, {489, 346}, {494, 347},
                                         {495, 348}, {496, 349}, {497, 350}, {498, 351}};
    int k = 0;
    for (const auto& [s, g] : first)
        if (n >= s) k = g;
    return k;
}

// Names from ordinals: "27" one equation, "30*3" three of them, "6-8" one
// each of 6, 7 and 8, "493[1]" a procedure's equation.
Names Expand(const std::vector<std::string>& items) {
    Names out;
    for (const auto& item : items) {
        const auto star = item.find('*');
        const auto dash = item.find('-');
        const int times = star == std::string::npos ? 1 : std::atoi(item.c_str() + star + 1);
        if (dash != std::string::npos) {
            for (int n = std::atoi(item.c_str()); n <= std::atoi(item.c_str() + dash + 1); ++n)
                out.push_back("QV_Eqn" + std::to_string(n));
            continue;
        }
        for (int i = 0; i < times; ++i) out.push_back("QV_Eqn" + item.substr(0, star));
    }
    return out;
}

// A multi-stream outlet connection: the multiport, its name and its phase.
struct Outlet {
    std::string port;
    std::string name;
    std::string phase;
};

class ExchangerLinks : public ExchangerTest {
protected:
    // An exchanger with user values, its single outlet ports connected as
    // listed, and the outlet connections with their phases.
    ModelPtr Make(const Options& user, const Names& comps = kThree, const Names& connected = {},
                  const std::vector<Outlet>& outlets = {}) {
        ModelPtr m = MakeModel("KORVEL", user, comps);
        if (!m || (connected.empty() && outlets.empty())) return m;
        for (const auto& p : connected) Connect(m.get(), p);
        for (const auto& o : outlets) {
            auto* multi = At<QV_MULTIPORT_BaseType>(m.get(), o.port);
            EXPECT_NE(multi, nullptr) << o.port;
            if (multi) {
                EXPECT_NE(multi->Connect(o.name.c_str()), nullptr) << o.name;
            }
        }
        EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
        for (const auto& o : outlets) {
            const std::string path = (o.port == "OUTS_H" ? "HOTOUTVALIDPHASE(" : "COLDOUTVALIDPHASE(") + o.name + ")";
            QV_VarParamProp* phase = kvhost::FindByPath(m.get(), path);
            EXPECT_NE(phase, nullptr) << path;
            if (phase) {
                EXPECT_EQ(kvhost::SetUserText(*phase, o.phase), QV_ASSIGN_OK) << path;
            }
        }
        auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        return m;
    }
    void Connect(QV_ModelType* m, const std::string& port) {
        auto* p = At<QV_PortType>(m, port);
        ASSERT_NE(p, nullptr) << port;
        p->SetConnected(true);
    }

    Names OurNames(QV_ModelType* m) {
        Names out;
        for (const auto& e : m->Record().equations)
            if (Ours(e.name)) out.push_back(e.name);
        return out;
    }
    // The group base: QV_Eqn1's group less its offset.
    int Base(QV_ModelType* m) {
        for (const auto& e : m->Record().equations)
            if (e.name == "QV_Eqn1") return e.group - 328;
        ADD_FAILURE() << "no QV_Eqn1";
        return 0;
    }
    // Each of our equations in the group of its statement.
    void ExpectGroups(QV_ModelType* m) {
        const int base = Base(m);
        for (const auto& e : m->Record().equations) {
            if (Ours(e.name)) {
                EXPECT_EQ(e.group, base + GroupOf(e.name)) << e.name;
            }
        }
    }
    void Set(QV_ModelType* m, const std::string& path, double v) {
        auto* var = At<QV_VarParam>(m, path);
        ASSERT_NE(var, nullptr) << path;
        var->SetCurrentValue(v);
    }
    double Residual(QV_ModelType* m, const std::string& name) {
        const QV_RecEquation* e = FindEquation(m, name);
        EXPECT_NE(e, nullptr) << name;
        if (!e) return NAN;
        const auto r = kvhost::Evaluate(e->tokens);
        EXPECT_TRUE(r.ok) << name << ": " << r.error;
        return r.value;
    }
};

std::string Trace(const Options& user) {
    std::string s;
    for (const auto& [k, v] : user) s += k + "=" + v + " ";
    return s;
}

// Under the default options, over no, one and three components: the slip
// fixes, the direct inlet links of both sides, the plain port reports, the
// counter-current other-side temperatures, the call on the stream
// temperatures, the duty and no heat from the environment, in this order and
// in the groups of the block index.
TEST_F(ExchangerLinks, DefaultStatementsInOrderAndGroups) {
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        QV_Flowsheet::Get().Reset();
        auto m = Make({}, comps);
        ASSERT_TRUE(m);
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        const std::string n = std::to_string(comps.size());
        const Names want = Expand({"1", "2", "27-29", "30*" + n, "31-33", "251-253", "254*" + n, "255-257", "451-454",
                                   "461", "462", "477", "478", "481", "482", "493[1]", "494-497", "503"});
        EXPECT_EQ(OurNames(m.get()), want);
        ExpectGroups(m.get());
        EXPECT_TRUE(m->Record().conditionals.empty());
        ExpectHealthy(m.get());
    }
}

// Options, connections and component counts that switch the statements:
// the exact sequence of our equations, and the host's mirror and stream
// checks over the whole exchanger.
TEST_F(ExchangerLinks, OptionsSwitchTheirStatements) {
    const Options dynamicBoth = {{"HOTINMODE", "Dynamic"}, {"COLDINMODE", "Dynamic"}, {"EQHEATCAP", "Yes"}};
    struct Case {
        Options user;
        Names connected;
        std::vector<Outlet> outlets;
        std::vector<std::string> want;  // n stands for the number of components
    } cases[] = {
        // Both inlets dynamic with the equipment and reverse flow: the cold
        // side links the molar volume (240) before the mole fractions (241).
        {With(dynamicBoth, kReverse), {}, {}, {"1-8",     "9*n",     "10-15",  "16*n",    "17-20", "21*n",
                                               "22-24",   "25*n",    "26",     "227-232", "233*n", "234-240",
                                               "241*n",   "242-244", "245*n",  "246-248", "249*n", "250",
                                               "451-456", "469",     "470",    "473",     "474",   "481",
                                               "482",     "489[1]",  "490[1]", "494-497", "503"}},
        // A lower-case "dynamic" selects the holdup; no equipment links; no
        // reverse flow without a pressure-driven model.
        {{{"HOTINMODE", "dynamic"}, {"GLOBALRFLOW", "true"}, {"PRESOPTHOT", "Calculated"}},
         {},
         {},
         {"1",   "2",   "3",   "6-8", "9*n", "10-15", "16*n", "17",  "18",  "251-253", "254*n",   "255-257",
          "451", "452", "454", "461", "462", "477",   "478",  "481", "482", "493[1]",  "494-497", "503"}},
        // Reverse flow, co-current, heat from the environment: the outlet
        // temperatures come from the connected port and from every outlet
        // connection that is not free water.
        {With(kReverse, {{"LMTDFLOWDIR", "Cocurrent"}, {"ENVHTTRANS", "yes"}, {"PRESOPTCOLD", "Calculated"}}),
         {"OUT_C"},
         {{"OUTS_H", "A", "Mixed"}, {"OUTS_H", "B", "free water"}, {"OUTS_H", "C", "Vapor"}},
         {"1",     "2",   "27-29", "30*n", "31-35", "36*n", "37",  "251-253", "254*n",  "255-259",
          "260*n", "261", "451",   "452",  "453",   "455",  "456", "458*2",   "459",    "471",
          "472",   "475", "476",   "481",  "482",   "483",  "488", "491[1]",  "492[1]", "494-502"}},
        // No reverse flow: the multiports' outlets are reported once, from the
        // outlet holdup when the outlet is dynamic, else from the side.
        {{{"HOTOUTMODE", "Dynamic"}},
         {"OUT_H"},
         {{"OUTS_H", "A", "Liquid"}, {"OUTS_C", "X", "Free Water"}},
         {"1",   "2",   "27-29", "30*n", "31-33", "251-253", "254*n", "255-257", "451-454", "461-464", "468",
          "477", "478", "481",   "482",  "485",   "486",     "487",   "493[1]",  "494-497", "503"}},
    };
    for (const auto& c : cases) {
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            QV_Flowsheet::Get().Reset();
            SCOPED_TRACE(testing::Message() << Trace(c.user) << comps.size() << " components");
            auto m = Make(c.user, comps, c.connected, c.outlets);
            ASSERT_TRUE(m);
            std::vector<std::string> items;
            for (std::string item : c.want) {
                if (item.size() > 1 && item.substr(item.size() - 2) == "*n")
                    item = item.substr(0, item.size() - 1) + std::to_string(comps.size());
                items.push_back(item);
            }
            EXPECT_EQ(OurNames(m.get()), Expand(items));
            ExpectGroups(m.get());
            ExpectHealthy(m.get());
        }
    }
}

// The heat-transfer-coefficient option picks at most one law, or the two
// film laws and the overall coefficient, each with its own name.
TEST_F(ExchangerLinks, HeatTransferCoefficientOptions) {
    struct Case {
        Options user;
        Names want;
    } cases[] = {
        {{{"HTCOPT", "Fixed"}}, {}},
        {{{"HTCOPT", "Power-Law Hot"}, {"HTCBASIS", "Mole"}}, {"HTC_PLH_U_mole"}},
        {{{"HTCOPT", "power-law hot"}, {"HTCBASIS", "Mass"}}, {"HTC_PLH_U_mass"}},
        {{{"HTCOPT", "Power-Law Cold"}, {"HTCBASIS", "Mole"}, {"HTCBASIS_COLD", "Mass"}}, {"HTC_PLC_U_mole"}},
        {{{"HTCOPT", "Power-Law Cold"}, {"HTCBASIS", "Mass"}}, {"HTC_PLC_U_mass"}},
        {{{"HTCOPT", "Power-Law Hot-Cold"}, {"HTCBASIS", "Mole"}}, {"HTC_PLHC_U_mole"}},
        {{{"HTCOPT", "Power-Law Hot-Cold"}, {"HTCBASIS", "Mass"}}, {"HTC_PLHC_U_mass"}},
        {{{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Shortcut"}}, {}},
        {{{"HTCOPT", "Film Coefficient"},
          {"CALCTYPE", "Hot Shell"},
          {"HTCBASIS", "Mass"},
          {"HTCBASIS_HOT", "Mole"},
          {"HTCBASIS_COLD", "Mass"}},
         {"HTC_film_htch_mole", "HTC_film_htcc_mass", "HTC_film_U_HS"}},
        {{{"HTCOPT", "Film Coefficient"},
          {"CALCTYPE", "Hot Tube"},
          {"HTCBASIS_HOT", "Mass"},
          {"HTCBASIS_COLD", "Mole"}},
         {"HTC_film_htch_mass", "HTC_film_htcc_mole", "HTC_film_U_HT"}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        SCOPED_TRACE(Trace(c.user));
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        Names got;
        const int base = Base(m.get());
        for (const auto& e : m->Record().equations)
            if (e.group == base + 352) got.push_back(e.name);
        EXPECT_EQ(got, c.want);
        // They come right after the heat from the environment.
        const Names ours = OurNames(m.get());
        ASSERT_GE(ours.size(), c.want.size() + 1);
        EXPECT_EQ(ours[ours.size() - c.want.size() - 1], "QV_Eqn503");
        ExpectHealthy(m.get());
    }
}

// Representative statements against their written form.
TEST_F(ExchangerLinks, StreamsFollowTheWrittenEquations) {
    const Options dynamicIn = {{"HOTINMODE", "Dynamic"}, {"COLDINMODE", "Dynamic"}, {"EQHEATCAP", "Yes"}};
    struct Case {
        Options user;
        const char* name;
        int nth;
        std::string stream;
    } cases[] = {
        {{}, "QV_Eqn1", 0, "Plus r-1 OUT_H.SLIP"},
        {{}, "QV_Eqn2", 0, "Plus r-1 OUT_C.SLIP"},
        {{}, "QV_Eqn30", 1, "Minus IN_H.Z(ETHANOL) HOTSIDE.IN_F_Z(ETHANOL)"},
        {{}, "QV_Eqn256", 0, "Minus IN_C.V COLDSIDE.IN_F_V"},
        {dynamicIn, "QV_Eqn3", 0, "Minus VOLINHOT HOTINVOL(1).VOL"},
        {dynamicIn, "QV_Eqn228", 0, "Minus EQUIPCP COLDINVOL(1).EQUIPCP"},
        {dynamicIn, "QV_Eqn229", 0, "Minus MASSINCOLD COLDINVOL(1).EQUIPMASS"},
        {dynamicIn, "QV_Eqn9", 2, "Minus IN_H.Z(METHANE) HOTINVOL(1).IN_F_Z(METHANE)"},
        {dynamicIn, "QV_Eqn17", 0, "Minus HOTSIDE.IN_F_V HOTINVOL(1).OUT_P_V"},
        {dynamicIn, "QV_Eqn240", 0, "Minus COLDSIDE.IN_F_V COLDINVOL(1).OUT_P_V"},
        {dynamicIn, "QV_Eqn241", 0, "Minus COLDSIDE.IN_F_Z(WATER) COLDINVOL(1).OUT_P_Z(WATER)"},
        {With(dynamicIn, kReverse), "QV_Eqn25", 1, "Minus HOTSIDE.IN_F_ZREV(ETHANOL) HOTINVOL(1).OUT_P_ZREV(ETHANOL)"},
        {kReverse, "QV_Eqn260", 0, "Minus IN_C.ZREV(WATER) COLDSIDE.IN_F_ZREV(WATER)"},
        {{{"PRESOPTHOT", "Fixed"}}, "QV_Eqn453", 0, "Minus PDROPR_HOT HOTSIDE.PDROPR"},
        {kReverse, "QV_Eqn455", 0,
         "Minus Times Plus Max i0 IN_H.F Min i0 IN_H.F T_IN_HOT Plus Times Max i0 IN_H.F IN_H.T Times Min i0 "
         "IN_H.F IN_H.TREV"},
        {{}, "QV_Eqn462", 0, "Minus T_IN_COLD IN_C.T"},
        {{}, "QV_Eqn477", 0, "Minus COLDSIDE.OTHERSIDEOUTT HOTSIDE.TIN"},
        {{{"LMTDFLOWDIR", "Cocurrent"}}, "QV_Eqn480", 0, "Minus HOTSIDE.OTHERSIDEOUTT COLDSIDE.T"},
        {kReverse, "QV_Eqn473", 0, "Minus COLDSIDE.OTHERSIDEOUTT HOTSIDE.T"},
        {{}, "QV_Eqn481", 0, "Minus P_IN_COLD IN_C.P"},
        {{}, "QV_Eqn494", 0, "Minus LMTD_CORR Times LMTD FT"},
        {{}, "QV_Eqn495", 0, "Minus Q Plus Times Times U A_EXCH Times LMTD_CORR UCF6 QENV"},
        {{}, "QV_Eqn496", 0, "Minus Q HOTSIDE.Q"},
        {{}, "QV_Eqn497", 0, "Plus Q COLDSIDE.Q"},
        {{}, "QV_Eqn503", 0, "UnaryPlus QENV"},
        {{{"ENVHTTRANS", "Yes"}},
         "QV_Eqn499",
         0,
         "Minus QENVOUTHOT Times Times UENVOUTHOT AENVOUTHOT Times Minus TAMB T_OUT_HOT UCF6"},
        {{{"ENVHTTRANS", "Yes"}},
         "QV_Eqn502",
         0,
         "Minus QENV Plus Plus QENVINHOT QENVINCOLD Plus QENVOUTHOT QENVOUTCOLD"},
        {{{"HTCOPT", "Power-Law Hot"}, {"HTCBASIS", "Mole"}},
         "HTC_PLH_U_mole",
         0,
         "Minus U Times U_REF Power Divide Abs IN_H.F F_REF UEXP"},
        {{{"HTCOPT", "Power-Law Cold"}, {"HTCBASIS", "Mass"}},
         "HTC_PLC_U_mass",
         0,
         "Minus U Times U_REF Power Divide Times Abs IN_C.F COLDSIDE.MW FM_REF UEXP"},
        {{{"HTCOPT", "Power-Law Hot-Cold"}, {"HTCBASIS", "Mass"}},
         "HTC_PLHC_U_mass",
         0,
         "Minus U Times Times U_REF Power Divide Times Abs IN_C.F COLDSIDE.MW FM_COLD_REF UEXP_COLD Power Divide "
         "Times Abs IN_H.F HOTSIDE.MW FM_HOT_REF UEXP_HOT"},
        {{{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Tube"}, {"HTCBASIS_HOT", "Mole"}},
         "HTC_film_htch_mole",
         0,
         "Minus HTC_HOT Times HTC_HOT_REF Power Divide Abs IN_H.F F_HOT_REF UEXP_HOT"},
        {{{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Tube"}},
         "HTC_film_U_HT",
         0,
         "Minus Divide i1 Plus U EPS Plus Plus Divide i1 Plus HTC_COLD EPS Divide Divide D_O D_I Plus HTC_HOT EPS "
         "Divide Times Times UCF15 D_O Ln Divide D_O D_I Times i2 KW"},
        {{{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Shell"}},
         "HTC_film_U_HS",
         0,
         "Minus Divide i1 Plus U EPS Plus Plus Divide i1 Plus HTC_HOT EPS Divide Divide D_O D_I Plus HTC_COLD EPS "
         "Divide Times Times UCF15 D_O Ln Divide D_O D_I Times i2 KW"},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        SCOPED_TRACE(c.name);
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        const QV_RecEquation* e = FindEquation(m.get(), c.name, c.nth);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(StreamText(m.get(), e->tokens), c.stream);
        EXPECT_EQ(e->group, Base(m.get()) + GroupOf(c.name));
    }
}

// With reverse flow the other side's outlet temperatures and the log-mean
// temperature difference are run-time conditionals on the flow directions:
// the configured arrangement while both sides flow the same way, the other
// one while exactly one flows backwards.
TEST_F(ExchangerLinks, FlowDirectionsSwitchTheArrangementAtRunTime) {
    const std::string condition =
        "Or And GreaterEqual COLDSIDE.IN_F_F i0 GreaterEqual HOTSIDE.IN_F_F i0 And Less COLDSIDE.IN_F_F i0 Less "
        "HOTSIDE.IN_F_F i0";
    struct Case {
        const char* direction;
        const char* lmtd;  // the conditional of the calls
        Names temperatures[2];
        Names calls[2];
        bool firstCounter;  // the first call takes the counter-current mean
    } cases[] = {
        {"Countercurrent",
         "QV_If144",
         {{"QV_Eqn469", "QV_Eqn470"}, {"QV_Eqn473", "QV_Eqn474"}},
         {{"QV_Eqn489[1]"}, {"QV_Eqn490[1]"}},
         true},
        {"cocurrent",
         "QV_If145",
         {{"QV_Eqn471", "QV_Eqn472"}, {"QV_Eqn475", "QV_Eqn476"}},
         {{"QV_Eqn491[1]"}, {"QV_Eqn492[1]"}},
         false},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        SCOPED_TRACE(c.direction);
        auto m = Make(With(kReverse, {{"LMTDFLOWDIR", c.direction}}));
        ASSERT_TRUE(m);
        const auto& rec = m->Record();
        ASSERT_EQ(rec.conditionals.size(), 2u);
        EXPECT_EQ(rec.conditionals[0].name, "QV_If132");
        EXPECT_EQ(rec.conditionals[1].name, c.lmtd);
        for (int k = 0; k < 2; ++k) {
            const QV_RecConditional& cond = rec.conditionals[static_cast<size_t>(k)];
            EXPECT_EQ(StreamText(m.get(), cond.condition), condition);
            EXPECT_EQ(cond.flag, 1);
            for (int alt = 0; alt < 2; ++alt) {
                Names names;
                std::vector<int> indices;
                for (int pos : cond.equations[alt]) {
                    names.push_back(rec.equations[static_cast<size_t>(pos)].name);
                    indices.push_back(rec.equations[static_cast<size_t>(pos)].index);
                }
                EXPECT_EQ(names, k == 0 ? c.temperatures[alt] : c.calls[alt]);
                // Both alternatives take the same indices, from the first.
                ASSERT_FALSE(indices.empty());
                EXPECT_EQ(indices.front(), cond.first);
                EXPECT_EQ(cond.conditionIndex, cond.first + static_cast<int>(indices.size()) - 1);
            }
        }
        // Both flows forward, both backward or both still: the first
        // alternative; one backward: the second.
        const QV_RecEquation* first = FindEquation(m.get(), c.temperatures[0][0]);
        const QV_RecEquation* second = FindEquation(m.get(), c.temperatures[1][0]);
        ASSERT_TRUE(first && second);
        const double flows[][2] = {{5, 3}, {-5, -3}, {0, 0}, {5, -3}, {-5, 0}};
        for (const auto& f : flows) {
            Set(m.get(), "COLDSIDE.IN_F_F", f[0]);
            Set(m.get(), "HOTSIDE.IN_F_F", f[1]);
            const bool same = (f[0] >= 0) == (f[1] >= 0);
            EXPECT_EQ(kvhost::IsActive(rec, *first), same) << f[0] << " " << f[1];
            EXPECT_EQ(kvhost::IsActive(rec, *second), !same) << f[0] << " " << f[1];
        }
        // The calls take the sides' own inlet and outlet temperatures, the
        // first with the configured arrangement, the second with the other.
        Set(m.get(), "COLDSIDE.TIN", 20);
        Set(m.get(), "COLDSIDE.T", 50);
        Set(m.get(), "HOTSIDE.TIN", 150);
        Set(m.get(), "HOTSIDE.T", 90);
        const double counter = 30 / std::log(100.0 / 70.0), co = 90 / std::log(130.0 / 40.0);
        std::vector<double> means;
        for (const auto& e : kvhost::EvaluateProcedures(m.get()))
            if (e.owner == m.get() && e.computed.size() == 1 && Ordinal(e.label) >= 489 && Ordinal(e.label) <= 492)
                means.push_back(e.computed[0]);
        ASSERT_EQ(means.size(), 2u);
        EXPECT_NEAR(means[0], c.firstCounter ? counter : co, 1e-9);
        EXPECT_NEAR(means[1], c.firstCounter ? co : counter, 1e-9);
        ExpectHealthy(m.get());
    }
}

// At a consistent point every duty and environment equation holds, the
// log-mean temperature difference call computes the mean of the end
// differences of the configured arrangement, and the power law takes a
// reverse flow's magnitude.
TEST_F(ExchangerLinks, DutyAndMeanTemperatureDifferenceAtAConsistentPoint) {
    const double coldIn = 20, coldOut = 50, hotIn = 150, hotOut = 90;
    struct Case {
        const char* direction;
        double lmtd;
    } cases[] = {
        {"Countercurrent", 30 / std::log(100.0 / 70.0)},
        {"Cocurrent", 90 / std::log(130.0 / 40.0)},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        SCOPED_TRACE(c.direction);
        auto m = Make(
            {{"LMTDFLOWDIR", c.direction}, {"ENVHTTRANS", "Yes"}, {"HTCOPT", "Power-Law Hot"}, {"HTCBASIS", "Mole"}});
        ASSERT_TRUE(m);
        QV_ModelType* x = m.get();
        Set(x, "COLDSIDE.IN_F_T", coldIn);
        Set(x, "COLDSIDE.OUT_P_T", coldOut);
        Set(x, "HOTSIDE.IN_F_T", hotIn);
        Set(x, "HOTSIDE.OUT_P_T", hotOut);
        double lmtd = NAN;
        for (const auto& e : kvhost::EvaluateProcedures(x))
            if (e.owner == x && e.label.rfind("QV_Eqn493", 0) == 0) {
                EXPECT_TRUE(e.ok()) << e.problem;
                ASSERT_EQ(e.computed.size(), 1u);
                lmtd = e.computed[0];
            }
        EXPECT_NEAR(lmtd, c.lmtd, 1e-9 * c.lmtd);

        // The duty from the coefficient, the area and the corrected mean,
        // plus the heat from the environment (ambient 10 C) at the four
        // ports, 0.0036 GJ/hr per kW.
        const double ucf6 = 0.0036, ambient = 10, u = 0.85, area = 12, ft = 0.93;
        const double ports[][3] = {
            {0.0005, 2, hotIn}, {0.0007, 3, hotOut}, {0.0004, 1.5, coldIn}, {0.0006, 2.5, coldOut}};
        const char* names[][4] = {{"UENVINHOT", "AENVINHOT", "T_IN_HOT", "QENVINHOT"},
                                  {"UENVOUTHOT", "AENVOUTHOT", "T_OUT_HOT", "QENVOUTHOT"},
                                  {"UENVINCOLD", "AENVINCOLD", "T_IN_COLD", "QENVINCOLD"},
                                  {"UENVOUTCOLD", "AENVOUTCOLD", "T_OUT_COLD", "QENVOUTCOLD"}};
        double qenv = 0;
        for (int i = 0; i < 4; ++i) {
            const double q = ports[i][0] * ports[i][1] * (ambient - ports[i][2]) * ucf6;
            Set(x, names[i][0], ports[i][0]);
            Set(x, names[i][1], ports[i][1]);
            Set(x, names[i][2], ports[i][2]);
            Set(x, names[i][3], q);
            qenv += q;
        }
        const double duty = u * area * (lmtd * ft) * ucf6 + qenv;
        Set(x, "TAMB", ambient);
        Set(x, "LMTD", lmtd);
        Set(x, "FT", ft);
        Set(x, "LMTD_CORR", lmtd * ft);
        Set(x, "U", u);
        Set(x, "A_EXCH", area);
        Set(x, "QENV", qenv);
        Set(x, "Q", duty);
        Set(x, "HOTSIDE.Q", duty);
        Set(x, "COLDSIDE.Q", -duty);
        for (int n = 494; n <= 502; ++n) EXPECT_NEAR(Residual(x, "QV_Eqn" + std::to_string(n)), 0, 1e-12) << n;
        // The cold side takes up the duty with the opposite sign.
        Set(x, "COLDSIDE.Q", duty);
        EXPECT_NEAR(Residual(x, "QV_Eqn497"), 2 * duty, 1e-12);
        // Surroundings warmer than the hot inlet bring heat in.
        Set(x, "TAMB", hotIn + 10);
        Set(x, "QENVINHOT", ports[0][0] * ports[0][1] * 10 * ucf6);
        EXPECT_NEAR(Residual(x, "QV_Eqn498"), 0, 1e-12);

        // A reverse hot flow gives the coefficient of the same forward flow.
        Set(x, "U_REF", 0.85);
        Set(x, "F_REF", 100);
        Set(x, "UEXP", 0.8);
        Set(x, "U", 0.85 * std::pow(0.5, 0.8));
        for (double f : {50.0, -50.0}) {
            Set(x, "IN_H.F", f);
            EXPECT_NEAR(Residual(x, "HTC_PLH_U_mole"), 0, 1e-12) << f;
        }
        Set(x, "IN_H.F", 60);
        EXPECT_NEAR(Residual(x, "HTC_PLH_U_mole"), 0.85 * (std::pow(0.5, 0.8) - std::pow(0.6, 0.8)), 1e-12);
    }
}

}  // namespace
