// Implicit Euler with fixed steps over a tree's equation system: every step
// is one Newton solve of all rows with the derivatives read as difference
// quotients against the values at the start of the step.
#include "transient.h"

#include "steady.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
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
    const Headline headline(opt.hooks, root, opt.follow);
    res.trajectory.push_back({0.0, 0, headline.Values(), false});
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
    // The findings, checked at the state just after the change and after
    // every step.
    std::function<std::vector<std::string>()> findings;
    if (opt.hooks && opt.hooks->prepareFindings)
        findings = opt.hooks->prepareFindings(root);
    else if (opt.hooks && opt.hooks->findings)
        findings = [&] { return opt.hooks->findings(root); };
    // The state just after the change, so that a plot draws the step as a
    // step; the first step starts from the state before it all the same.
    if (change) {
        int iterations = 0;
        res.afterChangeError = AfterChange(sys, parts, opt, iterations);
        res.iterations += iterations;
        if (res.afterChangeError.empty()) {
            res.trajectory.push_back({0.0, iterations, headline.Values(), true});
            if (findings) res.afterChangeFindings = findings();
        }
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
        res.trajectory.push_back({t, step.iterations, headline.Values(), false});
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

// The steps that converged: the points after the start, but the state just
// after the change.
size_t StepsTaken(const TransientResult& r) {
    return r.trajectory.empty() ? 0 : r.trajectory.size() - 1 - (HasAfterChange(r) ? 1 : 0);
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
        // One column per headline value, the time first.
        std::vector<std::string> head = {"time [" + unit + "]"};
        for (const NamedValue& v : r.trajectory.front().values) head.push_back(Head(v));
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
    if (!r.afterChangeFindings.empty()) {
        found = "  just after the change (time 0+) the solution breaks a physical limit:\n";
        for (const std::string& f : r.afterChangeFindings) found += "    " + f + "\n";
    }
    if (r.findingStep > 0) {
        found += "  from step " + std::to_string(r.findingStep) + " (time " + NumberText(r.findingTime) + " " + unit +
                ") the solution breaks a physical limit, at " + std::to_string(r.stepsWithFindings) + " of " +
                std::to_string(StepsTaken(r)) + " step(s):\n";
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

std::string TransientCsv(const TransientResult& r) {
    // A name with a comma (an element of several keys) is quoted, a quote
    // in it doubled.
    auto field = [](const std::string& f) {
        if (f.find_first_of(",\"") == std::string::npos) return f;
        std::string q = "\"";
        for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    std::string s = "time [" + UnitName(r) + "]";
    if (!r.trajectory.empty())
        for (const NamedValue& v : r.trajectory.front().values) (s += ',') += field(Head(v));
    s += "\n";
    for (const TransientPoint& p : r.trajectory) {
        s += NumberText(p.time, "%.10g");
        for (const NamedValue& v : p.values) (s += ',') += NumberText(v.value, "%.12g");
        s += "\n";
    }
    return s;
}

namespace {

// A path that names a regular file, or none yet.
bool FileOrNone(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    return !std::filesystem::exists(st) || std::filesystem::is_regular_file(st);
}

}  // namespace

std::string WriteWhole(const std::string& path, const std::string& text) {
    const bool direct = !FileOrNone(path);
    const std::string target =
        direct ? path : path + ".tmp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return std::strerror(errno);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int error = ok ? 0 : errno;
    // The close writes out what the stream still holds: a full device
    // fails only there.
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    if (ok && !direct) {
        std::error_code ec;
        std::filesystem::rename(target, path, ec);
        if (!ec) return "";
        std::remove(target.c_str());
        return ec.message();
    }
    if (ok) return "";
    if (!direct) std::remove(target.c_str());
    return std::strerror(error);
}

std::string WriteTrajectoryCsv(const std::string& path, const TransientResult& r) {
    if (r.completed) {
        const std::string error = WriteWhole(path, TransientCsv(r));
        return error.empty() ? error : "cannot write " + path + ": " + error;
    }
    std::string said = "the integration did not complete: " + path + " is left as it was";
    if (r.failedStep == 0 || r.trajectory.empty() || !FileOrNone(path)) return said + "; nothing written";
    const std::string partial = path + ".partial";
    if (const std::string error = WriteWhole(partial, TransientCsv(r)); !error.empty())
        return said + "; the points computed could not be written to " + partial + ": " + error;
    return said + "; the " + std::to_string(r.trajectory.size()) + " point(s) computed, to time " +
           NumberText(r.trajectory.back().time) + " " + UnitName(r) + ", are in " + partial;
}

}  // namespace kvhost
