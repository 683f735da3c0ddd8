// The steady-state solve: fixed values checked, a start, Newton; what the
// model's hook adds is read at the end.
#include "steady.h"

#include "start.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace kvhost {

namespace {

std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A bound of a variable, or none.
bool BoundOf(const QV_Attribute& a, double& out) {
    if (!a.Slot().HasValue()) return false;
    out = a.Slot().Value().Real();
    return std::isfinite(out);
}

// The start: links from what is fixed, the model's hook, links again, then
// substitution sweeps.
void Start(ResidualSystem& sys, const ModelHooks* hooks) {
    StartPass pass(sys);
    pass.Propagate();
    if (hooks && hooks->start) {
        hooks->start(pass);
        pass.Propagate();
    }
    pass.Sweep();
}

// The solve of a built system: fixed values checked (with any more
// problems the caller found), the start, Newton, and what the hooks read.
SteadyResult Solve(ResidualSystem& sys, std::vector<std::string> refused, const SteadyOptions& opt) {
    SteadyResult res;
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    for (std::string& p : FixedValueProblems(sys.Root())) refused.push_back(std::move(p));
    if (!refused.empty()) {
        res.error = "fixed values refused before solving:";
        for (const std::string& p : refused) res.error += "\n    " + p;
    } else {
        if (opt.initialise && sys.Rows() == sys.Columns()) Start(sys, opt.hooks);
        static_cast<NewtonResult&>(res) = SolveNewton(sys, opt);
    }
    for (size_t i = 0; i < sys.Columns(); ++i)
        res.values.push_back({sys.ColumnName(i), sys.System().cols[i].var->NumericValue()});
    if (opt.hooks && opt.hooks->headline) res.headline = opt.hooks->headline(sys.Root());
    if (res.converged && opt.hooks && opt.hooks->findings) res.findings = opt.hooks->findings(sys.Root());
    return res;
}

}  // namespace

std::string ValueProblem(QV_REALVARIABLE& v, double x, const std::string& name) {
    double lower = 0, upper = 0;
    if (!std::isfinite(x)) return name + " = " + Num(x) + " is not a finite number";
    if (BoundOf(v.LOWER(), lower) && x < lower)
        return name + " = " + Num(x) + " is below its lower bound " + Num(lower);
    if (BoundOf(v.UPPER(), upper) && x > upper)
        return name + " = " + Num(x) + " is above its upper bound " + Num(upper);
    return "";
}

std::vector<std::string> FixedValueProblems(QV_ModelType* root) {
    std::vector<std::string> out;
    if (!root) return out;
    for (const auto& [operand, name] : OperandNames(root)) {
        auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand));
        if (!v || v->SpecKind() != QV_SPEC_FIXED) continue;
        if (std::string p = ValueProblem(*v, v->NumericValue(), name); !p.empty()) out.push_back(p);
    }
    return out;
}

SteadyResult SolveSteady(QV_ModelType* root, const SteadyOptions& opt) {
    ResidualSystem sys(root);
    return Solve(sys, {}, opt);
}

SteadyResult SolveHeld(QV_ModelType* part, const std::vector<HeldValue>& held, const SteadyOptions& opt) {
    std::unordered_set<const QV_VarParam*> constants;
    std::vector<std::string> refused;
    const auto names = OperandNames(part);
    for (const auto& [v, value] : held) {
        if (!v) continue;
        constants.insert(v);
        auto name = names.find(v);
        if (std::string p = ValueProblem(*v, value, name == names.end() ? v->Name() : name->second); !p.empty())
            refused.push_back(p);
        v->SetCurrentValue(value);
    }
    ResidualSystem sys(part, &constants);
    return Solve(sys, refused, opt);
}

std::string SteadyReport(const SteadyResult& r) {
    std::string s = r.converged ? "converged" : "NOT CONVERGED";
    s += " after " + std::to_string(r.iterations) + " iteration(s); " + std::to_string(r.rows) + " equations, " +
         std::to_string(r.columns) + " unknowns\n";
    if (!r.error.empty()) s += "  " + r.error + "\n";
    for (const std::string& f : r.findings) s += "  " + f + "\n";
    if (r.HasFinalNorm()) {
        s += "  largest residual by iteration:";
        for (size_t i = 0; i < r.history.size(); ++i) {
            s += ' ';
            s += Num(r.history[i]);
            if (i > 0 && i - 1 < r.damping.size() && r.damping[i - 1] != 1) {
                s += " (step ";
                s += Num(r.damping[i - 1]);
                s += ')';
            }
        }
        s += "\n  final residual norm " + Num(r.FinalNorm()) + "\n";
    }
    if (!r.converged) {
        if (!r.largestResiduals.empty()) {
            s += "  largest residuals:\n";
            for (const NamedValue& v : r.largestResiduals) s += "    " + v.name + " = " + Num(v.value) + "\n";
        }
        if (!r.largestSteps.empty()) {
            s += "  largest entries of the last Newton step:\n";
            for (const NamedValue& v : r.largestSteps) s += "    " + v.name + " " + Num(v.value) + "\n";
        }
    }
    return s;
}

std::string SolveText(const SteadyResult& r) {
    std::string s = "SOLVE\n";
    for (const NamedValue& v : r.headline) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10g", v.value);
        s += "  " + v.name + " = " + buf + "\n";
    }
    return s + "  " + SteadyReport(r);
}

}  // namespace kvhost
