// The host: lifecycle to a fixed point, its bound, and the inspection tool.
#include "fixture.h"
#include "found.h"

#include "kvhost/names.h"
#include "kvhost/report.h"
#include "kvhost/residuals.h"
#include "kvhost/uservalues.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

using namespace kvtest;

namespace {

class Host : public LibraryTest {};
class HostKorvel : public KorvelTest {};

TEST_F(Host, StructureThatNeverSettlesIsReportedNotLooped) {
    QV_Flowsheet::Get().SetComponents({"A"});
    auto m = Create("FLIPFLOP");
    kvhost::LifecycleOptions opt;
    opt.maxRounds = 6;
    auto r = kvhost::RunLifecycle(m.get(), opt);
    EXPECT_FALSE(r.settled);
    EXPECT_EQ(r.rounds, 6);
    EXPECT_NE(r.error.find("did not settle"), std::string::npos);
}

// A model value counts as refused where it stands at the fixed point: not
// where a later statement of the round gave the target a value it took
// (TESTTYPES's CHOICE), nor where the value came from one that a later
// statement changed (an electrolyte flash reads its chemistry's method
// before the chemistry's own statement ran: the next round takes it). The
// journal the rounds used is left as it was.
TEST_F(Host, ModelValuesCountAsRefusedWhereTheyStandAtTheFixedPoint) {
    QV_Flowsheet::Get().SetComponents({"A"});
    auto m = Create("TESTTYPES");
    ASSERT_TRUE(m);
    const kvhost::LifecycleResult r = kvhost::RunLifecycle(m.get());
    ASSERT_TRUE(r.settled) << r.error;
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].target, kvhost::FindByPath(m.get(), "SWITCH"));
    EXPECT_EQ(r.refused[0].statement, 4);
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "CHOICE").v(), "No");
    EXPECT_FALSE(QV_Flowsheet::Get().JournalOn());
    EXPECT_TRUE(QV_Flowsheet::Get().Journal().empty());

    QV_Flowsheet::Get().Reset();
    std::string err;
    ModelPtr flash(kvhost::CreateModel(Korvel(), "PROPS_EFLASH", &err));
    ASSERT_TRUE(flash) << err;
    const kvhost::LifecycleResult f = kvhost::RunLifecycle(flash.get());
    ASSERT_TRUE(f.settled) << f.error;
    EXPECT_TRUE(f.refused.empty()) << f.refused.front().value;
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(flash.get(), "METHOD").v(), "NoLog");
}

TEST_F(Host, GroupBaseAdvancesBetweenObjects) {
    auto m = Run("TESTMAIN", {"A"});
    auto vol = dynamic_cast<QV_ModelType*>(kvhost::FindByPath(m.get(), "VOL"));
    ASSERT_NE(vol, nullptr);
    auto nodes = kvhost::Walk(m.get());
    ASSERT_GE(nodes.size(), 3u);  // main, VOL, VOL.IN
    EXPECT_EQ(nodes[1].path, "VOL");
    EXPECT_EQ(nodes[2].path, "VOL.IN");
    // The main model registers nothing; the volume's groups start past the
    // last group in use when it was set up.
    const auto& eqs = vol->Record().equations;
    ASSERT_FALSE(eqs.empty());
    EXPECT_EQ(eqs.front().group, 0 + 310);
}

TEST_F(Host, MissingElementLookUpsAreCounted) {
    auto m = Run("TESTVOL", {"A"});
    auto* hold = dynamic_cast<QV_BASE_S*>(m->FindProperty("HOLD"));
    ASSERT_NE(hold, nullptr);
    const auto before = QV_Flowsheet::Get().MissingFinds();
    EXPECT_EQ(before, 0u) << "the model never looked up a missing element";
    EXPECT_EQ(hold->Find("Z"), nullptr);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), before + 1);
}

// Each missing element that a pass looked up is recorded with the object
// whose operation ran, the array, the key and what the pass handed over last
// before it; the report lists them, a run of look-ups in one line.
TEST_F(Host, MissingElementLookUpsAreRecordedWhereTheyHappenedAndReported) {
    auto m = Run("TESTMISSING", {"A"});
    ASSERT_TRUE(m);
    struct Seen {
        QV_RecMissing::Pass pass;
        std::string array, key;
        int statement, group;
        std::string equation;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const QV_RecMissing& r : m->Record().missing)
        seen.push_back({r.pass, r.array, r.key, r.statement, r.group, r.equation});
    const int group = m->Record().equations.at(0).group;
    const std::vector<Seen> want = {{QV_RecMissing::Assignments, "Y", "NOPE", 1, 0, ""},
                                    {QV_RecMissing::Setup, "Y", "NOPE", 0, group, ""},
                                    {QV_RecMissing::Pattern, "Y", "NOPE", 0, 0, "First"}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(MissingInPattern(m.get()), std::vector<std::string>{"Y(NOPE) after First"});

    kvhost::LifecycleResult settled;
    settled.settled = true;
    settled.rounds = 1;
    const std::string text = kvhost::Report(m.get(), "TESTMISSING", settled, {});
    EXPECT_NE(text.find("\nSKIPPED LOOK-UPS 3\n"
                        "  (model): ExecuteAssignments after statement 1: Y(NOPE)\n"
                        "  (model): SetUpEquations after group " +
                        std::to_string(group) +
                        ": Y(NOPE)\n"
                        "  (model): JacPattern after First: Y(NOPE)\n"),
              std::string::npos)
        << text;
    const std::string json = kvhost::Report(m.get(), "TESTMISSING", settled, {true});
    const size_t at = json.find(R"("skipped": {)");
    ASSERT_NE(at, std::string::npos);
    const std::string skipped = json.substr(at, json.find(R"("refused")", at) - at);
    EXPECT_NE(skipped.find(R"("count": 3,)"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(R"("pass": "JacPattern",)"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(R"("after": "First")"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(R"("key": "NOPE",)"), std::string::npos) << skipped;
}

// The Jacobian check is a section of the report: in the text before the
// RESULT line, in the JSON "jacobianCheck" before "result", with each entry
// that differs (a difference no double holds is null), the unknowns not
// compared with why, and the count; a check that did not pass fails the
// run after what the caller named, one that passed says so.
TEST_F(Host, TheJacobianCheckIsASectionOfTheReport) {
    auto m = Run("TESTVOL", {"A"});
    ASSERT_TRUE(m);
    kvhost::LifecycleResult settled;
    settled.settled = true;
    settled.rounds = 1;
    kvhost::JacobianCheck differs;
    differs.columns = 3;
    differs.mismatches.push_back({"(model) #1", "T", 2.5, std::numeric_limits<double>::infinity()});
    differs.skipped.push_back("P (log of a negative number)");
    kvhost::JacobianCheck agrees;
    agrees.columns = 3;
    const struct {
        const kvhost::JacobianCheck& check;
        std::string text, json;
    } cases[] = {
        {differs,
         "\nJACOBIAN CHECK\n  (model) #1 by T: 2.5, differences inf\n"
         "  1 of 3 unknown(s) not compared: the residuals cannot be evaluated on both sides of them\n"
         "    P (log of a negative number)\n"
         "\nRESULT FAILED: the trajectory was not written; the Jacobian check did not pass\n",
         R"json(  "jacobianCheck": {
    "ok": false,
    "error": null,
    "unknowns": 3,
    "mismatches": [
      {
        "equation": "(model) #1",
        "unknown": "T",
        "jacobian": 2.5,
        "difference": null
      }
    ],
    "skipped": [
      "P (log of a negative number)"
    ]
  },
  "result": "FAILED: the trajectory was not written; the Jacobian check did not pass"
}
)json"},
        {agrees,
         "\nJACOBIAN CHECK\n  every entry of all 3 unknowns agrees with the differences\n"
         "\nRESULT FAILED: the trajectory was not written\n",
         R"json(  "jacobianCheck": {
    "ok": true,
    "error": null,
    "unknowns": 3,
    "mismatches": [],
    "skipped": []
  },
  "result": "FAILED: the trajectory was not written"
}
)json"},
    };
    for (const auto& c : cases) {
        kvhost::ReportOptions ro;
        ro.summary = true;
        ro.failed = {"the trajectory was not written"};
        ro.jacobian = &c.check;
        const std::string text = kvhost::Report(m.get(), "TESTVOL", settled, ro);
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.text.size())), c.text) << text;
        ro.json = true;
        const std::string json = kvhost::Report(m.get(), "TESTVOL", settled, ro);
        EXPECT_EQ(json.substr(json.size() - std::min(json.size(), c.json.size())), c.json) << json;
    }
}

// The report names operands through a compact table (an array's path once,
// its elements by their keys): every operand of a tree and its derivative
// get the name OperandNames gives them, and one outside the tree its own.
TEST_F(HostKorvel, TheReportNamesEveryOperandAsOperandNamesDoes) {
    struct Case {
        const char* type;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const std::vector<Case> cases = {
        {"KORVEL", {{"HOTOUTMODE", "Dynamic"}, {"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MIXNC"}}},
        {"KORVELDYNVOL", {{"SITES", "{1,2,3}"}, {"SITEATTS", "{A,B}"}, {"POLYMERPROP", "true"}}},
        {"PROPS_LWE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL"});
        QV_Flowsheet::Get().SetComponentList("NC1", {"COAL", "CHAR"});
        ModelPtr m = Create(c.type);
        ASSERT_TRUE(m);
        for (const auto& [path, text] : c.values)
            ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        const auto names = kvhost::OperandNames(m.get());
        const kvhost::OperandNamer namer(kvhost::NamedNodes(m.get()));
        size_t elements = 0;
        for (const auto& [v, path] : names) {
            EXPECT_EQ(namer(v), path);
            elements += path.back() == ')';
        }
        EXPECT_GT(elements, 0u) << "array elements are named";
        QV_REALVARIABLE outside(true);
        outside.SetNameInternal("ELSEWHERE");
        EXPECT_EQ(namer(&outside), "ELSEWHERE");
        EXPECT_EQ(namer(&outside.DERIVATIVE()), "$ELSEWHERE");
        EXPECT_EQ(namer(nullptr), "<null>");
    }
}

TEST_F(Host, UserValuesAreParsedAndRefusedWhenTheyDoNotFit) {
    auto m = Create("TESTVOL");
    struct Case {
        const char* path;
        const char* text;
        QV_AssignStatus want;
    } cases[] = {{"GAIN", "0.3", QV_ASSIGN_OK},        {"GAIN", "abc", QV_ASSIGN_WRONG_KIND},
                 {"HOLDT.SPEC", "Fixed", QV_ASSIGN_OK}, {"HOLDT.SPEC", "Sometimes", QV_ASSIGN_WRONG_KIND},
                 {"MODE", "None", QV_ASSIGN_OK},       {"FIN.UPPER", "10", QV_ASSIGN_OK}};
    for (const auto& c : cases) {
        auto* t = kvhost::FindByPath(m.get(), c.path);
        ASSERT_NE(t, nullptr) << c.path;
        EXPECT_EQ(kvhost::SetUserText(*t, c.text), c.want) << c.path << "=" << c.text;
    }
    EXPECT_EQ(kvhost::FindByPath(m.get(), "NOPE"), nullptr);
    EXPECT_EQ(kvhost::FindByPath(m.get(), "Y(Q)"), nullptr);
}

// A user value stands against every model statement; where the lifecycle
// sizes its member away, or makes it anew, the value is gone, and named.
TEST_F(Host, AUserValueWhoseMemberTheLifecycleRemadeIsNamed) {
    QV_Flowsheet::Get().SetComponents({"A"});
    auto m = Create("TESTVOL");
    kvhost::Setup setup;
    setup.values = {{"", "WITHSUB", "Yes"}, {"", "SUB(1).T", "5"}};
    ASSERT_EQ(kvhost::ConfigureModel(m.get(), setup), "");
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    EXPECT_TRUE(kvhost::ReplacedUserValues(m.get(), setup.values, false).empty());
    const struct {
        const char* withSub;
        std::string says;
    } cases[] = {
        {"No", "SUB(1).T = 5 given: after the lifecycle the member is no longer there"},
        {"Yes", "SUB(1).T = 5 given, 300 after the lifecycle: statement 11 of its model assigned it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withSub);
        ASSERT_EQ(kvhost::SetUserText(*kvhost::FindByPath(m.get(), "WITHSUB"), c.withSub), QV_ASSIGN_OK);
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        const std::vector<kvhost::ReplacedValue> replaced = kvhost::ReplacedUserValues(m.get(), setup.values, false);
        ASSERT_EQ(replaced.size(), 1u);
        EXPECT_EQ(replaced[0].Text(), c.says);
        EXPECT_EQ(replaced[0].by, "the lifecycle");
    }
}

TEST(HostValues, IntegerTextOutsideThe32BitRangeIsRefusedOnEveryTarget) {
    QV_INTEGERPARAMETER p(true);
    struct Case {
        const char* text;
        QV_AssignStatus want;
        int value;
    } cases[] = {{"-2147483648", QV_ASSIGN_OK, INT32_MIN},
                 {"2147483647", QV_ASSIGN_OK, INT32_MAX},
                 {"4294967297", QV_ASSIGN_WRONG_KIND, INT32_MAX},
                 {"-2147483649", QV_ASSIGN_WRONG_KIND, INT32_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(kvhost::SetUserText(p, c.text), c.want) << c.text;
        EXPECT_EQ(p.v(), c.value) << c.text << ": the previous value stays";
    }
}

// A small JSON reader: enough to check that a document is well formed and
// to pull values out of it.
struct Json {
    enum Kind { Null, Bool, Num, Str, Arr, Obj } kind = Null;
    double num = 0;
    bool b = false;
    std::string str;
    std::vector<Json> arr;
    std::vector<std::pair<std::string, Json>> obj;
    const Json* get(const std::string& k) const {
        for (const auto& kv : obj)
            if (kv.first == k) return &kv.second;
        return nullptr;
    }
};

class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}
    bool parse(Json& out) {
        bool ok = value(out);
        ws();
        return ok && i_ == s_.size();
    }

private:
    void ws() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool lit(const char* w) {
        size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    bool string(std::string& out) {
        if (s_[i_] != '"') return false;
        for (++i_; i_ < s_.size(); ++i_) {
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (++i_ >= s_.size()) return false;
                char e = s_[i_];
                if (e == 'u') {
                    if (i_ + 4 >= s_.size()) return false;
                    out += '?';
                    i_ += 4;
                } else if (std::strchr("\"\\/bfnrt", e)) {
                    out += e == 't' ? '\t' : e == 'n' ? '\n' : e;
                } else {
                    return false;
                }
            } else {
                out += c;
            }
        }
        return false;
    }
    bool value(Json& v) {
        ws();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') {
            v.kind = Json::Obj;
            ++i_;
            ws();
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                ws();
                std::string k;
                if (!string(k)) return false;
                ws();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                Json x;
                if (!value(x)) return false;
                v.obj.emplace_back(k, x);
                ws();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == '}';
            }
        }
        if (c == '[') {
            v.kind = Json::Arr;
            ++i_;
            ws();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                Json x;
                if (!value(x)) return false;
                v.arr.push_back(x);
                ws();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == ']';
            }
        }
        if (c == '"') {
            v.kind = Json::Str;
            return string(v.str);
        }
        if (lit("true")) return v.kind = Json::Bool, v.b = true, true;
        if (lit("false")) return v.kind = Json::Bool, true;
        if (lit("null")) return v.kind = Json::Null, true;
        char* end = nullptr;
        v.num = std::strtod(s_.c_str() + i_, &end);
        if (end == s_.c_str() + i_) return false;
        v.kind = Json::Num;
        i_ = static_cast<size_t>(end - s_.c_str());
        return true;
    }
    const std::string& s_;
    size_t i_ = 0;
};

TEST_F(Host, InspectJsonParsesAndHoldsTheRecordedEquations) {
    int status = 0;
    std::string out = RunCommand(std::string(KV_INSPECT_EXE) + " --lib " + KV_TESTMODELS_LIB +
                                     " --components A,B --set WITHSUB=Yes --json TESTVOL",
                                 &status);
    EXPECT_EQ(status, 0) << out.substr(0, 2000);
    Json doc;
    ASSERT_TRUE(JsonParser(out).parse(doc)) << out.substr(0, 2000);
    for (const char* k : {"model", "members", "values", "equations", "checks"}) EXPECT_NE(doc.get(k), nullptr) << k;
    const Json* eqs = doc.get("equations");
    ASSERT_NE(eqs, nullptr);
    std::vector<std::string> names;
    std::function<void(const Json&)> collect = [&](const Json& j) {
        if (j.kind == Json::Obj) {
            if (const Json* n = j.get("name"); n && n->kind == Json::Str) names.push_back(n->str);
            for (const auto& kv : j.obj) collect(kv.second);
        } else if (j.kind == Json::Arr) {
            for (const auto& x : j.arr) collect(x);
        }
    };
    collect(*eqs);
    for (const char* want : {"QV_Eqn91", "QV_Eqn170", "QV_Eqn171", "Comp_hold", "QV_Eqn174", "Sub_T"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    EXPECT_NE(out.find("Model TESTVOL\\tV12"), std::string::npos) << "the tab is escaped";
}

// --structure adds the structural analysis: the steady view, and the
// dynamic one too where derivatives occur (the holdup's accumulation), or
// the one view asked for.
TEST_F(Host, InspectStructureAddsTheAnalysisOfEachView) {
    int status = 0;
    const std::string base = std::string(KV_INSPECT_EXE) + " --lib " + KV_KORVEL_LIB + " --components WATER ";
    std::string out = RunCommand(base + "--structure --json KORVELDYNVOL", &status);
    EXPECT_EQ(status, 0) << out.substr(0, 2000);
    Json doc;
    ASSERT_TRUE(JsonParser(out).parse(doc)) << out.substr(0, 2000);
    const Json* structure = doc.get("structure");
    ASSERT_NE(structure, nullptr);
    for (const char* view : {"steady", "dynamic"}) {
        const Json* v = structure->get(view);
        ASSERT_NE(v, nullptr) << view;
        for (const char* k : {"rows", "columns", "nonZeros", "matched", "degreesOfFreedom", "nonSingular",
                              "overConstrained", "underConstrained", "surplusEquations", "freeVariables", "square"})
            EXPECT_NE(v->get(k), nullptr) << view << " " << k;
        const Json* under = v->get("underConstrained");
        ASSERT_NE(under, nullptr);
        ASSERT_NE(under->get("equations"), nullptr);
        ASSERT_FALSE(under->get("equations")->arr.empty()) << view;
        for (const char* k : {"object", "name", "index"})
            EXPECT_NE(under->get("equations")->arr.front().get(k), nullptr) << k;
    }
    out = RunCommand(base + "--structure=steady KORVELDYNVOL", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\nSTRUCTURE\n  steady view"), std::string::npos);
    EXPECT_EQ(out.find("dynamic view"), std::string::npos);
    RunCommand(base + "--structure=both KORVELDYNVOL 2>" + kNull, &status);
    EXPECT_EQ(status, 2);
}

TEST_F(Host, InspectRejectsUnknownModelsAndSettings) {
    int status = 0;
    RunCommand(std::string(KV_INSPECT_EXE) + " --lib " + KV_TESTMODELS_LIB + " NOSUCH 2>" + kNull, &status);
    EXPECT_EQ(status, 2);
    RunCommand(std::string(KV_INSPECT_EXE) + " --lib " + KV_TESTMODELS_LIB + " --set NOPE=1 TESTVOL 2>" + kNull,
               &status);
    EXPECT_EQ(status, 2);
    RunCommand(std::string(KV_INSPECT_EXE) + " --lib " + KV_TESTMODELS_LIB + " --components A BROKEN >" + kNull + " 2>&1",
               &status);
    EXPECT_EQ(status, 1) << "a failed mirror check is reported";
}


// The values kept are put back however the keeping scope is left: at its
// end, by an exception from a solve on the way, and after a PutBack on the
// way that a later solve undid.
TEST_F(Host, KeptValuesArePutBackHoweverTheScopeIsLeft) {
    QV_Flowsheet::Get().SetComponents({"WATER"});
    std::string err;
    ModelPtr m(kvhost::CreateModel(Korvel(), "PROPS_LIQUID", &err));
    ASSERT_TRUE(m) << err;
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    auto& t = FoundAt<QV_REALVARIABLE>(m.get(), "T");
    const double before = t.NumericValue();
    enum class Leave { AtTheEnd, ByAnException, AfterAPutBackOnTheWay };
    for (const Leave leave : {Leave::AtTheEnd, Leave::ByAnException, Leave::AfterAPutBackOnTheWay}) {
        SCOPED_TRACE(static_cast<int>(leave));
        try {
            const kvhost::KeptValues kept(m.get());
            t.SetCurrentValue(before + 10);
            if (leave == Leave::AfterAPutBackOnTheWay) {
                kept.PutBack();
                EXPECT_EQ(t.NumericValue(), before);
                t.SetCurrentValue(before + 20);
            }
            if (leave == Leave::ByAnException) throw std::runtime_error("a solve on the way failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(t.NumericValue(), before);
    }
}

// The steady solve from the command line: the exchanger with both inlets
// fixed converges and shows its outlet temperatures and duty (text and the
// JSON "solve" key); without fixed inlets the system is not square and the
// tool says so with exit status 1; an inlet's solids given by name.
TEST_F(Host, InspectSolvesTheExchanger) {
    const std::string base = std::string(KV_INSPECT_EXE) + " --lib " + KV_KORVEL_LIB +
                             " --components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only"
                             " --set U.SPEC=Fixed --set A_EXCH=40";
    const std::string inlets = " --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4";
    int status = 0;
    std::string out = RunCommand(base + inlets + " --solve KORVEL", &status);
    EXPECT_EQ(status, 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    const size_t solve = out.find("\nSOLVE\n");
    ASSERT_NE(solve, std::string::npos);
    for (const char* want : {"HOTSIDE.T = 20.643750", "COLDSIDE.T = 108.98690", "Q = 1.18940975", "converged after"})
        EXPECT_NE(out.find(want, solve), std::string::npos) << want << "\n" << out.substr(solve);

    out = RunCommand(base + inlets + " --solve --json KORVEL", &status);
    EXPECT_EQ(status, 0);
    Json doc;
    ASSERT_TRUE(JsonParser(out).parse(doc));
    const Json* s = doc.get("solve");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->get("converged"), nullptr);
    EXPECT_TRUE(s->get("converged")->kind == Json::Bool && s->get("converged")->b);
    for (const char* k : {"iterations", "blocks", "blockIterations", "continued", "continuationSteps", "history",
                          "headline", "values"})
        EXPECT_NE(s->get(k), nullptr) << k;

    out = RunCommand(base + " --solve KORVEL", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("NOT CONVERGED"), std::string::npos);
    EXPECT_NE(out.find("not square"), std::string::npos);

    // Another variable of the port given by name, a comma inside its
    // parentheses: the solids' flow and fraction, their enthalpy computed.
    out = RunCommand(base +
                         " --list NC1=COAL --set SOLIDSPRESENT=Yes --set STREAMCLASS=MIXNC --set NC_IN_FEED_HOT=Yes"
                         " --connect OUT_H --connect OUT_C --fix-inlets \"IN_H:F=100,T=150,P=6,FM_NC(1)=500,ZM_NC(1,COAL)=1\""
                         " --fix-inlets IN_C:F=150,T=20,P=4 --solve KORVEL",
                     &status);
    EXPECT_EQ(status, 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    for (const char* want : {"IN_H.ZM_NC(1,COAL) = 1  [variable, user", "IN_H.HM_NC(1) = 0.16289", "Q = 1.2675055"})
        EXPECT_NE(out.find(want), std::string::npos) << want;
}

// What the solve reports from the command line is true: a state no finite
// number gives is refused by name (status 2); a structurally singular
// system is no solution (status 1); a solution whose outlet passes the
// other side's inlet is reported as such, in the text and the JSON
// "findings" (status 1); a solve that fails where it starts has no final
// norm.
TEST_F(Host, InspectSolveSaysWhatIsWrong) {
    const std::string tool = std::string(KV_INSPECT_EXE) + " --lib " + KV_KORVEL_LIB;
    int status = 0;
    std::string out =
        RunCommand(tool +
                       " --components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only"
                       " --fix-inlets IN_H:F=100,T=inf,P=6 --fix-inlets IN_C:F=150,T=20,P=4 --solve KORVEL 2>&1",
                   &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("--fix-inlets: IN_H.T needs a number (such as 150, -0.5 or 1e-3), got \"inf\""),
              std::string::npos)
        << out;

    out = RunCommand(tool +
                         " --components WATER --set T.SPEC=Fixed --set \"Y(WATER).SPEC=Fixed\" --set MW.SPEC=Fixed"
                         " --set MW=18.015 --solve PROPS_VAPOR",
                     &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("NOT CONVERGED"), std::string::npos);
    EXPECT_NE(out.find("structurally singular"), std::string::npos);

    // More area than the streams can use: preventing a crossover, the
    // floor of the mean difference lets the hot outlet pass the cold inlet.
    const std::string crossing =
        " --components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only"
        " --set U.SPEC=Fixed --set A_EXCH=2000 --fix-inlets IN_H:F=100,T=150,P=6 --fix-inlets IN_C:F=150,T=20,P=4"
        " --solve";
    out = RunCommand(tool + crossing + " KORVEL", &status);
    EXPECT_NE(out.find("\nSOLVE\n"), std::string::npos);
    EXPECT_NE(out.find("past the cold side's inlet at 20 C, which counter-current flow cannot do"), std::string::npos);
    EXPECT_EQ(status, 1) << out.substr(out.find("\nSOLVE\n"));
    out = RunCommand(tool + crossing + " --json KORVEL", &status);
    Json doc;
    ASSERT_TRUE(JsonParser(out).parse(doc));
    const Json* findings = doc.get("solve") ? doc.get("solve")->get("findings") : nullptr;
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(findings->arr.size(), 1u);

    out = RunCommand(tool +
                         " --components WATER --set T.SPEC=Fixed --set T=300 --set \"Y(WATER).SPEC=Fixed\""
                         " --set P.SPEC=Fixed --set P=499 --solve --json PROPS_VAPOR",
                     &status);
    EXPECT_EQ(status, 1);
    Json failed;
    ASSERT_TRUE(JsonParser(out).parse(failed));
    const Json* solve = failed.get("solve");
    ASSERT_NE(solve, nullptr);
    ASSERT_NE(solve->get("finalNorm"), nullptr);
    EXPECT_EQ(solve->get("finalNorm")->kind, Json::Null);
    EXPECT_TRUE(solve->get("largestResiduals")->arr.empty());
    EXPECT_TRUE(solve->get("history")->arr.empty());
}

}  // namespace
