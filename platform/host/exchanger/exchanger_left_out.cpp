// The statements of the Korvel library's models that leave themselves out
// after testing a key: the polymer moments of the exchanger's sides and of
// its holdup volumes. Each reads a scale factor or an attribute keyed by a
// fixed name (the zeroth moment's "ZMOM", the segment flows' "SFLOW", ...)
// and looks the element up only where the set of such names holds it, so
// the platform sees no look-up that fails, only the statement's equations
// missing. What the sets hold says why; the equations the object handed
// over confirm it.
#include "exchanger.h"

#include "host.h"

#include <algorithm>
#include <map>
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

    // The statements with equations left out, where the equations the
    // object handed over show them missing: of each name as many as the
    // tests that held.
    std::vector<LeftOutStatement> LeftOut() const {
        std::map<std::string, int> handed;
        for (const QV_RecEquation& e : m_object->Record().equations) ++handed[e.name];
        std::vector<LeftOutStatement> out;
        for (LeftOutStatement s : m_statements) {
            const Tally& t = m_tallies.at(s.statement);
            const auto h = handed.find(s.statement);
            if (t.leftOut == 0 || (h == handed.end() ? 0 : h->second) != t.equations - t.leftOut) continue;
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

std::string Statement(int n) { return "QV_Eqn" + std::to_string(n); }

// A holdup volume with the polymer: the moments of its outlet from the
// attributes it holds, without sites (223 to 226) or summed over them (231
// to 234), each scaled by its factor.
void HoldupMoments(KeyedStatements& k) {
    using T = KeyedStatements::Test;
    if (k.Elements("SITES").empty()) {
        k.Equation(Statement(223), {{"POLSCALESET", "ZMOM"}, {"ATTS", "ZMOM"}});
        for (size_t i = 0, n = k.Elements("SEGMENTS").size(); i < n; ++i)
            k.Equation(Statement(224), {{"POLSCALESET", "SFLOW"}, {"SEGATTS", "SFLOW"}});
        if (k.Holds("ATTS", "SMOM")) k.Equation(Statement(225), {{"POLSCALESET", "SMOM"}});
        return;
    }
    k.Equation(Statement(231), {T{"POLSCALESET", "SZMOM"}, T{"SITEATTS", "SZMOM"}});
    for (size_t i = 0, n = k.Elements("SEGMENTS").size(); i < n; ++i)
        k.Equation(Statement(232), {{"POLSCALESET", "SSFLOW"}, {"SITESEGATTS", "SSFLOW"}});
    if (k.Holds("SITEATTS", "SSMOM")) k.Equation(Statement(233), {{"POLSCALESET", "SSMOM"}});
}

// A half of the exchanger whose feed carries the polymer and has no inlet
// holdup: its side's moments from the inlet port's attributes, each scaled
// by the exchanger's factor (the half's statements 27 to 29 from its
// first, or 31 to 33 with sites, the per-site attributes summed over the
// exchanger's sites).
void SideMoments(KeyedStatements& k, const char* side, const char* in, int first) {
    using T = KeyedStatements::Test;
    const std::string port = std::string(in) + ".";
    const std::vector<std::string> sites = k.Elements("SITES");
    // The tests of a per-site attribute, for each of the exchanger's sites.
    auto perSite = [&](std::vector<T> tests, const std::string& attribute, const std::string& set) {
        for (const std::string& s : sites) {
            tests.push_back({port + "SITES", s});
            tests.push_back({port + set, attribute});
        }
        return tests;
    };
    if (sites.empty()) {
        k.Equation(Statement(first + 27), {{"POLSCALESET", "ZMOM"}, {port + "ATTS", "ZMOM"}});
        for (const std::string& g : k.Elements(std::string(side) + ".SEGMENTS"))
            if (k.Holds("SEGMENTS", g))
                k.Equation(Statement(first + 28),
                           {{"POLSCALESET", "SFLOW"}, {port + "SEGMENTS", g}, {port + "SEGATTS", "SFLOW"}});
        if (k.Holds("ATTS", "SMOM"))
            k.Equation(Statement(first + 29), {{"POLSCALESET", "SMOM"}, {port + "ATTS", "SMOM"}});
        return;
    }
    k.Equation(Statement(first + 31), perSite({T{"POLSCALESET", "SZMOM"}}, "SZMOM", "SITEATTS"));
    for (const std::string& g : k.Elements("SEGMENTS")) {
        std::vector<T> tests = {{std::string(side) + ".SEGMENTS", g}, {"POLSCALESET", "SSFLOW"}};
        for (const std::string& s : sites)
            for (T t : {T{port + "SITES", s}, T{port + "SEGMENTS", g}, T{port + "SITESEGATTS", "SSFLOW"}})
                tests.push_back(t);
        k.Equation(Statement(first + 32), tests);
    }
    if (k.Holds("SITEATTS", "SSMOM"))
        k.Equation(Statement(first + 33), perSite({T{"POLSCALESET", "SSMOM"}}, "SSMOM", "SITEATTS"));
}

// Whether a string option of the object holds a value (as the model
// compares it: ignoring case).
bool Is(QV_ModelType* object, const char* option, const char* value) {
    const auto* p = dynamic_cast<const QV_STRINGPARAMETER*>(FindByPath(object, option));
    return p && qv_stricmp(p->fv(), value) == 0;
}

}  // namespace

std::vector<LeftOutStatement> ExchangerLeftOut(QV_ModelType* root) {
    std::vector<LeftOutStatement> out;
    auto add = [&](const KeyedStatements& k) {
        for (LeftOutStatement& s : k.LeftOut()) out.push_back(std::move(s));
    };
    for (const Node& n : Walk(root)) {
        const std::string type = TypeName(n.model);
        KeyedStatements k(n.model, n.path);
        if (type == "QV_KORVELDYNVOL") {
            const auto* polymer = dynamic_cast<const QV_LOGICALPARAMETER*>(FindByPath(n.model, "POLYMERPROP"));
            if (polymer && polymer->fv()) HoldupMoments(k);
        } else if (type == "QV_KORVEL") {
            struct Half {
                const char *polymer, *inMode, *side, *in;
                int first;
            };
            for (const Half& h : {Half{"POLYMER_IN_HOT", "HOTINMODE", "HOTSIDE", "IN_H", 516},
                                  Half{"POLYMER_IN_COLD", "COLDINMODE", "COLDSIDE", "IN_C", 635}})
                if (!Is(n.model, h.polymer, "No") && !Is(n.model, h.inMode, "Dynamic"))
                    SideMoments(k, h.side, h.in, h.first);
        }
        add(k);
    }
    return out;
}

}  // namespace kvhost
