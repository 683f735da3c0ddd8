// How a step of an integration is reached: the attempts in the order they
// are made, each from the start of the step, until one converges.
#include "kvhost/step.h"

#include <algorithm>

namespace kvhost {

StepPolicy::StepPolicy(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks,
                       const std::vector<const QV_REALVARIABLE*>& held, double step, const std::vector<Moved>& moved)
    : m_sys(sys), m_held(held), m_step(step), m_moved(moved), m_whole(sys, opt, hooks, &m_workspace) {
    m_time.step = step;
    m_time.previous = [this](const QV_REALVARIABLE& v) {
        const auto it = m_start.find(&v);
        return it == m_start.end() ? v.NumericValue() : it->second;
    };
}

// 1. The step whole, from the step before (and from the phase state its
//    Newton step points to); the first step also along the change.
// 2. The step whole, grown from a short step.
// 3. The step in pieces that end on the step's time;
// 4. then whole once more, from where the pieces ended.
// An attempt that does not converge leaves the values where the step
// started; where the pieces do not converge, the step fails and the values
// are those of its start, the last point that converged.
StepOutcome StepPolicy::Take(int k) {
    Begin();
    StepOutcome out;
    if (Whole(k == 1, out) || Grown(out)) return out;
    if (!InPieces(out)) m_sys.SetValues(m_reached);
    else if (out.pieces > 1) WholeFromPieces(out);
    return out;
}

// The held quantities' values, which the time derivatives of the step start
// from, and the unknowns, which every attempt starts from.
void StepPolicy::Begin() {
    Hold();
    m_stepStart = m_start;
    m_sys.Values(m_reached);
}

bool StepPolicy::Whole(bool first, StepOutcome& out) {
    Length(1);
    NewtonResult r = m_whole.Solve(out.iterations, m_changed);
    if (!r.converged && first && !m_moved.empty()) {
        Place(m_moved, 0);
        r = m_whole.Along(m_moved, r, kSmallestShare, out.iterations, m_changed);
        out.along = r.converged;
    }
    if (!r.converged) {
        m_sys.SetValues(m_reached);
        return false;
    }
    out.pieces = 1;
    out.phases = m_changed;
    return true;
}

// The whole step grown from a short one: each length solved from the
// solution of the one before, doubled where it converges and halved where
// not, down to the shortest piece. This follows the step's solution from
// the state before it, on the branch the state before it lies on.
bool StepPolicy::Grown(StepOutcome& out) {
    std::vector<double> reached = m_reached;  // the solution of the longest step so far
    std::vector<std::string> seen, found;
    for (double done = 0, share = 0.5; share >= kSmallestShare;) {
        const double length = std::min(1.0, done + share);
        Length(length);
        if (m_whole.Solve(out.iterations, found).converged) {
            if (seen.empty()) seen = found;
            done = length;
            if (done == 1) return Restarted(out, seen);
            m_sys.Values(reached);
            share *= 2;
            continue;
        }
        m_sys.SetValues(reached);
        share /= 2;
    }
    Length(1);
    m_sys.SetValues(m_reached);
    return false;
}

// The rest of the step halved until a piece converges, each piece after one
// that did twice as long (at most the rest), each from the held values
// where the piece before ended, so that the last one ends on the step's
// time. False where a piece of the shortest length does not converge: the
// outcome then says where.
bool StepPolicy::InPieces(StepOutcome& out) {
    double at = 0, share = 0.5, shortest = 1;
    m_piece = m_reached;
    while (at < 1) {
        const double next = std::min(1.0, at + share);
        Length(next - at);
        NewtonResult r = m_whole.Solve(out.iterations, m_changed);
        if (r.converged) {
            if (out.phases.empty()) out.phases = m_changed;
            at = next;
            ++out.pieces;
            if (at < 1) {
                Hold();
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
            out.at = at;
            out.shortest = shortest;
            out.changed = m_changed;
            out.stopped = m_piece;
            return false;
        }
        share /= 2;
    }
    return true;
}

// Where the pieces ended lies near the whole step's solution: the whole
// step from there, or the pieces as they are.
void StepPolicy::WholeFromPieces(StepOutcome& out) {
    const std::vector<double> pieced = m_sys.Values();
    const auto lastPiece = m_start;
    const double lastLength = m_time.step;
    m_start = m_stepStart;
    Length(1);
    std::vector<std::string> seen;
    if (m_whole.Solve(out.iterations, seen).converged) {
        Restarted(out, seen);
        return;
    }
    m_sys.SetValues(pieced);
    m_start = lastPiece;
    m_time.step = lastLength;
    m_sys.SetTime(m_time);
}

// The step converged whole from another start than the step before.
bool StepPolicy::Restarted(StepOutcome& out, const std::vector<std::string>& seen) {
    out.pieces = 1;
    out.converged = true;
    out.restarted = true;
    if (!seen.empty()) out.phases = seen;
    m_changed = seen;
    return true;
}

void StepPolicy::Hold() {
    for (const QV_REALVARIABLE* v : m_held) m_start[v] = v->NumericValue();
}

// The derivatives read over a share of the step.
void StepPolicy::Length(double share) {
    m_time.step = m_step * share;
    m_sys.SetTime(m_time);
}

}  // namespace kvhost
