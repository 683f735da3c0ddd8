// Inlet ports fixed at a state: the flow, temperature, pressure and
// composition as given, the dependent stream variables from the model's
// hook, so that a steady solve starts from an inlet its receiving object
// agrees with.
#include "inlets.h"

#include "steady.h"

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

// The fixed values of an inlet port at a state, by member name below the
// port: F, T, P, Z and the other variables given as given, the dependent
// ones from the hook, AV at its value. "" or what is wrong, a line each.
std::string InletValuesAt(QV_ModelType* root, const std::string& port, const InletState& s, const ModelHooks& hooks,
                          std::vector<NamedValue>& values) {
    std::string errors;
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
    if (!dependent.error.empty()) return port + ": " + dependent.error;
    values = given;
    for (size_t i = 0; i < comps.size(); ++i) values.push_back({"Z(" + comps[i] + ")", z[i]});
    values.insert(values.end(), dependent.values.begin(), dependent.values.end());
    if (auto* av = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".AV")))
        values.push_back({"AV", av->NumericValue()});
    for (const NamedValue& v : values) {
        const std::string path = port + "." + v.name;
        QV_VarParamProp* target = FindByPath(root, path);
        if (!target || !FindByPath(root, path + ".SPEC") || !dynamic_cast<QV_REALVARIABLE*>(target)) {
            fail(path + ": no such variable");
            continue;
        }
        if (auto* var = dynamic_cast<QV_REALVARIABLE*>(target))
            if (std::string p = ValueProblem(*var, v.value, path); !p.empty()) fail(p);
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
    for (const auto& [name, value] : s.z) {
        bool listed = false;
        for (const std::string& c : components) listed = listed || c == name;
        if (!listed) return "mole fraction given for " + name + ", which is not a component of the flowsheet";
    }
    double sum = 0;
    for (const std::string& c : components) {
        auto it = s.z.find(c);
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

std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states, const ModelHooks& hooks) {
    if (!root) return "no model";
    const std::vector<std::string> inlets = InletPorts(root);
    std::string errors;
    auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : "\n") + e; };
    for (const auto& [name, state] : states) {
        (void)state;
        bool found = false;
        for (const std::string& i : inlets) found = found || i == name;
        if (!found) fail(name + " is not an inlet port of the model");
    }
    for (const std::string& port : inlets)
        if (!states.count(port)) fail("no state given for the inlet port " + port);
    if (!errors.empty()) return errors;

    for (const std::string& port : inlets) {
        std::vector<NamedValue> values;
        std::string e = InletValuesAt(root, port, states.at(port), hooks, values);
        if (e.empty()) e = WriteFixed(root, port, values);
        if (!e.empty()) fail(e);
    }
    // A fixed variable is no longer one of the solver's unknowns: the
    // equations and procedure calls are registered anew over what is now
    // fixed, as the platform does when a specification changes.
    if (errors.empty()) {
        const LifecycleResult life = RunLifecycle(root);
        if (!life.settled || !life.error.empty()) fail("the equations could not be registered again: " + life.error);
    }
    return errors;
}

std::string ChangeFixedValues(QV_ModelType* root, const std::vector<FixedChange>& changes, const ModelHooks& hooks) {
    if (!root) return "no model";
    std::string errors;
    auto fail = [&](const std::string& e) { errors += (errors.empty() ? "" : "\n") + e; };
    const std::vector<std::string> inlets = InletPorts(root);
    // The changes of each inlet port's state, and the other fixed values.
    std::map<std::string, std::vector<FixedChange>> byPort;
    std::vector<NamedValue> plain;
    std::set<std::string> seen;
    for (const auto& [path, value] : changes) {
        if (!seen.insert(path).second) {
            fail(path + " given twice");
            continue;
        }
        auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
        if (!v) {
            fail(path + ": no such variable");
            continue;
        }
        if (v->SpecKind() != QV_SPEC_FIXED) {
            fail(path + " is not fixed: only fixed values change");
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
        if (state && std::find(inlets.begin(), inlets.end(), port) != inlets.end())
            byPort[port].push_back({member, value});
        else
            plain.push_back({path, value});
    }
    // Each changed inlet at its new state, the rest of it as it stands.
    std::map<std::string, std::vector<NamedValue>> inletValues;
    for (const auto& [port, changed] : byPort) {
        auto at = [&](const std::string& member) {
            auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, port + "." + member));
            return v ? v->NumericValue() : std::nan("");
        };
        InletState s;
        s.F = at("F");
        s.T = at("T");
        s.P = at("P");
        for (const std::string& c : QV_Flowsheet::Get().Components()) s.z[c] = at("Z(" + c + ")");
        for (const auto& [member, value] : changed) {
            if (member == "F") s.F = value;
            else if (member == "T") s.T = value;
            else if (member == "P") s.P = value;
            else s.z[member.substr(2, member.size() - 3)] = value;
        }
        if (QV_Flowsheet::Get().Components().size() == 1) s.z.clear();
        if (std::string e = InletValuesAt(root, port, s, hooks, inletValues[port]); !e.empty()) fail(e);
    }
    if (!errors.empty()) return errors;
    std::string written = WriteFixed(root, "", plain);
    for (const auto& [port, values] : inletValues)
        if (std::string e = WriteFixed(root, port, values); !e.empty()) written += (written.empty() ? "" : "\n") + e;
    return written;
}

}  // namespace kvhost
