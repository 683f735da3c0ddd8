// A steady-state solve of a whole model tree, as a test harness of the
// equations a model library hands the platform: the unknowns are the
// columns of the tree's equation system, the residuals its rows (every
// equation and every procedure-call output), a time derivative zero. Fixed
// values are checked first, then a start (start.h, with the model's hook),
// then Newton (newton.h).
#pragma once
#include "kvhost/hooks.h"
#include "kvhost/newton.h"

#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// A variable with a value to hold it at or to set it to.
using HeldValue = std::pair<QV_REALVARIABLE*, double>;

struct SteadyOptions : NewtonOptions {
    // Start with the start pass: the links from what is fixed, the model's
    // hook, then substitution sweeps.
    bool initialise = true;
    // The model's start, continuation, headline values and findings; null:
    // none.
    const ModelHooks* hooks = nullptr;
    // Along a continuation: the smallest share of the way a step may take
    // before the solve gives up, and the iterations a step's Newton may
    // take (a step that needs more is halved).
    double smallestStep = 1.0 / 4096;
    int stepIterations = 12;
    // Values a reader follows beside the hooks' headline values: paths of
    // variables or real parameters below the root.
    std::vector<std::string> follow;
    // A second start: where the solve from the model's values does not
    // converge, it is made once more, from the values it started from with
    // these set over them (FixInlets: the values its hook moved, as they
    // stood before). A fixed value or one the user gave is not set.
    std::vector<HeldValue> secondStart;
};

struct SteadyResult : NewtonResult {
    // Along a continuation (the hook's): what moved, from where to where,
    // and the steps that converged; `iterations` counts every step's
    // Newton iterations, the history is the last step's.
    std::string continued;  // "A_EXCH from 0 to 40"; "" without
    int steps = 0;
    // The blocks of the block-triangular order, each solved on its own by
    // the start before the whole system's Newton: how many, and the
    // iterations they took together (over every start a continuation
    // made).
    int blocks = 0, blockIterations = 0;
    // How often the model's restart hook set a new start from a converged
    // solution, and the iterations from there (counted in `iterations` too).
    int restarts = 0, restartIterations = 0;
    // Where the solve converged only from the second start: the iterations
    // the first start took (the rest of the result is the second's); -1
    // where the first start's solve stands.
    int firstStartIterations = -1;
    // The fixed values refused before solving, one line each ("U = -1 is
    // below its lower bound 1e-05"): where there are any, the solve did not
    // start, and `error` lists them.
    std::vector<std::string> refused;
    // Every unknown with its value at the end.
    std::vector<NamedValue> values;
    // The values the model's hook names first, then those followed, at the
    // end, each with its unit.
    std::vector<NamedValue> headline;
    // What the model's hook finds wrong with a converged solution that its
    // equations do not state (temperatures that cross where the flow
    // arrangement cannot), one line each.
    std::vector<std::string> findings;
};

// Solves the steady state of a tree whose lifecycle ran, starting from the
// model's values (after the start pass unless switched off). The solved
// values stay in the model's variables. A fixed value that is not finite or
// lies outside its bounds stops the solve before it starts, named.
SteadyResult SolveSteady(QV_ModelType* root, const SteadyOptions& opt = {});

// The values a reader of a solve or a trajectory follows: the hooks'
// headline values, then each path of `extra` that names none of them (a
// variable or real parameter below the root; a path that names neither is
// left out), each by its path as the model names it and with its unit where
// it is a variable's. With the system solved, a value that no equation of
// it reads is marked (NamedValue::inSystem false): its value is whatever
// its origin gave it, no result. The names are chosen once; Values() reads
// them again, or asks the hooks again where a name of theirs is no path.
class Headline {
public:
    Headline(const ModelHooks* hooks, QV_ModelType* root, const std::vector<std::string>& extra = {},
             const SystemPattern* system = nullptr);
    std::vector<NamedValue> Values() const;

private:
    const ModelHooks* m_hooks;
    QV_ModelType* m_root;
    std::vector<NamedValue> m_names;   // name and unit
    std::vector<QV_VarParam*> m_vars;  // by name; the hooks' first, then the extra ones
    size_t m_fromHooks = 0;
    bool m_direct = true;
};

// Every fixed variable below the root whose value is not finite or lies
// outside its LOWER and UPPER, one line each ("HOTSIDE.T = -260 is below
// its lower bound -253.15").
std::vector<std::string> FixedValueProblems(QV_ModelType* root);
// The same for one variable at a value: "" when it may take it.
std::string ValueProblem(QV_REALVARIABLE& v, double value, const std::string& name);

// Solves the system of a part of a tree (a sub-model as the root) with some
// of its variables held at given values as constants of the system (their
// specifications untouched, so the procedure calls stay as registered); a
// held value outside its bounds is refused as a fixed one is. The solved
// values stay.
SteadyResult SolveHeld(QV_ModelType* part, const std::vector<HeldValue>& held, const SteadyOptions& opt = {});

// Text of a result: iterations, residual history, the findings, and on
// failure the equations and unknowns named.
std::string SteadyReport(const SteadyResult& r);
// The SOLVE section of the tool's text: the headline values with their
// units (a value outside the system marked), then the result
// (SteadyReport); where the solve did not converge,
// the result first and the values under a line that says they are no
// solution.
std::string SolveText(const SteadyResult& r);

}  // namespace kvhost
