// How a step of an integration is reached (step.cpp): the step's policy, a
// sequence of attempts from the step's start until one converges. Each
// attempt is a nonlinear solve (reach.h) of the step's implicit Euler
// equations, each time derivative read as (x - x_start) / h over the step,
// or over the piece of it being taken.
#pragma once
#include "kvhost/evaluate.h"
#include "kvhost/reach.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace kvhost {

// What a step came to: converged, in `pieces` pieces (`phases`: where the
// first attempt that converged only when restarted on the phase state a
// Newton step pointed to, that state; `restarted`: whole, from another
// start than the step before; `along`: the first step, along the change),
// or not (`failure`), in `iterations` Newton iterations in all. Where it did not converge: the shortest piece
// tried and where it starts, as shares of the step, and what the last
// attempt's phase change found.
struct StepOutcome {
    bool converged = true, restarted = false, along = false;
    int iterations = 0, pieces = 0;
    std::vector<std::string> phases;
    NewtonResult failure;
    double at = 0, shortest = 1;
    std::vector<std::string> changed;
    // Where a step that did not converge stopped: the unknowns where its
    // last piece that converged ended (the step's start where none did).
    std::vector<double> stopped;
};

class StepPolicy {
public:
    // The steps of `step` over `sys`, whose derivatives read the `held`
    // quantities; `moved` what the change at time 0 moved.
    StepPolicy(ResidualSystem& sys, const NewtonOptions& opt, const ModelHooks* hooks,
               const std::vector<const QV_REALVARIABLE*>& held, double step, const std::vector<Moved>& moved);
    StepPolicy(const StepPolicy&) = delete;
    StepPolicy& operator=(const StepPolicy&) = delete;

    // Step k (1 to steps) from the values the system holds: where it does
    // not converge they are put back.
    StepOutcome Take(int k);

private:
    void Begin();
    bool Whole(bool first, StepOutcome& out);
    bool Grown(StepOutcome& out);
    bool InPieces(StepOutcome& out);
    void WholeFromPieces(StepOutcome& out);
    bool Restarted(StepOutcome& out, const std::vector<std::string>& seen);
    void Hold();
    void Length(double share);

    ResidualSystem& m_sys;
    const std::vector<const QV_REALVARIABLE*>& m_held;
    const double m_step;
    const std::vector<Moved>& m_moved;
    // One factorisation and one set of work vectors for all the steps.
    NewtonWorkspace m_workspace;
    Reach m_whole;
    TimeTerms m_time;
    // The held quantities' values the derivatives start from (those at the
    // start of the piece being taken), and those at the start of the step.
    std::unordered_map<const QV_REALVARIABLE*, double> m_start, m_stepStart;
    std::vector<double> m_reached;  // the unknowns at the start of the step
    std::vector<double> m_piece;    // and at the start of the piece being taken
    std::vector<std::string> m_changed;  // what the last attempt's phase change found
};

}  // namespace kvhost
