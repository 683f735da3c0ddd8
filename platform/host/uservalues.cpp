// What became of the values a user gave: the fixed value a variable follows
// through the links of the equations, and the user values the run replaced.
#include "kvhost/uservalues.h"

#include "kvhost/evaluate.h"
#include "kvhost/freedom.h"
#include "kvhost/names.h"
#include "kvhost/remedies.h"
#include "kvhost/text.h"
#include "kvhost/walk.h"

#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

namespace kvhost {

namespace {

// What an operand of a link is to the chain: a value that holds it (a
// fixed variable, a real parameter), a variable it passes through (one
// that is not fixed), or neither (a derivative, anything else).
enum class LinkEnd { Holds, Passes, Neither };

LinkEnd EndOf(const QV_VarParam* p) {
    if (!p || dynamic_cast<const QV_Derivative*>(p)) return LinkEnd::Neither;
    if (auto* v = dynamic_cast<const QV_REALVARIABLE*>(p))
        return v->SpecKind() == QV_SPEC_FIXED ? LinkEnd::Holds : LinkEnd::Passes;
    return dynamic_cast<const QV_REALPARAMETER*>(p) ? LinkEnd::Holds : LinkEnd::Neither;
}

// One link that reaches an operand: the operand at its other end, and the
// equation with its object.
struct Link {
    const QV_VarParam* other;
    const QV_ModelType* object;
    const QV_RecEquation* equation;
};

// The links in force below a root, by each of their operands, read once
// for any number of variables.
class Links {
public:
    explicit Links(QV_ModelType* root) : m_root(root) {
        for (const Node& n : Walk(root)) {
            const QV_Record& rec = n.model->Record();
            for (const QV_RecEquation& eq : rec.equations) {
                const auto [a, b] = LinkOperands(eq.tokens);
                if (!a || EndOf(a) == LinkEnd::Neither || EndOf(b) == LinkEnd::Neither || !IsActive(rec, eq))
                    continue;
                m_links[a].push_back({b, n.model, &eq});
                m_links[b].push_back({a, n.model, &eq});
            }
        }
    }

    FollowedValue Follow(const QV_VarParam& v) {
        FollowedValue out;
        if (EndOf(&v) != LinkEnd::Passes) return out;
        // Breadth first from the variable through variables that are not
        // fixed: the first value that holds is the nearest. Each operand
        // reached keeps the link that reached it and the operand before.
        std::unordered_map<const QV_VarParam*, std::pair<const Link*, const QV_VarParam*>> reached{
            {&v, {nullptr, nullptr}}};
        std::deque<const QV_VarParam*> queue{&v};
        const QV_VarParam* held = nullptr;
        while (!queue.empty() && !held) {
            const QV_VarParam* at = queue.front();
            queue.pop_front();
            const auto it = m_links.find(at);
            if (it == m_links.end()) continue;
            for (const Link& l : it->second) {
                if (!reached.emplace(l.other, std::make_pair(&l, at)).second) continue;
                if (EndOf(l.other) == LinkEnd::Holds) {
                    held = l.other;
                    break;
                }
                queue.push_back(l.other);
            }
        }
        if (!held) return out;
        out.member = held;
        out.path = NameOf(held);
        out.fixedVariable = dynamic_cast<const QV_REALVARIABLE*>(held) != nullptr;
        // The links from the variable's on: walked back from the value's.
        std::vector<std::string> back;
        for (auto at = reached[held]; at.first; at = reached[at.second]) {
            const Link& l = *at.first;
            const auto [a, b] = LinkOperands(l.equation->tokens);
            back.push_back(l.equation->name + " of " + ObjectName(m_root, l.object) + " (" + NameOf(a) + " - " +
                           NameOf(b) + " = 0)");
        }
        out.through.assign(back.rbegin(), back.rend());
        return out;
    }

private:
    // Named as the report names them, once any is needed.
    std::string NameOf(const QV_VarParam* p) {
        if (m_names.empty()) m_names = OperandNames(m_root);
        const auto it = m_names.find(p);
        return it == m_names.end() ? std::string(p->Name()) : it->second;
    }

    QV_ModelType* m_root;
    std::unordered_map<const QV_VarParam*, std::vector<Link>> m_links;
    std::map<const QV_VarParam*, std::string> m_names;
};

// Whether a member holds the value a user's text gives it: the text read
// as the member reads it ("{ 1 }", "{01}" and "{1, 1}" are the set {1}),
// compared as the values, a set element by element, anything else as the
// report prints it.
bool HoldsGiven(const QV_VarParamProp& member, const QV_Slot& slot, const std::string& text) {
    QV_Value given;
    if (!slot.HasValue() || ReadUserText(member, text, given) != QV_ASSIGN_OK) return false;
    const QV_Value& held = slot.Value();
    if (given.Kind() == QV_ValueKind::Set && held.Kind() == QV_ValueKind::Set) return given.Set() == held.Set();
    return given.Text() == held.Text();
}

// The --set that gives a member a value: where the user gave that member a
// value already, that one changed, since a second --set of it is refused.
std::string SetAdvice(const std::vector<UserValue>& values, const std::string& path, const std::string& text) {
    for (const UserValue& u : values)
        if (u.object.empty() && SameName(u.path, path)) return "change --set " + u.path + "=" + u.text + " to " + text;
    return "--set " + path + "=" + text;
}

// The user value's member, where it is a real variable or an attribute of
// one ("COLDSIDE.VF.SPEC"), with the variable's path; null otherwise.
QV_REALVARIABLE* VariableOf(QV_ModelType* root, const std::string& path, QV_VarParamProp* member, std::string& variable) {
    variable = path;
    if (auto* v = dynamic_cast<QV_REALVARIABLE*>(member)) return v;
    const size_t dot = path.rfind('.');
    if (!dynamic_cast<QV_Attribute*>(member) || dot == std::string::npos) return nullptr;
    variable = path.substr(0, dot);
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, variable));
}

// The slot a user's value went to.
const QV_Slot* SlotOf(QV_VarParamProp* member) {
    if (auto* a = dynamic_cast<QV_Attribute*>(member)) return &a->Slot();
    if (auto* p = dynamic_cast<QV_VarParam*>(member)) return &p->ValueSlot();
    return nullptr;
}

// A variable that equations determine alone (RowsDeterminingAlone): why
// no value freed in its place lets it be fixed, and, where an option value
// changes that, how to hold it. The option values are searched for with
// AloneSearch, for all such variables at once.
struct Alone {
    size_t at;  // its line among the values replaced
    std::string path, equations;
    size_t rows;  // how many equations
};

// Whether equations that read a value that can be freed determine the
// variable at `path` of a model made: it is there, not fixed, and no
// equations determine it alone.
OptionSearch AloneSearch(const std::string& path) {
    return {path, [path](MadeModel& m) {
                auto* there = dynamic_cast<QV_REALVARIABLE*>(FindByPath(m.get(), path));
                SystemPattern held;
                return there && there->SpecKind() != QV_SPEC_FIXED &&
                       RowsDeterminingAlone(m.get(), *there, held, &m.Parts()).empty();
            }};
}

// The lines of the variables determined alone, with the option values the
// search found for each (`found`, in their order).
void AddWhatChangesAlone(QV_ModelType* root, const std::vector<UserValue>& values, const std::vector<Alone>& alone,
                         const std::vector<std::vector<OptionValue>>& found, std::vector<ReplacedValue>& out) {
    for (size_t i = 0; i < alone.size(); ++i) {
        ReplacedValue& r = out[alone[i].at];
        const std::vector<OptionValue>& options = found[i];
        r.why = alone[i].equations + (alone[i].rows == 1 ? " determines" : " determine") +
                " it alone" + (options.empty() ? "" : " with " + OptionsNow(root, options)) +
                ", so no value freed in its place lets it be fixed";
        if (options.empty()) continue;
        r.hold = "give " + OptionsText(options) + " (" + SetAdvice(values, options.front().path, options.front().value) +
                 "), under which equations that read a value that can be freed determine it; then fix it (" +
                 SetAdvice(values, r.path + ".SPEC", "Fixed") + ") and free such a value in its place";
    }
}

}  // namespace

std::string FollowedValue::Text() const {
    if (!member) return "";
    std::string s = path + (fixedVariable ? ", which is fixed, " : ", a parameter, ") + "through ";
    for (size_t i = 0; i < through.size(); ++i) s += (i ? ", " : "") + through[i];
    return s;
}

FollowedValue Follows(QV_ModelType* root, const QV_VarParam& v) {
    return EndOf(&v) == LinkEnd::Passes ? Links(root).Follow(v) : FollowedValue();
}

std::string ReplacedValue::Text() const {
    std::string s = path + " = " + given + " given";
    if (by.empty()) return s;
    if (held.empty()) return s + ": after " + by + " the member is no longer there";
    s += ", " + held + " after " + by + (why.empty() ? "" : ": " + why);
    return hold.empty() ? s : s + "; to hold it, " + hold;
}

std::string UnreadValue::Text() const {
    return path + " = " + given + " given: no equation of the solved system reads " + (variable == path ? "it" : variable) +
           why;
}

namespace {

// The values replaced (ReplacedUserValues), each variable that equations
// determine alone left in `alone` for the search of what changes that.
std::vector<ReplacedValue> Replaced(QV_ModelType* root, const std::vector<UserValue>& values, bool solved,
                                    const InletHold& atInlet, std::vector<Alone>& alone) {
    std::vector<ReplacedValue> out;
    std::optional<Links> links;  // read where a value the solve replaced needs them
    std::optional<Decomposition> parts;  // of the solved system, where one needs it
    for (const UserValue& u : values) {
        if (!u.object.empty()) continue;
        ReplacedValue r;
        r.path = u.path;
        r.given = u.text;
        QV_VarParamProp* t = FindByPath(root, u.path);
        if (!t) t = QV_Flowsheet::Get().Global(u.path);
        // The set-up gave the value to a member that was there: one that is
        // gone went with the sets or arrays the lifecycle sized anew.
        if (!t) {
            r.by = "the lifecycle";
            out.push_back(r);
            continue;
        }
        // The slot the user's value went to; a value of another origin took
        // its place (the member made anew holds its default).
        const QV_Slot* slot = SlotOf(t);
        if (slot && slot->Origin() != QV_Origin::User) {
            const std::string held = slot->HasValue() ? slot->Value().Text() : std::string();
            // The value given, held by another origin (an internal index
            // set that the model sizes from its options, made as given):
            // nothing was replaced.
            if (HoldsGiven(*t, *slot, u.text)) continue;
            r.by = "the lifecycle";
            r.held = !slot->HasValue() ? "(no value)" : held.empty() ? "\"\"" : held;
            if (slot->HasValue() && (dynamic_cast<QV_REALVARIABLE*>(t) || dynamic_cast<QV_REALPARAMETER*>(t))) {
                r.real = true;
                r.number = dynamic_cast<QV_VarParam*>(t)->NumericValue();
            }
            // A model value in the user's place: an internal index set the
            // model sizes from its options, or a member made anew that its
            // statement assigned. Otherwise the member is another, made
            // anew with its default.
            r.why = slot->Origin() == QV_Origin::Model
                        ? "statement " + std::to_string(slot->Value().Statement()) + " of its model assigned it"
                        : std::string("the member was made anew, and holds its default");
            out.push_back(r);
            continue;
        }
        // A variable the equations determine holds the solution, not the
        // value given, where the two differ as the report prints them.
        auto* var = dynamic_cast<QV_REALVARIABLE*>(t);
        double given = 0;
        if (!solved || !var || var->SpecKind() == QV_SPEC_FIXED || !ReadNumber(u.text, given).empty()) continue;
        const double now = var->NumericValue();
        if (NumberText(now, "%.10g") == NumberText(given, "%.10g")) continue;
        r.by = "the steady solve";
        r.real = true;
        r.number = now;
        r.held = NumberText(now, "%.10g");
        if (!links) links.emplace(root);
        r.follows = links->Follow(*var);
        if (!r.follows.member) {
            // Fixed, it takes a value freed in its place, unless equations
            // that read no value that could be freed determine it.
            SystemPattern held;
            if (!parts) parts = Decompose(Incidence(BuildSystem(root, TimeView::Steady, nullptr, false)), false);
            if (const std::vector<int> rows = RowsDeterminingAlone(root, *var, held, &*parts); !rows.empty()) {
                alone.push_back({out.size(), u.path, EquationsText(root, held, rows), rows.size()});
            } else {
                r.why = "the equations determine it, so the value given is only where the solve starts";
                r.hold = "fix it (" + SetAdvice(values, u.path + ".SPEC", "Fixed") + ") and free a value in its place";
            }
        } else {
            r.why = "it follows " + r.follows.Text();
            std::string why;
            if (!atInlet || !atInlet(r.follows.path, u.text, r.hold, why))
                r.hold = "give " + r.follows.path + " (" + SetAdvice(values, r.follows.path, u.text) + ")";
            if (!why.empty()) r.why += "; " + why;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The values no equation of the solved system reads (NotesOnUserValues),
// without what would read them.
std::vector<UnreadValue> Unread(QV_ModelType* root, const std::vector<UserValue>& values) {
    std::vector<UnreadValue> out;
    const SystemPattern s = BuildSystem(root, TimeView::Steady, nullptr, false);
    for (const UserValue& u : values) {
        if (!u.object.empty()) continue;
        QV_VarParamProp* t = FindByPath(root, u.path);
        const QV_Slot* slot = SlotOf(t);
        std::string variable;
        const QV_REALVARIABLE* v = VariableOf(root, u.path, t, variable);
        // A value the lifecycle replaced is named as replaced.
        if (!v || !slot || slot->Origin() != QV_Origin::User || ReadsValue(s, v)) continue;
        out.push_back({u.path, u.text, variable, {}, ""});
    }
    return out;
}

}  // namespace

UserValueNotes NotesOnUserValues(QV_ModelType* root, const std::vector<UserValue>& values, bool solved,
                                 const InletHold& atInlet, const Setup* setup, const ModelMaker& make, bool unread) {
    UserValueNotes n;
    if (!root) return n;
    std::vector<Alone> alone;
    n.replaced = Replaced(root, values, solved, atInlet, alone);
    if (solved && unread) n.unread = Unread(root, values);
    // One search for both kinds: a model made for an option value serves
    // every variable of either that tries it.
    std::vector<OptionSearch> searches;
    for (const Alone& a : alone) searches.push_back(AloneSearch(a.path));
    for (const UnreadValue& u : n.unread) searches.push_back(ReadSearch(u.variable));
    std::vector<std::vector<OptionValue>> found(searches.size());
    if (setup && setup->make && !searches.empty()) found = OptionsThatMake(root, *setup, searches);
    const auto unreadFound = found.begin() + static_cast<std::ptrdiff_t>(alone.size());
    AddWhatChangesAlone(root, values, alone, {found.begin(), unreadFound}, n.replaced);
    std::vector<Readers> readers(n.unread.size());
    std::vector<std::string> variables;
    for (size_t i = 0; i < n.unread.size(); ++i) {
        readers[i].options = unreadFound[static_cast<std::ptrdiff_t>(i)];
        variables.push_back(n.unread[i].variable);
    }
    PortsThatRead(root, variables, setup, make, readers);
    for (size_t i = 0; i < n.unread.size(); ++i) {
        n.unread[i].readers = readers[i];
        n.unread[i].why = ReadersText(root, readers[i]);
    }
    return n;
}

std::vector<ReplacedValue> ReplacedUserValues(QV_ModelType* root, const std::vector<UserValue>& values, bool solved,
                                              const InletHold& atInlet, const Setup* setup) {
    return NotesOnUserValues(root, values, solved, atInlet, setup, {}, false).replaced;
}

}  // namespace kvhost
