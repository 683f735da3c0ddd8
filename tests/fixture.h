// Shared set-up of the tests: the test model library loaded by name, a clean
// flowsheet, and helpers to create and run models.
#pragma once
#include "kvhost/checks.h"
#include "kvhost/exchanger.h"
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/names.h"
#include "kvhost/report.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

inline kvhost::Library& TestModels() {
    static kvhost::Library lib(KV_TESTMODELS_LIB);
    return lib;
}

// The Korvel library itself, loaded by name as the platform loads it.
inline kvhost::Library& Korvel() {
#if defined(_WIN32)
    static kvhost::Library lib(kvhost::LibraryFileName("Korvel"));
#else
    static kvhost::Library lib(KV_KORVEL_LIB);
#endif
    return lib;
}

// Releases a model at the end of a scope.
struct ModelDeleter {
    void operator()(QV_ModelType* m) const {
        if (m) m->Release();
    }
};
using ModelPtr = std::unique_ptr<QV_ModelType, ModelDeleter>;

class LibraryTest : public ::testing::Test {
protected:
    // The library the test creates its models from.
    virtual kvhost::Library& Lib() { return TestModels(); }
    void SetUp() override {
        ASSERT_TRUE(Lib().IsOpen()) << Lib().Error();
        QV_Flowsheet::Get().Reset();
        QV_SetAllocFailure(-1);
    }
    void TearDown() override {
        QV_SetAllocFailure(-1);
        // A member of a platform class is reached through its operator*:
        // a use of the member itself names the member here.
        for (const QV_DirectUse& use : QV_Flowsheet::Get().DirectUses())
            ADD_FAILURE() << "member used past its operator*: " << use.Text();
        QV_Flowsheet::Get().Reset();
    }
    ModelPtr Create(const std::string& type) {
        // The platform refuses a size outside the Korvel library's ranges,
        // as where a host set the flowsheet up for the library (a
        // flowsheet's Reset drops them).
        kvhost::DeclareIntegerRanges(kvhost::ExchangerHooks().sizes);
        std::string err;
        QV_ModelType* m = kvhost::CreateModel(Lib(), type, &err);
        EXPECT_NE(m, nullptr) << err;
        return ModelPtr(m);
    }
    ModelPtr Run(const std::string& type, const std::vector<std::string>& comps) {
        QV_Flowsheet::Get().SetComponents(comps);
        ModelPtr m = Create(type);
        if (m) {
            auto r = kvhost::RunLifecycle(m.get());
            EXPECT_TRUE(r.settled) << r.error;
        }
        return m;
    }
    template <class T = QV_VarParamProp>
    T* At(QV_ModelType* m, const std::string& path) {
        return dynamic_cast<T*>(kvhost::FindByPath(m, path));
    }
    // The value a member or attribute holds, with its statement and rank
    // (an empty value when the path reaches nothing).
    const QV_Value& ValueOf(QV_ModelType* m, const std::string& path) {
        static const QV_Value none;
        QV_VarParamProp* t = At(m, path);
        EXPECT_NE(t, nullptr) << path;
        if (!t) return none;
        if (auto* a = dynamic_cast<QV_Attribute*>(t)) return a->Slot().Value();
        return dynamic_cast<QV_VarParam*>(t)->CurrentValue();
    }
};

// A declared member as a test expects it: its name, its class as the host's
// report names it (null: not compared), its description (null: declared
// without one) and its declared direction (4 an inlet port, 8 an outlet).
struct Member {
    const char* name;
    const char* type;
    const char* description;
    int direction = 0;
};

// The members of a model in declaration order, each declared under the model
// itself.
inline void ExpectMembers(QV_ModelType* m, const std::vector<Member>& want) {
    const size_t have = static_cast<size_t>(m->PropertyCount());
    if (have != want.size()) {
        // The first place where the model's members and the table part: a
        // member added there, or one left out.
        size_t i = 0;
        while (i < have && i < want.size() && std::string(m->Property(static_cast<int>(i))->Name()) == want[i].name)
            ++i;
        FAIL() << "the model declares " << have << " members, the table " << want.size() << "; member " << i
               << " is " << (i < have ? m->Property(static_cast<int>(i))->Name() : "(none)") << " in the model and "
               << (i < want.size() ? want[i].name : "(none)") << " in the table";
    }
    for (size_t i = 0; i < want.size(); ++i) {
        const QV_Containable* p = m->Property(static_cast<int>(i));
        const Member& w = want[i];
        EXPECT_STREQ(p->Name(), w.name) << i;
        if (w.type) {
            EXPECT_EQ(kvhost::TypeName(p), w.type) << w.name;
        }
        EXPECT_STREQ(p->Description() ? p->Description() : "(none)", w.description ? w.description : "(none)")
            << w.name;
        EXPECT_EQ(p->Owner(), m) << w.name;
        EXPECT_EQ(p->DeclaredDirection(), w.direction) << w.name;
    }
}

// A stream as text, the one spelling of every test: operators by their name
// in the operator table, real literals as r<value> (six significant digits),
// integer literals as i<value>, operands by the name `names` gives them (else
// by their own name), words separated by one blank.
inline std::string StreamText(const std::vector<QV_Token>& tokens,
                              const std::map<const QV_VarParam*, std::string>& names) {
    std::string s;
    char buf[32];
    for (const QV_Token& t : tokens) {
        if (!s.empty()) s += ' ';
        switch (t.kind) {
            case QV_Token::Op: s += QV_OpName(t.op); break;
            case QV_Token::Real: std::snprintf(buf, sizeof buf, "r%g", t.real), s += buf; break;
            case QV_Token::Int: s += 'i' + std::to_string(t.integer); break;
            case QV_Token::Var: {
                const auto it = names.find(t.var);
                s += it != names.end() ? it->second : t.var && t.var->Name() ? t.var->Name() : "?";
                break;
            }
            case QV_Token::Other: s += "other"; break;
        }
    }
    return s;
}
// The same with operands by their path below the root (a flowsheet global by
// its name).
inline std::string StreamText(QV_ModelType* root, const std::vector<QV_Token>& tokens) {
    return StreamText(tokens, kvhost::OperandNames(root));
}

// The elements that an object's JacPattern looked up and found missing (each
// leaves its statement out), as "ARRAY(KEY) after EQUATION", the equation
// being the last one registered before the look-up ("" at the start).
inline std::vector<std::string> MissingInPattern(QV_ModelType* m) {
    std::vector<std::string> out;
    for (const QV_RecMissing& r : m->Record().missing)
        if (r.pass == QV_RecMissing::Pattern) out.push_back(r.array + "(" + r.key + ") after " + r.equation);
    return out;
}

// A check of what a model handed over, as a test's condition: failing, it
// names the check and gives every problem found, one a line.
inline ::testing::AssertionResult Verdict(const char* check, const kvhost::CheckResult& r) {
    if (r.ok) return ::testing::AssertionSuccess();
    ::testing::AssertionResult f = ::testing::AssertionFailure() << check << " failed";
    for (const std::string& p : r.problems) f << "\n  " << p;
    return f;
}
// The component list a procedure keeps, as the model that made the call
// has it (kvhost::KeptList): "none", a member's path ("ComponentList",
// "NCSOLIDS", "IN_H.NCSOLIDS"), "the list ComponentList stands for" (what
// the member's operator* gives) or "a list no object declared".
inline std::string KeptList(const QV_ProcedureType& p, QV_ModelType& m) { return kvhost::KeptListOf(p, m).Text(); }

inline ::testing::AssertionResult Mirrored(const QV_ModelType& m) { return Verdict("mirror rule", kvhost::CheckMirror(m)); }
inline ::testing::AssertionResult WellFormed(const QV_ModelType& m) { return Verdict("streams", kvhost::CheckStreams(m)); }

// A missing element an object's pass looked up: "PASS ARRAY(KEY)", and what
// the pass handed over last before it.
inline std::string MissingText(const QV_RecMissing& r) {
    static const char* const passes[] = {"ExecuteAssignments", "SetUpEquations", "JacPattern"};
    std::string s = std::string(passes[r.pass]) + " " + r.array + "(" + r.key + ")";
    if (r.pass == QV_RecMissing::Assignments && r.statement) s += " after statement " + std::to_string(r.statement);
    if (r.pass == QV_RecMissing::Setup && r.group) s += " after group " + std::to_string(r.group);
    if (r.pass == QV_RecMissing::Pattern && !r.equation.empty()) s += " after " + r.equation;
    return s;
}

// The health of a tree after its lifecycle: every object keeps the mirror
// rule, hands over well-formed streams and made no fault; with `noMissing`,
// no look-up on the flowsheet found an element missing either. Failing, it
// lists the problems, faults and missing look-ups, each with its object's
// path.
inline ::testing::AssertionResult Healthy(QV_ModelType* root, bool noMissing = true) {
    std::ostringstream out;
    std::vector<std::string> missing;
    for (const kvhost::Node& n : kvhost::Walk(root)) {
        const std::string at = n.path.empty() ? "(the model)" : n.path;
        for (const auto& [check, r] : {std::pair{"mirror rule", kvhost::CheckMirror(*n.model)},
                                       std::pair{"streams", kvhost::CheckStreams(*n.model)}})
            for (const std::string& p : r.problems) out << "\n  " << at << ": " << check << ": " << p;
        for (const std::string& f : n.model->Record().faults) out << "\n  " << at << ": fault: " << f;
        for (const QV_RecMissing& r : n.model->Record().missing) missing.push_back(at + ": " + MissingText(r));
    }
    if (const auto finds = QV_Flowsheet::Get().MissingFinds(); noMissing && finds)
        out << "\n  " << finds << " look-ups found an element missing";
    if (out.tellp() == 0) return ::testing::AssertionSuccess();
    // The statements a missing element left out often explain the rest.
    if (!missing.empty()) out << "\n  missing look-ups the objects recorded:";
    for (const std::string& m : missing) out << "\n    " << m;
    return ::testing::AssertionFailure() << "unhealthy:" << out.str();
}

// Runs a command through the system's shell and returns its standard output
// and exit status.
#if defined(_WIN32)
inline const std::string kNull = "NUL";
#else
inline const std::string kNull = "/dev/null";
#endif
inline std::string RunCommand(const std::string& cmd, int* status) {
    std::string out;
#if defined(_WIN32)
    // Text mode: the program's CRLF line ends arrive as '\n'.
    FILE* p = _popen(cmd.c_str(), "r");
#else
    FILE* p = popen(cmd.c_str(), "r");
#endif
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
#if defined(_WIN32)
    *status = _pclose(p);  // the exit code itself
#else
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#endif
    return out;
}

// Tests of the Korvel library's own model types.
class KorvelTest : public LibraryTest {
protected:
    kvhost::Library& Lib() override { return Korvel(); }
};

}  // namespace kvtest
