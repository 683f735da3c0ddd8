// Implicit Euler with fixed steps over a tree's equation system: every step
// is a Newton solve of all rows with the derivatives read as difference
// quotients against the values at the start of the step (or of the piece
// of it being taken, where the step converges only in pieces).
#include "kvhost/transient.h"

#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/start.h"
#include "kvhost/steady.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace kvhost {

namespace {

// The shortest piece a step is cut into where it does not converge whole,
// as a share of the step, and of the way along the change at time 0.
constexpr double kSmallestShare = 1.0 / 1024;

std::string UnitName(const TransientResult& r) {
    return r.unit.name.empty() ? std::string("model time units") : r.unit.name;
}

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

// A fixed value that the change at time 0 moved: its value before and
// after.
struct Moved {
    QV_REALVARIABLE* var;
    double from, to;
};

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

// The moved values a share of the way from before to after (exactly after
// at the end).
void Place(const std::vector<Moved>& moved, double share) {
    for (const Moved& m : moved) m.var->SetCurrentValue(share >= 1 ? m.to : m.from + share * (m.to - m.from));
}

// A system, whole or a square block of it, solved from the values it holds
// as far as the model's hooks take it: Newton; where that does not
// converge, Newton again from the same values put on the phase state that
// a Newton step from them points to (the hooks' phase change). Where
// neither converges the values are put back and the first iteration's
// result stands; `changed` then says what the phase change found (none:
// the step points to no change of phase).
class Reach {
public:
    Reach(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks, NewtonWorkspace* whole,
          std::vector<int> rows = {}, std::vector<int> cols = {})
        : m_sys(sys), m_opt(opt), m_hooks(hooks), m_whole(whole), m_rows(std::move(rows)), m_cols(std::move(cols)) {}

    // Adds the iterations to `iterations`.
    NewtonResult Solve(int& iterations, std::vector<std::string>& changed) {
        std::vector<double>& from = m_from;
        m_sys.Values(from);
        const NewtonResult first = Newton();
        iterations += first.iterations;
        changed.clear();
        if (first.converged || !m_hooks || !m_hooks->changePhases) return first;
        m_sys.SetValues(from);
        std::vector<double> point;
        std::string why;
        if (!(m_whole ? NewtonPoint(m_sys, *m_whole, point, why) : NewtonPoint(m_sys, m_rows, m_cols, point, why)))
            return first;
        StartPass pass(m_sys);
        changed = m_hooks->changePhases(pass, [&](const QV_VarParam* v) {
            const int c = m_sys.ColumnOf(v);
            return c < 0 ? v->NumericValue() : point[static_cast<size_t>(c)];
        });
        if (!changed.empty()) {
            pass.Propagate();
            const NewtonResult again = Newton();
            iterations += again.iterations;
            if (again.converged) return again;
        }
        m_sys.SetValues(from);
        return first;
    }

    // The same where the moved values go from before to after, from values
    // that solve the system before: along the way, a share at a time, each
    // from the solution of the share before; a share that does not converge
    // is halved, one that does lets the next be twice as long, down to
    // `smallest`. Where the way is not made, the values are put back and the
    // result is that of the whole way at once (`first`).
    NewtonResult Along(const std::vector<Moved>& moved, const NewtonResult& first, double smallest, int& iterations,
                       std::vector<std::string>& changed) {
        const std::vector<double> start = m_sys.Values();
        std::vector<double> reached = start;
        NewtonResult r = first;
        std::vector<std::string> changes;
        for (double at = 0, share = 0.5; at < 1;) {
            const double next = std::min(1.0, at + share);
            Place(moved, next);
            r = Solve(iterations, changes);
            if (r.converged) {
                at = next;
                m_sys.Values(reached);
                share = std::min(1.0, 2 * share);
                continue;
            }
            m_sys.SetValues(reached);
            share /= 2;
            if (share < smallest) {
                Place(moved, 1);
                m_sys.SetValues(start);
                return first;
            }
        }
        changed = changes;
        return r;
    }

private:
    NewtonResult Newton() { return m_whole ? SolveNewton(m_sys, m_opt, *m_whole) : SolveBlock(m_sys, m_rows, m_cols, m_opt); }

    ResidualSystem& m_sys;
    const NewtonOptions& m_opt;
    const ModelHooks* m_hooks;
    NewtonWorkspace* m_whole;  // null: the block
    std::vector<int> m_rows, m_cols;
    std::vector<double> m_from;  // the values a solve starts from
};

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
// change at time 0 moved, the findings, and the held quantities' values at
// the start of the step (or of the piece of it) being taken.
class Integration {
public:
    Integration(QV_ModelType* root, const TransientOptions& opt, ResidualSystem& sys, TransientResult& res)
        : m_root(root),
          m_opt(opt),
          m_sys(sys),
          m_res(res),
          m_headline(opt.hooks, root, opt.follow, &sys.System()),
          m_whole(sys, opt, opt.hooks, &m_workspace) {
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
        if (change) AfterTheChange();
        Steps();
    }

private:
    // What a step came to: converged, in `pieces` pieces (with the phase
    // changes of the first piece that found any; `restarted`: whole, from
    // another start than the step before), or not (`failure`), in
    // `iterations` Newton iterations in all.
    struct StepOutcome {
        bool converged = true, restarted = false;
        int iterations = 0, pieces = 0;
        std::vector<std::string> phases;
        NewtonResult failure;
    };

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

    // The state just after the change, so that a plot draws the step as a
    // step; the first step starts from the state before it all the same.
    void AfterTheChange() {
        int iterations = 0;
        m_res.afterChangeError =
            AfterChange(m_sys, m_parts, m_opt, m_opt.hooks, m_moved, iterations, m_res.afterChangeAlong);
        m_res.iterations += iterations;
        if (m_res.afterChangeError.empty()) {
            Record(0.0, 0, iterations, true);
            if (m_findings) m_res.afterChangeFindings = m_findings();
        }
        m_sys.SetValues(m_start);
    }

    // Every step in turn, up to the first that does not converge.
    void Steps() {
        m_time.step = m_res.step;
        m_time.previous = [this](const QV_REALVARIABLE& v) {
            const auto it = m_before.find(&v);
            return it == m_before.end() ? v.NumericValue() : it->second;
        };
        const std::clock_t cpu = std::clock();
        for (int k = 1; k <= m_opt.steps; ++k) {
            StepOutcome step = TakeStep(k);
            m_res.iterations += step.iterations;
            if (!step.converged) {
                m_res.failedStep = k;
                m_res.failure = std::move(step.failure);
                // The model keeps the last point that converged, not the
                // iterate where the step stopped (which the failure names).
                m_sys.SetValues(m_reached);
                break;
            }
            StepTaken(k, step);
        }
        m_res.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        m_sys.SetTime(TimeTerms{});
        m_res.completed = m_res.failedStep == 0;
    }

    // The held quantities' values, which the time derivatives of the step
    // or piece about to be taken start from.
    void HoldStart() {
        for (const QV_REALVARIABLE* v : m_parts.states) m_before[v] = v->NumericValue();
    }

    // Step k whole; where that does not converge from the step before, the
    // whole step again from other starts (WholeFromElsewhere); where none
    // converges, in pieces: the rest of it halved until a piece converges,
    // each piece after one that did twice as long (at most the rest), so
    // that the last one ends on the step's time. A step that ends in
    // pieces is tried whole once more from where its pieces ended.
    StepOutcome TakeStep(int k) {
        HoldStart();
        m_sys.Values(m_reached);
        m_stepStart = m_before;
        StepOutcome out;
        double at = 0, share = 1, shortest = 1;
        std::vector<std::string> changed;  // the last attempt's phase changes
        m_piece = m_reached;
        while (at < 1) {
            const double next = std::min(1.0, at + share);
            SetStep(m_res.step * (next - at), k == 1);
            NewtonResult r = SolvePiece(k == 1 && at == 0 && share == 1, out.iterations, changed);
            if (!r.converged && at == 0 && share == 1) {
                m_sys.SetValues(m_piece);
                if (WholeFromElsewhere(out, changed, {})) return out;
            }
            if (r.converged) {
                if (!changed.empty() && out.phases.empty()) out.phases = changed;
                at = next;
                ++out.pieces;
                if (at < 1) {
                    HoldStart();
                    m_sys.Values(m_piece);
                }
                share = std::min(1.0, 2 * share);
                continue;
            }
            m_sys.SetValues(m_piece);
            shortest = std::min(shortest, next - at);
            if (share / 2 < kSmallestShare) {
                out.converged = false;
                out.failure = std::move(r);
                out.failure.iterations = out.iterations;
                m_res.error = StepFailure(k, at, shortest, changed, out.failure.error);
                break;
            }
            share /= 2;
        }
        if (out.converged && out.pieces > 1) {
            // Where the pieces ended lies near the whole step's solution:
            // the whole step from there, or the pieces as they are.
            const std::vector<double> pieced = m_sys.Values();
            const auto lastPiece = m_before;
            const double lastStep = m_time.step;
            if (WholeFromElsewhere(out, changed, pieced)) return out;
            m_sys.SetValues(pieced);
            m_before = lastPiece;
            SetStep(lastStep, false);
        }
        return out;
    }

    // The time derivatives read over a step (or piece) of h.
    void SetStep(double h, bool always) {
        if (h != m_time.step || always) {
            m_time.step = h;
            m_sys.SetTime(m_time);
        }
    }

    // The whole step from the start of the step (its held values, the
    // system at m_reached) where a Newton iteration from the step before
    // did not converge. With `from` empty: the step grown from a short one,
    // each length the solve of the one before as its start, doubled where
    // it converges and halved where not, down to the shortest piece; this
    // follows the step's solution from the state before it, on the branch
    // the state before it lies on. With `from`: Newton from those values.
    // True, with the step whole in `out`, where the whole step converged;
    // else the system is back at m_reached, with the whole step's time.
    bool WholeFromElsewhere(StepOutcome& out, std::vector<std::string>& changed, const std::vector<double>& from) {
        m_before = m_stepStart;
        const double h = m_res.step;
        std::vector<std::string> seen;
        bool whole = false;
        if (!from.empty()) {
            SetStep(h, false);
            m_sys.SetValues(from);
            whole = m_whole.Solve(out.iterations, seen).converged;
        } else {
            // `done`: the longest step solved so far (0: none), its solution
            // in `reached`; `share` what the next try adds to it.
            std::vector<double> reached = m_reached;
            std::vector<std::string> found;
            for (double done = 0, share = 0.5; share >= kSmallestShare;) {
                const double length = std::min(1.0, done + share);
                SetStep(h * length, false);
                if (m_whole.Solve(out.iterations, found).converged) {
                    if (seen.empty()) seen = found;
                    done = length;
                    if (done == 1) {
                        whole = true;
                        break;
                    }
                    m_sys.Values(reached);
                    share *= 2;
                    continue;
                }
                m_sys.SetValues(reached);
                share /= 2;
            }
        }
        SetStep(h, false);
        if (!whole) {
            m_sys.SetValues(m_reached);
            return false;
        }
        out.pieces = 1;
        out.converged = true;
        out.restarted = true;
        if (!seen.empty()) out.phases = seen;
        changed = seen;
        return true;
    }

    // A piece of a step from the values the system holds. The first step
    // taken whole from time 0 that does not converge at once is taken
    // along the change, from the values before it, before it is halved.
    NewtonResult SolvePiece(bool firstWhole, int& iterations, std::vector<std::string>& changed) {
        NewtonResult r = m_whole.Solve(iterations, changed);
        if (!r.converged && firstWhole && !m_moved.empty()) {
            Place(m_moved, 0);
            r = m_whole.Along(m_moved, r, kSmallestShare, iterations, changed);
            m_res.firstStepAlong = r.converged;
        }
        return r;
    }

    // Where step k stopped: its times, the shortest piece tried and where
    // it starts (at, a share of the step), what that piece crosses, and the
    // iteration's own reason.
    std::string StepFailure(int k, double at, double shortest, const std::vector<std::string>& changed,
                            const std::string& why) const {
        const double from = m_res.step * (k - 1);
        std::string out = "step " + std::to_string(k) + " of " + std::to_string(m_opt.steps) + ", from time " +
                          NumberText(from) + " to " + NumberText(m_res.step * k) + ", did not converge";
        if (shortest < 1)
            out += ", nor in pieces down to " + NumberText(shortest * m_res.step) + " " + UnitName(m_res) +
                   " from time " + NumberText(from + at * m_res.step);
        if (!changed.empty()) {
            out += ": a phase boundary lies there (";
            for (size_t i = 0; i < changed.size(); ++i) out += (i ? "; " : "") + changed[i];
            out += ") and no iteration got across it";
        }
        return out + ": " + why;
    }

    // Step k converged: its point recorded, with its phase changes and
    // findings where it is the first to have any.
    void StepTaken(int k, const StepOutcome& step) {
        // The time of a step as a multiple of the step, so that the last
        // one is the end time itself.
        const double t = k == m_opt.steps ? m_opt.end : m_res.step * k;
        if (step.pieces > 1 && m_res.stepsInPieces++ < TransientResult::kPiecedNamed)
            m_res.piecedSteps.push_back({k, t, step.pieces});
        if (step.restarted) ++m_res.stepsRestarted;
        if (!step.phases.empty() && m_res.phaseChangeSteps++ == 0) {
            m_res.phaseChangeStep = k;
            m_res.phaseChangeTime = t;
            m_res.phaseChanges = step.phases;
        }
        ++m_res.stepsTaken;
        Record(t, k, step.iterations, false);
        m_res.valuesTime = t;
        if (m_findings)
            if (std::vector<std::string> found = m_findings(); !found.empty()) {
                ++m_res.stepsWithFindings;
                if (m_res.findingStep == 0) {
                    m_res.findingStep = k;
                    m_res.findingTime = t;
                    m_res.findings = std::move(found);
                }
            }
        if (m_opt.observe) m_opt.observe(k, t);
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
    std::unordered_map<const QV_REALVARIABLE*, double> m_before;
    TimeTerms m_time;
    // One factorisation and one set of work vectors for all the steps.
    NewtonWorkspace m_workspace;
    Reach m_whole;
    std::vector<double> m_reached;  // the unknowns at the last point that converged
    std::vector<double> m_piece;    // and at the start of the piece of a step being taken
    // The held quantities' values at the start of the step being taken.
    std::unordered_map<const QV_REALVARIABLE*, double> m_stepStart;
};

}  // namespace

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

namespace {

// A column's head: the name, and its unit in brackets where it has one.
std::string Head(const NamedValue& v) { return v.unit.empty() ? v.name : v.name + " [" + v.unit + "]"; }

bool HasAfterChange(const TransientResult& r) {
    return std::any_of(r.trajectory.begin(), r.trajectory.end(), [](const TransientPoint& p) { return p.afterChange; });
}

// The method, the steps and the system's size; and where nothing is held
// over time, that each step is a steady state.
std::string StepsText(const TransientResult& r) {
    if (!(r.step > 0)) return "";
    const std::string unit = UnitName(r);
    // Steps taken in pieces are no fixed steps: the header says so.
    std::string s = "  implicit Euler, " + std::to_string(r.steps) +
                    (r.stepsInPieces > 0 ? " step(s) of " : " fixed step(s) of ") + NumberText(r.step) + " " + unit +
                    " to time " + NumberText(r.step * r.steps) + " " + unit;
    if (r.stepsInPieces > 0) s += ", " + std::to_string(r.stepsInPieces) + " of them taken in pieces, named below";
    if (r.unit.seconds > 0) s += " (the model's time unit: " + NumberText(r.unit.seconds) + " s)";
    s += "; " + std::to_string(r.rows) + " equations, " + std::to_string(r.columns) + " unknowns\n";
    if (r.states == 0)
        s += "  no equation reads a time derivative (the model holds nothing over time): each step is the steady "
             "state at the fixed values of its time\n";
    return s;
}

// What time 0 and 0+ are, and whether the state just after the change
// could be computed.
std::string ChangeText(const TransientResult& r) {
    std::string s;
    if (HasAfterChange(r))
        s += std::string("  time 0 is the state before the change, 0+ the state just after it") +
             (r.states > 0 ? " (what the holdups hold as it was, every other value at once)\n" : "\n");
    if (!r.afterChangeError.empty())
        s += "  the state just after the change could not be computed (" + r.afterChangeError +
             "); the trajectory goes on from the state before it\n";
    return s;
}

// The trajectory as a table: one column per headline value, the time
// first, after a line for the values no equation reads and one for the
// steps left out of it.
std::string TrajectoryText(const TransientResult& r) {
    if (r.trajectory.empty()) return "";
    std::string s;
    const std::vector<NamedValue>& heads = r.trajectory.front().values;
    std::string outside;
    for (const NamedValue& v : heads)
        if (!v.inSystem) outside += (outside.empty() ? "" : ", ") + v.name;
    if (!outside.empty())
        s += "  not in the system (no equation reads them, so their values are no result): " + outside + "\n";
    if (r.every > 1)
        s += "  one step in " + std::to_string(r.every) + " of the " + std::to_string(r.stepsTaken) +
             " shown, and the last (--csv writes every step)\n";
    std::vector<std::string> head = {"time [" + UnitName(r) + "]"};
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
        for (size_t c = 0; c < cells.size(); ++c) l += std::string(width[c] - cells[c].size() + 1, ' ') + cells[c];
        return l + "\n";
    };
    s += line(head);
    for (const auto& row : rows) s += line(row);
    return s;
}

// How the steps that did not converge at once were reached: across a
// phase change, along the change at time 0, whole from another start, in
// pieces (each such step named).
std::string ReachedText(const TransientResult& r) {
    std::string s;
    if (r.phaseChangeSteps > 0) {
        s += "  in " + std::to_string(r.phaseChangeSteps) +
             " step(s) a phase vanished or appeared, and the iteration got across from the phase state its Newton "
             "step pointed to; the first, step " +
             std::to_string(r.phaseChangeStep) + " (to time " + NumberText(r.phaseChangeTime) + " " + UnitName(r) +
             "):\n";
        for (const std::string& c : r.phaseChanges) s += "    " + c + "\n";
    }
    if (r.afterChangeAlong || r.firstStepAlong)
        s += std::string("  ") +
             (r.afterChangeAlong && r.firstStepAlong ? "the state just after the change and step 1"
              : r.afterChangeAlong                   ? "the state just after the change"
                                                     : "step 1") +
             " converged only along the change (the changed values moved from before to after a share at a "
             "time)\n";
    if (r.stepsInPieces > 0) {
        s += "  " + std::to_string(r.stepsInPieces) +
             " step(s) converged only in pieces (the rest of the step halved until a piece converged), each "
             "ending on the step's time:\n";
        for (const TransientResult::PiecedStep& p : r.piecedSteps)
            s += "    step " + std::to_string(p.step) + " (to time " + NumberText(p.time) + " " + UnitName(r) +
                 ") in " + std::to_string(p.pieces) + " pieces\n";
        if (r.stepsInPieces > static_cast<int>(r.piecedSteps.size()))
            s += "    and " + std::to_string(r.stepsInPieces - static_cast<int>(r.piecedSteps.size())) + " more\n";
    }
    if (r.stepsRestarted > 0)
        s += "  " + std::to_string(r.stepsRestarted) +
             " step(s) converged whole only from another start than the step before (the step grown from a "
             "short one, or from where its pieces ended)\n";
    return s;
}

// Where the states first broke a physical limit, and how often.
std::string FindingsText(const TransientResult& r) {
    std::string s;
    if (!r.afterChangeFindings.empty()) {
        s = "  just after the change (time 0+) the solution breaks a physical limit:\n";
        for (const std::string& f : r.afterChangeFindings) s += "    " + f + "\n";
    }
    if (r.findingStep > 0) {
        s += "  from step " + std::to_string(r.findingStep) + " (time " + NumberText(r.findingTime) + " " +
             UnitName(r) + ") the solution breaks a physical limit, at " + std::to_string(r.stepsWithFindings) +
             " of " + std::to_string(r.stepsTaken) + " step(s):\n";
        for (const std::string& f : r.findings) s += "    " + f + "\n";
    }
    return s;
}

std::string CompletedText(const TransientResult& r) {
    return "  completed: " + std::to_string(r.iterations) + " Newton iteration(s) in all, " +
           NumberText(r.cpuSeconds, "%.3g") + " s CPU\n";
}

// Why the integration stopped and, where a step failed, the point the
// model holds and that step's Newton iteration, as a failed solve reports
// it.
std::string NotCompletedText(const TransientResult& r) {
    std::string s = "  NOT COMPLETED";
    if (r.failedStep > 0) s += " after " + std::to_string(r.failedStep - 1) + " step(s)";
    s += "\n  " + r.error + "\n";
    if (r.failedStep <= 0) return s;
    s += "  the model holds the values of time " + NumberText(r.valuesTime) +
         ", the last point that converged; the residuals and steps below are those where step " +
         std::to_string(r.failedStep) + " stopped\n";
    SteadyResult failed;
    static_cast<NewtonResult&>(failed) = r.failure;
    failed.error.clear();
    const std::string report = SteadyReport(failed);
    return s + report.substr(report.find('\n') + 1);
}

}  // namespace

// The sections in the order they print; a completed run says so before how
// its steps were reached, a run that stopped says why after them.
std::string TransientText(const TransientResult& r) {
    const std::string s = "TRANSIENT\n" + StepsText(r) + ChangeText(r) + TrajectoryText(r);
    if (r.completed) return s + CompletedText(r) + ReachedText(r) + FindingsText(r);
    return s + ReachedText(r) + FindingsText(r) + NotCompletedText(r);
}

TrajectoryCsv::TrajectoryCsv(const std::string& path) : m_path(path), m_file(path, ".partial") {}

std::string TrajectoryCsv::Open() {
    if (!m_opened) {
        m_opened = true;
        m_openError = m_file.Open();
    }
    return m_openError;
}

void TrajectoryCsv::Add(const TransientResult& r, const TransientPoint& p) {
    if (!m_headed) {
        m_headed = true;
        if (!Open().empty()) return;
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
    if (!m_openError.empty()) return m_openError;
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
