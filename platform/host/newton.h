// Damped Newton over a ResidualSystem from the model's current values: the
// Jacobian exact, the linear systems solved by a sparse LU whose pattern is
// analysed once, a backtracking line search on the residual's 2-norm with
// every trial point clipped into the unknowns' bounds.
//
// Converged means both: no residual larger than the tolerance, and a
// Jacobian that factorises at that point. A system that is structurally
// singular (an equation that over-determines, an unknown no equation
// determines) is refused before the first step, with its parts named; one
// that is numerically singular at the solution is reported as such.
//
// The iteration knows no model. The steady solve (steady.h) runs it once;
// a time step runs it with the system's TimeTerms set to the step.
#pragma once
#include "residuals.h"

#include <string>
#include <vector>

namespace kvhost {

struct NewtonOptions {
    int maxIterations = 50;
    // Converged when no residual is larger in magnitude than this.
    double tolerance = 1e-9;
    // Halvings of the step before the line search gives up.
    int maxHalvings = 40;
    // How many equations and unknowns a report names.
    size_t named = 8;
};

struct NewtonResult {
    bool converged = false;
    int iterations = 0;
    size_t rows = 0, columns = 0;
    // The largest residual magnitude at the start and after each iteration,
    // and the step factor each iteration took; empty when the residuals
    // could not be evaluated at the start.
    std::vector<double> history;
    std::vector<double> damping;
    std::string error;  // why the iteration stopped short ("" when converged)
    // The largest residuals where the iteration ended (empty when they could
    // not be evaluated there) and the largest entries of the last Newton
    // step, by name.
    std::vector<NamedValue> largestResiduals;
    std::vector<NamedValue> largestSteps;
    // What the time went into: counts and total seconds.
    int residualEvaluations = 0, jacobianEvaluations = 0, linearSolves = 0;
    double residualSeconds = 0, jacobianSeconds = 0, linearSeconds = 0;
    // The largest residual where the iteration ended; false when there is
    // none (the residuals were never evaluated).
    bool HasFinalNorm() const { return !history.empty(); }
    double FinalNorm() const { return history.empty() ? 0.0 : history.back(); }
};

// Iterates from the current values; the values reached stay in the model.
NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt = {});

// The same on a square block of the system (rows and columns by number, as
// the structural decomposition gives them), every other unknown held where
// it is. Converged means the block's residuals are resolved; whether the
// whole system's Jacobian factorises is the whole system's test.
NewtonResult SolveBlock(ResidualSystem& sys, const std::vector<int>& rows, const std::vector<int>& cols,
                        const NewtonOptions& opt = {});

// "" when the system's incidence has a perfect matching; else what makes it
// structurally singular, by name: the equations that over-determine their
// unknowns and the unknowns that no equation determines.
std::string StructuralSingularity(const SystemPattern& s);

}  // namespace kvhost
