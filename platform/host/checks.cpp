// Checks of what a model object handed over: SetUpEquations and JacPattern
// must describe the same equations (same groups, same non-zeros, same
// conditionals, in the same order), and every stream must be well formed.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace kvhost {

namespace {

// One registration as both passes see it: a group, a non-zero operand, the
// end of a conditional's alternative, or a whole procedure call (its group,
// its equations and their non-zeros: CountEquations on one side,
// AddEquations on the other).
struct Item {
    char kind;  // 'G', 'V', 'C', 'P'
    int group = 0;
    const QV_VarParam* var = nullptr;
    size_t source = 0;  // position in the raw event list
    int equations = 0;
    long long nonZeros = 0;

    bool operator==(const Item& o) const {
        return kind == o.kind && (kind != 'G' || group == o.group) && (kind != 'V' || var == o.var) &&
               (kind != 'P' || (group == o.group && equations == o.equations && nonZeros == o.nonZeros));
    }
};

std::vector<Item> ProjectSetup(const QV_Record& rec, const QV_ProcRecord& procs) {
    std::vector<Item> out;
    std::map<size_t, const QV_RecProcCount*> counted;
    for (const QV_RecProcCount& c : procs.Counts()) counted[c.setupEvent] = &c;
    for (size_t i = 0; i < rec.setup.size(); ++i) {
        const QV_Event& ev = rec.setup[i];
        if (auto it = counted.find(i); it != counted.end() && ev.kind == QV_Event::Group) {
            Item p{'P', it->second->group, nullptr, i};
            p.equations = it->second->equations;
            p.nonZeros = it->second->nonZeros;
            out.push_back(p);
            continue;
        }
        switch (ev.kind) {
            case QV_Event::Group: out.push_back({'G', ev.group, nullptr, i}); break;
            case QV_Event::NonZero: out.push_back({'V', 0, ev.var, i}); break;
            case QV_Event::Conditional: out.push_back({'C', 0, nullptr, i}); break;
            default: break;
        }
    }
    return out;
}

// The pattern without the operands of conditions: those are evaluated by the
// platform, they are not non-zeros. The events of a procedure call become
// one item where the call was registered.
std::vector<Item> ProjectPattern(const QV_Record& rec, const QV_ProcRecord& procs) {
    std::vector<Item> out;
    bool inCondition = false;
    const auto& calls = procs.Calls();
    size_t next = 0;  // calls are registered in event order
    auto flushCalls = [&](size_t upTo) {
        for (; next < calls.size() && calls[next].endEvent <= upTo; ++next) {
            const QV_RecProcCall& c = calls[next];
            Item p{'P', c.group, nullptr, c.endEvent};
            p.equations = static_cast<int>(c.equations.size());
            for (size_t e = c.firstEvent; e < c.endEvent && e < rec.pattern.size(); ++e)
                p.nonZeros += rec.pattern[e].kind == QV_Event::Term;
            out.push_back(p);
        }
    };
    auto inCall = [&](size_t i) { return next < calls.size() && i >= calls[next].firstEvent && i < calls[next].endEvent; };
    for (size_t i = 0; i < rec.pattern.size(); ++i) {
        flushCalls(i);
        if (inCall(i)) continue;
        const QV_Event& ev = rec.pattern[i];
        switch (ev.kind) {
            case QV_Event::Group: out.push_back({'G', ev.group, nullptr, i}); break;
            case QV_Event::Term:
                if (!inCondition) out.push_back({'V', 0, ev.var, i});
                break;
            case QV_Event::Conditional: out.push_back({'C', 0, nullptr, i}); break;
            case QV_Event::CondExpress: inCondition = true; break;
            case QV_Event::EndCond: inCondition = false; break;
            default: break;
        }
    }
    flushCalls(rec.pattern.size());
    return out;
}

// Names operands by their path below the model where possible.
class Namer {
public:
    explicit Namer(const QV_ModelType& model) : m_model(model) {}
    std::string operator()(const QV_VarParam* v) {
        if (!v) return "<null>";
        if (!m_loaded) {
            m_names = OperandNames(const_cast<QV_ModelType*>(&m_model));
            m_loaded = true;
        }
        auto it = m_names.find(v);
        if (it != m_names.end()) return it->second;
        // Outside this object's tree (an owner's or a connected object's).
        if (auto* d = dynamic_cast<const QV_Derivative*>(v))
            if (d->Variable()) return std::string("$") + d->Variable()->Name() + " (outside this object)";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(v));
        return std::string(v->Name()) + " (outside this object, " + buf + ")";
    }

private:
    const QV_ModelType& m_model;
    std::map<const QV_VarParam*, std::string> m_names;
    bool m_loaded = false;
};

std::string Describe(const Item& it, Namer& name) {
    switch (it.kind) {
        case 'G': return "group " + std::to_string(it.group);
        case 'V': return "non-zero " + name(it.var);
        case 'C': return "end of a conditional alternative";
        case 'P':
            return "procedure call in group " + std::to_string(it.group) + " with " + std::to_string(it.equations) +
                   " equation(s) and " + std::to_string(it.nonZeros) + " non-zero(s)";
        default: return "?";
    }
}

struct Counts {
    int groups = 0, nonZeros = 0, conditionals = 0, calls = 0;
};
Counts CountOf(const std::vector<Item>& v) {
    Counts c;
    for (const Item& i : v) {
        if (i.kind == 'G') ++c.groups;
        if (i.kind == 'V') ++c.nonZeros;
        if (i.kind == 'C') ++c.conditionals;
        if (i.kind == 'P') ++c.calls;
    }
    return c;
}

std::string CountsText(const char* side, const Counts& c) {
    return std::string(side) + ": " + std::to_string(c.groups) + " equation group(s), " + std::to_string(c.nonZeros) +
           " non-zero(s), " + std::to_string(c.conditionals) + " conditional mark(s), " + std::to_string(c.calls) +
           " procedure call(s)";
}

}  // namespace

CheckResult CheckMirror(const QV_ModelType& model) {
    CheckResult r;
    const QV_Record& rec = model.Record();
    const std::vector<Item> setup = ProjectSetup(rec, model.ProcRecord());
    const std::vector<Item> pattern = ProjectPattern(rec, model.ProcRecord());
    Namer name(model);

    const size_t common = std::min(setup.size(), pattern.size());
    size_t diff = common;
    for (size_t i = 0; i < common; ++i)
        if (!(setup[i] == pattern[i])) {
            diff = i;
            break;
        }
    if (diff < common || setup.size() != pattern.size()) {
        r.ok = false;
        std::string p = "SetUpEquations and JacPattern differ at registration " + std::to_string(diff) + ": ";
        p += "SetUpEquations has " +
             (diff < setup.size() ? Describe(setup[diff], name) + " (event " + std::to_string(setup[diff].source) + ")"
                                  : std::string("nothing more"));
        p += ", JacPattern has " + (diff < pattern.size() ? Describe(pattern[diff], name) + " (event " +
                                                                std::to_string(pattern[diff].source) + ")"
                                                          : std::string("nothing more"));
        r.problems.push_back(p);
        r.problems.push_back(CountsText("SetUpEquations", CountOf(setup)));
        r.problems.push_back(CountsText("JacPattern", CountOf(pattern)));
    }

    // The registered equation count is the number of distinct indices: the
    // two alternatives of a conditional share theirs. Only meaningful when
    // the alternatives line up (CheckStreams reports it when they do not).
    bool aligned = true;
    for (const QV_RecConditional& c : rec.conditionals)
        if (c.equations[0].size() != c.equations[1].size()) aligned = false;
    if (rec.localEqnCount >= 0 && aligned && rec.resets > 0) {
        std::set<int> indices;
        for (const QV_RecEquation& eq : rec.equations) indices.insert(eq.index);
        if (static_cast<int>(indices.size()) != rec.localEqnCount) {
            r.ok = false;
            r.problems.push_back("SetUpEquations counted " + std::to_string(rec.localEqnCount) +
                                 " equation(s), JacPattern registered " + std::to_string(indices.size()) +
                                 " distinct equation index(es)");
        }
    }
    return r;
}

CheckResult CheckStreams(const QV_ModelType& model) {
    CheckResult r;
    const QV_Record& rec = model.Record();
    auto fail = [&](const std::string& p) {
        r.ok = false;
        r.problems.push_back(p);
    };

    const QV_ProcRecord& procs = model.ProcRecord();
    for (size_t pos = 0; pos < rec.equations.size(); ++pos) {
        const QV_RecEquation& eq = rec.equations[pos];
        if (procs.IsProcedureEquation(pos)) {
            // A procedure computes its residual; its stream is its pattern,
            // which starts with the output element.
            if (eq.tokens.empty() || eq.tokens.front().kind != QV_Token::Var)
                fail("procedure equation " + std::to_string(eq.index) + " (" + eq.name + ") has no output term");
            continue;
        }
        const std::string e = CheckStream(eq.tokens);
        if (!e.empty()) fail("equation " + std::to_string(eq.index) + " (" + eq.name + "): " + e);
    }
    size_t taken = 0;
    for (const QV_RecProcCall& c : procs.Calls()) taken += c.equations.size();
    size_t objects = 0;
    for (size_t pos = 0; pos < rec.equations.size(); ++pos) objects += procs.IsProcedureEquation(pos);
    if (taken != objects)
        fail(std::to_string(objects - taken) + " procedure equation(s) without the registration of their call");
    for (const std::string& f : rec.faults) fail("platform: " + f);

    for (size_t ci = 0; ci < rec.conditionals.size(); ++ci) {
        const QV_RecConditional& c = rec.conditionals[ci];
        const std::string label = "conditional " + (c.name.empty() ? std::to_string(ci) : c.name);
        const std::string e = CheckStream(c.condition);
        if (!e.empty()) fail(label + " condition: " + e);
        if (c.endIndex != c.conditionIndex)
            fail(label + ": EndCondExpress with index " + std::to_string(c.endIndex) + ", condition registered at " +
                 std::to_string(c.conditionIndex));
        std::vector<int> idx[2];
        for (int a = 0; a < 2; ++a)
            for (int pos : c.equations[a]) {
                if (pos < 0 || static_cast<size_t>(pos) >= rec.equations.size()) {
                    fail(label + ": alternative " + std::to_string(a + 1) + " refers to a missing equation");
                    continue;
                }
                idx[a].push_back(rec.equations[static_cast<size_t>(pos)].index);
            }
        if (idx[0].size() != idx[1].size()) {
            fail(label + ": alternative 1 has " + std::to_string(idx[0].size()) + " equation(s), alternative 2 has " +
                 std::to_string(idx[1].size()));
        } else if (idx[0] != idx[1]) {
            for (size_t i = 0; i < idx[0].size(); ++i)
                if (idx[0][i] != idx[1][i]) {
                    fail(label + ": equation " + std::to_string(i) + " of the alternatives has index " +
                         std::to_string(idx[0][i]) + " and " + std::to_string(idx[1][i]));
                    break;
                }
        }
    }
    if (rec.openConditional >= 0) fail("a conditional is still open after JacPattern");
    return r;
}

}  // namespace kvhost
