// Checks of what a model object handed over: SetUpEquations and JacPattern
// must describe the same equations (same groups, same non-zeros, same
// conditionals, in the same order), and every stream must be well formed.
#include "kvhost/checks.h"
#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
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

// The registrations of SetUpEquations, one at a time: a group, a non-zero,
// a conditional's end, or a procedure call where its CountEquations
// registered its group.
class SetupItems {
public:
    SetupItems(const QV_Record& rec, const QV_ProcRecord& procs) : m_rec(rec) {
        for (const QV_RecProcCount& c : procs.Counts()) m_counted[c.setupEvent] = &c;
    }
    bool Next(Item& out) {
        while (m_at < m_rec.setup.size()) {
            const size_t i = m_at++;
            const QV_Event& ev = m_rec.setup[i];
            if (auto it = m_counted.find(i); it != m_counted.end() && ev.kind == QV_Event::Group) {
                out = Item{'P', it->second->group, nullptr, i};
                out.equations = it->second->equations;
                out.nonZeros = it->second->nonZeros;
                return true;
            }
            switch (ev.kind) {
                case QV_Event::Group: out = Item{'G', ev.group, nullptr, i}; return true;
                case QV_Event::NonZero: out = Item{'V', 0, ev.var, i}; return true;
                case QV_Event::Conditional: out = Item{'C', 0, nullptr, i}; return true;
                default: break;
            }
        }
        return false;
    }

private:
    const QV_Record& m_rec;
    std::map<size_t, const QV_RecProcCount*> m_counted;
    size_t m_at = 0;
};

// The registrations of JacPattern, one at a time, without the operands of
// conditions: those are evaluated by the platform, they are not non-zeros.
// The events of a procedure call become one item where the call was
// registered.
class PatternItems {
public:
    PatternItems(const QV_Record& rec, const QV_ProcRecord& procs) : m_rec(rec), m_calls(procs.Calls()) {}
    bool Next(Item& out) {
        for (;;) {
            // The calls that ended before the next event (all of them at the end).
            const size_t upTo = std::min(m_at, m_rec.pattern.size());
            if (m_call < m_calls.size() && m_calls[m_call].endEvent <= upTo) {
                const QV_RecProcCall& c = m_calls[m_call++];
                out = Item{'P', c.group, nullptr, c.endEvent};
                out.equations = static_cast<int>(c.equations.size());
                for (size_t e = c.firstEvent; e < c.endEvent && e < m_rec.pattern.size(); ++e)
                    out.nonZeros += m_rec.pattern[e].kind == QV_Event::Term;
                return true;
            }
            if (m_at >= m_rec.pattern.size()) return false;
            const size_t i = m_at++;
            // Calls are registered in event order.
            if (m_call < m_calls.size() && i >= m_calls[m_call].firstEvent && i < m_calls[m_call].endEvent) continue;
            const QV_Event& ev = m_rec.pattern[i];
            switch (ev.kind) {
                case QV_Event::Group: out = Item{'G', ev.group, nullptr, i}; return true;
                case QV_Event::Term:
                    if (m_inCondition) break;
                    out = Item{'V', 0, ev.var, i};
                    return true;
                case QV_Event::Conditional: out = Item{'C', 0, nullptr, i}; return true;
                case QV_Event::CondExpress: m_inCondition = true; break;
                case QV_Event::EndCond: m_inCondition = false; break;
                default: break;
            }
        }
    }

private:
    const QV_Record& m_rec;
    const std::vector<QV_RecProcCall>& m_calls;
    size_t m_at = 0, m_call = 0;
    bool m_inCondition = false;
};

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
    void Add(const Item& i) {
        if (i.kind == 'G') ++groups;
        if (i.kind == 'V') ++nonZeros;
        if (i.kind == 'C') ++conditionals;
        if (i.kind == 'P') ++calls;
    }
};

std::string CountsText(const char* side, const Counts& c) {
    return std::string(side) + ": " + std::to_string(c.groups) + " equation group(s), " + std::to_string(c.nonZeros) +
           " non-zero(s), " + std::to_string(c.conditionals) + " conditional mark(s), " + std::to_string(c.calls) +
           " procedure call(s)";
}

}  // namespace

// The two passes' registrations are compared as they come, one pair at a
// time: a model's records may hold millions of them.
CheckResult CheckMirror(const QV_ModelType& model) {
    CheckResult r;
    const QV_Record& rec = model.Record();
    // SetUpEquations registered something and JacPattern never started: the
    // second pass is missing, so there is nothing to compare it with. An
    // object whose SetUpEquations registered nothing (a multi-port, whose
    // JacPattern does not reset the pattern) misses nothing and is compared.
    if (rec.mode == QV_Record::Setup && !rec.setup.empty()) {
        r.compared = false;
        return r;
    }
    SetupItems setup(rec, model.ProcRecord());
    PatternItems pattern(rec, model.ProcRecord());
    Counts setupCounts, patternCounts;
    // The first registration where the passes differ, as each side has it.
    bool differ = false;
    size_t diff = 0;
    std::optional<Item> setupAt, patternAt;
    for (size_t i = 0;; ++i) {
        Item a, b;
        const bool hasA = setup.Next(a), hasB = pattern.Next(b);
        if (!hasA && !hasB) break;
        if (hasA) setupCounts.Add(a);
        if (hasB) patternCounts.Add(b);
        if (!differ && (hasA != hasB || !(a == b))) {
            differ = true;
            diff = i;
            if (hasA) setupAt = a;
            if (hasB) patternAt = b;
        }
    }
    if (differ) {
        Namer name(model);
        r.ok = false;
        std::string p = "SetUpEquations and JacPattern differ at registration " + std::to_string(diff) + ": ";
        p += "SetUpEquations has " + (setupAt ? Describe(*setupAt, name) + " (event " + std::to_string(setupAt->source) + ")"
                                              : std::string("nothing more"));
        p += ", JacPattern has " + (patternAt ? Describe(*patternAt, name) + " (event " +
                                                    std::to_string(patternAt->source) + ")"
                                              : std::string("nothing more"));
        r.problems.push_back(p);
        r.problems.push_back(CountsText("SetUpEquations", setupCounts));
        r.problems.push_back(CountsText("JacPattern", patternCounts));
    }

    // The registered equation count is the number of distinct indices: the
    // two alternatives of a conditional share theirs. Only meaningful when
    // the alternatives line up (CheckStreams reports it when they do not).
    bool aligned = true;
    for (const QV_RecConditional& c : rec.conditionals)
        if (c.equations[0].size() != c.equations[1].size()) aligned = false;
    if (rec.localEqnCount >= 0 && aligned && rec.resets > 0) {
        std::vector<int> indices;
        indices.reserve(rec.equations.size());
        for (const QV_RecEquation& eq : rec.equations) indices.push_back(eq.index);
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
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
    // A procedure keeps a component list member of the model that made the
    // call, whose property calls bracket the list it stands for. One that
    // keeps another list (the one a member's operator* gives, another
    // object's member, a list no object declared) is named, with how many
    // calls keep it and the first one's routine.
    struct Kept {
        const QV_COMPONENTLISTNAME* list;
        int calls;
        const QV_ProcedureType* first;
    };
    std::vector<Kept> kept;
    for (const QV_RecProcCall& c : procs.Calls()) {
        const QV_COMPONENTLISTNAME* list = c.procedure ? c.procedure->ComponentListName() : nullptr;
        if (!list || (list->StandsForObject() && list->Owner() == &model)) continue;
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.list == list; });
        if (it != kept.end()) ++it->calls;
        else kept.push_back({list, 1, c.procedure});
    }
    for (const Kept& k : kept) {
        const KeptList named = KeptListOf(*k.first, model);
        const std::string calls = std::to_string(k.calls) + " procedure call(s) keep ";
        const std::string first = " (the first: routine " + std::string(k.first->RoutineName()) + ")";
        switch (named.kind) {
            case KeptList::kStandsFor:
                fail(calls + "the list that " + named.member + " stands for, not " + named.member + " itself" + first);
                break;
            case KeptList::kOthers:
                fail(calls + named.member + ", a component list of another object, not one of this model's" + first);
                break;
            default:
                fail(calls + "a list no object declared, not a component list of this model" + first);
                break;
        }
    }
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

namespace {

// A component-list member's path from the model: below it where its owner
// lies there, else after its owner's name.
std::string MemberPath(const QV_COMPONENTLISTNAME& member, const QV_ModelType& model) {
    const QV_Containable* owner = member.Owner();
    if (!owner || owner == &model) return member.MemberName();
    const auto* m = dynamic_cast<const QV_ModelType*>(owner);
    const std::string path =
        m ? PathOf(NamedNodes(const_cast<QV_ModelType*>(&model)), m) : std::string(owner->Name());
    return JoinPath(path, member.MemberName());
}

}  // namespace

KeptList KeptListOf(const QV_ProcedureType& p, const QV_ModelType& model) {
    const QV_COMPONENTLISTNAME* list = p.ComponentListName();
    if (!list) return {};
    if (const QV_COMPONENTLISTNAME* member = list->Member())
        return {KeptList::kStandsFor, MemberPath(*member, model)};
    if (!list->StandsForObject()) return {KeptList::kUndeclared, ""};
    return {list->Owner() == &model ? KeptList::kOwn : KeptList::kOthers, MemberPath(*list, model)};
}

std::string KeptList::Text() const {
    switch (kind) {
        case kNone: return "none";
        case kStandsFor: return "the list " + member + " stands for";
        case kUndeclared: return "a list no object declared";
        default: return member;
    }
}

std::string MemberUse::Text() const { return JoinPath(owner, member) + " " + use; }

std::string MemberUse::Line() const {
    std::string s = ObjectLabel(owner) + ": " + member + " " + use + ", " + std::to_string(count) + " time(s), in ";
    for (size_t i = 0; i < passes.size(); ++i) s += (i == 0 ? "" : i + 1 == passes.size() ? " and " : ", ") + passes[i];
    return s;
}

void MemberUseLog::Take(QV_ModelType* root, const std::string& pass) {
    const std::vector<QV_DirectUse>& record = QV_Flowsheet::Get().DirectUses();
    // A record shorter than what was taken was reset (a flowsheet of its
    // own): what it held stays taken.
    if (record.size() < m_taken.size()) m_taken.clear();
    constexpr size_t kNone = static_cast<size_t>(-1);
    m_taken.resize(record.size(), {kNone, 0});
    // The paths of the objects in the tree now, by their records' ids; made
    // once, where there is a new entry to name.
    std::optional<std::map<std::uint64_t, std::string>> paths;
    for (size_t i = 0; i < record.size(); ++i) {
        const QV_DirectUse& r = record[i];
        auto& [at, taken] = m_taken[i];
        if (r.count == taken) continue;
        if (at == kNone) {
            if (!paths) {
                paths.emplace();
                if (root)
                    for (const Node& n : NamedNodes(root)) paths->emplace(n.model->Record().id, n.path);
            }
            const auto found = r.ownerId ? paths->find(r.ownerId) : paths->end();
            MemberUse u;
            u.owner = found != paths->end() ? found->second : r.owner;
            u.member = r.member;
            u.use = r.use;
            const auto same = std::find_if(m_uses.begin(), m_uses.end(), [&](const MemberUse& o) {
                return o.owner == u.owner && o.member == u.member && o.use == u.use;
            });
            at = static_cast<size_t>(same - m_uses.begin());
            if (same == m_uses.end()) m_uses.push_back(std::move(u));
        }
        MemberUse& u = m_uses[at];
        u.count += r.count - taken;
        taken = r.count;
        if (std::find(u.passes.begin(), u.passes.end(), pass) == u.passes.end()) u.passes.push_back(pass);
    }
}

std::string MemberUsesVerdict(const std::vector<MemberUse>& uses) {
    if (uses.empty()) return {};
    constexpr size_t kNamed = 5;
    std::string s = uses.size() == 1 ? "a member used past its operator*: " : "members used past their operator*: ";
    for (size_t i = 0; i < uses.size() && i < kNamed; ++i) s += (i ? ", " : "") + uses[i].Text();
    if (uses.size() > kNamed) s += ", and " + std::to_string(uses.size() - kNamed) + " more";
    return s;
}

}  // namespace kvhost
