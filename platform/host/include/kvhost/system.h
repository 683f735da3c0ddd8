// The equation system a model tree hands the solver, as the solver sees it:
// one row per equation of every object and per output of every procedure
// call, one column per unknown, and the incidence between them. Built once
// after JacPattern from what each object registered; the structural
// analysis and the steady-state solver both work on it.
#pragma once
#include "kvhost/walk.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvhost {

// How time derivatives are read.
//  - Steady: a derivative term stands for its variable (the derivative
//    itself is zero at a steady state), so it adds that variable's column.
//  - Dynamic: a variable whose derivative occurs anywhere is a known state
//    (given by integration); its derivative is the unknown instead.
enum class TimeView { Steady, Dynamic };

struct SystemRow {
    size_t node = 0;      // index into SystemPattern::nodes
    int index = 0;        // the equation's index within its object
    // Positions in the object's QV_Record::equations: one, or the
    // alternatives of a run-time conditional, which the platform counts as
    // one equation over the union of their operands.
    std::vector<size_t> equations;
    bool procedure = false;  // an output of a procedure call
    std::vector<int> cols;   // the columns it reaches, ascending, each once
};

struct SystemColumn {
    QV_VarParam* var = nullptr;  // a variable, or a derivative in the dynamic view
    std::string name;            // its path below the root ("HOTSIDE.T", "$HOTINVOL(1).M")
};

struct SystemPattern {
    TimeView view = TimeView::Steady;
    std::vector<Node> nodes;  // the walk of the tree
    std::vector<SystemRow> rows;
    std::vector<SystemColumn> cols;
    std::unordered_map<const QV_VarParam*, int> column;  // operand -> column (the derivative's own entry too)
    size_t nonZeros = 0;
    // Dynamic view: the variables held as known states.
    std::vector<const QV_VarParam*> states;

    // "HOTSIDE: QV_Eqn235", "(model): QV_Eqn493[1]".
    std::string RowName(size_t row) const;
    const QV_RecEquation& Equation(size_t row) const;  // the first alternative
};

// Builds the system of a tree whose lifecycle ran (JacPattern done). An
// operand is a column when it is a real variable that is not fixed
// (specification kind 4), not among `held` and, in the dynamic view, not a
// known state; a parameter, a fixed or held variable and a known state are
// constants of the system. Holding a variable leaves its specification, and
// with it what the procedure calls registered, as it is. Without `named`,
// the columns are left without their names (which take most of the time of
// a model's system), for a caller that reads only its structure.
SystemPattern BuildSystem(QV_ModelType* root, TimeView view = TimeView::Steady,
                          const std::unordered_set<const QV_VarParam*>* held = nullptr, bool named = true);

// The variables whose time derivative a row reads, each once in the order
// read; none for a row that reads no derivative (an algebraic one).
std::vector<const QV_REALVARIABLE*> DerivativesRead(const SystemPattern& s, size_t row);

// Each variable input of each procedure call of a system, by the call's
// object, its position among the object's registered calls and the input,
// until `f` returns true; whether it did.
bool AnyCallInput(const SystemPattern& s, const std::function<bool(const Node&, size_t, const QV_VarParam*)>& f);

// The values that only procedure calls of a system read (in no equation's
// stream: a fixed value or a parameter a call takes as an input), each with
// the names of those calls (CallName) in walk order.
using CallInputs = std::unordered_map<const QV_VarParam*, std::vector<std::string>>;
CallInputs CallOnlyInputs(const SystemPattern& s);
// Whether an equation or a procedure call of a system reads a value
// (`calls` being CallOnlyInputs(s)); where only calls do, `inputOf` gets
// their names.
bool ReadInSystem(const SystemPattern& s, const CallInputs& calls, const QV_VarParam* v,
                  std::vector<std::string>& inputOf);
// What a value only calls read is, for a report: "an input of the procedure
// call COLDSIDE.PFLASH2(1) Rig_Equilibrium1a" ("calls A, B" for more).
std::string CallInputText(const std::vector<std::string>& calls);

}  // namespace kvhost
