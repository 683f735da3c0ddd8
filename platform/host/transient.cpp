// Implicit Euler with fixed steps over a tree's equation system: every step
// is one Newton solve of all rows with the derivatives read as difference
// quotients against the values at the start of the step.
#include "transient.h"

#include "steady.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace kvhost {

namespace {

// The rows that read a time derivative and the variables whose derivative
// they read (the held quantities: what a holdup holds), and the rows that
// read none.
struct TimeParts {
    std::vector<const QV_REALVARIABLE*> states;
    std::unordered_set<const QV_VarParam*> held;
    std::vector<int> algebraicRows;
};

TimeParts PartsOverTime(const SystemPattern& s) {
    TimeParts out;
    for (size_t r = 0; r < s.rows.size(); ++r) {
        const SystemRow& row = s.rows[r];
        bool derivative = false;
        for (size_t pos : row.equations)
            for (const QV_Token& t : s.nodes[row.node].model->Record().equations[pos].tokens)
                if (t.kind == QV_Token::Var)
                    if (const auto* d = dynamic_cast<const QV_Derivative*>(t.var)) {
                        derivative = true;
                        if (const QV_REALVARIABLE* v = d->Variable(); v && out.held.insert(v).second)
                            out.states.push_back(v);
                    }
        if (!derivative) out.algebraicRows.push_back(static_cast<int>(r));
    }
    return out;
}

// The state just after a change at time 0: what the holdups hold cannot
// jump, every other unknown follows at once. The rows that read no
// derivative solved for every unknown but the held quantities; "" or why
// not.
std::string AfterChange(ResidualSystem& sys, const TimeParts& parts, const NewtonOptions& opt, int& iterations) {
    std::vector<int> cols;
    for (size_t c = 0; c < sys.Columns(); ++c)
        if (!parts.held.count(sys.System().cols[c].var)) cols.push_back(static_cast<int>(c));
    if (cols.size() != parts.algebraicRows.size())
        return "the " + std::to_string(parts.algebraicRows.size()) + " rows that read no time derivative do not match the " +
               std::to_string(cols.size()) + " unknowns that are not held quantities";
    const NewtonResult r = SolveBlock(sys, parts.algebraicRows, cols, opt);
    iterations = r.iterations;
    return r.converged ? std::string() : r.error;
}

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
    const Headline headline(opt.hooks, root, opt.follow, &sys.System());
    // Every point to the sink; of the steps only every `every`-th and the
    // last that converged stay (`between`: the last kept is one between).
    res.every = opt.keptSteps > 0 ? std::max(1, (opt.steps + opt.keptSteps - 1) / opt.keptSteps) : 1;
    bool between = false;
    auto record = [&](double time, int step, int iterations, bool afterChange) {
        TransientPoint p{time, step, iterations, headline.Values(), afterChange};
        ++res.points;
        if (opt.sink) opt.sink(res, p);
        if (between) res.trajectory.pop_back();
        between = step > 0 && step % res.every != 0;
        res.trajectory.push_back(std::move(p));
    };
    record(0.0, 0, 0, false);
    const TimeParts parts = PartsOverTime(sys.System());
    res.states = parts.states.size();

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
    // The state just after the change, so that a plot draws the step as a
    // step; the first step starts from the state before it all the same.
    if (change) {
        int iterations = 0;
        res.afterChangeError = AfterChange(sys, parts, opt, iterations);
        res.iterations += iterations;
        if (res.afterChangeError.empty()) record(0.0, 0, iterations, true);
        sys.SetValues(start);
    }

    const std::vector<const QV_REALVARIABLE*>& states = parts.states;
    std::unordered_map<const QV_REALVARIABLE*, double> before;
    TimeTerms time;
    time.step = res.step;
    time.previous = [&](const QV_REALVARIABLE& v) {
        const auto it = before.find(&v);
        return it == before.end() ? v.NumericValue() : it->second;
    };
    sys.SetTime(time);
    // The findings, checked after every step.
    std::function<std::vector<std::string>()> findings;
    if (opt.hooks && opt.hooks->prepareFindings)
        findings = opt.hooks->prepareFindings(root);
    else if (opt.hooks && opt.hooks->findings)
        findings = [&] { return opt.hooks->findings(root); };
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
        ++res.stepsTaken;
        record(t, k, step.iterations, false);
        res.valuesTime = t;
        if (findings)
            if (std::vector<std::string> found = findings(); !found.empty()) {
                ++res.stepsWithFindings;
                if (res.findingStep == 0) {
                    res.findingStep = k;
                    res.findingTime = t;
                    res.findings = std::move(found);
                }
            }
        if (opt.observe) opt.observe(k, t);
    }
    res.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    sys.SetTime(TimeTerms{});
    res.completed = res.failedStep == 0;
    return res;
}

namespace {

std::string UnitName(const TransientResult& r) {
    return r.unit.name.empty() ? std::string("model time units") : r.unit.name;
}

// A column's head: the name, and its unit in brackets where it has one.
std::string Head(const NamedValue& v) { return v.unit.empty() ? v.name : v.name + " [" + v.unit + "]"; }

bool HasAfterChange(const TransientResult& r) {
    return std::any_of(r.trajectory.begin(), r.trajectory.end(), [](const TransientPoint& p) { return p.afterChange; });
}

}  // namespace

std::string TransientText(const TransientResult& r) {
    std::string s = "TRANSIENT\n";
    const std::string unit = UnitName(r);
    if (r.step > 0) {
        s += "  implicit Euler, " + std::to_string(r.steps) + " fixed step(s) of " + NumberText(r.step) + " " + unit +
             " to time " + NumberText(r.step * r.steps) + " " + unit;
        if (r.unit.seconds > 0) s += " (the model's time unit: " + NumberText(r.unit.seconds) + " s)";
        s += "; " + std::to_string(r.rows) + " equations, " + std::to_string(r.columns) + " unknowns\n";
        if (r.states == 0)
            s += "  no equation reads a time derivative (the model holds nothing over time): each step is the steady "
                 "state at the fixed values of its time\n";
    }
    if (HasAfterChange(r))
        s += std::string("  time 0 is the state before the change, 0+ the state just after it") +
             (r.states > 0 ? " (what the holdups hold as it was, every other value at once)\n" : "\n");
    if (!r.afterChangeError.empty())
        s += "  the state just after the change could not be computed (" + r.afterChangeError +
             "); the trajectory goes on from the state before it\n";
    if (!r.trajectory.empty()) {
        const std::vector<NamedValue>& heads = r.trajectory.front().values;
        std::string outside;
        for (const NamedValue& v : heads)
            if (!v.inSystem) outside += (outside.empty() ? "" : ", ") + v.name;
        if (!outside.empty())
            s += "  not in the system (no equation reads them, so their values are no result): " + outside + "\n";
        if (r.every > 1)
            s += "  one step in " + std::to_string(r.every) + " of the " + std::to_string(r.stepsTaken) +
                 " shown, and the last (--csv writes every step)\n";
        // One column per headline value, the time first.
        std::vector<std::string> head = {"time [" + unit + "]"};
        for (const NamedValue& v : heads) head.push_back(Head(v));
        std::vector<std::vector<std::string>> rows;
        for (const TransientPoint& p : r.trajectory) {
            std::vector<std::string> row = {p.afterChange ? NumberText(p.time) + "+" : NumberText(p.time)};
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
                l += std::string(width[c] - cells[c].size() + 1, ' ') + cells[c];
            return l + "\n";
        };
        s += line(head);
        for (const auto& row : rows) s += line(row);
    }
    // Where the states first broke a physical limit, and how often.
    std::string found;
    if (r.findingStep > 0) {
        found = "  from step " + std::to_string(r.findingStep) + " (time " + NumberText(r.findingTime) + " " + unit +
                ") the solution breaks a physical limit, at " + std::to_string(r.stepsWithFindings) + " of " +
                std::to_string(r.stepsTaken) + " step(s):\n";
        for (const std::string& f : r.findings) found += "    " + f + "\n";
    }
    if (r.completed) {
        s += "  completed: " + std::to_string(r.iterations) + " Newton iteration(s) in all, " +
             NumberText(r.cpuSeconds, "%.3g") + " s CPU\n";
        return s + found;
    }
    s += found;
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

TrajectoryCsv::TrajectoryCsv(const std::string& path) : m_path(path), m_file(path, ".partial") {}

void TrajectoryCsv::Add(const TransientResult& r, const TransientPoint& p) {
    if (!m_opened) {
        m_opened = true;
        m_openError = m_file.Open();
        if (!m_openError.empty()) return;
        // A name with a comma (an element of several keys) is quoted, a
        // quote in it doubled.
        auto field = [](const std::string& f) {
            if (f.find_first_of(",\"") == std::string::npos) return f;
            std::string q = "\"";
            for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        };
        std::string head = "time [" + UnitName(r) + "]";
        for (const NamedValue& v : p.values)
            (head += ',') += field(Head(v) + (v.inSystem ? "" : " (not in the system)"));
        m_file.Write(head + "\n");
    }
    if (!m_file.IsOpen()) return;
    std::string row = NumberText(p.time, "%.10g");
    for (const NamedValue& v : p.values) (row += ',') += NumberText(v.value, "%.12g");
    m_file.Write(row + "\n");
    ++m_rows;
    m_lastTime = p.time;
}

std::string TrajectoryCsv::Finish(const TransientResult& r) {
    if (!m_openError.empty()) return "cannot write " + m_path + ": " + m_openError;
    if (r.completed) {
        const std::string error = m_file.Commit();
        return error.empty() ? error : "cannot write " + m_path + ": " + error;
    }
    if (m_file.Direct() && m_rows > 0) {
        const std::string error = m_file.Abandon(true);
        return "the integration did not complete: the " + std::to_string(m_rows) + " point(s) computed, to time " +
               NumberText(m_lastTime) + " " + UnitName(r) + ", went to " + m_path +
               (error.empty() ? std::string() : ", which failed: " + error);
    }
    const std::string said = "the integration did not complete: " + m_path + " is left as it was";
    // Points only where steps converged before one failed: a run that
    // never stepped leaves nothing.
    const bool keep = r.failedStep > 0 && m_rows > 0;
    const std::string error = m_file.Abandon(keep);
    if (!keep) return said + "; nothing written";
    if (!error.empty()) return said + "; the points computed could not be written to " + m_file.Target() + ": " + error;
    return said + "; the " + std::to_string(m_rows) + " point(s) computed, to time " + NumberText(m_lastTime) + " " +
           UnitName(r) + ", are in " + m_file.Target();
}

}  // namespace kvhost
