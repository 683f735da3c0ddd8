// The equation system of a model tree: rows, columns and incidence, read
// from the records that SetUpEquations and JacPattern left on each object.
#include "kvhost/system.h"

#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <map>
#include <utility>
#include <unordered_set>

namespace kvhost {

namespace {

// Null for an operand that is not a real variable.
const QV_REALVARIABLE* AsVariable(const QV_VarParam* v) { return dynamic_cast<const QV_REALVARIABLE*>(v); }

bool IsFixed(const QV_REALVARIABLE* v) { return v->SpecKind() == QV_SPEC_FIXED; }

}  // namespace

// The root model's empty path is shown as "(model)"; the name is that of the row's first equation.
std::string SystemPattern::RowName(size_t row) const {
    const SystemRow& r = rows[row];
    const std::string& path = nodes[r.node].path;
    return (path.empty() ? std::string("(model)") : path) + ": " + Equation(row).name;
}

// For a row built from the alternatives of a conditional, this is the first alternative met.
const QV_RecEquation& SystemPattern::Equation(size_t row) const {
    const SystemRow& r = rows[row];
    return nodes[r.node].model->Record().equations[r.equations.front()];
}

// Each variable whose derivative any of the row's equations read, once, in order of first sight; a
// derivative with no variable is passed over.
std::vector<const QV_REALVARIABLE*> DerivativesRead(const SystemPattern& s, size_t row) {
    std::vector<const QV_REALVARIABLE*> out;
    const SystemRow& r = s.rows[row];
    for (size_t pos : r.equations)
        for (const QV_Token& t : s.nodes[r.node].model->Record().equations[pos].tokens)
            if (t.kind == QV_Token::Var)
                if (const auto* d = dynamic_cast<const QV_Derivative*>(t.var))
                    if (const QV_REALVARIABLE* v = d->Variable(); v && std::find(out.begin(), out.end(), v) == out.end())
                        out.push_back(v);
    return out;
}

SystemPattern BuildSystem(QV_ModelType* root, TimeView view, const std::unordered_set<const QV_VarParam*>* held,
                          bool named) {
    SystemPattern s;
    s.view = view;
    // A null root gives an empty pattern that still carries the view.
    if (!root) return s;
    s.nodes = Walk(root);

    // Known states: the variables whose derivative occurs (dynamic view).
    std::unordered_set<const QV_VarParam*> states;
    // Fixed variables never become states, and the set keeps s.states free of repeats in
    // first-seen order.
    if (view == TimeView::Dynamic)
        for (const Node& n : s.nodes)
            for (const QV_RecEquation& eq : n.model->Record().equations)
                for (const QV_Token& t : eq.tokens)
                    if (t.kind == QV_Token::Var && t.var)
                        if (auto* d = dynamic_cast<const QV_Derivative*>(t.var))
                            if (d->Variable() && !IsFixed(d->Variable()) && states.insert(d->Variable()).second)
                                s.states.push_back(d->Variable());

    // Without naming the map stays empty and every column's name is an empty string.
    const auto names = named ? OperandNames(root) : std::map<const QV_VarParam*, std::string>();
    // An operand missing from the names is shown by its own name, or a derivative as "$" followed
    // by its variable's name.
    auto nameOf = [&](const QV_VarParam* v) -> std::string {
        auto it = names.find(v);
        if (it != names.end()) return it->second;
        if (auto* d = dynamic_cast<const QV_Derivative*>(v))
            if (d->Variable()) return std::string("$") + d->Variable()->Name();
        return v->Name();
    };
    // The column of an operand, made on first sight; -1 for a constant.
    auto columnOf = [&](QV_VarParam* v) -> int {
        auto found = s.column.find(v);
        if (found != s.column.end()) return found->second;
        QV_VarParam* unknown = nullptr;
        auto constant = [&](const QV_REALVARIABLE* var) { return IsFixed(var) || (held && held->count(var)); };
        // In the steady view a derivative shares its variable's column; in the dynamic view the
        // derivative is the unknown, and its variable, a state, is treated as known.
        if (auto* d = dynamic_cast<QV_Derivative*>(v)) {
            QV_REALVARIABLE* var = d->Variable();
            if (var && !constant(var)) unknown = view == TimeView::Steady ? static_cast<QV_VarParam*>(var) : d;
        } else if (const QV_REALVARIABLE* var = AsVariable(v)) {
            if (!constant(var) && !states.count(v)) unknown = v;
        }
        int c = -1;
        if (unknown) {
            // The unknown may already own a column from an earlier operand, as when a variable was
            // seen before its derivative.
            auto own = s.column.find(unknown);
            if (own != s.column.end()) {
                c = own->second;
            } else {
                c = static_cast<int>(s.cols.size());
                s.cols.push_back({unknown, named ? nameOf(unknown) : std::string()});
                s.column.emplace(unknown, c);
            }
        }
        // The operand itself is cached too, with -1 for a constant, so later sightings skip the
        // checks.
        s.column.emplace(v, c);
        return c;
    };

    for (size_t ni = 0; ni < s.nodes.size(); ++ni) {
        const QV_ModelType& m = *s.nodes[ni].model;
        const QV_Record& rec = m.Record();
        // The alternatives of a conditional share their equation index and
        // form one row; any other equation is a row of its own, even where
        // a faulty index repeats one already used.
        std::map<std::pair<int, int>, size_t> rowOfAlternative;
        for (size_t pos = 0; pos < rec.equations.size(); ++pos) {
            const QV_RecEquation& eq = rec.equations[pos];
            size_t row = s.rows.size();
            if (eq.conditional >= 0)
                row = rowOfAlternative.emplace(std::make_pair(eq.conditional, eq.index), row).first->second;
            const bool fresh = row == s.rows.size();
            if (fresh) {
                SystemRow r;
                r.node = ni;
                r.index = eq.index;
                // The procedure flag comes from the row's first equation only.
                r.procedure = m.ProcRecord().IsProcedureEquation(pos);
                s.rows.push_back(std::move(r));
            }
            SystemRow& r = s.rows[row];
            r.equations.push_back(pos);
            for (const QV_Token& t : eq.tokens)
                if (t.kind == QV_Token::Var && t.var) {
                    const int c = columnOf(t.var);
                    if (c >= 0) r.cols.push_back(c);
                }
        }
    }
    // Columns are sorted and deduplicated, so an unknown read twice in a row counts once in
    // nonZeros.
    for (SystemRow& r : s.rows) {
        std::sort(r.cols.begin(), r.cols.end());
        r.cols.erase(std::unique(r.cols.begin(), r.cols.end()), r.cols.end());
        s.nonZeros += r.cols.size();
    }
    return s;
}

// Calls without a procedure are passed over; the walk stops at the first input for which f is
// true.
bool AnyCallInput(const SystemPattern& s, const std::function<bool(const Node&, size_t, const QV_VarParam*)>& f) {
    for (const Node& n : s.nodes) {
        const std::vector<QV_RecProcCall>& calls = n.model->ProcRecord().Calls();
        for (size_t c = 0; c < calls.size(); ++c)
            if (QV_ProcedureType* p = calls[c].procedure)
                for (int i = 0; i < p->VariableInputCount(); ++i)
                    if (f(n, c, p->Element(i))) return true;
    }
    return false;
}

bool ReadInSystem(const SystemPattern& s, const CallInputs& calls, const QV_VarParam* v,
                  std::vector<std::string>& inputOf) {
    // Any operand the equations read has an entry, constants included with -1, so these count as
    // read.
    if (s.column.count(v)) return true;
    const auto in = calls.find(v);
    if (in == calls.end()) return false;
    inputOf = in->second;
    return true;
}

std::string CallInputText(const std::vector<std::string>& calls) {
    // Singular or plural wording by count, then the call names separated by commas.
    std::string o = calls.size() == 1 ? "an input of the procedure call " : "an input of the procedure calls ";
    for (size_t i = 0; i < calls.size(); ++i) o += (i ? ", " : "") + calls[i];
    return o;
}

CallInputs CallOnlyInputs(const SystemPattern& s) {
    CallInputs out;
    // The callback always returns false, so every input of every call is visited; inputs the
    // equations already read are left out.
    AnyCallInput(s, [&](const Node& n, size_t c, const QV_VarParam* v) {
        if (!v || s.column.count(v)) return false;
        const QV_ProcRecord& procs = n.model->ProcRecord();
        std::string name = CallName(n.path, CallLabel(procs, procs.Calls()[c]));
        std::vector<std::string>& calls = out[v];
        // A call that takes the value twice is named once.
        if (std::find(calls.begin(), calls.end(), name) == calls.end()) calls.push_back(std::move(name));
        return false;
    });
    return out;
}

}  // namespace kvhost
