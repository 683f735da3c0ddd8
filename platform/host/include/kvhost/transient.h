// A model tree integrated over time by implicit Euler with fixed steps, on
// the same rows, unknowns and Newton iteration as the steady solve: each
// step solves every equation with each time derivative read as
// (x - x_old) / h, x_old the variable's value at the start of the step.
//
// The integration starts from the model's current values, which must be
// consistent (a steady solution, then a change of fixed values at time 0).
// It has no error control: the step is the end time over the number of
// steps. A step whose Newton iteration does not converge from the step
// before is taken again from the phase state its Newton step points to
// (the hooks'), the first one along the change, then whole from other
// starts, then in pieces that end on the step's time; one that none of
// that brings to converge ends it. The
// iteration knows no model; the values a reader follows, the phase states
// and the unit of time come from the model's hooks.
//
// The integration is transient.cpp, how a step is reached step.h, a
// step's nonlinear solve reach.h; the text and the CSV file of its result
// report_transient.h, its JSON report_json.cpp.
#pragma once
#include "kvhost/hooks.h"
#include "kvhost/newton.h"

#include <functional>
#include <string>
#include <vector>

namespace kvhost {

struct TransientPoint;
struct TransientResult;

struct TransientOptions : NewtonOptions {
    // The time to reach, in the model's time unit, in `steps` equal steps.
    double end = 0;
    int steps = 0;
    // The headline values, the time unit and the findings checked at the
    // state just after the change and after every step; null: none.
    const ModelHooks* hooks = nullptr;
    // Called after each converged step with its number (1 to steps) and the
    // time reached, while the model holds that step's values.
    std::function<void(int step, double time)> observe;
    // Values followed beside the hooks' headline values (Headline, steady.h).
    std::vector<std::string> follow;
    // Where every point goes as it is computed, in order (the start, the
    // state just after the change, each converged step), with the result
    // so far (its time unit): a file (TrajectoryCsv) has them all while the
    // result keeps a few. Null: nowhere.
    std::function<void(const TransientResult&, const TransientPoint&)> sink;
    // The most steps the result keeps (TransientResult::trajectory), evenly
    // spaced, and the last that converged: what an integration holds does
    // not grow with its steps (0: every step).
    int keptSteps = 100;
};

struct TransientPoint {
    double time = 0;
    int step = 0;                    // 1 to steps; 0 at time 0
    int iterations = 0;              // the step's Newton iterations (0 at the start)
    std::vector<NamedValue> values;  // the headline values there, with their units
    // At time 0 after the change: what the holdups held is as it was, every
    // other unknown at once where the changed values put it.
    bool afterChange = false;
};

struct TransientResult {
    bool completed = false;
    std::string error;  // why it did not start or where it stopped ("" when completed)
    size_t rows = 0, columns = 0;
    // The variables whose time derivative a row reads: 0 where the model
    // holds nothing over time and each step is a steady state.
    size_t states = 0;
    TimeUnit unit;
    double step = 0;
    int steps = 0;
    // The points kept: the start (time 0), with a change the state just
    // after it (time 0, afterChange), and every `every`-th converged step
    // and the last one that converged (every step where there are at most
    // TransientOptions::keptSteps); the sink had each point.
    std::vector<TransientPoint> trajectory;
    int every = 1;
    // The points computed in all (the start, the state after the change,
    // the steps), and the steps among them.
    size_t points = 0;
    int stepsTaken = 0;
    // Why the state just after the change could not be computed ("" when it
    // was, or when there was no change); the integration goes on without it.
    // Here and in `error` after a step that did not converge, a fixed value
    // beyond what the inputs allow at any time (the hooks' limitsOverTime)
    // is named first.
    std::string afterChangeError;
    // The step that did not converge (1 to steps; 0 when none) and what its
    // Newton iteration reported: why, the residual history, the largest
    // residuals and steps by name, where it stopped.
    int failedStep = 0;
    NewtonResult failure;
    // The first step after which the solution breaks a physical limit its
    // equations do not state (the hooks' findings, checked after every
    // converged step; 0 when none), the time it reached, what it found
    // there, and how many steps in all had a finding. The integration goes
    // on, so that the trajectory shows where the states lead.
    int findingStep = 0;
    double findingTime = 0;
    std::vector<std::string> findings;
    int stepsWithFindings = 0;
    // What the same check finds at the state just after the change (time
    // 0+; empty where it finds nothing or that state was not computed).
    std::vector<std::string> afterChangeFindings;
    // Where no step had a finding, the fixed values beyond what the inputs
    // allow at the last point (the hooks' limitsAtPoint; they take solves
    // of their own, so they are not found at every step).
    std::vector<std::string> endFindings;
    // Of the steps of a kind below, the first kStepsNamed are named.
    static constexpr int kStepsNamed = 100;
    // A step named with what happened in it, one line each.
    struct NamedStep {
        int step = 0;
        double time = 0;
        std::vector<std::string> lines;
    };
    // The phases that vanished or appeared in a flash (the hooks'
    // watchPhases): just after the change (time 0+), and in the steps, how
    // many and the first of them with what changed in each. A step is
    // compared with the point before it: step 1 with the state just after
    // the change where that was computed, else with the start.
    std::vector<std::string> afterChangePhases;
    int stepsWithPhaseChanges = 0;
    std::vector<NamedStep> phaseChangeSteps;
    // The steps that converged only in pieces (the step halved until a
    // piece converged, the pieces ending on the step's time): how many, and
    // the first of them, each with its time and its pieces. Those steps are
    // no steps of `step`: implicit Euler over each piece.
    struct PiecedStep {
        int step = 0;
        double time = 0;
        int pieces = 0;
    };
    int stepsInPieces = 0;
    std::vector<PiecedStep> piecedSteps;
    // The steps that converged whole only from another start than the step
    // before (the step grown from a short one, or from where its pieces
    // ended).
    int stepsRestarted = 0;
    // Whether the state just after the change, and the first step,
    // converged only along the change (the changed values moved from before
    // to after a share at a time, each share from the solution of the one
    // before).
    bool afterChangeAlong = false, firstStepAlong = false;
    // The steps whose iteration converged only when restarted on the phase
    // state a Newton step pointed to (the hooks' changePhases): how many,
    // and the first of them with that state, what it took across its
    // boundary in each flash (not where the step's solution lies: the
    // phases that changed are above).
    int stepsRestartedOnPhases = 0;
    std::vector<NamedStep> phaseRestartSteps;
    // The time of the values the model holds at the end: the end time, or
    // after a failed step the last point that converged (0: the start).
    double valuesTime = 0;
    // Newton iterations over all steps and the CPU seconds of the steps.
    int iterations = 0;
    double cpuSeconds = 0;
    // The time unit's name as the text gives it ("h"; "model time units"
    // where the model names none).
    std::string UnitName() const;
};

// Integrates the tree below the root from its current values: the start is
// recorded as time 0, `change` (when given) then changes fixed values (it
// returns "" or what it refused, which stops the integration before the
// first step), every fixed value is checked as a steady solve checks it,
// the state just after the change is recorded at time 0 too (the rows that
// read no derivative solved for every unknown but the held quantities; the
// first step then starts from the state before the change, as without it;
// where they do not converge at once, along the change), and the steps
// follow. The values reached stay in the model: those of the
// end, or after a step that does not converge those of the last point that
// converged (valuesTime).
TransientResult Integrate(QV_ModelType* root, const TransientOptions& opt,
                          const std::function<std::string()>& change = nullptr);

}  // namespace kvhost
