// Shared set-up of the tests of the exchanger's models (the side, the holdup
// volume): a model made with user values and run through its lifecycle, the
// checks of its declared members, of the values its statements gave, of the
// sub-models it switched on, and of what it handed the platform.
#pragma once
#include "fixture.h"
#include "kvhost/exchanger.h"

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvtest {

using Names = std::vector<std::string>;
using Options = std::map<std::string, std::string>;

// A value and the statement that gave it; with a negative statement, a value
// that no statement of the model gave. An empty text is not compared.
struct Want {
    std::string path;
    int stmt;
    std::string text;
};

// The statements a model's tree left out after testing a key itself, as
// the exchanger's hooks read them from what the sets hold and the equations
// handed over: each name as often as it has equations left out.
inline Names LeftOutStatements(QV_ModelType* m) {
    Names out;
    for (const kvhost::LeftOutStatement& s : kvhost::ExchangerLeftOut(m))
        out.insert(out.end(), static_cast<size_t>(s.equations), s.statement);
    return out;
}

class ExchangerTest : public KorvelTest {
protected:
    // The lifecycle of the model MakeModel made last.
    kvhost::LifecycleResult lastLifecycle;
    // A normal configuration has every value its statements compute taken:
    // a refused one would end korvel-inspect with status 3.
    static void ExpectNoRefusedModelValue(QV_ModelType* m, const kvhost::LifecycleResult& life) {
        for (const kvhost::RefusedValue& r : life.refused)
            ADD_FAILURE() << "statement " << r.statement << " of " << kvhost::ObjectName(m, r.source) << ": "
                          << kvhost::TargetName(m, r.target) << "=" << r.value << " refused, " << r.reason;
    }

    // A model of the type with user values (options a model statement must
    // not replace), run through its lifecycle. Values of array elements are
    // given once the model has sized its arrays; `prepare` runs on the new
    // model before anything else (to connect streams to its ports).
    ModelPtr MakeModel(const std::string& type, const Options& user, const Names& comps,
                       const std::function<void(QV_ModelType*)>& prepare = nullptr) {
        QV_Flowsheet::Get().SetComponents(comps);
        // The chemistries an electrolyte sub-model may name, sized and
        // assigned as the flowsheet keeps them.
        for (const char* name : {"", "Chemistry.GLOBAL"}) {
            QV_ModelType* s = Create("CHEMISTRY").release();
            if (!s) return nullptr;
            EXPECT_TRUE(kvhost::RunAssignments(s).settled);
            QV_Flowsheet::Get().SetStructure(name, s);
        }
        ModelPtr m = Create(type);
        if (!m) return m;
        if (prepare) prepare(m.get());
        for (bool sized : {false, true}) {
            if (sized) {
                EXPECT_TRUE(kvhost::RunAssignments(m.get()).settled);
            }
            for (const auto& [path, text] : user) {
                if ((path.find('(') != std::string::npos) != sized) continue;
                QV_VarParamProp* t = kvhost::FindByPath(m.get(), path);
                EXPECT_NE(t, nullptr) << path;
                if (t) {
                    EXPECT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path;
                }
            }
        }
        lastLifecycle = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(lastLifecycle.settled) << lastLifecycle.error;
        return m;
    }
    // What every generated model answers alike: its description (taken as
    // its own type name ignoring case, but only with the TAB and version),
    // and Residuals and Jacobian that leave the evaluation to the platform.
    void ExpectModelFrame(QV_ModelType* m, const std::string& type) {
        const std::string d = "Model " + type + "\tV12";
        EXPECT_STREQ(m->QV_DefaultDESCRIPTION(), d.c_str());
        std::string lower = d, upper = d;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(m->ContainerDerivesFrom(lower.c_str()));
        EXPECT_TRUE(m->ContainerDerivesFrom(upper.c_str()));
        for (const std::string& other :
             {"Model " + type + " V12", "Model " + type, type, std::string("Model PROPS_VAPOR\tV12")})
            EXPECT_FALSE(m->ContainerDerivesFrom(other.c_str())) << other;
        double buf[2] = {7, 7};
        EXPECT_EQ(m->Residuals(buf, 0, 2), 0);
        EXPECT_EQ(m->Jacobian(buf, 0, 2), 0);
        EXPECT_EQ(m->Residuals(nullptr, 0, 0), 0);
        EXPECT_EQ(buf[0], 7);
    }
    // The sub-model arrays of `arrays` that hold an element.
    Names Switched(QV_ModelType* m, const Names& arrays) {
        Names out;
        for (const auto& a : arrays) {
            const int n = At<QV_Matrix>(m, a) ? At<QV_Matrix>(m, a)->ElementCount() : -1;
            EXPECT_TRUE(n == 0 || n == 1) << a << " holds " << n;
            if (n) out.push_back(a);
        }
        return out;
    }
    // A value with its statement number, given at the model's own level.
    void Expect(QV_ModelType* m, const Want& w) {
        const QV_Value& v = ValueOf(m, w.path);
        if (w.stmt >= 0) {
            EXPECT_EQ(v.Statement(), w.stmt) << w.path;
            EXPECT_EQ(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
        } else {
            EXPECT_NE(v.First(), static_cast<unsigned>(kvhost::FirstWordAt(0))) << w.path;
        }
        if (!w.text.empty()) {
            EXPECT_EQ(v.Text(), w.text) << w.path;
        }
    }
    // Every global the model links to has its default among `wants`: a
    // global added to the model's list is named until the table has it.
    template <class Wants>
    static void ExpectEveryGlobalPinned(QV_ModelType* m, const Wants& wants) {
        std::set<std::string> pinned;
        for (const Want& w : wants) pinned.insert(w.path);
        for (int i = 0; i < m->PropertyCount(); ++i) {
            const QV_Containable* p = m->Property(i);
            if (dynamic_cast<const QV_GlobalBase*>(p) && !pinned.count(p->Name()))
                ADD_FAILURE() << p->Name() << ": a global the model links to, with no default in the table";
        }
    }
    // A model of the type made with user values gives back all its memory
    // when released; without memory its factory builds nothing and takes no
    // reference.
    void ExpectMemoryReturned(const std::string& type, const Options& user, const Names& comps) {
        QV_Flowsheet::Get().SetComponents(comps);
        const QV_AllocStats before = QV_GetAllocStats();
        {
            auto m = MakeModel(type, user, comps);
            ASSERT_TRUE(m);
            EXPECT_GT(QV_GetAllocStats().live, before.live);
        }
        QV_Flowsheet::Get().Reset();
        EXPECT_EQ(QV_GetAllocStats().live, before.live);
        EXPECT_EQ(QV_GetAllocStats().liveBytes, before.liveBytes);
        QV_SetAllocFailure(0);
        ModelPtr none(kvhost::CreateModel(Lib(), type));
        QV_SetAllocFailure(-1);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(QV_GetAllocStats().live, before.live);
    }
    void ExpectHealthy(QV_ModelType* m) {
        // Without components the water sub-models' own look-ups of the
        // water component find nothing, as they do on their own.
        EXPECT_TRUE(Healthy(m, !QV_Flowsheet::Get().Components().empty()));
    }
};

}  // namespace kvtest
