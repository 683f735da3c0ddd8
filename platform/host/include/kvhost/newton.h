// Damped Newton over a ResidualSystem from the model's current values: the
// Jacobian exact, the linear systems solved by a sparse LU whose pattern is
// analysed once, a backtracking line search on the residual's 2-norm with
// every trial point clipped into the unknowns' bounds.
//
// Converged means both: every residual resolved, and a Jacobian that
// factorises at that point. A residual is resolved when it is within the
// tolerance, or within the floor of its own evaluation: four units of the
// rounding of its magnitude (ResidualSystem::Magnitudes), below which no
// change of the unknowns brings it reliably. An equation of large terms (a
// difference quotient over a short step, a balance scaled up on both
// sides, a mean temperature difference whose ends all but meet) has its
// floor above any fixed tolerance; scaled so, the test holds an equation
// to what its own arithmetic can tell, whatever its units. A system that is structurally
// singular (an equation that over-determines, an unknown no equation
// determines) is refused before the first step, with its parts named; one
// that is numerically singular at the solution is reported as such.
//
// The iteration knows no model. The steady solve (steady.h) runs it once;
// a time step runs it with the system's TimeTerms set to the step.
#pragma once
#include "kvhost/residuals.h"

#include <memory>
#include <string>
#include <vector>

namespace kvhost {

struct NewtonOptions {
    int maxIterations = 50;
    // A residual within this is resolved (one above it, when within the
    // rounding floor of its own terms).
    double tolerance = 1e-9;
    // Halvings of the step before the line search gives up.
    int maxHalvings = 40;
    // How many equations and unknowns a report names.
    size_t named = 8;
};

// A residual above the tolerance at a converged point, and the rounding
// floor of its own terms that it is within.
struct ResolvedResidual {
    std::string name;
    double residual = 0, floor = 0;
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
    // Where converged: how many residuals lie above the tolerance, each
    // within its rounding floor, and the largest of them by name.
    double tolerance = 0;
    size_t aboveToleranceCount = 0;
    std::vector<ResolvedResidual> aboveTolerance;
    // What the time went into: counts and total seconds.
    int residualEvaluations = 0, jacobianEvaluations = 0, linearSolves = 0;
    double residualSeconds = 0, jacobianSeconds = 0, linearSeconds = 0;
    // The largest residual where the iteration ended; false when there is
    // none (the residuals were never evaluated).
    bool HasFinalNorm() const { return !history.empty(); }
    double FinalNorm() const { return history.empty() ? 0.0 : history.back(); }
};

// What Newton iterations on one system keep from one solve to the next, so
// that a run of solves (the steps of an integration) allocates its storage
// once: the verdict on the system's structure, the factorisation with its
// column order and the work vectors. A workspace serves one system, and
// must not outlive it.
class NewtonWorkspace {
public:
    NewtonWorkspace();
    ~NewtonWorkspace();
    NewtonWorkspace(const NewtonWorkspace&) = delete;
    NewtonWorkspace& operator=(const NewtonWorkspace&) = delete;
    struct Impl;

private:
    friend NewtonResult SolveNewton(ResidualSystem&, const NewtonOptions&, NewtonWorkspace&);
    friend bool NewtonPoint(ResidualSystem&, NewtonWorkspace&, std::vector<double>&, std::string&);
    friend bool NewtonPoint(ResidualSystem&, const std::vector<int>&, const std::vector<int>&, std::vector<double>&,
                            std::string&);
    friend NewtonResult SolveBlock(ResidualSystem&, const std::vector<int>&, const std::vector<int>&,
                                   const NewtonOptions&);
    std::unique_ptr<Impl> m;
};

// Iterates from the current values; the values reached stay in the model.
NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt = {});
// The same with storage kept across the solves of one system.
NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt, NewtonWorkspace& workspace);

// Where one full Newton step from the current values leads: each unknown's
// value after it, not clipped into its bounds (the values stay as they
// are). False, with why, where the Jacobian cannot be evaluated or
// factorised there.
bool NewtonPoint(ResidualSystem& sys, NewtonWorkspace& workspace, std::vector<double>& point, std::string& why);
// The same on a square block (SolveBlock): the block's unknowns moved, every
// other one as it is.
bool NewtonPoint(ResidualSystem& sys, const std::vector<int>& rows, const std::vector<int>& cols,
                 std::vector<double>& point, std::string& why);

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
