// A configuration as a user gives it to the platform: the flowsheet's
// components, named component lists, option sets and global structures, and
// for a model the streams connected to its ports, the variables matched
// across them, the phases of multi-stream connections and user values.
// Shared by korvel-inspect and the tests, so both reach a branch alike.
#include "kvhost/lifecycle.h"
#include "kvhost/loader.h"
#include "kvhost/remedies.h"
#include "kvhost/setup.h"
#include "kvhost/text.h"
#include "kvhost/walk.h"

#include "databank.h"
#include "duviza/structure.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_set>

namespace kvhost {

namespace {

// The first name a list holds twice (ignoring case), "" when none.
std::string Twice(const std::vector<std::string>& names) {
    // Names are equal ignoring case as qv_stricmp compares them: byte by
    // byte, each lowered.
    std::unordered_set<std::string> seen;
    for (const std::string& n : names) {
        std::string folded = n;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!seen.insert(std::move(folded)).second) return n;
    }
    return "";
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
    return s.empty() ? "none" : s;
}

// What a step returns while its target does not exist yet (the model has
// not sized the array that will hold it).
const std::string kNotYet = "\x01not yet";

// A step of the set-up of one object: "" when done, kNotYet while its
// target is missing (`last` false), else what is wrong.
using Step = std::function<std::string(bool last)>;

// Runs the steps in order; those whose targets are missing are tried again
// after the object sized its sets and arrays, as long as that makes
// progress, since a user value (a set, a connection) can size the arrays
// that hold the targets of others. Every step runs: what is wrong comes back
// one entry per failed step, each the whole text the step returned.
std::vector<std::string> RunStepEntries(QV_ModelType* root, const std::vector<Step>& steps, bool* settled = nullptr) {
    std::vector<const Step*> pending;
    for (const Step& s : steps) pending.push_back(&s);
    std::vector<std::string> errors;
    bool sized = false, last = false, done = false;
    while (!pending.empty()) {
        std::vector<const Step*> next;
        done = false;
        for (const Step* s : pending) {
            std::string r = (*s)(last);
            if (r == kNotYet) next.push_back(s);
            else if (!r.empty()) errors.push_back(std::move(r));
            else done = true;
        }
        if (next.empty()) break;
        if (last) {
            errors.push_back("a set-up step found no target");
            break;
        }
        // Once a round after sizing changed nothing, one more round reports
        // what is missing.
        if (sized && next.size() == pending.size()) {
            last = true;
        } else {
            const LifecycleResult life = RunAssignments(root);
            if (!life.settled) {
                errors.push_back(life.error);
                break;
            }
            sized = true;
        }
        pending.swap(next);
    }
    // The last round only names the targets that the round before, right
    // after a sizing that settled, found missing: unless one of its steps
    // did its work after all, nothing changed since that sizing.
    if (settled) *settled = last && !done;
    return errors;
}

std::string RunSteps(QV_ModelType* root, const std::vector<Step>& steps) { return JoinLines(RunStepEntries(root, steps)); }

const char* StatusText(QV_AssignStatus s) {
    switch (s) {
        case QV_ASSIGN_OK: return "accepted";
        case QV_ASSIGN_OVERRIDDEN: return "overridden by a value of higher precedence";
        case QV_ASSIGN_INVALID: return "not one of the valid values";
        case QV_ASSIGN_WRONG_KIND: return "a value of the wrong kind for this member";
        case QV_ASSIGN_NOT_ASSIGNABLE: return "not assignable";
    }
    return "refused";
}

// A user's text as a message repeats it: a long one (a set of thousands of
// elements) by its head and tail.
std::string Abridged(const std::string& text) {
    constexpr size_t kEnd = 40;
    if (text.size() <= 2 * kEnd + 5) return text;
    return text.substr(0, kEnd) + " ... " + text.substr(text.size() - kEnd);
}

}  // namespace

bool ValidRange(const QV_VarParamProp& target, long long& lower, long long& upper) {
    if (auto* p = dynamic_cast<const QV_INTEGERPARAMETER*>(&target)) {
        lower = p->ValidLower();
        upper = p->ValidUpper();
        return true;
    }
    if (dynamic_cast<const QV_Set*>(&target)) {
        lower = 0;
        upper = QV_Set::kMaxElements;
        return true;
    }
    return false;
}

// Why a value was refused, with the limit that it broke where there is one.
std::string RefusalText(const QV_VarParamProp& target, QV_AssignStatus s) {
    if (s == QV_ASSIGN_INVALID) {
        if (auto* p = dynamic_cast<const QV_INTEGERPARAMETER*>(&target))
            return "outside the valid range " + std::to_string(p->ValidLower()) + " to " +
                   std::to_string(p->ValidUpper()) + "; the value stays " + std::to_string(p->fv());
        if (auto* set = dynamic_cast<const QV_Set*>(&target))
            return "more than " + std::to_string(QV_Set::kMaxElements) + " elements; the set keeps its " +
                   std::to_string(set->Count()) + " elements";
    }
    return StatusText(s);
}

std::vector<std::string> ValidValues(const QV_VarParamProp& target) {
    std::vector<std::string> valid;
    if (auto* p = dynamic_cast<const QV_STRINGPARAMETER*>(&target)) {
        const SUValue list = p->ValidValues();
        for (int i = 0; i < list.SetSize(); ++i) valid.push_back(list.StringAt(i));
    }
    return valid;
}

std::string ValidValuesText(const QV_VarParamProp& target) {
    std::string valid;
    for (const std::string& v : ValidValues(target)) valid += (valid.empty() ? "" : ", ") + v;
    return valid;
}

bool OptionIs(const QV_STRINGPARAMETER* option, const std::string& text) {
    const char* held = option ? option->CurrentValue().String() : nullptr;
    return held && SUValue::CompareCI(held, text.c_str()) == 0;
}

bool OptionIs(QV_ModelType* object, const std::string& path, const std::string& text) {
    return OptionIs(dynamic_cast<const QV_STRINGPARAMETER*>(FindByPath(object, path)), text);
}

std::string UserRefusal(const QV_VarParamProp& target, QV_AssignStatus s, const std::string& text) {
    const std::string got = ", got \"" + text + "\"";
    if (s == QV_ASSIGN_WRONG_KIND) {
        auto* attr = dynamic_cast<const QV_Attribute*>(&target);
        if (attr && attr->AttributeKind() == QV_Attribute::Spec)
            return "takes Fixed, Free or Initial" + got + DidYouMean(text, {"Fixed", "Free", "Initial"});
        if (dynamic_cast<const QV_LOGICALPARAMETER*>(&target)) {
            std::string words;
            std::vector<std::string> each;
            for (const auto& [yes, no] : kLogicalWords) {
                words += std::string(words.empty() ? "" : ", ") + yes + "/" + no;
                each.insert(each.end(), {yes, no});
            }
            return "takes true or false (" + words + ")" + got + DidYouMean(text, each);
        }
        long long whole = 0;
        if (dynamic_cast<const QV_INTEGERPARAMETER*>(&target))
            return ReadWholeNumber(text, INT32_MIN, INT32_MAX, whole);
        if (auto* set = dynamic_cast<const QV_Set*>(&target); set && set->IsIntegerSet())
            return "takes whole numbers ({1,2,3})" + got;
        double number = 0;
        if (dynamic_cast<const QV_VarParam*>(&target) || (attr && attr->AttributeKind() != QV_Attribute::Valid))
            if (std::string e = ReadNumber(text, number); !e.empty()) return e;
    }
    std::string why = RefusalText(target, s);
    if (s == QV_ASSIGN_INVALID)
        if (const std::string valid = ValidValuesText(target); !valid.empty())
            why += "; valid: " + valid + DidYouMean(text, ValidValues(target));
    return why;
}

namespace {

// A member below the model, else a flowsheet global of that name (one that
// a sub-model links, not the model itself).
QV_VarParamProp* FindTarget(QV_ModelType* root, const std::string& path) {
    if (QV_VarParamProp* t = FindByPath(root, path)) return t;
    return QV_Flowsheet::Get().Global(path);
}

// Adds a name unless it is empty or there (ignoring case).
void AddName(std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) return;
    for (const auto& n : names)
        if (SameName(n, name)) return;
    names.push_back(name);
}

std::string Where(const std::string& object) { return object.empty() ? std::string() : object + ":"; }

// Where a value's path goes through a reference to a global structure, how
// its member is set: through the structure ("Chemistry.GLOBAL:METHOD"), or
// where the structure has no member of that name, its nearest. "" where the
// path goes through no reference that names one.
std::string ThroughStructure(QV_ModelType* root, const UserValue& u) {
    const std::optional<ThroughReference> r = FindThroughReference(root, u.path);
    if (!r || r->structure.empty()) return "";
    auto form = [&](const std::string& member) {
        return "--set \"" + r->structure + ":" + member + "=" + Abridged(u.text) + "\"";
    };
    const std::string is = "; " + r->reference + " is a reference to the global structure " + r->structure;
    if (!r->reached || FindByPath(r->reached, r->rest))
        return is + ": set its " + r->rest + " through the structure (" + form(r->rest) + ")";
    std::vector<std::string> forms;
    for (const std::string& p : NearestPaths(r->reached, r->rest)) forms.push_back(form(p));
    return is + ", which has no member " + r->rest + (forms.empty() ? "" : "; did you mean " + Alternatives(forms) + "?");
}

// A member that does not exist, named in a step's line that waits for
// what would make it exist (MissingElements, one search for all the steps
// of a set-up): the line as the step gives it and the member's path.
struct Awaiting {
    std::string line, path;
};

// What a step returns for a line that waits: kAwaits, then the index of
// the line among those that wait. It is told apart as the whole of what a
// step returned, as kNotYet is, so that no user text within a line can
// pass for it.
const char kAwaits = '\x02';

// A user value's step; with `awaiting`, a member that does not exist waits
// there for what would make it exist.
Step ValueStep(QV_ModelType* root, const UserValue& u, std::vector<Awaiting>* awaiting = nullptr) {
    return [root, &u, awaiting](bool last) -> std::string {
        QV_VarParamProp* t = FindTarget(root, u.path);
        if (!t && !last) return kNotYet;
        if (!t) {
            const std::string line = "--set " + Where(u.object) + u.path + ": no such member";
            std::string why = ThroughStructure(root, u);
            if (why.empty()) why = DidYouMeanPath(root, u.path);
            if (!why.empty() || !awaiting) return line + why;
            awaiting->push_back({line, u.path});
            return kAwaits + std::to_string(awaiting->size() - 1);
        }
        const QV_AssignStatus st = SetUserText(*t, u.text);
        if (st != QV_ASSIGN_OK)
            return "--set " + Where(u.object) + u.path + "=" + Abridged(u.text) + ": refused, " +
                   UserRefusal(*t, st, Abridged(u.text));
        return "";
    };
}

// The user values, of those below `object`, that a valid set given after
// them does not hold, one line each as a value refused when it is given:
// an option whose valid set a model statement gives (a set of the
// option's own, not of its type) takes any text until that statement runs,
// and the model reads a text outside it as no value it knows. A value the
// set holds in another letter case is the one it names, as the model reads
// it.
std::vector<std::string> OutsideValidSets(QV_ModelType* root, const std::vector<UserValue>& values,
                                          const std::string& object = "") {
    std::vector<std::string> out;
    for (const UserValue& u : values) {
        if (!SameName(u.object, object)) continue;
        auto* option = dynamic_cast<QV_STRINGPARAMETER*>(FindTarget(root, u.path));
        if (!option || option->ValueSlot().Origin() != QV_Origin::User ||
            option->Check(option->CurrentValue()) != QV_ASSIGN_INVALID)
            continue;
        out.push_back("--set " + Where(u.object) + u.path + "=" + Abridged(u.text) + ": refused, " +
                      UserRefusal(*option, QV_ASSIGN_INVALID, Abridged(u.text)));
    }
    return out;
}

// The steps' entries with each that waits given its line and what would
// make its member exist, found for all of them at once.
std::string WithWhatMakesThem(QV_ModelType* root, const Setup& s, std::vector<std::string> entries,
                              const std::vector<Awaiting>& awaiting) {
    std::vector<AwaitingLine> waiting;
    for (size_t i = 0; i < awaiting.size(); ++i) {
        const std::string marker = kAwaits + std::to_string(i);
        for (size_t e = 0; e < entries.size(); ++e)
            if (entries[e] == marker) {
                entries[e] = awaiting[i].line;
                waiting.push_back({e, awaiting[i].path});
            }
    }
    AddWhatMakesThem(root, s, entries, waiting);
    return JoinLines(entries);
}

// The port a connection names; "" or what is wrong (kNotYet while the path
// may still come about).
std::string FindPort(QV_ModelType* root, const std::string& path, bool last, QV_PortType*& port) {
    QV_VarParamProp* t = FindByPath(root, path);
    port = dynamic_cast<QV_PortType*>(t);
    if (port) return "";
    if (t) return path + " is not a port";
    return last ? "no port " + path + DidYouMeanPath(root, path) : kNotYet;
}

// Every variable of a port's own members and of their array elements.
template <class F>
void EachPortVariable(QV_Container& c, F f) {
    for (int i = 0; i < c.PropertyCount(); ++i) {
        QV_Containable* p = c.Property(i);
        if (auto* v = dynamic_cast<QV_Variable*>(p)) f(*v);
        if (auto* arr = dynamic_cast<QV_Matrix*>(p))
            for (int e = 0; e < arr->ElementCount(); ++e)
                if (auto* v = dynamic_cast<QV_Variable*>(arr->ElementAt(e))) f(*v);
    }
}

}  // namespace

const std::vector<std::string>& ComponentListOptions() {
    static const std::vector<std::string> names = {"CATA-ATT", "CATALYST", "CHEMISTRY", "POLY-ATT",
                                                   "POLYMER",  "SEGMENTS", "SITES",     "TRUE-COMP"};
    return names;
}

std::string ConnectStream(QV_ModelType* root, const Connection& c) {
    QV_PortType* port = nullptr;
    std::string error = FindPort(root, c.port, true, port);
    if (!error.empty()) return error;
    auto* multi = dynamic_cast<QV_MULTIPORT_BaseType*>(port);
    if (!multi) {
        if (!c.name.empty()) return c.port + " is a single port: it takes no named connection (" + c.name + ")";
        if (port->Connected()) return c.port + " is connected already";
        port->SetConnected(true);
        return "";
    }
    if (c.name.empty()) return c.port + " takes several streams: name the connection (" + c.port + ":NAME)";
    if (multi->ConnectionSet().Value() >= c.name.c_str()) return c.port + ":" + c.name + " is connected already";
    if (!multi->Connect(c.name.c_str())) {
        // Its connections are a set of names, which holds as many as any set.
        if (multi->ConnectionSet().Count() >= QV_Set::kMaxElements)
            return c.port + ":" + c.name + ": the port holds at most " + std::to_string(QV_Set::kMaxElements) +
                   " connections and has them all";
        return c.port + ":" + c.name + ": the port made no connection";
    }
    return "";
}

namespace {

// The element of a connection's phase (null, with what is wrong, when there
// is none yet or none at all).
QV_STRINGPARAMETER* ConnectionPhase(QV_ModelType* root, const Connection& c, std::string* error) {
    auto fail = [&](const std::string& e) -> QV_STRINGPARAMETER* {
        if (error) *error = e;
        return nullptr;
    };
    auto* multi = dynamic_cast<QV_MULTIPORT_BaseType*>(FindByPath(root, c.port));
    if (!multi) return fail(c.port + " is not a multi-stream port");
    auto* owner = dynamic_cast<QV_Container*>(multi->Owner());
    if (!owner) return fail(c.port + " has no owner");
    // The owner's array of texts over the port's connection names, the one
    // array of string parameters that runs over that set alone. Its elements
    // all come from one CreateElement, so the first tells their class; the
    // connection's element is then one indexed look-up, which keeps a phase
    // at the same cost however many connections the port already has.
    QV_BASE_S* phases = nullptr;
    for (int i = 0; i < owner->PropertyCount(); ++i) {
        auto* arr = dynamic_cast<QV_BASE_S*>(owner->Property(i));
        if (!arr || arr->Dimensions() != 1 || arr->DimSet(0) != &multi->ConnectionSet()) continue;
        if (arr->ElementCount() == 0 || !dynamic_cast<QV_STRINGPARAMETER*>(arr->ElementAt(0))) continue;
        if (phases) return fail(c.port + ": more than one array of its owner runs over its connections");
        phases = arr;
    }
    if (!phases) return fail(c.port + ": its owner keeps no phase for its connections");
    if (auto* phase = dynamic_cast<QV_STRINGPARAMETER*>(phases->Find(c.name.c_str()))) return phase;
    return fail(c.port + ": no connection " + c.name);
}

}  // namespace

std::string SetConnectionPhase(QV_ModelType* root, const Connection& c) {
    std::string error;
    QV_STRINGPARAMETER* phase = ConnectionPhase(root, c, &error);
    if (!phase) return error;
    const QV_AssignStatus st = SetUserText(*phase, c.phase);
    if (st == QV_ASSIGN_OK) return "";
    return "bad phase " + c.phase + " for " + c.port + ":" + c.name + " (" + UserRefusal(*phase, st, c.phase) + ")";
}

std::string MatchVariables(QV_ModelType* root, const std::string& path) {
    QV_VarParamProp* t = FindByPath(root, path);
    if (auto* v = dynamic_cast<QV_Variable*>(t)) {
        v->SetMatched(true);
        return "";
    }
    if (auto* port = dynamic_cast<QV_PortType*>(t)) {
        EachPortVariable(*port, [](QV_Variable& v) { v.SetMatched(true); });
        return "";
    }
    return t ? path + " is neither a variable nor a port" : "no variable or port " + path + DidYouMeanPath(root, path);
}

std::string ApplyUserValues(QV_ModelType* root, const std::vector<UserValue>& values) {
    std::vector<Step> steps;
    for (const UserValue& u : values) steps.push_back(ValueStep(root, u));
    return RunSteps(root, steps);
}

std::vector<std::string> FollowedLists(QV_ModelType* root) {
    std::vector<std::string> out;
    for (const Node& n : Walk(root)) {
        AddName(out, (*n.model->ComponentList()).ListName());
        for (int i = 0; i < n.model->PropertyCount(); ++i)
            if (auto* l = dynamic_cast<QV_COMPONENTLISTNAME*>(n.model->Property(i))) AddName(out, l->ListName());
    }
    return out;
}

namespace {

// What a configuration gives twice: a component of a list, a list, an
// option set, a user value's target, a matched path (a connection made
// twice is refused where it is made). One line each.
std::string GivenTwice(const Setup& s) {
    std::vector<std::string> lines;
    if (const std::string c = Twice(s.components); !c.empty()) lines.push_back("component " + c + " is listed twice");
    auto named = [&](const std::vector<NamedList>& v, const char* what) {
        std::vector<std::string> names;
        for (const auto& [name, elements] : v) {
            names.push_back(name);
            if (const std::string e = Twice(elements); !e.empty())
                lines.push_back(std::string(what) + " " + name + " lists " + e + " twice");
        }
        if (const std::string n = Twice(names); !n.empty())
            lines.push_back(std::string(what) + " " + n + " is given twice");
    };
    named(s.lists, "component list");
    named(s.options, "option set");
    std::vector<std::string> targets;
    for (const UserValue& u : s.values) targets.push_back(u.object.empty() ? u.path : u.object + ":" + u.path);
    if (const std::string t = Twice(targets); !t.empty()) lines.push_back("a value for " + t + " is given twice");
    if (const std::string m = Twice(s.matched); !m.empty()) lines.push_back(m + " is matched twice");
    return JoinLines(lines);
}

}  // namespace

std::string ConfigureFlowsheet(const Library& lib, const Setup& s) {
    if (std::string twice = GivenTwice(s); !twice.empty()) return twice;
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    HandIntegerRanges(s.sizeRanges);
    if (s.sizes) DeclareIntegerRanges(*s.sizes);
    if (s.haveComponents) fs.SetComponents(s.components);
    const auto& known = ComponentListOptions();
    std::string meant;
    for (const auto& [name, comps] : s.lists) {
        if (FindName(known, name, meant) >= 0)
            return name + " is an option set, not a component list (--option " + name + "=...)";
        fs.SetComponentList(name, comps);
    }
    for (const auto& [name, elems] : s.options) {
        if (FindName(known, name, meant) < 0)
            return "unknown option set " + name + " (known: " + JoinNames(known) + ")" + meant;
        fs.SetOption(name, elems);
    }
    std::vector<std::string> given;
    for (const GlobalStructure& g : s.structures) given.push_back(g.name);
    for (const UserValue& u : s.values) {
        if (u.object.empty()) continue;
        if (FindName(given, u.object, meant) < 0)
            return "--set " + u.object + ":" + u.path + ": no global structure " + u.object +
                   " given (--global-structure " + u.object + "=TYPE)" + meant;
    }
    for (size_t i = 0; i < s.structures.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameName(s.structures[j].name, s.structures[i].name))
                return "global structure " + s.structures[i].name + " given twice";
    return MakeGlobalStructures(lib, s);
}

std::string MakeGlobalStructures(const Library& lib, const Setup& s) {
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    for (const GlobalStructure& g : s.structures) {
        std::string error;
        QV_ModelType* obj = CreateModel(lib, g.type, &error);
        if (!obj) return "cannot create global structure " + g.name + " of type " + g.type + ": " + error;
        // The flowsheet takes over our reference; it releases the object if
        // anything below fails.
        fs.SetStructure(g.name, obj);
        std::vector<UserValue> own;
        for (const UserValue& u : s.values)
            if (SameName(u.object, g.name)) own.push_back(u);
        error = ApplyUserValues(obj, own);
        if (!error.empty()) return error;
        const LifecycleResult life = RunAssignments(obj);
        if (std::string outside = JoinLines(OutsideValidSets(obj, own, g.name)); !outside.empty()) return outside;
        if (!life.settled) return "global structure " + g.name + ": " + life.error;
    }
    return "";
}

std::string ConfigureModel(QV_ModelType* root, const Setup& s, bool* settled) {
    if (settled) *settled = false;
    std::vector<Step> steps;
    for (const Connection& c : s.connections)
        steps.push_back([root, &c](bool last) {
            QV_PortType* port = nullptr;
            const std::string error = FindPort(root, c.port, last, port);
            return error.empty() ? ConnectStream(root, c) : error;
        });
    // A port's variables are matched once the port has sized its arrays
    // (below); a variable as soon as it is there.
    std::vector<const std::string*> ports;
    for (const std::string& path : s.matched)
        steps.push_back([root, &path, &ports](bool last) {
            QV_VarParamProp* t = FindByPath(root, path);
            if (dynamic_cast<QV_PortType*>(t)) return ports.push_back(&path), std::string();
            return t || last ? MatchVariables(root, path) : kNotYet;
        });
    std::vector<Awaiting> awaiting;
    for (const UserValue& u : s.values)
        if (u.object.empty()) steps.push_back(ValueStep(root, u, &awaiting));
    // A phase goes to an element of the owner's array over the connection
    // names, which exists once the owner has sized that array.
    for (const Connection& c : s.connections)
        if (!c.phase.empty())
            steps.push_back([root, &c](bool last) {
                const bool ready = ConnectionPhase(root, c, nullptr) != nullptr;
                return ready || last ? SetConnectionPhase(root, c) : kNotYet;
            });
    // A value outside the valid set that a statement gave its option once
    // the steps ran assignments comes before what went wrong besides, which
    // may follow from it.
    bool stepsSettled = false;
    std::vector<std::string> entries = RunStepEntries(root, steps, &stepsSettled);
    std::vector<std::string> lines = OutsideValidSets(root, s.values);
    lines.insert(lines.end(), entries.begin(), entries.end());
    std::string error = WithWhatMakesThem(root, s, std::move(lines), awaiting);
    if (!error.empty() || ports.empty()) {
        if (settled) *settled = stepsSettled;
        return error;
    }
    const LifecycleResult life = RunAssignments(root);
    lines = OutsideValidSets(root, s.values);
    if (!life.settled) lines.push_back(life.error);
    for (size_t i = 0; i < ports.size() && life.settled; ++i)
        if (error = MatchVariables(root, *ports[i]); !error.empty()) {
            lines.push_back(error);
            break;
        }
    return JoinLines(lines);
}

std::vector<std::string> KnownComponents() {
    std::vector<std::string> out;
    for (const qvr::Component& c : qvr::Databank()) out.push_back(c.name);
    return out;
}

std::string CheckConfiguration(QV_ModelType* root, const Setup& s) {
    // Every option the user gave holds a value of the valid set its model
    // gave it; what else is wrong may follow from one that does not.
    if (std::string outside = JoinLines(OutsideValidSets(root, s.values)); !outside.empty()) return outside;
    // The property routines know the components of their databank alone:
    // an object that calls them with another would fail at every call, so
    // such a component is refused here, with the ones they know.
    std::vector<std::string> unknown;
    const QV_Flowsheet& fs = QV_Flowsheet::Get();
    for (const Node& n : Walk(root)) {
        if (n.model->ProcRecord().Calls().empty()) continue;
        const char* list = (*n.model->ComponentList()).ListName();
        for (const std::string& c : list && *list ? fs.ComponentList(list) : fs.Components())
            if (!qvr::FindComponent(c.c_str())) AddName(unknown, c);
    }
    if (!unknown.empty()) {
        // The nearest known name of each, where one is close.
        std::string meant;
        for (const std::string& c : unknown)
            if (const std::string near = Alternatives(NearestNames(c, KnownComponents())); !near.empty())
                meant += (meant.empty() ? "; did you mean " : ", ") + near + (unknown.size() > 1 ? " for " + c : "");
        return "unknown component" + std::string(unknown.size() > 1 ? "s " : " ") + JoinNames(unknown) +
               ": the property routines know " + JoinNames(KnownComponents()) + " (docs/stand-in-physics.md)" +
               (meant.empty() ? "" : meant + "?");
    }
    const std::vector<std::string> followed = FollowedLists(root);
    std::string meant;
    for (const auto& [name, comps] : s.lists)
        if (FindName(followed, name, meant) < 0)
            return "no component list of the model follows the list " + name + " (lists followed: " +
                   JoinNames(followed) + ")" + meant;
    // A structure counts when a reference names it, even one that refuses
    // it for its type.
    std::vector<std::string> named;
    for (const Node& n : Walk(root))
        for (int i = 0; i < n.model->PropertyCount(); ++i)
            if (auto* ref = dynamic_cast<QV_GlobalStructureRefBase*>(n.model->Property(i)))
                AddName(named, ref->CurrentValue().String());
    for (const GlobalStructure& g : s.structures)
        if (FindName(named, g.name, meant) < 0)
            return "no structure reference of the model names the global structure " + g.name +
                   " (names: " + JoinNames(named) + ")" + meant;
    return "";
}

}  // namespace kvhost
