// Implicit Euler with fixed steps over a tree's equation system: every step
// is one Newton solve of all rows with the derivatives read as difference
// quotients against the values at the start of the step.
#include "transient.h"

#include "steady.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>

namespace kvhost {

namespace {

// The variables whose time derivative some row of the system reads.
std::vector<const QV_REALVARIABLE*> DifferentialVariables(const SystemPattern& s) {
    std::vector<const QV_REALVARIABLE*> out;
    std::unordered_map<const QV_REALVARIABLE*, bool> seen;
    for (const Node& n : s.nodes)
        for (const QV_RecEquation& eq : n.model->Record().equations)
            for (const QV_Token& t : eq.tokens)
                if (t.kind == QV_Token::Var)
                    if (const auto* d = dynamic_cast<const QV_Derivative*>(t.var))
                        if (const QV_REALVARIABLE* v = d->Variable(); v && !seen[v]) {
                            seen[v] = true;
                            out.push_back(v);
                        }
    return out;
}

// The headline values of each point: the hook's names at the start, read
// again at every step from the variables they name (the hook may survey the
// whole tree to choose them), or the hook asked again where a name is not
// a variable's path.
class Headline {
public:
    Headline(const ModelHooks* hooks, QV_ModelType* root) : m_hooks(hooks), m_root(root) {
        if (!hooks || !hooks->headline) return;
        for (const NamedValue& v : hooks->headline(root)) {
            m_names.push_back(v.name);
            m_vars.push_back(dynamic_cast<QV_VarParam*>(FindByPath(root, v.name)));
            m_direct = m_direct && m_vars.back();
        }
    }
    std::vector<NamedValue> Values() const {
        if (!m_direct) return m_hooks->headline(m_root);
        std::vector<NamedValue> out;
        for (size_t i = 0; i < m_vars.size(); ++i) out.push_back({m_names[i], m_vars[i]->NumericValue()});
        return out;
    }

private:
    const ModelHooks* m_hooks;
    QV_ModelType* m_root;
    std::vector<std::string> m_names;
    std::vector<QV_VarParam*> m_vars;
    bool m_direct = true;
};

}  // namespace

TransientResult Integrate(QV_ModelType* root, const TransientOptions& opt, const std::function<std::string()>& change) {
    TransientResult res;
    res.steps = opt.steps;
    ResidualSystem sys(root);
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    if (opt.hooks && opt.hooks->timeUnit) res.unit = opt.hooks->timeUnit(root);
    if (!res.unit.error.empty()) {
        res.error = "not integrated: " + res.unit.error;
        return res;
    }
    if (!(opt.steps > 0) || !std::isfinite(opt.end) || !(opt.end > 0)) {
        res.error = "not integrated: the end time must be a positive number and the steps a positive count";
        return res;
    }
    res.step = opt.end / opt.steps;
    const Headline headline(opt.hooks, root);
    res.trajectory.push_back({0.0, 0, headline.Values()});

    // The change at time 0 leaves the unknowns where the start had them: the
    // first step starts its iteration from the consistent state.
    const std::vector<double> start = sys.Values();
    if (change) {
        if (std::string refused = change(); !refused.empty()) {
            res.error = "the change at time 0 was refused:";
            for (size_t at = 0; at < refused.size();) {
                const size_t end = std::min(refused.find('\n', at), refused.size());
                res.error += "\n    " + refused.substr(at, end - at);
                at = end + 1;
            }
            return res;
        }
        sys.SetValues(start);
    }
    if (const std::vector<std::string> problems = FixedValueProblems(root); !problems.empty()) {
        res.error = "fixed values refused before integrating:";
        for (const std::string& p : problems) res.error += "\n    " + p;
        return res;
    }

    const std::vector<const QV_REALVARIABLE*> states = DifferentialVariables(sys.System());
    std::unordered_map<const QV_REALVARIABLE*, double> before;
    TimeTerms time;
    time.step = res.step;
    time.previous = [&](const QV_REALVARIABLE& v) {
        const auto it = before.find(&v);
        return it == before.end() ? v.NumericValue() : it->second;
    };
    sys.SetTime(time);
    // One factorisation and one set of work vectors for all the steps.
    NewtonWorkspace workspace;
    std::vector<double> reached;  // the unknowns at the last point that converged
    const std::clock_t cpu = std::clock();
    for (int k = 1; k <= opt.steps; ++k) {
        for (const QV_REALVARIABLE* v : states) before[v] = v->NumericValue();
        sys.Values(reached);
        const NewtonResult step = SolveNewton(sys, opt, workspace);
        res.iterations += step.iterations;
        if (!step.converged) {
            res.failedStep = k;
            res.failure = step;
            res.error = "step " + std::to_string(k) + " of " + std::to_string(opt.steps) + ", from time " +
                        NumberText(res.step * (k - 1)) + " to " + NumberText(res.step * k) +
                        ", did not converge: " + step.error;
            // The model keeps the last point that converged, not the
            // iterate where the step stopped (which the failure names).
            sys.SetValues(reached);
            break;
        }
        // The time of a step as a multiple of the step, so that the last
        // one is the end time itself.
        const double t = k == opt.steps ? opt.end : res.step * k;
        res.trajectory.push_back({t, step.iterations, headline.Values()});
        res.valuesTime = t;
        if (opt.observe) opt.observe(k, t);
    }
    res.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    sys.SetTime(TimeTerms{});
    res.completed = res.failedStep == 0;
    return res;
}

std::string TransientText(const TransientResult& r) {
    std::string s = "TRANSIENT\n";
    const std::string unit = r.unit.name.empty() ? std::string("model time units") : r.unit.name;
    if (r.step > 0) {
        s += "  implicit Euler, " + std::to_string(r.steps) + " fixed step(s) of " + NumberText(r.step) + " " + unit +
             " to time " + NumberText(r.step * r.steps) + " " + unit;
        if (r.unit.seconds > 0) s += " (the model's time unit: " + NumberText(r.unit.seconds) + " s)";
        s += "; " + std::to_string(r.rows) + " equations, " + std::to_string(r.columns) + " unknowns\n";
    }
    if (!r.trajectory.empty()) {
        // One column per headline value, the time first.
        std::vector<std::string> head = {"time [" + unit + "]"};
        for (const NamedValue& v : r.trajectory.front().values) head.push_back(v.name);
        std::vector<std::vector<std::string>> rows;
        for (const TransientPoint& p : r.trajectory) {
            std::vector<std::string> row = {NumberText(p.time)};
            for (const NamedValue& v : p.values) row.push_back(NumberText(v.value, "%.10g"));
            rows.push_back(row);
        }
        std::vector<size_t> width(head.size());
        for (size_t c = 0; c < head.size(); ++c) {
            width[c] = head[c].size();
            for (const auto& row : rows)
                if (c < row.size()) width[c] = std::max(width[c], row[c].size());
        }
        auto line = [&](const std::vector<std::string>& cells) {
            std::string l = " ";
            for (size_t c = 0; c < cells.size(); ++c)
                l += " " + std::string(width[c] - cells[c].size(), ' ') + cells[c];
            return l + "\n";
        };
        s += line(head);
        for (const auto& row : rows) s += line(row);
    }
    if (r.completed) {
        s += "  completed: " + std::to_string(r.iterations) + " Newton iteration(s) in all, " +
             NumberText(r.cpuSeconds, "%.3g") + " s CPU\n";
        return s;
    }
    s += "  NOT COMPLETED";
    if (r.failedStep > 0) s += " after " + std::to_string(r.failedStep - 1) + " step(s)";
    s += "\n  " + r.error + "\n";
    if (r.failedStep > 0)
        s += "  the model holds the values of time " + NumberText(r.valuesTime) +
             ", the last point that converged; the residuals and steps below are those where step " +
             std::to_string(r.failedStep) + " stopped\n";
    if (r.failedStep > 0) {
        // The failed step's Newton iteration, as a failed solve reports it.
        SteadyResult failed;
        static_cast<NewtonResult&>(failed) = r.failure;
        failed.error.clear();
        std::string report = SteadyReport(failed);
        report = report.substr(report.find('\n') + 1);
        s += report;
    }
    return s;
}

std::string TransientCsv(const TransientResult& r) {
    const std::string unit = r.unit.name.empty() ? std::string("model time units") : r.unit.name;
    // A name with a comma (an element of several keys) is quoted.
    auto field = [](const std::string& f) { return f.find_first_of(",\"") == std::string::npos ? f : "\"" + f + "\""; };
    std::string s = "time [" + unit + "]";
    if (!r.trajectory.empty())
        for (const NamedValue& v : r.trajectory.front().values) s += "," + field(v.name);
    s += "\n";
    for (const TransientPoint& p : r.trajectory) {
        s += NumberText(p.time, "%.10g");
        for (const NamedValue& v : p.values) s += "," + NumberText(v.value, "%.12g");
        s += "\n";
    }
    return s;
}

}  // namespace kvhost
