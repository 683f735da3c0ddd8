// A time step's nonlinear solve: Newton, the phase state a Newton step
// points to, and the way along the change at time 0.
#include "kvhost/reach.h"

#include "kvhost/start.h"

#include <algorithm>

namespace kvhost {

// Solves a time step's nonlinear system by Newton, over a whole workspace or over the block of
// rows and columns given. When Newton fails and the hooks can change phases, Solve restores the
// starting values and finds the Newton point. The hooks then pick phases from it, the change is
// propagated and Newton runs again, and if that also fails the start is restored. Along moves
// variables toward their targets in growing or shrinking shares, giving up below a smallest share.
void Place(const std::vector<Moved>& moved, double share) {
    for (const Moved& m : moved) m.var->SetCurrentValue(share >= 1 ? m.to : m.from + share * (m.to - m.from));
}

Reach::Reach(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks, NewtonWorkspace* whole,
             std::vector<int> rows, std::vector<int> cols)
    : m_sys(sys), m_opt(opt), m_hooks(hooks), m_whole(whole), m_rows(std::move(rows)), m_cols(std::move(cols)) {}

NewtonResult Reach::Solve(int& iterations, std::vector<std::string>& changed) {
    std::vector<double>& from = m_from;
    m_sys.Values(from);
    const NewtonResult first = Newton();
    iterations += first.iterations;
    changed.clear();
    // A converged first solve, or no phase hook, ends here.
    if (first.converged || !m_hooks || !m_hooks->changePhases) return first;
    // Newton left values where it stopped, so the start is restored before the Newton point is
    // computed from it.
    m_sys.SetValues(from);
    std::vector<double> point;
    std::string why;
    if (!(m_whole ? NewtonPoint(m_sys, *m_whole, point, why) : NewtonPoint(m_sys, m_rows, m_cols, point, why)))
        return first;
    StartPass pass(m_sys);
    changed = m_hooks->changePhases(pass, [&](const QV_VarParam* v) {
        const int c = m_sys.ColumnOf(v);
        // Solver variables are judged at the Newton point, and others at their current value.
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

NewtonResult Reach::Along(const std::vector<Moved>& moved, const NewtonResult& first, double smallest,
                          int& iterations, std::vector<std::string>& changed) {
    const std::vector<double> start = m_sys.Values();
    std::vector<double> reached = start;
    NewtonResult r = first;
    std::vector<std::string> changes;
    // From share 0.5, a success at 0.5 doubles the share and tries 1. A failure at 0.5 halves it
    // and tries 0.25.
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
            // Giving up leaves the moved variables at their targets and the rest at their start.
            Place(moved, 1);
            m_sys.SetValues(start);
            return first;
        }
    }
    changed = changes;
    return r;
}

NewtonResult Reach::Newton() {
    return m_whole ? SolveNewton(m_sys, m_opt, *m_whole) : SolveBlock(m_sys, m_rows, m_cols, m_opt);
}

}  // namespace kvhost
