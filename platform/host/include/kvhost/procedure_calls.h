// Procedure calls at solve time (procedure_calls.cpp): what the solver asks
// of every call that a model registered in JacPattern.
#pragma once
#include "duviza/standin.h"
#include "kvhost/walk.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kvhost {

struct ProcedureOptions {
    bool jacobian = true;  // ask for the Jacobian rows too
    // Set each output variable that is a solver variable to the routine's
    // value (a substitution step): calls later in walk order then see the
    // values of earlier ones, as a local model sees its fitted parameter set.
    bool apply = false;
};

struct ProcedureEvaluation {
    std::string object;  // path of the owning object ("" for the root)
    QV_ModelType* owner = nullptr;
    size_t call = 0;     // position among the owner's registered calls
    QV_ProcedureType* procedure = nullptr;  // null for a call without outputs
    std::string label;
    int group = 0;
    // Results of Precall, EvaluateResiduals, EvaluateJacobian and Postcall
    // (negative: failed; see QV_ProcStatus).
    int precall = 0, residual = 0, jacobian = 0, postcall = 0;
    std::vector<double> outputs;   // the output variables' values
    std::vector<double> computed;  // the routine's values (output minus residual)
    std::vector<double> residuals;
    std::vector<double> rows;      // Jacobian rows, one per output element
    std::vector<int> rowLengths;   // entries of each row: 1 + solver-variable inputs
    std::string problem;           // "" when every operation succeeded as registered
    // The part of the problem that is the library's whatever the values:
    // the call's routine computes over the components of a call that keeps
    // no component list. "" where there is none.
    std::string fault;
    bool ok() const { return problem.empty(); }
};

// The label of a call: its first equation's that has one ("" where none
// has).
const std::string& CallLabel(const QV_ProcRecord& procs, const QV_RecProcCall& call);
// A call as the report names it, by its object's path and its label
// ("COLDSIDE.PFLASH2(1) Rig_Equilibrium1a", "(model) (no label)").
std::string CallName(const std::string& object, const std::string& label);

// Precall, residuals, Jacobian rows and Postcall of every registered call,
// object by object in walk order, calls in registration order.
std::vector<ProcedureEvaluation> EvaluateProcedures(QV_ModelType* root, const ProcedureOptions& opt = {});
// The same for one call: the index-th call that the object of `node`
// registered.
ProcedureEvaluation EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt = {});
// The same into `ev`, whose storage is kept: a solver's repeated
// evaluations allocate nothing once it has grown.
void EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt, ProcedureEvaluation& ev);

// What the library handed over below `part` that no values mend, a line
// each, each object by its path below the model (`path` being the part's):
// a check that fails (CheckMirror, CheckStreams) and a call whose
// evaluation at the current values shows a fault of the library's
// (ProcedureEvaluation::fault). Empty where there is none: a failure there
// is the values'.
std::vector<std::string> LibraryFaults(QV_ModelType* part, const std::string& path = "");

}  // namespace kvhost
