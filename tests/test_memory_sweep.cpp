// Memory across the library boundary, swept over the whole library: every
// model type in both property modes and every flash basis, with the longest
// component names of the databank (texts past any short-string buffer),
// driven through its lifecycle and its procedure calls and released.
//
// The platform allocator is a heap of its own: MyFree aborts on a block it
// did not give (a library freeing what the platform allocated), and a block
// it gave that the platform frees with its own delete fails there or stays
// counted as live. So memory that one side allocated and the other freed
// ends the test, and every case must give back all the memory it took.
#include "exchanger_fixture.h"
#include "kvhost/procedure_calls.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

const char* const kModes[] = {"Local", "Rigorous"};
const char* const kBases[] = {"Equation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV", "SmoothEquation"};
const size_t kCounts[] = {0, 1, 3, 17};
// The exchanger's valid phases and its electrolyte options switch its
// property sub-models; they take turns over the cases.
const char* const kPhases[] = {"Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Vapor-Only",
                               "Liquid-Only",  "Liquid-FreeWater",       "Solid-Only"};
const std::map<std::string, Names> kElectrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};

// The databank's components, longest names first.
Names Longest(size_t n) {
    Names all = {"HYDROGEN-SULFIDE", "CARBON-MONOXIDE", "CARBON-DIOXIDE", "N-BUTANE", "NITROGEN", "METHANOL",
                 "HYDROGEN",         "METHANE",         "PROPANE",        "AMMONIA",  "ETHANOL",  "BENZENE",
                 "TOLUENE",          "ETHANE",          "OXYGEN",         "WATER",    "ARGON"};
    all.resize(n);
    return all;
}

struct Case {
    const char* mode;
    const char* basis;
    size_t components;
    Options options;
    bool electrolyte;
};

// Every property mode with every flash basis and every component list, for
// one model type (48 cases).
std::vector<Case> Cases(const std::string& type) {
    std::vector<Case> out;
    size_t turn = 0;
    for (const char* mode : kModes)
        for (const char* basis : kBases)
            for (size_t n : kCounts) {
                const char* phases = kPhases[turn % std::size(kPhases)];
                const bool electrolyte = turn / std::size(kPhases) % 2 == 1;
                ++turn;
                Options options;
                if (type == "KORVELSIDE" || type == "KORVELDYNVOL") options = {{"VALIDPHASES", phases}};
                if (type == "KORVEL") options = {{"HOTVALIDPHASES", phases}, {"COLDVALIDPHASES", phases}};
                out.push_back({mode, basis, n, options, electrolyte && !options.empty()});
            }
    return out;
}

class MemorySweep : public ExchangerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The flowsheet's global property mode and flash basis as user values,
    // which every model and sub-model follows: set through a flash model
    // that declares both, released again (the flowsheet keeps the globals).
    void SetGlobals(const char* mode, const char* basis) {
        ModelPtr holder = Create("PROPS_FLASH3");
        ASSERT_TRUE(holder);
        for (const auto& [path, text] : Options{{"GLOBALPROPMODE", mode}, {"GLOBALFLASHBASIS", basis}}) {
            QV_VarParamProp* g = kvhost::FindByPath(holder.get(), path);
            ASSERT_NE(g, nullptr) << path;
            ASSERT_EQ(kvhost::SetUserText(*g, text), QV_ASSIGN_OK) << path;
        }
    }

    // One case, from an empty flowsheet back to an empty flowsheet.
    void Run(const std::string& type, const Case& c) {
        std::string trace = type + " " + c.mode + " " + c.basis + ", " + std::to_string(c.components) + " components";
        for (const auto& [path, text] : c.options) trace += ", " + path + "=" + text;
        if (c.electrolyte) trace += ", electrolyte";
        SCOPED_TRACE(trace);
        QV_Flowsheet::Get().Reset();
        const QV_AllocStats before = QV_GetAllocStats();
        SetGlobals(c.mode, c.basis);
        if (c.electrolyte)
            for (const auto& [name, elements] : kElectrolyte) QV_Flowsheet::Get().SetOption(name, elements);
        {
            ModelPtr m = MakeModel(type, c.options, Longest(c.components));
            ASSERT_TRUE(m);
            ExpectNoRefusedModelValue(m.get(), lastLifecycle);
            auto* mode = dynamic_cast<QV_STRINGPARAMETER*>(QV_Flowsheet::Get().Global("GLOBALPROPMODE"));
            ASSERT_NE(mode, nullptr);
            EXPECT_STREQ(mode->v(), c.mode);
            kvhost::EvaluateProcedures(m.get());
            EXPECT_GT(QV_GetAllocStats().live, before.live);
        }
        QV_Flowsheet::Get().Reset();
        const QV_AllocStats after = QV_GetAllocStats();
        EXPECT_EQ(after.live, before.live);
        EXPECT_EQ(after.liveBytes, before.liveBytes);
    }
};

TEST_P(MemorySweep, EveryModeBasisAndComponentListGivesBackWhatItTook) {
    for (const Case& c : Cases(GetParam())) Run(GetParam(), c);
}

INSTANTIATE_TEST_SUITE_P(Types, MemorySweep,
                         ::testing::Values("PROPS_VAPOR", "PROPS_SOLID", "PROPS_LIQUID", "PROPS_LWE", "PROPS_FLASH2",
                                           "PROPS_FLASH2W", "PROPS_FLASH3", "PROPS_EFLASH", "CHEMISTRY", "KORVELSIDE",
                                           "KORVELDYNVOL", "KORVEL"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class ExchangerModels : public ExchangerTest {};

// Each of the exchanger's models gives back all its memory once released,
// and its factory, given no memory, builds nothing and takes no reference.
TEST_F(ExchangerModels, InstancesGiveBackTheirMemory) {
    const struct {
        const char* type;
        Options user;
        Names components;
    } cases[] = {
        // With every holdup volume and the distribution points switched on.
        {"KORVEL",
         {{"MODE", "Dynamic"}, {"DISTRIBUTION", "On"}, {"POLYMER_IN_HOT", "Yes"}, {"NPTSMWD", "4"}},
         {"WATER", "ETHANOL", "METHANE"}},
        {"KORVELSIDE", {{"PRESOPT", "Calculated"}}, {"WATER", "ETHANOL", "BENZENE"}},
        {"KORVELDYNVOL",
         {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"SOLIDSPRESENT", "Yes"}, {"NCSOLID", "{1}"}},
         {"WATER", "ETHANOL", "BENZENE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QV_Flowsheet::Get().Reset();
        ExpectMemoryReturned(c.type, c.user, c.components);
    }
}

}  // namespace
