// The statements of the Korvel library's models that leave themselves out
// after testing a key: the polymer moments of the exchanger's sides and of
// its holdup volumes. Each reads a scale factor or an attribute keyed by a
// fixed name (the zeroth moment's "ZMOM", the segment flows' "SFLOW", ...)
// and looks the element up only where the set of such names holds it, so
// the platform sees no look-up that fails, only the statement's equations
// missing. Their numbers, keys and sets come from the library's own
// description of them (exchanger/moments.h), which its models write them
// from. What the sets hold says why; the equations the object handed over
// confirm it.
#include "exchanger/volume/statements.h"
#include "kvhost/exchanger.h"

#include "kvhost/names.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace kvhost {

namespace {

// What one object's keyed statements test, equation by equation, and the
// statements it left out for it.
class KeyedStatements {
public:
    // A set of the object by its path below it, and a key the statement
    // tests it for.
    struct Test {
        std::string set, key;
    };

    KeyedStatements(QV_ModelType* object, std::string path) : m_object(object), m_path(std::move(path)) {}

    // Whether the object's set holds a key (a set that is not there holds
    // nothing).
    bool Holds(const std::string& set, const std::string& key) const {
        const auto* s = dynamic_cast<const QV_Set*>(FindByPath(m_object, set));
        return s && (s->Value() >= key.c_str()) != 0;
    }
    // The elements of a set, as texts.
    std::vector<std::string> Elements(const std::string& set) const {
        std::vector<std::string> out;
        if (const auto* s = dynamic_cast<const QV_Set*>(FindByPath(m_object, set)))
            for (int i = 0; i < s->Value().SetSize(); ++i) out.push_back(s->Value().KeyAt(i));
        return out;
    }

    // One equation of statement `name`, which the model makes only where
    // every test holds.
    void Equation(const std::string& name, const std::vector<Test>& tests) {
        auto [at, added] = m_index.try_emplace(name, m_statements.size());
        if (added) m_statements.push_back({m_path, name, 0, {}});
        Tally& t = m_tallies[name];
        ++t.equations;
        bool held = true;
        for (const Test& test : tests)
            if (!Holds(test.set, test.key)) {
                held = false;
                const std::string missing = Label(test.set) + " holds no " + test.key;
                std::vector<std::string>& m = m_statements[at->second].missing;
                if (std::find(m.begin(), m.end(), missing) == m.end()) m.push_back(missing);
            }
        if (!held) ++t.leftOut;
    }

    // The statements with equations left out. The equations the object
    // handed over must be of each name as many as the tests that held: a
    // count that disagrees means the description and the model went apart
    // (a number, a key or a test changed in one of them), and the report
    // would name the wrong statements, so it throws rather than guess. An
    // object that handed over no equation at all (its set-up failed) has
    // nothing to compare, and nothing is reported for it.
    std::vector<LeftOutStatement> LeftOut() const {
        const std::vector<QV_RecEquation>& equations = m_object->Record().equations;
        if (equations.empty()) return {};
        std::map<std::string, int> handed;
        for (const QV_RecEquation& e : equations) ++handed[e.name];
        std::vector<LeftOutStatement> out;
        for (LeftOutStatement s : m_statements) {
            const Tally& t = m_tallies.at(s.statement);
            const auto h = handed.find(s.statement);
            const int got = h == handed.end() ? 0 : h->second;
            if (got != t.equations - t.leftOut)
                throw std::logic_error("the moments' description (exchanger/moments.h) disagrees with " +
                                       (m_path.empty() ? std::string("the model") : m_path) + " on " + s.statement +
                                       ": its tests hold for " + std::to_string(t.equations - t.leftOut) + " of " +
                                       std::to_string(t.equations) + " equations, the object handed over " +
                                       std::to_string(got));
            if (t.leftOut == 0) continue;
            s.equations = t.leftOut;
            out.push_back(std::move(s));
        }
        return out;
    }

private:
    // A set as the report names it: its path from the root.
    std::string Label(const std::string& set) const { return m_path.empty() ? set : m_path + "." + set; }

    struct Tally {
        int equations = 0, leftOut = 0;
    };
    QV_ModelType* m_object;
    std::string m_path;
    std::vector<LeftOutStatement> m_statements;  // in the order the model makes them
    std::map<std::string, size_t> m_index;
    std::map<std::string, Tally> m_tallies;
};

namespace moments = exchanger::moments;

std::string Statement(int n) { return "QV_Eqn" + std::to_string(n); }

// The equations of one form's statements, numbered from `at`, each with
// the tests the form's description gives it. The stream's sets and the
// side's are named by their paths below the object (`stream` "IN_H." for
// an exchanger half's inlet port, `side` "HOTSIDE."; both empty for a
// holdup volume, which is its own stream and side).
void FormMoments(KeyedStatements& k, const moments::Form& f, const kv::Block& at, const std::string& stream,
                 const std::string& side) {
    using T = KeyedStatements::Test;
    // With sites, the model's; without, one pass that tests none.
    const std::vector<std::string> sites = f.perSite ? k.Elements(moments::kSites) : std::vector<std::string>{""};
    // The tests of an equation of moment `m`, for segment g ("" none).
    auto tests = [&](const moments::Moment& m, const std::string& g) {
        std::vector<T> t = {{moments::kScaleKeys, m.key}};
        for (const std::string& s : sites) {
            if (f.perSite) t.push_back({stream + moments::kSites, s});
            if (!g.empty()) t.push_back({stream + moments::kSegments, g});
            t.push_back({stream + m.set, m.key});
        }
        return t;
    };
    k.Equation(Statement(at[moments::kZeroth]), tests(f.zeroth, ""));
    if (f.perSite) {
        for (const std::string& g : k.Elements(moments::kSegments)) {
            std::vector<T> t = tests(f.flows, g);
            t.insert(t.begin(), T{side + moments::kSegments, g});
            k.Equation(Statement(at[moments::kFlows]), t);
        }
    } else {
        for (const std::string& g : k.Elements(side + moments::kSegments))
            if (k.Holds(moments::kSegments, g)) k.Equation(Statement(at[moments::kFlows]), tests(f.flows, g));
    }
    if (k.Holds(f.second.set, f.second.key)) k.Equation(Statement(at[moments::kSecond]), tests(f.second, ""));
}

}  // namespace

std::vector<LeftOutStatement> ExchangerLeftOut(QV_ModelType* root) {
    std::vector<LeftOutStatement> out;
    auto add = [&](const KeyedStatements& k) {
        for (LeftOutStatement& s : k.LeftOut()) out.push_back(std::move(s));
    };
    for (const Node& n : Walk(root)) {
        const std::string type = TypeName(n.model);
        if (type != "QV_KORVELDYNVOL" && type != "QV_KORVEL") continue;
        KeyedStatements k(n.model, n.path);
        const moments::Form& form = k.Elements(moments::kSites).empty() ? moments::kPlain : moments::kPerSite;
        if (type == "QV_KORVELDYNVOL") {
            // A holdup volume with the polymer: its moments from its outlet.
            const auto* polymer = dynamic_cast<const QV_LOGICALPARAMETER*>(FindByPath(n.model, "POLYMERPROP"));
            if (polymer && polymer->fv()) FormMoments(k, form, moments::kHoldup.Of(form), "", "");
        } else {
            // A half whose feed carries the polymer and that has no inlet
            // holdup: its side's moments from the inlet port.
            struct Half {
                const char *polymer, *inMode, *side, *in;
                korvel::Half half;
            };
            for (const Half& h : {Half{"POLYMER_IN_HOT", "HOTINMODE", "HOTSIDE", "IN_H", korvel::Half::Hot},
                                  Half{"POLYMER_IN_COLD", "COLDINMODE", "COLDSIDE", "IN_C", korvel::Half::Cold}})
                if (!OptionIs(n.model, h.polymer, "No") && !OptionIs(n.model, h.inMode, "Dynamic"))
                    FormMoments(k, form, moments::FromInlet(h.half).Of(form), std::string(h.in) + ".",
                                std::string(h.side) + ".");
        }
        add(k);
    }
    return out;
}

}  // namespace kvhost
