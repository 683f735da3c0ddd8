// A steady-state solve of a whole model tree, as a test harness of the
// equations a model library hands the platform: the unknowns are the columns
// of the tree's equation system, the residuals its rows (every equation and
// every procedure-call output). Damped Newton with a line search on the
// residual norm, bounds respected, the Jacobian exact from the expression
// streams and as the procedure calls give it, the linear systems solved by a
// sparse LU.
#pragma once
#include "system.h"

#include <map>
#include <string>
#include <vector>

namespace kvhost {

struct SteadyOptions {
    int maxIterations = 50;
    // Converged when no residual is larger in magnitude than this.
    double tolerance = 1e-9;
    // Start with the initialisation pass: values along the links from what
    // is fixed, each side's outlet at its inlet's state, each two-phase
    // flash split at its state, then substitution sweeps (procedure outputs
    // from their routines, equations with one unknown left solved for it).
    bool initialise = true;
    // Halvings of the step before the line search gives up.
    int maxHalvings = 40;
    // How many equations and unknowns a report names.
    size_t named = 8;
};

struct NamedValue {
    std::string name;
    double value = 0;
};

struct SteadyResult {
    bool converged = false;
    int iterations = 0;
    size_t rows = 0, columns = 0;
    // The largest residual magnitude at the start and after each iteration,
    // and the step factor each iteration took.
    std::vector<double> history;
    std::vector<double> damping;
    std::string error;  // why the solve stopped short ("" when converged)
    // The largest residuals at the end and the largest entries of the last
    // Newton step, by name.
    std::vector<NamedValue> largestResiduals;
    std::vector<NamedValue> largestSteps;
    // What the time went into: counts and total seconds.
    int residualEvaluations = 0, jacobianEvaluations = 0, linearSolves = 0;
    double residualSeconds = 0, jacobianSeconds = 0, linearSeconds = 0;
    // Every unknown with its value at the end.
    std::vector<NamedValue> values;
    double FinalNorm() const { return history.empty() ? 0.0 : history.back(); }
};

// Solves the steady state of a tree whose lifecycle ran, starting from the
// model's values (after the initialisation pass unless switched off). The
// solved values stay in the model's variables.
SteadyResult SolveSteady(QV_ModelType* root, const SteadyOptions& opt = {});

// The Jacobian the solve uses, at the model's current values, against
// central differences of the residuals: the entries that differ by more than
// tolerance (1 + |difference|), by equation and unknown. A wrong sign, unit
// factor or derivative column of an equation or a procedure call shows
// here. Empty (with `error` set) when the residuals cannot be evaluated.
struct JacobianMismatch {
    std::string equation, unknown;
    double jacobian = 0, difference = 0;
};
std::vector<JacobianMismatch> CheckJacobian(QV_ModelType* root, double tolerance = 1e-4, std::string* error = nullptr);

// Text of a result: iterations, residual history, and on failure the
// equations and unknowns named.
std::string SteadyReport(const SteadyResult& r);

// The SOLVE section of the tool's text: the headline values
// (SteadyHeadline, exchanger.h), then the result (SteadyReport).
std::string SolveText(QV_ModelType* root, const SteadyResult& r);

// ---------------------------------------------------------------------------
// Fixing the inlets of a model at a consistent state.
struct InletState {
    double F = 0, T = 0, P = 0;              // kmol/hr, C, bar
    std::map<std::string, double> z;         // mole fraction by component; empty with one component: 1
    // The phases the stream is taken in: "Liquid-Only", "Vapor-Only",
    // "Vapor-Liquid" (an equilibrium flash), "Liquid-FreeWater" or
    // "Vapor-Liquid-FreeWater"; "" takes the valid phases of
    // the object that receives the port's stream (its VALIDPHASES), else
    // "Vapor-Liquid".
    std::string phases;
};

// The dependent stream variables of a state from the stand-in's physics:
// molar enthalpy (GJ/kmol), molar volume (m3/kmol) and the vapour fraction.
struct InletProperties {
    bool ok = false;
    std::string error;
    double H = 0, V = 0, vapourFraction = 0;
};
// The split of a mixture at T (C) and P (bar) with the ideal K-values of
// the stand-in's vapour-pressure line (Rachford-Rice; vapour fraction 0
// below the bubble point, 1 above the dew point); x and y normalised. With
// freeWater and water in the list, the free-water split of the stand-in's
// documented flash: water dissolves in liquid 1 up to its solubility and a
// liquid 2 of pure water forms once the vapour is saturated with it.
struct IdealSplit {
    bool ok = false;
    std::string error;
    double vapourFraction = 0, liquid2Fraction = 0;
    std::vector<double> x, y, x2;  // liquid (1), vapour, free water
    std::vector<double> k;         // K-values vapour over liquid (1)
    double k2w = 0;                // water: vapour over free water
};
IdealSplit SplitIdeal(const std::vector<std::string>& components, const std::vector<double>& z, double T, double P,
                      bool freeWater = false);

InletProperties ComputeInletProperties(const std::vector<std::string>& components, const InletState& s,
                                       const std::string& phases);

// Fixes every inlet port of the root (a port member declared as an input)
// at the state given for it by name: F, T, P and Z as given, H and V
// computed from the stand-in's physics so that the fixed point is
// consistent, AV at its value. Needs a tree whose lifecycle ran. Returns ""
// or what is wrong (a port without a state, a state for no inlet port, a
// composition that does not match the component list, a failed property
// calculation).
std::string FixInlets(QV_ModelType* root, const std::map<std::string, InletState>& states);

}  // namespace kvhost
