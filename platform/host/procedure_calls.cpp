// The solver's side of procedure calls: for every call a model registered,
// Precall, the residuals, the Jacobian rows and Postcall, as the platform's
// solver asks for them, checked against what the call registered.
#include "kvhost/procedure_calls.h"
#include "kvhost/checks.h"
#include "kvhost/names.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvhost {

namespace {

// Runs each procedure call a model registered through the solver's order, Precall, the residuals,
// optionally a second residual pass after writing the computed outputs back, the Jacobian, then
// Postcall. Every failing return and every mismatch with the registered equations is gathered into
// one ProcedureEvaluation. Note joins problems into ev.problem with "; ", and Status formats a
// failed return with the procedure's last error. The platform's count of unbracketed component
// questions is read before Precall and compared after Postcall to set ev.fault. EvaluateProcedures
// covers every call under a walked tree, and LibraryFaults adds the mirror and stream checks and
// keeps only the faults.
std::string Status(const char* op, int r, const QV_ProcedureType& p) {
    std::string s = std::string(op) + ": " + QV_ProcStatusText(r);
    if (!p.LastError().empty()) s += ": " + p.LastError();
    return s;
}

void Note(ProcedureEvaluation& ev, const std::string& what) {
    if (!ev.problem.empty()) ev.problem += "; ";
    ev.problem += what;
}

// The residuals into ev, and the routine's values beside the outputs.
void Residuals(ProcedureEvaluation& ev, QV_ProcedureType& p) {
    const long long n = p.OutputCount();
    // Room for one more shows a call that writes beyond its outputs.
    ev.residuals.assign(static_cast<size_t>(n) + 1, std::numeric_limits<double>::quiet_NaN());
    int count = 0;
    // The routine writes one residual per output into the buffer, and count reports how far it
    // advanced.
    ev.residual = p.EvaluateResiduals(ev.residuals.data(), &count);
    // With 3 outputs and a count of 4 the routine wrote into the spare slot; that is noted here,
    // before the slot is cut off below.
    if (count != n)
        Note(ev, "EvaluateResiduals advanced by " + std::to_string(count) + " for " + std::to_string(n) + " output(s)");
    ev.residuals.resize(static_cast<size_t>(n));
    ev.outputs.clear();
    ev.computed.clear();
    for (long long i = 0; i < n; ++i) {
        const QV_VarParam* out = p.OutputVar(static_cast<int>(i));
        // An output with no variable reads as 0.
        const double y = out ? out->Real() : 0.0;
        ev.outputs.push_back(y);
        // The value the routine implies for the output is the output minus its residual, so an
        // output of 5 with a residual of 0.2 gives 4.8. It is NaN when the evaluation failed.
        ev.computed.push_back(ev.residual < 0 ? std::numeric_limits<double>::quiet_NaN()
                                              : y - ev.residuals[static_cast<size_t>(i)]);
    }
}

// The library's part of a call's failure (ProcedureEvaluation::fault): its
// routine asked for the components of its call with no properties call
// open (`unbracketed` is the platform's count of such questions before).
void Faults(ProcedureEvaluation& ev, const QV_ProcedureType& p, long long unbracketed) {
    // The count is unchanged, so no unbracketed question arose between the snapshot and now, and
    // no fault is set.
    if (QV_GetPropertiesCallStats().unbracketed == unbracketed) return;
    ev.fault = "its routine " + std::string(p.RoutineName()) +
               " computes over the components of its call, but the call keeps no component list";
    Note(ev, ev.fault);
}

}  // namespace

const std::string& CallLabel(const QV_ProcRecord& procs, const QV_RecProcCall& call) {
    // Static so that the returned reference stays valid when no equation has a label.
    static const std::string none;
    for (int pos : call.equations)
        if (const QV_ProcedureEquationType* eq = procs.EquationAt(static_cast<size_t>(pos)); eq && !eq->Label().empty())
            return eq->Label();
    return none;
}

// An empty label gives "(no label)" after the object's label.
std::string CallName(const std::string& object, const std::string& label) {
    return ObjectLabel(object) + " " + (label.empty() ? std::string("(no label)") : label);
}

ProcedureEvaluation EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt) {
    ProcedureEvaluation ev;
    EvaluateProcedureCall(node, index, opt, ev);
    return ev;
}

void EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt, ProcedureEvaluation& ev) {
    const QV_Record& rec = node.model->Record();
    const QV_ProcRecord& procs = node.model->ProcRecord();
    const QV_RecProcCall& call = procs.Calls()[index];
    ev.object = node.path;
    ev.owner = node.model;
    ev.call = index;
    ev.procedure = call.procedure;
    ev.group = call.group;
    // Every field is reset because a caller may pass the same ev for call after call.
    ev.precall = ev.residual = ev.jacobian = ev.postcall = 0;
    ev.outputs.clear();
    ev.computed.clear();
    ev.residuals.clear();
    ev.rows.clear();
    ev.rowLengths.clear();
    ev.problem.clear();
    ev.fault.clear();
    ev.label = CallLabel(procs, call);
    // Row lengths come from the record alone, so they are filled even when the call has no
    // procedure.
    for (int pos : call.equations) {
        // The registered pattern of the equation: its output and solver inputs.
        int terms = 0;
        for (const QV_Token& t : rec.equations[static_cast<size_t>(pos)].tokens) terms += t.kind == QV_Token::Var;
        ev.rowLengths.push_back(terms);
    }
    // With no procedure only the label and the registered pattern are filled.
    if (!call.procedure) return;
    QV_ProcedureType& p = *call.procedure;
    if (p.OutputCount() != static_cast<long long>(call.equations.size()))
        Note(ev, std::to_string(p.OutputCount()) + " output(s) but " + std::to_string(call.equations.size()) +
                     " registered equation(s)");

    // Taken before Precall, so that Faults counts only questions raised during this call.
    const long long unbracketed = QV_GetPropertiesCallStats().unbracketed;
    ev.precall = p.Precall(true);
    if (ev.precall < 0) Note(ev, Status("Precall", ev.precall, p));

    Residuals(ev, p);
    if (ev.residual < 0) Note(ev, Status("EvaluateResiduals", ev.residual, p));
    // The computed values are written into the outputs that are solver variables, and the
    // residuals are evaluated again. ev then holds the residuals at those values.
    if (opt.apply && ev.residual >= 0) {
        for (long long i = 0; i < p.OutputCount(); ++i) {
            QV_VarParam* out = p.OutputVar(static_cast<int>(i));
            if (out && out->IsSolverVariable()) out->SetCurrentValue(ev.computed[static_cast<size_t>(i)]);
        }
        Residuals(ev, p);
        if (ev.residual < 0) Note(ev, Status("EvaluateResiduals", ev.residual, p));
    }

    if (opt.jacobian) {
        long long expected = 0;
        for (int l : ev.rowLengths) expected += l;
        // Room past the registered rows shows a call that writes beyond them.
        ev.rows.assign(static_cast<size_t>(expected) + 16, std::numeric_limits<double>::quiet_NaN());
        int count = 0;
        ev.jacobian = p.EvaluateJacobian(ev.rows.data(), &count);
        if (ev.jacobian < 0) Note(ev, Status("EvaluateJacobian", ev.jacobian, p));
        if (count != expected)
            Note(ev, "EvaluateJacobian wrote " + std::to_string(count) + " entries where " + std::to_string(expected) +
                         " are registered");
        // The result is clamped between 0 and the registered count. A count of 20 against 12
        // registered keeps 12 entries, and a negative count keeps none.
        ev.rows.resize(static_cast<size_t>(std::max(0LL, std::min<long long>(count, expected))));
    }

    ev.postcall = p.Postcall(true);
    if (ev.postcall < 0) Note(ev, Status("Postcall", ev.postcall, p));
    // Checked after Postcall so the whole span from Precall on is counted.
    Faults(ev, p, unbracketed);
}

std::vector<ProcedureEvaluation> EvaluateProcedures(QV_ModelType* root, const ProcedureOptions& opt) {
    std::vector<ProcedureEvaluation> out;
    for (const Node& n : Walk(root))
        for (size_t i = 0; i < n.model->ProcRecord().Calls().size(); ++i)
            out.push_back(EvaluateProcedureCall(n, i, opt));
    return out;
}

std::vector<std::string> LibraryFaults(QV_ModelType* part, const std::string& path) {
    std::vector<std::string> out;
    ProcedureOptions po;
    // Only ev.fault is read here, so the Jacobian pass is skipped.
    po.jacobian = false;
    for (const Node& n : NamedNodes(part)) {
        // A node with an empty path is labelled by the part's own path.
        const std::string at = ObjectLabel(n.path.empty() ? path : JoinPath(path, n.path));
        for (const auto& [check, r] :
             {std::pair{"mirror", CheckMirror(*n.model)}, std::pair{"streams", CheckStreams(*n.model)}})
            for (const std::string& problem : r.problems) out.push_back(at + ": " + check + ": " + problem);
        for (size_t c = 0; c < n.model->ProcRecord().Calls().size(); ++c)
            if (const ProcedureEvaluation ev = EvaluateProcedureCall(n, c, po); !ev.fault.empty())
                out.push_back(at + " " + ev.label + ": " + ev.fault);
    }
    return out;
}

}  // namespace kvhost
