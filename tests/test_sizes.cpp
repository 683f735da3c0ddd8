// Sizes taken from user input: every integer parameter that sizes sets,
// arrays or loops takes only the values of its valid range where the host
// hands the platform the ranges, a set value only so many elements; and
// whatever reaches a parameter beyond its range (with no ranges handed, as on
// the platform the library is for, or past the refusal) sizes nothing and
// fails the model's set-up, never a set cut down to the limit.
#include "fixture.h"
#include "found.h"
#include "runtime/sizes.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

class Sizes : public KorvelTest {
protected:
    void SetUp() override {
        KorvelTest::SetUp();
        QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
    }
    QV_VarParamProp& Target(QV_ModelType* m, const std::string& path) {
        QV_VarParamProp* t = kvhost::FindByPath(m, path);
        EXPECT_NE(t, nullptr) << path;
        static QV_INTEGERPARAMETER none(true);
        return t ? *t : none;
    }
    QV_AssignStatus SetUser(QV_ModelType* m, const std::string& path, const std::string& text) {
        return kvhost::SetUserText(Target(m, path), text);
    }
    void SetUserOk(QV_ModelType* m, const std::string& path, const std::string& text) {
        ASSERT_EQ(SetUser(m, path, text), QV_ASSIGN_OK) << path << "=" << text;
    }
    static QV_ModelType* Part(QV_ModelType* m, const char* name) {
        return dynamic_cast<QV_ModelType*>(m->FindProperty(name));
    }
    static int Elements(QV_ModelType* m, const char* name) {
        QV_Containable* p = m->FindProperty(name);
        if (auto* s = dynamic_cast<QV_Set*>(p)) return s->Count();
        if (auto* a = dynamic_cast<QV_Matrix*>(p)) return a->ElementCount();
        ADD_FAILURE() << name << " is neither a set nor an array";
        return -1;
    }
    // The size the last initialisation of an internal set gave it.
    static int LastInit(QV_ModelType* m, const std::string& set) {
        const auto& inits = m->Record().indexInits;
        for (auto it = inits.rbegin(); it != inits.rend(); ++it)
            if (it->set == set) return it->size;
        ADD_FAILURE() << set << " was never initialised";
        return -1;
    }
    // The lifecycle with the library's size rules, which name a size beyond
    // its range where a model's set-up fails on one.
    static kvhost::LifecycleOptions WithSizeRules() {
        kvhost::LifecycleOptions o;
        o.sizes = &kvhost::ExchangerHooks().sizes;
        return o;
    }
    static void Settle(QV_ModelType* m) {
        auto r = kvhost::RunAssignments(m);
        ASSERT_TRUE(r.settled) << r.error;
    }
};

// Each parameter that sizes something, on each model that declares or links
// it, with the range the documentation gives, and the object whose set-up
// fails first when it lies beyond ("the model": the one made; a global is
// linked by the model itself).
struct Sized {
    const char* model;
    const char* path;
    int lower, upper;
    const char* fails = "the model";
};
const Sized kSized[] = {
    {"KORVEL", "NINTERVALSCI", 0, 10000},       {"KORVEL", "NINTERVALSNC", 0, 10000},
    {"KORVEL", "NPTSMWD", 0, 10000},            {"KORVEL", "UPPER", 1, INT_MAX},
    {"KORVEL", "NSITES", 0, 1000},              {"KORVEL", "PSDCI", 0, 10000},
    {"KORVEL", "PSDNC", 0, 10000},              {"KORVEL", "IN_H.PSDCI", 0, 10000, "IN_H"},
    {"KORVEL", "OUT_C.PSDNC", 0, 10000, "OUT_C"}, {"KORVEL", "IN_C.NINTERVALSNC", 0, 10000},
    {"KORVELDYNVOL", "NINTERVALSCI", 0, 10000}, {"KORVELDYNVOL", "NINTERVALSNC", 0, 10000},
    {"KORVELDYNVOL", "NPTSMWD", 0, 10000},      {"KORVELDYNVOL", "UPPER", 1, INT_MAX},
    {"KORVELDYNVOL", "PSDCI", 0, 10000},        {"KORVELDYNVOL", "PSDNC", 0, 10000},
};

// While it lives the host hands the platform none of the library's ranges,
// as the platform the library is for knows none.
struct NoSizeRanges {
    NoSizeRanges() {
        kvhost::HandIntegerRanges(false);
        QV_Flowsheet::Get().Reset();
    }
    ~NoSizeRanges() { kvhost::HandIntegerRanges(true); }
    NoSizeRanges(const NoSizeRanges&) = delete;
    NoSizeRanges& operator=(const NoSizeRanges&) = delete;
};

// Huge, negative and zero values through the host's user path: a value in
// the range is taken, any other is refused as an invalid value is (status,
// journal entry, the previous value and its origin kept), and a text beyond
// 32 bits is no integer at all.
TEST_F(Sizes, EveryParameterThatSizesSomethingTakesOnlyItsRange) {
    for (const Sized& s : kSized) {
        SCOPED_TRACE(std::string(s.model) + " " + s.path);
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
        auto m = Create(s.model);
        ASSERT_TRUE(m);
        auto* p = dynamic_cast<QV_INTEGERPARAMETER*>(&Target(m.get(), s.path));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ValidLower(), s.lower);
        EXPECT_EQ(p->ValidUpper(), s.upper);
        const long long values[] = {LLONG_MIN / 2, INT_MIN, -100000, -1, 0, 1, 7, 100000, INT_MAX,
                                    static_cast<long long>(s.lower) - 1, s.upper, static_cast<long long>(s.upper) + 1};
        for (long long v : values) {
            const std::string text = std::to_string(v);
            SetUserOk(m.get(), s.path, "7");
            QV_Flowsheet::Get().SetJournal(true);
            QV_Flowsheet::Get().ClearJournal();
            const QV_AssignStatus st = SetUser(m.get(), s.path, text);
            const auto& journal = QV_Flowsheet::Get().Journal();
            if (v < INT_MIN || v > INT_MAX) {
                EXPECT_EQ(st, QV_ASSIGN_WRONG_KIND) << text;
                EXPECT_TRUE(journal.empty()) << text;
            } else if (v < s.lower || v > s.upper) {
                EXPECT_EQ(st, QV_ASSIGN_INVALID) << text;
                ASSERT_EQ(journal.size(), 1u) << text;
                EXPECT_EQ(journal[0].target, p);
                EXPECT_EQ(journal[0].status, QV_ASSIGN_INVALID);
                EXPECT_EQ(journal[0].value.Text(), text);
            } else {
                EXPECT_EQ(st, QV_ASSIGN_OK) << text;
                EXPECT_EQ(p->v(), v);
                continue;
            }
            EXPECT_EQ(p->v(), 7) << text << ": the previous value stays";
            EXPECT_EQ(p->ValueSlot().Origin(), QV_Origin::User) << text;
        }
        QV_Flowsheet::Get().SetJournal(false);
    }
}

// With no ranges handed the platform takes any 32-bit value; the library
// keeps to its ranges itself. A value beyond its range, below or above,
// fails the set-up of the object that declares or links it: its
// SetUpEquations and JacPattern register nothing and return
// kv::kSizeBeyondRange, and the host names the object and the size. The
// ends of each range set up as any value does (the interval counts are 1
// here, so that a distribution's switch alone is its size).
TEST_F(Sizes, WithoutTheHostsRangesASizeBeyondItsRangeFailsTheSetUp) {
    const NoSizeRanges noRanges;
    for (const Sized& s : kSized) {
        const std::string path = s.path, name = path.substr(path.rfind('.') + 1);
        for (long long v : {static_cast<long long>(s.lower), static_cast<long long>(s.upper),
                            static_cast<long long>(s.lower) - 1, static_cast<long long>(s.upper) + 1}) {
            if (v > INT_MAX) continue;
            SCOPED_TRACE(std::string(s.model) + " " + path + "=" + std::to_string(v));
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponents({"WATER"});
            auto m = Create(s.model);
            ASSERT_TRUE(m);
            auto* p = dynamic_cast<QV_INTEGERPARAMETER*>(&Target(m.get(), path));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->ValidUpper(), INT_MAX) << "no range handed";
            SetUserOk(m.get(), "NINTERVALSCI", "1");
            SetUserOk(m.get(), "NINTERVALSNC", "1");
            SetUserOk(m.get(), path, std::to_string(v));
            const kvhost::LifecycleResult life = kvhost::RunLifecycle(m.get(), WithSizeRules());
            EXPECT_TRUE(life.settled);
            EXPECT_TRUE(life.refused.empty());
            if (v >= s.lower && v <= s.upper) {
                EXPECT_EQ(life.error, "");
                EXPECT_FALSE(life.sizeBeyondRange);
                continue;
            }
            EXPECT_TRUE(life.sizeBeyondRange);
            const std::string want = std::string("SetUpEquations of ") + s.fails + " returned " +
                                     std::to_string(kv::kSizeBeyondRange) +
                                     ": a size beyond the range the library gives it: ";
            EXPECT_EQ(life.error.rfind(want, 0), 0u) << life.error;
            const std::string size = name + " = " + std::to_string(v) + ", outside " + std::to_string(s.lower) +
                                     " to " + std::to_string(s.upper);
            EXPECT_NE(life.error.find(size), std::string::npos) << life.error;
            QV_ModelType* o = std::string(s.fails) == "the model" ? m.get() : Part(m.get(), s.fails);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->SetUpEquations(), kv::kSizeBeyondRange);
            QV_ModelType::EndOperation();
            long long rows[4] = {}, cols[4] = {};
            long long *r = rows, *c = cols;
            EXPECT_EQ(o->JacPattern(r, c, nullptr), kv::kSizeBeyondRange);
            QV_ModelType::EndOperation();
            EXPECT_EQ(r, rows);
            EXPECT_TRUE(o->Record().setup.empty());
            EXPECT_TRUE(o->Record().pattern.empty());
            EXPECT_TRUE(o->Record().equations.empty());
        }
    }
}

// The model stays usable after a refusal: it sizes its sets from the value
// that stood before, and a later valid value sizes them anew.
TEST_F(Sizes, ARefusedSizeLeavesTheSetsAsThePreviousValueMadeThem) {
    auto m = Create("KORVEL");
    ASSERT_TRUE(m);
    SetUserOk(m.get(), "DISTRIBUTION", "On");
    SetUserOk(m.get(), "POLYMER_IN_HOT", "Yes");
    SetUserOk(m.get(), "NPTSMWD", "5");
    SetUserOk(m.get(), "IN_H.PSDCI", "1");
    SetUserOk(m.get(), "NINTERVALSCI", "3");
    Settle(m.get());
    QV_ModelType* in = Part(m.get(), "IN_H");
    ASSERT_NE(in, nullptr);
    auto counts = [&] {
        return std::vector<int>{Elements(m.get(), "QV_RARRAY_SET1"), Elements(m.get(), "RARRAY"),
                                Elements(in, "QV_PSD_CI_SET2"), Elements(in, "QV_PSD_NC_SET2")};
    };
    EXPECT_EQ(counts(), (std::vector<int>{5, 5, 3, 0}));
    for (const char* text : {"100000", "-3", "2147483647"}) {
        EXPECT_EQ(SetUser(m.get(), "NPTSMWD", text), QV_ASSIGN_INVALID) << text;
        EXPECT_EQ(SetUser(m.get(), "IN_H.PSDCI", text), QV_ASSIGN_INVALID) << text;
        EXPECT_EQ(SetUser(m.get(), "IN_H.NINTERVALSCI", text), QV_ASSIGN_INVALID) << text;
        EXPECT_EQ(SetUser(m.get(), "IN_H.PSDNC", text), QV_ASSIGN_INVALID) << text;
    }
    Settle(m.get());
    EXPECT_EQ(counts(), (std::vector<int>{5, 5, 3, 0}));
    SetUserOk(m.get(), "NPTSMWD", "0");
    SetUserOk(m.get(), "NINTERVALSCI", "4");
    Settle(m.get());
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 4, 0}));
}

// The number of sites comes from the component list's option "SITES"
// through a model statement. With the host's ranges the platform refuses a
// number beyond 0 to 1000 as it refuses a user value, and the sites follow
// the value that stays; without them the number stands, the sites are none
// and the model's set-up fails: never 1000 sites for 5000.
TEST_F(Sizes, TheSitesOptionSizesTheSitesWithinTheRange) {
    struct Case {
        const char* option;
        int nsites;              // NSITES with the ranges handed
        QV_AssignStatus status;  // of statement 373, with them
        int nsitesAlone;         // NSITES without them
    } cases[] = {{"3", 3, QV_ASSIGN_OK, 3},
                 {"0", 0, QV_ASSIGN_OK, 0},
                 {"1000", 1000, QV_ASSIGN_OK, 1000},
                 {"1001", 0, QV_ASSIGN_INVALID, 1001},
                 {"5000", 0, QV_ASSIGN_INVALID, 5000},
                 {"-2", 0, QV_ASSIGN_INVALID, -2},
                 {"99999999999", 0, QV_ASSIGN_INVALID, INT_MAX}};
    for (const bool ranges : {true, false}) {
        std::optional<NoSizeRanges> noRanges;
        if (!ranges) noRanges.emplace();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.option) + (ranges ? " with the ranges" : " without the ranges"));
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponents({"WATER"});
            QV_Flowsheet::Get().SetOption("SITES", {c.option});
            auto m = Create("KORVEL");
            ASSERT_TRUE(m);
            QV_Flowsheet::Get().SetJournal(true);
            const kvhost::LifecycleResult life = kvhost::RunLifecycle(m.get(), WithSizeRules());
            ASSERT_TRUE(life.settled);
            const int nsites = ranges ? c.nsites : c.nsitesAlone;
            const bool inRange = nsites >= 0 && nsites <= 1000;
            EXPECT_EQ(Found(dynamic_cast<QV_INTEGERPARAMETER*>(m->FindProperty("NSITES")), "NSITES").v(), nsites);
            EXPECT_EQ(Elements(m.get(), "SITES"), inRange ? nsites : 0);
            EXPECT_EQ(life.sizeBeyondRange, !inRange) << life.error;
            EXPECT_EQ(life.error.empty(), inRange) << life.error;
            int seen = 0;
            for (const auto& e : QV_Flowsheet::Get().Journal())
                if (e.value.Statement() == 373 && e.target == m->FindProperty("NSITES")) {
                    EXPECT_EQ(e.status, ranges ? c.status : QV_ASSIGN_OK);
                    ++seen;
                }
            EXPECT_GT(seen, 0) << "statement 373 ran";
        }
    }
}

// The user's text of the set {1, .., n}.
std::string IntegersUpTo(int n) {
    std::string s = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += std::to_string(i);
    }
    return s + "}";
}

// A set given element by element, by the user or by a model from a flowsheet
// option, holds at most 10,000 elements.
TEST_F(Sizes, ASetHoldsAtMostTenThousandElements) {
    auto m = Create("KORVEL");
    ASSERT_TRUE(m);
    auto* solids = dynamic_cast<QV_Set*>(&Target(m.get(), "IN_H.NCSOLID"));
    ASSERT_NE(solids, nullptr);
    EXPECT_EQ(SetUser(m.get(), "IN_H.NCSOLID", IntegersUpTo(10000)), QV_ASSIGN_OK);
    EXPECT_EQ(solids->Count(), 10000);
    SetUserOk(m.get(), "IN_H.NCSOLID", "{1, 2}");
    QV_Flowsheet::Get().SetJournal(true);
    EXPECT_EQ(SetUser(m.get(), "IN_H.NCSOLID", IntegersUpTo(10001)), QV_ASSIGN_INVALID);
    ASSERT_EQ(QV_Flowsheet::Get().Journal().size(), 1u);
    EXPECT_EQ(QV_Flowsheet::Get().Journal()[0].status, QV_ASSIGN_INVALID);
    EXPECT_EQ(solids->Value().Text(), "{1, 2}") << "the previous value stays";
    EXPECT_EQ(solids->ValueSlot().Origin(), QV_Origin::User);
    QV_Flowsheet::Get().SetJournal(false);
    // An integer set takes whole numbers only: names are refused, not read as 0.
    for (const char* text : {"{a, b}", "{1, x}", "{1.5}", "{99999999999}"})
        EXPECT_EQ(SetUser(m.get(), "IN_H.NCSOLID", text), QV_ASSIGN_WRONG_KIND) << text;
    EXPECT_EQ(solids->Value().Text(), "{1, 2}");

    for (int n : {3, 10001}) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER"});
        std::vector<std::string> segments;
        for (int i = 1; i <= n; ++i) {
            std::string name = "S";
            name += std::to_string(i);
            segments.push_back(name);
        }
        QV_Flowsheet::Get().SetOption("SEGMENTS", segments);
        auto k = Create("KORVEL");
        ASSERT_TRUE(k);
        Settle(k.get());
        EXPECT_EQ(Elements(k.get(), "SEGMENTS"), n > QV_Set::kMaxElements ? 0 : n) << n;
    }
}

// Values that reach a parameter past the host's ranges (a solver write,
// here) size nothing: neither a value beyond the limit (never a set cut down
// to it) nor a negative factor gives an element, read from the sizes the
// internal sets were given without building the arrays. A port's
// distribution is its switch times the intervals, and a product beyond what
// a distribution holds is none either. The library asks the platform for no
// set beyond a limit, so nothing is refused; the object's set-up fails.
TEST_F(Sizes, ASizeBeyondItsRangeSizesNothingWhateverReachesTheParameter) {
    struct Case {
        const char* model;
        const char* part;  // the object whose sets are read ("" the model)
        std::vector<std::pair<const char*, double>> values;
        std::vector<std::pair<const char*, int>> sizes;
        bool setUp;  // whether the object's SetUpEquations succeeds
    } cases[] = {
        {"KORVELDYNVOL", "", {{"NINTERVALSCI", INT_MAX}, {"NINTERVALSNC", -5}},
         {{"QV_WM_CI_SET1", 0}, {"QV_SIGMAFPSD_CI_SET1", 0}, {"QV_WM_NC_SET1", 0}}, false},
        {"KORVELDYNVOL", "", {{"NINTERVALSCI", 10001}, {"NINTERVALSNC", 10000}},
         {{"QV_WM_CI_SET1", 0}, {"QV_WM_NC_SET1", 10000}}, false},
        {"KORVEL", "IN_H", {{"IN_H.PSDCI", -5}, {"NINTERVALSCI", -5}, {"IN_H.PSDNC", INT_MAX}, {"NINTERVALSNC", INT_MAX}},
         {{"QV_PSD_CI_SET2", 0}, {"QV_PSD_NC_SET2", 0}}, false},
        {"KORVEL", "IN_H", {{"IN_H.PSDCI", 3}, {"NINTERVALSCI", 4000}, {"IN_H.PSDNC", INT_MIN}, {"NINTERVALSNC", 2}},
         {{"QV_PSD_CI_SET2", 0}, {"QV_PSD_NC_SET2", 0}}, false},
        {"KORVEL", "IN_H", {{"IN_H.PSDCI", 3}, {"NINTERVALSCI", 4000}}, {{"QV_PSD_CI_SET2", 0}}, false},
        {"KORVEL", "IN_H", {{"IN_H.PSDCI", 2}, {"NINTERVALSCI", 5000}}, {{"QV_PSD_CI_SET2", 10000}}, true},
        {"KORVEL", "", {{"NPTSMWD", -5}}, {{"QV_RARRAY_SET1", 0}}, false},
        {"KORVEL", "", {{"NPTSMWD", 10001}}, {{"QV_RARRAY_SET1", 0}}, false},
        {"KORVEL", "", {{"NPTSMWD", 10000}}, {{"QV_RARRAY_SET1", 10000}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.values[0].first + "=" + std::to_string(c.values[0].second));
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER"});
        auto m = Create(c.model);
        ASSERT_TRUE(m);
        if (std::string(c.model) == "KORVEL") {
            SetUserOk(m.get(), "DISTRIBUTION", "On");
            SetUserOk(m.get(), "POLYMER_IN_HOT", "Yes");
        }
        for (const auto& v : c.values) {
            auto* p = dynamic_cast<QV_INTEGERPARAMETER*>(&Target(m.get(), v.first));
            ASSERT_NE(p, nullptr) << v.first;
            // A user value first, so that no model statement replaces it.
            SetUserOk(m.get(), v.first, "1");
            p->SetCurrentValue(v.second);
            ASSERT_EQ(p->v(), static_cast<int>(v.second)) << v.first;
        }
        QV_ModelType* o = *c.part ? Part(m.get(), c.part) : m.get();
        ASSERT_NE(o, nullptr);
        const size_t before = QV_Flowsheet::Get().Refusals().size();
        o->ExecuteAssignments(kvhost::FirstWordAt(0), 0);
        QV_ModelType::EndOperation();
        for (const auto& s : c.sizes) EXPECT_EQ(LastInit(o, s.first), s.second) << s.first;
        EXPECT_EQ(QV_Flowsheet::Get().Refusals().size(), before);
        const int n = o->SetUpEquations();
        QV_ModelType::EndOperation();
        if (c.setUp) EXPECT_GE(n, 0);
        else EXPECT_EQ(n, kv::kSizeBeyondRange);
    }
}

// The reproduction: two mistyped sizes end the tool at once, each refused
// and named.
TEST_F(Sizes, InspectRefusesHugeSizesAndSaysSo) {
    int status = 0;
    const std::string out = RunCommand(std::string(KV_INSPECT_EXE) + " --lib " + KV_KORVEL_LIB +
                                           " --components WATER,ETHANOL,METHANE --set IN_H.PSDCI=100000"
                                           " --set IN_H.NINTERVALSCI=100000 KORVEL 2>&1",
                                       &status);
    EXPECT_EQ(status, 2) << out;
    for (const char* want : {"--set IN_H.PSDCI=100000: refused, outside the valid range 0 to 10000",
                             "--set IN_H.NINTERVALSCI=100000: refused, outside the valid range 0 to 10000"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

// A size that a model statement computes from the user's input and the
// platform refuses (out of its range) is named in the report, text and JSON,
// with the statement, the target, the value and the range, and on standard
// error. Without the host's ranges (--no-size-ranges) the value stands and
// the model's set-up fails on it: the report's error and standard error name
// the object and the size. A port's distribution beyond 10,000 intervals
// fails the port's set-up either way. Each ends with status 3 and never "ok",
// with nothing sized from the value; a value in range, up to the boundary,
// changes nothing. A set-up that stopped is reported as the refusal alone:
// the objects that set up before it never ran JacPattern, so their mirror
// is not compared (not a broken mirror).
TEST_F(Sizes, InspectNamesAModelSizeBeyondItsRange) {
    const std::string sites = " --components WATER,ETHANOL --option POLY-ATT=ZMOM,SZMOM --set POLYMER_IN_HOT=Yes";
    const std::string solids = " --components WATER --list CI1=SAND,LIME --set SOLIDSPRESENT=Yes"
                               " --set STREAMCLASS=MIXCISLD --set CI_IN_FEED_HOT=Yes";
    const std::string alone = " --no-size-ranges";
    const std::string sitesFailed = "SetUpEquations of the model returned " + std::to_string(kv::kSizeBeyondRange) +
                                    ": a size beyond the range the library gives it: NSITES = 5000, outside 0 to 1000";
    const std::string portFailed = "SetUpEquations of IN_H returned " + std::to_string(kv::kSizeBeyondRange) +
                                   ": a size beyond the range the library gives it: PSDCI 2 times NINTERVALSCI 6000 "
                                   "= 12000 intervals, more than 10000";
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> text;  // in the report (and on standard error)
        std::vector<std::string> json;  // in the JSON report
    } cases[] = {
        {sites + " --option SITES=1001", 3,
         {"REFUSED MODEL VALUES 1\n  (model) statement 373: NSITES = 1001: outside the valid range 0 to 1000",
          "korvel-inspect: statement 373 of (model): NSITES=1001: refused, outside the valid range 0 to 1000",
          "RESULT REFUSED MODEL VALUES"},
         {R"("statement": 373,)", R"("target": "NSITES",)", R"("value": "1001",)", R"("upper": 1000)"}},
        {sites + " --option SITES=5000", 3,
         {"(model) statement 373: NSITES = 5000: outside the valid range 0 to 1000",
          "  SITES = {}  [set, model, statement 374", "RESULT REFUSED MODEL VALUES"},
         {R"("value": "5000",)"}},
        {sites + alone + " --option SITES=5000", 3,
         {"error: " + sitesFailed, "  NSITES = 5000  [parameter, model, statement 373",
          "  SITES = {}  [set, model, statement 374", "REFUSED MODEL VALUES 0\n", "RESULT FAILED",
          "korvel-inspect: " + sitesFailed + "\n"},
         {R"("error": ")" + sitesFailed + "\"", R"("count": 0,)"}},
        {sites + " --option SITES=1000", 0, {"REFUSED MODEL VALUES 0\n", "RESULT ok"}, {R"("count": 0,)"}},
        {sites + alone + " --option SITES=1000", 0, {"REFUSED MODEL VALUES 0\n", "RESULT ok"}, {R"("count": 0,)"}},
        {solids + " --set PSDCI=2 --set NINTERVALSCI=6000", 3,
         {"error: " + portFailed, "  IN_H.QV_PSD_CI_SET2 = {}", "RESULT FAILED", "korvel-inspect: " + portFailed,
          "\n  (model): mirror not compared (its JacPattern did not run), streams ok\n"},
         {R"("error": ")" + portFailed + "\"", R"("compared": false,)"}},
        {solids + alone + " --set PSDCI=2 --set NINTERVALSCI=6000", 3, {"error: " + portFailed, "RESULT FAILED"},
         {R"("error": ")" + portFailed + "\""}},
        {solids + " --set PSDCI=2 --set NINTERVALSCI=5000", 0, {"REFUSED MODEL VALUES 0\n", "RESULT ok"},
         {R"("count": 0,)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string command = std::string(KV_INSPECT_EXE) + " --lib " + KV_KORVEL_LIB + c.args;
        int status = 0;
        const std::string out = RunCommand(command + " KORVEL 2>&1", &status);
        EXPECT_EQ(status, c.status) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        for (const std::string& want : c.text) EXPECT_NE(out.find(want), std::string::npos) << want;
        EXPECT_EQ(out.find("RESULT ok") != std::string::npos, c.status == 0);
        EXPECT_EQ(out.find("mirror FAILED"), std::string::npos);
        // A whole set-up compares every object, the multi-ports that no pass
        // runs on included.
        if (c.status == 0) {
            EXPECT_EQ(out.find("mirror not compared"), std::string::npos);
        }
        const std::string json = RunCommand(command + " --json KORVEL 2>" + kNull, &status);
        EXPECT_EQ(status, c.status);
        ASSERT_NE(json.find(R"("refused": {)"), std::string::npos);
        for (const std::string& want : c.json) EXPECT_NE(json.find(want), std::string::npos) << want;
        EXPECT_NE(json.find(c.status == 0 ? R"("ok": true)" : R"("ok": false)"), std::string::npos);
    }
}

}  // namespace
