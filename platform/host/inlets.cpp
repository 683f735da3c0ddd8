// Inlet ports fixed at a state: the flow, temperature, pressure and
// composition as given, the dependent stream variables from the model's
// hook, so that a steady solve starts from an inlet its receiving object
// agrees with.
#include "kvhost/inlets.h"

#include "kvhost/lifecycle.h"
#include "kvhost/names.h"
#include "kvhost/remedies.h"
#include "kvhost/residuals.h"
#include "kvhost/setup.h"
#include "kvhost/steady.h"
#include "kvhost/text.h"
#include "kvhost/uservalues.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kvhost {

namespace {

// The inlet ports of a model: its port members declared as inputs.
std::vector<std::string> InletPorts(QV_ModelType* root) {
    std::vector<std::string> out;
    for (int i = 0; i < root->PropertyCount(); ++i) {
        QV_Containable* p = root->Property(i);
        if (p && p->DeclaredDirection() == QV_DIR_INPUT && dynamic_cast<QV_ModelType*>(p)) out.push_back(p->Name());
    }
    return out;
}

// The other variables of a state by the names the model gives them below
// the port (a name in another letter case, or with blanks in its keys,
// is the member it finds); "" or what is wrong, a line each (one member
// given twice).
std::string MemberNames(QV_ModelType* root, const std::string& port, InletState& s) {
    std::string errors;
    const auto names = OperandNames(root);
    std::map<std::string, double> more;
    const std::string prefix = port + ".";
    for (const auto& [name, value] : s.more) {
        std::string member = name;
        auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, prefix + name));
        if (auto it = v ? names.find(v) : names.end(); it != names.end() && it->second.rfind(prefix, 0) == 0)
            member = it->second.substr(prefix.size());
        if (!more.emplace(member, value).second)
            errors += (errors.empty() ? "" : "\n") + prefix + member + " given twice";
    }
    s.more = more;
    return errors;
}

// Why a value the hook computes is not one to give.
const char* const kComputedFromState =
    "it is computed from the inlet's state (F, T, P and composition) by the object that receives the stream";

// The fixed values of an inlet port at a state, by member name below the
// port: F, T, P, Z and the other variables given as given, the dependent
// ones from the hook (their names to `computed`, where given), AV at its
// value unless given. A value the hook computes is not one to give: it is
// refused, not replaced. "" or what is wrong, a line each; `library` is
// set where the hook found the library at fault.
std::string InletValuesAt(QV_ModelType* root, const std::string& port, InletState s, const ModelHooks& hooks,
                          std::vector<NamedValue>& values, bool* avAsItStands = nullptr,
                          std::vector<std::string>* computed = nullptr, bool* library = nullptr) {
    std::string errors = MemberNames(root, port, s);
    auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : "\n") + e; };
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    std::vector<double> z;
    std::vector<NamedValue> given = {{"F", s.F}, {"T", s.T}, {"P", s.P}};
    for (const auto& [name, value] : s.more) given.push_back({name, value});
    for (const NamedValue& v : given)
        if (!std::isfinite(v.value))
            fail(port + "." + v.name + " = " + NumberText(v.value, "%.17g") + " is not a finite number");
    if (const std::string e = Composition(s, comps, z); !e.empty()) fail(port + ": " + e);
    if (!errors.empty()) return errors;
    if (!hooks.inlet) return port + ": no model hook computes an inlet's dependent values for this model";
    const InletValues dependent = hooks.inlet(root, port, s);
    if (library && dependent.library) *library = true;
    if (!dependent.error.empty()) return port + ": " + dependent.error;
    for (const NamedValue& d : dependent.values)
        if (s.more.count(d.name))
            fail(port + "." + d.name + " = " + NumberText(s.more.at(d.name)) + ": not a value to give: " +
                 kComputedFromState);
    if (!errors.empty()) return errors;
    values = given;
    for (size_t i = 0; i < comps.size(); ++i) values.push_back({"Z(" + comps[i] + ")", z[i]});
    values.insert(values.end(), dependent.values.begin(), dependent.values.end());
    if (computed)
        for (const NamedValue& d : dependent.values) computed->push_back(d.name);
    if (auto* av = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".AV")); av && !s.more.count("AV")) {
        values.push_back({"AV", av->NumericValue()});
        if (avAsItStands) *avAsItStands = true;
    }
    for (const NamedValue& v : values) {
        const std::string path = port + "." + v.name;
        QV_VarParamProp* target = FindByPath(root, path);
        if (!target || !FindByPath(root, path + ".SPEC") || !dynamic_cast<QV_REALVARIABLE*>(target)) {
            // The nearest of the port's members, else the key of its phases.
            std::string meant = target ? std::string() : DidYouMeanPath(root, path);
            if (!target && meant.empty()) meant = DidYouMean(v.name, {"PHASES"});
            fail(path + ": no such variable" + meant);
            continue;
        }
        if (auto* var = dynamic_cast<QV_REALVARIABLE*>(target))
            if (std::string p = ValueProblem(*var, v.value, path); !p.empty()) fail(p);
    }
    return errors;
}

// InletValuesAt on a model whose values are read after it (a solution, or
// the point an integration starts from): every value the hook moved in the
// part it solves in place is put back, not only those it keeps itself.
std::string InletValuesKept(QV_ModelType* root, const std::string& port, const InletState& s, const ModelHooks& hooks,
                            std::vector<NamedValue>& values, std::vector<std::string>* computed = nullptr) {
    const KeptValues kept(root);
    std::string errors = InletValuesAt(root, port, s, hooks, values, nullptr, computed);
    kept.PutBack();
    return errors;
}

// The user values that give again what an inlet's state fixes: a value of
// the port or its specification, each of which the state would overwrite
// without a word. An AV taken as it stands keeps what a user value gave it:
// only its specification is given twice. A line each.
std::string GivenTwice(QV_ModelType* root, const std::string& port, const std::vector<NamedValue>& values,
                       bool avAsItStands, const std::vector<UserValue>& set) {
    std::string errors;
    for (const NamedValue& v : values) {
        const std::string path = port + "." + v.name;
        QV_VarParamProp* value = FindByPath(root, path);
        QV_VarParamProp* spec = FindByPath(root, path + ".SPEC");
        const bool valueTwice = !(avAsItStands && v.name == "AV");
        for (const UserValue& u : set) {
            if (!u.object.empty()) continue;
            QV_VarParamProp* t = FindByPath(root, u.path);
            if (!t || (t != spec && (t != value || !valueTwice))) continue;
            errors += (errors.empty() ? "" : "\n") + path + (t == spec ? ".SPEC" : "") + " given twice, by --fix-inlets " +
                      port + " and by --set " + u.path + "=" + u.text;
        }
    }
    return errors;
}

// Each value as a fixed user value of the member below `prefix` ("" for
// the root itself).
std::string WriteFixed(QV_ModelType* root, const std::string& prefix, const std::vector<NamedValue>& values) {
    std::string errors;
    for (const NamedValue& v : values) {
        const std::string path = prefix.empty() ? v.name : prefix + "." + v.name;
        QV_VarParamProp* target = FindByPath(root, path);
        QV_VarParamProp* spec = FindByPath(root, path + ".SPEC");
        if (!target || !spec || SetUserText(*target, NumberText(v.value, "%.17g")) != QV_ASSIGN_OK ||
            SetUserText(*spec, "Fixed") != QV_ASSIGN_OK)
            errors += (errors.empty() ? "" : "\n") + path + ": the value " + NumberText(v.value, "%.17g") +
                      " or its specification was refused";
    }
    return errors;
}

}  // namespace

std::string Composition(const InletState& s, const std::vector<std::string>& components, std::vector<double>& z) {
    z.clear();
    if (components.empty()) return "no components";
    if (s.z.empty() && components.size() == 1) {
        z.push_back(1.0);
        return "";
    }
    // Component names are compared ignoring case, as the flowsheet does.
    auto fraction = [&](const std::string& c) {
        return std::find_if(s.z.begin(), s.z.end(), [&](const auto& g) { return SameName(g.first, c); });
    };
    for (const auto& [name, value] : s.z) {
        (void)value;
        std::string meant;
        if (FindName(components, name, meant) < 0)
            return "mole fraction given for " + name + ", which is not a component of the flowsheet" + meant;
    }
    double sum = 0;
    for (const std::string& c : components) {
        auto it = fraction(c);
        if (it == s.z.end()) return "no mole fraction given for " + c;
        if (!std::isfinite(it->second) || it->second < 0)
            return "mole fraction of " + c + " is not a finite non-negative number (" +
                   NumberText(it->second, "%.17g") + ")";
        z.push_back(it->second);
        sum += it->second;
    }
    if (std::fabs(sum - 1) > 1e-9) return "mole fractions sum to " + NumberText(sum, "%.17g") + ", not 1";
    return "";
}

std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks,
                      const std::vector<UserValue>& set, bool* library, std::vector<HeldValue>* moved) {
    if (!root) return "no model";
    const std::vector<std::string> inlets = InletPorts(root);
    std::string errors;
    auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : "\n") + e; };
    // A port is named as paths name it: in any letter case.
    auto stateOf = [&](const std::string& port) {
        return std::find_if(states.begin(), states.end(), [&](const auto& s) { return SameName(s.first, port); });
    };
    for (const auto& [name, state] : states) {
        (void)state;
        std::string meant;
        if (FindName(inlets, name, meant) < 0) fail(name + " is not an inlet port of the model" + meant);
    }
    for (const std::string& port : inlets)
        if (stateOf(port) == states.end()) fail("no state given for the inlet port " + port);
    if (!errors.empty()) return errors;

    // Every state is checked before any is written: a value given twice
    // anywhere leaves the model as it was.
    std::map<std::string, std::vector<NamedValue>> fixed;
    std::vector<HeldValue> before;  // every value, as it stood before the hook
    if (moved)
        for (const auto& [operand, name] : OperandNames(root))
            if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
                before.emplace_back(v, v->NumericValue());
    for (const std::string& port : inlets) {
        bool avAsItStands = false;
        std::string e =
            InletValuesAt(root, port, stateOf(port)->second, hooks, fixed[port], &avAsItStands, nullptr, library);
        if (e.empty()) e = GivenTwice(root, port, fixed[port], avAsItStands, set);
        if (!e.empty()) fail(e);
    }
    if (!errors.empty()) return errors;
    // What the hook left moved (it puts back what the user gave or fixed).
    for (const auto& [v, value] : before)
        if (const double now = v->NumericValue(); now != value && !(std::isnan(now) && std::isnan(value)))
            moved->emplace_back(v, value);
    for (const std::string& port : inlets)
        if (std::string e = WriteFixed(root, port, fixed[port]); !e.empty()) fail(e);
    // A fixed variable is no longer one of the solver's unknowns: the
    // equations and procedure calls are registered anew over what is now
    // fixed, as the platform does when a specification changes.
    if (errors.empty()) {
        LifecycleOptions lo;
        lo.sizes = &hooks.sizes;
        const LifecycleResult life = RunLifecycle(root, lo);
        if (!life.settled || !life.error.empty()) fail("the equations could not be registered again: " + life.error);
    }
    return errors;
}

namespace {

// The state with the mole fraction of `component` at `value` and the others
// making up the rest in the proportions they have (in equal shares where
// they have none), each as the text it is given in; "" or why no state
// holds that fraction.
std::string WithFraction(InletState& s, const std::string& component, double value, std::string& given) {
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    if (comps.size() == 1) return comps[0] + " is the only component, so its mole fraction is 1";
    if (!(value >= 0 && value <= 1)) return "a mole fraction lies between 0 and 1";
    std::vector<double> z;
    Composition(s, comps, z);
    double others = 0;
    for (size_t i = 0; i < comps.size(); ++i)
        if (!SameName(comps[i], component)) others += z[i];
    s.z.clear();
    given.clear();
    for (size_t i = 0; i < comps.size(); ++i) {
        const double share = SameName(comps[i], component) ? value
                             : others > 0                  ? z[i] * (1 - value) / others
                                                           : (1 - value) / static_cast<double>(comps.size() - 1);
        const std::string text = NumberText(share, "%.10g");
        // The state holds the fractions as written, so that it is checked
        // as the remedy is given.
        ReadNumber(text, s.z[comps[i]]);
        given += (given.empty() ? "" : ",") + std::string("Z(") + comps[i] + ")=" + text;
    }
    return "";
}

}  // namespace

bool HoldAtInlet(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks,
                 const std::string& path, const std::string& text, std::string& hold, std::string& why) {
    hold.clear();
    why.clear();
    for (const auto& [name, state] : states) {
        if (path.size() <= name.size() + 1 || path[name.size()] != '.' || !SameName(path.substr(0, name.size()), name))
            continue;
        const std::string port = path.substr(0, name.size()), key = path.substr(name.size() + 1);
        // Only a value --fix-inlets fixes is given there; the hook's among
        // them are computed from the state.
        std::vector<NamedValue> fixed;
        std::vector<std::string> computed;
        double value = 0;
        if (!InletValuesKept(root, port, state, hooks, fixed, &computed).empty() ||
            !ReadNumber(text, value).empty() ||
            std::none_of(fixed.begin(), fixed.end(), [&](const NamedValue& v) { return v.name == key; }))
            return false;
        if (std::find(computed.begin(), computed.end(), key) != computed.end()) {
            why = path + " cannot be given: " + kComputedFromState;
            return true;
        }
        InletState s = state;
        std::string given = key + "=" + text;
        const bool fraction = key.rfind("Z(", 0) == 0 && key.back() == ')';
        if (key == "F") s.F = value;
        else if (key == "T") s.T = value;
        else if (key == "P") s.P = value;
        else if (!fraction) s.more[key] = value;
        else if (const std::string e = WithFraction(s, key.substr(2, key.size() - 3), value, given); !e.empty()) {
            why = path + " cannot be " + text + ": " + e;
            return true;
        }
        // Given as --fix-inlets checks it, so that the remedy is one it takes.
        std::vector<NamedValue> values;
        if (std::string e = InletValuesKept(root, port, s, hooks, values); !e.empty()) {
            for (size_t at; (at = e.find('\n')) != std::string::npos;) e.replace(at, 1, "; ");
            why = path + " cannot be held at " + text + ": --fix-inlets " + port + " refuses " + given + " (" + e + ")";
        } else {
            hold = "give " + path + " in --fix-inlets " + port +
                   (fraction ? " with the other fractions making up the rest (" : " (") + given + ")";
        }
        return true;
    }
    return false;
}

namespace {

// For a change of a variable that is not fixed: the fixed value it follows
// through the links of the equations, which changes it ("" where it follows
// none). A change of that value among `changes` is changed in place, since
// a second one is refused.
std::string FollowedInstead(QV_ModelType* root, const QV_REALVARIABLE& v, double value,
                            const std::vector<FixedChange>& changes) {
    const FollowedValue f = Follows(root, v);
    if (!f.member) return "";
    std::string s = "; it follows " + f.Text();
    if (!f.fixedVariable) return s + ", which does not change over time";
    const std::string to = NumberText(value, "%.10g");
    for (const auto& [path, given] : changes)
        if (SameName(path, f.path))
            return s + ": change that instead (change --step-change " + path + "=" + NumberText(given, "%.10g") +
                   " to " + to + ")";
    return s + ": change that instead (--step-change " + f.path + "=" + to + ")";
}

}  // namespace

QV_REALVARIABLE* ChangeTarget(QV_ModelType* root, const std::string& path, double value, std::string& why,
                              const std::vector<FixedChange>& changes) {
    why.clear();
    QV_VarParamProp* t = FindByPath(root, path);
    if (!t) t = QV_Flowsheet::Get().Global(path);
    auto* v = dynamic_cast<QV_REALVARIABLE*>(t);
    if (v && v->SpecKind() == QV_SPEC_FIXED) return v;
    // What the path names instead, for the message.
    const char* kind = !t                                      ? nullptr
                       : v                                     ? ""
                       : dynamic_cast<QV_Variable*>(t)         ? "a variable that is not a real number"
                       : dynamic_cast<QV_Set*>(t)              ? "a set"
                       : dynamic_cast<QV_PortType*>(t)         ? "a port"
                       : dynamic_cast<QV_ModelType*>(t)        ? "a model"
                       : dynamic_cast<QV_Attribute*>(t)        ? "an attribute of a variable"
                       : dynamic_cast<QV_VarParam*>(t)         ? "a parameter"
                                                               : "not a variable";
    if (!kind) why = path + ": no such variable" + DidYouMeanPath(root, path);
    else if (!*kind) why = path + " is not fixed: only fixed values change" + FollowedInstead(root, *v, value, changes);
    else why = path + " is " + kind + ", not a variable: only fixed variables change";
    return nullptr;
}

std::string ChangesRefused(QV_ModelType* root, const std::vector<FixedChange>& changes, const Setup& s) {
    std::vector<std::string> lines;
    std::vector<AwaitingLine> awaiting;  // the lines that wait for what makes their member exist
    std::string why;
    for (const auto& [path, value] : changes) {
        if (ChangeTarget(root, path, value, why, changes)) continue;
        // A path that names nothing and nothing near it.
        if (why == path + ": no such variable") awaiting.push_back({lines.size(), path});
        lines.push_back(why);
    }
    AddWhatMakesThem(root, s, lines, awaiting);
    return JoinLines(lines);
}

std::string ChangeFixedValues(QV_ModelType* root, const std::vector<FixedChange>& changes, const ModelHooks& hooks) {
    if (!root) return "no model";
    std::string errors;
    auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : "\n") + e; };
    const std::vector<std::string> inlets = InletPorts(root);
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    const auto names = OperandNames(root);
    // The changes of each inlet port's state, and the other fixed values,
    // each by the path the model gives it (a path in another letter case
    // is the member it finds).
    std::map<std::string, std::vector<FixedChange>> byPort;
    std::vector<NamedValue> plain;
    std::set<std::string> seen;
    for (const auto& [given, value] : changes) {
        std::string why;
        QV_REALVARIABLE* v = ChangeTarget(root, given, value, why, changes);
        if (!v) {
            fail(why);
            continue;
        }
        const auto named = names.find(v);
        const std::string path = named != names.end() ? named->second : given;
        if (!seen.insert(path).second) {
            fail(path + " given twice");
            continue;
        }
        if (std::string p = ValueProblem(*v, value, path); !p.empty()) {
            fail(p);
            continue;
        }
        const size_t dot = path.find('.');
        const std::string port = dot == std::string::npos ? "" : path.substr(0, dot);
        const std::string member = dot == std::string::npos ? path : path.substr(dot + 1);
        const bool state = member == "F" || member == "T" || member == "P" ||
                           (member.rfind("Z(", 0) == 0 && member.back() == ')');
        // Any fixed variable of an inlet changes with its state, so that
        // what the hook computes from the state is computed anew and a
        // value it computes is refused, not replaced.
        const bool inlet = std::find(inlets.begin(), inlets.end(), port) != inlets.end();
        if (inlet && (state || hooks.inlet))
            byPort[port].push_back({member, value});
        else
            plain.push_back({path, value});
    }
    // Each changed inlet at its new state, the rest of it as it stands.
    std::map<std::string, std::vector<NamedValue>> inletValues;
    for (const auto& [name, changed] : byPort) {
        const std::string& port = name;
        auto at = [&](const std::string& member) {
            auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, port + "." + member));
            return v ? v->NumericValue() : std::nan("");
        };
        InletState s;
        s.F = at("F");
        s.T = at("T");
        s.P = at("P");
        // With one component its fraction is 1 unless a change gives it.
        if (comps.size() > 1)
            for (const std::string& c : comps) s.z[c] = at("Z(" + c + ")");
        for (const auto& [member, value] : changed) {
            if (member == "F") s.F = value;
            else if (member == "T") s.T = value;
            else if (member == "P") s.P = value;
            else if (member.rfind("Z(", 0) == 0 && member.back() == ')') s.z[member.substr(2, member.size() - 3)] = value;
            else s.more[member] = value;
        }
        if (std::string e = InletValuesKept(root, port, s, hooks, inletValues[port]); !e.empty()) fail(e);
    }
    if (!errors.empty()) return errors;
    std::string written = WriteFixed(root, "", plain);
    for (const auto& [port, values] : inletValues)
        if (std::string e = WriteFixed(root, port, values); !e.empty()) written += (written.empty() ? "" : "\n") + e;
    return written;
}

}  // namespace kvhost
