// Inlet ports fixed at a state: the flow, temperature, pressure and
// composition as given, the dependent stream variables from the model's
// hook, so that a steady solve starts from an inlet its receiving object
// agrees with.
#include "inlets.h"

#include "steady.h"

#include <cmath>
#include <cstdio>

namespace kvhost {

namespace {

std::string Text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The inlet ports of a model: its port members declared as inputs.
std::vector<std::string> InletPorts(QV_ModelType* root) {
    std::vector<std::string> out;
    for (int i = 0; i < root->PropertyCount(); ++i) {
        QV_Containable* p = root->Property(i);
        if (p && p->DeclaredDirection() == QV_DIR_INPUT && dynamic_cast<QV_ModelType*>(p)) out.push_back(p->Name());
    }
    return out;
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
            return "mole fraction of " + c + " is not a finite non-negative number (" + Text(it->second) + ")";
        z.push_back(it->second);
        sum += it->second;
    }
    if (std::fabs(sum - 1) > 1e-9) return "mole fractions sum to " + Text(sum) + ", not 1";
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

    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    // Each value fixed below the port; false when it could not be.
    auto fix = [&](const std::string& port, const NamedValue& v) {
        const std::string path = port + "." + v.name;
        QV_VarParamProp* target = FindByPath(root, path);
        QV_VarParamProp* spec = FindByPath(root, path + ".SPEC");
        if (!target || !spec || !dynamic_cast<QV_REALVARIABLE*>(target)) {
            fail(path + ": no such variable");
            return false;
        }
        if (std::string p = ValueProblem(*dynamic_cast<QV_REALVARIABLE*>(target), v.value, path); !p.empty()) {
            fail(p);
            return false;
        }
        if (SetUserText(*target, Text(v.value)) != QV_ASSIGN_OK || SetUserText(*spec, "Fixed") != QV_ASSIGN_OK) {
            fail(path + ": the value " + Text(v.value) + " or its specification was refused");
            return false;
        }
        return true;
    };
    for (const std::string& port : inlets) {
        const InletState& s = states.at(port);
        std::vector<double> z;
        std::vector<NamedValue> given = {{"F", s.F}, {"T", s.T}, {"P", s.P}};
        for (const auto& [name, value] : s.more) given.push_back({name, value});
        bool finite = true;
        for (const NamedValue& v : given)
            if (!std::isfinite(v.value)) {
                fail(port + "." + v.name + " = " + Text(v.value) + " is not a finite number");
                finite = false;
            }
        if (const std::string e = Composition(s, comps, z); !e.empty()) {
            fail(port + ": " + e);
            continue;
        }
        if (!finite) continue;
        if (!hooks.inlet) {
            fail(port + ": no model hook computes an inlet's dependent values for this model");
            continue;
        }
        // What is given first, so that the hook finds the whole stream.
        for (size_t i = 0; i < comps.size(); ++i) given.push_back({"Z(" + comps[i] + ")", z[i]});
        bool fixed = true;
        for (const NamedValue& v : given) fixed = fix(port, v) && fixed;
        if (!fixed) continue;
        const InletValues dependent = hooks.inlet(root, port, s);
        if (!dependent.error.empty()) {
            fail(port + ": " + dependent.error);
            continue;
        }
        std::vector<NamedValue> values = dependent.values;
        if (auto* av = dynamic_cast<QV_VarParam*>(FindByPath(root, port + ".AV")))
            values.push_back({"AV", av->NumericValue()});
        for (const NamedValue& v : values) fix(port, v);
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

}  // namespace kvhost
