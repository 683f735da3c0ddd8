#include "kvhost/lifecycle.h"
#include "kvhost/names.h"
#include "kvhost/setup.h"
#include "kvhost/text.h"
#include "kvhost/walk.h"

#include "duviza/structure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace kvhost {

std::string ElementKey(const QV_Matrix& m, int i) {
    std::string s;
    const auto& k = m.KeyAt(i);
    for (size_t j = 0; j < k.size(); ++j) s += (j ? "," : "") + k[j];
    return s;
}

std::string JoinPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

namespace {

// The structure a reference reaches now, if any: the flowsheet's structure
// of the reference's name when the reference takes it. Looked up, never
// made: making one is the reference's own Dereference.
QV_ModelType* ReachedStructure(QV_GlobalStructureRefBase& ref) {
    auto* s = dynamic_cast<QV_ModelType*>(QV_Flowsheet::Get().Structure(ref.CurrentValue().String()));
    return s && ref.IsStructureOfType(s) ? s : nullptr;
}

// Visits the containers below an object: declared members that are models,
// ports or structures, the container elements of arrays, and the structures
// that the object's structure references reach (`reached` true), which are
// flowsheet-wide objects rather than parts of the object.
template <class F>
void ForEachChild(QV_ModelType* m, const std::string& path, F f) {
    for (int i = 0; i < m->PropertyCount(); ++i) {
        QV_Containable* p = m->Property(i);
        if (auto* sub = dynamic_cast<QV_ModelType*>(p)) {
            f(sub, JoinPath(path, p->Name()), false);
        } else if (auto* arr = dynamic_cast<QV_Matrix*>(p)) {
            for (int e = 0; e < arr->ElementCount(); ++e)
                if (auto* el = dynamic_cast<QV_ModelType*>(arr->ElementAt(e)))
                    f(el, JoinPath(path, std::string(p->Name()) + "(" + ElementKey(*arr, e) + ")"), false);
        } else if (auto* ref = dynamic_cast<QV_GlobalStructureRefBase*>(p)) {
            if (QV_ModelType* s = ReachedStructure(*ref)) f(s, JoinPath(path, p->Name()), true);
        }
    }
}

// One walk over the tree: each object once (a structure reached through
// several references is visited where it is reached first). A structure
// stands at depth 0 wherever it is reached: it belongs to the flowsheet, not
// to the model that names it, so no owner's rank applies to it.
class Walker {
public:
    template <class F>
    void Visit(QV_ModelType* m, const std::string& path, int depth, F& f) {
        if (m_stopped || !m_seen.insert(m).second) return;
        f(m, path, depth);
        if (m_stopped) return;
        ForEachChild(m, path, [&](QV_ModelType* c, const std::string& p, bool reached) {
            Visit(c, p, reached ? 0 : depth + 1, f);
        });
    }
    // Visits nothing more (not even the children of the object visited now).
    void Stop() { m_stopped = true; }

private:
    std::set<QV_ModelType*> m_seen;
    bool m_stopped = false;
};

void WalkInto(QV_ModelType* m, std::vector<Node>& out) {
    auto add = [&](QV_ModelType* o, const std::string& p, int d) { out.push_back({o, p, d}); };
    Walker().Visit(m, "", 0, add);
}

// An external link of a sub-model stands for an option that lives outside
// that model: the option of the same name of the block it is part of (the
// root), where the block has one of the link's class, as the platform links
// a side's "FEEDFLASH" to its exchanger's. The link shows the block's value
// as the block holds it; a value given to the link itself by a user stays.
void ExternalsFromTheBlock(QV_ModelType* root, QV_ModelType* o) {
    if (o == root) return;
    for (int i = 0; i < o->PropertyCount(); ++i) {
        auto* x = dynamic_cast<QV_ExternalBase*>(o->Property(i));
        if (!x) continue;
        auto* own = dynamic_cast<QV_STRINGPARAMETER*>(root->FindProperty(x->Name()));
        if (!own) continue;
        auto* linked = dynamic_cast<QV_STRINGPARAMETER*>(x->ExternalLink());
        if (!linked || linked == own || linked->ValueSlot().Origin() == QV_Origin::User) continue;
        const QV_Origin origin = own->ValueSlot().Origin();
        linked->AssignFrom(own->CurrentValue(), origin == QV_Origin::Default ? QV_Origin::Model : origin);
    }
}

// An object's arrays over several sets whose sets have more combinations
// than such an array holds: "SetDims of OBJECT: ARRAY over A 200 times B 200
// = 40000 combinations, more than 250000; ...", "" when there is none.
std::string ArraysBeyondTheirBound(QV_ModelType& o, const std::string& path) {
    std::string out;
    for (int i = 0; i < o.PropertyCount(); ++i) {
        auto* arr = dynamic_cast<QV_Matrix*>(o.Property(i));
        if (!arr || arr->Dimensions() < 2 || arr->Combinations() <= QV_Matrix::kMaxCombinations) continue;
        std::string sets;
        double product = 1;  // exact: three sets of a set's most elements make 1e12
        for (int d = 0; d < arr->Dimensions(); ++d) {
            const QV_Set* s = arr->DimSet(d);
            const int n = s ? s->Count() : 0;
            sets += std::string(d ? " times " : "") + (s ? s->Name() : "?") + " " + std::to_string(n);
            product *= n;
        }
        out += std::string(out.empty() ? "" : "; ") + arr->Name() + " over " + sets + " = " + NumberText(product, "%.0f") +
               " combinations, more than " + std::to_string(QV_Matrix::kMaxCombinations);
    }
    if (out.empty()) return out;
    return "SetDims of " + (path.empty() ? std::string("the model") : path) +
           ": an array over several sets beyond the combinations such an array holds: " + out;
}

// One round of sizing and assignments. Children are read after their owner
// ran, since an owner's SetDims may create or release them and its
// assignments may name the structure a reference reaches.
//
// An array over several sets holds at most QV_Matrix::kMaxCombinations
// elements. Sets whose combinations go beyond that for one of an object's
// arrays are a size over its limit: the round stops at that object, before
// anything of it or below it is sized or assigned, and what it returns names
// the array, its sets and their sizes ("" when every array is within its
// bound). So the object's arrays take their sets with sizing held, are
// checked, and only then follow them (before the object's assignments, as
// SetDim would have made them).
std::string SizeAndAssign(QV_ModelType* root) {
    std::string beyond;
    Walker walker;
    auto run = [root, &beyond, &walker](QV_ModelType* o, const std::string& path, int depth) {
        ExternalsFromTheBlock(root, o);
        QV_Matrix::HoldSizing(true);
        o->SetDims();
        QV_Matrix::HoldSizing(false);
        beyond = ArraysBeyondTheirBound(*o, path);
        if (!beyond.empty()) {
            // Nothing of the object is sized: its arrays give up the sets
            // they took, so that no look-up (the report's) sizes them later.
            for (int i = 0; i < o->PropertyCount(); ++i)
                if (auto* arr = dynamic_cast<QV_Matrix*>(o->Property(i))) arr->ReleaseSets();
            QV_ModelType::EndOperation();
            walker.Stop();
            return;
        }
        for (int i = 0; i < o->PropertyCount(); ++i)
            if (auto* arr = dynamic_cast<QV_Matrix*>(o->Property(i))) arr->ElementCount();
        o->ExecuteAssignments(FirstWordAt(depth), 0);
        QV_ModelType::EndOperation();
    };
    walker.Visit(root, "", 0, run);
    return beyond;
}

// The model values refused from `from` on in the flowsheet's record of
// refusals, each target and statement once (a statement of the index-set
// pass runs twice a call). With `journal` (the assignments of the same
// span, in order) a refusal counts only while it stands: not where a later
// assignment of the span gave the target a value it took.
std::vector<RefusedValue> ModelRefusals(size_t from, const std::vector<QV_JournalEntry>* journal = nullptr,
                                        size_t journalFrom = 0) {
    // The position in the journal of each target's last accepted assignment.
    std::map<const QV_VarParamProp*, size_t> lastTaken;
    std::map<std::pair<const QV_VarParamProp*, int>, size_t> refusedAt;
    if (journal)
        for (size_t i = journalFrom; i < journal->size(); ++i) {
            const QV_JournalEntry& e = (*journal)[i];
            if (e.status == QV_ASSIGN_OK) lastTaken[e.target] = i;
            else if (e.origin == QV_Origin::Model) refusedAt[{e.target, e.value.Statement()}] = i;
        }
    auto replaced = [&](const QV_JournalEntry& e) {
        if (!journal) return false;
        const auto taken = lastTaken.find(e.target);
        const auto refused = refusedAt.find({e.target, e.value.Statement()});
        return taken != lastTaken.end() && refused != refusedAt.end() && taken->second > refused->second;
    };
    std::vector<RefusedValue> out;
    std::set<std::pair<const QV_VarParamProp*, int>> seen;
    const auto& all = QV_Flowsheet::Get().Refusals();
    for (size_t i = from; i < all.size(); ++i) {
        const QV_JournalEntry& e = all[i];
        if (e.origin != QV_Origin::Model || !seen.insert({e.target, e.value.Statement()}).second || replaced(e))
            continue;
        RefusedValue r{e.target, e.source, e.value.Statement(), e.value.Text(), RefusalText(*e.target, e.status)};
        if (e.status == QV_ASSIGN_INVALID) r.hasRange = ValidRange(*e.target, r.lower, r.upper);
        out.push_back(std::move(r));
    }
    return out;
}

// Two lists of refusals that name the same values.
bool SameRefusals(const std::vector<RefusedValue>& a, const std::vector<RefusedValue>& b) {
    auto key = [](const std::vector<RefusedValue>& v) {
        std::set<std::tuple<const QV_VarParamProp*, const QV_ModelType*, int, std::string>> out;
        for (const RefusedValue& r : v) out.insert({r.target, r.source, r.statement, r.value});
        return out;
    };
    return key(a) == key(b);
}

}  // namespace

std::vector<Node> Walk(QV_ModelType* root) {
    std::vector<Node> out;
    if (root) WalkInto(root, out);
    return out;
}

// Rounds of sizing and assignments until the structure stands. A value
// refused in such a round may have been computed from one that a later
// statement of the round changed (an owner's statement reads a sub-model's
// value before the sub-model's own statement ran): what the platform
// refuses at the fixed point is what a further round refuses again. So a
// round that refused model values is followed by another, with the journal
// on, until the refusals that stand at its end (no later assignment of the
// round replaced the target's value) are none or the same as the round's
// before; those are reported.
LifecycleResult RunAssignments(QV_ModelType* root, const LifecycleOptions& opt) {
    LifecycleResult r;
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    const bool journalWasOn = fs.JournalOn();
    const size_t journalStart = fs.Journal().size();
    std::optional<std::vector<RefusedValue>> previous;  // of the round before, where the structure stood
    for (r.rounds = 1; r.rounds <= opt.maxRounds; ++r.rounds) {
        const auto before = fs.StructureVersion();
        const size_t refusals = fs.Refusals().size();
        const size_t journalFrom = fs.Journal().size();
        fs.SetJournal(journalWasOn || previous.has_value());
        if (std::string beyond = SizeAndAssign(root); !beyond.empty()) {
            fs.SetJournal(journalWasOn);
            if (!journalWasOn) fs.TruncateJournal(journalStart);
            r.error = std::move(beyond);
            r.sizeBeyondRange = true;
            return r;
        }
        if (fs.StructureVersion() != before) {
            previous.reset();
            continue;
        }
        std::vector<RefusedValue> refused =
            ModelRefusals(refusals, fs.JournalOn() ? &fs.Journal() : nullptr, journalFrom);
        if (refused.empty() || (previous && SameRefusals(refused, *previous))) {
            r.settled = true;
            r.refused = std::move(refused);
            break;
        }
        previous = std::move(refused);
    }
    fs.SetJournal(journalWasOn);
    if (!journalWasOn) fs.TruncateJournal(journalStart);
    if (r.settled) return r;
    r.rounds = opt.maxRounds;
    r.error = previous ? "the model values the platform refuses did not settle after " +
                             std::to_string(opt.maxRounds) + " rounds of SetDims and ExecuteAssignments"
                       : "the sets and arrays did not settle after " + std::to_string(opt.maxRounds) +
                             " rounds of SetDims and ExecuteAssignments";
    return r;
}

namespace {

// What lies beyond a range on an object whose SetUpEquations returned the
// library's result for it: each size of the library's ranges that the
// object declares or links with a value outside its range, and what else
// the library's rules find beyond (a port's distribution).
std::string SizesBeyondRange(QV_ModelType* m, const SizeRules& rules) {
    std::string out;
    auto add = [&](const std::string& what) { out += (out.empty() ? "" : "; ") + what; };
    for (const SizeRange& r : rules.ranges)
        if (const auto* p = dynamic_cast<QV_INTEGERPARAMETER*>(FindByPath(m, r.name));
            p && (p->fv() < r.lower || p->fv() > r.upper))
            add(r.name + " = " + std::to_string(p->fv()) + ", outside " + std::to_string(r.lower) + " to " +
                std::to_string(r.upper));
    if (rules.beyond)
        for (const std::string& b : rules.beyond(m)) add(b);
    return "a size beyond the range the library gives it: " + (out.empty() ? std::string("not found") : out);
}

bool g_handRanges = true;

}  // namespace

LifecycleResult RunLifecycle(QV_ModelType* root, const LifecycleOptions& opt) {
    LifecycleResult r = RunAssignments(root, opt);
    if (!r.settled) return r;
    std::vector<Node> nodes = Walk(root);
    int last = 0;
    for (const Node& n : nodes) {
        QV_ModelType::m_stLastGroup = last;
        int count = n.model->SetUpEquations();
        QV_ModelType::EndOperation();
        if (count < 0) {
            r.error = "SetUpEquations of " + (n.path.empty() ? std::string("the model") : n.path) + " returned " +
                      std::to_string(count);
            r.sizeBeyondRange = opt.sizes && opt.sizes->beyondRange != 0 && count == opt.sizes->beyondRange;
            if (r.sizeBeyondRange) r.error += ": " + SizesBeyondRange(n.model, *opt.sizes);
            return r;
        }
        last = std::max(last, n.model->MaxGroupNo());
    }
    r.lastGroup = last;
    QV_ModelType::m_stLastGroup = last;
    for (const Node& n : nodes) {
        // The pattern buffers are sized from what SetUpEquations registered.
        const size_t cap = static_cast<size_t>(std::max(0, n.model->m_nNonZeros));
        std::vector<long long> rows(cap + 1), cols(cap + 1);
        long long* rp = rows.data();
        long long* cp = cols.data();
        QV_SetPatternBufferEnd(rows.data() + cap);
        n.model->JacPattern(rp, cp, nullptr);
        QV_ModelType::EndOperation();
        QV_SetPatternBufferEnd(nullptr);
    }
    return r;
}

void HandIntegerRanges(bool on) { g_handRanges = on; }

void DeclareIntegerRanges(const SizeRules& rules) {
    if (!g_handRanges) return;
    for (const SizeRange& r : rules.ranges) QV_Flowsheet::Get().SetIntegerRange(r.name, r.lower, r.upper);
}

QV_AssignStatus SetUserValue(QV_VarParamProp& target, const QV_Value& v) {
    if (auto* a = dynamic_cast<QV_Attribute*>(&target)) return a->AssignFrom(v, QV_Origin::User);
    if (auto* p = dynamic_cast<QV_VarParam*>(&target)) return p->AssignFrom(v, QV_Origin::User);
    if (auto* l = dynamic_cast<QV_COMPONENTLISTNAME*>(&target)) return l->AssignFrom(v, QV_Origin::User);
    return QV_ASSIGN_NOT_ASSIGNABLE;
}

namespace {

// Splits "A.B(x,y).C" into segments, keeping parentheses with their segment.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : path) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '.' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The element of an array's keys, as a path gives them ("1,A"), through the
// array's index.
QV_Containable* Element(QV_Matrix* arr, const std::string& keys) { return arr->ElementOf(SplitList(keys, true)); }

}  // namespace

QV_VarParamProp* FindByPath(QV_ModelType* root, const std::string& path) {
    QV_Containable* cur = root;
    auto segs = Segments(path);
    for (size_t i = 0; i < segs.size(); ++i) {
        const std::string& s = segs[i];
        // Attributes of a variable or parameter.
        if (i + 1 == segs.size() && i > 0) {
            if (auto* rv = dynamic_cast<QV_REALVARIABLE*>(cur)) {
                if (qv_stricmp(s.c_str(), "LOWER") == 0) return &rv->LOWER();
                if (qv_stricmp(s.c_str(), "UPPER") == 0) return &rv->UPPER();
            }
            if (auto* rp = dynamic_cast<QV_REALPARAMETER*>(cur)) {
                if (qv_stricmp(s.c_str(), "LOWER") == 0) return &rp->LOWER();
                if (qv_stricmp(s.c_str(), "UPPER") == 0) return &rp->UPPER();
            }
            if (auto* v = dynamic_cast<QV_Variable*>(cur))
                if (qv_stricmp(s.c_str(), "SPEC") == 0) return &v->SPEC();
            if (auto* sp = dynamic_cast<QV_STRINGPARAMETER*>(cur))
                if (qv_stricmp(s.c_str(), "VALID") == 0) return &sp->VALID();
        }
        auto* c = dynamic_cast<QV_Container*>(cur);
        if (!c) return nullptr;
        std::string name = s, keys;
        bool indexed = false;
        auto open = s.find('(');
        if (open != std::string::npos && s.back() == ')') {
            name = s.substr(0, open);
            keys = s.substr(open + 1, s.size() - open - 2);
            indexed = true;
        }
        QV_Containable* next = c->FindProperty(name.c_str());
        if (!next) return nullptr;
        if (indexed) {
            auto* arr = dynamic_cast<QV_Matrix*>(next);
            if (!arr) return nullptr;
            next = Element(arr, keys);
            if (!next) return nullptr;
        }
        // A link stands for the flowsheet object it reaches.
        if (auto* g = dynamic_cast<QV_GlobalBase*>(next)) next = g->GlobalLink();
        else if (auto* x = dynamic_cast<QV_ExternalBase*>(next)) next = x->ExternalLink();
        cur = next;
    }
    return cur == root ? nullptr : cur;
}

std::optional<ThroughReference> FindThroughReference(QV_ModelType* root, const std::string& path) {
    const std::vector<std::string> segs = Segments(path);
    std::string head;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
        head = JoinPath(head, segs[i]);
        auto* ref = dynamic_cast<QV_GlobalStructureRefBase*>(FindByPath(root, head));
        if (!ref) continue;
        const char* name = ref->CurrentValue().String();
        QV_ModelType* reached = ReachedStructure(*ref);
        if (!reached && name && QV_Flowsheet::Get().Structure(name)) return std::nullopt;
        return ThroughReference{head, name ? name : "", path.substr(head.size() + 1), reached};
    }
    return std::nullopt;
}

namespace {

// The names a segment that names nothing may have meant below `head` (the
// path reached so far, "" for the root): the nearest members of the object
// there, with for an element the nearest keys of the array; each as the
// whole path it makes, which names a member. The segment itself where it
// names one.
std::vector<std::string> SegmentsMeant(QV_ModelType* root, const std::string& head, const std::string& s, bool attribute) {
    const std::string before = head.empty() ? std::string() : head + ".";
    if (FindByPath(root, before + s)) return {before + s};
    auto* c = head.empty() ? root : dynamic_cast<QV_Container*>(FindByPath(root, head));
    std::string name = s, keys;
    const auto open = s.find('(');
    const bool indexed = open != std::string::npos && s.back() == ')';
    if (indexed) {
        name = s.substr(0, open);
        keys = s.substr(open + 1, s.size() - open - 2);
    }
    std::vector<std::string> names;
    if (c)
        for (int p = 0; p < c->PropertyCount(); ++p) names.push_back(c->Property(p)->Name());
    if (attribute && !indexed)
        for (const char* a : {"LOWER", "UPPER", "SPEC", "VALID"}) names.push_back(a);
    std::vector<std::string> members;
    for (const std::string& n : names)
        if (SameName(n, name)) members = {n};
    if (members.empty()) members = NearestNames(name, names);
    std::vector<std::string> out;
    for (const std::string& member : members) {
        if (!indexed) {
            if (FindByPath(root, before + member)) out.push_back(before + member);
            continue;
        }
        if (FindByPath(root, before + member + "(" + keys + ")")) {
            out.push_back(before + member + "(" + keys + ")");
            continue;
        }
        auto* arr = c ? dynamic_cast<QV_Matrix*>(c->FindProperty(member.c_str())) : nullptr;
        if (!arr) continue;
        std::vector<std::string> elementKeys;
        for (int e = 0; e < arr->ElementCount(); ++e) elementKeys.push_back(ElementKey(*arr, e));
        for (const std::string& key : NearestNames(keys, elementKeys))
            if (FindByPath(root, before + member + "(" + key + ")")) out.push_back(before + member + "(" + key + ")");
    }
    return out;
}

}  // namespace

std::vector<std::string> NearestPaths(QV_ModelType* root, const std::string& path) {
    // Each segment that names nothing is replaced by each of its nearest
    // names (the member of the object reached so far, the key of the array,
    // the attribute of the value); every path that results names a member.
    std::vector<std::string> reached{""};
    const auto segs = Segments(path);
    for (size_t i = 0; i < segs.size(); ++i) {
        std::vector<std::string> next;
        for (const std::string& head : reached)
            for (const std::string& p : SegmentsMeant(root, head, segs[i], i > 0))
                if (std::find(next.begin(), next.end(), p) == next.end()) next.push_back(p);
        if (next.empty()) return {};
        reached.swap(next);
    }
    // A path that names a member as given needs no other.
    if (reached.size() == 1 && reached[0] == path) return {};
    return reached;
}

std::string DidYouMeanPath(QV_ModelType* root, const std::string& path) {
    const std::string nearest = Alternatives(NearestPaths(root, path));
    return nearest.empty() ? nearest : "; did you mean " + nearest + "?";
}

namespace {

// A whole decimal number that fits an integer parameter (32 bits on every
// target), or nothing.
std::optional<int> ParseInt32(const std::string& text) {
    long long v = 0;
    if (!ReadWholeNumber(text, INT32_MIN, INT32_MAX, v).empty()) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

QV_AssignStatus ReadUserText(const QV_VarParamProp& target, const std::string& text, QV_Value& value) {
    auto* attr = dynamic_cast<const QV_Attribute*>(&target);
    if (attr && attr->AttributeKind() == QV_Attribute::Spec) {
        for (int k : {QV_SPEC_FREE, QV_SPEC_INITIAL, QV_SPEC_FIXED})
            if (qv_stricmp(text.c_str(), QV_SpecName(k)) == 0) {
                value = QV_Value(static_cast<QV_SpecType>(k), 0u, 0u, 0);
                return QV_ASSIGN_OK;
            }
        return QV_ASSIGN_WRONG_KIND;
    }
    if (dynamic_cast<const QV_Set*>(&target) || (attr && attr->AttributeKind() == QV_Attribute::Valid)) {
        std::string body = text;
        if (!body.empty() && body.front() == '{') body = body.substr(1);
        if (!body.empty() && body.back() == '}') body.pop_back();
        const std::vector<std::string> elems = SplitList(body);
        auto* set = dynamic_cast<const QV_Set*>(&target);
        if (set && set->IsIntegerSet()) {
            // Every element of an integer set is a whole number; a name
            // would otherwise read as 0 and several names as one element.
            SUValue v = QV_IntSetValue(1, 0);
            for (auto& e : elems) {
                if (!ParseInt32(e)) return QV_ASSIGN_WRONG_KIND;
                v += e.c_str();
            }
            value = QV_Value(v, 0u, 0u, 0);
            return QV_ASSIGN_OK;
        }
        value = QV_Value(QV_StrSetValue(elems), 0u, 0u, 0);
        return QV_ASSIGN_OK;
    }
    if (dynamic_cast<const QV_STRINGPARAMETER*>(&target) || dynamic_cast<const QV_COMPONENTLISTNAME*>(&target)) {
        value = QV_Value(text.c_str(), 0u, 0u, 0);
        return QV_ASSIGN_OK;
    }
    if (dynamic_cast<const QV_LOGICALPARAMETER*>(&target)) {
        // True or false in one of three spellings; anything else (a typing
        // slip) is no value, not false.
        for (const auto& [yes, no] : kLogicalWords) {
            if (SameName(text, yes)) {
                value = QV_Value(true, 0u, 0u, 0);
                return QV_ASSIGN_OK;
            }
            if (SameName(text, no)) {
                value = QV_Value(false, 0u, 0u, 0);
                return QV_ASSIGN_OK;
            }
        }
        return QV_ASSIGN_WRONG_KIND;
    }
    if (dynamic_cast<const QV_INTEGERPARAMETER*>(&target)) {
        // An integer parameter is 32 bits wide on every target: refuse what
        // does not fit rather than let the target's long wrap or clamp it.
        const std::optional<int> v = ParseInt32(text);
        if (!v) return QV_ASSIGN_WRONG_KIND;
        value = QV_Value(*v, 0u, 0u, 0);
        return QV_ASSIGN_OK;
    }
    double d = 0;
    if (!ReadNumber(text, d).empty()) return QV_ASSIGN_WRONG_KIND;
    value = QV_Value(d, 0u, 0u, 0);
    return QV_ASSIGN_OK;
}

QV_AssignStatus SetUserText(QV_VarParamProp& target, const std::string& text) {
    QV_Value value;
    const QV_AssignStatus read = ReadUserText(target, text, value);
    return read == QV_ASSIGN_OK ? SetUserValue(target, value) : read;
}

}  // namespace kvhost
