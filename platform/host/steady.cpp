// The steady-state solve: fixed values checked, a start, Newton; what the
// model's hook adds is read at the end.
#include "kvhost/steady.h"

#include "kvhost/names.h"
#include "kvhost/start.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>

namespace kvhost {

namespace {

// A bound of a variable, or none.
bool BoundOf(const QV_Attribute& a, double& out) {
    if (!a.Slot().HasValue()) return false;
    out = a.Slot().Value().Real();
    return std::isfinite(out);
}

// Each block of the system's block-triangular order solved once, in that
// order, by Newton on the block with every other unknown held: a block then
// starts from the solution of the blocks it reads. A block that does not
// converge is put back where it was.
void SolveBlocks(ResidualSystem& sys, SteadyResult* res) {
    const Decomposition d = Decompose(Incidence(sys.System()), true);
    if (!d.NonSingular()) return;
    NewtonOptions o;
    o.maxIterations = 20;
    if (res) res->blocks = static_cast<int>(d.blocks.size());
    for (const Decomposition::Block& b : d.blocks) {
        const std::vector<double> before = sys.Values();
        const NewtonResult r = SolveBlock(sys, b.rows, b.cols, o);
        if (res) res->blockIterations += r.iterations;
        if (r.converged) continue;
        std::vector<double> x = sys.Values();
        for (int c : b.cols) x[static_cast<size_t>(c)] = before[static_cast<size_t>(c)];
        sys.SetValues(x);
    }
}

// The start: links from what is fixed, the model's hook, links again,
// substitution sweeps, then the blocks in order.
void Start(ResidualSystem& sys, const ModelHooks* hooks, SteadyResult* res = nullptr) {
    StartPass pass(sys);
    pass.Propagate();
    if (hooks && hooks->start) {
        hooks->start(pass);
        pass.Propagate();
    }
    pass.Sweep();
    SolveBlocks(sys, res);
}

// A fixed value that a continuation moves, from its start to its value.
struct Walked {
    QV_REALVARIABLE* var;
    double from, to;
    std::string name;
};

// The continuation the hook asks for: the fixed values (constants of the
// system) whose start differs from their value.
std::vector<Walked> ContinuationOf(ResidualSystem& sys, const ModelHooks* hooks) {
    std::vector<Walked> out;
    if (!hooks || !hooks->continuation) return out;
    const auto names = OperandNames(sys.Root());
    for (const auto& [v, from] : hooks->continuation(sys.Root())) {
        // Only a constant that an equation reads.
        if (!v || v->SpecKind() != QV_SPEC_FIXED || !sys.System().column.count(v) || sys.ColumnOf(v) >= 0 ||
            !std::isfinite(from))
            continue;
        const double to = v->NumericValue();
        if (from == to) continue;
        const auto name = names.find(v);
        out.push_back({v, from, to, name == names.end() ? std::string(v->Name()) : name->second});
    }
    return out;
}

// The fixed values a share of the way from their starts to their values
// (exactly their values at the end).
void Place(const std::vector<Walked>& walk, double share) {
    for (const Walked& w : walk) w.var->SetCurrentValue(share >= 1 ? w.to : w.from + share * (w.to - w.from));
}

std::string Describe(const std::vector<Walked>& walk) {
    std::string s;
    for (const Walked& w : walk) s += (s.empty() ? "" : ", ") + w.name + " from " + NumberText(w.from) + " to " + NumberText(w.to);
    return s;
}

// A converged solution that the model's hook finds on a root that is not
// the physical one (a property model off its stable state): Newton again
// from the values the hook's restart sets, until it finds nothing more (a
// few rounds at most). True when the solution stands, r then the last
// iteration's; false where Newton from a restart does not converge, the
// solution before it put back.
bool Settle(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks, NewtonResult& r,
            SteadyResult& res, NewtonWorkspace& ws) {
    if (!hooks || !hooks->restart) return true;
    for (int round = 0; round < 4; ++round) {
        const std::vector<double> solved = sys.Values();
        StartPass pass(sys);
        if (!hooks->restart(pass)) return true;
        pass.Propagate();
        const NewtonResult again = SolveNewton(sys, opt, ws);
        ++res.restarts;
        res.restartIterations += again.iterations;
        if (!again.converged) {
            sys.SetValues(solved);
            return false;
        }
        const int iterations = r.iterations;
        r = again;
        r.iterations = iterations;
    }
    return true;
}

// A continuation: the start and Newton at the easy problem, then steps
// towards the given one, each Newton from the solution of the step before.
// A step that does not converge within a few iterations is halved, one
// that does lets the next be twice as long; so is one whose solution the
// hook finds on a root that is not the physical one where Newton from the
// hook's restart does not converge (a shorter step leaves the physical root
// nearer), until the steps become too small: from there on such a root is
// taken (the findings say so; where the equations' physical root jumps
// there may be none). Where the steps become too small otherwise, or the
// easy problem does not converge, the given problem is solved from the
// last solution reached.
void Continue(ResidualSystem& sys, const std::vector<Walked>& walk, const SteadyOptions& opt, SteadyResult& res,
              NewtonWorkspace& ws) {
    res.continued = Describe(walk);
    Place(walk, 0);
    Start(sys, opt.hooks, &res);
    NewtonResult r = SolveNewton(sys, opt, ws);
    int iterations = r.iterations;
    double at = 0;
    std::string stopped;
    if (!r.converged) {
        stopped = "the easy problem did not converge (" + r.error + ")";
    } else {
        NewtonOptions step = opt;
        step.maxIterations = opt.stepIterations;
        std::vector<double> reached = sys.Values();
        bool physical = true;  // a step's solution must settle on the physical root
        for (double share = 1; at < 1;) {
            const double next = std::min(1.0, at + share);
            Place(walk, next);
            r = SolveNewton(sys, step, ws);
            iterations += r.iterations;
            const bool unsettled = r.converged && physical && !Settle(sys, step, opt.hooks, r, res, ws);
            if (r.converged && !unsettled) {
                at = next;
                reached = sys.Values();
                ++res.steps;
                share = std::min(1.0, 2 * share);
                continue;
            }
            sys.SetValues(reached);
            if (unsettled && share / 2 < opt.smallestStep) {
                physical = false;
                share = 1;
                continue;
            }
            share /= 2;
            if (share < opt.smallestStep) {
                stopped = "the steps became too small at " + NumberText(100 * at) + "% of the way (" + r.error + ")";
                break;
            }
        }
    }
    if (!stopped.empty()) {
        // The given problem from the last solution reached, or from the
        // start where the easy problem gave none.
        Place(walk, 1);
        if (at == 0) Start(sys, opt.hooks, &res);
        r = SolveNewton(sys, opt, ws);
        iterations += r.iterations;
        if (!r.converged) r.error = "the continuation of " + res.continued + " stopped: " + stopped + "; " + r.error;
    }
    if (r.converged) Settle(sys, opt, opt.hooks, r, res, ws);
    static_cast<NewtonResult&>(res) = r;
    res.iterations = iterations;
}

// One solve of a built system from the values it holds: the start, Newton
// (along the hook's continuation when it has one, which a system that is
// not square does not take).
void Attempt(ResidualSystem& sys, const SteadyOptions& opt, bool square, SteadyResult& res) {
    const std::vector<Walked> walk =
        opt.initialise && square ? ContinuationOf(sys, opt.hooks) : std::vector<Walked>{};
    // The values before the start: a continuation starts from them
    // again, not from where a failed iteration left them (a holdup
    // driven to nothing, whose outlet flows then no equation reads).
    const std::vector<double> before = sys.Values();
    if (opt.initialise && square) Start(sys, opt.hooks, &res);
    // One factorisation and its column order for every solve of the
    // whole system, along a continuation too.
    NewtonWorkspace ws;
    NewtonResult& direct = res;
    direct = SolveNewton(sys, opt, ws);
    const bool settled = !direct.converged || Settle(sys, opt, opt.hooks, direct, res, ws);
    // Where the given problem does not converge from the start, or its
    // solution is not the physical one and does not settle there, the
    // continuation from the easy problem (which a structurally singular
    // system does not have either); a solution reached directly stays
    // where the continuation reaches none.
    if ((!direct.converged || !settled) && !walk.empty() && StructuralSingularity(sys.System()).empty()) {
        const NewtonResult first = direct;
        const std::vector<double> reached = sys.Values();
        const std::string why =
            first.converged ? "a root that is not the physical one, and no convergence from the restart there"
                            : first.error;
        sys.SetValues(before);
        Continue(sys, walk, opt, res, ws);
        res.iterations += first.iterations;
        res.continued += " (from the start the given problem took " + std::to_string(first.iterations) +
                         " iteration(s): " + why + ")";
        if (!res.converged && first.converged) {
            const int iterations = res.iterations;
            static_cast<NewtonResult&>(res) = first;
            res.iterations = iterations;
            res.continued.clear();
            sys.SetValues(reached);
        }
    }
    res.iterations += res.restartIterations;
}

// After a solve of a square system that did not converge from `start`,
// the solve once more from there with the second start's values set over
// it. Where that converges it is the result; where not, the first solve's
// result stands and its values are put back (the calls evaluated there
// again).
void StartAgain(ResidualSystem& sys, const std::vector<double>& start, const SteadyOptions& opt, SteadyResult& res) {
    {
        // Where the first solve stopped, put back however this scope is
        // left but by a converged second solve, an exception too.
        struct WhereStopped {
            ResidualSystem& sys;
            const std::vector<double> values;
            std::vector<HeldValue> moved;  // each value set, as the first solve left it
            bool keep = false;
            ~WhereStopped() {
                if (keep) return;
                for (const auto& [v, value] : moved) v->SetCurrentValue(value);
                sys.SetValues(values);
            }
        } stopped{sys, sys.Values(), {}};
        sys.SetValues(start);
        for (const auto& [v, value] : opt.secondStart) {
            if (GivenOrFixed(*v)) continue;
            stopped.moved.emplace_back(v, v->NumericValue());
            v->SetCurrentValue(value);
        }
        SteadyResult again;
        again.rows = res.rows;
        again.columns = res.columns;
        Attempt(sys, opt, true, again);
        if (again.converged) {
            stopped.keep = true;
            again.firstStartIterations = res.iterations;
            res = std::move(again);
            return;
        }
    }
    std::vector<double> r;
    std::string error;
    sys.Evaluate(r, false, error);
}

// The solve of a built system: fixed values checked (with any more
// problems the caller found), the solve (from the second start too, where
// it does not converge from the first), and what the hooks read.
SteadyResult Solve(ResidualSystem& sys, std::vector<std::string> refused, const SteadyOptions& opt) {
    SteadyResult res;
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    for (std::string& p : FixedValueProblems(sys.Root())) refused.push_back(std::move(p));
    if (!refused.empty()) {
        res.error = "fixed values refused before solving:";
        for (const std::string& p : refused) res.error += "\n    " + p;
        res.refused = std::move(refused);
    } else {
        const bool square = sys.Rows() == sys.Columns();
        const std::vector<double> start = sys.Values();
        Attempt(sys, opt, square, res);
        // No start mends a system that is not square.
        if (!res.converged && square && !opt.secondStart.empty()) StartAgain(sys, start, opt, res);
        // A fixed value beyond what the inputs allow is the cause to name
        // first: no iteration gets past it.
        if (!res.converged && square && opt.hooks && opt.hooks->limits) {
            std::string beyond;
            for (const std::string& l : opt.hooks->limits(sys.Root())) beyond += l + "\n  ";
            res.error = beyond + res.error;
        }
    }
    for (size_t i = 0; i < sys.Columns(); ++i)
        res.values.push_back({sys.ColumnName(i), sys.System().cols[i].var->NumericValue()});
    res.headline = Headline(opt.hooks, sys.Root(), opt.follow, &sys.System()).Values();
    if (res.converged && opt.hooks && opt.hooks->findings) res.findings = opt.hooks->findings(sys.Root());
    // A fixed value the inputs cannot give is a finding wherever the solve
    // reaches it: only past a physical limit (an outlet past the other
    // side's inlet, where the floor of the mean temperature difference lets
    // it), by less than the other findings' tolerance too. It is the cause
    // of what the other findings show, so it comes first, as where the
    // solve does not converge and at a point of an integration.
    if (res.converged && opt.hooks && opt.hooks->limits) {
        std::vector<std::string> limits = opt.hooks->limits(sys.Root());
        res.findings.insert(res.findings.begin(), std::make_move_iterator(limits.begin()),
                            std::make_move_iterator(limits.end()));
    }
    return res;
}

std::string UnitOf(const QV_VarParam* v) {
    const auto* var = dynamic_cast<const QV_REALVARIABLE*>(v);
    return var ? var->Unit() : std::string();
}

// A value as the tool prints it, with its unit; one that no equation of
// the system reads says so, lest it pass for a result, and one that only
// procedure calls read names them.
std::string ValueText(const NamedValue& v) {
    std::string o = NumberText(v.value, "%.10g") + (v.unit.empty() ? "" : " " + v.unit);
    if (!v.inSystem) o += "  (not in the system: no equation reads it, so this is no result)";
    else if (!v.inputOf.empty()) o += "  (" + CallInputText(v.inputOf) + ")";
    return o;
}

}  // namespace

Headline::Headline(const ModelHooks* hooks, QV_ModelType* root, const std::vector<std::string>& extra,
                   const SystemPattern* system)
    : m_hooks(hooks), m_root(root) {
    const CallInputs callInputs = system ? CallOnlyInputs(*system) : CallInputs();
    auto add = [&](std::string name, QV_VarParam* var, std::string unit) {
        NamedValue n(std::move(name), 0, std::move(unit));
        n.inSystem = !system || !var || ReadInSystem(*system, callInputs, var, n.inputOf);
        m_names.push_back(std::move(n));
        m_vars.push_back(var);
    };
    if (hooks && hooks->headline)
        for (const NamedValue& v : hooks->headline(root)) {
            auto* var = dynamic_cast<QV_VarParam*>(FindByPath(root, v.name));
            add(v.name, var, var ? UnitOf(var) : v.unit);
            m_direct = m_direct && var;
        }
    m_fromHooks = m_names.size();
    for (const std::string& path : extra) {
        auto* var = dynamic_cast<QV_VarParam*>(FindByPath(root, path));
        const bool known = std::any_of(m_names.begin(), m_names.end(), [&](const NamedValue& n) { return n.name == path; }) ||
                           std::find(m_vars.begin(), m_vars.end(), var) != m_vars.end();
        if (!var || known || !(dynamic_cast<QV_REALVARIABLE*>(var) || dynamic_cast<QV_REALPARAMETER*>(var))) continue;
        // Named as the model names it, whatever the letter case given.
        add(TargetName(root, var), var, UnitOf(var));
    }
}

std::vector<NamedValue> Headline::Values() const {
    std::vector<NamedValue> out;
    size_t first = 0;
    if (!m_direct) {
        for (NamedValue& v : m_hooks->headline(m_root)) out.push_back(std::move(v));
        first = m_fromHooks;
    }
    for (size_t i = first; i < m_vars.size(); ++i) {
        out.push_back(m_names[i]);
        out.back().value = m_vars[i]->NumericValue();
    }
    return out;
}

std::string ValueProblem(QV_REALVARIABLE& v, double x, const std::string& name) {
    double lower = 0, upper = 0;
    if (!std::isfinite(x)) return name + " = " + NumberText(x) + " is not a finite number";
    if (BoundOf(v.LowerAttribute(), lower) && x < lower)
        return name + " = " + NumberText(x) + " is below its lower bound " + LimitText(lower, HUGE_VAL);
    if (BoundOf(v.UpperAttribute(), upper) && x > upper)
        return name + " = " + NumberText(x) + " is above its upper bound " + LimitText(upper, -HUGE_VAL);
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
    if (r.blocks > 0)
        s += "  the start solved the " + std::to_string(r.blocks) +
             " blocks of the block-triangular order one by one in " + std::to_string(r.blockIterations) +
             " iteration(s)\n";
    if (r.firstStartIterations >= 0)
        s += "  started again from the values fixing the inlets moved, as they were before: from the inlets' "
             "state the solve did not converge in " + std::to_string(r.firstStartIterations) + " iteration(s)\n";
    if (!r.continued.empty())
        s += "  continued from an easy problem: " + r.continued + ", in " + std::to_string(r.steps) +
             " step(s); the residuals are the last step's\n";
    if (r.restarts > 0)
        s += "  iterated again " + std::to_string(r.restarts) +
             " time(s) from a solution that held a root that is not the physical one, from the model's restart "
             "there, in " + std::to_string(r.restartIterations) + " iteration(s)\n";
    if (!r.error.empty()) s += "  " + r.error + "\n";
    for (const std::string& f : r.findings) s += "  " + f + "\n";
    if (r.HasFinalNorm()) {
        s += "  largest residual by iteration:";
        for (size_t i = 0; i < r.history.size(); ++i) {
            s += ' ';
            s += NumberText(r.history[i]);
            if (i > 0 && i - 1 < r.damping.size() && r.damping[i - 1] != 1) {
                s += " (step ";
                s += NumberText(r.damping[i - 1]);
                s += ')';
            }
        }
        s += "\n  final residual norm " + NumberText(r.FinalNorm()) + "\n";
    }
    if (r.converged && r.aboveToleranceCount > 0) {
        s += "  " + std::to_string(r.aboveToleranceCount) + " residual(s) above the tolerance " +
             NumberText(r.tolerance) + ", each within the rounding floor of its own terms:\n";
        for (const ResolvedResidual& v : r.aboveTolerance)
            s += "    " + v.name + " = " + NumberText(v.residual) + " (floor " + NumberText(v.floor) + ")\n";
        if (r.aboveTolerance.size() < r.aboveToleranceCount)
            s += "    ... (" + std::to_string(r.aboveToleranceCount) + " in all)\n";
    }
    if (!r.converged) {
        if (!r.largestResiduals.empty()) {
            s += "  largest residuals:\n";
            for (const NamedValue& v : r.largestResiduals) s += "    " + v.name + " = " + NumberText(v.value) + "\n";
        }
        if (!r.largestSteps.empty()) {
            s += "  largest entries of the last Newton step:\n";
            for (const NamedValue& v : r.largestSteps) s += "    " + v.name + " " + NumberText(v.value) + "\n";
        }
    }
    return s;
}

std::string SolveText(const SteadyResult& r) {
    std::string s = "SOLVE\n";
    if (!r.converged) {
        // The verdict first: the values are where the iteration stopped (or
        // the start), which no reader must take for a solution.
        s += "  " + SteadyReport(r);
        if (!r.headline.empty()) s += "  unsolved, where the solve stopped (no solution):\n";
        for (const NamedValue& v : r.headline) s += "    " + v.name + " = " + ValueText(v) + "\n";
        return s;
    }
    for (const NamedValue& v : r.headline) s += "  " + v.name + " = " + ValueText(v) + "\n";
    return s + "  " + SteadyReport(r);
}

}  // namespace kvhost
