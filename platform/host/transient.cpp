// Implicit Euler with fixed steps over a tree's equation system: the rows
// and unknowns over time, the change at time 0 and the state just after
// it, and the steps in turn, each reached as the step's policy reaches it
// (step.h), its point recorded.
#include "kvhost/transient.h"

#include "kvhost/names.h"
#include "kvhost/steady.h"
#include "kvhost/step.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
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
        const std::vector<const QV_REALVARIABLE*> read = DerivativesRead(s, r);
        for (const QV_REALVARIABLE* v : read)
            if (out.held.insert(v).second) out.states.push_back(v);
        if (read.empty()) out.algebraicRows.push_back(static_cast<int>(r));
    }
    return out;
}

// The fixed variables the system's equations read, each with its value.
std::vector<std::pair<QV_REALVARIABLE*, double>> Constants(const ResidualSystem& sys) {
    std::vector<std::pair<QV_REALVARIABLE*, double>> out;
    for (const auto& [operand, column] : sys.System().column)
        if (column < 0)
            if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
                out.emplace_back(v, v->NumericValue());
    return out;
}

// Those of `before` whose value is another now.
std::vector<Moved> MovedSince(const std::vector<std::pair<QV_REALVARIABLE*, double>>& before) {
    std::vector<Moved> out;
    for (const auto& [v, value] : before)
        if (v->NumericValue() != value) out.push_back({v, value, v->NumericValue()});
    return out;
}

// The state just after a change at time 0: what the holdups hold cannot
// jump, every other unknown follows at once. The rows that read no
// derivative solved for every unknown but the held quantities, from the
// state before the change; where they do not converge at once, along the
// change. "" or why not.
std::string AfterChange(ResidualSystem& sys, const TimeParts& parts, const NewtonOptions& opt, const ModelHooks* hooks,
                        const std::vector<Moved>& moved, int& iterations, bool& along) {
    std::vector<int> cols;
    for (size_t c = 0; c < sys.Columns(); ++c)
        if (!parts.held.count(sys.System().cols[c].var)) cols.push_back(static_cast<int>(c));
    if (cols.size() != parts.algebraicRows.size())
        return "the " + std::to_string(parts.algebraicRows.size()) + " rows that read no time derivative do not match the " +
               std::to_string(cols.size()) + " unknowns that are not held quantities";
    Reach block(sys, opt, hooks, nullptr, parts.algebraicRows, cols);
    std::vector<std::string> changed;
    const std::vector<double> before = sys.Values();
    NewtonResult r = block.Solve(iterations, changed);
    if (!r.converged && !moved.empty()) {
        sys.SetValues(before);
        Place(moved, 0);
        r = block.Along(moved, r, kSmallestShare, iterations, changed);
        along = r.converged;
    }
    return r.converged ? std::string() : r.error;
}

// Why the tree cannot be integrated as asked ("": it can): the model's
// time unit (into res.unit) and the end time and steps.
std::string NotIntegrable(QV_ModelType* root, const TransientOptions& opt, TransientResult& res) {
    if (opt.hooks && opt.hooks->timeUnit) res.unit = opt.hooks->timeUnit(root);
    if (!res.unit.error.empty()) return "not integrated: " + res.unit.error;
    if (!(opt.steps > 0) || !std::isfinite(opt.end) || !(opt.end > 0))
        return "not integrated: the end time must be a positive number and the steps a positive count";
    return "";
}

// An integration of a system from the values it holds, in the steps it
// takes, and what they share: the result being written, the headline
// values each point records, the rows and unknowns over time, what the
// change at time 0 moved, the findings and the phases of the flashes.
class Integration {
public:
    Integration(QV_ModelType* root, const TransientOptions& opt, ResidualSystem& sys, TransientResult& res)
        : m_root(root), m_opt(opt), m_sys(sys), m_res(res), m_headline(opt.hooks, root, opt.follow, &sys.System()) {
        // Every point to the sink; of the steps only every `every`-th and
        // the last that converged stay.
        res.every = opt.keptSteps > 0 ? std::max(1, (opt.steps + opt.keptSteps - 1) / opt.keptSteps) : 1;
    }

    void Run(const std::function<std::string()>& change) {
        Record(0.0, 0, 0, false);
        m_parts = PartsOverTime(m_sys.System());
        m_res.states = m_parts.states.size();
        if (!Change(change) || !FixedValuesAccepted()) return;
        PrepareFindings();
        WatchPhases();
        if (change) AfterTheChange();
        Steps();
    }

private:
    // A point of the trajectory, to the sink and kept (`m_between`: the
    // last kept is one between those every `every`-th step keeps, and
    // gives way to the next).
    void Record(double time, int step, int iterations, bool afterChange) {
        TransientPoint p{time, step, iterations, m_headline.Values(), afterChange};
        ++m_res.points;
        if (m_opt.sink) m_opt.sink(m_res, p);
        if (m_between) m_res.trajectory.pop_back();
        m_between = step > 0 && step % m_res.every != 0;
        m_res.trajectory.push_back(std::move(p));
    }

    // The change at time 0, noting what it moved; it leaves the unknowns
    // where the start had them: the first step starts its iteration from
    // the consistent state. False (the result says why) where it is
    // refused.
    bool Change(const std::function<std::string()>& change) {
        m_start = m_sys.Values();
        if (!change) return true;
        const auto constants = Constants(m_sys);
        if (std::string refused = change(); !refused.empty()) {
            m_res.error = "the change at time 0 was refused:";
            for (size_t at = 0; at < refused.size();) {
                const size_t end = std::min(refused.find('\n', at), refused.size());
                m_res.error += "\n    " + refused.substr(at, end - at);
                at = end + 1;
            }
            return false;
        }
        m_moved = MovedSince(constants);
        m_sys.SetValues(m_start);
        return true;
    }

    bool FixedValuesAccepted() {
        const std::vector<std::string> problems = FixedValueProblems(m_root);
        if (problems.empty()) return true;
        m_res.error = "fixed values refused before integrating:";
        for (const std::string& p : problems) m_res.error += "\n    " + p;
        return false;
    }

    // The findings, checked at the state just after the change and after
    // every step.
    void PrepareFindings() {
        if (m_opt.hooks && m_opt.hooks->prepareFindings)
            m_findings = m_opt.hooks->prepareFindings(m_root);
        else if (m_opt.hooks && m_opt.hooks->findings)
            m_findings = [this] { return m_opt.hooks->findings(m_root); };
    }

    // The phases of the flashes at the start, against which the first
    // point after it is compared.
    void WatchPhases() {
        if (!m_opt.hooks || !m_opt.hooks->watchPhases) return;
        m_watch = m_opt.hooks->watchPhases(m_sys.System());
        m_phases = m_watch.read();
    }

    // What vanished or appeared in a flash since the point read before; the
    // point read now is the next one's point before.
    std::vector<std::string> PhasesChanged() {
        if (!m_watch.read) return {};
        std::vector<unsigned> now = m_watch.read();
        std::vector<std::string> changed;
        if (now != m_phases) changed = m_watch.changes(m_phases, now);
        m_phases = std::move(now);
        return changed;
    }

    // The state just after the change, so that a plot draws the step as a
    // step; the first step starts from the state before it all the same.
    void AfterTheChange() {
        int iterations = 0;
        m_res.afterChangeError =
            AfterChange(m_sys, m_parts, m_opt, m_opt.hooks, m_moved, iterations, m_res.afterChangeAlong);
        m_res.iterations += iterations;
        if (m_res.afterChangeError.empty()) {
            Record(0.0, 0, iterations, true);
            if (m_findings) m_res.afterChangeFindings = CauseFirst(m_findings(), true);
            m_res.afterChangePhases = PhasesChanged();
        }
        m_sys.SetValues(m_start);
        if (!m_res.afterChangeError.empty()) m_res.afterChangeError = LimitsFirst("; ") + m_res.afterChangeError;
    }

    // Every step in turn, up to the first that does not converge; the model
    // keeps the last point that converged, not the iterate where a step
    // stopped (which the failure names).
    void Steps() {
        StepPolicy policy(m_sys, m_opt, m_opt.hooks, m_parts.states, m_res.step, m_moved);
        const std::clock_t cpu = std::clock();
        for (int k = 1; k <= m_opt.steps; ++k) {
            StepOutcome step = policy.Take(k);
            m_res.iterations += step.iterations;
            if (!step.converged) {
                m_res.failedStep = k;
                m_res.error = LimitsWhereStopped(step.stopped) + StepFailure(k, step);
                m_res.failure = std::move(step.failure);
                break;
            }
            StepTaken(k, step);
        }
        if (m_res.failedStep == 0 && m_res.findingStep == 0 && m_res.stepsTaken > 0)
            m_res.endFindings = CauseFirst({}, true);
        m_res.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        m_sys.SetTime(TimeTerms{});
        m_res.completed = m_res.failedStep == 0;
    }

    // What is fixed beyond what the inputs allow at the point the tree
    // holds (the hooks' limitsOverTime), each line followed by `between`:
    // the cause to name first where a point does not converge, as a steady
    // solve names it. Found at each such point, from what the holdups hold
    // there.
    std::string LimitsFirst(const std::string& between) {
        if (!m_opt.hooks || !m_opt.hooks->limitsOverTime) return "";
        std::string s;
        for (const std::string& l : m_opt.hooks->limitsOverTime(m_root, m_parts.held)) s += l + between;
        return s;
    }

    // The findings of a converged point that are kept, led by the fixed
    // values beyond what the inputs allow there (the hooks'
    // limitsAtPoint): the cause of what the findings show, named first as
    // where a point does not converge. Solved for only at the points whose
    // findings are kept, not at every step (each takes solves of its own);
    // at the state just after the change and at the end (`alone`) also
    // where nothing else is found, since a fixed value beyond them is a
    // finding alone in a steady solve, also where the outlets cross by
    // less than the findings' tolerance.
    std::vector<std::string> CauseFirst(std::vector<std::string> found, bool alone = false) {
        if ((found.empty() && !alone) || !m_opt.hooks || !m_opt.hooks->limitsAtPoint) return found;
        std::vector<std::string> out = m_opt.hooks->limitsAtPoint(m_root, m_parts.held);
        out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        return out;
    }

    // LimitsFirst at the state where a step stopped (its pieces' end, where
    // the holdups hold what moved the inlets past a limit), the values put
    // back after.
    std::string LimitsWhereStopped(const std::vector<double>& stopped) {
        if (stopped.empty()) return LimitsFirst("\n  ");
        const std::vector<double> back = m_sys.Values();
        m_sys.SetValues(stopped);
        std::string s = LimitsFirst("\n  ");
        m_sys.SetValues(back);
        return s;
    }

    // Where step k stopped: its times, the shortest piece tried and where
    // it starts, what that piece crosses, and the iteration's own reason.
    std::string StepFailure(int k, const StepOutcome& step) const {
        const double from = m_res.step * (k - 1);
        std::string out = "step " + std::to_string(k) + " of " + std::to_string(m_opt.steps) + ", from time " +
                          NumberText(from) + " to " + NumberText(m_res.step * k) + ", did not converge";
        if (step.shortest < 1)
            out += ", nor in pieces down to " + NumberText(step.shortest * m_res.step) + " " + m_res.UnitName() +
                   " from time " + NumberText(from + step.at * m_res.step);
        if (!step.changed.empty()) {
            out += ": a phase boundary lies there (";
            for (size_t i = 0; i < step.changed.size(); ++i) out += (i ? "; " : "") + step.changed[i];
            out += ") and no iteration got across it";
        }
        return out + ": " + step.failure.error;
    }

    // Step k converged: how it was reached, its point recorded, the phases
    // that changed in it, and its findings where it is the first to have
    // any.
    void StepTaken(int k, const StepOutcome& step) {
        // The time of a step as a multiple of the step, so that the last
        // one is the end time itself.
        const double t = k == m_opt.steps ? m_opt.end : m_res.step * k;
        Reached(k, t, step);
        ++m_res.stepsTaken;
        Record(t, k, step.iterations, false);
        m_res.valuesTime = t;
        if (std::vector<std::string> changed = PhasesChanged();
            !changed.empty() && m_res.stepsWithPhaseChanges++ < TransientResult::kStepsNamed)
            m_res.phaseChangeSteps.push_back({k, t, std::move(changed)});
        if (m_findings)
            if (std::vector<std::string> found = m_findings(); !found.empty()) {
                ++m_res.stepsWithFindings;
                if (m_res.findingStep == 0) {
                    m_res.findingStep = k;
                    m_res.findingTime = t;
                    m_res.findings = CauseFirst(std::move(found));
                }
            }
        if (m_opt.observe) m_opt.observe(k, t);
    }

    // How step k (to time t) was reached where it did not converge at once.
    void Reached(int k, double t, const StepOutcome& step) {
        if (step.along) m_res.firstStepAlong = true;
        if (step.pieces > 1 && m_res.stepsInPieces++ < TransientResult::kStepsNamed)
            m_res.piecedSteps.push_back({k, t, step.pieces});
        if (step.restarted) ++m_res.stepsRestarted;
        if (!step.phases.empty() && m_res.stepsRestartedOnPhases++ < TransientResult::kStepsNamed)
            m_res.phaseRestartSteps.push_back({k, t, step.phases});
    }

    QV_ModelType* m_root;
    const TransientOptions& m_opt;
    ResidualSystem& m_sys;
    TransientResult& m_res;
    const Headline m_headline;
    bool m_between = false;
    TimeParts m_parts;
    std::vector<double> m_start;  // the unknowns before the change
    std::vector<Moved> m_moved;   // what the change moved
    std::function<std::vector<std::string>()> m_findings;
    PhaseWatch m_watch;
    std::vector<unsigned> m_phases;  // the flashes' phases at the last point read
};

}  // namespace

std::string TransientResult::UnitName() const { return unit.name.empty() ? std::string("model time units") : unit.name; }

TransientResult Integrate(QV_ModelType* root, const TransientOptions& opt, const std::function<std::string()>& change) {
    TransientResult res;
    res.steps = opt.steps;
    ResidualSystem sys(root);
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    res.error = NotIntegrable(root, opt, res);
    if (!res.error.empty()) return res;
    res.step = opt.end / opt.steps;
    Integration(root, opt, sys, res).Run(change);
    return res;
}

}  // namespace kvhost
