// Look-ups by name: the index of an array stays in step with its elements
// through every change (a set's change followed at SetDim or at the next
// look-up, failed element creations, names repeated in another case, a
// multiport's disconnection), and no array over several sets grows beyond
// its bound; set membership answers alike for small and
// large sets, and the library's name sets answer as the platform does; and
// the lifecycle's name comparisons, and the work of a multi-stream
// connection made or given up, grow no faster than the model.
#include "fixture.h"
#include "found.h"

#include "boundary/helpers.h"
#include "types/arrays.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// A test element, made through the array's factory like any other.
struct Cell : QV_REALVARIABLE {
    explicit Cell(bool declare) : QV_REALVARIABLE(declare) {}
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~Cell();
        if (flags & 1u) MyFree(this);
        return this;
    }
};

std::string Cased(std::string s, bool upper) {
    for (char& c : s) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                  : std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name and a number: "S" and 3 give "S3".
std::string Numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

void SetNames(QV_Set& set, const std::vector<std::string>& names) { set.SetInternal(QV_StrSetValue(names), nullptr); }

class Lookup : public LibraryTest {
protected:
    // Every element is found by its key in either case, as a scan of the
    // elements in order finds it (the first of a key, compared ignoring
    // case), without a missing look-up; `absent` keys find nothing, each
    // counted once.
    template <class Array>
    void ExpectInStep(const Array& a, const std::vector<std::string>& absent = {}) {
        const auto missing = QV_Flowsheet::Get().MissingFinds();
        for (int i = 0; i < a.ElementCount(); ++i) {
            ASSERT_NE(a.ElementAt(i), nullptr) << i;
            const std::string key = a.KeyAt(i)[0];
            int first = 0;
            while (qv_stricmp(a.KeyAt(first)[0].c_str(), key.c_str()) != 0) ++first;
            for (bool upper : {false, true})
                EXPECT_EQ(a.Find(Cased(key, upper).c_str()), a.ElementAt(first)) << key;
        }
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing);
        for (const auto& k : absent) EXPECT_EQ(a.Find(k.c_str()), nullptr) << k;
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + absent.size());
    }
    template <class Array>
    static std::string Keys(const Array& a) {
        std::string s;
        for (int i = 0; i < a.ElementCount(); ++i) s += (i ? "," : "") + a.KeyAt(i)[0];
        return s;
    }
};

TEST_F(Lookup, ArrayIndexStaysInStepThroughEveryChange) {
    const auto live0 = QV_GetAllocStats().live;
    {
        QV_STRINGSET set(true);
        QV_ARRAY_S<Cell, Cell> a;
        SetNames(set, {"A", "b", "C"});
        a.AsBase()->SetDim(set);
        EXPECT_EQ(Keys(a), "A,b,C");
        ExpectInStep(a, {"D", "", "AB"});
        QV_Type* keptA = a.ElementAt(0);

        // A changed set is followed at the next look-up: the shared
        // elements stay (in the set's new order), C goes, D comes.
        SetNames(set, {"b", "D", "a"});
        EXPECT_NE(a.Find("D"), nullptr);
        EXPECT_EQ(Keys(a), "b,D,A");
        EXPECT_EQ(a.Find("a"), keptA);
        ExpectInStep(a, {"C"});

        // Elements the factory cannot make stay missing, are not found and
        // come at the next SetDim.
        SetNames(set, {"b", "D", "a", "E", "F"});
        QV_SetAllocFailure(0);
        EXPECT_EQ(a.ElementCount(), 3);
        QV_SetAllocFailure(-1);
        EXPECT_EQ(a.CreateFailures(), 2);
        ExpectInStep(a, {"E", "f"});
        a.AsBase()->SetDim(set);
        EXPECT_EQ(Keys(a), "b,D,A,E,F");
        ExpectInStep(a);

        // The platform's on-demand creation changes nothing here.
        a.AsBase()->CreateMissingArrayElement("G");
        EXPECT_EQ(a.ElementCount(), 5);
        ExpectInStep(a, {"G"});

        // A name given twice in two cases: two elements, the first found by
        // both names; a repeated SetDim keeps both objects and moves nothing.
        SetNames(set, {"X", "x", "b"});
        a.AsBase()->SetDim(set);
        ASSERT_EQ(a.ElementCount(), 3);
        QV_Type* const x0 = a.ElementAt(0);
        QV_Type* const x1 = a.ElementAt(1);
        EXPECT_NE(x0, x1);
        ExpectInStep(a, {"A"});
        const auto version = QV_Flowsheet::Get().StructureVersion();
        for (int round = 0; round < 2; ++round) a.AsBase()->SetDim(set);
        EXPECT_EQ(a.ElementAt(0), x0);
        EXPECT_EQ(a.ElementAt(1), x1);
        EXPECT_EQ(QV_Flowsheet::Get().StructureVersion(), version);
        ExpectInStep(a);

        // An emptied set releases every element.
        SetNames(set, {});
        EXPECT_EQ(a.ElementCount(), 0);
        ExpectInStep(a, {"x", "b"});
    }
    EXPECT_EQ(QV_GetAllocStats().live, live0) << "every element released";
}

// The parts of a key stay apart: (A, B) is not (AB, ""); integer keys are
// found by their value.
TEST_F(Lookup, KeysOfSeveralPartsAndIntegerKeys) {
    QV_STRINGSET first(true), second(true);
    SetNames(first, {"A", "AB"});
    SetNames(second, {"B", ""});
    QV_ARRAY_SS<Cell, Cell> ss;
    ss.AsBase()->SetDim(first, second);
    ASSERT_EQ(ss.ElementCount(), 4);
    EXPECT_EQ(ss.Find("a", "b"), ss.ElementAt(0));
    EXPECT_EQ(ss.Find("A", ""), ss.ElementAt(1));
    EXPECT_EQ(ss.Find("ab", "B"), ss.ElementAt(2));
    EXPECT_EQ(ss.Find("AB", ""), ss.ElementAt(3));
    const auto missing = QV_Flowsheet::Get().MissingFinds();
    EXPECT_EQ(ss.Find("", "AB"), nullptr);
    EXPECT_EQ(ss.Find("B", "A"), nullptr);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + 2);

    QV_INTEGERSET n;
    n.SetInternal(QV_IntSetValue(1, 40), nullptr);
    QV_ARRAY_I<Cell, Cell> ints;
    ints.AsBase()->SetDim(n);
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(ints.Find(i), ints.ElementAt(i - 1)) << i;
    n.SetInternal(QV_IntSetValue(21, 60), nullptr);
    QV_Type* const last = ints.Find(60);  // follows the set
    EXPECT_EQ(last, ints.ElementAt(39));
    EXPECT_EQ(ints.Find(21), ints.ElementAt(0));
    EXPECT_EQ(ints.Find(20), nullptr);
}

// An array over several sets holds at most QV_Matrix::kMaxCombinations
// elements: more combinations make none, promptly, however large their
// product, and it fills again when the sets shrink. An array over one set
// follows it whatever its size (the platform fills some sets beyond the
// limit of an assigned value).
TEST_F(Lookup, ArraysOverSeveralSetsAreBounded) {
    const auto live0 = QV_GetAllocStats().live;
    auto names = [](const char* prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(Numbered(prefix, i));
        return out;
    };
    const long long limit = QV_Matrix::kMaxCombinations;
    const int side = 500;  // limit = side * side
    ASSERT_EQ(limit, 1LL * side * side);
    {
        // One combination past the limit: none is made.
        QV_STRINGSET rows(true), cols(true);
        SetNames(rows, names("R", side + 1));
        SetNames(cols, names("C", side));
        QV_ARRAY_SS<Cell, Cell> a;
        a.AsBase()->SetDim(rows, cols);
        EXPECT_TRUE(a.Oversized());
        EXPECT_EQ(a.ElementCount(), 0);
        const auto missing = QV_Flowsheet::Get().MissingFinds();
        EXPECT_EQ(a.Find("R0", "C0"), nullptr);
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + 1);

        // Shrunk, every combination has its element, in set order; a
        // variable takes the library's allocator no more than the bound's
        // memory figure counts on.
        const auto bytes = QV_GetAllocStats().liveBytes;
        SetNames(rows, names("R", 3));
        SetNames(cols, names("C", 100));
        ASSERT_EQ(a.ElementCount(), 300);
        EXPECT_LE(QV_GetAllocStats().liveBytes - bytes, 300 * 700);
        EXPECT_FALSE(a.Oversized());
        EXPECT_EQ(a.Find("r2", "c99"), a.ElementAt(299));
        EXPECT_EQ(a.Find("R1", "C0"), a.ElementAt(100));

        // Growing past it again releases every element.
        SetNames(rows, names("R", side + 1));
        SetNames(cols, names("C", side));
        a.AsBase()->SetDim(rows, cols);
        EXPECT_TRUE(a.Oversized());
        EXPECT_EQ(a.ElementCount(), 0);

        // Three sets of 10,000 each: a product no memory could hold.
        const int big = QV_Set::kMaxElements;
        QV_INTEGERSET n;
        n.SetInternal(QV_IntSetValue(1, big), nullptr);
        SetNames(rows, names("R", big));
        SetNames(cols, names("C", big));
        QV_ARRAY_ISS<Cell, Cell> cube;
        cube.AsBase()->SetDim(n, rows, cols);
        EXPECT_TRUE(cube.Oversized());
        EXPECT_EQ(cube.ElementCount(), 0);
        EXPECT_EQ(cube.Find(1, "R0", "C0"), nullptr);

        // One set beyond a set's limit, filled by the platform: one element each.
        n.SetInternal(QV_IntSetValue(1, big + 1), nullptr);
        QV_ARRAY_I<Cell, Cell> line;
        line.AsBase()->SetDim(n);
        EXPECT_FALSE(line.Oversized());
        EXPECT_EQ(line.ElementCount(), big + 1);
        EXPECT_EQ(line.Find(big + 1), line.ElementAt(big));
    }
    EXPECT_EQ(QV_GetAllocStats().live, live0) << "every element released";
}

// A multiport's disconnection releases its port at once; the others stay
// found by their names in any case.
TEST_F(Lookup, ConnectionsStayFoundAcrossDisconnections) {
    QV_Flowsheet::Get().SetComponents({"A", "B"});
    auto holder = Create("TESTMULTI");
    ASSERT_TRUE(holder);
    auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(holder->FindProperty("OUTS"));
    ASSERT_NE(outs, nullptr);
    std::vector<QV_PortType*> made;
    for (int i = 0; i < 30; ++i) made.push_back(outs->CreateConnectionPort(Numbered("S", i).c_str(), 0));
    for (int i = 0; i < 30; i += 3) EXPECT_TRUE(outs->Disconnect(Numbered("s", i).c_str())) << i;
    const auto missing = QV_Flowsheet::Get().MissingFinds();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(outs->FindConnectionPort(Numbered("s", i).c_str()), i % 3 ? made[static_cast<size_t>(i)] : nullptr)
            << i;
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + 10);
    QV_PortType* again = outs->Connect("S3");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(outs->FindConnectionPort("s3"), again);
    ASSERT_TRUE(kvhost::RunLifecycle(holder.get()).settled);
}

// Membership of a set, below and above the size from which the platform
// keeps an index, after every kind of change and in copies; the library's
// name set answers what the set answers.
TEST_F(Lookup, SetMembershipAnswersAlikeAtEverySize) {
    const std::vector<const char*> names = {"E1", "e1", "E2", "NEW", "new", "", "E1 ", "E"};
    const std::vector<const char*> numbers = {"1", "01", "+2", "0", "7", "41", "1.0", "abc", "", "4294967297"};
    for (int n : {3, 40}) {
        SCOPED_TRACE(n);
        std::vector<std::string> elements;
        for (int i = 0; i < n; ++i) elements.push_back(Numbered("E", i));
        SUValue s = QV_StrSetValue(elements);
        SUValue ints = QV_IntSetValue(1, n);
        auto expect = [&](const SUValue& set, const std::vector<const char*>& queries,
                          const std::function<bool(const char*)>& want) {
            const kv::NameSet held(kv::Read::Values(), set);
            for (const char* q : queries) {
                EXPECT_EQ(set >= q, want(q) ? 1 : 0) << q;
                EXPECT_EQ(held.contains(q), want(q)) << q;
            }
            EXPECT_EQ(set >= nullptr, 0);
            EXPECT_FALSE(held.contains(nullptr));
        };
        auto nameIn = [](std::vector<std::string> in) {
            return [in](const char* q) {
                for (const auto& e : in)
                    if (qv_stricmp(e.c_str(), q) == 0) return true;
                return false;
            };
        };
        expect(s, names, nameIn(elements));
        expect(ints, numbers, [&](const char* q) {
            const std::string t = q;
            return t == "1" || t == "01" || t == "+2" || (t == "7" && n >= 7);
        });

        // += adds a name once, whatever its case; -= takes every case of it.
        s += "new";
        s += "NEW";
        s += "e1";
        EXPECT_EQ(s.SetSize(), n + 1);
        const SUValue copy = s;
        s -= "NeW";
        s -= "e1";
        EXPECT_EQ(s.SetSize(), n - 1);
        std::vector<std::string> now = elements;
        now.erase(now.begin() + 1);
        expect(s, names, nameIn(now));
        now.push_back("new");
        now.insert(now.begin() + 1, "E1");
        expect(copy, names, nameIn(now));
        SUValue assigned;
        assigned = copy;
        assigned -= "E2";
        EXPECT_EQ(copy >= "E2", 1) << "a copy keeps its own elements";
        EXPECT_EQ(assigned >= "e2", 0);

        // An integer set reads a text as exactly one integer; 0 from a text
        // that is none is appended as the platform always did.
        ints += "3";
        EXPECT_EQ(ints.SetSize(), n);
        ints -= "1";
        EXPECT_EQ(ints >= "1", 0);
        ints += "abc";
        EXPECT_EQ(ints >= "0", 1);
        EXPECT_TRUE(kv::NameSet(kv::Read::Values(), ints).contains(0));
        EXPECT_FALSE(kv::NameSet(kv::Read::Values(), ints).contains(1));
        EXPECT_TRUE(kv::NameSet(kv::Read::Values(), QV_StrSetValue("7\"")).contains(7));
    }
}

// The lifecycle's name comparisons (each a step of a scan by name) grow with
// the model, not with its square: three times the components or ten times
// the intervals may cost at most 1.25 times as many comparisons per unit.
class LookupWork : public KorvelTest {
protected:
    std::uint64_t Comparisons(const std::string& type, const std::vector<std::string>& comps,
                              const std::vector<std::pair<std::string, std::string>>& user) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(comps);
        ModelPtr m = Create(type);
        if (!m) return 0;
        for (const auto& [path, text] : user) {
            QV_VarParamProp* t = kvhost::FindByPath(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path;
            }
        }
        const auto before = QV_NameComparisons();
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
        return QV_NameComparisons() - before;
    }
    static std::vector<std::string> Names(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(Numbered("SYNTH", i));
        return out;
    }
};

TEST_F(LookupWork, ComparisonsGrowLinearlyWithComponentsAndIntervals) {
    const double small = static_cast<double>(Comparisons("KORVEL", Names(20), {}));
    const double large = static_cast<double>(Comparisons("KORVEL", Names(60), {}));
    ASSERT_GT(small, 0);
    EXPECT_LE(large / small, 3 * 1.25) << small << " -> " << large;

    auto intervals = [](int n) {
        const std::string k = std::to_string(n);
        return std::vector<std::pair<std::string, std::string>>{
            {"NINTERVALSCI", k}, {"NINTERVALSNC", k}, {"SOLIDSPRESENT", "Yes"}, {"NCSOLID", "{1}"},
            {"CISOLID", "{1}"},  {"PSDNC", "1"},      {"PSDCI", "1"}};
    };
    const double few = static_cast<double>(Comparisons("KORVELDYNVOL", {"WATER", "ETHANOL"}, intervals(100)));
    const double many = static_cast<double>(Comparisons("KORVELDYNVOL", {"WATER", "ETHANOL"}, intervals(1000)));
    ASSERT_GT(few, 0);
    EXPECT_LE(many / few, 10 * 1.25) << few << " -> " << many;
}

// A holdup volume's arrays over sites and site attributes hold an element
// for each pair within the bound of an array over several sets. Sets that
// give such an array more combinations are a size over its limit: the
// lifecycle refuses them at the SetDims that meets them, before anything of
// the object is sized or assigned (a few megabytes, whatever the sets), and
// names the arrays, their sets and sizes; so it does where a set comes from
// a flowsheet option through a statement, at the SetDims after the round
// that brings it.
TEST_F(LookupWork, SitesBeyondTheBoundAreRefusedBeforeAnythingIsSized) {
    auto numbers = [](int n) {
        std::string s = "{";
        for (int i = 1; i <= n; ++i) (s += i > 1 ? "," : "") += std::to_string(i);
        return s + "}";
    };
    auto names = [](const char* prefix, int n) {
        std::string s = "{";
        for (int i = 1; i <= n; ++i) (s += i > 1 ? "," : "") += Numbered(prefix, i);
        return s + "}";
    };
    struct Case {
        const char* what;
        int sites, atts, segments;
        bool segmentsByOption;
        std::vector<std::string> beyond;  // the arrays named, "" when it settles
    } cases[] = {
        {"within the bound", 20, 30, 0, false, {}},
        {"one site too many", 501, 500, 0, false,
         {"MSITE over SITES 501 times SITEATTS 500 = 250500 combinations, more than 250000", "IN_F_POLSITE over",
          "OUT_P_POLSITE over"}},
        {"a thousand by a thousand", 1000, 1000, 0, false, {"MSITE over SITES 1000 times SITEATTS 1000 = 1000000"}},
        {"three sets", 70, 70, 70, false,
         {"MSITESEG over SEGMENTS 70 times SITES 70 times SITESEGATTS 70 = 343000 combinations, more than 250000"}},
        {"segments from a flowsheet option", 70, 70, 70, true, {"MSITESEG over SEGMENTS 70 times SITES 70"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER"});
        std::vector<std::string> segments;
        for (int i = 1; i <= c.segments; ++i) segments.push_back(Numbered("S", i));
        if (c.segmentsByOption) QV_Flowsheet::Get().SetOption("SEGMENTS", segments);
        const auto before = QV_GetAllocStats();
        ModelPtr m = Create("KORVELDYNVOL");
        ASSERT_TRUE(m);
        std::vector<std::pair<std::string, std::string>> values = {{"SITES", numbers(c.sites)},
                                                                   {"SITEATTS", names("A", c.atts)}};
        if (c.segments) values.push_back({"SITESEGATTS", names("B", c.atts)});
        if (c.segments && !c.segmentsByOption) values.push_back({"SEGMENTS", names("S", c.segments)});
        for (const auto& [path, text] : values)
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
        const kvhost::LifecycleResult life = kvhost::RunLifecycle(m.get());
        if (c.beyond.empty()) {
            ASSERT_TRUE(life.settled) << life.error;
            for (const char* name : {"MSITE", "IN_F_POLSITE", "OUT_P_POLSITE"})
                EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), name).ElementCount(), c.sites * c.atts) << name;
            continue;
        }
        EXPECT_FALSE(life.settled);
        EXPECT_TRUE(life.sizeBeyondRange) << "the tool's status 3";
        EXPECT_EQ(life.error.rfind("SetDims of the model: an array over several sets beyond the combinations such an "
                                   "array holds: ",
                                   0),
                  0u)
            << life.error;
        for (const std::string& want : c.beyond) EXPECT_NE(life.error.find(want), std::string::npos) << life.error;
        // Nothing sized, now or by a report; where the sets were given,
        // nothing looked up either (a set that a statement brings is met by
        // the statements after it in that round, over an array that then
        // holds none).
        for (const char* name : {"MSITE", "IN_F_POLSITE", "OUT_P_POLSITE", "MSITESEG", "MC"})
            EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), name).ElementCount(), 0) << name;
        if (!c.segmentsByOption) {
            EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
        }
        const std::string report = kvhost::Report(m.get(), "KORVELDYNVOL", life, {});
        EXPECT_NE(report.find("error: " + life.error), std::string::npos);
        EXPECT_LT(QV_GetAllocStats().liveBytes - before.liveBytes, 10 << 20);
    }
}

// A loop over names that have no element (polymer names that are not
// components) misses each of them: the missing look-ups of one array at one
// place of a pass are one record, with their count and first and last keys,
// and one line of the report, however long the loop. The polymer balances
// over 20 sites by 25 site attributes look up four arrays for each of 500
// such names in each pass, the molecular weights twice.
TEST_F(LookupWork, MissingLookUpsOfALoopAreOneRecordPerArrayAndPlace) {
    QV_Flowsheet::Get().Reset();
    QV_Flowsheet::Get().SetComponents({"WATER"});
    ModelPtr m = Create("KORVELDYNVOL");
    ASSERT_TRUE(m);
    std::string sites = "{", atts = "{", polymers = "{";
    for (int i = 1; i <= 20; ++i) sites += (i > 1 ? "," : "") + std::to_string(i);
    for (int i = 1; i <= 25; ++i) atts += (i > 1 ? "," : "") + Numbered("A", i);
    for (int i = 1; i <= 500; ++i) polymers += (i > 1 ? "," : "") + Numbered("P", i);
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
             {"SITES", sites + "}"}, {"SITEATTS", atts + "}"}, {"POLYMERPROP", "true"}, {"POLYMER", polymers + "}"}})
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
    const kvhost::LifecycleResult life = kvhost::RunLifecycle(m.get());
    ASSERT_TRUE(life.settled) << life.error;
    const unsigned loop = 20 * 25 * 500;
    // The flowsheet counts the look-ups of every round, the records those of
    // the passes that ran last.
    ASSERT_GE(QV_Flowsheet::Get().MissingFinds(), 10u * loop) << "each pass misses four arrays' elements";

    std::uint64_t counted = 0;
    std::vector<std::string> records;
    for (const kvhost::Node& n : kvhost::Walk(m.get()))
        for (const QV_RecMissing& r : n.model->Record().missing) {
            counted += r.count;
            records.push_back(r.array + "(" + r.key + ") to (" + r.lastKey + "): " + std::to_string(r.count));
        }
    EXPECT_EQ(counted, 10u * loop) << "a record for the whole loop of each array at each place";
    // One record of each array in each of the two passes of the equations.
    for (const auto& [array, times] :
         std::vector<std::pair<std::string, unsigned>>{{"MWS", 2}, {"IN_F_Z", 1}, {"OUT_P_Z", 1}, {"MC", 1}}) {
        const std::string record = array + "(P1) to (P500): " + std::to_string(times * loop);
        EXPECT_EQ(std::count(records.begin(), records.end(), record), 2)
            << record << ": " << ::testing::PrintToString(records);
    }
    EXPECT_EQ(records.size(), 8u) << ::testing::PrintToString(records);

    const std::string text = kvhost::Report(m.get(), "KORVELDYNVOL", life, {});
    const size_t at = text.find("\nSKIPPED LOOK-UPS " + std::to_string(counted) + "\n");
    ASSERT_NE(at, std::string::npos) << text.substr(text.find("\nSKIPPED"), 2000);
    const std::string section = text.substr(at + 1, text.find("\n\n", at + 1) - at - 1);
    EXPECT_EQ(static_cast<size_t>(std::count(section.begin(), section.end(), '\n')), records.size()) << section;
    EXPECT_NE(section.find("(model): JacPattern after QV_Eqn202: MC(P1) to MC(P500), 250000 look-ups"),
              std::string::npos)
        << section;
    const std::string json = kvhost::Report(m.get(), "KORVELDYNVOL", life, {true});
    EXPECT_NE(json.find("\"skipped\": {\n    \"count\": " + std::to_string(counted) + ","), std::string::npos);
    EXPECT_NE(json.find("\"key\": \"P1\",\n        \"lastKey\": \"P500\",\n        \"count\": 250000,"),
              std::string::npos);
}

// A connection of a multi-stream port costs what it adds: its name, its
// port and its element of every other array over the names, whether the
// port has a hundred connections or a thousand; so does giving one up.
// Counted as work, not time: the set elements copied and the array elements
// gone over by the platform, the names compared, the blocks the library
// allocates.
TEST_F(LookupWork, ConnectionsCostWhatTheyAdd) {
    struct Work {
        double platform = 0, comparisons = 0, allocations = 0;
    };
    auto now = [] {
        return Work{static_cast<double>(QV_ArrayElementSteps() + QV_SetElementsCopied()),
                    static_cast<double>(QV_NameComparisons()),
                    static_cast<double>(QV_GetAllocStats().allocations)};
    };
    auto since = [&](const Work& w) {
        const Work n = now();
        return Work{n.platform - w.platform, n.comparisons - w.comparisons, n.allocations - w.allocations};
    };
    // Connects n streams to the hot outlets of a settled exchanger (its phase
    // array over the connection names in place), then gives them up in the
    // order made; the work of each half.
    auto run = [&](int n) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER"});
        ModelPtr m = Create("KORVEL");
        if (!m) return std::pair<Work, Work>();
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        auto* outs = At<QV_MULTIPORT_BaseType>(m.get(), "OUTS_H");
        auto* phases = At<QV_Matrix>(m.get(), "HOTOUTVALIDPHASE");
        EXPECT_NE(outs, nullptr);
        EXPECT_NE(phases, nullptr);
        if (!outs || !phases) return std::pair<Work, Work>();
        const Work w0 = now();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(kvhost::ConnectStream(m.get(), {"OUTS_H", Numbered("S", i), ""}), "") << i;
        EXPECT_EQ(phases->ElementCount(), n);
        EXPECT_NE(At(m.get(), "HOTOUTVALIDPHASE(" + Numbered("s", n - 1) + ")"), nullptr);
        const Work connect = since(w0);
        EXPECT_EQ(outs->PortCount(false), n + 1);

        const Work w1 = now();
        for (int i = 0; i < n; ++i) EXPECT_TRUE(outs->Disconnect(Numbered("S", i).c_str())) << i;
        EXPECT_EQ(outs->PortCount(false), 1);
        EXPECT_EQ(phases->ElementCount(), 0);
        return std::pair{connect, since(w1)};
    };
    const auto [connectFew, disconnectFew] = run(100);
    const auto [connectMany, disconnectMany] = run(1000);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
    auto expectLinear = [](const char* what, double few, double many) {
        EXPECT_GT(few, 0) << what;
        EXPECT_LE(many, 10 * 1.25 * few) << what << ": " << few << " -> " << many;
    };
    expectLinear("connect, platform work", connectFew.platform, connectMany.platform);
    expectLinear("connect, comparisons", connectFew.comparisons, connectMany.comparisons);
    expectLinear("connect, allocations", connectFew.allocations, connectMany.allocations);
    expectLinear("disconnect, platform work", disconnectFew.platform, disconnectMany.platform);
    EXPECT_LE(disconnectMany.comparisons, 10 * 1.25 * std::max(1.0, disconnectFew.comparisons));
    EXPECT_EQ(disconnectMany.allocations, 0) << "giving a connection up allocates nothing in the library";
}

}  // namespace
