// The exchanger's polymer and catalyst attribute equations: the families a
// half writes under its feed options, the route its holdup modes select,
// the outlets that receive the links, the written form of representative
// equations, and both registration passes in step.
#include "exchanger/volume/statements.h"
#include "exchanger_fixture.h"
#include "found.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

using namespace kvtest;

namespace {

const Names kThree = {"WATER", "ETHANOL", "METHANE"};

// The statement number of an equation's name.
int Statement(const std::string& name) { return std::atoi(name.c_str() + 6); }
bool InHalf(bool hot, const std::string& name) {
    const int s = Statement(name);
    return hot ? s >= 516 && s <= 634 : s >= 635 && s <= 753;
}

// Names written as "516*2 517": each number a statement, *n its repetitions.
Names Expand(const std::string& text) {
    Names out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const size_t star = word.find('*');
        const int times = star == std::string::npos ? 1 : std::atoi(word.c_str() + star + 1);
        for (int k = 0; k < times; ++k) out.push_back("QV_Eqn" + word.substr(0, star));
    }
    return out;
}
// The same names 119 statements further on: the cold half's.
Names ColdOf(const Names& hot) {
    Names out;
    for (const auto& n : hot) out.push_back("QV_Eqn" + std::to_string(Statement(n) + 119));
    return out;
}

// A multi-stream connection of a side and the phase it carries.
struct Outlet {
    std::string name;
    std::string phase;
};

// One side of a case, written with the hot side's names: its options, the
// sets that every station of the side holds, its multi-stream connections
// and whether its single outlet port is connected.
struct Side {
    Options options;
    Options sets;
    std::vector<Outlet> outlets;
    bool outConnected = true;
};

// The hot side's member names in the cold side's.
std::string ColdName(std::string name) {
    for (const auto& [hot, cold] : {std::pair<std::string, std::string>{"HOT", "COLD"}, {"_H", "_C"}})
        for (size_t at = name.find(hot); at != std::string::npos; at = name.find(hot, at + cold.size()))
            name.replace(at, hot.size(), cold);
    return name;
}

class Attributes : public ExchangerTest {
protected:
    // The exchanger with a set-up on either side (the other side carries
    // neither polymer nor catalyst) and the exchanger's own options; the
    // side's outlets are connected once the exchanger exists, and what
    // they hold is given then.
    ModelPtr Make(const Side& side, bool hot, const Options& shared, const Names& comps = kThree) {
        m_hot = hot;
        Options user = {{"POLYMER_IN_HOT", "No"},   {"CATALYST_IN_HOT", "No"}, {"POLYMER_IN_COLD", "No"},
                        {"CATALYST_IN_COLD", "No"}, {"DISTRIBUTION", "Off"}};
        for (const auto& [k, v] : shared) user[k] = v;
        Options connected;
        auto dynamic = [&](const char* mode) {
            auto it = side.options.find(mode);
            return it != side.options.end() && SUValue::CompareCI("Dynamic", it->second.c_str()) == 0;
        };
        Names stations = {"IN_H", "OUT_H"};
        if (dynamic("HOTINMODE")) stations.push_back("HOTINVOL(1)");
        if (dynamic("HOTOUTMODE")) stations.push_back("HOTOUTVOL(1)");
        for (const auto& station : stations)
            for (const auto& [set, value] : side.sets) user[Named(station + "." + set)] = value;
        for (const Outlet& o : side.outlets) {
            connected[Named("HOTOUTVALIDPHASE(" + o.name + ")")] = o.phase;
            for (const auto& [set, value] : side.sets)
                connected[Named("OUTS_H.CONNECTION(" + o.name + ")." + set)] = value;
        }
        // The side's options after its stations' sets: a station's own set
        // among them stands.
        for (const auto& [k, v] : side.options) user[Named(k)] = v;
        ModelPtr m = MakeModel("KORVEL", user, comps);
        if (!m) return m;
        FoundAt<QV_PortType>(m.get(), Named("OUT_H")).SetConnected(side.outConnected);
        auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(At(m.get(), Named("OUTS_H")));
        for (const Outlet& o : side.outlets) EXPECT_NE(outs->Connect(o.name.c_str()), nullptr);
        m->SetDims();
        for (const auto& [path, text] : connected) {
            QV_VarParamProp* t = At(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path;
            }
        }
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        return m;
    }
    std::string Named(const std::string& hotName) const { return m_hot ? hotName : ColdName(hotName); }

    // The names of one half's attribute statements, in order.
    Names HalfNames(QV_ModelType* m, bool hot) {
        Names out;
        for (const auto& e : m->Record().equations)
            if (InHalf(hot, e.name)) out.push_back(e.name);
        return out;
    }
    std::string Stream(QV_ModelType* m, const std::string& name, int nth) {
        for (const auto& e : m->Record().equations)
            if (e.name == name && nth-- == 0) return StreamText(m, e.tokens);
        ADD_FAILURE() << name << " missing";
        return {};
    }
    // The half's names and groups, and nothing from the other half. The
    // exchanger is set up first, on a group base of 0.
    void ExpectNames(QV_ModelType* m, const Names& hotNames) {
        EXPECT_EQ(HalfNames(m, m_hot), m_hot ? hotNames : ColdOf(hotNames));
        EXPECT_EQ(HalfNames(m, !m_hot), Names{});
        for (const auto& e : m->Record().equations) {
            if (InHalf(m_hot, e.name)) {
                EXPECT_EQ(e.group, m_hot ? 353 : 354) << e.name;
            }
        }
    }

private:
    bool m_hot = true;
};

// Every station's sets and the exchanger's own for a catalyst feed, a
// polymer without sites and a polymer with sites.
const Options kCatalystSets = {{"CATATTS", "{C1, C2}"}, {"SITES", "{1}"}, {"CATSITEATTS", "{D}"}, {"RSET", "{1}"}};
const Options kPlainSets = {
    {"ATTS", "{ZMOM, SMOM}"}, {"SEGMENTS", "{A, B}"}, {"SEGATTS", "{SFLOW}"}, {"RSET", "{1, 2}"}};
const Options kPlainShared = {{"SITES", "{}"},
                              {"ATTS", "{ZMOM, SMOM}"},
                              {"SEGMENTS", "{A, B}"},
                              {"POLSCALESET", "{ZMOM, SFLOW, SMOM}"},
                              {"DISTRIBUTION", "On"}};
const Options kSiteSets = {{"SITES", "{1, 2}"},       {"SEGMENTS", "{A, B}"},       {"SITEATTS", "{SZMOM, SSMOM}"},
                           {"SITESEGATTS", "{SSFLOW}"}, {"CATSITEATTS", "{D}"},      {"CATATTS", "{C1}"},
                           {"RSET", "{1, 2}"}};
const Options kSiteShared = {{"SITES", "{1, 2}"},
                             {"SITEATTS", "{SZMOM, SSMOM}"},
                             {"SEGMENTS", "{A, B}"},
                             {"POLSCALESET", "{SZMOM, SSFLOW, SSMOM}"}};
const std::vector<Outlet> kOutlets = {{"S1", "Mixed"}, {"S2", "Free Water"}, {"S3", "Liquid"}};

Options With(Options o, const Options& more) {
    for (const auto& [k, v] : more) o[k] = v;
    return o;
}
const Options kCatalyst = {{"POLYMER_IN_HOT", "NO"}, {"CATALYST_IN_HOT", "yes"}};
const Options kPolymer = {{"POLYMER_IN_HOT", "Yes"}, {"CATALYST_IN_HOT", "Yes"}, {"HOTSIDE.SEGMENTS", "{A, B}"}};
const Options kIn = {{"HOTINMODE", "Dynamic"}}, kOut = {{"HOTOUTMODE", "dynamic"}};
const Options kBoth = {{"HOTINMODE", "Dynamic"}, {"HOTOUTMODE", "Dynamic"}};

struct Case {
    Side side;
    Options shared;
    std::string names;
};

// The families a half writes and the route its modes select, for each half.
TEST_F(Attributes, FamiliesFollowTheFeedAndTheRoute) {
    const Case cases[] = {
        // A catalyst without polymer: to the single outlet port, then to
        // every connection that does not carry free water.
        {{kCatalyst, kCatalystSets, kOutlets}, {{"DISTRIBUTION", "On"}}, "516*2 517 518*2 519 518*2 519"},
        {{kCatalyst, kCatalystSets, kOutlets, false}, {}, "518*2 519 518*2 519"},
        {{With(kCatalyst, kIn), kCatalystSets, kOutlets}, {}, "520*2 521 522*2 523 524*2 525 524*2 525"},
        {{With(kCatalyst, kOut), kCatalystSets, kOutlets}, {}, "526*2 527 528*2 529 530*2 531 530*2 531"},
        {{With(kCatalyst, kBoth), kCatalystSets, kOutlets},
         {},
         "532*2 533 534*2 535 536*2 537 538*2 539 538*2 539"},
        {{With(kCatalyst, kBoth), kCatalystSets, kOutlets, false}, {}, "532*2 533 534*2 535 538*2 539 538*2 539"},
        // Neither polymer nor catalyst: nothing.
        {{{{"POLYMER_IN_HOT", "No"}, {"CATALYST_IN_HOT", "No"}}, kCatalystSets, kOutlets}, {}, ""},
        // A polymer without sites: the moments from the inlet port, the
        // distribution, the scalar and segment attributes; no catalyst.
        {{kPolymer, kPlainSets, {{"S1", "Vapor"}}},
         kPlainShared,
         "543 544*2 545 551*2 552*2 563*2 564*2 565*2 566*2"},
        {{With(kPolymer, kIn), kPlainSets, {{"S1", "Vapor"}}},
         kPlainShared,
         "540 541*2 542 553*2 554*2 555*2 567*2 568*2 569*2 570*2 571*2 572*2"},
        {{With(kPolymer, kOut), kPlainSets, {{"S1", "Vapor"}}},
         kPlainShared,
         "543 544*2 545 556*2 557*2 558*2 573*2 574*2 575*2 576*2 577*2 578*2"},
        {{With(kPolymer, kBoth), kPlainSets, {{"S1", "Vapor"}}, false},
         kPlainShared,
         "540 541*2 542 559*2 560*2 562*2 579*2 580*2 581*2 582*2 585*2 586*2"},
        // Without the distribution, and with a second moment the polymer
        // does not carry.
        {{kPolymer, kPlainSets, {}},
         With(kPlainShared, {{"DISTRIBUTION", "off"}, {"ATTS", "{ZMOM}"}}),
         "543 544*2 546 563*2 564*2"},
        // A polymer with sites: the moments summed over the sites, then the
        // per-site polymer attributes and the catalyst's.
        {{kPolymer, kSiteSets, {{"S1", "Mixed"}}},
         kSiteShared,
         "547 548*2 549 587*4 588*4 589*2 590 591*4 592*4 593*2 594"},
        {{With(kPolymer, kBoth), kSiteSets, {{"S1", "Mixed"}}},
         With(kSiteShared, {{"SITEATTS", "{SZMOM}"}}),
         "540 541*2 542 619*4 620*4 621*2 622 623*4 624*4 625*2 626 627*4 628*4 629*2 630 631*4 632*4 633*2 634"},
        {{kPolymer, kSiteSets, {}},
         With(kSiteShared, {{"SITEATTS", "{SZMOM}"}}),
         "547 548*2 550 587*4 588*4 589*2 590"},
    };
    for (bool hot : {true, false}) {
        for (const Case& c : cases) {
            QV_Flowsheet::Get().Reset();
            auto m = Make(c.side, hot, c.shared);
            ASSERT_TRUE(m);
            SCOPED_TRACE(testing::Message() << (hot ? "hot " : "cold ") << c.names);
            ExpectNames(m.get(), Expand(c.names));
            ExpectHealthy(m.get());
        }
    }
}

// Representative equations of every family against their written form.
TEST_F(Attributes, StreamsFollowTheWrittenEquations) {
    struct Written {
        Side side;
        Options shared;
        const char* name;
        int nth;
        const char* stream;
    };
    const Side catalystB{With(kCatalyst, kIn), kCatalystSets, kOutlets};
    const Side catalystD{With(kCatalyst, kBoth), kCatalystSets, kOutlets};
    const Side plainA{kPolymer, kPlainSets, {}};
    const Side plainB{With(kPolymer, kIn), kPlainSets, {}};
    const Side plainD{With(kPolymer, kBoth), kPlainSets, {}};
    const Side siteA{kPolymer, kSiteSets, {{"S1", "Mixed"}}};
    const Side siteD{With(kPolymer, kBoth), kSiteSets, {}};
    const Written cases[] = {
        {{kCatalyst, kCatalystSets, kOutlets}, {}, "QV_Eqn516", 1, "Minus OUT_H.CATSCALAR(C2) IN_H.CATSCALAR(C2)"},
        {{kCatalyst, kCatalystSets, kOutlets},
         {},
         "QV_Eqn518",
         2,
         "Minus OUTS_H.CONNECTION(S3).CATSCALAR(C1) IN_H.CATSCALAR(C1)"},
        {catalystB, {}, "QV_Eqn520", 0, "Minus HOTINVOL(1).IN_F_CATSCALAR(C1) IN_H.CATSCALAR(C1)"},
        {catalystB, {}, "QV_Eqn523", 0, "Minus OUT_H.CATSITE(1,D) HOTINVOL(1).OUT_P_CATSITE(1,D)"},
        {catalystD, {}, "QV_Eqn534", 0, "Minus HOTOUTVOL(1).IN_F_CATSCALAR(C1) HOTINVOL(1).OUT_P_CATSCALAR(C1)"},
        {plainB, kPlainShared, "QV_Eqn540", 0, "Minus HOTSIDE.ZMOMC HOTINVOL(1).ZMOMC"},
        {plainB, kPlainShared, "QV_Eqn541", 1, "Minus HOTSIDE.SFLOWC(B) HOTINVOL(1).SFLOWC(B)"},
        {plainA, kPlainShared, "QV_Eqn543", 0,
         "Minus Divide Times r0.001 HOTSIDE.ZMOMC POLSCALES(ZMOM) IN_H.POLSCALAR(ZMOM)"},
        {plainA, kPlainShared, "QV_Eqn544", 1,
         "Minus Divide Times r0.001 HOTSIDE.SFLOWC(B) POLSCALES(SFLOW) IN_H.POLSEG(B,SFLOW)"},
        {plainA, kPlainShared, "QV_Eqn545", 0, "Minus Divide HOTSIDE.SMOMC POLSCALES(SMOM) IN_H.POLSCALAR(SMOM)"},
        {plainA, With(kPlainShared, {{"ATTS", "{ZMOM}"}}), "QV_Eqn546", 0, "UnaryPlus HOTSIDE.SMOMC"},
        {siteA, kSiteShared, "QV_Eqn547", 0,
         "Minus Divide Times r0.001 HOTSIDE.ZMOMC POLSCALES(SZMOM) Sigma IN_H.POLSITE(1,SZMOM) "
         "IN_H.POLSITE(2,SZMOM) EndList"},
        {siteA, kSiteShared, "QV_Eqn548", 1,
         "Minus Divide Times r0.001 HOTSIDE.SFLOWC(B) POLSCALES(SSFLOW) Sigma IN_H.POLSITESEG(B,1,SSFLOW) "
         "IN_H.POLSITESEG(B,2,SSFLOW) EndList"},
        {siteA, kSiteShared, "QV_Eqn549", 0,
         "Minus Divide HOTSIDE.SMOMC POLSCALES(SSMOM) Sigma IN_H.POLSITE(1,SSMOM) IN_H.POLSITE(2,SSMOM) EndList"},
        {siteA, With(kSiteShared, {{"SITEATTS", "{SZMOM}"}}), "QV_Eqn550", 0, "UnaryPlus HOTSIDE.SMOMC"},
        {plainD, kPlainShared, "QV_Eqn560", 1, "Minus HOTOUTVOL(1).IN_F_W(2) HOTINVOL(1).OUT_P_W(2)"},
        {plainB, kPlainShared, "QV_Eqn570", 1, "Minus OUT_H.POLSEG(B,SFLOW) HOTINVOL(1).OUT_P_POLSEG(B,SFLOW)"},
        {siteA, kSiteShared, "QV_Eqn588", 1, "Minus OUT_H.POLSITESEG(A,2,SSFLOW) IN_H.POLSITESEG(A,2,SSFLOW)"},
        {siteA, kSiteShared, "QV_Eqn592", 2,
         "Minus OUTS_H.CONNECTION(S1).POLSITESEG(B,1,SSFLOW) IN_H.POLSITESEG(B,1,SSFLOW)"},
        {siteD, kSiteShared, "QV_Eqn624", 2,
         "Minus HOTOUTVOL(1).IN_F_POLSITESEG(B,1,SSFLOW) HOTINVOL(1).OUT_P_POLSITESEG(B,1,SSFLOW)"},
        {siteD, kSiteShared, "QV_Eqn630", 0, "Minus OUT_H.CATSCALAR(C1) HOTOUTVOL(1).OUT_P_CATSCALAR(C1)"},
    };
    for (bool hot : {true, false}) {
        for (const Written& c : cases) {
            QV_Flowsheet::Get().Reset();
            auto m = Make(c.side, hot, c.shared);
            ASSERT_TRUE(m);
            const std::string name = hot ? c.name : "QV_Eqn" + std::to_string(Statement(c.name) + 119);
            SCOPED_TRACE(name);
            EXPECT_EQ(Stream(m.get(), name, c.nth), hot ? c.stream : ColdName(c.stream));
        }
    }
}

// Each link runs over the keys that both of its stations hold; a set one
// station lacks writes nothing for that statement, and the next statement
// follows.
TEST_F(Attributes, LinksRunOverTheKeysBothStationsHold) {
    Side side{kCatalyst, kCatalystSets, {}};
    side.options["OUT_H.SITES"] = "{1, 2}";
    side.options["IN_H.SITES"] = "{2, 3}";
    side.options["IN_H.CATATTS"] = "{}";
    auto m = Make(side, true, {});
    ASSERT_TRUE(m);
    ExpectNames(m.get(), Expand("517"));
    EXPECT_EQ(Stream(m.get(), "QV_Eqn517", 0), "Minus OUT_H.CATSITE(2,D) IN_H.CATSITE(2,D)");
    ExpectHealthy(m.get());
}

// A moment whose scale factor or inlet attribute the polymer does not carry
// gets no equation, and nothing is looked up for it; the host names it from
// what the sets hold.
TEST_F(Attributes, MomentsWithoutTheirScaleOrAttributeAreLeftOut) {
    Side side{kPolymer, kPlainSets, {}};
    side.options["IN_H.ATTS"] = "{ZMOM}";
    auto m = Make(side, true, With(kPlainShared, {{"POLSCALESET", "{SFLOW, SMOM}"}, {"DISTRIBUTION", "Off"}}));
    ASSERT_TRUE(m);
    // 563 over the attributes both ports hold: ZMOM. The moments left out
    // are left out on the model's own tests: nothing is looked up for them.
    ExpectNames(m.get(), Expand("544*2 563 564*2"));
    EXPECT_EQ(MissingInPattern(m.get()), Names{});
    EXPECT_EQ(LeftOutStatements(m.get()), Expand("543 545")) << "the report names them from what the sets hold";
    ExpectHealthy(m.get());

    QV_Flowsheet::Get().Reset();
    side = {kPolymer, kSiteSets, {}};
    side.options["IN_H.SITES"] = "{1}";
    m = Make(side, true, With(kSiteShared, {{"POLSCALESET", "{SZMOM, SSMOM}"}}));
    ASSERT_TRUE(m);
    // The sums over the exchanger's sites reach a site the inlet lacks.
    ExpectNames(m.get(), Expand("587*2 588*2 589 590"));
    EXPECT_EQ(MissingInPattern(m.get()), Names{});
    EXPECT_EQ(LeftOutStatements(m.get()), Expand("547 548*2 549"));
    ExpectHealthy(m.get());
}

// The report of the statements left out throws where what an object
// handed over disagrees with what the moments' description and the object's
// sets say it hands over, naming the object, the statement and both counts:
// an equation missing from a statement whose tests all hold, and one handed
// over for a statement whose tests fail.
TEST_F(Attributes, TheLeftOutReportThrowsWhereTheObjectDisagreesWithTheDescription) {
    Side side{kPolymer, kPlainSets, {}};
    side.options["IN_H.ATTS"] = "{ZMOM}";
    const struct {
        const char* what;
        std::function<void(std::vector<QV_RecEquation>&)> change;
        const char* message;
    } cases[] = {
        {"one of 544's equations dropped",
         [](std::vector<QV_RecEquation>& e) {
             e.erase(std::find_if(e.begin(), e.end(), [](const QV_RecEquation& x) { return x.name == "QV_Eqn544"; }));
         },
         "disagrees with the model on QV_Eqn544: its tests hold for 2 of 2 equations, the object handed over 1"},
        {"an equation of the left-out 543 handed over",
         [](std::vector<QV_RecEquation>& e) {
             QV_RecEquation x = e.front();
             x.name = "QV_Eqn543";
             e.push_back(x);
         },
         "disagrees with the model on QV_Eqn543: its tests hold for 0 of 1 equations, the object handed over 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QV_Flowsheet::Get().Reset();
        auto m = Make(side, true, With(kPlainShared, {{"POLSCALESET", "{SFLOW, SMOM}"}, {"DISTRIBUTION", "Off"}}));
        ASSERT_TRUE(m);
        ASSERT_EQ(LeftOutStatements(m.get()), Expand("543 545"));
        c.change(m->Record().equations);
        try {
            kvhost::ExchangerLeftOut(m.get());
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The moments the host reports as left out are named from the library's
// description of them, which the models write them from. With every key
// carried, each form's statements are handed over under the description's
// numbers, by the exchanger from its inlet port and by its holdup, each
// reading its moment's key: the scale factor and the attribute (one per
// site with sites). Without the scale factors none of them is handed over,
// and the report names exactly those.
TEST_F(Attributes, TheMomentsDescriptionNumbersTheStatementsHandedOver) {
    namespace moments = exchanger::moments;
    // How many elements of a stream `key` keys ("POLSCALES(ZMOM)",
    // "IN_H.POLSITE(2,SZMOM)"; not the member ZMOMC).
    auto keyed = [](const std::string& stream, const std::string& key) {
        int n = 0;
        for (size_t at = stream.find(key + ")"); at != std::string::npos; at = stream.find(key + ")", at + 1))
            n += at > 0 && (stream[at - 1] == '(' || stream[at - 1] == ',');
        return n;
    };
    const struct {
        Side side;
        Options shared;
        const moments::Form& form;
    } cases[] = {
        {{With(kPolymer, kOut), kPlainSets, {}}, kPlainShared, moments::kPlain},
        {{With(kPolymer, kOut), kSiteSets, {}}, kSiteShared, moments::kPerSite},
    };
    for (bool hot : {true, false}) {
        for (const auto& c : cases) {
            const moments::Form& f = c.form;
            // Each object that writes the form, with its numbers.
            const std::map<std::string, kv::Block> writers = {
                {"", moments::FromInlet(hot ? korvel::Half::Hot : korvel::Half::Cold).Of(f)},
                {hot ? "HOTOUTVOL(1)" : "COLDOUTVOL(1)", moments::kHoldup.Of(f)}};
            // Each statement of the form with the moment it reads and its
            // equations with every key carried (one per segment for the
            // flows); the second moment as zero is not written then.
            struct Written {
                int k;
                const moments::Moment* moment;
                size_t equations;
            };
            std::vector<Written> statements;
            for (int k = 0; k < moments::kFormStatements; ++k) {
                switch (static_cast<moments::Statement>(k)) {
                    case moments::kZeroth: statements.push_back({k, &f.zeroth, 1}); continue;
                    case moments::kFlows: statements.push_back({k, &f.flows, 2}); continue;
                    case moments::kSecond: statements.push_back({k, &f.second, 1}); continue;
                    case moments::kNoSecond: continue;
                    case moments::kFormStatements: break;
                }
                ADD_FAILURE() << "statement " << k << " of the moments' form: say here what it reads";
            }
            for (bool carried : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << (hot ? "hot " : "cold ") << f.zeroth.key << (carried ? "" : " without scales"));
                QV_Flowsheet::Get().Reset();
                auto m = Make(c.side, hot, carried ? c.shared : With(c.shared, {{"POLSCALESET", "{}"}}));
                ASSERT_TRUE(m);
                std::vector<std::tuple<std::string, std::string, int>> leftOut, want;
                for (const kvhost::LeftOutStatement& s : kvhost::ExchangerLeftOut(m.get()))
                    leftOut.emplace_back(s.object, s.statement, s.equations);
                for (const kvhost::Node& n : kvhost::Walk(m.get())) {
                    if (!writers.count(n.path)) continue;
                    SCOPED_TRACE(n.path);
                    const kv::Block at = writers.at(n.path);
                    // The streams the object handed over under the form's numbers.
                    std::map<std::string, std::vector<std::string>> streams;
                    for (const QV_RecEquation& e : n.model->Record().equations)
                        if (e.name.rfind("QV_Eqn", 0) == 0 && at.first <= Statement(e.name) &&
                            Statement(e.name) <= at.Last())
                            streams[e.name].push_back(StreamText(n.model, e.tokens));
                    if (!carried) {
                        EXPECT_EQ(streams, (std::map<std::string, std::vector<std::string>>{}));
                        for (const auto& s : statements)
                            want.emplace_back(n.path, "QV_Eqn" + std::to_string(at[s.k]), s.equations);
                        continue;
                    }
                    EXPECT_EQ(streams.size(), statements.size()) << "nothing under the second moment as zero";
                    for (const auto& s : statements) {
                        const std::vector<std::string>& written = streams["QV_Eqn" + std::to_string(at[s.k])];
                        EXPECT_EQ(written.size(), s.equations) << at[s.k];
                        for (const std::string& stream : written)
                            EXPECT_EQ(keyed(stream, s.moment->key), f.perSite ? 3 : 2) << at[s.k] << ": " << stream;
                    }
                }
                EXPECT_EQ(leftOut, want);
                ExpectHealthy(m.get());
            }
        }
    }
}

// Both passes stay in step and every stream is well formed over the
// families and routes of both halves together, with 0, 1 and 3 components.
TEST_F(Attributes, BothPassesInStepOverTheOptions) {
    const Case cases[] = {
        {{With(kCatalyst, kBoth), kCatalystSets, kOutlets}, {}, ""},
        {{With(kPolymer, kOut), kPlainSets, kOutlets}, kPlainShared, ""},
        {{With(kPolymer, kIn), kSiteSets, kOutlets, false}, With(kSiteShared, {{"DISTRIBUTION", "On"}}), ""},
    };
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        for (bool hot : {true, false}) {
            for (const Case& c : cases) {
                QV_Flowsheet::Get().Reset();
                auto m = Make(c.side, hot, c.shared, comps);
                ASSERT_TRUE(m);
                EXPECT_FALSE(HalfNames(m.get(), hot).empty());
                ExpectHealthy(m.get());
            }
        }
    }
}

}  // namespace
